// Value getters of calculated columns over a small water model and a results
// file of two records, and the reference getters.

#include "app/CalcGetters.h"
#include "app/MainContext.h"
#include "app/PublishedMethods.h"

#include "FailureText.h"
#include "ResultsTestKit.h"
#include "core/SettingsStore.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace ResultsTest;
using MapTest::AddLayer;
using MapTest::AddLine;
using MapTest::AddPoint;
using MapTest::Full;

const QString kCalcNode = QStringLiteral("\r\nMethod=GetWJuncCalcData");

// Decimals of the settings store while a test runs; the store's own values come back after it.
const std::pair<const char *, int> kPrec[] = {
    {"seFlowPrec", 3}, {"sePressPrec", 2}, {"seDemandPrec", 2}, {"seCoordPrec", 2}, {"seTempPrec", 1}};

class CalcGetters : public ::testing::Test {
protected:
  std::vector<QString> Kept;
  TAlphaRender M;
  TMainContext C;
  TResultsFiles R{C};
  TCalcGetters G{R, TSettings::Instance()};
  QTemporaryDir Dir;
  VGLayer *Junc = nullptr, *Tank = nullptr, *Pipe = nullptr, *Pump = nullptr, *Option = nullptr;
  qint64 J1 = 0, J2 = 0, T1 = 0, T2 = 0, P1 = 0, P2 = 0, P3 = 0, PU = 0;

  void SetUp() override {
    TPublishedMethods methods;
    G.Publish(methods);
    InstallPublishedMethods(methods);
    TSettings &store = TSettings::Instance();
    for (auto [name, value] : kPrec) {
      Kept.push_back(store.Values(QString::fromLatin1(name)));
      store.SetInt(QString::fromLatin1(name), value);
    }
    M.LoadGroups(MapTest::StandardGroups());
    R.Render = &M;
    R.ProgramVersion = kVersion;
    const QStringList nodeCols = {"Elevation", "ReqPress", "Diameter", "MinLevel", "MaxLevel", "Name",
                                  "ResHead" + kCalcNode};
    Junc = AddLayer(M, Full("Model", "Junction"), "Узлы", nodeCols);
    Tank = AddLayer(M, Full("Model", "Tank"), "Резервуары", nodeCols);
    AddLayer(M, Full("Model", "Reservoir"), "Источники", nodeCols);
    Pipe = AddLayer(M, Full("Model", "Pipe"), "Трубы", {"Length", "Diameter", "Name"});
    Pump = AddLayer(M, Full("Model", "Pump"), "Насосы");
    AddLayer(M, Full("Model", "Valve"), "Задвижки");
    Option = AddLayer(M, Full("Model", "Option"), "Параметры", {"Pattern Start", "Pattern Timestep"});
    J1 = Node(Junc, 105, 3, {{"Elevation", "15"}, {"ReqPress", "10"}, {"Name", "Узел 1"}});
    J2 = Node(Junc, 110, 3, {{"Elevation", "10"}});
    T1 = Node(Tank, 120, 3, {{"Elevation", "0"}, {"MinLevel", "1"}, {"MaxLevel", "5"}, {"Diameter", "2"}});
    T2 = Node(Tank, 130, 3, {{"MinLevel", "3"}, {"MaxLevel", "3"}});
    P1 = Link(J1, J2, "500");
    P2 = Link(J1, J2, "500");
    P3 = Link(J2, J1, "500");
    PU = AddPoint(Pump, 0, 0);
    M.GlobalOfsX = QStringLiteral("100");
    WriteResults();
  }
  void TearDown() override {
    InstallPublishedMethods({});
    for (size_t i = 0; i < Kept.size(); ++i)
      TSettings::Instance().SetValue(QString::fromLatin1(kPrec[i].first), Kept[i]);
  }

  qint64 Node(VGLayer *L, double X, double Y, const std::map<const char *, const char *> &Cells) {
    const qint64 id = AddPoint(L, X, Y);
    for (auto [col, val] : Cells)
      L->Sem()->Put(L->Sem()->ColID(QString::fromLatin1(col)), id, QString::fromUtf8(val), 0);
    return id;
  }
  qint64 Link(qint64 From, qint64 To, const char *Length) {
    const auto at = [this](qint64 Node) { return Junc->GetGeom(Node, false)->GetPoint(0); };
    const qint64 id = AddLine(Pipe, {at(From), at(To)});
    Pipe->SetMaster(id, true, Junc, From);
    Pipe->SetMaster(id, false, Junc, To);
    Pipe->Sem()->Put(Pipe->Sem()->ColID("Length"), id, QString::fromLatin1(Length), 0);
    Pipe->Sem()->Put(Pipe->Sem()->ColID("Diameter"), id, QStringLiteral("100"), 0);
    return id;
  }

