// The water run with measured values: binding devices through the map
// model, pump pressures, valve settings, demand adaptation, the stop and the
// end call.

#include "CalcTestKit.h"
#include "DeviceTestKit.h"
#include "FailureText.h"
#include "RunTestKit.h"
#include "TestData.h"

#include "calc/CalcLog.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QtEndian>

#include <cmath>

using namespace CalcTest;

namespace {

// A reservoir (1) pumps into junction 2; pipe 20 feeds junction 3, and the
// pressure-reducing valve 30 junction 5. Every junction takes 10 l/s, so the
// pipe carries 20 l/s. Object ids are the engine's names.
const char *Net = R"([JUNCTIONS]
 2 10 10
 3 10 10
 5 5 10
[RESERVOIRS]
 1 0
[PIPES]
 20 2 3 500 300 100
[PUMPS]
 10 1 2 HEAD C1
[VALVES]
 30 3 5 200 PRV 30 0
[CURVES]
 C1 60 80
[TIMES]
 Duration 2:00
 Hydraulic Timestep 1:00
 Report Timestep 1:00
[OPTIONS]
 Units LPS
[END]
)";

constexpr double Day = 45000; // the run's start moment
const QChar Sep(0x08);

QString Full(const char *Name) { return QStringLiteral("Model") + Sep + QLatin1String(Name); }

class TWaterRun : public ::testing::Test {
public:
  QTemporaryDir Dir;
  TAlphaRender Model;
  VGLayer *Junctions = nullptr, *Devices = nullptr, *Pumps = nullptr, *Valves = nullptr, *Pipes = nullptr;
  TDataManager DM;
  TCalcLog Log;

  VGLayer *AddLayer(const char *Name, const QStringList &Columns, std::initializer_list<qint64> Ids) {
    auto *l = new VGLayer(Full(Name) + QStringLiteral("=") + QLatin1String(Name), -1);
    l->Sem()->SetNextIDPtr(Model.NextIDPtr());
    for (const QString &c : Columns)
      l->Sem()->AddCol(c);
    for (qint64 id : Ids)
      l->Sem()->Add(id);
    EXPECT_TRUE(Model.Add(l));
    return l;
  }

  void SetUp() override {
    Model.LoadGroups({QStringLiteral("Model=Модель")});
    Junctions = AddLayer("Junction", {QStringLiteral("AutoDemand")}, {2, 3, 5});
    Pipes = AddLayer("Pipe", {}, {20});
    Pumps = AddLayer("Pump", {}, {10});
    Valves = AddLayer("Valve", {}, {30});
    Devices = AddLayer("Device", {}, {});
    AddDeviceColumns(*Devices->Sem());
  }

  // A manual device measuring Field of an object, with one value from the start on.
  void AddMeasure(qint64 DevID, VGLayer *Layer, qint64 ObjID, const char *Field, double Value) {
    AddDevice(*Devices->Sem(), DevID,
              {{"Ref", TAlphaRender::EncodeObj(Layer, ObjID)},
               {"Field", QString::fromLatin1(Field) + QStringLiteral("=caption")},
               {"Time", QString::number(Day, 'f', 1)},
               {"DevValue", QString::number(Value, 'g', 10)}});
  }

  // Junctions 2 and 3 adapt to the flow device 900 on pipe 20.
  void AdaptToFlow(double Measured) {
    AddMeasure(900, Pipes, 20, "ResFlow", Measured);
    Junctions->Sem()->Put(1, 2, QStringLiteral("900"), -1);
    Junctions->Sem()->Put(1, 3, QStringLiteral("900"), -1);
  }

  std::unique_ptr<TWaterCalc> Prepared(bool WithLog = true) {
    EXPECT_EQ(DM.Init(Devices->Sem(), Dir.filePath(QStringLiteral("p"))), QString());
    auto run = std::make_unique<TWaterCalc>(Day);
    EXPECT_EQ(run->Engine->OpenM(QByteArray(Net)), 0);
    EXPECT_EQ(run->Engine->OpenH(), 0);
    run->EngineLog = WithLog ? &Log : nullptr;
    run->Init(&DM, &Model);
    return run;
  }
};

