/*
 * Runs commands that add, delete, retype and recalculate table columns, then checks the cells,
 * column types and messages they leave. A test builds its table with Make, where \r parts a
 * column's name from its type and \t parts the cells of a row. User replies are prepared in
 * Answers or V.Hooks before the command is called on V, which works on the column in V.CurCol and,
 * in some commands, on the selected rows. Refusals surface in Errors or Closed, so those are
 * checked along with the cells. Columns and V.CurCol count from 1, while row positions count from
 * 0.
 */
#include "SemFixture.h"

#include "app/SemStructure.h"
#include "app/SemValues.h"
#include "core/VORNUndo.h"

using TSemCommands = TSemFixture;

// Numbers are picked out of the text: "2 и 100" has maximum 100 and minimum 2, and "abc 150" gives
// 150 for both. An empty cell gives an empty result, not zero.
TEST_F(TSemCommands, MaximumAndMinimumColumnsAreShownAndReused) {
  Make({QStringLiteral("T")}, {QStringLiteral("abc 150"), QStringLiteral("2 и 100"), QString()});
  SemStructure::AddMaximum(V);
  const int max = T().ColID(QStringLiteral("Maximum"));
  EXPECT_EQ(Column(max), (QStringList{QStringLiteral("150"), QStringLiteral("100"), QString()}));
  EXPECT_EQ(T().GetWidth(max), 60);
  EXPECT_TRUE(V.IsShown(max));
  const int cols = T().ColCnt(false);
  // The second run must find the existing Maximum column by its name, so the column count stays as
  // it was.
  SemStructure::AddMaximum(V);
  EXPECT_EQ(T().ColCnt(false), cols);
  SemStructure::AddMinimum(V);
  const int min = T().ColID(QStringLiteral("Minimum"));
  EXPECT_EQ(Column(min), (QStringList{QStringLiteral("150"), QStringLiteral("2"), QString()}));
  EXPECT_EQ(T().GetWidth(min), 60);
  EXPECT_TRUE(Closed.isEmpty());
}

TEST_F(TSemCommands, CoordinatesOfPointsAndOfTheLongestSegment) {
  Make({QStringLiteral("T")}, {QStringLiteral("p")});
  auto line = std::make_unique<TGeometry>(0, nullptr, 0);
  line->ShapeType = 3;
  // A single segment from (0,0) to (4,2). Its middle is (2,1), which is what XCoord and YCoord
  // must hold, written with eight decimals.
  const TFPoint pts[] = {{0, 0}, {4, 2}};
  line->AddPart(pts, 2);
  line->FillExtent();
  auto lines = std::make_unique<VGLayer>(QStringLiteral("Pipes"), 3);
  lines->NewGeom(*line);
  V.Init(lines.get(), true, nullptr);
  SemStructure::AddCoordinates(V);
  TMemTable &lt = *lines->Sem();
  EXPECT_EQ(lt.Get(lt.ColID(QStringLiteral("XCoord")), lt.GetKey(0), -1), QStringLiteral("2.00000000"));
  EXPECT_EQ(lt.Get(lt.ColID(QStringLiteral("YCoord")), lt.GetKey(0), -1), QStringLiteral("1.00000000"));
  // V outlives the local layer, so it has to point back at the fixture's layer before the test
  // ends. The same switch sets up the point case.
  V.Init(Layer.get(), true, nullptr);
  SemStructure::AddCoordinates(V);
  EXPECT_EQ(Column(T().ColID(QStringLiteral("YCoord"))), QStringList{QStringLiteral("1.00000000")});
  EXPECT_TRUE(V.MenuColumns().contains(T().ColID(QStringLiteral("XCoord"))));
}

// 2.5 is not a whole number, so the change from F to N is refused. The message names the value in
// the way, and the column stays F.
TEST_F(TSemCommands, TypeChangeRefusedByAValueKeepsTheType) {
  Make({QStringLiteral("T\rType=F")}, {QStringLiteral("2.5")});
  V.Hooks.AskType = [](const QString &, QString &Type) {
    Type = QStringLiteral("N");
    return true;
  };
  SemStructure::ChangeType(V);
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Ошибка изменения типа, мешает значение: 2.5")});
  EXPECT_EQ(T().GetType(1), QStringLiteral("F"));
}

