// The command "Профиль канализации" of the main window, and what a sewage
// run shows in the tree and the profile.
#include "MainFormTestKit.h"
#include "WaterProjectKit.h"

#include "../../map/MapTestKit.h"
#include "map/MapModel.h"
#include "ui/main/MainActions.h"
#include "ui/frames/ProfileReport.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/TimeBar.h"
#include "ui/TreeGrid.h"
#include "app/ModelFile.h"
#include "geo/VectorLayer.h"
#include "inp/SectionTables.h"
#include "inp/SewageImport.h"
#include "map/LoadWarnings.h"

#include <QAction>
#include <QChartView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScatterSeries>
#include <QScreen>
#include <QSlider>
#include <QLineSeries>
#include <QTabWidget>
#include <QTest>

namespace {

class MainFormProfile : public MainFormTest {
protected:
  QAction *Profile() { return Form->Actions->Action(QStringLiteral("BuildSewageProfileAction")); }
  // Enabled: whether the command is offered for the template's kind.
  void Load(const char *Template, bool Enabled = true) {
    ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/../../res/templates/" + Template, false), QString());
    Prompts.Messages.clear();  // what loading said is not the command's
    Form->Actions->UpdateAll();
    ASSERT_EQ(Profile()->isEnabled(), Enabled);
  }
};

} // namespace

TEST_F(MainFormProfile, TheTwoSelectedPointsOfASewageModelOpenTheirProfile) {
  // Not offered in a water model; run all the same, it says why it does nothing.
  Load("Empty.darOdizo", false);
  Form->BuildSewageProfileActionExecute();
  EXPECT_EQ(Prompts.Messages, QStringList({"Требуется модель канализации"}));
  Load("Empty.vavIruzoz");
  Profile()->trigger();
  EXPECT_EQ(Prompts.Messages, QStringList({"Для построения профиля требуются ДВЕ выбранные точки"}));
  TAlphaRender &m = *Form->Render();
  VGLayer *junc = m.GetLayer(MapTest::Full("Model", "Junction"));
  VGLayer *pipe = m.GetLayer(MapTest::Full("Model", "Pipe"));
  ASSERT_TRUE(junc && pipe);
  const qint64 a = MapTest::AddPoint(junc, 0, 0), b = MapTest::AddPoint(junc, 50, 0);
  const qint64 p = MapTest::AddLine(pipe, {{0, 0}, {50, 0}});
  pipe->SetMaster(p, true, junc, a);
  pipe->SetMaster(p, false, junc, b);
  junc->AddMask(a, TTag::kMaskSelected);
  junc->AddMask(b, TTag::kMaskSelected);
  Profile()->trigger();
  ASSERT_EQ(Form->pcCenter->count(), 2);
  EXPECT_EQ(Form->pcCenter->tabText(1), "Профиль   ");
  EXPECT_EQ(Form->pcCenter->currentIndex(), 1);
  auto *frame = Form->pcCenter->widget(1)->findChild<TProfileReportFrame *>();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->LinkInvert->count(), 2);  // rebuilt on opening
}

