// The layer tree's node positions, texts, colours and clicks over a model
// built in memory.
#include "app/LayerTree.h"

#include "../map/MapTestKit.h"

#include "core/IdSet.h"

using namespace MapTest;

namespace {

// Builds a small model in memory, lets TLayerTree copy it with SyncToRender, and checks rows,
// colours and click effects against the model. A row is addressed by the list that holds it and a
// position in it; the levels run group, layer, object, with a further level when a table is
// grouped. The fixture leaves one layer of three points in "Model", the last point selected and
// the middle one unnamed. Row order and texts follow the last sync, so a test that changes groups,
// layers or names must call SyncToRender before it reads rows again.
class LayerTreeTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups({QStringLiteral("Background=Подложка"), QStringLiteral("Model=Модель"),
                  QStringLiteral("Table=Таблицы"), QStringLiteral("-Secret=Скрытые")});
    pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Name")});
    for (int i = 0; i < 3; ++i)
      ids[i] = AddPoint(pipes, i, i);
    pipes->Sem()->Put(1, ids[0], QStringLiteral("П1"), 0);
    pipes->Sem()->Put(1, ids[2], QStringLiteral("П3"), 0);
    pipes->Sem()->SetMask(ids[2], TTag::kMaskSelected);
    hidden = AddLayer(M, Full("Secret", "X"), QStringLiteral("Скрытый"), {QStringLiteral("Name")});
    T.SyncToRender(&M);
  }
  // The index in the model's group list doubles as the position under the root. That holds because
  // the hidden groups come after the shown ones.
  int Group(const char *Name) const { return M.GroupList().IndexOfName(QString::fromUtf8(Name)); }
  // Node is the list containing the row, not the row's own children; for an empty group it is
  // null.
  TLayerTree::TRow LayerRow(const char *GroupName, int Pos) { return {T.Root().GeTSubTree(Group(GroupName)), Pos}; }
  TLayerTree::TRow ObjRow(int Pos) {
    return {T.Root().GeTSubTree(Group("Model"))->GeTSubTree(0), Pos};
  }
  TAlphaRender M;
  TLayerTree T;
  VGLayer *pipes = nullptr;
  VGLayer *hidden = nullptr;
  qint64 ids[3] = {};
};

} // namespace

TEST_F(LayerTreeTest, ShownGroupsLayersAndObjectOrder) {
  // "Secret" and the appended "Edit" are hidden; the empty groups keep their places.
  ASSERT_EQ(T.Root().Count(), 3);
  // A group without layers still takes a position but is invisible and has no subtree.
  EXPECT_FALSE(T.Root().GetVisible(Group("Background")));
  EXPECT_EQ(T.Root().GeTSubTree(Group("Background")), nullptr);
  EXPECT_TRUE(T.Root().GetVisible(Group("Model")));
  EXPECT_EQ(T.NodeText({&T.Root(), Group("Model")}), QStringLiteral("Модель"));
  EXPECT_EQ(T.NodeText(LayerRow("Model", 0)), QStringLiteral("Трубы"));
  EXPECT_TRUE(LayerRow("Model", 0).Node->GetChecked(0));
  // The selected object first, then the others in table order; an empty name shows its id.
  EXPECT_EQ(T.NodeText(ObjRow(0)), QStringLiteral("П3"));
  EXPECT_EQ(T.NodeText(ObjRow(1)), QStringLiteral("П1"));
  EXPECT_EQ(T.NodeText(ObjRow(2)), QStringLiteral("ID") + QString::number(ids[1]));
  // A new selection reorders on the next rebuild.
  pipes->Sem()->RemMask(ids[2], TTag::kMaskSelected);
  // The order becomes ids[1], ids[0], ids[2]: the selected one, then the rest as they stand in the
  // table.
  pipes->Sem()->SetMask(ids[1], TTag::kMaskSelected);
  T.SyncToRender(&M);
  EXPECT_EQ(ObjRow(0).Node->GetData(0), ids[1]);
  EXPECT_EQ(ObjRow(0).Node->GetData(1), ids[0]);
  EXPECT_EQ(ObjRow(0).Node->GetData(2), ids[2]);
}

TEST_F(LayerTreeTest, NameReferringToAnotherTable) {
  VGLayer *streets = AddLayer(M, Full("Table", "Street"), QStringLiteral("Улицы"), {QStringLiteral("Name")});
  const qint64 s = streets->Sem()->NextID();
  streets->Sem()->Add(s);
  streets->Sem()->Put(1, s, QStringLiteral("Ленина"), 0);
  // The house's Name column is numeric and holds the id of a street, which the tree must turn into
  // the street's name.
  VGLayer *houses =
      AddLayer(M, Full("Table", "House"), QStringLiteral("Дома"), {QStringLiteral("Name=Улица\rType=N")});
  // An empty string means the reference was accepted. The test stops here otherwise, since the
  // names below depend on it.
  ASSERT_EQ(houses->Sem()->SetPK(1, Full("Table", "Street"), QStringLiteral("Name")), QString());
  const qint64 h1 = houses->Sem()->NextID(), h2 = houses->Sem()->NextID();
  houses->Sem()->Add(h1);
  houses->Sem()->Put(1, h1, QString::number(s), 0);
  // The second house refers to no street, so its row falls back to the id.
  houses->Sem()->Add(h2);
  T.SyncToRender(&M);
  TSubTree *objs = T.Root().GeTSubTree(Group("Table"))->GeTSubTree(1);
  ASSERT_NE(objs, nullptr);
  EXPECT_EQ(T.NodeText({objs, 0}), QStringLiteral("Ленина"));
  EXPECT_EQ(T.NodeText({objs, 1}), QStringLiteral("ID") + QString::number(h2));
}

