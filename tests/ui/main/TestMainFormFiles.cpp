// The file commands of the window end to end: a new water model, EPANET's
// Net2 imported through "Импорт" with its options, the whole network in
// view, "Расчет" (Save As first) giving the reference engine's heads and
// flows at every reported time and, with "Кач", its fluoride; a generated
// sewer network imported and run against the sewer engine's references; a
// network of over ten thousand junctions through "Импорт", "Сохр как" and
// "Расчет" with every event served; the commands of another model kind off;
// and the copy command by the control in front: the map, a log tab, a chart.

#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "OracleReference.h"
#include "app/Clipboard.h"
#include "app/MainContext.h"
#include "app/ResultsFiles.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "ui/frames/FrameLayerList.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/main/ResultTabs.h"
#include "ui/frames/ChartFrame.h"
#include "ui/frames/TimeBar.h"

#include <QApplication>
#include <QChartView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

class MainFormFiles : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Form->Project().ProgramDir = TestDataDir() + "/../../res/templates";
  }
  void Trigger(const char *Name) { TriggerCommand(Name); }
  void RunToEnd() {
    Trigger("RunOfflineAction");
    ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
    WaitForRun(120000);
  }
  VGLayer *Layer(const char *Name) { return Form->Render()->GetLayer(MapTest::Full("Model", Name)); }
};

// Quality of every node at whole hours from a reference-quality file: time -> id -> value.
std::map<long, std::map<std::string, double>> NodeQuality(const QString &Csv) {
  std::map<long, std::map<std::string, double>> q;
  QFile f(Csv);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Csv.toStdString();
  f.readLine();
  while (!f.atEnd()) {
    const QList<QByteArray> c = f.readLine().trimmed().split(',');
    if (c.size() >= 4 && c[1] == "N")
      q[c[0].toLong()][c[2].toStdString()] = c[3].toDouble();
  }
  return q;
}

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

} // namespace

TEST_F(MainFormFiles, Net2ImportedRunsAsTheReferenceEngineRunsIt) {
  Form->resize(1100, 750);
  Form->show();
  Trigger("NewWaterAction");
  // The open dialog offers the model's files and EPANET's own.
  Prompts.FileReply = {TestDataDir() + QStringLiteral("/oracle/epanet/small/Net2.inp")};
  Prompts.Reply = TAnswer::Yes;
  Trigger("ImportWaterAction");
  EXPECT_EQ(Prompts.Questions, QStringList{QStringLiteral("Импортировать настройки расчета из модели ?")});
  // Net2 carries over whole: its title and the engine's report settings are
  // no loss, so no box stands in the way.
  EXPECT_EQ(Prompts.Messages, QStringList()) << Prompts.Messages.join('\n').toStdString();
  // The view holds every node.
  QCoreApplication::processEvents();
  const TFExtent view = Form->Render()->GetViewPort();
  for (const char *l : {"Junction", "Reservoir", "Tank"}) {
    VGLayer *layer = Layer(l);
    for (int i = 0; i < layer->Sem()->Count(); ++i) {
      const TFPoint p = layer->FirstPoint(layer->Sem()->GetKey(i));
      EXPECT_TRUE(p.X >= view.MinX && p.X <= view.MaxX && p.Y >= view.MinY && p.Y <= view.MaxY) << l << " " << i;
    }
  }
  SaveGrab(*Form, QStringLiteral("Net2Imported"));

  // "Расчет": the unnamed model is saved first, where a person may open it in the program.
  const QString project = TestOutDir() + QStringLiteral("/net2.darOdizo");
  QFile::remove(project);
  Form->Project().Hooks.ChooseSaveFile = [&project](const QString &, const QString &) { return project; };
  RunToEnd();
  EXPECT_EQ(Form->Context.LastFileName, project);
  ASSERT_EQ(Form->Context.RunDataCount, 56);
  ProgramSettings->SetInt("sePressPrec", 3);
  ProgramSettings->SetInt("seFlowPrec", 3);
  const Oracle::TReference ref = Oracle::LoadReference(TestDataDir() + "/oracle/epanet/ref", "Net2");
  TMemTable *junc = Layer("Junction")->Sem(), *pipe = Layer("Pipe")->Sem();
  const int head = junc->ColID("ResHead"), jname = junc->ColID("Name");
  const int flow = pipe->ColID("ResFlow"), pname = pipe->ColID("Name");
  QSlider *slider = Form->TimeBar->tbTimeBar;
  int heads = 0, flows = 0;
  for (int p = 0; p <= 55; ++p) {
    slider->setValue(p);
    const auto r = ref.Times.find(long(p) * 3600);
    ASSERT_NE(r, ref.Times.end()) << p;
    const Oracle::TTolerance tol = Oracle::ToleranceAt(r->second, false);
    for (int i = 0; i < junc->Count(); ++i) {
      const qint64 id = junc->GetKey(i);
      const auto n = r->second.Nodes.find(junc->Get(jname, id, -1).toStdString());
      ASSERT_NE(n, r->second.Nodes.end());
      EXPECT_NEAR(junc->Get(head, id, -1).toDouble(), n->second.Head, tol.Head + 0.0005) << "head at " << p;
      ++heads;
    }
    for (int i = 0; i < pipe->Count(); ++i) {
      const qint64 id = pipe->GetKey(i);
      const auto l = r->second.Links.find(pipe->Get(pname, id, -1).toStdString());
      ASSERT_NE(l, r->second.Links.end());
      EXPECT_NEAR(pipe->Get(flow, id, -1).toDouble(), l->second.Flow, tol.Flow(l->second.Flow) + 0.0005) << "flow at " << p;
      ++flows;
    }
    if (testing::Test::HasFailure())
      break;
  }
  EXPECT_EQ(heads, 56 * junc->Count());
  EXPECT_EQ(flows, 56 * pipe->Count());

  // "Кач": the fluoride of the source with its pattern, as the reference engine traces it.
  Form->sbQuality->click();
  RunToEnd();
  const auto quality = NodeQuality(TestDataDir() + "/oracle/epanet/ref-quality/Net2.quality.csv");
  ASSERT_FALSE(quality.empty());
  const int qual = junc->ColID("ResQual");
  int compared = 0;
  for (const auto &[t, nodes] : quality) {
    if (t % 3600 || t / 3600 > 55)
      continue;
    slider->setValue(int(t / 3600));
    for (int i = 0; i < junc->Count(); ++i) {
      const qint64 id = junc->GetKey(i);
      const auto n = nodes.find(junc->Get(jname, id, -1).toStdString());
      ASSERT_NE(n, nodes.end());
      // The folder's chemical tolerance, and the shown text's two decimals.
      EXPECT_NEAR(junc->Get(qual, id, 4).toDouble(), n->second, std::max(0.01 * n->second, 0.001) + 0.00005)
          << "fluoride at " << t;
      ++compared;
    }
    if (testing::Test::HasFailure())
      break;
  }
  EXPECT_EQ(compared, 56 * junc->Count());
  SaveGrab(*Form, QStringLiteral("Net2Run"));
}

