// The heat run's thread through the real engine on the run network project,
// with the engine text the heat export writes for it: a day in hour steps,
// scheduled actions, measured values, the stop request and the failures
// that end a run.

#include "DeviceTestKit.h"
#include "HeatTestKit.h"
#include "RunTestKit.h"

#include "calc/CalcLog.h"
#include "calc/DataManager.h"
#include "core/Errors.h"
#include "core/StringList.h"

#include <QtEndian>

#include <cmath>
#include <numeric>

using namespace HeatTest;
using namespace CalcTest;

namespace {

using HN = TEnumHNodeFld;
using HL = TEnumHLinkFld;

constexpr double Day = 45000; // the run's start moment
constexpr int Consumer = 1, Outlet = 2, ValveOutlet = 3, Station = 4; // node positions
constexpr int Pipe = 1, Pump = 2, Valve = 3;                          // link positions
constexpr int SettingItem = 0, DiameterItem = 1; // engine link values: setting, diameter (mm)

class THeatRun : public ::testing::Test {
public:
  THeatProject M;
  TCalcLog Log;
  std::unique_ptr<THeatCalc> Run;
  QByteArray Recs;

  // A manual device measuring Field of an object, with one value from the
  // run's start on.
  QTemporaryDir Dir;
  TDataManager DM;
  void AddDeviceColumns() {
    TMemTable &devices = *M.Dev->Sem();
    for (const char *c : DeviceColumns)
      if (!devices.ColID(QString::fromLatin1(c).section(QLatin1String("\r\n"), 0, 0)))
        devices.AddCol(QString::fromLatin1(c));
  }
  void AddMeasure(qint64 DevID, VGLayer *Layer, qint64 ObjID, const char *Field, double Value) {
    AddDeviceColumns();
    TMemTable &devices = *M.Dev->Sem();
    AddDevice(devices, DevID,
              {{"Ref", TAlphaRender::EncodeObj(Layer, ObjID)},
               {"Field", QLatin1String(Field) + QStringLiteral("=подпись")},
               {"Time", QString::number(Day, 'f', 1)},
               {"DevValue", QString::number(Value, 'g', 10)}});
  }
  void PrepareMeasured() {
    ASSERT_EQ(DM.Init(M.Dev->Sem(), Dir.filePath(QStringLiteral("p"))), QString());
    Prepare(&DM, Day);
  }

  // As the main window prepares a run: create, check, open the engine,
  // HotInit, InitH and the start second.
  void Prepare(TDataManager *DM = nullptr, double Start = 0) {
    Run = std::make_unique<THeatCalc>(M.Model, Start);
    Run->EngineLog = &Log;
    EXPECT_EQ(Run->HeatCheckPrereq()->Count(), 0);
    ASSERT_EQ(Run->Engine->OpenM(ExportedText(M.Model)), 0);
    ASSERT_EQ(Run->Engine->OpenH(), 0);
    Run->HotInit(DM, Start);
    ASSERT_EQ(Run->Engine->InitH(0), 0);
    Run->Engine->SetHtime(Run->Engine->Tstart());
  }
  TRunLog RunAll() {
    TRunLog ends;
    RunToEnd(*Run, ends);
    Run->FileStream->seek(TestHeader.size());
    Recs = Run->FileStream->readAll();
    return ends;
  }
  int Records() const { return int(Recs.size() / Run->RecordSize()); }
  qint32 Head(int K, int Field) const {
    return qFromLittleEndian<qint32>(Recs.constData() + K * Run->RecordSize() + 4 * Field);
  }
  float At(int K, qint64 Offset) const {
    return qFromLittleEndian<float>(Recs.constData() + K * Run->RecordSize() + Offset);
  }
  float Node(int K, int Pos, HN F) const { return At(K, 8 + 48 * (Pos - 1) + 4 * int(F)); }
  float Link(int K, int Pos, HL F) const {
    return At(K, 8 + 48 * qint64(Run->AltNode.size() - 1) + 40 * (Pos - 1) + 4 * int(F));
  }
};

} // namespace

