/*
 * Checks the commands that rewrite or sum the cells of a column, with emphasis on what survives a
 * refusal. Replies are queued in Answers before a command asks for them, and the command then
 * works on column V.CurCol. When it fails, the message ends up in Closed and the cells and column
 * type must be as before. V also loses its layer on such a failure, so a test that goes on
 * afterwards needs a new one.
 */
#include "SemFixture.h"

#include "app/SemValues.h"
#include "core/UndoHistory.h"

using TSemValues = TSemFixture;

TEST_F(TSemValues, MultiplyIsOneUndoStepAndRoundingTakesDecimals) {
  Make({QStringLiteral("F\rType=F")}, {QStringLiteral("1.5"), QString(), QStringLiteral("3")});
  Answers = {QStringLiteral("2")};
  SemValues::Multiply(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("3.00000000"), QString(), QStringLiteral("6.00000000")}));
  // A single Undo has to restore both products at once; the empty cell was never filled.
  History->Undo();
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("1.5"), QString(), QStringLiteral("3")}));
  T().Put(1, T().GetKey(0), QStringLiteral("2.4"), 0);
  T().Put(1, T().GetKey(2), QStringLiteral("1"), 0);
  Select({0});
  Answers = {QStringLiteral("0")};
  SemValues::Round(V);
  Select({2});
  // Takes row 0 out of the selection, so that rounding to three decimals turns row 2 into "1.000"
  // and leaves the "2" from the first rounding as it is.
  T().RemMask(T().GetKey(0), TTag::kMaskSelected);
  Answers = {QStringLiteral("3")};
  SemValues::Round(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("2"), QString(), QStringLiteral("1.000")}));
  Answers = {QStringLiteral("19")};
  SemValues::Round(V);
  // Only the start of the message is compared; the whole text is printed if the check fails.
  EXPECT_TRUE(Closed.startsWith(QStringLiteral("Ошибка при работе с семантикой.\r\n(Число знаков"))) << Closed.toStdString();
  EXPECT_EQ(Column(1)[2], QStringLiteral("1.000"));
}

TEST_F(TSemValues, AWholeNumberColumnRefusesFixedResultsThroughTheErrorPath) {
  Make({QStringLiteral("N\rType=N")}, {QStringLiteral("2"), QStringLiteral("3")});
  Answers = {QStringLiteral("2")};
  SemValues::Multiply(V);
  // The message quotes the result as it would be written. The value 4 is whole, but its eight
  // decimals make the text unfit for an N column.
  EXPECT_EQ(Closed, QStringLiteral("Ошибка при работе с семантикой.\r\n('4.00000000' не является целым числом)\r\n"
                                   "Окно будет закрыто"));
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_EQ(V.Layer(), nullptr);
}

// A comma is not read as a decimal separator, so the operand is refused before the cell changes.
TEST_F(TSemValues, OperandsReadWithPointOnly) {
  Make({QStringLiteral("F\rType=F")}, {QStringLiteral("1")});
  Answers = {QStringLiteral("1,5")};
  SemValues::Add(V);
  EXPECT_EQ(Closed, QStringLiteral("Ошибка при работе с семантикой.\r\n('1,5' не является числом)\r\nОкно будет закрыто"));
  EXPECT_EQ(Column(1)[0], QStringLiteral("1"));
}

TEST_F(TSemValues, SumOfSelectedRows) {
  Make({QStringLiteral("F\rType=F")}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
                                       QStringLiteral("16"), QStringLiteral("32")});
  // Row positions count from 0, so the selected cells are 2 and 16, and the sum is 18.
  Select({1, 4});
  SemValues::Sum(V);
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Сумма ВЫДЕЛЕННЫХ строк в столбце F: 18.00000000")});
}

TEST_F(TSemValues, ReplaceSelectedChecksTheAnswerAgainstTheColumnType) {
  Make({QStringLiteral("F\rType=F"), QStringLiteral("N\rType=N")}, {QStringLiteral("1\t1"), QStringLiteral("2\t2")});
  SemValues::ReplaceSelected(V);
  EXPECT_EQ(Prompts, QStringList{QStringLiteral("Заменить строки (0), значение:")});
  Select({0, 1});
  // The answer is trimmed and stored as typed, "12", without the eight decimals that Multiply
  // writes.
  Answers = {QStringLiteral(" 12 ")};
  SemValues::ReplaceSelected(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("12"), QStringLiteral("12")}));
  EXPECT_EQ(T().GetType(1), QStringLiteral("F"));
  V.CurCol = 2;
  // The same command on the N column must refuse 1.5 and keep both the values and the type.
  Answers = {QStringLiteral("1.5")};
  SemValues::ReplaceSelected(V);
  EXPECT_FALSE(Closed.isEmpty());
  EXPECT_EQ(Column(2), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(T().GetType(2), QStringLiteral("N"));
}

