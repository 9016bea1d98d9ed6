// Measured against calculated in the window, end to end: Net2 with
// calibration points, a board and a flow device whose values are those of
// the reference engine, run by "Расчет" and reported on; Net3's pumps and
// pipes in the energy and pipe reports; the balance frame.

#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "OracleReference.h"
#include "app/ModelFile.h"
#include "calc/DataManager.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/SectionTables.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/frames/BalanceReport.h"
#include "ui/frames/ChartFrame.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/MeasuredChartFrame.h"
#include "ui/frames/TimeBar.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QValueAxis>
#include <QElapsedTimer>
#include <QImage>
#include <QLineSeries>
#include <QRegularExpression>
#include <QSlider>
#include <QSplineSeries>
#include <QTabWidget>

#include <cmath>
#include <functional>
#include <map>

namespace {

using MapTest::Full;

qint64 Named(VGLayer *L, const QString &Name) {
  qint64 id = -1;
  L->Sem()->Find(L->Sem()->ColID(QStringLiteral("Name")), Name, id);
  return id;
}

void Put(VGLayer *L, qint64 ID, const char *Col, const QString &V) {
  ASSERT_TRUE(L->Sem()->Put(L->Sem()->ColID(QLatin1String(Col)), ID, V, 0)) << Col;
}

// The texts a chart view shows: titles, legend and axis labels.
QStringList ShownTexts(QChartView *View) {
  QStringList shown;
  for (QGraphicsItem *item : View->scene()->items())
    if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
      shown << text->toPlainText();
  return shown;
}

// No label is cut to "...".
bool NoneCut(const QStringList &Texts) {
  return Texts.filter(QStringLiteral("...")).isEmpty() && Texts.filter(QString(QChar(0x2026))).isEmpty();
}

class MainFormReports : public MainFormTest {
protected:
  // The network imported into the water template, changed by Edit, saved as
  // a project and opened in the window.
  void Open(const char *Net, const std::function<void(TAlphaRender &)> &Edit = {}) {
    TAlphaRender m;
    ASSERT_EQ(MapTest::Load(m, MapTest::TemplateLines("Empty.darOdizo")), QString());
    TMultyTable in;
    in.ImportFromINP(TMultyTable::AnsiToLines(FileBytes(OracleDataDir() + "/epanet/small/" + Net + ".inp")));
    TLoadWarnings warnings;
    ImportWaterModel(m, in, true, warnings);
    if (Edit)
      Edit(m);
    const QString project = Dir.filePath(QString::fromLatin1(Net) + ".darOdizo");
    WriteModelFile(m, project);
    Form->resize(1200, 800);
    Form->show();
    ASSERT_EQ(Form->LoadModelFile(project, true), QString());
    // The reports' tables as they are shown.
    Form->ReportTabs.TableTab = [this, shown = Form->ReportTabs.TableTab](const TStringList &T, const QString &Caption) {
      QStringList lines;
      for (int i = 0; i < T.Count(); ++i)
        lines << T[i];
      Tables[Caption.trimmed()] = lines;
      shown(T, Caption);
    };
  }
  VGLayer *Layer(const char *Name) { return Form->Render()->GetLayer(Full("Model", Name)); }
  void Trigger(const char *Name) {
    Form->Actions->UpdateAll();
    QAction *a = Form->Actions->Action(QLatin1String(Name));
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
  }
  void RunToEnd() {
    ASSERT_NO_FATAL_FAILURE(Trigger("RunOfflineAction"));
    ASSERT_NO_FATAL_FAILURE(WaitForRun());
    ASSERT_GT(Form->Context.RunDataCount, 0) << Prompts.Messages.join('\n').toStdString();
  }
  // A number of a table cell.
  static double Cell(const QString &Line, int Index) { return Line.section('\t', Index, Index).toDouble(); }

