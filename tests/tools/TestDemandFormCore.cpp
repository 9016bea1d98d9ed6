// The demand window's logic: its rows, selection modes, sorting and status,
// and its data commands, each one undo step.

#include "DemandTestKit.h"
#include "FailureText.h"

#include "tools/DemandFormCore.h"
#include "tools/FieldChoice.h"

using namespace DemandTest;

namespace {

// Three junctions with four demand lines between them, bound to the form's logic and listed before
// each test. Commands are called directly, with the answers to their dialogs prepared beforehand.
class DemandFormTest : public TDemandModel {
protected:
  void SetUp() override {
    TDemandModel::SetUp();
    // Two pattern lines against three volume lines: the third row has a volume and no pattern.
    A = Junction(0, 0, QStringLiteral("7\r\n8\r\n"), QStringLiteral("10\r\n20\r\n30\r\n"));
    B = Junction(100, 0, QStringLiteral("8"), QStringLiteral("5"));
    C = Junction(200, 0); // no demand: no row
    // A fatal failure in SetUp keeps the test body from running, so no test works on an unbound
    // form.
    ASSERT_TRUE(F.Bind(M));
    F.Fill();
  }
  // The chooser is shared by the whole program. One test installs its own, which must not stay for
  // the next.
  void TearDown() override {
    FieldChooser() = nullptr;
    TDemandModel::TearDown();
  }
  // The grid as shown: "number|junction|pattern|volume" per row, "*" when selected.
  QStringList Grid() const {
    QStringList rows;
    for (int r = 0; r < F.RowCount(); ++r)
      rows.append(QStringList{F.CellText(r, 0), F.CellText(r, 1), F.CellText(r, 2), F.CellText(r, 3)}.join('|') +
                  (F.RowAt(r).Selected ? QStringLiteral("*") : QString()));
    return rows;
  }
  // The model's demand cells, for comparing before and after an undo.
  QStringList Cells() const {
    // C is included although it has no row, so that a command writing to a junction outside the
    // list is noticed.
    QStringList cells;
    for (qint64 j : {A, B, C})
      cells << Get(Junc, j, "Pattern") + '|' + Get(Junc, j, "Demand");
    return cells;
  }
  // Takes places in the grid as shown, counted from 0, and goes through Index because sorting may
  // make them differ from places in List. The flags are set directly, past the selection mode, so
  // the status has to be refreshed by hand.
  void SelectRows(std::initializer_list<int> Rows) {
    for (TDemandFormCore::TRow &r : F.List)
      r.Selected = false;
    for (int r : Rows)
      F.List[size_t(F.Index[size_t(r)])].Selected = true;
    F.UpdateStatus();
  }
  // Runs a command as one undo step: the step carries Caption and one Undo
  // gives the cells back.
  void ExpectOneStep(const QString &Caption, const std::function<void()> &Command) {
    // The history is emptied first, so if nothing is left after one Undo, the command made exactly
    // one step. The check for a difference keeps a command that does nothing from passing. The
    // model is left undone; callers that need the result call Redo.
    const QStringList before = Cells();
    History->Clear();
    Command();
    EXPECT_NE(Cells(), before);
    EXPECT_EQ(History->UndoComment(), Caption);
    History->Undo();
    EXPECT_EQ(Cells(), before);
    EXPECT_FALSE(History->CanUndo());
  }

  TDemandFormCore F;
  qint64 A = 0, B = 0, C = 0;
};

} // namespace

TEST_F(DemandFormTest, RowsStatusAndSorting) {
  EXPECT_EQ(Grid(), (QStringList{"1|J1|Жилье|10", "2|J1|Утечки|20", "3|J1||30", "4|J2|Утечки|5"}));
  // Line counts from 1 within the junction's cell: this is the third line of J1.
  EXPECT_EQ(F.List[2].Line, 3);
  EXPECT_EQ(F.StatusText(), QStringLiteral("Записей: 4, объём: 65.00"));
  // Rows 1 and 3 are the volumes 20 and 5, hence 25 of 65.
  SelectRows({1, 3});
  EXPECT_EQ(F.StatusText(), QStringLiteral("Выделено: 2/4, объём: 25.00/65.00"));

  // An empty volume line sorts last; names and patterns by character code.
  Set(Junc, B, "Demand", QStringLiteral("\r\n5\r\n"));
  // The empty first volume line belongs to pattern 7 and the 5 to pattern 999. No pattern 999
  // exists, so its id is shown in place of a name.
  Set(Junc, B, "Pattern", QStringLiteral("7\r\n999\r\n"));
  F.Fill();
  // Volumes compare as numbers: as text, 5 would come after 30. The first column is numbered anew
  // in the sorted order.
  F.SortBy(3);
  EXPECT_EQ(Grid(), (QStringList{"1|J2|999|5", "2|J1|Жилье|10", "3|J1|Утечки|20", "4|J1||30", "5|J2|Жилье|"}));
  // The empty pattern comes first, and 999 precedes the names because digits have lower codes than
  // Cyrillic letters.
  F.SortBy(2);
  EXPECT_EQ(F.CellText(0, 2), QString());
  EXPECT_EQ(F.CellText(1, 2), QStringLiteral("999"));
  F.SortBy(1);
  EXPECT_EQ(F.CellText(4, 1), QStringLiteral("J2"));
  EXPECT_EQ(TDemandFormCore::HeaderText(0), QStringLiteral("№ п/п"));
}

