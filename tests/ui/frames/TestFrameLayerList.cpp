// The layer tree frame over a model in memory: its rows, ticks, menus and buttons.
#include "ui/frames/FrameLayerList.h"

#include "../../map/MapTestKit.h"
#include "../UiTestKit.h"

#include "ui/TreeGrid.h"
#include "ui/frames/FieldSelectDialog.h"
#include "ui/frames/SemView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

using namespace MapTest;

namespace {

// The layer and its three points, Труба 0 to Труба 2, are in place before SyncToRender, so the
// tree is built from finished data. F is declared after M and is therefore destroyed first, while
// the model it was synced to still exists.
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
    // GetNode turns a line into a node and a position inside that node; only the pair identifies a
    // row, so the text is asked for both. Lines without a node are skipped, and the first match
    // wins.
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
  // Object rows are listed only while both levels above them are open. ParentIndex leads from the
  // active row to its group under the root, and the next line opens the row's own subtree, so the
  // repeated SelectLayer can land on the object.
  F.Tree.Root().GeTSubTree(F.ActiveRow().Node->ParentIndex())->Expanded = true;
  F.ActiveRow().Node->GeTSubTree(F.ActiveRow().Pos)->Expanded = true;
  ASSERT_TRUE(F.SelectLayer(pipes, ids[1]));
  EXPECT_EQ(F.Tree.NodeText(F.ActiveRow()), QStringLiteral("Труба 1"));

  // Cleared first so that the check below can tell that neither selecting the row nor the right
  // click makes the layer current.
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
  // The restriction layer came after SyncToRender, so the buttons are refreshed by hand. No
  // restriction row has been put into it, and adding is then allowed.
  F.UpdateActions();
  EXPECT_TRUE(F.sbAdd->isEnabled());
  F.LayerTree->PaintBoxPaint();
  SaveGrab(F, QStringLiteral("layer_list"));
}

TEST_F(FrameLayerList, TheLayerMenuOpensTheTableEditorAndTheColumnChooser) {
  TPromptRecorder prompt;
  VGLayer *rules = AddLayer(M, Full("Model", "Rule"), QStringLiteral("Правила"), {QStringLiteral("Name")});
  VGLayer *notes = AddLayer(M, Full("Settings", "Notes"), QStringLiteral("Заметки"), {QStringLiteral("Name")});
  F.SyncToRender(&M);
  // One menu command with three outcomes: a Model layer opens without structure changes, a
  // Settings layer opens with them, and the Rule layer opens nothing. CanStructure is not read for
  // the last, as there is no editor to ask.
  const struct {
    VGLayer *Layer;
    bool Opens, CanStructure;
  } cases[] = {{pipes, true, false}, {notes, true, true}, {rules, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Layer->Caption.toStdString());
    ASSERT_TRUE(F.SelectLayer(c.Layer, 0));
    F.miLayerSemantic->trigger();
    TfmSemView *editor = nullptr;
    // The editor is a window of its own, so it is searched for by its layer. Only visible ones
    // count, because an editor closed in an earlier pass may still be in the list.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *e = qobject_cast<TfmSemView *>(w); e && e->isVisible() && e->Core.Layer() == c.Layer)
        editor = e;
    ASSERT_EQ(editor != nullptr, c.Opens);
    if (editor) {
      EXPECT_EQ(editor->Core.CanStructure(), c.CanStructure);
      editor->close();
    }
  }
  EXPECT_TRUE(prompt.Messages.isEmpty()) << prompt.Messages.join('\n').toStdString();

  // Grouping asks the column chooser; Cancel there removes the grouping.
  pipes->Sem()->GroupBy(QStringLiteral("Name"));
  F.SyncToRender(&M);
  ASSERT_GT(pipes->Sem()->GroupCount(-1), 0);
  // The line is activated by its caption only if SelectLayer returns false; the check that follows
  // confirms the row either way.
  ASSERT_TRUE(F.SelectLayer(pipes, 0) || F.LayerTree->SetActiveCell(LineOf(QStringLiteral("Трубы")), 0));
  ASSERT_EQ(F.SelectedLayer<VGLayer>(), pipes);
  bool asked = false;
  // The chooser is modal, so trigger() does not return until it closes. Its Cancel has to be
  // queued beforehand; the zero timer fires once the chooser's event loop runs.
  QTimer::singleShot(0, [&asked] {
    if (auto *d = qobject_cast<TfmFieldSelect *>(QApplication::activeModalWidget())) {
      asked = true;
      d->reject();
    }
  });
  F._LayerPopupMenu->findChild<QAction *>("N8")->trigger();
  EXPECT_TRUE(asked);
  EXPECT_EQ(pipes->Sem()->GroupCount(-1), 0);
}
