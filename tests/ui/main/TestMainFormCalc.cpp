// The run command of the main window on a real water project: its button and
// menu item, "STOP!" and the unavailable commands while it runs, what the
// window shows at its end, the calculated values of every record against the
// engine's own solution of the run's text, and the edit a run takes along.

#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "EngineLib.h"
#include "OracleReference.h"
#include "app/CalcControl.h"
#include "app/PeriodicRecalc.h"
#include "app/ModelFile.h"
#include "core/SettingsStore.h"
#include "core/TempFolder.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "inp/SectionTables.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/main/MainForm.h"
#include "ui/map/MapFrame.h"
#include "ui/TreeGrid.h"
#include "ui/main/ResultTabs.h"
#include "ui/main/StatusPanels.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/TimeBar.h"
#include "ui/frames/ChartFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QChart>
#include <QChartView>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The engine's own solution of a run's input text at one report time.
struct TSolved {
  std::map<std::string, std::pair<double, double>> Nodes; // head, demand
  std::map<std::string, std::pair<double, int>> Links;    // flow, state
};

// Solves Text with the engine library and keeps the solutions at 0, Step,
// 2 Step, ... as long as they follow one another.
std::vector<TSolved> SolveReports(TEngineLib &Lib, const std::string &Text, int Step) {
  std::vector<TSolved> out;
  if (Lib.Open(Text) != 0 || Lib.ENopenH() != 0 || Lib.ENinitH(0) != 0)
    return out;
  int juncs = 0, tanks = 0, pipes = 0, pumps = 0, valves = 0;
  Lib.ENnodes(&juncs, &tanks);
  Lib.ENlinks(&pipes, &pumps, &valves);
  const int nodes = juncs + tanks, links = pipes + pumps + valves;
  std::vector<double> head(nodes), demand(nodes), flow(links);
  std::vector<unsigned char> state(links);
  char id[256];
  int next = 0;
  do {
    int t = 0;
    if (Lib.ENrunH(&t) > 100)
      break;
    if (t == Step * int(out.size())) {
      Lib.ENhead(head.data(), nodes, nullptr);
      Lib.ENdemand(demand.data(), nodes, nullptr);
      Lib.ENflow(flow.data(), links, nullptr);
      Lib.ENstat(state.data(), links, nullptr);
      TSolved &s = out.emplace_back();
      for (int i = 0; i < nodes; ++i) {
        Lib.ENgetnodeid(i + 1, id);
        s.Nodes[id] = {head[i], demand[i]};
      }
      for (int k = 0; k < links; ++k) {
        Lib.ENgetlinkid(k + 1, id);
        s.Links[id] = {flow[k], state[k]};
      }
    }
    if (Lib.ENnextH(&next) != 0)
      break;
  } while (next > 0);
  Lib.ENcloseH();
  return out;
}

// A calculated cell's text: Decimals decimals, and the value it rounds.
void ExpectShown(const QString &Text, int Decimals, double Value, const std::string &What) {
  const int dot = Text.indexOf('.');
  EXPECT_EQ(dot < 0 ? 0 : int(Text.size()) - dot - 1, Decimals) << What << " reads \"" << Text.toStdString() << '"';
  bool ok = false;
  const double shown = Text.toDouble(&ok);
  EXPECT_TRUE(ok) << What << " reads \"" << Text.toStdString() << '"';
  // Half the last decimal, and what the record's 4-byte numbers lose.
  EXPECT_NEAR(shown, Value, 0.5 * std::pow(10.0, -Decimals) + 1e-6 * std::fabs(Value)) << What;
}

