// Completion of a loaded model to the schema of its kind: the frame and the
// steps the kinds share.

#include "MapTestKit.h"

#include "FailureText.h"
#include "core/Object.h"

using namespace MapTest;

namespace {

class TSchemaModel : public TAlphaRender {
public:
  using TAlphaRender::EnsureEditorRow;
  using TAlphaRender::RenameEditorLayers;
};

QStringList Header(const char *Type, const char *Version) {
  QStringList l = WaterHeader(QString::fromLatin1(Version));
  l[1] = QStringLiteral("Type=") + QLatin1String(Type);
  return l;
}

// The calibration layer that the calibration board of water and heat models
// refers to, and the device layer that the device board and the junctions'
// demand adaptation of water models refer to.
QStringList CalibrBlock() {
  return {QString(), Head(Full("Model", "Calibr"), QStringLiteral("Калибровки"), {"Addr=00000000000000C1"}) +
                         QStringLiteral("\tName=Название"),
          QString(), Head(Full("Model", "Device"), QStringLiteral("Устройства")) + QStringLiteral("\tName=Название")};
}

QStringList Columns(VGLayer *L) {
  QStringList names;
  for (int c = 1; c <= L->Sem()->ColCnt(false); ++c)
    names.append(L->Sem()->ColName(c));
  return names;
}

class SchemaCompletion : public TModelFixture {};

} // namespace

TEST_F(SchemaCompletion, EditorLayersMoveToTheirNewNames) {
  TSchemaModel m;
  m.LoadGroups(StandardGroups());
  VGLayer *pressure = AddLayer(m, Full("Settings", "PPattern"), QStringLiteral("Редактор"));
  VGLayer *speed = AddLayer(m, Full("Settings", "SPattern"), QStringLiteral("Редактор"));
  VGLayer *old = AddLayer(m, Full("Settings", "Old"), QStringLiteral("Старый"));
  VGLayer *pp = AddLayer(m, Full("Table", "PPattern"), QStringLiteral("Давление"));
  VGLayer *sp = AddLayer(m, Full("Table", "SPattern"), QStringLiteral("Скорость"));
  VGLayer *oldTable = AddLayer(m, Full("Table", "Old"), QStringLiteral("Таблица"));
  VGLayer *rule = AddLayer(m, Full("Model", "Rule"), QStringLiteral("Правила"));
  VGLayer *option = AddLayer(m, Full("Model", "Option"), QStringLiteral("Параметры"), {QStringLiteral("GOfsY=Смещение")});
  oldTable->Editor = QStringLiteral("x");
  const quint64 speedKey = speed->Handle(), oldKey = old->Handle();
  TStringList list;
  for (const QString &l : {Full("Settings", "PPattern") + '=' + Full("Edit", "Pattern"),
                           Full("Settings", "SPattern") + '=' + Full("Edit", "Pattern"),
                           Full("Settings", "Old") + '=', Full("Settings", "Missing") + '=' + Full("Edit", "X")})
    list.Add(l);
  m.RenameEditorLayers(list);

  EXPECT_EQ(pressure->Name, Full("Edit", "Pattern"));
  EXPECT_EQ(m.GetLayer(Full("Edit", "Pattern")), pressure);
  EXPECT_EQ(ObjectByHandle(speedKey), nullptr);
  EXPECT_EQ(ObjectByHandle(oldKey), nullptr);
  EXPECT_EQ(pp->Editor, Full("Edit", "Pattern"));
  EXPECT_EQ(sp->Editor, Full("Edit", "Pattern"));
  EXPECT_EQ(oldTable->Editor, QStringLiteral("x")); // a deleted editor names no new one
  EXPECT_EQ(rule->Editor, QStringLiteral("-"));
  EXPECT_EQ(Columns(option), (QStringList{QStringLiteral("GOfsY"), QStringLiteral("GOfsX")}));
  EXPECT_EQ(option->Sem()->ColCapt(1), QStringLiteral("Смещение")); // an existing column is left alone
}

