// The road of a large water network through the window, as a user takes it
// after a first import: "Импорт" of an EPANET network of over ten thousand
// junctions, "Сохр как", "Расчет", with the window shown and its events
// served all the way. The first run after such an import once crashed in an
// event posted for a widget that was gone; under the sanitizers this test
// fails on any such use.

#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "app/MainContext.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/frames/TimeBar.h"
#include "ui/main/MainActions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

constexpr int kCols = 101, kRows = 100; // junctions
constexpr double kDemand = 0.01;        // L/s at every junction

// A square grid of junctions 100 m apart, fed at one corner by a reservoir,
// in the EPANET input format: an hour in hourly steps.
QByteArray GridNetwork() {
  QByteArray t = "[TITLE]\nGrid\n\n[JUNCTIONS]\n";
  auto j = [](int C, int R) { return "J" + QByteArray::number(R * kCols + C); };
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      t += j(c, r) + " 0 " + QByteArray::number(kDemand) + "\n";
  t += "\n[RESERVOIRS]\nR1 100\n\n[PIPES]\nP0 R1 J0 10 600 120 0 Open\n";
  int p = 0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      if (c + 1 < kCols)
        t += "P" + QByteArray::number(++p) + ' ' + j(c, r) + ' ' + j(c + 1, r) + " 100 300 120 0 Open\n";
      if (r + 1 < kRows)
        t += "P" + QByteArray::number(++p) + ' ' + j(c, r) + ' ' + j(c, r + 1) + " 100 300 120 0 Open\n";
    }
  t += "\n[OPTIONS]\nUnits LPS\nHeadloss H-W\n\n[TIMES]\nDuration 1:00\nHydraulic Timestep 1:00\n"
       "Report Timestep 1:00\n\n[COORDINATES]\nR1 -100 0\n";
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      t += j(c, r) + ' ' + QByteArray::number(c * 100) + ' ' + QByteArray::number(r * 100) + "\n";
  return t + "\n[END]\n";
}

class LargeNetworkRun : public MainFormTest {
protected:
  void Trigger(const char *Name) {
    Form->Actions->UpdateAll();
    QAction *a = Form->Actions->Action(QString::fromLatin1(Name));
    ASSERT_NE(a, nullptr) << Name;
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
    QCoreApplication::processEvents();
  }
  VGLayer *Layer(const char *Name) { return Form->Render()->GetLayer(MapTest::Full("Model", Name)); }
};

} // namespace

TEST_F(LargeNetworkRun, ImportSaveAsAndRunServingEveryEvent) {
  Form->Project().ProgramDir = TestDataDir() + "/../../res/templates";
  Form->resize(1100, 750);
  Form->show();
  Trigger("NewWaterAction");
  Prompts.Messages.clear(); // a new model names the host's methods that a test window lacks
  const QString inp = Dir.filePath("grid.inp");
  {
    QFile f(inp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GridNetwork());
  }
  Prompts.FileReply = {inp};
  Prompts.Reply = TAnswer::Yes;
  Trigger("ImportWaterAction");
  ASSERT_EQ(Layer("Junction")->Sem()->Count(), kCols * kRows) << Prompts.Messages.join('\n').toStdString();

  const QString project = Dir.filePath("grid.darOdizo");
  Form->Project().Hooks.ChooseSaveFile = [&project](const QString &, const QString &) { return project; };
  Trigger("SaveProjectAction");
  ASSERT_EQ(Form->Context.LastFileName, project);

  Trigger("RunOfflineAction");
  ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
  QElapsedTimer t;
  t.start();
  while (Form->CalcRunning() && t.elapsed() < 300000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(Form->CalcRunning());
  ASSERT_EQ(Form->Context.RunDataCount, 2);
  Form->TimeBar->tbTimeBar->setValue(1);
  QCoreApplication::processEvents();
  // The reservoir's pipe carries every junction's demand (the engine's
  // accuracy and the record's 4-byte numbers, well within 0.1 L/s).
  TMemTable *pipe = Layer("Pipe")->Sem();
  const int name = pipe->ColID("Name"), flow = pipe->ColID("ResFlow");
  qint64 feed = -1;
  for (int i = 0; i < pipe->Count() && feed < 0; ++i)
    if (pipe->Get(name, pipe->GetKey(i), -1) == QLatin1String("P0"))
      feed = pipe->GetKey(i);
  ASSERT_GE(feed, 0);
  EXPECT_NEAR(pipe->Get(flow, feed, 3).toDouble(), kCols * kRows * kDemand, 0.1);
  SaveGrab(*Form, QStringLiteral("LargeNetworkRun"));
}
