// A heat run in the main window on a project made from the heat template:
// what the run leaves to read on consumers, the station and pipes, in the
// property tree, the attribute table and on the map, each value with its unit.

#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "core/AttributeTable.h"
#include "core/Colors.h"
#include "core/TreeModel.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/TreeGrid.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/SemTableModel.h"
#include "ui/frames/SemView.h"
#include "ui/frames/TimeBar.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QSlider>

namespace {

class MainFormHeat : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    const QString path = Dir.filePath(QStringLiteral("heat.zidIrez"));
    ASSERT_TRUE(QFile::copy(TestDataDir() + QStringLiteral("/heat/HeatRun.zidIrez"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Form->resize(1000, 700);
    Form->show();
    ASSERT_EQ(Form->LoadModelFile(path, true), QString());
  }
  VGLayer *Layer(const char *Name) { return Form->Render()->GetLayer(MapTest::Full("Model", Name)); }
  QString Cell(const char *Layer_, const char *Col, qint64 ID) {
    TMemTable *t = Layer(Layer_)->Sem();
    const int c = t->ColID(QString::fromLatin1(Col));
    EXPECT_GT(c, 0) << Layer_ << " " << Col;
    return c > 0 ? t->Get(c, ID, -1) : QString();
  }
  double Number(const char *Layer_, const char *Col, qint64 ID) {
    bool ok = false;
    const double v = Cell(Layer_, Col, ID).toDouble(&ok);
    EXPECT_TRUE(ok) << Layer_ << " " << Col << " '" << Cell(Layer_, Col, ID).toStdString() << "'";
    return v;
  }
  // The property tree's text of Field (Col 1) or its return twin (Col 2).
  QString Tree(const char *Field, int Col = 1) {
    TfrmTreePropEdit *tree = Form->frmTreePropEdit;
    TfrmVTreeView *view = tree->TreeView;
    for (int l = 0; l < int(view->View().size()); ++l) {
      TSubTree *node = nullptr;
      int pos = 0;
      if (view->GetNode(l, node, pos) && node && tree->FieldOf(pos, 1) == QLatin1String(Field))
        return tree->RowText(pos, Col);
    }
    ADD_FAILURE() << Field << " is not in the tree";
    return QString();
  }
};

} // namespace

TEST_F(MainFormHeat, ARunShowsTemperaturesPressuresFlowsAndHeatWithTheirUnits) {
  // The captions carry the units, the power in the model's own unit (MJ/h here).
  struct TCaption {
    const char *Layer, *Col, *Caption;
  };
  for (const TCaption c : {TCaption{"Junction", "ResTemp", "Температура подачи, °C"},
                           TCaption{"Junction", "RResPress", "Давление обратки, м"},
                           TCaption{"Junction", "ResPower", "Тепло потребителя, МДж/ч"},
                           TCaption{"Reservoir", "ResPower", "Мощность источника, МДж/ч"},
                           TCaption{"Pipe", "ResFlow", "Расход подачи, м3/ч"},
                           TCaption{"Pipe", "RResHeatLoss", "Теплопотери обратки, Вт/м"}}) {
    TMemTable *t = Layer(c.Layer)->Sem();
    ASSERT_GT(t->ColID(QString::fromLatin1(c.Col)), 0) << c.Layer << " " << c.Col;
    EXPECT_EQ(t->ColCapt(t->ColID(QString::fromLatin1(c.Col))), QString::fromUtf8(c.Caption));
  }
  Form->Actions->UpdateAll();
  Form->Actions->Action("RunOfflineAction")->trigger();
  ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
  ASSERT_NO_FATAL_FAILURE(WaitForRun());
  ASSERT_GT(Form->Context.RunDataCount, 2);
  QSlider *slider = Form->TimeBar->tbTimeBar;
  slider->setValue(slider->maximum() / 2);

  // Consumer 2 is fed by station 1 through pipe 10 and gives its water back
  // cooler; the station makes the heat the consumer takes and the pipe loses.
  const double supply = Number("Junction", "ResTemp", 2), back = Number("Junction", "RResTemp", 2);
  EXPECT_GT(supply, back);
  EXPECT_GT(Number("Reservoir", "ResTemp", 1), back);
  EXPECT_GT(Number("Junction", "ResPress", 2), Number("Junction", "RResPress", 2));
  const double taken = Number("Junction", "ResPower", 2);
  EXPECT_GT(taken, 0);
  EXPECT_GE(Number("Reservoir", "ResPower", 1), taken * 0.5);
  EXPECT_GT(std::abs(Number("Pipe", "ResFlow", 10)), 0);
  EXPECT_GT(Number("Pipe", "ResTemp", 10), Number("Pipe", "RResTemp", 10));
  EXPECT_GT(Number("Pipe", "ResHeatLoss", 10), 0);

  // The property tree shows the supply and the return value side by side.
  ASSERT_TRUE(Form->ShowObjectProperties(Layer("Junction"), 2));
  EXPECT_EQ(Tree("ResTemp"), Cell("Junction", "ResTemp", 2));
  EXPECT_EQ(Tree("ResTemp", 2), Cell("Junction", "RResTemp", 2));
  EXPECT_EQ(Tree("ResPower"), Cell("Junction", "ResPower", 2));
  ASSERT_TRUE(Form->ShowObjectProperties(Layer("Pipe"), 10));
  EXPECT_EQ(Tree("ResFlow"), Cell("Pipe", "ResFlow", 10));
  EXPECT_EQ(Tree("ResHeatLoss", 2), Cell("Pipe", "RResHeatLoss", 10));
  // Every caption fits its column, and the supply and return values share
  // the rest evenly, wide enough for their texts.
  QCoreApplication::processEvents();
  TfrmVTreeView *view = Form->frmTreePropEdit->TreeView;
  ASSERT_GE(view->SplitPos().size(), 2u);
  const int border = view->SplitPos()[0], twin = view->SplitPos()[1], width = view->PaintBox()->width();
  const QFontMetrics metrics(view->Font());
  for (int l = 0; l < int(view->View().size()); ++l) {
    TSubTree *node = nullptr;
    int pos = 0;
    if (!view->GetNode(l, node, pos) || !node)
      continue;
    const QString caption = Form->frmTreePropEdit->CellText(node, pos, 0);
    EXPECT_LE(1 + (node->Level() + 1) * view->FontStep() + 2 + metrics.horizontalAdvance(caption), border - 4)
        << caption.toStdString();
    for (int c = 1; c <= 2; ++c)
      EXPECT_LE(metrics.horizontalAdvance(Form->frmTreePropEdit->CellText(node, pos, c)) + 4,
                c == 1 ? twin - border : width - twin)
          << caption.toStdString() << " " << c;
  }
  EXPECT_NEAR(twin - border, width - twin, 2);
  SaveGrab(*Form, QStringLiteral("heat-run-tree"));

  // The attribute table shows the same texts under the captions with units.
  QPointer<TfmSemView> table = new TfmSemView;
  table->Init(Layer("Junction"), false, Form->Render());
  int col = -1;
  for (int c = 1; c < table->Model->columnCount(); ++c)
    if (table->Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() ==
        QStringLiteral("Температура подачи, °C"))
      col = c;
  ASSERT_GT(col, 0);
  int row = -1;
  for (int r = 0; r < table->Model->rowCount(); ++r)
    if (table->Core.RowID(r + 1) == 2)
      row = r;
  ASSERT_GE(row, 0);
  EXPECT_EQ(table->Model->index(row, col).data().toString(), Cell("Junction", "ResTemp", 2));
  SaveGrab(*table, QStringLiteral("heat-run-table"));
  delete table.data();

  // The pipe drawn by its supply temperature changes colour with it.
  VGLayer *pipes = Layer("Pipe");
  pipes->Visible = true;
  pipes->ColorField = QStringLiteral("ResTemp");
  pipes->PenWidth = QStringLiteral("-6");
  pipes->Gradient.Clear(); // the result theme's scale of heat losses
  pipes->Gradient.Add(back, TBGR24::Create(0xFF0000));                         // blue
  pipes->Gradient.Add(Number("Reservoir", "ResTemp", 1), TBGR24::Create(0x0000FF)); // red
  Form->Render()->FullExtent();
  const auto redPixels = [this] {
    Form->Render()->Generate();
    const QImage shot = Form->Map->Image->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        red += c.red() > 150 && c.green() < 100 && c.red() > c.blue();
      }
    return std::make_pair(red, shot);
  };
  const auto [red, shot] = redPixels();
  shot.save(TestOutDir() + QStringLiteral("/heat-run-map.png"));
  EXPECT_GT(red, 20) << "the hot supply pipe is drawn in its colour";
  EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join('\n').toStdString();
}