// A field of record k.
float NodeField(TWaterCalc &Run, const QByteArray &Recs, int K, int Node, TEnumWNodeFld F) {
  const qint64 at = K * Run.Engine->RecordSize() + 8 + 16 * Node + 4 * int(F);
  return qFromLittleEndian<float>(Recs.constData() + at);
}
float LinkField(TWaterCalc &Run, const QByteArray &Recs, int K, int Link, TEnumWLinkFld F) {
  const qint64 at = K * Run.Engine->RecordSize() + 8 + 16 * Run.Engine->NodeCnt() + 32 * Link + 4 * int(F);
  return qFromLittleEndian<float>(Recs.constData() + at);
}

TEST_F(TWaterRun, MeasuredPumpPressureAndValveSetting) {
  AddMeasure(901, Pumps, 10, "StabPress", 40);
  AddMeasure(902, Valves, 30, "Setting", 25);
  auto run = Prepared();
  EXPECT_EQ(run->LinkDev.size(), 2);
  TRunLog ends;
  RunToEnd(*run, ends);
  const QByteArray recs = Records(*run);
  ASSERT_EQ(recs.size(), 3 * run->Engine->RecordSize());
  using L = TEnumWLinkFld;
  for (int k = 0; k < 3; ++k) { // from the first hydraulic time on
    EXPECT_EQ(LinkField(*run, recs, k, 1, L::WL_SCADA_), 40.0f) << k;
    EXPECT_NEAR(LinkField(*run, recs, k, 1, L::WL_Stab), 40.0, 0.01) << k; // the engine holds it
    EXPECT_EQ(LinkField(*run, recs, k, 2, L::WL_SCADA_), 25.0f) << k;
    EXPECT_NEAR(LinkField(*run, recs, k, 2, L::WL_Sett), 25.0, 1e-4) << k;
    EXPECT_TRUE(std::isnan(LinkField(*run, recs, k, 0, L::WL_SCADA_))) << k;
  }
  EXPECT_EQ(Log.Lines().count(QStringLiteral("Set valve setting: 25.00")), 3);
  EXPECT_EQ(ends.Ends, 1);
}

TEST_F(TWaterRun, ValveLineOnlyWithALog) {
  AddMeasure(902, Valves, 30, "Setting", 25);
  auto run = Prepared(false);
  TRunLog ends;
  RunToEnd(*run, ends);
  EXPECT_EQ(Log.Count(), 0);
  EXPECT_NEAR(LinkField(*run, Records(*run), 1, 2, TEnumWLinkFld::WL_Sett), 25.0, 1e-4);
}

struct TAdaptCase {
  const char *Name;
  double Measured;  // l/s on pipe 20, which computes 20 l/s
  bool Adapts;
};

const TAdaptCase AdaptCases[] = {
  {"TwoPercentAbove", 20.4, true},
  {"UnderOnePercent", 20.1, false},
  {"Negative", -25, false},
  {"Zero", 0, false},
};

class TAdaptation : public TWaterRun, public ::testing::WithParamInterface<TAdaptCase> {};

