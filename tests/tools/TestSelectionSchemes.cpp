// Selection schemes: one character per scheme in "Selected" of the model
// layers, at the position of the scheme's row in Settings:SelList.

#include "../map/MapTestKit.h"

#include "tools/SelectionSchemes.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"

using namespace MapTest;

namespace {

class SelectUtils : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    List = AddLayer(M, Full("Settings", "SelList"), QStringLiteral("Список выделений"), {QStringLiteral("Name")});
    List->Sem()->SetFastRemove(false);
    for (qint64 id : {0, 7, 8, 9})
      List->Sem()->Add(id);
    // Junction and Pipe take part; Tank lacks the column; the other ten layers are missing.
    Nodes = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Selected")});
    Pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Selected")});
    Tanks = AddLayer(M, Full("Model", "Tank"), QStringLiteral("Баки"));
    A = AddPoint(Nodes, 0, 0);
    B = AddPoint(Nodes, 1, 1);
    P = AddPoint(Pipes, 2, 2);
    T = AddPoint(Tanks, 3, 3);
    for (VGLayer *l : {List, Nodes, Pipes, Tanks})
      l->Sem()->SetCanUndo(true); // as read from a project
    History->Clear();
  }
  QString Sel(VGLayer *L, qint64 ID) { return L->Sem()->Get(1, ID, -1); }
  void Select(VGLayer *L, qint64 ID, bool On) {
    if (On)
      L->Sem()->SetMask(ID, TTag::kMaskSelected);
    else
      L->Sem()->RemMask(ID, TTag::kMaskSelected);
  }
  bool Selected(VGLayer *L, qint64 ID) { return L->Sem()->IsMask(ID, TTag::kMaskSelected); }

  TAlphaRender M;
  VGLayer *List = nullptr, *Nodes = nullptr, *Pipes = nullptr, *Tanks = nullptr;
  qint64 A = 0, B = 0, P = 0, T = 0;
};

TEST_F(SelectUtils, SavingWritesOnlyTheSchemesCharacterOfEveryObject) {
  Select(Nodes, A, true);
  SaveSelectionScheme(M, List, 7); // the first real scheme: character 1
  EXPECT_EQ(Sel(Nodes, A), "0X");
  EXPECT_EQ(Sel(Nodes, B), "00");
  EXPECT_EQ(Sel(Pipes, P), "00");
  EXPECT_EQ(History->UndoComment(), "Сохранение выделения");

  Select(Pipes, P, true);
  SaveSelectionScheme(M, List, 9);
  EXPECT_EQ(Sel(Pipes, P), "000X");
  EXPECT_EQ(Sel(Nodes, A), "0X0X");
  // Replacing scheme 7 rewrites its character and leaves the others.
  Select(Nodes, A, false);
  Select(Nodes, B, true);
  SaveSelectionScheme(M, List, 7);
  EXPECT_EQ(Sel(Nodes, A), "000X");
  EXPECT_EQ(Sel(Nodes, B), "0X00");
  EXPECT_EQ(Sel(Pipes, P), "0X0X");

  History->Clear();
  SaveSelectionScheme(M, List, 42); // no such row: nothing
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(SelectUtils, ApplyingSelectsExactlyTheSchemesObjects) {
  Nodes->Sem()->Put(1, A, "0X", 0);
  Nodes->Sem()->Put(1, B, "0", 0); // saved before its scheme: reads "0"
  Pipes->Sem()->Put(1, P, "0Y", 0); // any character but "0" selects
  Select(Nodes, B, true);
  Select(Tanks, T, true);
  ApplySelectionScheme(M, List, 7);
  EXPECT_TRUE(Selected(Nodes, A));
  EXPECT_FALSE(Selected(Nodes, B));
  EXPECT_TRUE(Selected(Pipes, P));
  EXPECT_TRUE(Selected(Tanks, T)); // not part of any scheme
  EXPECT_TRUE(Nodes->NeedToRepaint);
}

TEST_F(SelectUtils, DeletingASchemeMovesTheLaterOnesDownWithTheirRows) {
  Nodes->Sem()->Put(1, A, "0X0X", 0);
  Nodes->Sem()->Put(1, B, "0", 0);
  DeleteSelectionScheme(M, List, 7);
  EXPECT_EQ(Sel(Nodes, A), "00X");
  EXPECT_EQ(Sel(Nodes, B), "0"); // too short: unchanged
  EXPECT_EQ(History->UndoComment(), "Удаление схемы выделения");
  List->Sem()->DelRow(7, -1, -1, true);
  // The scheme that was at position 3 (row 9) now has position 2 and finds its character.
  ApplySelectionScheme(M, List, 9);
  EXPECT_TRUE(Selected(Nodes, A));
  EXPECT_FALSE(Selected(Nodes, B));
}

} // namespace