  // Nodes J1, J2, T1, T2 and links P1, P2, P3, PU in engine order; two records.
  // P1 open, P2 closed, P3 a check valve pipe the engine holds shut, PU closed.
  void WriteResults() {
    const auto n = [](qint64 ID) { return QString::number(ID); };
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    R.WriteWaterResultsHeader(b, Names(2, 2, 3, 4, {{n(J1), 0}, {n(J2), 1}, {n(T1), 2}, {n(T2), 3}},
                                       {{n(P1), 0}, {n(P2), 1}, {n(P3), 2}, {n(PU), 3}}));
    TBytes rec;
    const float heads[2][4] = {{50, 40, 7, 4}, {50, 40, 0, 4}};
    for (int r = 0; r < 2; ++r) {
      rec.Put<qint32>(3600 * r).Put<qint32>(3600);
      for (float h : heads[r])
        rec.Put<float>(1.5f).Put<float>(h).Put<float>(0).Put<float>(1);
      // flow, status, setting, power, efficiency, quality, measured, stability
      for (const auto &l : {std::array<float, 8>{36, 3, 1, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0, 0, 0},
                            {0, 1, 0, 0, 0, 0, 0, 0}, {100, 2, 0.9f, 7, 60, 0, 0, 0}})
        for (float v : l)
          rec.Put<float>(v);
    }
    ASSERT_TRUE(ResultsTest::OpenWaterResults(R, C, Dir.filePath(QStringLiteral("m.ResWater")), b.data() + rec.B));
  }
};

