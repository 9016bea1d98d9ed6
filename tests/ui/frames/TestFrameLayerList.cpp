// The layer tree frame over a model in memory: its rows, ticks, menus and buttons.
#include "ui/frames/FrameLayerList.h"

#include "../../map/MapTestKit.h"
#include "../UiTestKit.h"

#include "ui/OXU_VTreeView.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

using namespace MapTest;

namespace {

class FrameLayerList : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Name")});
    for (int i = 0; i < 3; ++i) {
      ids[i] = AddPoint(pipes, i, 0);
      pipes->Sem()->Put(1, ids[i], QStringLiteral("Труба %1").arg(i), 0);
    }
    F.resize(300, 400);
    F.Init();
    F.SyncToRender(&M);
    F.show();
  }
  // The visible line whose text is Text, -1 when none.
  int LineOf(const QString &Text) {
    for (int line = 0; line < int(F.LayerTree->View().size()); ++line) {
      TSubTree *node = nullptr;
      int pos = 0;
      if (F.LayerTree->GetNode(line, node, pos) && node && F.Tree.NodeText({node, pos}) == Text)
        return line;
    }
    return -1;
  }
  TAlphaRender M;
  TfrmLayerList F;
  VGLayer *pipes = nullptr;
  qint64 ids[3] = {};
};

} // namespace

TEST_F(FrameLayerList, SelectsRowsAndOffersTheLayerMenu) {
  TPromptRecorder prompt;
  EXPECT_EQ(F.LayerTree->Font().pointSize(), 10);
  // Showing an object expands its group; with the objects listed, the object row is active.
  ASSERT_TRUE(F.SelectLayer(pipes, ids[1]));
  EXPECT_EQ(F.SelectedLayer<VGLayer>(), pipes);
  const int layerLine = LineOf(QStringLiteral("Трубы"));
  ASSERT_GE(layerLine, 0);
  F.Tree.Root().GeTSubTree(F.ActiveRow().Node->ParentIndex())->Expanded = true;
  F.ActiveRow().Node->GeTSubTree(F.ActiveRow().Pos)->Expanded = true;
  ASSERT_TRUE(F.SelectLayer(pipes, ids[1]));
  EXPECT_EQ(F.Tree.NodeText(F.ActiveRow()), QStringLiteral("Труба 1"));

  M.CurrentLayer = nullptr;
  ASSERT_TRUE(F.SelectLayer(pipes, ids[1]) && F.LayerTree->SetActiveCell(layerLine, 0));
  F.LayerTreePaintBoxMouseUp(Qt::RightButton, Qt::NoModifier, -1, -1);
  EXPECT_EQ(F.CurrentPopup, F._LayerPopupMenu);
  EXPECT_EQ(M.CurrentLayer, nullptr);
  // Without a restriction layer both buttons stay disabled.
  EXPECT_FALSE(F.sbAdd->isEnabled());
  EXPECT_FALSE(F.sbRemove->isEnabled());
  VGLayer *r = AddLayer(M, Full("Settings", "LayerRestrict"), QStringLiteral("Ограничения"),
                        {QStringLiteral("Layer"), QStringLiteral("NoAdd")});
  (void)r;
  F.UpdateActions();
  EXPECT_TRUE(F.sbAdd->isEnabled());
  F.LayerTree->PaintBoxPaint();
  SaveGrab(F, QStringLiteral("layer_list"));
}
