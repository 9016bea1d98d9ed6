// The main window's layer tree on "Слои" and the query window it opens.
#include "MainFormTestKit.h"

#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/main/MainActions.h"
#include "ui/TreeGrid.h"
#include "app/ObjectCallbacks.h"
#include "ui/frames/ChartFrame.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/QueryDialog.h"
#include "ui/frames/SemView.h"

#include <QAction>
#include <QListWidget>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

class MainFormLayers : public MainFormTest {
protected:
  // The layers the tree lists, group by group.
  QList<VGLayerBase *> TreeLayers() {
    QList<VGLayerBase *> layers;
    TSubTree &root = Form->frmLayerList->Tree.Root();
    for (int g = 0; g < root.Count(); ++g)
      if (TSubTree *group = root.GeTSubTree(g))
        for (int i = 0; i < group->Count(); ++i)
          layers << Form->frmLayerList->Tree.SelectedLayer({group, i});
    return layers;
  }
  // The shown layers of the map model, in the tree's order.
  QList<VGLayerBase *> ModelLayers() {
    QList<VGLayerBase *> layers;
    TAlphaRender *r = Form->Render();
    for (int g = 0; g < r->GroupCount(-1) - r->HiddenGroups(); ++g)
      for (int i = 0; i < r->GroupCount(g); ++i)
        layers << r->GetHierarhyLayer(g, i);
    return layers;
  }
};

TEST_F(MainFormLayers, TheTreeFollowsTheModelAndAClickMakesALayerCurrent) {
  TfrmLayerList *f = Form->frmLayerList;
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Form->pcTree->widget(0)->isAncestorOf(f));
  Form->resize(1200, 800);
  Form->show();

  ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", false), QString());
  const QList<VGLayerBase *> layers = ModelLayers();
  ASSERT_GT(layers.size(), 1);
  EXPECT_EQ(TreeLayers(), layers);

  // A left click on a layer row makes that layer the map model's current one.
  VGLayer *target = nullptr;
  for (VGLayerBase *l : layers)
    if (auto *v = dynamic_cast<VGLayer *>(l))
      target = v;
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(f->SelectLayer(target, 0));
  const int line = f->LayerTree->ActiveRow();
  f->LayerTree->SetActiveCell(0, 0);
  Form->Render()->CurrentLayer = nullptr;
  const int y = (line - f->LayerTree->FirstRow()) * f->LayerTree->RowHeight() + f->LayerTree->RowHeight() / 2;
  QTest::mouseClick(f->LayerTree->PaintBox(), Qt::LeftButton, {}, QPoint(f->LayerTree->PaintBox()->width() / 2, y));
  EXPECT_EQ(f->LayerTree->ActiveRow(), line);
  EXPECT_EQ(f->SelectedLayer<VGLayer>(), target);
  EXPECT_EQ(Form->Render()->CurrentLayer, target);
  SaveGrab(*Form, QStringLiteral("main_form_layers"));

  // Showing an object elsewhere brings the tree to its layer.
  VGLayer *shown = nullptr;
  for (VGLayerBase *l : layers)
    if (auto *v = dynamic_cast<VGLayer *>(l); v && v != target && v->Sem()->Count() > 0 && !shown)
      shown = v;
  ASSERT_NE(shown, nullptr);
  Form->ShowObjectProperties(shown, shown->Sem()->GetKey(0));
  EXPECT_EQ(f->SelectedLayer<VGLayer>(), shown);

  // A layer file opened by the map model shows at once.
  QFile csv(Dir.filePath("extra.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("ID;Name\r\n1;a\r\n");
  csv.close();
  VGLayerBase *opened = Form->Render()->OpenLayer(csv.fileName());
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(TreeLayers().contains(opened));
  EXPECT_EQ(TreeLayers(), ModelLayers());

  // Clearing the model empties the tree: no row keeps a freed layer.
  Form->Render()->Clear();
  EXPECT_TRUE(TreeLayers().isEmpty());
}

TEST_F(MainFormLayers, SelectByQueryShowsTheQueryWindowOverTheModel) {
  ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", false), QString());
  Form->Actions->Action("SelectQueryAction")->trigger();
  ASSERT_NE(fmQuery(), nullptr);
  EXPECT_TRUE(fmQuery()->isVisible());
  EXPECT_EQ(fmQuery()->Render, Form->Render());
  EXPECT_GT(fmQuery()->lbLayers->count(), 0);
  // It goes with the window, so it never points at a freed map model.
  Form.reset();
  EXPECT_EQ(fmQuery(), nullptr);
}

} // namespace

