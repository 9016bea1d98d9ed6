// The heat kind's schema completion and the heat template every new heat
// model starts from.

#include "MapTestKit.h"

#include "TestData.h"

using namespace MapTest;

namespace {

// A heat header, with the calibration layer its calibration board refers to.
QStringList HeatHeader() {
  QStringList lines = WaterHeader();
  lines[1] = QStringLiteral("Type=Heat");
  lines << QString() << Head(Full("Model", "Calibr"), QStringLiteral("Калибровки")) + QStringLiteral("\tName=Название");
  return lines;
}

QString Cell(TAlphaRender &M, const QString &Layer, const char *Col, qint64 ID) {
  TMemTable *s = M.GetLayer(Layer)->Sem();
  const int c = s->ColID(QString::fromLatin1(Col));
  return c > 0 ? s->Get(c, ID, -1) : QStringLiteral("<no column>");
}

// The editor row of that field, -1 when none.
qint64 EditorRow(TAlphaRender &M, const char *Editor, const char *Field) {
  TMemTable *s = M.GetLayer(Full("Edit", Editor))->Sem();
  qint64 id = -1;
  return s->Find(s->ColID(QStringLiteral("Field")), QString::fromLatin1(Field), id) ? id : -1;
}

int ColumnOf(TAlphaRender &M, const QString &Layer, const char *Col) {
  TMemTable *s = M.GetLayer(Layer)->Sem();
  const int c = s->ColID(QString::fromLatin1(Col));
  s->LastErr.clear();
  return c;
}

class HeatSchema : public TModelFixture {};

} // namespace

TEST_F(HeatSchema, TheTemplateLoadsAndSavesBackUnchanged) {
  TAlphaRender m;
  ExpectTemplateRoundTrip(m, "Empty.zidIrez");
  // The enumerations speak the water engine's words, which the heat text uses.
  const std::pair<const char *, QStringList> words[] = {
      {"Status", {"Open", "Closed", "CV"}},
      {"VType", {"PRV", "PSV", "PBV", "FCV", "TCV", "GPV"}},
      {"VolUnit", {"LPS", "CMH"}},
      {"Headloss", {"H-W", "D-W", "C-M"}},
      {"ThType", {"FixdT"}}};
  for (const auto &[layer, names] : words) {
    TMemTable *s = m.GetLayer(Full("Settings", layer))->Sem();
    const int col = s->ColID(QString::fromLatin1(layer) == QLatin1String("ThType") ? QStringLiteral("Code")
                                                                                    : QStringLiteral("Name"));
    for (const QString &n : names) {
      qint64 id = 0;
      EXPECT_TRUE(s->Find(col, n, id)) << layer << " " << n.toStdString();
    }
  }
  // What the heat export and the heat run read is there.
  const std::pair<const char *, const char *> layers[] = {
      {"Model", "Junction"}, {"Model", "Shunt"},    {"Model", "Reservoir"}, {"Model", "Tank"},    {"Model", "Pipe"},
      {"Model", "Pump"},     {"Model", "Valve"},    {"Model", "Thermostat"}, {"Model", "HChanger"}, {"Model", "Option"},
      {"Model", "Device"},   {"Table", "DPattern"}, {"Table", "PPattern"},  {"Table", "TPattern"}, {"Table", "TCurve"},
      {"Table", "SCurve"},   {"Table", "QHCurve"},  {"Table", "ECurve"},    {"Overlay", "New object"},
      {"Overlay", "Current object"}, {"Overlay", "Selection"}};
  for (const auto &[group, name] : layers)
    EXPECT_NE(m.GetLayer(Full(group, name)), nullptr) << group << "/" << name;
  EXPECT_EQ(m.GetLayer(Full("Model", "Option"))->Sem()->Count(), 1);
}