// A sewer network imported and run: the manholes show their calculated depth
// in the property tree, and the profile between two of them draws water.
TEST_F(MainFormProfile, ASewageRunShowsDepthsInTheTreeAndTheChosenRecordsWaterInTheProfile) {
  const QString project = Dir.filePath("sewer.vavIruzoz");
  ASSERT_NO_FATAL_FAILURE(SaveImportedSewageProject("sewer10_dyn_fixed", project));
  Form->resize(1000, 700);
  Form->show();
  ASSERT_EQ(Form->LoadModelFile(project, true), QString());
  Form->Actions->UpdateAll();
  Form->Actions->Action("RunOfflineAction")->trigger();
  ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
  ASSERT_NO_FATAL_FAILURE(WaitForRun());
  ASSERT_GT(Form->Context.RunDataCount, 108);

  TAlphaRender &m = *Form->Render();
  VGLayer *junc = m.GetLayer(MapTest::Full("Model", "Junction"));
  TMemTable *sem = junc->Sem();
  const int name = sem->ColID("Name"), depth = sem->ColID("ResDepth");
  ASSERT_GT(depth, 0);
  qint64 a = -1, b = -1;
  ASSERT_TRUE(sem->Find(name, "20", a));
  ASSERT_TRUE(sem->Find(name, "19", b));
  QSlider *slider = Form->TimeBar->tbTimeBar;
  slider->setValue(48);
  EXPECT_GT(sem->Get(depth, b, -1).toDouble(), 0);
  Form->ShowObjectProperties(junc, b);
  TfrmTreePropEdit *tree = Form->frmTreePropEdit;
  int row = -1;
  for (int l = 0; l < int(tree->TreeView->View().size()); ++l) {
    TSubTree *node = nullptr;
    int pos = 0;
    if (tree->TreeView->GetNode(l, node, pos) && node && tree->FieldOf(pos, 1) == QLatin1String("ResDepth"))
      row = pos;
  }
  ASSERT_GE(row, 0) << "no calculated depth in the property tree";
  EXPECT_EQ(tree->RowText(row, 1), sem->Get(depth, b, -1));

  junc->AddMask(a, TTag::kMaskSelected);
  junc->AddMask(b, TTag::kMaskSelected);
  Profile()->trigger();
  auto *frame = Form->pcCenter->widget(Form->pcCenter->currentIndex())->findChild<TProfileReportFrame *>();
  ASSERT_NE(frame, nullptr);
  const double x = frame->NodeInvert->at(frame->NodeInvert->count() - 1).x();
  const double bottom = sem->Get(sem->ColID("Elevation"), b, -1).toDouble();
  // Where the water in manhole b stands in what the window painted after the
  // time bar moved (no repaint forced), and where the depth of that record
  // puts it.
  struct TLine {
    double Depth;
    int Painted, Expected;
  };
  const auto line = [&](int Record, const char *Shot) {
    slider->setValue(Record);
    // The chart lays itself out and paints in the event loop's next turns,
    // which take longer in an instrumented build: look until the record's
    // water is there, for two seconds at most.
    const double d = sem->Get(depth, b, 4).toDouble();
    TLine l{d, -1, 0};
    for (int tries = 0; tries < 20; ++tries) {
      QTest::qWait(100);
      const QImage screen = Form->screen()->grabWindow(Form->winId()).toImage();
      screen.save(TestOutDir() + "/" + Shot + ".png");
      const QPoint top = frame->Chart->mapTo(Form.get(), frame->ToPixel({x, bottom + d}).toPoint());
      const QPoint floor = frame->Chart->mapTo(Form.get(), frame->ToPixel({x, bottom}).toPoint());
      l.Painted = -1;
      l.Expected = top.y();
      for (int y = floor.y() + 2; y > floor.y() - 200 && y > 0; --y)
        if (screen.pixelColor(top.x() + 1, y) == QColor(160, 160, 255))
          l.Painted = y;
      if (l.Painted > 0 && std::abs(l.Painted - l.Expected) <= 1)
        break;
    }
    return l;
  };
  const TLine night = line(48, "sewer_profile_night"), morning = line(114, "sewer_profile_morning");
  // The morning's flow fills the sewer to about twice the night's depth.
  EXPECT_GT(morning.Depth - night.Depth, 0.05);
  for (const TLine &l : {night, morning}) {
    ASSERT_GT(l.Painted, 0) << "no water in the manhole";
    EXPECT_NEAR(l.Painted, l.Expected, 1.5) << "depth " << l.Depth;
  }
  EXPECT_GE(night.Painted - morning.Painted, 4) << "the water line did not follow the time bar";
  EXPECT_EQ(tree->RowText(row, 1), sem->Get(depth, b, -1));
}
