// The main window's named lists on "Виды", "Темы" and "Выделение", and the
// layer export to MIF from the main menu.
#include "MainFormTestKit.h"

#include "core/ProjectSeparators.h"
#include "core/TextCodec.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/main/MainActions.h"
#include "ui/frames/NamedRecordsFrame.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Builds the full name that GetLayer expects: the group "Settings", the separator, then the layer,
// so Settings("MapView") finds the stored views.
QString Settings(const char *Name) { return QStringLiteral("Settings") + GroupSep + QLatin1String(Name); }

class MainFormLists : public MainFormTest {
protected:
  // The window is shown and exposed before the load because the tests check isVisible and send
  // real mouse events, which need a laid-out window.
  void Open() {
    Form->resize(1200, 800);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/../../res/templates/Empty.darOdizo", false), QString());
  }
  // Row must exist and its page must be in front. visualItemRect answers in viewport coordinates,
  // so the events go to the viewport, not to the table. The plain click comes first, as with a
  // real mouse.
  void DoubleClickRow(TfrmSem *F, int Row) {
    QTableWidget *g = F->sgSem;
    const QRect r = g->visualItemRect(g->item(Row, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
  }
};

TEST_F(MainFormLists, AStoredViewIsRestoredByADoubleClickAndTheListsGoWithTheModel) {
  Open();
  TfrmSem *views = Form->frmSemView;
  // Page is the index of the tab in pcTree that must hold the frame; Layer is the name inside the
  // "Settings" group that the frame must be bound to after a load.
  const struct {
    TfrmSem *Frame;
    int Page;
    const char *Layer;
  } lists[] = {{views, 1, "MapView"}, {Form->frmSemTheme, 2, "LayerSettings"}, {Form->frmSemSelect, 3, "SelList"}};
  for (const auto &l : lists) {
    ASSERT_NE(l.Frame, nullptr);
    EXPECT_TRUE(Form->pcTree->widget(l.Page)->isAncestorOf(l.Frame)) << l.Layer;
    EXPECT_EQ(l.Frame->Layer(), Form->Render()->GetLayer(Settings(l.Layer))) << l.Layer;
    EXPECT_FALSE(l.Frame->Layer()->Sem()->FastRemove()) << l.Layer;
  }
  // isVisible is false for a widget on a tab that is not current, so the page comes to the front
  // before the checks.
  Form->pcTree->setCurrentIndex(1);
  // Only the project's own view: the list is hidden behind its caption, "+" works.
  EXPECT_TRUE(views->pnlMainCaption->isVisible());
  EXPECT_FALSE(views->sgSem->isVisible());
  EXPECT_TRUE(views->sbAdd->isEnabled());
  EXPECT_FALSE(views->sbRemove->isEnabled());
  EXPECT_EQ(views->sbAdd->toolTip(), "Добавить запись");

  // A known scale and centre are set and their extent kept before "+" is pressed, since the record
  // takes the view as it stands at that moment.
  TAlphaRender *r = Form->Render();
  r->SetScale(1);
  r->SetViewPoint({500, 300});
  const TFExtent stored = r->GetViewPort();
  Prompts.TextReply = "Насосная";
  QTest::mouseClick(views->sbAdd, Qt::LeftButton);
  ASSERT_TRUE(views->sgSem->isVisible());
  EXPECT_EQ(views->sgSem->item(0, 0)->text(), "Насосная");
  EXPECT_TRUE(views->sbReplace->isEnabled());
  SaveGrab(*Form, QStringLiteral("main_form_views"));

  // The map must really have moved away, or the comparison after the double-click would pass
  // without anything being restored.
  r->SetViewPoint({-2000, 4000});
  ASSERT_NE(r->GetViewPort().MinX, stored.MinX);
  DoubleClickRow(views, 0);
  EXPECT_DOUBLE_EQ(r->GetViewPort().MinX, stored.MinX);
  EXPECT_DOUBLE_EQ(r->GetViewPort().MaxY, stored.MaxY);

  // A clear unbinds the lists; a model read binds them again.
  r->Clear();
  for (const auto &l : lists)
    EXPECT_EQ(l.Frame->Layer(), nullptr) << l.Layer;
  EXPECT_TRUE(views->pnlMainCaption->isVisible());
  // Unlike the bound list above, which was empty but let "+" work, a list without a layer has
  // nowhere to add to.
  EXPECT_FALSE(views->sbAdd->isEnabled());
}

TEST_F(MainFormLists, ASelectionSchemeIsStoredAndAppliedFromItsList) {
  Open();
  TAlphaRender *r = Form->Render();
  VGLayer *nodes = r->GetLayer(QStringLiteral("Model") + GroupSep + QStringLiteral("Junction"));
  ASSERT_NE(nodes, nullptr);
  ASSERT_GT(nodes->Sem()->ColID(QStringLiteral("Selected")), 0);
  const qint64 a = nodes->NewGeom(TGeometry(TFPoint{1, 1}));
  nodes->Sem()->SetMask(a, TTag::kMaskSelected);
  TfrmSem *schemes = Form->frmSemSelect;
  Form->pcTree->setCurrentIndex(3);
  Prompts.TextReply = "Схема";
  // The scheme is stored from the mask set above, so the node must be selected before this call.
  schemes->sbAddClick();
  ASSERT_EQ(schemes->sgSem->rowCount(), 1);
  // With the mask taken off, only applying the scheme can bring it back.
  nodes->Sem()->RemMask(a, TTag::kMaskSelected);
  schemes->sgSemDblClick();
  EXPECT_TRUE(nodes->Sem()->IsMask(a, TTag::kMaskSelected));
  // Deleting the scheme deletes its character too.
  Prompts.Reply = TAnswer::Yes;
  // The answer to the confirmation has to be set before the click, as the prompt is served during
  // it.
  QTest::mouseClick(schemes->sbRemove, Qt::LeftButton);
  EXPECT_EQ(nodes->Sem()->Get(nodes->Sem()->ColID(QStringLiteral("Selected")), a, -1), "0");
  // The only record is gone, so the grid hides again.
  EXPECT_FALSE(schemes->sgSem->isVisible());
}

TEST_F(MainFormLists, TheMenusMifExportWritesTheCurrentLayerThroughTheSaveChoice) {
  Open();
  TAlphaRender *r = Form->Render();
  VGLayer *nodes = r->GetLayer(QStringLiteral("Model") + GroupSep + QStringLiteral("Junction"));
  ASSERT_NE(nodes, nullptr);
  const qint64 a = nodes->NewGeom(TGeometry(TFPoint{10, 20}));
  // A Cyrillic name lets the check of the MID file below cover the text encoding as well.
  nodes->Sem()->Put(nodes->Sem()->ColID(QStringLiteral("Name")), a, QStringLiteral("Узел"), 0);
  r->CurrentLayer = nodes;
  Prompts.Messages.clear(); // what the load reported
  QAction *export_ = Form->Actions->Action(QStringLiteral("ExportMIFLayerAction"));
  // The action's state is refreshed only after the current layer is set, because the export works
  // on that layer.
  Form->Actions->UpdateAll();
  ASSERT_TRUE(export_->isEnabled());

  Prompts.FileReply.clear(); // Cancel: nothing written
  export_->trigger();
  EXPECT_TRUE(QDir(Dir.path()).entryList({"*.mif", "*.mid"}).isEmpty());

  // Only the MIF path is chosen; the MID file is expected beside it under the same base name.
  Prompts.FileReply = {Dir.filePath("nodes.mif")};
  export_->trigger();
  QFile mif(Dir.filePath("nodes.mif")), mid(Dir.filePath("nodes.mid"));
  ASSERT_TRUE(mif.open(QIODevice::ReadOnly));
  ASSERT_TRUE(mid.open(QIODevice::ReadOnly));
  EXPECT_TRUE(mif.readAll().contains("Point"));
  // Geometry goes to the MIF and attributes to the MID, whose bytes are compared in the ANSI code
  // page, not in UTF-8.
  EXPECT_TRUE(mid.readAll().contains(StringToAnsi(QStringLiteral("Узел"))));
  EXPECT_EQ(Prompts.Messages, QStringList());
}

} // namespace
