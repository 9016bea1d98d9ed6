// The property panel of the main window over a junction of a real network:
// its cross, Ctrl+Z typed into its editor, and how its captions fit.

#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "app/ModelFile.h"
#include "core/TreeModel.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "inp/SectionTables.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"
#include "ui/main/MainActions.h"
#include "ui/TreeGrid.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/TimeBar.h"
#include "ui/map/MapFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

class MainFormObjects : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    TAlphaRender m;
    ASSERT_EQ(MapTest::Load(m, MapTest::TemplateLines("Empty.darOdizo")), QString());
    TMultyTable in;
    in.ImportFromINP(TMultyTable::AnsiToLines(FileBytes(OracleDataDir() + "/epanet/small/Net1.inp")));
    TLoadWarnings warnings;
    ImportWaterModel(m, in, true, warnings);
    const QString path = Dir.filePath("Net1.darOdizo");
    WriteModelFile(m, path);
    ASSERT_EQ(Form->LoadModelFile(path, true), QString());
    Junc = Form->Render()->GetLayer(MapTest::Full("Model", "Junction"));
    ASSERT_NE(Junc, nullptr);
    ID = Junc->Sem()->GetKey(0);
    Elevation = Junc->Sem()->ColID("Elevation");
  }
  QString Stored() { return Junc->Sem()->Get(Elevation, ID, -1); }
  // Opens the editor of the shown junction's elevation.
  QLineEdit *EditElevation() {
    TfrmTreePropEdit *tree = Form->frmTreePropEdit;
    const int row = PropertyTreeRow(*tree, "Elevation");
    EXPECT_GE(row, 0);
    TfrmVTreeView *view = tree->TreeView;
    for (int line = 0; line < int(view->View().size()); ++line) {
      TSubTree *node = nullptr;
      int pos = 0;
      if (view->GetNode(line, node, pos) && node && pos == row && view->SetActiveCell(line, 1))
        return qobject_cast<QLineEdit *>(view->EditControl);
    }
    return nullptr;
  }
  VGLayer *Junc = nullptr;
  qint64 ID = 0;
  int Elevation = 0;
};

} // namespace

TEST_F(MainFormObjects, TheCrossClosesThePanelAndTheBinAsksBeforeDeleting) {
  Form->show();
  Form->ShowObjectProperties(Junc, ID);
  TfrmTreePropEdit *tree = Form->frmTreePropEdit;
  QToolButton *cross = nullptr;
  for (QToolButton *b : tree->TopPanelBox->findChildren<QToolButton *>())
    if (b->text() == "×" || b->text() == "✕")
      cross = b;
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->toolTip(), "Закрыть панель свойств");
  Prompts.Reply = TAnswer::Yes; // were it the delete button, this would delete
  cross->click();
  EXPECT_FALSE(Form->pcRight->isVisible());
  // The results' time can still be moved: the time bar stays on the screen.
  EXPECT_TRUE(Form->TimeBar->isVisible());
  EXPECT_GE(Junc->Sem()->IndexOf(ID), 0);
  EXPECT_TRUE(Prompts.Questions.isEmpty());
  // The next object shown brings the panel back, with the time bar in it.
  Form->ShowObjectProperties(Junc, Junc->Sem()->GetKey(1));
  EXPECT_TRUE(Form->pcRight->isVisible());
  EXPECT_TRUE(Form->pcRight->isAncestorOf(Form->TimeBar));
  EXPECT_TRUE(Form->TimeBar->isVisible());
  // The delete button shows no cross and asks first.
  EXPECT_TRUE(tree->SpeedButton1->text().isEmpty());
  EXPECT_FALSE(tree->SpeedButton1->icon().isNull());
  Prompts.Reply = TAnswer::No;
  tree->SpeedButton1->click();
  EXPECT_EQ(Prompts.Questions, QStringList{"Удалить текущий объект?"});
  EXPECT_GE(Junc->Sem()->IndexOf(Junc->Sem()->GetKey(1)), 0);
}