// The calculated cells of every junction and pipe of a network in GPM at
// position P: the engine's solution S, in the program's decimals.
void ExpectSolutionShown(TMemTable &Junc, TMemTable &Pipe, const TSolved &S, int P) {
  const int head = Junc.ColID("ResHead"), press = Junc.ColID("ResPress"), inflow = Junc.ColID("ResInflow"),
            elev = Junc.ColID("Elevation");
  const int flow = Pipe.ColID("ResFlow"), speed = Pipe.ColID("ResSpeed"), stat = Pipe.ColID("ResStat"),
            diam = Pipe.ColID("Diameter");
  for (int i = 0; i < Junc.Count(); ++i) {
    const qint64 key = Junc.GetKey(i);
    const std::string at = "junction " + std::to_string(key) + " at " + std::to_string(P);
    const auto n = S.Nodes.find(std::to_string(key));
    ASSERT_NE(n, S.Nodes.end()) << at;
    ExpectShown(Junc.Get(head, key, -1), 3, n->second.first, "ResHead of " + at);
    ExpectShown(Junc.Get(press, key, -1), 3, (n->second.first - Junc.Get(elev, key, -1).toDouble()) * 0.4333,
                "ResPress of " + at);
    ExpectShown(Junc.Get(inflow, key, -1), 4, n->second.second, "ResInflow of " + at);
  }
  for (int i = 0; i < Pipe.Count(); ++i) {
    const qint64 key = Pipe.GetKey(i);
    const std::string at = "pipe " + std::to_string(key) + " at " + std::to_string(P);
    const auto l = S.Links.find(std::to_string(key));
    ASSERT_NE(l, S.Links.end()) << at;
    // The network counts in gallons a minute and inches: velocities in feet a second.
    const double q = l->second.first, d = Pipe.Get(diam, key, -1).toDouble() * 0.0254;
    ExpectShown(Pipe.Get(flow, key, -1), 3, q, "ResFlow of " + at);
    ExpectShown(Pipe.Get(speed, key, -1), 2, std::fabs(q * 3.785411784e-3 / 60) / (std::numbers::pi * d * d / 4) / 0.3048,
                "ResSpeed of " + at);
    ExpectShown(Pipe.Get(stat, key, -1), 0, l->second.second, "ResStat of " + at);
  }
}

// The lowest and the highest flow of all positions (0 at least between
// them), and the position whose flows differ most from the first.
struct TFlowSpread {
  double Low = 0, High = 0;
  int Other = 1;
};

TFlowSpread FlowSpread(const std::vector<TSolved> &Solved) {
  TFlowSpread r;
  double most = -1;
  for (std::size_t p = 0; p < Solved.size(); ++p) {
    double apart = 0;
    for (const auto &[id, l] : Solved[p].Links) {
      r.Low = std::min(r.Low, l.first);
      r.High = std::max(r.High, l.first);
      apart += std::fabs(l.first - Solved[0].Links.at(id).first);
    }
    if (apart > most) {
      most = apart;
      r.Other = int(p);
    }
  }
  return r;
}

// The junction whose head differs most between the first position and Other.
qint64 MostChangedJunction(TMemTable &Junc, const std::vector<TSolved> &Solved, int Other) {
  qint64 shown = -1;
  double change = -1;
  for (int i = 0; i < Junc.Count(); ++i) {
    const std::string id = std::to_string(Junc.GetKey(i));
    const double d = std::fabs(Solved[std::size_t(Other)].Nodes.at(id).first - Solved[0].Nodes.at(id).first);
    if (d > change) {
      change = d;
      shown = Junc.GetKey(i);
    }
  }
  return shown;
}

// How many pixels of two images of one size differ.
int DifferentPixels(const QImage &A, const QImage &B) {
  int changed = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x)
      changed += A.pixel(x, y) != B.pixel(x, y);
  return changed;
}

class MainFormCalcTest : public MainFormTest {
protected:
  // A small oracle network brought into the water template and saved as a project.
  QString NetProject(const char *Name) {
    TAlphaRender m;
    EXPECT_EQ(MapTest::Load(m, MapTest::TemplateLines("Empty.darOdizo")), QString());
    TMultyTable in;
    in.ImportFromINP(TMultyTable::AnsiToLines(FileBytes(OracleDataDir() + "/epanet/small/" + Name + ".inp")));
    TLoadWarnings warnings;
    ImportWaterModel(m, in, true, warnings);
    const QString path = Dir.filePath(QString::fromLatin1(Name) + ".darOdizo");
    WriteModelFile(m, path);
    return path;
  }
  QString Net1Project() { return NetProject("Net1"); }
  // Runs the loaded project through the command and waits for its end.
  void RunToEnd() {
    Form->Actions->UpdateAll();
    Form->Actions->Action("RunOfflineAction")->trigger();
    ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
    WaitForRun();
  }
  QString TempFile(const QString &Project, const char *Ext) {
    return ProjectTempFile(Form->Context.TempDirectory, Project, QString::fromLatin1(Ext));
  }
  VGLayer *Layer(const char *Name) { return Form->Render()->GetLayer(MapTest::Full("Model", Name)); }
  // The property tree's line of Field for the shown object, -1 when none;
  // Row: the line's structure row.
  int TreeLine(const char *Field, int *Row = nullptr) {
    return PropertyTreeLine(*Form->frmTreePropEdit, QString::fromUtf8(Field), Row);
  }
};