  std::map<QString, QStringList> Tables;
};

// Net2: calibration points on four pipes and three junctions at 0, 1 and 2
// hours whose values are the reference engine's; a board on the first of
// each; a flow device on the first pipe reading the reference flows.
const char *const FlowPipes[] = {"1", "5", "12", "34"};
const char *const PressJunctions[] = {"3", "14", "25"};
constexpr long Hours[] = {0, 3600, 7200};

TEST_F(MainFormReports, Net2MeetsItsReferenceInTheCalibrationReportsOnTheBoardAndTheDevice) {
  const Oracle::TReference ref = Oracle::LoadReference(TestDataDir() + "/oracle/epanet/ref", "Net2");
  qint64 flowRow = 0, pressRow = 0, device = 0;
  ASSERT_NO_FATAL_FAILURE(Open("Net2", [&](TAlphaRender &M) {
    VGLayer *cal = M.GetLayer(Full("Model", "Calibr")), *pipes = M.GetLayer(Full("Model", "Pipe")),
            *junc = M.GetLayer(Full("Model", "Junction")), *board = M.GetLayer(Full("Model", "CalGrid")),
            *dev = M.GetLayer(Full("Model", "Device"));
    TMemTable &c = *cal->Sem();
    c.AddCol(QStringLiteral("CalcRes=Расчет\r\nType=F\r\nMethod=GetCalcValue"));
    c.AddCol(QStringLiteral("NearVal=Замер\r\nType=F\r\nMethod=GetCalibrValue"));
    c.AddCol(QStringLiteral("Data=Сравнение\r\nType=C\r\nMethod=GetCalibrMsg"));
    const auto point = [&](VGLayer *L, const char *Name, const char *Field, const std::function<double(const Oracle::TRefTime &)> &Value) {
      const qint64 obj = Named(L, QLatin1String(Name));
      EXPECT_GE(obj, 0) << Name;
      const qint64 row = MapTest::AddPoint(cal, 0, 0);
      QString times, values;
      for (long t : Hours) {
        times += QString::number(t) + "\r\n";
        values += QString::number(Value(ref.Times.at(t)), 'f', 4) + "\r\n";
      }
      Put(cal, row, "Name", QStringLiteral("К-") + QLatin1String(Name));
      Put(cal, row, "Ref", TAlphaRender::EncodeObj(L, obj));
      Put(cal, row, "Field", QLatin1String(Field));
      Put(cal, row, "Time", times);
      Put(cal, row, "Value", values);
      return row;
    };
    for (const char *p : FlowPipes) {
      const qint64 row = point(pipes, p, "ResFlow", [p](const Oracle::TRefTime &R) { return R.Links.at(p).Flow; });
      if (!flowRow)
        flowRow = row;
    }
    for (const char *j : PressJunctions) {
      // The model's pressure is the one the reference engine reports: psi in this GPM network.
      const qint64 row = point(junc, j, "ResPress", [j](const Oracle::TRefTime &R) { return R.Nodes.at(j).Pressure; });
      if (!pressRow)
        pressRow = row;
    }
    const TFPoint at = junc->FirstPoint(Named(junc, QStringLiteral("3")));
    const qint64 b = MapTest::AddPoint(board, at.X, at.Y);
    Put(board, b, "Capt", QStringLiteral("Расход 1\r\nДавление 3"));
    Put(board, b, "Cal", QString::number(flowRow) + "\r\n" + QString::number(pressRow));

    TMemTable &d = *dev->Sem();
    d.DelCol(d.ColID(QStringLiteral("NearVal")));
    d.AddCol(QStringLiteral("NearVal=Ближайший замер\r\nType=F\r\nMethod=GetDeviceValue"));
    d.AddCol(QStringLiteral("Data=Сравнение\r\nType=C\r\nMethod=GetDeviceData"));
    device = MapTest::AddPoint(dev, at.X, at.Y);
    Put(dev, device, "Name", QStringLiteral("Q-1"));
    Put(dev, device, "Ref", TAlphaRender::EncodeObj(pipes, Named(pipes, QStringLiteral("1"))));
    Put(dev, device, "Field", QStringLiteral("ResFlow"));
    TMemTable &o = *M.GetLayer(Full("Model", "Option"))->Sem();
    o.Put(o.ColID(QStringLiteral("ShowFlow")), o.GetKey(0), QStringLiteral("1"), 0);
  }));
  // Every method the model data names is known.
  for (const QString &m : Prompts.Messages)
    EXPECT_FALSE(m.contains("Неизвестное имя метода")) << m.toStdString();
  Form->Actions->UpdateAll();
  EXPECT_TRUE(Form->Actions->Action("BalansReportAction")->isEnabled());
  ASSERT_NO_FATAL_FAILURE(RunToEnd());
  ASSERT_EQ(Form->Context.ReportStep, 3600);

  // Flow calibration: every mean error within the reference's flow tolerance.
  ASSERT_NO_FATAL_FAILURE(Trigger("FlowCalReportAction"));
  const QStringList flow = Tables["Результат Корреляции"];
  ASSERT_EQ(flow.size(), int(std::size(FlowPipes)) + 3) << flow.join('\n').toStdString();
  for (size_t k = 0; k < std::size(FlowPipes); ++k) {
    const QString &row = flow[int(k) + 1];
    EXPECT_EQ(row.section('\t', 0, 1), QLatin1String(FlowPipes[k]) + QStringLiteral("\t3"));
    double tol = 0;
    for (long t : Hours)
      tol += Oracle::ToleranceAt(ref.Times.at(t), false).Flow(ref.Times.at(t).Links.at(FlowPipes[k]).Flow) / 3;
    // and the two decimals of the calculated flow and of the error shown
    EXPECT_LE(Cell(row, 4), tol + 0.01) << row.toStdString();
  }
  EXPECT_EQ(flow.last(), QStringLiteral("Итог:\t1.000"));
  ASSERT_NO_FATAL_FAILURE(Trigger("PressCalReportAction"));
  const QStringList press = Tables["Результат Корреляции"];
  ASSERT_EQ(press.size(), int(std::size(PressJunctions)) + 3) << press.join('\n').toStdString();
  for (int k = 1; k <= int(std::size(PressJunctions)); ++k) {
    double tol = 0;
    for (long t : Hours)
      tol = std::max(tol, Oracle::ToleranceAt(ref.Times.at(t), false).Head);
    EXPECT_LE(Cell(press[k], 4), tol + 0.005) << press[k].toStdString();
  }
  EXPECT_EQ(press.last(), QStringLiteral("Итог:\t9\t1.000"));

  // At one hour the board shows both entries within their errors.
  QSlider *slider = Form->TimeBar->tbTimeBar;
  slider->setValue(1);
  VGLayer *board = Layer("CalGrid");
  board->Visible = true;
  // The template keeps its network layers hidden while they are empty.
  for (const char *name : {"Junction", "Reservoir", "Tank", "Pipe"})
    Layer(name)->Visible = true;
  board->NeedToRepaint = true;
  Form->Render()->Generate();
  const QImage shot = Form->Map->Image->grab().toImage();
  shot.save(TestOutDir() + "/calibration-board.png");
  int green = 0, other = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y) & 0xFFFFFF;
      green += p == 0x80FF80;
      other += p == 0xFF8080 || p == 0x8080FF;
    }
  EXPECT_GT(green, 200) << "no green cells";
  EXPECT_EQ(other, 0) << "a cell out of its error";

  // The device's cache holds the reference flows at the run's moments.
  VGLayer *dev = Layer("Device");
  TMemTable devices;
  for (const char *c : {"TableName", "TimeFld", "ValFld", "Filter", "DTFormat", "UDL", "Mult", "Delta", "LimitMin",
                        "LimitMax", "DeltaDev", "Time", "DevValue"})
    devices.AddCol(QString::fromLatin1(c));
  devices.Add(device);
  const TMainContext &ctx = Form->Context;
  const double day = ctx.StartDay != 0 ? ctx.StartDay : std::floor(double(Form->Calendar->Date()));
  QString times, values;
  for (const auto &[t, at] : ref.Times) {
    // a second early, so that the record's moment finds it whatever the rounding
    times += QString::number(day + (ctx.StartSec + double(t) - 1) / 86400, 'f', 10) + "\r\n";
    values += QString::number(at.Links.at("1").Flow, 'f', 4) + "\r\n";
  }
  devices.Put(devices.ColID("Time"), device, times, 0);
  devices.Put(devices.ColID("DevValue"), device, values, 0);
  ASSERT_EQ(Form->Context.DataManager->Init(&devices, Dir.filePath("net2")), QString());
  for (int p : {1, 2, 30}) {
    slider->setValue(p);
    const QString label = dev->Sem()->Get(dev->Sem()->ColID("Data"), device, -1);
    EXPECT_TRUE(label.startsWith("Q-1\r\n")) << label.toStdString();
    EXPECT_TRUE(label.contains(QStringLiteral("р ~ "))) << p << ": " << label.toStdString();
  }
  // The device's chart: its values in the unit of the flow it measures.
  Form->Calendar->SetDate(int(day));
  Form->Render()->CurrentLayer = dev;
  dev->CurrentID = device;
  ASSERT_NO_FATAL_FAILURE(Trigger("GraphAction"));
  auto *series = Form->pcCenter->currentWidget()->findChild<TfrmSCADA *>();
  ASSERT_NE(series, nullptr) << Prompts.Messages.join('\n').toStdString();
  EXPECT_GT(series->Points().Count(), 10u);
  EXPECT_EQ(series->Chart->chart()->axes(Qt::Vertical).first()->titleText(), QStringLiteral("галлон/мин"));
  QCoreApplication::processEvents();
  // The first label, the day's date and time, is whole like the others.
  const QStringList shown = ShownTexts(series->Chart);
  EXPECT_TRUE(NoneCut(shown)) << shown.join(' ').toStdString();
  EXPECT_FALSE(shown.filter(QRegularExpression(QStringLiteral("\\d{4}.\\d\\d.\\d\\d \\d+:\\d\\d"))).isEmpty())
      << shown.join(' ').toStdString();
  SaveGrab(*Form->pcCenter, QStringLiteral("Net2DeviceChart")); // flows over a day, "галлон/мин" on the value axis
  Form->Context.DataManager->Close();

  // The balance: a point per record.
  ASSERT_NO_FATAL_FAILURE(Trigger("BalansReportAction"));
  auto *frame = Form->pcCenter->currentWidget()->findChild<TBalansReportFrame *>();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Form->pcCenter->tabText(Form->pcCenter->currentIndex()).trimmed(), QStringLiteral("Баланс"));
  EXPECT_EQ(frame->Inflow->count(), Form->Context.RunDataCount);
  EXPECT_EQ(frame->Outflow->count(), Form->Context.RunDataCount);
}