TEST_F(MainFormObjects, CtrlZInAnOpenEditorEndsTheEditAndUndoes) {
  Form->show();
  QApplication::setActiveWindow(Form.get());
  const QString before = Stored();
  Form->ShowObjectProperties(Junc, ID);
  // A value typed and not yet left: Ctrl+Z takes it back, and the edit ends.
  QLineEdit *editor = EditElevation();
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  editor->setText("987.5");
  Form->Actions->UpdateAll();
  ASSERT_FALSE(History->CanUndo()); // the typed value is the first step
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Form->frmTreePropEdit->TreeView->EditControl, nullptr);
  EXPECT_EQ(Stored(), before);
  EXPECT_TRUE(History->CanRedo());

  // An earlier edit, then the editor opened and left as it was: Ctrl+Z takes
  // the earlier edit back.
  History->Redo();
  ASSERT_EQ(Stored(), "987.5");
  Form->ShowObjectProperties(Junc, ID);
  editor = EditElevation();
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  Form->Actions->UpdateAll();
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Stored(), before);
}

namespace {
void ExpandEverything(TSubTree *Node) {
  for (int i = 0; Node && i < Node->Count(); ++i)
    if (TSubTree *sub = Node->GeTSubTree(i)) {
      sub->Expanded = true;
      ExpandEverything(sub);
    }
}
} // namespace

TEST_F(MainFormObjects, EveryCaptionOfAJunctionFitsItsColumnInA1600By1000Window) {
  Form->resize(1600, 1000);
  Form->show();
  QCoreApplication::processEvents();
  Form->ShowObjectProperties(Junc, ID);
  TfrmTreePropEdit *tree = Form->frmTreePropEdit;
  TfrmVTreeView *view = tree->TreeView;
  ExpandEverything(view->RootNode());
  view->RebuildView();
  QCoreApplication::processEvents();
  ASSERT_FALSE(view->SplitPos().empty());
  const int border = view->SplitPos()[0];
  const QFontMetrics metrics(view->Font());
  int lines = 0;
  for (int l = 0; l < int(view->View().size()); ++l) {
    TSubTree *node = nullptr;
    int pos = 0;
    if (!view->GetNode(l, node, pos) || !node)
      continue;
    const QString caption = tree->CellText(node, pos, 0);
    // As the grid draws it: indentation, 2 pixels, the text, and clear of the border.
    const int right = 1 + (node->Level() + 1) * view->FontStep() + 2 + metrics.horizontalAdvance(caption);
    EXPECT_LE(right, border - 4) << caption.toStdString();
    ++lines;
  }
  EXPECT_GT(lines, 10);
  EXPECT_GE(Form->pcRight->width(), kRightPanelWidth - 20);
  SaveGrab(*Form, "property_tree_junction_1600x1000");

  // A border the user drags stays for the next object and the next run.
  view->OnBorderMoved(0, 150);
  EXPECT_EQ(ProgramSettings->GetInt("PropCaptionWidth", 0), 150);
  Form->ShowObjectProperties(Junc, Junc->Sem()->GetKey(1));
  EXPECT_EQ(view->SplitPos()[0], 150);
}

TEST_F(MainFormObjects, ADevicePlacedOnATemplateModelIsAddedWithoutAFailure) {
  VGLayer *dev = Form->Render()->GetLayer(MapTest::Full("Model", "Device"));
  ASSERT_NE(dev, nullptr);
  Prompts.Messages.clear();
  const int before = dev->Sem()->Count();
  Form->ToolGroup->button(int(TMapTool::AddDev))->click();
  Form->resize(1000, 700);
  Form->show();
  QTest::mouseClick(Form->Map->Image, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(Prompts.Messages, QStringList());
  EXPECT_EQ(dev->Sem()->Count(), before + 1);
}