// A no-break space inside a number is dropped, which joins "1" and "500" into 1500. An ordinary
// space still separates two numbers, so "1 500" ends up as 500.
TEST_F(TSemCommands, CleaningDropsNoBreakSpacesOnly) {
  Make({QStringLiteral("T")}, {QStringLiteral("1") + QChar(0xA0) + QStringLiteral("500"), QStringLiteral("1 500")});
  SemStructure::CleanNumbers(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("1500"), QStringLiteral("500")}));
}

TEST_F(TSemCommands, DeleteAnsweredNoAndAddingAnExistingName) {
  Make({QStringLiteral("T")}, {QStringLiteral("a")});
  // Answers no to this exact question and yes to any other. If the wording of the prompt changed,
  // the delete would go through and the count below would fail.
  V.Hooks.Confirm = [](const QString &Text) { return Text != QStringLiteral("Удалить колонку T?"); };
  SemStructure::DeleteColumn(V);
  EXPECT_EQ(T().ColCnt(false), 1);
  V.Hooks.AskNewColumn = [](QString &Name, QString &Caption) {
    Name = QStringLiteral("T");
    Caption = QStringLiteral("Другой");
    return true;
  };
  SemStructure::AddEmptyColumn(V);
  EXPECT_EQ(T().ColCnt(false), 1);
}

// The product is written with eight decimals and an empty cell stays empty. One Undo must bring
// back both changed cells, 1.5 and 3.
TEST_F(TSemCommands, MultiplyIsOneUndoStepAndRoundingTakesDecimals) {
  Make({QStringLiteral("F\rType=F")}, {QStringLiteral("1.5"), QString(), QStringLiteral("3")});
  Answers = {QStringLiteral("2")};
  SemValues::Multiply(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("3.00000000"), QString(), QStringLiteral("6.00000000")}));
  History->Undo();
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("1.5"), QString(), QStringLiteral("3")}));
  T().Put(1, T().GetKey(0), QStringLiteral("2.4"), 0);
  T().Put(1, T().GetKey(2), QStringLiteral("1"), 0);
  Select({0});
  Answers = {QStringLiteral("0")};
  SemValues::Round(V);
  Select({2});
  // Row 0 is unmasked by hand so that the second rounding reaches row 2 alone. Were it still
  // selected, its "2" would be rewritten with three decimals too.
  T().RemMask(T().GetKey(0), TTag::kMaskSelected);
  Answers = {QStringLiteral("3")};
  SemValues::Round(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("2"), QString(), QStringLiteral("1.000")}));
  // 19 decimals is out of the accepted range: the command reports it through Closed and leaves
  // "1.000" alone.
  Answers = {QStringLiteral("19")};
  SemValues::Round(V);
  EXPECT_TRUE(Closed.contains(QStringLiteral("(N13ClickЧисло знаков")));
  EXPECT_EQ(Column(1)[2], QStringLiteral("1.000"));
}

// The product 2 * 2 is written as 4.00000000, which a whole number column does not take. The
// failure leaves the cells as they were and V without a layer.
TEST_F(TSemCommands, AWholeNumberColumnRefusesFixedResultsThroughTheErrorPath) {
  Make({QStringLiteral("N\rType=N")}, {QStringLiteral("2"), QStringLiteral("3")});
  Answers = {QStringLiteral("2")};
  SemValues::Multiply(V);
  EXPECT_TRUE(Closed.contains(QStringLiteral("(N12Click: ")));
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_EQ(V.Layer(), nullptr);
}

// The decimal separator is the point whatever the user's habits, so "1,5" is an error and not 1.5,
// and the cell keeps its 1.
TEST_F(TSemCommands, OperandsReadWithPointOnly) {
  Make({QStringLiteral("F\rType=F")}, {QStringLiteral("1")});
  Answers = {QStringLiteral("1,5")};
  SemValues::Add(V);
  EXPECT_TRUE(Closed.contains(QStringLiteral("(AddItemClick: ")));
  EXPECT_EQ(Column(1)[0], QStringLiteral("1"));
}

TEST_F(TSemCommands, SumOfSelectedRows) {
  Make({QStringLiteral("F\rType=F")}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
                                       QStringLiteral("16"), QStringLiteral("32")});
  // Positions 1 and 4 hold 2 and 16, hence 18. The cells are powers of two, so a wrong choice of
  // rows would give a different sum.
  Select({1, 4});
  SemValues::Sum(V);
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Сумма ВЫДЕЛЕННЫХ строк в столбце F: 18.00000000")});
}