TEST_F(LayerTreeTest, GroupedTableShowsGroupsAndRefusesSelectLayer) {
  // Two objects now share П1 and one has П3, which gives two table groups of sizes 2 and 1.
  pipes->Sem()->Put(1, ids[1], QStringLiteral("П1"), 0);
  pipes->Sem()->GroupBy(QStringLiteral("Name=Имя"));
  T.SyncToRender(&M);
  TSubTree *groups = ObjRow(0).Node;
  ASSERT_EQ(groups->Count(), 2);
  // Joining the two texts checks the names and their order at once.
  EXPECT_EQ(T.NodeText({groups, 0}) + T.NodeText({groups, 1}), QStringLiteral("П1П3"));
  ASSERT_NE(groups->GeTSubTree(0), nullptr);
  EXPECT_EQ(groups->GeTSubTree(0)->Count(), 2);
  EXPECT_EQ(T.NodeText({groups->GeTSubTree(0), 0}), QStringLiteral("П1"));

  M.CurrentLayer = nullptr;
  // -7 is a marker no click would set: a click on a table group makes the layer current but must
  // leave its object alone.
  pipes->CurrentID = -7;
  int shown = 0;
  T.ShowPropHandler = [&](VGLayer *, qint64) { return ++shown > 0; };
  T.Click({groups, 0}, false);
  EXPECT_EQ(M.CurrentLayer, pipes);
  EXPECT_EQ(pipes->CurrentID, -7);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(T.SelectedLayer({groups, 0}), pipes);
  EXPECT_EQ(T.SelectedLayer({groups->GeTSubTree(0), 0}), nullptr);
  TLayerTree::TRow a, b;
  // The object exists, yet a grouped table has no plain object list to find it in, so the call
  // refuses.
  EXPECT_FALSE(T.SelectLayer(pipes, ids[0], a, b));
  // A level-3 click shows the object of the table group.
  T.Click({groups->GeTSubTree(1), 0}, false);
  // The second group is П3, whose only object is ids[2].
  EXPECT_EQ(pipes->CurrentID, ids[2]);
  EXPECT_EQ(shown, 1);
}

TEST_F(LayerTreeTest, ClicksChecksAndMenus) {
  int repaints = 0;
  QList<qint64> shown;
  bool fixDuringShow = false;
  T.RepaintProject = [&] { ++repaints; };
  T.ShowPropHandler = [&](VGLayer *, qint64 id) {
    // FixRow is read inside the handler because it is set only while the properties are being
    // shown; after the click it is false again.
    fixDuringShow = T.FixRow;
    shown.append(id);
    return true;
  };
  // Shift-click toggles the selection and shows the object.
  T.Click(ObjRow(1), true);
  EXPECT_EQ(M.CurrentLayer, pipes);
  // Row 1 holds ids[0], since the selected ids[2] comes first.
  EXPECT_EQ(pipes->CurrentID, ids[0]);
  EXPECT_TRUE(pipes->Sem()->IsMask(ids[0], TTag::kMaskSelected));
  EXPECT_TRUE(pipes->NeedToRepaint);
  EXPECT_EQ(shown, QList<qint64>{ids[0]});
  EXPECT_TRUE(fixDuringShow);
  EXPECT_FALSE(T.FixRow);
  EXPECT_EQ(T.FontColor(ObjRow(0)), QColor(0xA0, 0, 0)); // selected
  // Unticking hides the layer and greys its objects.
  TLayerTree::TRow layer = LayerRow("Model", 0);
  layer.Node->SetChecked(0, false);
  // Cleared after the box is unticked, so that only NodeChecked can account for the flag being set
  // again.
  pipes->NeedToRebuild = false;
  T.NodeChecked(layer);
  EXPECT_FALSE(pipes->Visible);
  EXPECT_TRUE(pipes->NeedToRebuild);
  // The count runs from the start of the test, so the Shift-click and the untick together cause
  // one repaint.
  EXPECT_EQ(repaints, 1);
  // This object is still selected: the grey of a hidden layer takes precedence over the red of the
  // selection.
  EXPECT_EQ(T.FontColor(ObjRow(0)), QColor(0xA0, 0xA0, 0xA0));
  // A right-click on a layer row offers its menu and keeps the current layer.
  M.CurrentLayer = nullptr;
  EXPECT_EQ(T.MouseUp(layer, true), TLayerTree::TMenu::Layer);
  EXPECT_EQ(M.CurrentLayer, nullptr);
  EXPECT_EQ(T.MouseUp(ObjRow(0), true), TLayerTree::TMenu::Main);
  // The same row with the left button makes the layer current and gives the main menu.
  EXPECT_EQ(T.MouseUp(layer, false), TLayerTree::TMenu::Main);
  EXPECT_EQ(M.CurrentLayer, pipes);
  // A click outside the rows arrives as an empty row and must be accepted.
  EXPECT_EQ(T.MouseUp({}, false), TLayerTree::TMenu::Main);
  EXPECT_EQ(T.SelectedVector(ObjRow(2)), pipes);
}