TEST_F(MainFormReports, Net3PumpsMeetTheirReferenceAndItsPipesAreCounted) {
  // The model carries no control by time: the lake pump's hours (open from
  // 1 to 15 h) go into a speed pattern of its own.
  ASSERT_NO_FATAL_FAILURE(Open("Net3", [](TAlphaRender &M) {
    VGLayer *pat = M.GetLayer(Full("Table", "SPattern")), *pumps = M.GetLayer(Full("Model", "Pump"));
    const qint64 row = pat->Sem()->NextID();
    pat->Sem()->Add(row);
    QString hours;
    for (int h = 0; h < 24; ++h)
      hours += (h >= 1 && h < 15 ? "1" : "0") + QStringLiteral("\r\n");
    Put(pat, row, "Name", QStringLiteral("Lake"));
    Put(pat, row, "Data", hours);
    Put(pumps, Named(pumps, QStringLiteral("10")), "Pattern", QString::number(row));
  }));
  // With no results yet the balance is empty, the energy report refused.
  ASSERT_NO_FATAL_FAILURE(Trigger("BalansReportAction"));
  auto *empty = Form->pcCenter->currentWidget()->findChild<TBalansReportFrame *>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Inflow->count(), 0);
  Prompts.Messages.clear();
  ASSERT_NO_FATAL_FAILURE(Trigger("EnergyReportAction"));
  EXPECT_EQ(Prompts.Messages, QStringList{"Расчет не произведен"});

  ASSERT_NO_FATAL_FAILURE(RunToEnd());
  const int records = Form->Context.RunDataCount, step = Form->Context.ReportStep;
  ASSERT_EQ(records, 25);
  Form->TimeBar->tbTimeBar->setValue(4);
  ASSERT_NO_FATAL_FAILURE(Trigger("EnergyReportAction"));
  EXPECT_EQ(Form->Context.TimePosition, 4);
  const QStringList energy = Tables["Отчет по энергии"];
  ASSERT_EQ(energy.size(), 3) << energy.join('\n').toStdString();
  const Oracle::TReference ref = Oracle::LoadReference(TestDataDir() + "/oracle/epanet/ref", "Net3");
  for (int k = 1; k < energy.size(); ++k) {
    const std::string id = energy[k].section('\t', 0, 0).toStdString();
    double power = 0, maxPower = 0, effic = 0, running = 0, kwh = 0, mgal = 0;
    int on = 0;
    for (int r = 0; r < records; ++r) {
      const Oracle::TRefTime &at = ref.Times.at(long(r) * step);
      const Oracle::TPumpRef &p = at.Pumps.at(id);
      power += p.Power / records;
      maxPower = std::max(maxPower, p.Power);
      if (at.Links.at(id).Status != 0) {
        // Efficiency and energy per volume over the hours the pump runs,
        // the volume in millions of gallons as for a GPM network.
        effic += 100 * p.Efficiency;
        kwh += p.Power;
        mgal += std::fabs(at.Links.at(id).Flow) * 60 / 1e6;
        ++on;
      }
      running += at.Links.at(id).Status != 0 ? 100.0 / records : 0;
    }
    effic = on > 0 ? effic / on : 0;
    // 1 per cent, and half of the one decimal shown
    const auto near = [](double Shown, double Ref) { return std::fabs(Shown - Ref) <= 0.01 * std::fabs(Ref) + 0.05; };
    const QString &row = energy[k];
    EXPECT_NEAR(Cell(row, 1), running, 0.05) << row.toStdString();
    EXPECT_TRUE(near(Cell(row, 2), power)) << row.toStdString() << " mean " << power;
    EXPECT_TRUE(near(Cell(row, 3), maxPower)) << row.toStdString() << " max " << maxPower;
    EXPECT_TRUE(near(Cell(row, 4), effic)) << row.toStdString() << " efficiency " << effic;
    if (mgal > 0) {
      EXPECT_NEAR(Cell(row, 5), kwh / mgal, 0.01 * kwh / mgal + 0.0005) << row.toStdString();
    }
  }
  EXPECT_TRUE(energy[0].contains("KWh/m3=KWh/Mgal")) << energy[0].toStdString();

  // The pipes of the input text, and their lengths.
  double length = 0;
  int pipes = 0;
  bool inPipes = false;
  for (const QByteArray &raw : FileBytes(OracleDataDir() + "/epanet/small/Net3.inp").split('\n')) {
    const QString line = QString::fromLatin1(raw).section(';', 0, 0).trimmed();
    if (line.startsWith('['))
      inPipes = line.toUpper() == "[PIPES]";
    else if (inPipes && !line.isEmpty()) {
      length += line.split(QRegularExpression("\\s+")).at(3).toDouble();
      ++pipes;
    }
  }
  ASSERT_EQ(pipes, 117);
  ASSERT_NO_FATAL_FAILURE(Trigger("PipesReportAction"));
  const QStringList table = Tables["Отчет по трубам"];
  ASSERT_FALSE(table.isEmpty());
  EXPECT_EQ(table.last().section('\t', 0, 0), QStringLiteral("Итого"));
  EXPECT_NEAR(Cell(table.last(), 1), length, 0.005);
  EXPECT_EQ(table.last().section('\t', 3, 3), QStringLiteral("117"));
}