TEST_F(THeatRun, DayInHourSteps) {
  Prepare();
  const TRunLog ends = RunAll();
  ASSERT_EQ(Records(), 25);
  for (int k = 0; k < 25; ++k) {
    EXPECT_EQ(Head(k, 0), k * 3600) << k;
    EXPECT_EQ(Head(k, 1), k < 24 ? 3600 : 1) << k; // no step follows the last
  }
  std::vector<int> counts(25);
  std::iota(counts.begin(), counts.end(), 0);
  EXPECT_EQ(ends.Counts, counts);
  EXPECT_EQ(ends.Minutes.front(), QStringLiteral("0:00"));
  EXPECT_EQ(ends.Minutes[1], QStringLiteral("1:00"));
  EXPECT_EQ(ends.Minutes.back(), QStringLiteral("24:00"));
  EXPECT_EQ(ends.Ends, 1);
  EXPECT_TRUE(ends.EndText.startsWith(QStringLiteral("Время расчета "))) << ends.EndText.toStdString();
  EXPECT_TRUE(Log.Lines().isEmpty()) << Log.Lines().join(QLatin1Char('\n')).toStdString();

  for (int k = 1; k < 25; ++k) {
    SCOPED_TRACE(k);
    // The station holds its 90 degrees; the pump and the valve pass them on;
    // the supply pipe loses heat on its way to the consumer.
    EXPECT_FLOAT_EQ(Node(k, Station, HN::HN_Temp), 90);
    EXPECT_FLOAT_EQ(Node(k, Outlet, HN::HN_Temp), 90);
    EXPECT_FLOAT_EQ(Node(k, ValveOutlet, HN::HN_Temp), 90);
    const float supply = Node(k, Consumer, HN::HN_Temp);
    EXPECT_LT(supply, 90);
    EXPECT_GT(supply, 70);
    // The consumer takes less than its load of 1 and cools the water it
    // returns, which warms the return line on its way back.
    const float power = Node(k, Consumer, HN::HN_Power);
    EXPECT_GT(power, 0.3f);
    EXPECT_LT(power, 1);
    EXPECT_LT(Node(k, Consumer, HN::HN_RTemp), supply - 30);
    EXPECT_GT(Node(k, Station, HN::HN_Power), 0);
    EXPECT_GT(Link(k, Pipe, HL::HL_HeatLoss), 0);
    // Only pipes carry water segments, and so heat losses.
    EXPECT_TRUE(std::isnan(Link(k, Pump, HL::HL_Temp)));
    EXPECT_TRUE(std::isnan(Link(k, Valve, HL::HL_Temp)));
    EXPECT_EQ(Link(k, Valve, HL::HL_HeatLoss), 0);
  }
  // The supply flow runs through the pump, the valve and the pipe.
  EXPECT_GT(Link(1, Pipe, HL::HL_Flow), 5);
  EXPECT_NEAR(Link(1, Valve, HL::HL_Flow), Link(1, Pipe, HL::HL_Flow), 0.01);
  EXPECT_NEAR(Node(1, Consumer, HN::HN_Flow), Link(1, Pipe, HL::HL_Flow), 0.01);
}

TEST_F(THeatRun, ScheduledCloseTakesEffectFromItsTime) {
  THeatModel::SetAll(M.Pipe, 10, {{"FAct", "3"}, {"FActTime", "3600"}});
  Prepare();
  ASSERT_EQ(Run->ActList.size(), 1u);
  EXPECT_EQ(Run->ActList[0].Name, QStringLiteral("00000E10"));
  // Not yet due at 1800; applied once at 3600.
  Run->ApplyScheduledActions(1800);
  EXPECT_EQ(Run->ActList.size(), 1u);
  RunAll();
  ASSERT_EQ(Records(), 25);
  EXPECT_GT(Link(0, Pipe, HL::HL_Flow), 5);
  for (int k = 1; k < 25; ++k)
    EXPECT_EQ(Link(k, Pipe, HL::HL_Flow), 0) << k;
  EXPECT_TRUE(Run->ActList.empty());
}