// The attribute table of a layer opens inside the main window, big enough to
// read, below its menu; the top pages' buttons show their captions whole.
TEST_F(MainFormLayers, TheTableWindowOpensReadableInsideTheWindowAndButtonsShowWholeCaptions) {
  Form->setGeometry(120, 90, 1200, 800);
  Form->show();
  ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", false), QString());
  VGLayer *pipes = Form->Render()->GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Pipe"));
  ASSERT_NE(pipes, nullptr);
  ASSERT_TRUE(Form->frmLayerList->SelectLayer(pipes, -1));
  TfmSemView *table = Form->frmLayerList->miLayerSemanticClick();
  ASSERT_NE(table, nullptr);
  QCoreApplication::processEvents();
  const QRect inside = Form->geometry(), at = table->geometry();
  EXPECT_TRUE(inside.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
  EXPECT_GE(at.width(), 720);
  EXPECT_GE(at.height(), 420);
  EXPECT_GT(at.top(), Form->menuBar()->mapToGlobal(QPoint(0, Form->menuBar()->height())).y());
  SaveGrab(*table, QStringLiteral("table_window"));
  table->close();

  // Every page of the top bar: each button as wide as its caption needs.
  int seen = 0;
  for (int p = 0; p < Form->pcTop->count(); ++p) {
    Form->pcTop->setCurrentIndex(p);
    QCoreApplication::processEvents();
    for (QToolButton *b : Form->pcTop->widget(p)->findChildren<QToolButton *>()) {
      if (b->toolButtonStyle() != Qt::ToolButtonTextUnderIcon || !b->isVisible())
        continue;
      ++seen;
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      for (const QString &l : b->text().split(QLatin1Char('\n')))
        EXPECT_LE(b->fontMetrics().horizontalAdvance(l), b->width() - 4) << l.toStdString();
    }
    if (Form->pcTop->widget(p)->objectName() == QLatin1String("tsFile"))
      SaveGrab(*Form->pcTop, QStringLiteral("top_file_page"));
  }
  EXPECT_GT(seen, 10);
}

TEST_F(MainFormLayers, AnObjectChartLetsGoOfItsLayerWhenTheLayerIsDeleted) {
  ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", false), QString());
  QFile csv(Dir.filePath("levels.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("ID;Name\r\n1;a\r\n");
  csv.close();
  auto *layer = dynamic_cast<VGLayer *>(Form->Render()->OpenLayer(csv.fileName()));
  ASSERT_NE(layer, nullptr);
  const qint64 id = layer->Sem()->GetKey(0);
  const int level = layer->Sem()->AddCol("Level=Уровень\r\nType=F");
  ASSERT_GT(level, 0);
  ASSERT_TRUE(layer->Sem()->Put(level, id, "2.5", -1));
  Form->ObjectCallbacks->BuildObjectChart(layer, "Level", id);
  auto *chart = Form->pcCenter->currentWidget()->findChild<TfrmChart *>();
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(chart->ObjLayer(), layer);
  auto *fields = chart->findChild<QListWidget *>();
  ASSERT_NE(fields, nullptr);
  ASSERT_GT(fields->count(), 0);

  // Deleting the layer leaves the chart as it is; ticking a field or asking
  // for a rebuild afterwards must not reach into the freed layer.
  ASSERT_TRUE(Form->Render()->Del(layer));
  EXPECT_EQ(chart->ObjLayer(), nullptr);
  EXPECT_EQ(fields->count(), 0);
  chart->FieldsListCheckBoxClick();
  chart->RefreshButtonClick();
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->pcCenter->currentWidget()->findChild<TfrmChart *>(), chart);
}