TEST_F(SchemaCompletion, OldFilesGetTheirTableLayersMarked) {
  const struct {
    const char *type;
    const char *version;
    bool marked;
  } cases[] = {{"Water", "200150003000A", true}, {"Water", "200150003000B", false}, {"Heat", "200150003000A", true},
               {"Sewage", "200150003000A", false}};
  for (const auto &c : cases) {
    TAlphaRender m;
    QStringList lines = Header(c.type, c.version) + CalibrBlock();
    lines << QString() << Head(Full("Model", "Junction"), QStringLiteral("Узлы"), {"NoGeom"})
          << QString() << Head(Full("Table", "DPattern"), QStringLiteral("Графики"));
    ASSERT_EQ(Load(m, lines), QString()) << c.type << c.version;
    EXPECT_EQ(m.GetLayer(Full("Model", "Junction"))->NoGeom, !c.marked) << c.type << c.version;
    EXPECT_EQ(m.GetLayer(Full("Table", "DPattern"))->NoGeom, c.marked) << c.type << c.version;
  }
}

TEST_F(SchemaCompletion, SharedStepsOfWaterAndHeatModels) {
  for (const char *type : {"Water", "Heat"}) {
    History->SetEnabled(false); // the user's choice survives the load
    TAlphaRender m;
    QStringList lines = Header(type, "300170003000E") + CalibrBlock();
    lines << QString() << Head(Full("Edit", "Calibr"), QStringLiteral("Редактор калибровок"))
                              + QStringLiteral("\tField=Поле\tHint=Подсказка")
          << QStringLiteral("500\tabsdelta\tсвоя подсказка") << QString()
          << Head(Full("Model", "Junction"), QStringLiteral("Узлы")) + QStringLiteral("\tName=Имя")
          << QStringLiteral("900\tJ1") << QString()
          << Head(Full("Settings", "SelList"), QStringLiteral("Выделения")) + QStringLiteral("\tName=Имя")
          << QStringLiteral("3\tмои");
    ASSERT_EQ(Load(m, lines), QString()) << type;
    EXPECT_FALSE(History->Enabled());
    History->SetEnabled(true);
    EXPECT_FALSE(m.Modified());

    VGLayer *calibr = m.GetLayer(Full("Model", "Calibr"));
    EXPECT_EQ(Columns(calibr), (QStringList{"Name", "AbsDelta", "RelDelta", "ExactVal", "Selected"})) << type;
    EXPECT_EQ(calibr->Sem()->GetMethod(4), QStringLiteral("GetCalibrValue"));
    // Editor rows: a row differing only in letter case counts as present; new
    // rows take ids above every id of the file.
    TMemTable *editor = m.GetLayer(Full("Edit", "Calibr"))->Sem();
    ASSERT_EQ(editor->Count(), 3) << type;
    EXPECT_EQ(editor->Get(2, 500, -1), QStringLiteral("своя подсказка"));
    for (int i = 1; i < 3; ++i)
      EXPECT_GT(editor->GetKey(i), 900);
    EXPECT_EQ(editor->Get(1, editor->GetKey(2), -1), QStringLiteral("ExactVal"));

    VGLayer *board = m.GetLayer(Full("Model", "CalGrid"));
    ASSERT_NE(board, nullptr) << type;
    EXPECT_EQ(board->Editor, Full("Settings", "CalGrid"));
    EXPECT_EQ(board->CustomDrawMethod, QStringLiteral("CustomDrawGrid"));
    EXPECT_EQ(board->Sem()->PKTableName(3), Full("Model", "Calibr"));
    EXPECT_EQ(board->Sem()->PKTable(3), calibr->Sem()); // linked with the rest of the model
    VGLayer *boardEditor = m.GetLayer(Full("Settings", "CalGrid"));
    ASSERT_NE(boardEditor, nullptr);
    EXPECT_EQ(boardEditor->Sem()->Get(2, 30, -1), QStringLiteral("L"));
    EXPECT_TRUE(Columns(m.GetLayer(Full("Model", "Junction"))).contains(QStringLiteral("Selected")));
    EXPECT_EQ(m.GetLayer(Full("Settings", "SelList"))->Sem()->Count(), 1); // a list with rows gets none
  }
}