TEST_F(MainFormCalcTest, TheRunCommandRunsTheProjectAndShowsItsEnd) {
  QAction *run = Form->Actions->Action("RunOfflineAction");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->text(), "Расчет");
  EXPECT_EQ(run->toolTip(), "Обычный расчет");
  EXPECT_EQ(Form->findChild<QToolButton *>("sbRun")->defaultAction(), run);
  QAction *item = nullptr;
  for (QAction *a : Form->menuBar()->findChildren<QAction *>())
    if (a->text() == "Обычный расчет")
      item = a;
  ASSERT_NE(item, nullptr);
  // No model, no run.
  Form->Actions->UpdateAll();
  EXPECT_FALSE(run->isEnabled());
  EXPECT_FALSE(item->isEnabled());

  ASSERT_EQ(Form->LoadModelFile(Net1Project(), true), QString());
  Form->Actions->UpdateAll();
  ASSERT_TRUE(run->isEnabled());
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
  EXPECT_EQ(run->text(), "STOP!");
  QAction *load = Form->Actions->Action("LoadProjectAction");
  EXPECT_FALSE(load->isEnabled());
  for (const char *name : {"NewWaterAction", "NewHeatAction", "NewSWMMAction"})
    EXPECT_FALSE(Form->Actions->Action(name)->isEnabled()) << name;
  EXPECT_EQ(Form->LoadModelFile(Dir.filePath("Net1.darOdizo"), true), "Идет расчет");

  QElapsedTimer t;
  t.start();
  while (Form->CalcRunning() && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(Form->CalcRunning());
  EXPECT_EQ(run->text(), "Расчет");
  Form->Actions->UpdateAll();
  EXPECT_TRUE(load->isEnabled());
  EXPECT_TRUE(Form->Actions->Action("NewWaterAction")->isEnabled());
  EXPECT_EQ(Form->StatusBar->Text(2), "Расчет закончен");
  EXPECT_EQ(Form->Context.RunDataCount, 25);
  EXPECT_TRUE(Form->frmLog->AsText().contains("Время расчета "));
  bool tab = false;
  for (int i = 0; i < Form->pcCenter->count(); ++i)
    tab = tab || Form->pcCenter->tabText(i).trimmed() == "Журнал расчета";
  EXPECT_TRUE(tab);
  EXPECT_EQ(Form->pcCenter->currentIndex(), 0); // the map stays in front
  // A run is no edit of the model.
  EXPECT_FALSE(History->CanUndo()) << History->UndoComment().toStdString();
  EXPECT_FALSE(Form->Render()->Modified());
}

