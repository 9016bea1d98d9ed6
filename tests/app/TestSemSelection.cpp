/*
 * Checks how rows get selected and how cells travel to and from the clipboard. V.SelModeButton
 * decides how a new result combines with the rows already selected: 0 replaces them, 1 adds to
 * them and 2 keeps the common ones. V.CurRow and V.Range count grid rows, with the header as row
 * 0, while SelectedPositions gives table positions from 0, so grid row 5 is position 4 in an
 * unsorted table.
 */
#include "SemFixture.h"

#include "app/SemSelection.h"

using TSemSelection = TSemFixture;

TEST_F(TSemSelection, OrModeAddsRowsAboveAndThenFallsBackToEquals) {
  Make({QStringLiteral("T")}, QStringList(8, QStringLiteral("x")));
  Select({6});
  V.SelModeButton = 1;
  V.CurRow = 5;
  // The current row is left out going up, so grid row 5 adds positions 0 to 3 to the 6 already
  // selected. SelectAfter below does include it and, with the mode back at 0, replaces the
  // selection.
  SemSelection::SelectBefore(V);
  EXPECT_EQ(SelectedPositions(), (QList<int>{0, 1, 2, 3, 6}));
  EXPECT_EQ(V.SelModeButton, 0);
  SemSelection::SelectAfter(V);
  EXPECT_EQ(SelectedPositions(), (QList<int>{4, 5, 6, 7}));
}

TEST_F(TSemSelection, ByValueTrimmedCaseSensitiveAndContaining) {
  Make({QStringLiteral("T")}, {QStringLiteral(" abc "), QStringLiteral("abc"), QStringLiteral("ABC"), QStringLiteral("xabcx")});
  Answers = {QStringLiteral(" abc ")};
  // Both the answer and the cells are trimmed before comparing, so positions 0 and 1 match; "ABC"
  // differs in case and "xabcx" is not equal.
  SemSelection::SelectEqual(V);
  EXPECT_EQ(SelectedPositions(), (QList<int>{0, 1}));
  V.SelModeButton = 2;
  Answers = {QStringLiteral(" ")};
  // An empty text is contained in nothing: "И" clears every row.
  SemSelection::Containing(V);
  EXPECT_TRUE(SelectedPositions().isEmpty());
  Select({0, 2, 3});
  // The mode is set again because a selection command can put it back to 0. Position 1 also
  // contains "bc" but was not selected, so it stays out.
  V.SelModeButton = 2;
  Answers = {QStringLiteral("bc")};
  SemSelection::Containing(V);
  EXPECT_EQ(SelectedPositions(), (QList<int>{0, 3}));
}

// Grid row 2 is the last one, so the cursor has no row to move on to and a second press undoes the
// first.
TEST_F(TSemSelection, SpaceOnTheLastRowTogglesAndStays) {
  Make({QStringLiteral("T")}, {QStringLiteral("a"), QStringLiteral("b")});
  V.CurRow = 2;
  SemSelection::SpaceKey(V);
  EXPECT_EQ(SelectedPositions(), QList<int>{1});
  EXPECT_EQ(V.CurRow, 2);
  SemSelection::SpaceKey(V);
  EXPECT_TRUE(SelectedPositions().isEmpty());
}

TEST_F(TSemSelection, CopyTakesHeaderAndFirstLinesButTheButtonNoHeader) {
  Make({QStringLiteral("A=Альфа"), QStringLiteral("B")}, {QStringLiteral("1\tx"), QStringLiteral("2\ty")});
  // A line break inside a cell would split the copied row. Copy keeps the first line and marks the
  // cut with "...", while CopyButton writes the cell whole.
  T().Put(2, T().GetKey(1), QStringLiteral("y\r\nz"), 0);
  SemSelection::Copy(V);
  EXPECT_EQ(Clip.last(), QStringLiteral("Альфа\tB\r\n1\tx\r\n2\ty...\r\n"));
  V.Range = {1, 1, 1, 1};
  SemSelection::CopyButton(V);
  EXPECT_EQ(Clip.last(), QString());
  Select({1});
  SemSelection::CopyButton(V);
  EXPECT_EQ(Clip.last(), QStringLiteral("2\ty\r\nz\r\n"));
  // A range of several cells takes precedence over the selection: position 1 is still selected,
  // but the row copied is position 0.
  V.Range = {0, 1, 2, 1};
  SemSelection::CopyButton(V);
  EXPECT_EQ(Clip.last(), QStringLiteral("1\tx\r\n"));
}

