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

TEST_F(SchemaCompletion, WaterAndHeatModelsNeedTheirCalibrationLayer) {
  // The calibration board that the completion adds refers to the calibration
  // layer, which every water and heat model brings with its file: without it
  // the board's master table is missing and the load fails once the layers
  // are read and completed.
  for (const char *type : {"Water", "Heat"}) {
    TAlphaRender m;
    QStringList lines = Header(type, "300170003000E");
    lines << QString() << Head(Full("Model", "Device"), QStringLiteral("Устройства")) + QStringLiteral("\tName=Имя")
          << QString() << Head(Full("Model", "Junction"), QStringLiteral("Узлы")) + QStringLiteral("\tName=Имя")
          << QStringLiteral("1\tJ1");
    EXPECT_EQ(FailureOf([&] { Load(m, lines); }),
              QStringLiteral("Не найдена мастер-таблица Model#Calibr для подчиненной Model#CalGrid"))
        << type;
    EXPECT_NE(m.GetLayer(Full("Model", "Junction")), nullptr) << type;
    EXPECT_NE(m.GetLayer(Full("Model", "CalGrid")), nullptr) << type;
  }
  TAlphaRender sewage;
  QStringList lines = Header("Sewage", "300170003000E");
  lines << QString() << Head(Full("Model", "Junction"), QStringLiteral("Узлы")) + QStringLiteral("\tName=Имя");
  EXPECT_EQ(Load(sewage, lines), QString());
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
  // selection list) are six; the first three are named.
  EXPECT_TRUE(m.Warnings().Lines().contains(QStringLiteral(
      "Слой не загружен: в модели нет ни его группы, ни группы \"Background\": Table#VPattern, Settings#CalGrid, "
      "Settings#QType, … (всего: 6)")))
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