TEST_P(TAdaptation, FollowsMeasuredFlow) {
  const TAdaptCase c = GetParam();
  AdaptToFlow(c.Measured);
  auto run = Prepared();
  TRunLog ends;
  RunToEnd(*run, ends);
  const QByteArray recs = Records(*run);
  ASSERT_EQ(recs.size(), 3 * run->Engine->RecordSize());
  using N = TEnumWNodeFld;
  // The first hydraulic time never adapts.
  for (int j = 0; j < 3; ++j)
    EXPECT_EQ(NodeField(*run, recs, 0, j, N::WN_DemFact), 1.0f);
  const float f1 = NodeField(*run, recs, 1, 0, N::WN_DemFact);
  if (!c.Adapts) {
    EXPECT_EQ(f1, 1.0f);
    EXPECT_EQ(DM.GetDemFactor(0), 1.0f);
    return;
  }
  // 0.01 x (20.4 - 20) on the second step, for the first junction row too.
  EXPECT_NEAR(f1, 1.004, 1e-5);
  EXPECT_NEAR(NodeField(*run, recs, 1, 1, N::WN_DemFact), 1.004, 1e-5);
  EXPECT_EQ(NodeField(*run, recs, 1, 2, N::WN_DemFact), 1.0f);
  EXPECT_NEAR(NodeField(*run, recs, 1, 0, N::WN_Demand), 10.04, 1e-4);
  // The third step compares with the adapted flow: 20.04.
  EXPECT_NEAR(NodeField(*run, recs, 2, 0, N::WN_DemFact), 1.004 + 0.0036, 1e-5);
  EXPECT_NEAR(DM.GetDemFactor(0), 1.0076, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Run, TAdaptation, ::testing::ValuesIn(AdaptCases),
                         [](const ::testing::TestParamInfo<TAdaptCase> &I) { return std::string(I.param.Name); });

TEST_F(TWaterRun, DemandSlotNamesTheLink) {
  AdaptToFlow(20.4);
  auto run = Prepared();
  EXPECT_EQ(DM.GetDemAdopt(0), QStringLiteral("L0=ResFlow"));
}

TEST_F(TWaterRun, StopGivesOneEnd) {
  auto run = Prepared();
  TRunLog ends;
  run->ExtUpdate = nullptr;
  run->FileStream = ResultsFile();
  run->RunDataStartPos = run->FileStream->pos();
  int updates = 0;
  TWaterCalc *r = run.get();
  run->ExtUpdate = [&](int, const QString &, int) {
    ++updates;
    r->StopReq = true;
  };
  run->ExtFinish = [&](const QString &Text) {
    ++ends.Ends;
    ends.EndText = Text;
  };
  run->start();
  while (!run->isFinished())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  run->wait();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(ends.Ends, 1);
  EXPECT_TRUE(ends.EndText.startsWith(QStringLiteral("Время расчета ")));
  EXPECT_EQ(Records(*run).size(), run->Engine->RecordSize());
  EXPECT_FALSE(run->Failed); // stopped, not failed: the window tells no failure
}

// The window reads a reported record through its own handle on the file
// while the run goes on: by then the record must be in the file.
TEST_F(TWaterRun, EachReportedRecordIsInTheFileForAnotherHandle) {
  auto run = Prepared();
  const auto [seen, wanted] = SizesSeenAtProgress(*run, run->Engine->RecordSize());
  ASSERT_GT(seen.size(), 1u);
  EXPECT_EQ(seen, wanted);
}

TEST_F(TWaterRun, FailureIsLoggedBeforeTheEnd) {
  auto run = Prepared();
  TRunLog ends;
  run->ExtFinish = [&](const QString &) {
    ++ends.Ends;
    ends.Counts.push_back(Log.Count());
  };
  run->start(); // no results writer
  while (!run->isFinished())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  run->wait();
  EXPECT_EQ(ends.Ends, 1);
  ASSERT_EQ(ends.Counts.size(), 1u);
  EXPECT_EQ(ends.Counts[0], 1);
  EXPECT_EQ(Log.Lines().value(0), QStringLiteral("Нет файла расчета"));
  EXPECT_TRUE(run->Failed);
}

TEST_F(TWaterRun, BadAutoDemandFailsInit) {
  Junctions->Sem()->Put(1, 3, QStringLiteral("12x"), -1);
  EXPECT_EQ(DM.Init(Devices->Sem(), Dir.filePath(QStringLiteral("p"))), QString());
  TWaterCalc run(Day);
  ASSERT_EQ(run.Engine->OpenM(QByteArray(Net)), 0);
  ASSERT_EQ(run.Engine->OpenH(), 0);
  const QString why = FailureOf([&] { run.Init(&DM, &Model); });
  EXPECT_TRUE(why.contains(QStringLiteral("12x"))) << why.toStdString();
  EXPECT_TRUE(why.contains(QStringLiteral("целым числом"))) << why.toStdString();
  EXPECT_FALSE(run.isRunning());
}

TEST_F(TWaterRun, NoDeviceLayerBindsNothing) {
  AddMeasure(901, Pumps, 10, "StabPress", 40);
  TAlphaRender bare;
  bare.LoadGroups({QStringLiteral("Model=Модель")});
  EXPECT_EQ(DM.Init(Devices->Sem(), Dir.filePath(QStringLiteral("p"))), QString());
  TWaterCalc run(Day);
  ASSERT_EQ(run.Engine->OpenM(QByteArray(Net)), 0);
  ASSERT_EQ(run.Engine->OpenH(), 0);
  run.Init(&DM, &bare);
  EXPECT_TRUE(run.LinkDev.isEmpty());
  TRunLog ends;
  RunToEnd(run, ends);
  EXPECT_TRUE(std::isnan(LinkField(run, Records(run), 0, 1, TEnumWLinkFld::WL_SCADA_)));
}

// A step that runs out of trials is written like any other, so its warning
// must already stand in the run log when its record is written: the log is
// what tells the user which records are not a balanced state. Pumps that
// cannot lift against the zone and a rule opening a pipe at 4:00; with a
// single trial every step runs out, the rule's step included.
TEST_F(TWaterRun, UnbalancedStepIsLoggedBeforeItsRecord) {
  QByteArray text = FileBytes(TestDataDir() + QStringLiteral("/engines/water/oracle/PumpsAgainstHead.inp"));
  const qsizetype end = text.indexOf("[END]");
  ASSERT_GE(end, 0);
  text.insert(end, "[OPTIONS]\n Trials 1\n Unbalanced Continue 1\n");
  EXPECT_EQ(DM.Init(Devices->Sem(), Dir.filePath(QStringLiteral("p"))), QString());
  TAlphaRender bare;
  bare.LoadGroups({QStringLiteral("Model=Модель")});
  TWaterCalc run(Day);
  run.Engine->SetWriteCallback(&Log);
  ASSERT_EQ(run.Engine->OpenM(text), 0);
  ASSERT_EQ(run.Engine->OpenH(), 0);
  run.EngineLog = &Log;
  run.Init(&DM, &bare);
  const QString unbalanced = QStringLiteral("система не сбалансирована");
  std::vector<int> warnedBefore; // warnings in the log as each record is written
  run.FileStream = ResultsFile();
  run.RunDataStartPos = run.FileStream->pos();
  run.ExtUpdate = [&](int, const QString &, int) {
    int n = 0;
    for (const QString &line : Log.Lines())
      n += line.contains(unbalanced) ? 1 : 0;
    warnedBefore.push_back(n);
  };
  TRunLog ends;
  run.ExtFinish = [&](const QString &) { ++ends.Ends; };
  run.start();
  while (!run.isFinished())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  run.wait();
  EXPECT_EQ(ends.Ends, 1);
  EXPECT_FALSE(run.Failed) << Log.Lines().join(QLatin1Char('\n')).toStdString();
  // Nine hourly records, each after its own step's warning.
  ASSERT_EQ(warnedBefore.size(), 9u) << Log.Lines().join(QLatin1Char('\n')).toStdString();
  for (std::size_t k = 0; k < warnedBefore.size(); ++k)
    EXPECT_EQ(warnedBefore[k], int(k) + 1) << "record " << k;
  EXPECT_EQ(Records(run).size(), 9 * run.Engine->RecordSize());
}

} // namespace
