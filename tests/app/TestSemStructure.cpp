/*
 * Checks the commands that add, retype, clean and delete columns, and that adding can be undone in
 * one step. Make sets up the table, V.Hooks stands in for the dialogs, and each command is then
 * called on V. Column 1 is the one Make declares, so added columns are looked up by name through
 * ColID, which also shows that the command used the expected name.
 */
#include "SemFixture.h"

#include "app/SemStructure.h"

using TSemStructure = TSemFixture;

TEST_F(TSemStructure, MaximumAndMinimumColumnsAreShownAndReused) {
  Make({QStringLiteral("T")}, {QStringLiteral("abc 150"), QStringLiteral("2 и 100"), QString()});
  SemStructure::AddMaximum(V);
  const int max = T().ColID(QStringLiteral("Maximum"));
  EXPECT_EQ(Column(max), (QStringList{QStringLiteral("150"), QStringLiteral("100"), QString()}));
  EXPECT_EQ(T().GetWidth(max), 60);
  EXPECT_TRUE(V.IsShown(max));
  const int cols = T().ColCnt(false);
  // Running the command again must not create a second Maximum column.
  SemStructure::AddMaximum(V);
  EXPECT_EQ(T().ColCnt(false), cols);
  SemStructure::AddMinimum(V);
  const int min = T().ColID(QStringLiteral("Minimum"));
  EXPECT_EQ(Column(min), (QStringList{QStringLiteral("150"), QStringLiteral("2"), QString()}));
  EXPECT_EQ(T().GetWidth(min), 60);
  EXPECT_TRUE(Closed.isEmpty());
}

TEST_F(TSemStructure, CoordinatesOfPointsAndOfTheLongestSegment) {
  Make({QStringLiteral("T")}, {QStringLiteral("p")});
  auto line = std::make_unique<TGeometry>(0, nullptr, 0);
  line->ShapeType = 3;
  // The expected coordinates are the middle of this segment: (0 + 4) / 2 = 2 and (0 + 2) / 2 = 1.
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
  V.Init(Layer.get(), true, nullptr);
  SemStructure::AddCoordinates(V);
  EXPECT_EQ(Column(T().ColID(QStringLiteral("YCoord"))), QStringList{QStringLiteral("1.00000000")});
  EXPECT_TRUE(V.MenuColumns().contains(T().ColID(QStringLiteral("XCoord"))));
}

TEST_F(TSemStructure, TypeChangeRefusedByAValueKeepsTheType) {
  Make({QStringLiteral("T\rType=F")}, {QStringLiteral("2.5")});
  // The hook picks the whole number type, which the stored 2.5 does not fit.
  V.Hooks.AskType = [](const QString &, QString &Type) {
    Type = QStringLiteral("N");
    return true;
  };
  SemStructure::ChangeType(V);
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Ошибка изменения типа, мешает значение: 2.5")});
  EXPECT_EQ(T().GetType(1), QStringLiteral("F"));
}

// Only the no-break space is treated as part of a number: the first cell becomes 1500, the second
// 500.
TEST_F(TSemStructure, CleaningDropsNoBreakSpacesOnly) {
  Make({QStringLiteral("T")}, {QStringLiteral("1") + QChar(0xA0) + QStringLiteral("500"), QStringLiteral("1 500")});
  SemStructure::CleanNumbers(V);
  EXPECT_EQ(Column(1), (QStringList{QStringLiteral("1500"), QStringLiteral("500")}));
}

TEST_F(TSemStructure, DeleteAnsweredNoAndAddingAnExistingName) {
  Make({QStringLiteral("T")}, {QStringLiteral("a")});
  V.Hooks.Confirm = [](const QString &Text) { return Text != QStringLiteral("Удалить колонку T?"); };
  SemStructure::DeleteColumn(V);
  EXPECT_EQ(T().ColCnt(false), 1);
  // The name is taken although the caption is new, so no column may be added.
  V.Hooks.AskNewColumn = [](QString &Name, QString &Caption) {
    Name = QStringLiteral("T");
    Caption = QStringLiteral("Другой");
    return true;
  };
  SemStructure::AddEmptyColumn(V);
  EXPECT_EQ(T().ColCnt(false), 1);
}

// Each command that adds columns is one undo step that takes them away with
// their values.
TEST_F(TSemStructure, OneUndoTakesAddedColumnsAway) {
  Make({QStringLiteral("T")}, {QStringLiteral("abc 150"), QStringLiteral("2")});
  const QString columns = T().ColList();
  V.Hooks.AskNewColumn = [](QString &Name, QString &Caption) {
    Name = QStringLiteral("New");
    Caption = QStringLiteral("Новая");
    return true;
  };
  for (void (*command)(TSemViewCore &) :
       {&SemStructure::AddMaximum, &SemStructure::AddMinimum, &SemStructure::AddCoordinates, &SemStructure::AddEmptyColumn}) {
    // Clearing first leaves the command's own step as the only one in the history, so CanUndo
    // being false after one Undo proves there was just one. AddCoordinates adds two columns and
    // must still pass.
    History->Clear();
    command(V);
    // Without this check a command that did nothing would pass the comparison after Undo.
    EXPECT_NE(T().ColList(), columns);
    History->Undo();
    EXPECT_EQ(T().ColList(), columns);
    EXPECT_FALSE(History->CanUndo());
  }
}