TEST_F(TSemSelection, PasteFillsABlockAndReportsWhatDidNotFit) {
  Make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}, QStringList(6, QString()));
  Pasted = QStringLiteral("1\t2\t3\r\n4\t5\t6\r\n");
  V.CurRow = 4;
  V.CurCol = 2;
  SemSelection::Paste(V);
  // The block starts at position 3, column 2. The line break ending the pasted text does not count
  // as another row, so nothing is reported.
  EXPECT_EQ(Column(2), (QStringList{{}, {}, {}, QStringLiteral("1"), QStringLiteral("4"), {}}));
  EXPECT_EQ(Column(4), (QStringList{{}, {}, {}, QStringLiteral("3"), QStringLiteral("6"), {}}));
  EXPECT_TRUE(Infos.isEmpty());
  V.CurRow = 6;
  V.CurCol = 3;
  // From the last row and column 3 just "1" and "2" fit. The "3" is the one cell reported, and the
  // second line counts as a row, not as three more cells.
  SemSelection::Paste(V);
  EXPECT_EQ(Column(4)[5], QStringLiteral("2"));
  EXPECT_EQ(Infos, QStringList{QStringLiteral("Не вставлено строк: 1, ячеек: 1")});
  EXPECT_TRUE(Closed.isEmpty());
}

TEST_F(TSemSelection, EqualBetweenColumnsOnlyAddsAndCancelChangesNothing) {
  Make({QStringLiteral("A"), QStringLiteral("B")},
       {QStringLiteral("x\tx"), QStringLiteral("y\tz"), QStringLiteral(" q\tq ")});
  QList<int> pick;
  QStringList asked;
  V.Hooks.SelectFields = [&](TMemTable &, const QStringList &Params) {
    asked = Params;
    return pick;
  };
  Select({1});
  // An empty pick stands for a cancelled choice and leaves the selection alone.
  SemSelection::EqualBetweenColumns(V);
  EXPECT_EQ(SelectedPositions(), QList<int>{1});
  EXPECT_EQ(asked, (QStringList{QStringLiteral("AllowChar"), QStringLiteral("OnlyOne")}));
  pick = {2};
  // Positions 0 and 2 match, the latter after trimming. Position 1 does not match but stays
  // selected, since rows are only added.
  SemSelection::EqualBetweenColumns(V);
  EXPECT_EQ(SelectedPositions(), (QList<int>{0, 1, 2}));
  SemSelection::Invert(V);
  EXPECT_TRUE(SelectedPositions().isEmpty());
}

TEST_F(TSemSelection, ChosenRangeAddsTheGridRowsObjectsWithoutReadingTheMode) {
  Make({QStringLiteral("T")}, {QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
  // The grid now shows a, b, c, d, which are table positions 3, 2, 1, 0. Select still takes table
  // positions, so position 0 is the "d" in the last grid row.
  V.SortBy(1);
  Select({0});
  V.SelModeButton = 2;
  // Grid rows 2..3 show "b" and "c" after the sort: table positions 2 and 1.
  V.Range = {1, 2, 1, 3};
  SemSelection::SelectChosen(V);
  EXPECT_EQ(SelectedPositions(), (QList<int>{0, 1, 2}));
  EXPECT_EQ(V.SelModeButton, 2);
  // The header row in the range holds no object; rows already selected stay so.
  V.Range = {0, 0, 1, 1};
  SemSelection::SelectChosen(V);
  EXPECT_EQ(SelectedPositions(), (QList<int>{0, 1, 2, 3}));
  EXPECT_TRUE(Closed.isEmpty());
}