TEST_F(THeatRun, MeasuredValveSetting) {
  AddMeasure(900, M.Valv, 60, "Setting", 25);
  PrepareMeasured();
  ASSERT_EQ(Run->LinkDev.size(), 1u);
  EXPECT_EQ(Run->LinkDev[0].Name, QStringLiteral("3=Setting"));
  const int valve = Run->AltLink[Valve].FEng;
  // Without a value (no data manager) the setting stays as the text gives it.
  Run->DataManager = nullptr;
  Run->UpdateActiveDev(0);
  EXPECT_EQ(Run->Engine->GetLinkFlt(valve, SettingItem), 0);
  Run->DataManager = &DM;
  Run->UpdateActiveDev(0);
  EXPECT_NEAR(Run->Engine->GetLinkFlt(valve, SettingItem), 25, 1e-4);
}

// A valve on the return line is the engine's "F"+id there, and its plain pipe
// "R"+id carries the supply; the consumer draws water, so the two lines carry
// different flows and a swap of the names shows.
TEST_F(THeatRun, ReturnLineValve) {
  // The template's valve layer has no side column; a user adds it.
  M.Valv->Sem()->AddCol(QStringLiteral("IsOnRev"));
  THeatModel::SetAll(M.Valv, 60, {{"IsOnRev", "1"}});
  THeatModel::SetAll(M.Junc, 2, {{"Demand", "2"}});
  AddMeasure(900, M.Valv, 60, "Setting", 25);
  PrepareMeasured();
  TEpaEngine16 &e = *Run->Engine;
  const int valve = e.LinkIndex(QStringLiteral("F60")), pipe = e.LinkIndex(QStringLiteral("R60"));
  const THeatLink &v = Run->AltLink[Valve];
  EXPECT_TRUE(v.IsOnRev);
  EXPECT_EQ(v.FEng, pipe);
  EXPECT_EQ(v.REng, valve);
  RunAll();
  ASSERT_EQ(Records(), 25);
  // The measured setting reaches the valve, not its pipe.
  EXPECT_NEAR(e.GetLinkFlt(valve, SettingItem), 25, 1e-4);
  for (int k = 1; k < 25; ++k) {
    SCOPED_TRACE(k);
    const float supply = Link(k, Pipe, HL::HL_Flow), ret = Link(k, Pipe, HL::HL_RFlow);
    ASSERT_NEAR(std::fabs(supply) - std::fabs(ret), 2, 0.01);
    EXPECT_NEAR(Link(k, Valve, HL::HL_Flow), supply, 0.01);
    EXPECT_NEAR(Link(k, Valve, HL::HL_RFlow), ret, 0.01);
    EXPECT_NEAR(Link(k, Valve, HL::HL_Sett), 25, 1e-4);
    EXPECT_EQ(Link(k, Valve, HL::HL_Stat), 4); // the valve is active; its pipe would read open (3)
    EXPECT_FLOAT_EQ(Node(k, ValveOutlet, HN::HN_Temp), 90);
    EXPECT_GT(Node(k, Consumer, HN::HN_Power), 0.3f);
  }
}

struct TFlowCase {
  double Measured; // the device reads the return flow negated; the engine computes 30.48 m3/h
  float Factor;
};

class THeatFlowAdaptation : public THeatRun, public ::testing::WithParamInterface<TFlowCase> {};