TEST_F(HeatSchema, OldHeatFilesAreBroughtUpToDate) {
  QStringList lines = HeatHeader();
  lines << QString() << Head(Full("Settings", "Status"), QStringLiteral("Состояния")) + QStringLiteral("\tName\tCapt\tPump\tValve")
        << QStringLiteral("1\tClosed\tЗакрыт\tВыключен\t") << QStringLiteral("2\tOpen\tОткрыт\tВключен\t")
        << QString() << Head(Full("Model", "Junction"), QStringLiteral("Узлы")) + QStringLiteral("\tName\tDeltaT\tResSett=Настройка") + Item + QStringLiteral("Type=N")
        << QString() << Head(Full("Edit", "Junction"), QStringLiteral("Редактор узлов")) + QStringLiteral("\tField\tHint\tDefault\tRequired")
        << QStringLiteral("1\tName\tимя\t\t") << QStringLiteral("2\tDeltaT\tперепад\t\t") << QStringLiteral("3\tDemand\tпотребление\t\t1")
        << QString() << Head(Full("Model", "Option"), QStringLiteral("Параметры")) + QStringLiteral("\tNominalDiff\tManualDate\tDuration")
        << QStringLiteral("1\t5\t\t86400")
        << QString() << Head(Full("Settings", "Option"), QStringLiteral("Редактор параметров")) + QStringLiteral("\tField\tHint\tParent")
        << QStringLiteral("1\tHDSM\tрасчет\t") << QStringLiteral("2\tIntLength\tдлина\t7")
        << QString() << Head(Full("Settings", "Headloss"), QStringLiteral("Формулы")) + QStringLiteral("\tName\tCapt")
        << QStringLiteral("0\tH-W\tХ-В") << QStringLiteral("1\tD-W\tД-В") << QStringLiteral("2\tC-M\tсвоя");
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());

  // Status: the caption column goes; the result captions come once, with
  // the pump captions of rows 0 and 1 emptied and row 1 the valve's active state.
  const QString status = Full("Settings", "Status");
  EXPECT_EQ(ColumnOf(m, status, "Capt"), 0);
  EXPECT_EQ(Cell(m, status, "ResPump", 0), QStringLiteral("Передавлен"));
  EXPECT_EQ(Cell(m, status, "ResPump", 2), QStringLiteral("Закрыт"));
  EXPECT_EQ(Cell(m, status, "Pump", 1), QString());
  EXPECT_EQ(Cell(m, status, "Pump", 2), QStringLiteral("Включен"));
  EXPECT_EQ(Cell(m, status, "Valve", 1), QStringLiteral("Активен"));

  // Junctions: DeltaT gone from the layer and its editor, ResSett real.
  const QString junction = Full("Model", "Junction");
  EXPECT_EQ(ColumnOf(m, junction, "DeltaT"), 0);
  TMemTable *junc = m.GetLayer(junction)->Sem();
  EXPECT_EQ(junc->GetType(junc->ColID(QStringLiteral("ResSett"))), QStringLiteral("F"));
  EXPECT_EQ(junc->PKTableName(junc->ColID(QStringLiteral("TempCurv"))), Full("Table", "TCurve"));
  EXPECT_EQ(EditorRow(m, "Junction", "DeltaT"), -1);
  EXPECT_GT(EditorRow(m, "Junction", "HotWater"), 2);
  EXPECT_GT(EditorRow(m, "Junction", "FlowFact"), EditorRow(m, "Junction", "ResdT"));
  EXPECT_EQ(Cell(m, Full("Edit", "Junction"), "Default", 1), QStringLiteral("J#"));
  EXPECT_EQ(Cell(m, Full("Edit", "Junction"), "Required", 3), QStringLiteral("0"));

  // Options: legacy columns and rows go; the orifice width sits beside the insert length.
  const QString option = Full("Model", "Option");
  EXPECT_EQ(ColumnOf(m, option, "NominalDiff"), 0);
  EXPECT_EQ(ColumnOf(m, option, "ManualDate"), 0);
  EXPECT_GT(ColumnOf(m, option, "DefOrificeWidth"), 0);
  EXPECT_EQ(Cell(m, option, "Duration", 1), QStringLiteral("86400"));
  EXPECT_EQ(m.GetLayer(option)->Editor, Full("Edit", "Option"));
  EXPECT_EQ(EditorRow(m, "Option", "HDSM"), -1);
  EXPECT_EQ(Cell(m, Full("Edit", "Option"), "Parent", EditorRow(m, "Option", "DefOrificeWidth")), QStringLiteral("7"));

  // Head-loss captions only replace their own short forms.
  const QString headloss = Full("Settings", "Headloss");
  EXPECT_EQ(Cell(m, headloss, "Capt", 0), QStringLiteral("Хазен-Вильямса"));
  EXPECT_EQ(Cell(m, headloss, "Capt", 1), QStringLiteral("Дарси-Вайсбаха"));
  EXPECT_EQ(Cell(m, headloss, "Capt", 2), QStringLiteral("своя"));

  // Loading the saved file again removes and adds nothing more (the first
  // save still holds the moved editors at their old places).
  TAlphaRender second;
  ASSERT_EQ(Load(second, Save(m)), QString());
  const QStringList saved = Save(second);
  TAlphaRender third;
  ASSERT_EQ(Load(third, saved), QString());
  EXPECT_EQ(NormalizeKeys(Save(third)), NormalizeKeys(saved));
}