TEST_F(MainFormCalcTest, EveryPositionShowsTheEnginesOwnSolutionOfTheRunsText) {
  Form->resize(1000, 700);
  Form->show();
  const QString project = NetProject("Net2");
  ASSERT_EQ(Form->LoadModelFile(project, true), QString());
  // The slider's range follows the records as they arrive.
  std::vector<int> ranges;
  TCalcView &view = Form->Calc->View;
  view.TimeBarRange = [&ranges, shown = view.TimeBarRange](int Max, bool Enabled) {
    ranges.push_back(Max);
    shown(Max, Enabled);
  };
  RunToEnd();
  ASSERT_EQ(Form->Context.RunDataCount, 56);
  // The decimals of the calculated columns are the program's settings.
  ProgramSettings->SetInt("sePressPrec", 3);
  ProgramSettings->SetInt("seFlowPrec", 3);
  ProgramSettings->SetInt("seDemandPrec", 4);
  QSlider *slider = Form->TimeBar->tbTimeBar;
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_EQ(slider->maximum(), 55);
  ASSERT_GT(ranges.size(), 2u);
  EXPECT_LT(ranges.front(), 55);
  EXPECT_TRUE(std::is_sorted(ranges.begin(), ranges.end()));

  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded()) << lib.ErrorString().toStdString();
  const std::vector<TSolved> solved =
      SolveReports(lib, FileBytes(TempFile(project, ".TempINP")).toStdString(), Form->Context.ReportStep);
  ASSERT_EQ(Form->Context.ReportStep, 3600);
  ASSERT_EQ(solved.size(), 56u);
  const Oracle::TReference ref = Oracle::LoadReference(TestDataDir() + "/oracle/epanet/ref", "Net2");

  TMemTable *junc = Layer("Junction")->Sem();
  TMemTable *pipe = Layer("Pipe")->Sem();
  const auto col = [](TMemTable *Sem, const char *Name) {
    const int c = Sem->ColID(QString::fromLatin1(Name));
    EXPECT_GT(c, 0) << Name;
    return c;
  };
  const int head = col(junc, "ResHead"), name = col(junc, "Name");
  for (const char *c : {"ResPress", "ResInflow", "Elevation"})
    col(junc, c);
  for (const char *c : {"ResFlow", "ResSpeed", "ResStat", "Diameter"})
    col(pipe, c);
  ASSERT_FALSE(testing::Test::HasFailure());
  ASSERT_GT(junc->Count(), 30);
  ASSERT_GT(pipe->Count(), 30);

  slider->setValue(slider->maximum());
  int compared = 0;
  for (int p = 0; p <= 55; ++p) {
    slider->setValue(p); // as the user's drag does
    ASSERT_EQ(Form->Context.TimePosition, p);
    if (p <= 1) {
      // Net2 starts at 8 am, and so does the run without measured data.
      EXPECT_EQ(Form->TimeBar->edTime->text(), p == 0 ? "8:00:00" : "9:00:00");
    }
    ExpectSolutionShown(*junc, *pipe, solved[std::size_t(p)], p);
    // The reference engine's heads, its ids being the junctions' names.
    if (const auto r = ref.Times.find(long(p) * 3600); r != ref.Times.end()) {
      const double tol = Oracle::ToleranceAt(r->second, false).Head;
      for (const auto &[id, node] : r->second.Nodes) {
        qint64 key = -1;
        if (!junc->Find(name, QString::fromStdString(id), key))
          continue;
        EXPECT_NEAR(junc->Get(head, key, -1).toDouble(), node.Head, tol + 0.0005) << id << " at " << p;
        // Pressures in the unit the reference engine reports for GPM: psi.
        EXPECT_NEAR(junc->Get(junc->ColID("ResPress"), key, -1).toDouble(), node.Pressure, tol * 0.4333 + 0.005)
            << id << " at " << p;
        ++compared;
      }
    }
    if (testing::Test::HasFailure())
      break;
  }
  EXPECT_GT(compared, 56 * 30);

  // Pipes coloured by their flow draw otherwise at the position whose flows
  // differ most from the first.
  VGLayer *pipes = Layer("Pipe");
  const TFlowSpread spread = FlowSpread(solved);
  const int other = spread.Other;
  // The shown junction's head in the property tree follows the slider.
  const qint64 shown = MostChangedJunction(*junc, solved, other);
  Form->ShowObjectProperties(Layer("Junction"), shown);
  int headRow = -1;
  ASSERT_GE(TreeLine("ResHead", &headRow), 0);
  TfrmTreePropEdit *tree = Form->frmTreePropEdit;
  slider->setValue(0);
  EXPECT_EQ(tree->RowText(headRow, 1), junc->Get(head, shown, -1));
  const QImage treeBefore = tree->TreeView->Bitmap();
  slider->setValue(other);
  EXPECT_EQ(tree->RowText(headRow, 1), junc->Get(head, shown, -1));
  EXPECT_FALSE(tree->TreeView->Bitmap() == treeBefore) << "the tree shows the first record still";

  pipes->Visible = true;
  pipes->ColorField = "ResFlow";
  pipes->PenWidth = "-4";
  pipes->Gradient.Add(spread.Low, TBGR24::Create(0x00FF00));
  pipes->Gradient.Add(spread.High, TBGR24::Create(0xFF0000));
  const auto mapAt = [this, slider](int Position, const char *Name) {
    slider->setValue(Position);
    // What the map's timer does within its next tick.
    Form->Render()->Generate();
    const QImage shot = Form->Map->Image->grab().toImage();
    shot.save(TestOutDir() + "/" + Name + ".png");
    return shot;
  };
  const QImage first = mapAt(0, "position-0"), then = mapAt(other, "position-other");
  ASSERT_EQ(first.size(), then.size());
  EXPECT_GT(DifferentPixels(first, then), 100) << "positions 0 and " << other;
}

TEST_F(MainFormCalcTest, AValueStillBeingTypedInThePropertyTreeGoesIntoTheRun) {
  const QString project = Net1Project();
  ASSERT_EQ(Form->LoadModelFile(project, true), QString());
  VGLayer *junc = Layer("Junction");
  TMemTable *sem = junc->Sem();
  const qint64 id = sem->GetKey(0);
  Form->ShowObjectProperties(junc, id);
  TfrmVTreeView *view = Form->frmTreePropEdit->TreeView;
  const int line = TreeLine("Elevation");
  ASSERT_GE(line, 0);
  ASSERT_TRUE(view->SetActiveCell(line, 1));
  auto *editor = qobject_cast<QLineEdit *>(view->EditControl);
  ASSERT_NE(editor, nullptr);
  editor->setText("987.65");

  RunToEnd();
  EXPECT_EQ(view->EditControl, nullptr);
  EXPECT_EQ(sem->Get(sem->ColID("Elevation"), id, -1), "987.65");
  const QStringList text = QString::fromLatin1(FileBytes(TempFile(project, ".TempINP"))).split("\r\n");
  const QStringList row = text.filter(QRegularExpression("^\\s*" + QString::number(id) + "\\s+987\\.65"));
  EXPECT_EQ(row.size(), 1) << text.mid(0, 20).join('\n').toStdString();
}