TEST_F(LayerTreeTest, RowColoursPerLevel) {
  // The first argument picks the stripe, 0xFF for even and 0xF8 for odd; each step of the second
  // takes 15 off the blue. So (3, 2) gives blue 0xF8 - 30 = 0xDA. A first argument of -1 stays
  // white whatever the second is.
  EXPECT_EQ(T.RowBrush(-1, 3), QColor(Qt::white));
  EXPECT_EQ(T.RowBrush(0, 0), QColor(Qt::white));
  EXPECT_EQ(T.RowBrush(1, 0), QColor(0xF8, 0xF8, 0xF8));
  EXPECT_EQ(T.RowBrush(2, 1), QColor(0xFF, 0xFF, 0xF0));
  EXPECT_EQ(T.RowBrush(3, 2), QColor(0xF8, 0xF8, 0xDA));
  // 20 steps would take 300 off a blue of 255, so it stops at 0.
  EXPECT_EQ(T.RowBrush(0, 20), QColor(0xFF, 0xFF, 0)); // clamped
}

TEST_F(LayerTreeTest, SelectLayerExpandsAndFindsExpandedObjects) {
  TLayerTree::TRow layer, obj;
  ASSERT_TRUE(T.SelectLayer(pipes, ids[0], layer, obj));
  EXPECT_EQ(layer.Node, LayerRow("Model", 0).Node);
  EXPECT_EQ(obj.Node, nullptr); // the object list is collapsed
  EXPECT_TRUE(layer.Node->Expanded);
  // SelectLayer opens the layer's list but not the object list, so the test opens that one itself
  // before asking for the object's row.
  ObjRow(0).Node->Expanded = true;
  ASSERT_TRUE(T.SelectLayer(pipes, ids[0], layer, obj));
  // ids[0] stands second, after the selected ids[2].
  EXPECT_EQ(obj.Pos, 1);
  EXPECT_FALSE(T.SelectLayer(hidden, 0, layer, obj)); // in a hidden group
}

TEST_F(LayerTreeTest, ExpansionFollowsPositionsAfterDeletion) {
  VGLayer *first = AddLayer(M, Full("Background", "A"), QStringLiteral("А"), {QStringLiteral("Name")});
  VGLayer *second = AddLayer(M, Full("Background", "B"), QStringLiteral("Б"), {QStringLiteral("Name")});
  AddPoint(first, 0, 0);
  AddPoint(second, 0, 0);
  T.SyncToRender(&M);
  TSubTree *group = LayerRow("Background", 0).Node;
  ASSERT_NE(group, nullptr);
  group->GeTSubTree(0)->Expanded = true;
  // Opposite flags tell the two cases apart: after the deletion Б moves to position 0 and takes
  // over the open state left there, not its own closed one.
  group->GeTSubTree(1)->Expanded = false;
  ASSERT_TRUE(M.Del(first));
  T.SyncToRender(&M);
  ASSERT_EQ(group->Count(), 1);
  EXPECT_EQ(T.NodeText({group, 0}), QStringLiteral("Б"));
  EXPECT_TRUE(group->GeTSubTree(0)->Expanded);
  // A freed layer never resolves from a stale data word.
  ASSERT_TRUE(M.Del(second));
  // There is no sync between the deletion and this lookup, so the tree still has the row while its
  // layer is gone.
  EXPECT_EQ(T.LayerOf({group, 0}), nullptr);
  T.SyncToRender(&M);
  // With its last layer deleted the group becomes invisible again, as it was in the fixture.
  EXPECT_FALSE(T.Root().GetVisible(Group("Background")));
}

TEST_F(LayerTreeTest, AGroupRowListsItsVectorLayers) {
  VGLayer *junc = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  T.SyncToRender(&M);
  const std::vector<VGLayer *> model = T.GroupVectors({&T.Root(), Group("Model")});
  // The layers come in the order they were added. A layer row or an empty group gives an empty
  // list.
  EXPECT_EQ(model, (std::vector<VGLayer *>{pipes, junc}));
  EXPECT_TRUE(T.GroupVectors(LayerRow("Model", 0)).empty());
  EXPECT_TRUE(T.GroupVectors({&T.Root(), Group("Background")}).empty());
}