TEST_F(HeatSchema, EditorsWithoutTheirUsualColumnsAndDuplicateOptionEditors) {
  QStringList lines = HeatHeader();
  // A junction editor without a Hint column gets the later rows only; an
  // option editor without IntLength gives the orifice width no parent; an
  // old option editor beside a current one is dropped.
  lines << QString() << Head(Full("Edit", "Junction"), QStringLiteral("Редактор узлов")) + QStringLiteral("\tField")
        << QString() << Head(Full("Edit", "Option"), QStringLiteral("Редактор")) + QStringLiteral("\tField\tHint\tParent")
        << QString() << Head(Full("Settings", "Option"), QStringLiteral("Старый редактор")) + QStringLiteral("\tField")
        << QString() << Head(Full("Settings", "Status"), QStringLiteral("Состояния")) + QStringLiteral("\tName\tCapt\tResPump")
        << QStringLiteral("0\tOpen\tОткрыт\t");
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());
  EXPECT_EQ(EditorRow(m, "Junction", "HotWater"), -1);
  EXPECT_GE(EditorRow(m, "Junction", "AutoDemand"), 0);
  EXPECT_EQ(Cell(m, Full("Edit", "Option"), "Parent", EditorRow(m, "Option", "DefOrificeWidth")), QString());
  int optionEditors = 0;
  for (int i = 0; i < m.LayerCount(); ++i)
    if (auto *v = dynamic_cast<VGLayer *>(m.Record(i).Layer); v && v->Name == Full("Edit", "Option"))
      ++optionEditors;
  EXPECT_EQ(optionEditors, 1);
  EXPECT_EQ(m.GetLayer(Full("Settings", "Option")), nullptr);
  // The caption column goes also when the result column is there already,
  // and then no result captions are written.
  EXPECT_EQ(ColumnOf(m, Full("Settings", "Status"), "Capt"), 0);
  EXPECT_EQ(Cell(m, Full("Settings", "Status"), "ResPump", 0), QString());
}

TEST_F(HeatSchema, ThePowerUnitInResultCaptionsStaysPutFromLoadToLoad) {
  // A unit caption of the user's own may hold a comma; the caption of the
  // heat columns must still come out the same at every opening.
  QStringList lines = HeatHeader();
  lines << QString() << Head(Full("Settings", "EnergyUnit"), QStringLiteral("Единицы мощности")) + QStringLiteral("\tName\tCapt")
        << QStringLiteral("0\tkW\tкВт") << QStringLiteral("3\tGcal\tГкал, в час") << QString()
        << Head(Full("Model", "Option"), QStringLiteral("Параметры")) + QStringLiteral("\tEnergyUnit")
        << QStringLiteral("1\t3") << QString()
        << Head(Full("Model", "Junction"), QStringLiteral("Узлы")) + QStringLiteral("\tName")
        << QString() << Head(Full("Model", "Reservoir"), QStringLiteral("Источники")) + QStringLiteral("\tName");
  QStringList text = lines;
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE(load);
    TAlphaRender m;
    ASSERT_EQ(Load(m, text), QString());
    TMemTable *nodes = m.GetLayer(Full("Model", "Junction"))->Sem();
    TMemTable *sources = m.GetLayer(Full("Model", "Reservoir"))->Sem();
    EXPECT_EQ(nodes->ColCapt(ColumnOf(m, Full("Model", "Junction"), "ResPower")),
              QStringLiteral("Тепло потребителя, Гкал, в час"));
    EXPECT_EQ(sources->ColCapt(ColumnOf(m, Full("Model", "Reservoir"), "ResPower")),
              QStringLiteral("Мощность источника, Гкал, в час"));
    text = Save(m);
  }
}