TEST_F(MainFormReports, TheBalanceIsAWaterReport) {
  Form->Project().ProgramDir = TestDataDir() + "/../../res/templates";
  Form->NewSewageModel();
  Form->Actions->UpdateAll();
  EXPECT_FALSE(Form->Actions->Action("BalansReportAction")->isEnabled());
  EXPECT_TRUE(Form->Actions->Action("EnergyReportAction")->isEnabled());
  Form->NewWaterModel();
  Form->Actions->UpdateAll();
  EXPECT_TRUE(Form->Actions->Action("BalansReportAction")->isEnabled());
  // The self-tests run on any model, and without one.
  EXPECT_TRUE(Form->Actions->Action("TestNetworkAction")->isEnabled());
}

// Net3 counts in GPM: the property tree says feet and psi beside a
// junction's values, and its pressure chart names its unit on the value axis
// and writes its hours whole, as many as the width shows.
TEST_F(MainFormReports, Net3SaysItsUnitsInTheTreeAndOnTheChartAxes) {
  ASSERT_NO_FATAL_FAILURE(Open("Net3"));
  ASSERT_NO_FATAL_FAILURE(RunToEnd());
  VGLayer *junc = Layer("Junction");
  const qint64 id = Named(junc, QStringLiteral("101"));
  ASSERT_GE(id, 0);
  Form->TimeBar->tbTimeBar->setValue(0);
  ASSERT_TRUE(Form->ShowObjectProperties(junc, id));
  TfrmTreePropEdit *tree = Form->frmTreePropEdit;
  // Each number shows its unit; the editor starts from the bare number.
  const struct {
    const char *Field, *Shown;
  } rows[] = {{"Elevation", "42 фут"}, {"Demand", "189.95 галлон/мин"}, {"Name", "101"}};
  for (const auto &r : rows) {
    const int row = PropertyTreeRow(*tree, QLatin1String(r.Field));
    ASSERT_GE(row, 0) << r.Field;
    EXPECT_EQ(tree->ShownValue(row, 1), QString::fromUtf8(r.Shown)) << r.Field;
  }
  EXPECT_EQ(tree->RowText(PropertyTreeRow(*tree, QStringLiteral("Elevation")), 1), QStringLiteral("42"));
  // The pressure is the engine's psi (EPANET: 44.86 at 0:00).
  const int press = PropertyTreeRow(*tree, QStringLiteral("ResPress"));
  ASSERT_GE(press, 0);
  EXPECT_NEAR(tree->RowText(press, 1).toDouble(), 44.86, 0.05);
  EXPECT_TRUE(tree->ShownValue(press, 1).endsWith(QStringLiteral(" psi"))) << tree->ShownValue(press, 1).toStdString();
  EXPECT_TRUE(tree->ShownValue(PropertyTreeRow(*tree, QStringLiteral("ResHead")), 1).endsWith(QStringLiteral(" фут")));

  Form->ObjectCallbacks->BuildObjectChart(junc, QStringLiteral("ResPress"), id);
  auto *chart = Form->pcCenter->currentWidget()->findChild<TfrmChart *>();
  ASSERT_NE(chart, nullptr);
  QCoreApplication::processEvents(); // the labels follow the laid-out width
  QChart *c = chart->Chart->chart();
  ASSERT_EQ(c->axes(Qt::Vertical).size(), 1);
  EXPECT_EQ(c->axes(Qt::Vertical).first()->titleText(), QStringLiteral("psi"));
  EXPECT_EQ(c->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("Время"));
  EXPECT_EQ(c->series().first()->name(), QStringLiteral("Расчетное давление, psi"));
  // Every hour label drawn is whole ("h:00", none cut to "1..."), and the
  // first hour among them. The test window leaves the chart about 400 pixels
  // beside the property panel: room for three whole labels, not more.
  const QStringList shown = ShownTexts(chart->Chart);
  EXPECT_TRUE(NoneCut(shown)) << shown.join(' ').toStdString();
  const QStringList hours = shown.filter(QRegularExpression(QStringLiteral("^\\d+:00\\x{200B}*$")));
  EXPECT_GE(hours.size(), 3) << shown.join(' ').toStdString();
  EXPECT_TRUE(hours.contains(QStringLiteral("0:00"))) << shown.join(' ').toStdString();
  SaveGrab(*Form, QStringLiteral("Net3UnitsTreeAndChart")); // "psi" on the value axis, whole hours, "фут" in the tree
}

} // namespace