TEST_F(MainFormCalcTest, ARecalculationShowsItsEndAndOpeningAProjectDisarmsTheTimer) {
  const QString project = Net1Project();
  ASSERT_EQ(Form->LoadModelFile(project, true), QString());
  ASSERT_NO_FATAL_FAILURE(RunToEnd());
  // Measured data would have armed it; the run from now is set here.
  Form->Calc->Now = [] { return 45000.5; };
  Form->Context.CalcMode = 0;
  Form->Recalc->SetInterval(60000);
  Form->Recalc->RecalcTimerTimer();
  ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
  QAction *run = Form->Actions->Action("RunOfflineAction");
  EXPECT_EQ(run->text(), "STOP!");
  EXPECT_FALSE(Form->Actions->Action("LoadProjectAction")->isEnabled());
  WaitForRun();
  EXPECT_EQ(run->text(), "Расчет");
  EXPECT_EQ(Form->StatusBar->Text(2), "Пересчет закончен");
  EXPECT_EQ(Form->Context.RunDataCount, 25);
  EXPECT_EQ(Form->Context.StartDay, 44999);
  // The time bar names the new start's day at once.
  EXPECT_TRUE(Form->TimeBar->edTime->text().startsWith("14.03.2023 ")) << Form->TimeBar->edTime->text().toStdString();
  EXPECT_TRUE(Form->Recalc->Armed());

  ASSERT_EQ(Form->LoadModelFile(project, true), QString());
  EXPECT_FALSE(Form->Recalc->Armed());
}

} // namespace

// Every tick or untick in a node chart's field list charts the object anew in
// place of the chart whose list was clicked, click after click.
TEST_F(MainFormCalcTest, TickingAndUntickingChartFieldsChartsAnewInPlace) {
  Form->resize(1000, 700);
  Form->show();
  ASSERT_EQ(Form->LoadModelFile(Net1Project(), true), QString());
  RunToEnd();
  VGLayer *junc = Layer("Junction");
  const qint64 id = junc->Sem()->GetKey(1);
  Form->ObjectCallbacks->BuildObjectChart(junc, "ResPress", id);
  const int tabs = Form->pcCenter->count();
  auto chart = [&] { return Form->pcCenter->currentWidget()->findChild<TfrmChart *>(); };
  ASSERT_NE(chart(), nullptr);
  const int fields = chart()->FieldsListCheckBox->count();
  ASSERT_GE(fields, 3);
  auto ticked = [&] {
    int n = 0;
    for (int i = 0; i < fields; ++i)
      n += chart()->FieldsListCheckBox->item(i)->checkState() == Qt::Checked;
    return n;
  };
  // A click on the row's check box, as a user gives it.
  auto click = [&](int Row) {
    QListWidget *list = chart()->FieldsListCheckBox;
    QListWidgetItem *item = list->item(Row);
    list->scrollToItem(item);
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = list->visualItemRect(item);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    QCoreApplication::processEvents();
  };
  for (int pass = 0; pass < 2; ++pass)
    for (int row = 0; row < fields - pass; ++row) {
      const bool tick = pass == 0;
      if ((chart()->FieldsListCheckBox->item(row)->checkState() == Qt::Checked) == tick)
        continue;
      const int before = ticked();
      click(row);
      SCOPED_TRACE(row);
      ASSERT_NE(chart(), nullptr);
      EXPECT_EQ(ticked(), before + (tick ? 1 : -1));
      EXPECT_EQ(chart()->Chart->chart()->series().size(), ticked());
      EXPECT_EQ(chart()->ObjFields().count(QLatin1Char('\n')) + 1, ticked());
      EXPECT_EQ(Form->pcCenter->count(), tabs);
    }
  EXPECT_EQ(ticked(), 1);
  EXPECT_EQ(chart()->FieldsListCheckBox->item(fields - 1)->checkState(), Qt::Checked);
}