TEST_P(THeatFlowAdaptation, ConsumerFollowsMeasuredReturnFlow) {
  const TFlowCase c = GetParam();
  AddMeasure(901, M.Pipe, 10, "RResFlow", c.Measured);
  THeatModel::SetAll(M.Junc, 2, {{"AutoFlow", "901"}});
  PrepareMeasured();
  EXPECT_EQ(DM.GetFlowAdopt(0), QStringLiteral("L1=RResFlow"));
  ASSERT_LE(Run->Engine->RunH(false), 100);
  const int m = Run->AltNode[Consumer].MEng;
  Run->UpdateActiveDev(0); // the first step never adapts
  EXPECT_EQ(DM.GetFlowFactor(0), 1);
  Run->UpdateActiveDev(3600);
  EXPECT_FLOAT_EQ(DM.GetFlowFactor(0), c.Factor);
  EXPECT_NEAR(Run->Engine->GetLinkFlt(m, DiameterItem), 35 * c.Factor, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, THeatFlowAdaptation,
                         ::testing::Values(TFlowCase{-40, 1.1f}, TFlowCase{-20, 0.9f}, TFlowCase{-30.5, 1}));

TEST_F(THeatRun, StopRequestEndsAfterItsRecord) {
  Prepare();
  TRunLog ends;
  std::unique_ptr<QIODevice> stream = ResultsFile();
  Run->FileStream = std::move(stream);
  Run->ExtUpdate = [&](int, const QString &, int Count) {
    ends.Counts.push_back(Count);
    if (Count == 2)
      Run->StopReq = true;
  };
  Run->ExtFinish = [&](const QString &) { ++ends.Ends; };
  Run->start();
  while (!Run->isFinished())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  Run->wait();
  EXPECT_EQ(ends.Counts, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ends.Ends, 1);
  EXPECT_EQ(Run->FileStream->size() - TestHeader.size(), 3 * Run->RecordSize());
  EXPECT_EQ(Run->DataManager, nullptr);
}

// The window reads a reported record through its own handle on the file
// while the run goes on: by then the record must be in the file.
TEST_F(THeatRun, EachReportedRecordIsInTheFileForAnotherHandle) {
  Prepare();
  const auto [seen, wanted] = SizesSeenAtProgress(*Run, Run->RecordSize());
  ASSERT_GT(seen.size(), 1u);
  EXPECT_EQ(seen, wanted);
}

TEST_F(THeatRun, FailureIsLoggedBeforeTheEnd) {
  struct TCase {
    const char *Column, *Value, *Message;
  };
  const TCase cases[] = {
      {"Pattern Timestep", "0", "Шаг графика равен нулю"},
      {"TempPatt", "701", "График не содержит значений"}, // a pattern without lines
  };
  THeatModel::Row(M.TPat, 701, {{"Data", ""}});
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Column);
    THeatModel::SetAll(M.Opt, 1, {{c.Column, c.Value}});
    Log.Clear();
    Prepare();
    const TRunLog ends = RunAll();
    EXPECT_EQ(Records(), 0);
    EXPECT_EQ(ends.Ends, 1);
    EXPECT_EQ(Log.Lines(), QStringList{QString::fromUtf8(c.Message)});
    THeatModel::SetAll(M.Opt, 1, {{"Pattern Timestep", "3600"}, {"TempPatt", "700"}});
  }
}

// A weather device that has no values (its database gave nothing) leaves
// the outdoor temperature to the pattern, as if there were no device.
TEST_F(THeatRun, WeatherDeviceWithoutValuesLeavesItToThePattern) {
  Prepare();
  RunAll();
  const QByteArray plain = Recs;
  ASSERT_EQ(Records(), 25);
  AddDeviceColumns();
  AddDevice(*M.Dev->Sem(), 902, {{"Ref", QString()}, {"Field", QString()}});
  THeatModel::SetAll(M.Opt, 1, {{"Weather", "902"}});
  PrepareMeasured();
  ASSERT_EQ(Run->WeatherDevNo, QStringLiteral("0"));
  RunAll();
  EXPECT_FALSE(std::isnan(Node(24, Consumer, HN::HN_Indoor)));
  EXPECT_EQ(Recs, plain);
}

TEST(HeatCreate, MissingTemperaturePatternsAreToldAtCreation) {
  THeatModel m("TPattern");
  try {
    THeatCalc run(m.Model, 0);
    ADD_FAILURE();
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Не найден список температурных графиков."));
  }
}