TEST_F(MainFormFiles, AGeneratedSewerNetworkImportedRunsAsTheSewerEngineRunsIt) {
  Trigger("NewSWMMAction");
  Prompts.FileReply = {TestDataDir() + QStringLiteral("/oracle/swmm/generated/sewer60_kin_pump.inp")};
  Trigger("ImportSewageAction");
  EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join('\n').toStdString();
  EXPECT_TRUE(Prompts.Questions.isEmpty());
  ASSERT_GT(Layer("Junction")->Sem()->Count(), 50);
  Form->Project().Hooks.ChooseSaveFile = [this](const QString &, const QString &) { return Dir.filePath(QStringLiteral("sewer.vavIruzoz")); };
  RunToEnd();
  // Node depths at the reported times of the reference: time, id, depth.
  QFile csv(TestDataDir() + QStringLiteral("/oracle/swmm/ref/sewer60_kin_pump.nodes.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  csv.readLine();
  std::map<long, std::map<QString, double>> depth;
  while (!csv.atEnd()) {
    const QList<QByteArray> c = csv.readLine().trimmed().split(',');
    if (c.size() >= 3)
      depth[c[0].toLong()][QString::fromLatin1(c[1])] = c[2].toDouble();
  }
  const int step = Form->Context.ReportStep;
  ASSERT_GT(step, 0);
  ASSERT_GE(Form->Context.RunDataCount, int(depth.size()));
  TMemTable *junc = Layer("Junction")->Sem();
  const int name = junc->ColID("Name");
  QSlider *slider = Form->TimeBar->tbTimeBar;
  int compared = 0;
  for (const auto &[t, nodes] : depth) {
    // The records follow the reference's reported times, the first first.
    const long first = depth.begin()->first;
    ASSERT_EQ((t - first) % step, 0);
    slider->setValue(int((t - first) / step));
    for (int i = 0; i < junc->Count(); ++i) {
      const qint64 id = junc->GetKey(i);
      const auto d = nodes.find(junc->Get(name, id, -1));
      ASSERT_NE(d, nodes.end());
      // The sewer engine's oracle tolerance of depths.
      EXPECT_NEAR(Form->Results->ReadSewageNodeValue(id, 0), d->second, 0.005 + 0.01 * std::fabs(d->second))
          << "depth at " << t;
      ++compared;
    }
    if (testing::Test::HasFailure())
      break;
  }
  EXPECT_EQ(compared, int(depth.size()) * junc->Count());
}

// The first run after importing a large network and saving it under a name
// once crashed in an event posted for a widget that was gone; under the
// sanitizers this road fails on any such use.
TEST_F(MainFormFiles, ALargeNetworkImportedSavedAsAndRunServingEveryEvent) {
  Form->resize(1100, 750);
  Form->show();
  Trigger("NewWaterAction");
  const QString inp = Dir.filePath("grid.inp");
  {
    QFile f(inp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GridNetwork());
  }
  Prompts.FileReply = {inp};
  Prompts.Reply = TAnswer::Yes;
  Trigger("ImportWaterAction");
  QCoreApplication::processEvents();
  ASSERT_EQ(Layer("Junction")->Sem()->Count(), kCols * kRows) << Prompts.Messages.join('\n').toStdString();

  const QString project = Dir.filePath("grid.darOdizo");
  Form->Project().Hooks.ChooseSaveFile = [&project](const QString &, const QString &) { return project; };
  Trigger("SaveProjectAction");
  QCoreApplication::processEvents();
  ASSERT_EQ(Form->Context.LastFileName, project);

  RunToEnd();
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

TEST_F(MainFormFiles, CommandsFollowTheModelKind) {
  Trigger("NewSWMMAction");
  Form->Actions->UpdateAll();
  for (const char *water : {"ImportWaterAction", "ExportWaterAction", "DivideProjectAction"})
    EXPECT_FALSE(Form->Actions->Action(QString::fromLatin1(water))->isEnabled()) << water;
  for (const char *sewage : {"ImportSewageAction", "ExportSewageAction"})
    EXPECT_TRUE(Form->Actions->Action(QString::fromLatin1(sewage))->isEnabled()) << sewage;
  Trigger("NewHeatAction");
  Form->Actions->UpdateAll();
  for (const char *none : {"ImportWaterAction", "ExportWaterAction", "ImportSewageAction", "ExportSewageAction"})
    EXPECT_FALSE(Form->Actions->Action(QString::fromLatin1(none))->isEnabled()) << none;
  for (const char *any : {"ExpMap2FileAction", "HoleMap2BMPAction", "ExportAllIn1MIFAction", "CompareModelsAction"})
    EXPECT_TRUE(Form->Actions->Action(QString::fromLatin1(any))->isEnabled()) << any;
  EXPECT_TRUE(Form->Actions->Action(QStringLiteral("PasteGeomAction"))->isEnabled()); // with any model
}

TEST_F(MainFormFiles, CopyTakesWhatIsInFront) {
  Form->resize(1000, 700);
  Form->show();
  // The focus, which tells what is in front, lives in the active window.
  QApplication::setActiveWindow(Form.get());
  Trigger("NewWaterAction");
  Prompts.FileReply = {TestDataDir() + QStringLiteral("/oracle/epanet/small/Net1.inp")};
  Prompts.Reply = TAnswer::Yes;
  Trigger("ImportWaterAction");
  // The map in front: the model's objects.
  Form->pcCenter->setCurrentIndex(0);
  Form->pcCenter->setFocus();
  QCoreApplication::processEvents();
  Trigger("CopyToBufferAction");
  EXPECT_TRUE(Clipboard().Text().startsWith(QStringLiteral("Rivelo layers\r\nModel")));
  // A log tab: its own text.
  TStringList lines;
  lines.Add(QStringLiteral("первая строка"));
  lines.Add(QStringLiteral("вторая строка"));
  TfrmLog *log = Form->ShowLogTab(lines, QStringLiteral("Журнал"), false);
  log->ListBox->setFocus();
  QCoreApplication::processEvents();
  Trigger("CopyToBufferAction");
  EXPECT_EQ(Clipboard().Text(), log->AsText());
  // A chart: its picture.
  TStringList table, params;
  table.Add(QStringLiteral("Name=Имя\tValue=Значение"));
  table.Add(QStringLiteral("a\t1"));
  table.Add(QStringLiteral("b\t2"));
  params.Add(QStringLiteral("Type Value=TBarSeries"));
  TfrmChart *chart = Form->ShowChartTab(table, QStringLiteral("График"), &params);
  ASSERT_NE(chart, nullptr);
  QChartView *view = chart->Chart;
  ASSERT_NE(view, nullptr);
  view->setFocus();
  QCoreApplication::processEvents();
  Trigger("CopyToBufferAction");
  EXPECT_FALSE(Clipboard().Image().isNull());
  EXPECT_EQ(Clipboard().Image().size(), view->grab().size());
  // Anything else cannot be copied.
  Form->pcCenter->setCurrentIndex(0);
  Form->frmLayerList->setFocus();
  QCoreApplication::processEvents();
  try {
    Form->CopyToBufferActionExecute();
    ADD_FAILURE() << "copied from the layer tree";
  } catch (const std::exception &e) {
    EXPECT_EQ(FailureText(e), QStringLiteral("Выбранный объект не может быть скопирован в буффер обмена."));
  }
}
