// Filling and clearing the initial depths of a sewage model.

#include "../map/MapTestKit.h"

#include "calc/SewageStartDepths.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/UndoHistory.h"

namespace {

// SetUp registers the depth reader under this name and Layer writes the same name into the Method
// line of ResDepth, so the column finds its reader only while both use this constant.
const QString DepthGetter = QStringLiteral("SewageTestDepth");

// Junctions (and storages unless left out) with a calculated depth column
// whose reader formats 3 decimals by default, as the results reader does.
class TSewageDepths : public ::testing::Test {
public:
  TAlphaRender Model;
  // Tank stays null when Build leaves the storages out, and State tests for that.
  VGLayer *Junc = nullptr, *Tank = nullptr;
  TNullPrompt Answers;

  // Junctions 1 and 2 and storage 5, every initial depth "9".
  void Build(bool WithTank, const char *TankColumns = "Name ResDepth InitDepth") {
    Model.LoadGroups({QStringLiteral("Model=Модель")});
    Junc = Layer("Junction", "Name ResDepth InitDepth", {1, 2});
    if (WithTank)
      Tank = Layer("Tank", TankColumns, {5});
  }
  void SetUp() override {
    // The depth depends on the row ID alone, and a negative DecDig means 3 decimals: row 1 holds
    // 0.12345 and reads as "0.123", row 2 reads as "2.000" and storage 5 as "1.500".
    TMemTable::Getters().Register(DepthGetter, [](TMemTable *, const QString &, qint64 ID, int DecDig) {
      const double depth = ID == 1 ? 0.12345 : ID == 2 ? 2 : 1.5;
      return QString::number(depth, 'f', DecDig < 0 ? 3 : DecDig);
    });
    SetPrompt(&Answers);
    Answers.Reply = TAnswer::Ok;
    // The history outlives a single test, so it is emptied here and again in TearDown; otherwise
    // the CanUndo checks could see steps left by another test.
    History->Clear();
  }
  void TearDown() override {
    // The prompt points at a member of this fixture, so it is unset before the fixture is
    // destroyed.
    SetPrompt(nullptr);
    History->Clear();
    TMemTable::Getters().Unregister(DepthGetter);
  }
  VGLayer *Layer(const char *Name, const char *Columns, std::initializer_list<qint64> Rows) {
    auto *l = new VGLayer(MapTest::Full("Model", Name) + QStringLiteral("=") + QLatin1String(Name), -1);
    l->Sem()->SetNextIDPtr(Model.NextIDPtr());
    for (const QString &c : QString::fromLatin1(Columns).split(QLatin1Char(' ')))
      l->Sem()->AddCol(c == QLatin1String("ResDepth") ? c + QStringLiteral("\r\nType=F\r\nMethod=") + DepthGetter : c);
    for (const qint64 id : Rows) {
      l->Sem()->Add(id);
      Put(l, id, QStringLiteral("9"));
    }
    // Undo is switched on only after the rows have their "9", which keeps the setup out of the
    // history that the tests inspect.
    l->SetCanUndo(true);
    l->Sem()->SetCanUndo(true);
    EXPECT_TRUE(Model.Add(l));
    return l;
  }
  static void Put(VGLayer *L, qint64 ID, const QString &V) { L->Sem()->Put(L->Sem()->ColID(QStringLiteral("InitDepth")), ID, V, -1); }
  static QString Init(VGLayer *L, qint64 ID) { return L->Sem()->Get(L->Sem()->ColID(QStringLiteral("InitDepth")), ID, -1); }
  QStringList State() const {
    QStringList s{Init(Junc, 1), Init(Junc, 2)};
    // A storage layer without an InitDepth column adds no entry, so the list has two or three
    // values, junctions first.
    if (Tank && Tank->Sem()->ColID(QStringLiteral("InitDepth")))
      s << Init(Tank, 5);
    return s;
  }
};

} // namespace

TEST_F(TSewageDepths, DecliningEitherQuestionChangesNothing) {
  Build(true);
  Answers.Reply = TAnswer::Cancel;
  const QStringList before = State();
  EXPECT_EQ(FillInitialDepths(Model), QString());
  EXPECT_EQ(ClearInitialDepths(Model), QString());
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Answers.Questions, (QStringList{QStringLiteral("Заполнить начальные условия по выбранному моменту?"),
                                            QStringLiteral("Удалить начальные заполнения?")}));
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(TSewageDepths, FillCopiesTheReadersTextAndOneUndoTakesItBack) {
  Build(true);
  {
    // The enclosing transaction joins the changes to both layers into one step, and its scope must
    // close before Undo is called.
    TUndoTransaction t(QStringLiteral("Заполнить начальную температуру труб"));
    EXPECT_EQ(FillInitialDepths(Model), QString());
  }
  EXPECT_EQ(State(), (QStringList{"0.123", "2.000", "1.500"}));
  History->Undo();
  EXPECT_EQ(State(), (QStringList{"9", "9", "9"}));
  EXPECT_FALSE(History->CanUndo());
  EXPECT_EQ(ClearInitialDepths(Model), QString());
  EXPECT_EQ(State(), (QStringList{"", "", ""}));
}

TEST_F(TSewageDepths, MissingStoragesStopFillWithTheirNameAndClearSilently) {
  Build(false);
  EXPECT_EQ(FillInitialDepths(Model), QStringLiteral("Слой не найден: Model") + QChar(0x08) + QStringLiteral("Tank"));
  // The junctions are filled before the missing storage layer ends the call, and their new values
  // stay despite the returned error.
  EXPECT_EQ(State(), (QStringList{"0.123", "2.000"}));
  EXPECT_EQ(ClearInitialDepths(Model), QString());
  EXPECT_EQ(State(), (QStringList{"", ""}));
}

TEST_F(TSewageDepths, StoragesWithoutTheDepthColumnsNameTheLayersCaption) {
  // Without ResDepth there is nothing to copy from, while InitDepth is still there, so State shows
  // the storage's untouched "9" as its third value.
  Build(true, "Name InitDepth");
  EXPECT_EQ(FillInitialDepths(Model), QStringLiteral("Не найдены требуемые поля слоя: ") + Tank->Caption);
  EXPECT_EQ(State(), (QStringList{"0.123", "2.000", "9"}));
}