TEST_F(SchemaCompletion, LinksToTablesTheModelLacksAreNotAdded) {
  // The calibration board refers to calibration points and the water
  // junctions' demand adaptation to devices; a file without those tables
  // still loads: the new columns come without their links and the warnings
  // say so. An old column keeps the link it came with.
  const QString status = QStringLiteral("ResStat=Состояние") + Item + QStringLiteral("Type=N") + Item +
                         QStringLiteral("PKTable=") + Full("Settings", "Bool") + Item + QStringLiteral("PKField=Capt");
  for (const char *type : {"Water", "Heat"}) {
    TAlphaRender m;
    QStringList lines = Header(type, "300170003000E");
    lines << QString() << Head(Full("Model", "Junction"), QStringLiteral("Узлы")) + QStringLiteral("\tName=Имя")
          << QStringLiteral("1\tJ1\t") + QString::fromLatin1(TGeometry(TFPoint{1, 2}).ExportToStr())
          << QString() << Head(Full("Model", "Pump"), QStringLiteral("Насосы")) + QStringLiteral("\tName=Имя\t") + status
          << QString() << Head(Full("Settings", "Bool"), QStringLiteral("Да/Нет")) + QStringLiteral("\tName\tCapt")
          << QStringLiteral("0\tNO\tНет");
    ASSERT_EQ(Load(m, lines), QString()) << type;
    TMemTable *board = m.GetLayer(Full("Model", "CalGrid"))->Sem();
    EXPECT_EQ(board->PKTableName(board->ColID(QStringLiteral("Cal"))), QString()) << type;
    TMemTable *pumps = m.GetLayer(Full("Model", "Pump"))->Sem();
    EXPECT_EQ(pumps->PKTableName(pumps->ColID(QStringLiteral("ResStat"))), Full("Settings", "Bool")) << type;
    const QStringList warnings = OwnWarnings(m);
    const QString expected = QStringLiteral("Столбец добавлен без связи: нет таблицы Model#Calibr: Model#CalGrid: Cal");
    EXPECT_TRUE(warnings.contains(expected)) << type << " " << warnings.join('\n').toStdString();
    if (QLatin1String(type) == QLatin1String("Water")) {
      TMemTable *nodes = m.GetLayer(Full("Model", "Junction"))->Sem();
      EXPECT_EQ(nodes->PKTableName(nodes->ColID(QStringLiteral("AutoDemand"))), QString());
    }
    // Saved and read again, the columns are there and nothing more is said.
    TAlphaRender again;
    ASSERT_EQ(Load(again, Save(m)), QString()) << type;
    EXPECT_EQ(OwnWarnings(again).filter(QStringLiteral("без связи")), QStringList()) << type;
  }
}

TEST_F(SchemaCompletion, AnEmptySelectionListGetsItsFirstRow) {
  TAlphaRender m;
  QStringList lines = Header("Water", "300170003000E") + CalibrBlock();
  lines << QString() << Head(Full("Settings", "SelList"), QStringLiteral("Выделения")) + QStringLiteral("\tName=Имя");
  ASSERT_EQ(Load(m, lines), QString());
  TMemTable *list = m.GetLayer(Full("Settings", "SelList"))->Sem();
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Get(1, 0, -1), QStringLiteral("-"));
}