TEST_F(TSemCommands, ReplaceSelectedChecksTheAnswerAgainstTheColumnType) {
  Make({QStringLiteral("F\rType=F"), QStringLiteral("N\rType=N")}, {QStringLiteral("1\t1"), QStringLiteral("2\t2")});
  // With nothing selected the prompt is still shown, with a count of 0.
  SemValues::ReplaceSelected(V);
  EXPECT_EQ(Prompts, QStringList{QStringLiteral("Заменить строки (0), значение:")});
  Select({0, 1});
  Answers = {QStringLiteral(" 12 ")};
  SemValues::ReplaceSelected(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("12"), QStringLiteral("12")}));
  EXPECT_EQ(T().GetType(1), QStringLiteral("F"));
  V.CurCol = 2;
  Answers = {QStringLiteral("1.5")};
  SemValues::ReplaceSelected(V);
  EXPECT_FALSE(Closed.isEmpty());
  EXPECT_EQ(Column(2), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(T().GetType(2), QStringLiteral("N"));
}

// The search restarts after a replacement: with "ab" to "b", "aab" becomes "ab" and then "b". With
// "a" to "aa" the new text contains the old one, yet the command must end, giving "aa" and not
// growing forever.
TEST_F(TSemCommands, ReplaceSubstringRestartsAndEnds) {
  Make({QStringLiteral("T"), QStringLiteral("F\rType=F")}, {QStringLiteral("aab\t1"), QStringLiteral("a\t2")});
  // The hook takes two entries per call, so this list serves exactly two runs. takeFirst must not
  // be called on an empty list.
  QStringList pairs = {QStringLiteral("ab"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("aa")};
  V.Hooks.AskReplace = [&](QString &S, QString &R) {
    S = pairs.takeFirst();
    R = pairs.takeFirst();
    return true;
  };
  SemValues::ReplaceSubstring(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
  SemValues::ReplaceSubstring(V);
  EXPECT_EQ(Column(1)[1], QStringLiteral("aa"));
  EXPECT_EQ(Infos.last(), QStringLiteral("Изменено: 1"));
  V.CurCol = 2;
  EXPECT_FALSE(SemValues::CheckStrType(V));
}

TEST_F(TSemCommands, JoinTextWithoutSeparatorAndNumbersAsSum) {
  Make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X\rType=F"), QStringLiteral("Y\rType=F")},
       {QStringLiteral("a\tb\t2\t")});
  // The hook captures pick by reference, so assigning to it later changes the column chosen in the
  // next call.
  QList<int> pick = {2};
  V.Hooks.SelectFields = [&](TMemTable &, const QStringList &) { return pick; };
  SemValues::JoinColumns(V);
  EXPECT_EQ(Column(1)[0], QStringLiteral("ab"));
  V.CurCol = 3;
  // The empty Y cell adds nothing to the 2 in X.
  pick = {4};
  SemValues::JoinColumns(V);
  EXPECT_EQ(Column(3)[0], QStringLiteral("2"));
}

// The first row has nothing above it and stays empty. A cell holding just a space counts as empty,
// and a filled value carries on downwards, so "a" reaches three rows.
TEST_F(TSemCommands, FillEmptyCellsAndRemoveSpaces) {
  Make({QStringLiteral("T"), QStringLiteral("N")},
       {QString(), QStringLiteral("a\tx"), QStringLiteral("\t"), QStringLiteral(" \ty"), QStringLiteral("b\tz"), QString()});
  SemValues::FillFromPrevious(V);
  EXPECT_EQ(Column(1), (QStringList{QString(), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"),
                                    QStringLiteral("b"), QStringLiteral("b")}));
  V.CurCol = 2;
  // An empty cell gets its row number counted from 1, not a running count of empty cells: the
  // second one filled gets 3, not 2.
  SemValues::FillWithNumbers(V);
  EXPECT_EQ(Column(2), (QStringList{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("3"), QStringLiteral("y"),
                                    QStringLiteral("z"), QStringLiteral("6")}));
  // Both kinds of space are removed here, unlike in CleanNumbers, where an ordinary space splits
  // numbers.
  T().Put(2, T().GetKey(0), QStringLiteral("1") + QChar(0xA0) + QStringLiteral("5 00"), 0);
  SemValues::RemoveSpaces(V);
  EXPECT_EQ(Column(2)[0], QStringLiteral("1500"));
}