// A run whose start clock is not on a whole report step: the window names
// record k start + k x step, so that is the moment the record must hold. The
// consumer's demand follows an hourly pattern with a multiplier per hour of
// the day (hour + 1), which tells the moment a record was taken.
struct TClockCase {
  int Start, Duration, Step; // seconds
  int Records;
};

class THeatStartClock : public THeatRun, public ::testing::WithParamInterface<TClockCase> {};

TEST_P(THeatStartClock, RecordKHoldsTheStateAtStartPlusKSteps) {
  const TClockCase c = GetParam();
  VGLayer *dpat = M.Model.GetLayer(Full("Table", "DPattern"));
  ASSERT_NE(dpat, nullptr);
  QStringList hours;
  for (int h = 0; h < 24; ++h)
    hours << QString::number(h + 1);
  const QByteArray data = hours.join(QStringLiteral("\r\n")).toLatin1();
  THeatModel::Row(dpat, 800, {{"Data", data.constData()}});
  THeatModel::SetAll(M.Junc, 2, {{"Demand", "0.5"}, {"Pattern", "800"}});
  const QByteArray start = QByteArray::number(c.Start), duration = QByteArray::number(c.Duration),
                   step = QByteArray::number(c.Step);
  THeatModel::SetAll(M.Opt, 1,
                     {{"Start ClockTime", start.constData()},
                      {"Duration", duration.constData()},
                      {"Report Timestep", step.constData()}});
  Prepare();
  // A start clock of a day or more is the same clock time of the day: the
  // run is as long as asked, not a day longer.
  ASSERT_EQ(Run->Engine->Tstart(), c.Start % 86400);
  const TRunLog ends = RunAll();
  ASSERT_EQ(Records(), c.Records);
  EXPECT_EQ(ends.Ends, 1);
  for (int k = 0; k < c.Records; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Head(k, 0), k * c.Step);
    const int hour = (c.Start + k * c.Step) / 3600 % 24;
    EXPECT_NEAR(Node(k, Consumer, HN::HN_Demand), 0.5 * (hour + 1), 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, THeatStartClock,
                         ::testing::Values(TClockCase{0, 3 * 3600, 3600, 4}, TClockCase{8 * 3600, 2 * 3600, 3600, 3},
                                           TClockCase{8 * 3600 + 1800, 2 * 3600, 3600, 3},
                                           TClockCase{8 * 3600 + 1800, 4 * 3600, 7200, 3},
                                           TClockCase{23 * 3600 + 2700, 3 * 3600, 3600, 4},
                                           TClockCase{24 * 3600, 2 * 3600, 3600, 3},
                                           TClockCase{25 * 3600 + 1800, 3 * 3600, 3600, 4}),
                         [](const ::testing::TestParamInfo<TClockCase> &I) {
                           const TClockCase &c = I.param;
                           return "Start" + std::to_string(c.Start / 3600) + "h" + std::to_string(c.Start % 3600 / 60) +
                                  "m_Step" + std::to_string(c.Step / 3600) + "h_For" +
                                  std::to_string(c.Duration / 3600) + "h";
                         });

// Hydraulic steps shorter than the report step: the water moves and cools
// through every hydraulic step, not only through the one after a report
// time. Pipe 10, widened to 400 mm, holds 12.6 m3, which the 30.5 m3/h take
// about 25 minutes to pass: longer than a hydraulic step and shorter than a
// report step. Its water starts at 20 degrees, so by the first report time
// the station's hot water must have reached the consumer, and a record must
// hold what the run reporting every hydraulic step holds at its time.
struct TStepCase {
  int HydStep, ReportStep; // seconds
};

class THeatReportStep : public THeatRun, public ::testing::WithParamInterface<TStepCase> {
public:
  QByteArray RunWith(int Report) {
    const QByteArray hyd = QByteArray::number(GetParam().HydStep), report = QByteArray::number(Report);
    THeatModel::SetAll(M.Opt, 1,
                       {{"Duration", "7200"}, {"Hydraulic Timestep", hyd.constData()}, {"Report Timestep", report.constData()}});
    Prepare();
    RunAll();
    return Recs;
  }
};

TEST_P(THeatReportStep, RecordsHoldTheStateOfEveryHydraulicStep) {
  const TStepCase c = GetParam();
  THeatModel::SetAll(M.Pipe, 10, {{"Diameter", "400"}, {"StartTemp", "20"}});
  const QByteArray fine = RunWith(c.HydStep);
  const QByteArray coarse = RunWith(c.ReportStep);
  const int per = c.ReportStep / c.HydStep;
  const qint64 size = Run->RecordSize();
  ASSERT_EQ(Records(), 7200 / c.ReportStep + 1);
  ASSERT_EQ(fine.size(), (qint64(Records() - 1) * per + 1) * size);
  for (int k = 0; k < Records(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Head(k, 0), k * c.ReportStep);
    EXPECT_EQ(coarse.mid(k * size, size), fine.mid(k * per * size, size));
  }
  EXPECT_FLOAT_EQ(Node(0, Consumer, HN::HN_Temp), 20);
  EXPECT_GT(Node(1, Consumer, HN::HN_Temp), 80);
  EXPECT_GT(Link(1, Pipe, HL::HL_Temp), 80);
}

INSTANTIATE_TEST_SUITE_P(Cases, THeatReportStep,
                         ::testing::Values(TStepCase{900, 3600}, TStepCase{1200, 3600}, TStepCase{600, 3600},
                                           TStepCase{900, 7200}),
                         [](const ::testing::TestParamInfo<TStepCase> &I) {
                           return "Hyd" + std::to_string(I.param.HydStep) + "_Report" +
                                  std::to_string(I.param.ReportStep);
                         });

// A shunt with a fixed mixing share regulates by the supply water of the last
// step as a flow. With a hydraulic step of 40 minutes under the hour's
// pattern step the steps run 40 and 20 minutes in turn; each flow is the
// volume over its own step, so the mixing settles at 20 % of the flow the
// shunt receives, and not lower from the short steps.
TEST_F(THeatRun, ShuntMixesItsShareOverStepsOfUnequalLength) {
  VGLayer *shunts = M.Model.GetLayer(Full("Model", "Shunt"));
  ASSERT_NE(shunts, nullptr);
  // Junction 2 (at x = 100) passes water on through pipe 11 to shunt 30, and
  // the shunt through pipe 12 to consumer 5.
  THeatModel::Point(shunts, 30, 150, {{"Elevation", "10"}, {"OutputTemp", "70"}, {"FixMix", "20"}});
  THeatModel::Point(M.Junc, 5, 200, {{"Elevation", "10"}, {"HeatReq", "1"}});
  THeatModel::Line(M.Pipe, 11, M.Junc, 2, shunts, 30, {{"Length", "10"}, {"Diameter", "200"}, {"Roughness", "0.1"}},
                   100, 150);
  THeatModel::Line(M.Pipe, 12, shunts, 30, M.Junc, 5, {{"Length", "10"}, {"Diameter", "200"}, {"Roughness", "0.1"}},
                   150, 200);
  THeatModel::SetAll(M.Opt, 1, {{"Hydraulic Timestep", "2400"}, {"Report Timestep", "3600"}});
  Prepare();
  RunAll();
  ASSERT_EQ(Records(), 25);
  constexpr int Shunt = 6, ShuntFeed = 2; // the shunt after the station; pipe 11 after pipe 10
  const float fed = Link(24, ShuntFeed, HL::HL_Flow);
  ASSERT_GT(fed, 10);
  EXPECT_NEAR(Node(24, Shunt, HN::HN_RSett), 0.2f * fed, 0.02f * fed);
  EXPECT_NEAR(Node(24, Shunt, HN::HN_Demand), -Node(24, Shunt, HN::HN_RSett), 1e-4);
}