TEST_F(SchemaCompletion, ErrorsOfBuiltInBlocksAreReported) {
  TAlphaRender m;
  QStringList lines = {QStringLiteral("Version=300170003000E"), QStringLiteral("Type=Water"), QString(),
                       QStringLiteral("Model=Модель"), QString()};
  lines += CalibrBlock();
  ASSERT_EQ(Load(m, lines), QString());
  EXPECT_NE(m.GetLayer(Full("Model", "CalGrid")), nullptr);
  // Without "Settings" and "Background" groups the built-in layers have nowhere to go.
  // The water kind's own blocks (value patterns, boards, quality kinds, the
  // selection list, the valve states, the run start choices) are eight; the
  // first three are named.
  EXPECT_TRUE(m.Warnings().Lines().contains(QStringLiteral(
      "Слой не загружен: в модели нет ни его группы, ни группы \"Background\": Table#VPattern, Settings#CalGrid, "
      "Settings#QType, … (всего: 8)")))
      << m.Warnings().Lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SchemaCompletion, EditorRowsOnlyWhereTheEditorHasAFieldColumn) {
  TSchemaModel m;
  m.LoadGroups(StandardGroups());
  VGLayer *editor = AddLayer(m, Full("Edit", "Pump"), QStringLiteral("Редактор"), {"Field", "Hint"});
  VGLayer *bare = AddLayer(m, Full("Edit", "Tank"), QStringLiteral("Редактор"), {"Hint"});
  EXPECT_TRUE(m.EnsureEditorRow(editor, QStringLiteral("Speed"),
                                {{QStringLiteral("Hint"), QStringLiteral("Скорость")}, {QStringLiteral("Missing"), "x"}}));
  EXPECT_FALSE(m.EnsureEditorRow(editor, QStringLiteral("SPEED"), {}));
  EXPECT_FALSE(m.EnsureEditorRow(bare, QStringLiteral("Speed"), {}));
  EXPECT_FALSE(m.EnsureEditorRow(nullptr, QStringLiteral("Speed"), {}));
  EXPECT_EQ(editor->Sem()->Count(), 1);
  EXPECT_EQ(editor->Sem()->Get(2, editor->Sem()->GetKey(0), -1), QStringLiteral("Скорость"));
  EXPECT_EQ(bare->Sem()->Count(), 0);
}

// The stored values of the model and table layers of a project text: layer
// name, TAB, row id, TAB, column name -> the cell as written. Object
// references are left out: they carry the layer keys of one run.
std::map<QString, QString> StoredValues(const QStringList &Lines) {
  std::map<QString, QString> values;
  QStringList columns; // the stored columns of the block being read, "" for references
  QString layer;
  for (const QString &line : Lines) {
    if (line.isEmpty()) {
      layer.clear();
      continue;
    }
    const QStringList cells = line.split(QLatin1Char('\t'));
    if (layer.isEmpty() && cells[0].contains(QStringLiteral("Addr="))) {
      layer = cells[0].section(Item, 0, 0).section(QLatin1Char('='), 0, 0);
      if (!layer.startsWith(Full("Model", "")) && !layer.startsWith(Full("Table", ""))) {
        layer = QStringLiteral("-");
        continue;
      }
      columns.clear();
      for (int c = 1; c < cells.size(); ++c) {
        const QStringList items = cells[c].split(Item);
        if (items.filter(QRegularExpression(QStringLiteral("^Method="))).isEmpty())
          columns << (items.contains(QStringLiteral("Type=OBJ")) ? QString() : items[0].section(QLatin1Char('='), 0, 0));
      }
      continue;
    }
    if (layer == QLatin1String("-") || layer.isEmpty())
      continue;
    for (int c = 0; c < columns.size() && c + 1 < cells.size(); ++c)
      if (!columns[c].isEmpty() && !cells[c + 1].isEmpty())
        values[layer + QLatin1Char('\t') + cells[0] + QLatin1Char('\t') + columns[c]] = cells[c + 1];
  }
  return values;
}

// Older projects of each kind, made from this program's own files with the
// parts older versions lacked taken out: load, save, load and save again.
// The second save equals the first but for the layer keys (each run hands
// them out anew): whatever the completion adds or renames, it does once.
TEST_F(SchemaCompletion, OldProjectsOpenAndStayPut) {
  for (const char *name : {"old_water_no_device.darOdizo", "map_water_project.darOdizo", "heat/HeatRun.zidIrez",
                           "old_sewage_curve_editor.vavIruzoz", "map_sewage_windows.darOdizo"}) {
    SCOPED_TRACE(name);
    const QStringList original = FileLines(TestDataDir() + QLatin1Char('/') + QLatin1String(name));
    TAlphaRender first;
    ASSERT_EQ(Load(first, original), QString());
    const QStringList second = Save(first);
    TAlphaRender again;
    ASSERT_EQ(Load(again, second), QString());
    const QStringList third = Save(again);
    EXPECT_EQ(NormalizeKeys(third), NormalizeKeys(second));
    const std::map<QString, QString> kept = StoredValues(second);
    for (const auto &[where, value] : StoredValues(original)) {
      const auto it = kept.find(where);
      EXPECT_TRUE(it != kept.end() && it->second == value) << QString(where).replace(Sep, '#').toStdString();
    }
  }
}