TEST_F(TSemValues, ReplaceSelectedRefusesAWholeNumberTheIntegerColumnCannotReadBack) {
  // Each is a whole number, but not in the form an integer column reads:
  // written, it would have turned the column into a text column.
  for (const QString &answer : {QStringLiteral("12.0"), QStringLiteral("1e3"), QStringLiteral("3000000000")}) {
    // The refusal in the previous pass left V without a layer, so each pass builds a new one. Undo
    // is switched on again for both the new layer and its table before Make fills it.
    Layer = std::make_unique<VGLayer>(QStringLiteral("Trees=Деревья"), 1);
    Layer->SetCanUndo(true);
    T().SetCanUndo(true);
    Closed.clear();
    Make({QStringLiteral("N\rType=N")}, {QStringLiteral("1"), QStringLiteral("2")});
    Select({0});
    // The first two answers carry a point or an exponent. The third has digits only but exceeds
    // 2147483647, the largest signed 32-bit integer.
    Answers = {answer};
    SemValues::ReplaceSelected(V);
    EXPECT_EQ(Closed, QStringLiteral("Ошибка при работе с семантикой.\r\n('%1' не является целым числом)\r\n"
                                     "Окно будет закрыто")
                          .arg(answer));
    EXPECT_EQ(T().GetType(1), QStringLiteral("N")) << answer.toStdString();
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("1"), QStringLiteral("2")})) << answer.toStdString();
  }
}

TEST_F(TSemValues, AReplaceRefusedByALinkKeepsTheColumnType) {
  // The replacement writes through a text column; a write the link refuses
  // must not leave the column a text column when the command fails.
  TMemTable master;
  master.AddCol(QStringLiteral("Name"));
  master.AddStr(1, QStringLiteral("m"));
  Make({QStringLiteral("Ref\rType=N")}, {QString(), QString()});
  // Ties column 1 to the keys of master. If the link were not made, the write below would not be
  // refused for the reason under test, so the test stops here.
  ASSERT_TRUE(T().AddPK(1, &master));
  Select({1});
  // The master table has a single row, so its key plus 100 belongs to no row. The answer is a
  // proper whole number, so it passes the type check and fails only at the write.
  Answers = {QString::number(master.GetKey(0) + 100)};
  SemValues::ReplaceSelected(V);
  EXPECT_EQ(Closed, QStringLiteral("Ошибка при работе с семантикой.\r\n(Нарушение связи между таблицами (Put))\r\n"
                                   "Окно будет закрыто"));
  EXPECT_EQ(T().GetType(1), QStringLiteral("N"));
  EXPECT_EQ(Column(1), (QStringList{QString(), QString()}));
}

TEST_F(TSemValues, ReplaceSubstringRestartsAndEnds) {
  Make({QStringLiteral("T"), QStringLiteral("F\rType=F")}, {QStringLiteral("aab\t1"), QStringLiteral("a\t2")});
  QStringList pairs = {QStringLiteral("ab"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("aa")};
  V.Hooks.AskReplace = [&](QString &S, QString &R) {
    S = pairs.takeFirst();
    R = pairs.takeFirst();
    return true;
  };
  // "aab" turns into "ab" and then "b", because the text made by one replacement is searched
  // again.
  SemValues::ReplaceSubstring(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
  // Replacing "a" with "aa" must stop after one replacement. Row 0 is "b" by now and has no "a",
  // so the reported count is 1.
  SemValues::ReplaceSubstring(V);
  EXPECT_EQ(Column(1)[1], QStringLiteral("aa"));
  EXPECT_EQ(Infos.last(), QStringLiteral("Изменено: 1"));
  // Column 2 has type F, and CheckStrType accepts only text columns for this kind of command.
  V.CurCol = 2;
  EXPECT_FALSE(SemValues::CheckStrType(V));
}

TEST_F(TSemValues, JoinTextWithoutSeparatorAndNumbersAsSum) {
  Make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X\rType=F"), QStringLiteral("Y\rType=F")},
       {QStringLiteral("a\tb\t2\t")});
  QList<int> pick = {2};
  V.Hooks.SelectFields = [&](TMemTable &, const QStringList &) { return pick; };
  SemValues::JoinColumns(V);
  EXPECT_EQ(Column(1)[0], QStringLiteral("ab"));
  V.CurCol = 3;
  // Column 4 is empty in this row, so joining it to the numeric column 3 leaves 2.
  pick = {4};
  SemValues::JoinColumns(V);
  EXPECT_EQ(Column(3)[0], QStringLiteral("2"));
}

TEST_F(TSemValues, FillEmptyCellsAndRemoveSpaces) {
  Make({QStringLiteral("T"), QStringLiteral("N")},
       {QString(), QStringLiteral("a\tx"), QStringLiteral("\t"), QStringLiteral(" \ty"), QStringLiteral("b\tz"), QString()});
  // Filling runs from the top down: position 2 takes "a" from position 1, and position 3, holding
  // one space, gets it too. Position 0 has no row above and stays empty.
  SemValues::FillFromPrevious(V);
  EXPECT_EQ(Column(1), (QStringList{QString(), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"),
                                    QStringLiteral("b"), QStringLiteral("b")}));
  V.CurCol = 2;
  // The numbers are row numbers from 1, so the gaps at positions 0, 2 and 5 get 1, 3 and 6.
  SemValues::FillWithNumbers(V);
  EXPECT_EQ(Column(2), (QStringList{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("3"), QStringLiteral("y"),
                                    QStringLiteral("z"), QStringLiteral("6")}));
  // Mixes a no-break and an ordinary space in one cell, as both have to go to give 1500.
  T().Put(2, T().GetKey(0), QStringLiteral("1") + QChar(0xA0) + QStringLiteral("5 00"), 0);
  SemValues::RemoveSpaces(V);
  EXPECT_EQ(Column(2)[0], QStringLiteral("1500"));
}