TEST_F(DemandFormTest, SelectionModesLastOneCommand) {
  std::vector<TDemandFormCore::TSelMode> told;
  F.OnModeChanged = [&](TDemandFormCore::TSelMode Mode) { told.push_back(Mode); };
  SelectRows({3});
  Junc->Sem()->SetMask(A, TTag::kMaskSelected);
  // Row 3 is already selected and junction A brings its three rows, so Or ends with all four. The
  // mode then falls back to New, and the callback hears of both changes.
  F.SetMode(TDemandFormCore::TSelMode::Or);
  F.SelectFromNodes();
  EXPECT_EQ(Grid().filter("*").size(), 4);
  EXPECT_EQ(F.Mode(), TDemandFormCore::TSelMode::New);
  EXPECT_EQ(told, (std::vector{TDemandFormCore::TSelMode::Or, TDemandFormCore::TSelMode::New}));

  Dialog.Ok({QStringLiteral("LUValue=8")});
  // And keeps those of the four selected rows that have pattern 8. The next choice runs in New
  // again and replaces the selection instead of narrowing it.
  F.SetMode(TDemandFormCore::TSelMode::And);
  F.SelectPattern();
  EXPECT_EQ(Grid().filter("*"), (QStringList{"2|J1|Утечки|20*", "4|J2|Утечки|5*"}));
  EXPECT_EQ(Dialog.Asked.back().Caption, QStringLiteral("Значение поля"));
  Dialog.Ok({QStringLiteral("LUValue=7")});
  F.SelectPattern(); // a new selection
  EXPECT_EQ(Grid().filter("*"), (QStringList{"1|J1|Жилье|10*"}));
  F.Invert();
  EXPECT_EQ(Grid().filter("*").size(), 3);

  // Clears the mark set above, so that the junctions found selected afterwards are those
  // PassToNodes selected.
  Junc->Sem()->RemMask(A, TTag::kMaskSelected);
  SelectRows({3});
  F.PassToNodes();
  EXPECT_TRUE(Selected(Junc, B));
  EXPECT_FALSE(Selected(Junc, A));

  std::pair<VGLayer *, qint64> centred{nullptr, 0};
  F.PosMap = [&](VGLayer *L, qint64 ID) {
    centred = {L, ID};
    return true;
  };
  F.DoubleClick(3);
  EXPECT_EQ(centred, std::make_pair(Junc, B));
}

TEST_F(DemandFormTest, MultiplyDeleteAndRepatternAreOneStepEach) {
  SelectRows({0});
  Ask.TextReply = QStringLiteral("1.5");
  ExpectOneStep(QStringLiteral("Домножение потребления"), [&] { F.Multiply(); });
  // ExpectOneStep left the multiplication undone. Only the selected line is rewritten, 10 * 1.5 as
  // 15.0000; its neighbours keep their text, and the total becomes 15 + 20 + 30 + 5 = 70.
  History->Redo();
  EXPECT_EQ(Get(Junc, A, "Demand"), QStringLiteral("15.0000\r\n20\r\n30\r\n"));
  EXPECT_EQ(F.StatusText(), QStringLiteral("Выделено: 1/4, объём: 15.00/70.00"));
  Ask.TextReply = QStringLiteral("полтора");
  History->Clear();
  EXPECT_FALSE(FailureOf([&] { F.Multiply(); }).isEmpty());
  EXPECT_FALSE(History->CanUndo()) << "closed on the failure, and nothing in it";

  F.Fill();
  // Both rows are lines of one cell, so removing the first shifts the number of the second. The
  // command has to cope with that and still leave the volume 30, which had no pattern.
  SelectRows({0, 1});
  ExpectOneStep(QStringLiteral("Удалить потребление"), [&] { F.DeleteSelected(); });
  History->Redo();
  F.Fill();
  EXPECT_EQ(Grid(), (QStringList{"1|J1||30", "2|J2|Утечки|5"}));
  EXPECT_EQ(Get(Junc, A, "Pattern"), QString());

  SelectRows({1});
  Dialog.Ok({QStringLiteral("Pat=7")});
  ExpectOneStep(QStringLiteral("Шаблон потребления/сброса"), [&] { F.ChangePattern(); });
  Dialog.Cancel();
  History->Clear();
  F.ChangePattern();
  EXPECT_FALSE(History->CanUndo()) << "a cancelled choice leaves no step";
}