TEST_F(CalcGetters, WaterColumnsOfTheCurrentRecord) {
  TMemTable *j = Junc->Sem(), *t = Tank->Sem(), *p = Pipe->Sem(), *u = Pump->Sem();
  const struct {
    TMemTable *Sem;
    const char *Col;
    qint64 *ID;
    int DecDig;
    const char *Want;
  } cases[] = {
      {j, "ResHead", &J1, -1, "50.00"},
      {j, "ResHead", &J1, 1, "50.0"},
      {j, "ResPress", &J1, -1, "35.00"},
      {j, "ResOverP", &J1, -1, "25.00"},
      {j, "ResOverP", &J2, -1, ""}, // no required pressure
      {j, "ResInflow", &J2, 3, "1.500"},
      {t, "ResFill", &T1, -1, "100"}, // above the top
      {t, "ResFill", &T2, -1, ""},    // no capacity
      {j, "X", &J1, -1, "5.00"},
      {j, "NoSuchColumn", &J1, -1, ""},
      {p, "ResFlow", &P1, 5, "36.000"}, // always the flow setting's decimals
      {p, "ResSpeed", &P1, -1, "1.27"},
      {p, "ResHLoss", &P1, -1, "20.00"}, // 10 m over half a kilometre
      {p, "ResHLoss", &P2, -1, "0.00"},  // shut
      {p, "ResHLoss", &P3, -1, "0.00"},  // its check valve shut by the head against it (status 1)
      {p, "Slope", &P1, -1, "0.01"},
      {p, "ResELoss", &P1, -1, "2.00"},
      {p, "ResStat", &P1, -1, "3"},
      {u, "ResFreq", &PU, -1, "45.00"},
      {u, "ResPower", &PU, -1, "0.00"}, // shut pump
      {u, "ResEffic", &PU, -1, "0.00"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.Sem == j || c.Sem == t ? G.GetWJuncCalcData(c.Sem, c.Col, *c.ID, c.DecDig)
                                       : G.GetWPipeCalcData(c.Sem, c.Col, *c.ID, c.DecDig),
              QString::fromLatin1(c.Want))
        << c.Col;
  EXPECT_EQ(G.GetWPipeCalcData(p, "MasterF", P1, -1), TAlphaRender::EncodeObj(Junc, J1));

  C.TimePosition = 1;
  EXPECT_EQ(G.GetWJuncCalcData(t, "ResFill", T1, -1), "-25"); // below the bottom
  // A junction added after the run has no slot.
  const qint64 late = Node(Junc, 0, 0, {{"Elevation", "1"}});
  EXPECT_EQ(G.GetWJuncCalcData(j, "ResPress", late, -1), "");
}

TEST_F(CalcGetters, WithoutResultsOnlyTheStoredFormulasShow) {
  C.ResFile.reset();
  EXPECT_EQ(G.GetWJuncCalcData(Junc->Sem(), "ResHead", J1, -1), "");
  EXPECT_EQ(G.GetWJuncCalcData(Junc->Sem(), "ResPress", J1, -1), "");
  EXPECT_EQ(G.GetWPipeCalcData(Pipe->Sem(), "ResHLoss", P1, -1), "");
  EXPECT_EQ(G.GetWPipeCalcData(Pipe->Sem(), "ResSpeed", P1, -1), "");
  EXPECT_EQ(G.GetWJuncCalcData(Tank->Sem(), "MaxVol", T1, -1), "16"); // pi x 1 x 5
  EXPECT_EQ(G.GetWJuncCalcData(Junc->Sem(), "Y", J2, -1), "3.00");
}

TEST_F(CalcGetters, SewageSlopeIsSignedAndHeatKnowsItsColumns) {
  EXPECT_EQ(G.GetSPipeCalcData(Pipe->Sem(), "Slope", P1, -1), "10.00");
  EXPECT_EQ(G.GetSPipeCalcData(Pipe->Sem(), "Slope", P3, -1), "-10.00");
  EXPECT_EQ(G.GetSPipeCalcData(Junc->Sem(), "Slope", J1, -1), ""); // not a link table
  EXPECT_EQ(G.GetHPipeCalcData(Pipe->Sem(), "NoSuchColumn", P1, -1), "Code!");
}

TEST_F(CalcGetters, VelocityAndEnergyLossAreWorkedOutInTheModelsFlowUnits) {
  // P1 carries 36 flow units and loses 20 per thousand length units (10 over 500).
  VGLayer *units = AddLayer(M, Full("Settings", "VolUnit"), "Единицы", {"Name"});
  for (const auto &[id, name] : {std::pair{1, "GPM"}, {5, "LPS"}, {8, "CMH"}}) {
    units->Sem()->Add(id);
    units->Sem()->Put(1, id, QString::fromLatin1(name), 0);
  }
  const int unitCol = Option->Sem()->AddCol(QStringLiteral("VolUnit"));
  const qint64 opt = AddPoint(Option, 0, 0);
  const struct {
    const char *Unit, *Diameter, *Speed, *ELoss;
  } cases[] = {
      // 36 gal/min through 4 in: 0.00227125 m3/s over 0.0081073 m2 = 0.2802 m/s = 0.92 ft/s;
      // 8.1765 m3/h x 20 / 360 = 0.45 kW.
      {"1", "4", "0.92", "0.45"},
      // 36 l/s through 100 mm: 4.58 m/s; 129.6 m3/h x 20 / 360 = 7.20 kW.
      {"5", "100", "4.58", "7.20"},
      {"8", "100", "1.27", "2.00"},
      {"", "100", "1.27", "2.00"}, // no units chosen: the program's own CMH
  };
  TMemTable *p = Pipe->Sem();
  for (const auto &c : cases) {
    Option->Sem()->Put(unitCol, opt, QString::fromLatin1(c.Unit), 0);
    p->Put(p->ColID("Diameter"), P1, QString::fromLatin1(c.Diameter), 0);
    EXPECT_EQ(G.GetWPipeCalcData(p, "ResSpeed", P1, -1), QString::fromLatin1(c.Speed)) << c.Unit;
    EXPECT_EQ(G.GetWPipeCalcData(p, "ResELoss", P1, -1), QString::fromLatin1(c.ELoss)) << c.Unit;
    EXPECT_EQ(G.GetWPipeCalcData(p, "ResHLoss", P1, -1), "20.00") << c.Unit; // a ratio in any units
  }
}

// A consumer's heat comes from the run in its own unit, a station's power
// already in the unit the loads are typed in (the option EnergyUnit); both
// columns show that unit.
TEST_F(CalcGetters, HeatOfConsumersAndSourcesIsShownInTheModelsPowerUnit) {
  VGLayer *stations = M.GetLayer(Full("Model", "Reservoir"));
  const qint64 S = Node(stations, 140, 3, {});
  const auto f = [](qint64 ID) { return QStringLiteral("F") + QString::number(ID); };
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  R.WriteHeatResultsHeader(b, Names(2, 3, 3, 4, {{f(J1), 0}, {f(J2), 1}, {f(S), 2}, {f(T1), 3}, {f(T2), 4}},
                                    {{f(P1), 0}, {f(P2), 1}, {f(P3), 2}, {f(PU), 3}}));
  // Nodes J1, J2, S, T1, T2: J1 takes half a unit of the run (a cubic metre a
  // second cooled by a kelvin, a megacalorie a second), S delivers 10 of the model's.
  TBytes rec;
  rec.Put<qint32>(0).Put<qint32>(3600);
  for (const float power : {0.5f, 0.0f, 10.0f, 0.0f, 0.0f})
    for (int v = 0; v < 12; ++v)
      rec.Put<float>(v == int(TEnumHNodeFld::HN_Power) ? power : 0.0f);
  for (int v = 0; v < 4 * 10; ++v)
    rec.Put<float>(0);
  QFile file(Dir.filePath(QStringLiteral("m.ResHeat")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(b.data() + rec.B);
  file.close();
  C.ResFile = std::make_unique<QFile>(file.fileName());
  ASSERT_TRUE(C.ResFile->open(QIODevice::ReadOnly));
  ASSERT_TRUE(R.ReadHeatResultsHeader(C.ResFile.get()));

  const int unitCol = Option->Sem()->AddCol(QStringLiteral("EnergyUnit"));
  const qint64 opt = AddPoint(Option, 0, 0);
  const struct {
    const char *Unit, *Consumer, *Station;
  } cases[] = {
      {"0", "1.800", "10.000"}, // gigacalories per hour: a run unit is 3.6 of them
      {"1", "2.093", "10.000"}, // megawatts: a run unit is 4.1868 of them
      {"2", "0.500", "10.000"}, // the run's own unit
  };
  for (const auto &c : cases) {
    Option->Sem()->Put(unitCol, opt, QString::fromLatin1(c.Unit), 0);
    EXPECT_EQ(G.GetHJuncCalcData(Junc->Sem(), "ResPower", J1, 3), QString::fromLatin1(c.Consumer)) << c.Unit;
    EXPECT_EQ(G.GetHJuncCalcData(stations->Sem(), "ResPower", S, 3), QString::fromLatin1(c.Station)) << c.Unit;
  }
}

TEST_F(CalcGetters, NamesLabelsAndReferences) {
  VGLayer *labels = AddLayer(M, Full("Model", "Label"), "Подписи", {"Name", "Ref", "Field", "Pipe", "Junction"});
  TMemTable *s = labels->Sem();
  const qint64 l = AddPoint(labels, 0, 0);
  const auto put = [&](const char *Col, const QString &V) { s->Put(s->ColID(QString::fromLatin1(Col)), l, V, 0); };
  put("Name", QStringLiteral("Метка"));
  put("Ref", TAlphaRender::EncodeObj(Junc, J1));
  put("Field", QStringLiteral("ResHead=Напор\r\nDepth=Глубина\r\nReqPress=Треб"));
  EXPECT_EQ(G.GetLabelData(s, "Data", l, -1),
            QStringLiteral("Метка\r\nНапор = 50.00\r\nГлубина = поле не найдено\r\nТреб = 10"));
  put("Field", QStringLiteral("ResHead"));
  EXPECT_EQ(G.GetCalcValue(s, "CalcRes", l, 1), "50.0");

  EXPECT_EQ(G.GetWPipeName(s, "", l, -1), QStringLiteral("??? %1").arg(l));
  put("Pipe", QString::number(P1));
  EXPECT_EQ(G.GetWPipeName(s, "", l, -1), ""); // the pipe's empty name
  put("Junction", QString::number(J1));
  EXPECT_EQ(G.GetWJuncName(s, "", l, -1), QStringLiteral("Узел 1"));
}

// A row keeps the id of its junction and pipe while the model is edited: one
// deleted since names nothing, where asking for its name would fail inside
// the repaint of the table or the map.
TEST_F(CalcGetters, AJunctionOrPipeDeletedSinceNamesNothing) {
  VGLayer *meters = AddLayer(M, Full("Model", "Meter"), "Счетчики", {"Pipe", "Junction"});
  TMemTable *s = meters->Sem();
  const qint64 m = AddPoint(meters, 0, 0);
  s->Put(s->ColID(QStringLiteral("Pipe")), m, QString::number(P1), 0);
  s->Put(s->ColID(QStringLiteral("Junction")), m, QString::number(J1), 0);
  Pipe->DelGeom(P1);
  Junc->DelGeom(J1);
  QString pipe = QStringLiteral("?"), junction = QStringLiteral("?");
  EXPECT_EQ(FailureOf([&] { pipe = G.GetWPipeName(s, "", m, -1); }), QString());
  EXPECT_EQ(FailureOf([&] { junction = G.GetWJuncName(s, "", m, -1); }), QString());
  EXPECT_EQ(pipe, QString());
  EXPECT_EQ(junction, QString());
}

TEST_F(CalcGetters, PatternValueWrapsAndRefusesNoSteps) {
  VGLayer *pat = AddLayer(M, Full("Table", "DPattern"), "Графики", {"Data"});
  const qint64 id = AddPoint(pat, 0, 0);
  QStringList lines;
  for (int i = 0; i < 24; ++i)
    lines << QString::number(i + 0.5);
  pat->Sem()->Put(1, id, lines.join(QStringLiteral("\r\n")), 0);
  const qint64 opt = AddPoint(Option, 0, 0);
  Option->Sem()->Put(1, opt, QStringLiteral("0"), 0);
  Option->Sem()->Put(2, opt, QStringLiteral("3600"), 0);
  EXPECT_EQ(G.PatternValueAt(pat->Sem(), id, 90000), 1.5f); // the 25th hour is the second line
  Option->Sem()->Put(2, opt, QStringLiteral("0"), 0);
  EXPECT_TRUE(std::isnan(G.PatternValueAt(pat->Sem(), id, 90000)));
}

} // namespace