TEST_F(DemandFormTest, OneToOneImportIsOneStepWithoutItsPairingColumn) {
  // Two addresses lie 1 away from junctions A and B, within the radius of 5; the third is 300 from
  // the nearest junction.
  const qint64 near = Address(1, 0, {}, QStringLiteral("2.5"));
  const qint64 second = Address(100, 1, {}, QStringLiteral("4"));
  Address(500, 0, {}, QStringLiteral("9")); // beyond the radius
  const int columnsBefore = Junc->Sem()->ColCnt(false);
  // Stands in for the field window and copies Vol under its own name.
  FieldChooser() = [](TMemTable &, const QStringList &) { return QStringList{QStringLiteral("Vol=Vol")}; };
  auto run = [&] {
    // A dialog answer is prepared before each call, since the import is run several times.
    Dialog.Ok({QStringLiteral("LimRad=5"), QStringLiteral("Vol=7")});
    F.ImportLayerDemand11();
  };
  F.ImportLayerDemand11();
  EXPECT_EQ(Ask.Messages, QStringList{QStringLiteral("Выбранный в списке слой не содержит семантики")});
  M.CurrentLayer = Addr;
  ExpectOneStep(QStringLiteral("Добавить потребление"), run);
  EXPECT_EQ(Junc->Sem()->ColCnt(false), columnsBefore);
  EXPECT_EQ(Junc->Sem()->ColID(QStringLiteral("SrcID")), 0);
  // Undo took it all back: the import runs again as the first time.
  run();
  // Junction A has a line of pattern 7, which grows from 10 to 12.50. Junction B has only pattern
  // 8, so a new line goes first in both of its cells.
  EXPECT_EQ(Get(Junc, A, "Pattern"), QStringLiteral("7\r\n8\r\n"));
  EXPECT_EQ(Get(Junc, A, "Demand"), QStringLiteral("12.50\r\n20\r\n30\r\n"));
  EXPECT_EQ(Get(Junc, B, "Pattern"), QStringLiteral("7\r\n8\r\n"));
  EXPECT_EQ(Get(Junc, B, "Demand"), QStringLiteral("4\r\n5\r\n"));
  EXPECT_EQ(Junc->Sem()->ColCnt(false), columnsBefore);
  EXPECT_EQ(F.RowCount(), 5) << "the list is filled again";
  (void)near;
  (void)second;

  // A column of the user's own of that name is kept, and the command says so.
  Junc->Sem()->AddCol(QStringLiteral("SrcID"));
  // The import needs the name SrcID for its temporary pairing column. When that name is taken it
  // changes no demand, and the message names the column.
  const QStringList before = Cells();
  run();
  EXPECT_EQ(Cells(), before);
  EXPECT_TRUE(Ask.Messages.last().contains(QStringLiteral("SrcID")));
  EXPECT_GT(Junc->Sem()->ColID(QStringLiteral("SrcID")), 0);
}

TEST_F(DemandFormTest, NearestImportIsOneStep) {
  M.CurrentLayer = Addr;
  // The blanks around the number are ignored: the 2 is added to the line of pattern 8, 20 becoming
  // 22.0000.
  const qint64 a = Address(3, 0, {}, QStringLiteral(" 2 "));
  const qint64 empty = Address(97, 0, {}, QString());
  const qint64 far = Address(50, 60, {}, QStringLiteral("9"));
  auto run = [&](const char *Col) {
    Dialog.Ok({QStringLiteral("LimRad=10"), QStringLiteral("SrcCol=") + QLatin1String(Col), QStringLiteral("Pat=8")});
    F.ImportLayerDemandNearest();
  };
  History->Clear();
  // An unknown source column ends the command without leaving an empty undo step.
  run("Nothing");
  EXPECT_FALSE(History->CanUndo());
  ExpectOneStep(QStringLiteral("Добавить потребление"), [&] { run("Vol"); });
  History->Redo();
  EXPECT_EQ(Get(Junc, A, "Demand"), QStringLiteral("10\r\n22.0000\r\n30\r\n"));
  EXPECT_EQ(Get(Junc, B, "Demand"), QStringLiteral("5")) << "an empty value adds nothing";
  EXPECT_TRUE(Selected(Addr, a));
  // Addresses within the radius are selected even when they had no volume to give.
  EXPECT_TRUE(Selected(Addr, empty));
  EXPECT_FALSE(Selected(Addr, far));

  // Cancel ends the command without filling the list again.
  ToolsTest::TFakeProgress progress;
  progress.CancelWhen = [](const QString &Oper, const QString &) { return Oper == QStringLiteral("Копирование"); };
  const int rows = F.RowCount();
  // Gives junction C a demand that the list does not show yet. Filling the list again would add a
  // row, so an unchanged count proves that the cancelled command did not.
  Set(Junc, C, "Demand", QStringLiteral("1"));
  run("Vol");
  EXPECT_EQ(Get(Junc, A, "Demand"), QStringLiteral("10\r\n22.0000\r\n30\r\n"));
  EXPECT_EQ(F.RowCount(), rows);
  EXPECT_TRUE(progress.Hidden);
}
