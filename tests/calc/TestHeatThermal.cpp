// The thermal step on flows set by hand: flow order, the release of a node
// waiting in a loop, mixing by volume at the start, the no-flow threshold and
// the station's delivery.

#include "HeatTestKit.h"

#include "calc/CalcLog.h"

#include <QBuffer>
#include <QtEndian>

#include <cmath>
#include <numbers>

using namespace HeatTest;

namespace {

// The small model's station 1, junction 2, pipe 10 and pump 20 (on the
// return line), with junctions 3 and 4 and pipes 11, 12, 13 that make the
// ring 2 - 3 - 4 - 2; for the tests that add them, the heat exchanger 40
// from junction 3 to junction 4, and shunt 30 fed from junction 2 by pipe 16
// and feeding junctions 3 and 4 by pipes 14 and 15. Only names matter here:
// the flows are set by hand. Station 5 with pipe 17 to junction 3 feeds the
// ring from its other side for the tests that add them; pipe 18 joins
// station 1 to junction 4, and pipe 19 junction 4 to consumer 6. The heat
// exchanger 41 from junction 3 to junction 7, and pipe 21 from junction 7 to
// consumer 6, make a secondary circuit that no other pipe touches; pipe 22
// joins station 1 to junction 7 for the test that adds it.
const char *LoopText = R"([JUNCTIONS]
 F2 0 0
 F3 0 0
 F4 0 0
 F30 0 0
 F6 0 0
 F7 0 0
 R2 0 0
 R3 0 0
 R4 0 0
 R30 0 0
 R6 0 0
 R7 0 0
[RESERVOIRS]
 F1 0
 F5 0
[PIPES]
 F10 F1 F2 100 200 0.1
 R10 R2 F1 100 200 0.1
 F11 F2 F3 100 200 0.1
 R11 R3 R2 100 200 0.1
 F12 F3 F4 100 200 0.1
 R12 R4 R3 100 200 0.1
 F13 F4 F2 100 200 0.1
 R13 R2 R4 100 200 0.1
 R20 F1 F2 1 1000 0.5
 F40 F3 R3 10 80 0.5
 R40 F4 R4 10 80 0.5
 F14 F30 F3 100 200 0.1
 R14 R3 R30 100 200 0.1
 F15 F30 F4 100 200 0.1
 R15 R4 R30 100 200 0.1
 F16 F2 F30 1 200 0.1
 R16 R30 R2 1 200 0.1
 M2 F2 R2 1 35 0.5 3
 M3 F3 R3 1 35 0.5 3
 F17 F5 F3 100 200 0.1
 R17 R3 F5 100 200 0.1
 F18 F1 F4 100 200 0.1
 R18 R4 F1 100 200 0.1
 F19 F4 F6 100 200 0.1
 R19 R6 R4 100 200 0.1
 M6 F6 R6 1 35 0.5 3
 F41 F3 R3 10 80 0.5
 R41 F7 R7 10 80 0.5
 F21 F7 F6 100 200 0.1
 R21 R6 R7 100 200 0.1
 F22 F1 F7 100 200 0.1
 R22 R7 F1 100 200 0.1
[PUMPS]
 F20 R2 F1 HEAD 1
[CURVES]
 1 20 30
[TIMES]
 Duration 1:00
 Hydraulic Timestep 1:00
 Report Timestep 1:00
[OPTIONS]
 Units CMH
[END]
)";

using HN = TEnumHNodeFld;
constexpr int J2 = 1, J3 = 2, J4 = 3, Station = 4, Shunt = 5; // node positions

class THeatThermal : public ::testing::Test {
public:
  THeatModel M;
  TCalcLog Log;
  std::unique_ptr<THeatCalc> Run;
  QByteArray Recs;

  void SetUp() override {
    THeatModel::Point(M.Junc, 3, 200, {{"Elevation", "0"}});
    THeatModel::Point(M.Junc, 4, 300, {{"Elevation", "0"}});
    THeatModel::Line(M.Pipe, 11, M.Junc, 2, M.Junc, 3, {{"Length", "100"}, {"Diameter", "200"}}, 100, 200);
    THeatModel::Line(M.Pipe, 12, M.Junc, 3, M.Junc, 4, {{"Length", "100"}, {"Diameter", "200"}}, 200, 300);
    THeatModel::Line(M.Pipe, 13, M.Junc, 4, M.Junc, 2, {{"Length", "100"}, {"Diameter", "200"}}, 300, 100);
  }
  void Prepare() {
    Run = std::make_unique<THeatCalc>(M.Model, 0.0);
    Run->EngineLog = &Log;
    ASSERT_EQ(Run->Engine->OpenM(QByteArray(LoopText)), 0);
    ASSERT_EQ(Run->Engine->OpenH(), 0);
    Run->HotInit(nullptr, 0);
    Run->HydStep = Run->ReportStep = 3600; // as the thread takes them at its start
  }
  // Engine flows in m3/h by element name; every other flow is 0.
  void Flows(std::initializer_list<std::pair<const char *, double>> Q) {
    std::fill(Run->Engine->Flow.begin(), Run->Engine->Flow.end(), 0.0);
    for (const auto &[name, q] : Q) {
      const int i = Run->Engine->LinkIndex(QLatin1String(name));
      ASSERT_GE(i, 0) << name;
      Run->Engine->Flow[size_t(i)] = q;
    }
  }
  void Step(int Time, int Dt = 3600) {
    QBuffer b(&Recs);
    b.open(QIODevice::WriteOnly | QIODevice::Append);
    Run->ThermalStep(b, Time, Dt);
  }
  float Node(int Record, int Pos, HN F) const {
    return qFromLittleEndian<float>(Recs.constData() + Record * Run->RecordSize() + 8 + 48 * (Pos - 1) + 4 * int(F));
  }
  void SetDemand(const char *Name, double D) {
    const int i = Run->Engine->NodeIndex(QLatin1String(Name));
    ASSERT_GE(i, 0) << Name;
    Run->Engine->Demand[size_t(i)] = D;
  }
  bool Complete(int Pos) const {
    const THeatNode &n = Run->AltNode[size_t(Pos)];
    return n.FReady == n.FReq && n.RReady == n.RReq;
  }
};

} // namespace

TEST_F(THeatThermal, ChainNeedsNoRelease) {
  THeatModel::SetAll(M.Pipe, 10, {{"StartTemp", "70"}});
  Prepare();
  // Station - pipe 10 - consumer 2 - its return back through pipe 10.
  Flows({{"F10", 36}, {"M2", 36}, {"R10", 36}});
  Step(0);
  Step(3600);
  EXPECT_TRUE(Log.Lines().isEmpty()) << Log.Lines().join(QLatin1Char('\n')).toStdString();
  // The start shows the pipe's water; the next record what the first
  // interval brought: the station's water, cooled by the old pipe water.
  EXPECT_FLOAT_EQ(Node(0, J2, HN::HN_Temp), 70);
  const THeatNode &c = Run->AltNode[J2];
  EXPECT_EQ(c.FReq, 1);
  EXPECT_EQ(c.RReq, 1);
  EXPECT_TRUE(Complete(J2));
  EXPECT_TRUE(Complete(Station));
  EXPECT_EQ(Run->AltNode[Station].Step, 1);
  EXPECT_EQ(c.Step, 2);
  EXPECT_GT(c.FTemp, 85);
  EXPECT_LT(c.FTemp, 90);
  EXPECT_GT(c.FPower, 0);
  EXPECT_LT(c.RTemp, c.FTemp);
  // The return water reaches the station, which mixes it into what it heats.
  EXPECT_LT(Run->AltNode[Station].RTemp, c.FTemp);
  EXPECT_GT(Run->AltNode[Station].RTemp, 5);
}

TEST_F(THeatThermal, SupplyLoopIsReleasedOnce) {
  Prepare();
  // Junction 2 waits for pipe 13, whose water comes round the ring from 2.
  Flows({{"F10", 10}, {"F11", 20}, {"F12", 20}, {"F13", 10}, {"M2", 10}, {"R10", 10}});
  Step(0);
  // (The consumer's load is far beyond its 10 m3/h, which the log says too.)
  EXPECT_EQ(Log.Lines().filter(QStringLiteral("петлю")),
            QStringList{QStringLiteral("Точка расчитана через петлю=") + THeatCalc::ObjectKey(M.Junc, 2)});
  for (int n : {J2, J3, J4})
    EXPECT_TRUE(Complete(n)) << n;
  EXPECT_EQ(Run->AltNode[J2].FReq, 2);
  EXPECT_GT(Run->AltNode[J4].FVol, 0); // the ring carried water on after the release
}

// The same on the return line, as a pump there drives it round the ring:
// junction 2's return waits for pipe 13, whose water comes round from
// junction 2. Junction 2 is released, not station 1, which waits for
// junction 2's water but passes nothing on.
TEST_F(THeatThermal, ReturnLoopIsReleasedOnce) {
  Prepare();
  for (int t : {0, 3600}) {
    Log.Clear();
    Flows({{"F10", 10}, {"M2", 10}, {"R11", -20}, {"R12", -20}, {"R13", -20}, {"R10", 10}});
    Step(t);
    EXPECT_EQ(Log.Lines().filter(QStringLiteral("петлю")),
              QStringList{QStringLiteral("Точка расчитана через петлю=") + THeatCalc::ObjectKey(M.Junc, 2)});
  }
  for (int n : {J2, J3, J4, Station})
    EXPECT_TRUE(Complete(n)) << n;
  for (int n : {J2, J3, J4, Station})
    EXPECT_TRUE(std::isfinite(Node(1, n, HN::HN_RTemp))) << n;
  // The consumer's 10 m3/h and the ring's 20 at junction 2, whose water the
  // ring and station 1 take on.
  const THeatNode &j2 = Run->AltNode[J2];
  EXPECT_FLOAT_EQ(j2.RVol, 30);
  EXPECT_GT(j2.RTemp, 5);
  EXPECT_GT(Run->AltNode[J3].RTemp, 5);
  EXPECT_GT(Run->AltNode[Station].RTemp, 5);
}

// A pump drives the ring 2 - 3 - 4 round, on the supply line or on the
// return line, while no water of station 1 reaches it. The ring's water,
// 60 degrees at the start, keeps going round and cools towards the cold air
// as it would standing still: it is released at junction 2 in every step,
// the first node of the ring, and no record misses a temperature.
TEST_F(THeatThermal, RingNoSourceReachesKeepsItsWater) {
  for (qint64 p : {11, 12, 13})
    THeatModel::SetAll(M.Pipe, p, {{"StartTemp", "60"}, {"RStartTemp", "60"}});
  struct TCase {
    const char *Name;
    bool Supply;
    std::vector<std::pair<const char *, double>> Q;
  };
  const TCase cases[] = {
      {"supply line", true, {{"F11", 20}, {"F12", 20}, {"F13", 20}}},
      {"return line", false, {{"R11", -20}, {"R12", -20}, {"R13", -20}}},
  };
  auto ringMean = [&](int Record, bool Supply) {
    const qint64 links = 8 + 48 * qint64(Run->AltNode.size() - 1);
    float sum = 0;
    for (qint64 p : {11, 12, 13}) {
      const int k = Run->GetAltLink(M.Pipe, p);
      sum += qFromLittleEndian<float>(Recs.constData() + Record * Run->RecordSize() + links + 40 * (k - 1) +
                                      4 * int(Supply ? TEnumHLinkFld::HL_Temp : TEnumHLinkFld::HL_RTemp));
    }
    return sum / 3;
  };
  // The same ring standing still for the hours the cases run.
  Prepare();
  for (int h = 0; h < 4; ++h) {
    Flows({});
    Step(h * 3600);
  }
  const float still = ringMean(3, true);
  ASSERT_FLOAT_EQ(ringMean(3, false), still);
  ASSERT_LT(still, 59);
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Log.Clear();
    Recs.clear();
    Prepare();
    for (int h = 0; h < 4; ++h) {
      Run->Engine->Flow.assign(Run->Engine->Flow.size(), 0.0);
      for (const auto &[name, q] : c.Q)
        Run->Engine->Flow[size_t(Run->Engine->LinkIndex(QLatin1String(name)))] = q;
      Step(h * 3600);
    }
    EXPECT_EQ(Log.Lines(), QStringList(4, QStringLiteral("Точка расчитана через петлю=") +
                                              THeatCalc::ObjectKey(M.Junc, 2)));
    for (int n : {J2, J3, J4}) {
      EXPECT_TRUE(Complete(n)) << n;
      for (int k = 1; k < 4; ++k) {
        const float t = Node(k, n, c.Supply ? HN::HN_Temp : HN::HN_RTemp);
        EXPECT_LT(t, 60) << n << " " << k;
        EXPECT_GT(t, still - 1) << n << " " << k;
      }
    }
    EXPECT_NEAR(ringMean(3, c.Supply), still, 0.2);
  }
}

// The water a released node takes from its pending upstream node is the
// interval's, as all its other inflows are: with a report step of a day over
// an hour's hydraulic step, the loop's water does not outweigh the station's.
TEST_F(THeatThermal, ReleasedLoopWaterWeighsByTheInterval) {
  THeatModel::SetAll(M.Pipe, 10, {{"StartTemp", "80"}});
  for (qint64 p : {11, 12, 13})
    THeatModel::SetAll(M.Pipe, p, {{"StartTemp", "40"}});
  float mixed[2] = {};
  for (int i = 0; i < 2; ++i) {
    Log.Clear();
    Prepare();
    Run->ReportStep = i == 0 ? 3600 : 86400;
    Flows({{"F10", 10}, {"F11", 20}, {"F12", 20}, {"F13", 10}, {"M2", 10}, {"R10", 10}});
    Step(0);
    ASSERT_EQ(Log.Lines().filter(QStringLiteral("петлю")).size(), 1);
    mixed[i] = Run->AltNode[J2].FTemp;
  }
  // Equal flows from pipe 10 and round the ring: halfway between them.
  EXPECT_GT(mixed[0], 45);
  EXPECT_LT(mixed[0], 75);
  EXPECT_FLOAT_EQ(mixed[1], mixed[0]);
}

// A short interval carries little water: 2 m3/h bring 0.00056 m3 in a
// second. The node still mixes it in, so ten minutes of flow carry the
// station's water through a short pipe to the consumer and back to the
// station the same whether they are taken in seconds or in minutes.
TEST_F(THeatThermal, ShortIntervalsCarrySmallFlows) {
  THeatModel::SetAll(M.Pipe, 10, {{"Length", "1"}, {"StartTemp", "40"}, {"RStartTemp", "40"}});
  THeatModel::SetAll(M.Junc, 2, {{"HeatReq", "0.01"}});
  float supply[2] = {}, back[2] = {};
  for (int i = 0; i < 2; ++i) {
    const int dt = i == 0 ? 1 : 60;
    Prepare();
    Run->HydStep = Run->ReportStep = dt;
    for (int t = 0; t < 600; t += dt) {
      Flows({{"F10", 2}, {"M2", 2}, {"R10", 2}});
      Step(t, dt);
    }
    ASSERT_TRUE(Complete(J2)) << dt;
    supply[i] = Run->AltNode[J2].FTemp;
    back[i] = Run->AltNode[Station].RTemp;
  }
  // The pipe's 0.031 m3 went through ten times: the consumer sees the
  // station's 90 degrees, less what the wall and the air took, and sends
  // back what it leaves, above the pipe's 40 degrees of the start.
  EXPECT_GT(supply[0], 85);
  EXPECT_NEAR(supply[0], supply[1], 0.5);
  EXPECT_GT(back[0], 60);
  EXPECT_NEAR(back[0], back[1], 0.5);
}

// A building whose insert is shut takes no heat and cools towards the
// outdoor air with its inertia, also while water passes its junction on to
// the next consumer, as one that no water reaches at all does.
TEST_F(THeatThermal, ConsumerWithItsInsertShutCools) {
  Prepare();
  for (int h = 0; h < 24; ++h) {
    // Junction 2's insert is shut; its supply water goes on to consumer 3.
    Flows({{"F10", 36}, {"F11", 36}, {"M3", 36}, {"R11", 36}, {"R10", 36}});
    Step(h * 3600);
  }
  const THeatNode &shut = Run->AltNode[J2];
  ASSERT_TRUE(Complete(J2));
  EXPECT_EQ(shut.FPower, 0);
  // A day at -10 to -20 degrees outside is the half period of 24 hours: the
  // building lost about half of its 20 degrees' lead on the air.
  EXPECT_LT(shut.FCurIndoor, 5);
  EXPECT_GT(shut.FCurIndoor, -15);
}

TEST_F(THeatThermal, StartTemperaturesMixByFlow) {
  // Pipe 10, still, comes first; then 60 degrees at 10 m3/h through pipe 11
  // (against its drawing) and 80 degrees at 30 m3/h through pipe 13.
  THeatModel::SetAll(M.Pipe, 10, {{"StartTemp", "20"}});
  THeatModel::SetAll(M.Pipe, 11, {{"StartTemp", "60"}});
  THeatModel::SetAll(M.Pipe, 13, {{"StartTemp", "80"}});
  Prepare();
  Flows({{"F11", -10}, {"F13", 30}});
  Step(0);
  EXPECT_FLOAT_EQ(Node(0, J2, HN::HN_Temp), 75);
}

TEST_F(THeatThermal, SmallFlowCountsAsNone) {
  Prepare();
  for (const auto &[q, req] : {std::pair{0.0005, 0}, std::pair{0.002, 1}}) {
    Flows({{"F10", q}});
    Step(0);
    EXPECT_EQ(Run->AltNode[J2].FReq, req) << q;
  }
}

TEST_F(THeatThermal, StationDelivery) {
  struct TCase {
    const char *Name;
    double Flow;    // m3/h out of the station and back
    float Set;      // set temperature
    float MaxPower; // internal unit
    float Temp, Power;
  };
  // 36 m3/h is 0.01 m3/s; the water comes back at 40 degrees.
  const TCase cases[] = {
      {"set temperature below the inlet", 36, 30, 100, 30, 0.01f * (30 - 40)},
      {"power limited", 36, 90, 0.05f, 40 + 50 / 0.5f * 0.05f, 0.05f},
      {"no outflow", 0, 30, 100, 30, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Prepare();
    Flows({{"F10", 36}, {"R10", 36}});
    Step(0);
    THeatNode &s = Run->AltNode[Station];
    s.RTemp = 40;
    s.ResrOutTemp = c.Set;
    s.ResrMaxPower = c.MaxPower;
    Flows({{"F10", c.Flow}, {"R10", c.Flow}});
    Step(3600);
    EXPECT_NEAR(s.FTemp, c.Temp, 1e-4);
    EXPECT_NEAR(s.FPower, c.Power, 1e-6);
  }
}

// A station that keeps a higher pressure than the network's return pushes
// water into the return line: station 5 sends 10 m3/h through pipe 17's
// return side into junction 3, whose water joins junction 2's and goes back
// to station 1. That water is the station's inlet water: all make-up here,
// at 5 degrees, whatever water last came back to it. Every node downstream
// on the return line takes it in, and the records show no missing value.
TEST_F(THeatThermal, StationPushingIntoTheReturnLineFeedsIt) {
  THeatModel::Point(M.Resr, 5, 500, {{"Elevation", "0"}, {"OutputTemp", "90"}, {"MaxPower", "100"}});
  THeatModel::Line(M.Pipe, 17, M.Resr, 5, M.Junc, 3, {{"Length", "100"}, {"Diameter", "200"}}, 500, 200);
  THeatModel::SetAll(M.Pipe, 17, {{"RStartTemp", "60"}});
  Prepare();
  const int second = Run->GetAltNode(M.Resr, 5);
  for (int h = 0; h < 4; ++h) {
    Flows({{"F10", 36}, {"M2", 36}, {"R17", -10}, {"R11", 10}, {"R10", 46}});
    SetDemand("F5", -10);
    SetDemand("F1", 10);
    Step(h * 3600);
  }
  for (int n : {J2, J3, Station, second})
    EXPECT_TRUE(Complete(n)) << n;
  for (int k = 1; k < 4; ++k)
    for (int n : {J2, J3, J4, Station, second}) {
      EXPECT_TRUE(std::isfinite(Node(k, n, HN::HN_Temp))) << k << " " << n;
      EXPECT_TRUE(std::isfinite(Node(k, n, HN::HN_RTemp))) << k << " " << n;
    }
  // Pipe 17's 3.14 m3 of 60 degrees went through in the first hour; since
  // then it brings the make-up water, a little cooled by the cold air.
  const THeatNode &j3 = Run->AltNode[J3], &j2 = Run->AltNode[J2];
  EXPECT_LT(j3.RTemp, 5);
  EXPECT_GT(j3.RTemp, 4);
  EXPECT_FLOAT_EQ(Run->AltNode[size_t(second)].RTemp, 5);
  // Junction 2 mixes the consumer's 36 m3/h with junction 3's 10 by volume,
  // and station 1 takes back what pipe 10 brings of it.
  EXPECT_GT(j2.RTemp, j3.RTemp + 10);
  EXPECT_FLOAT_EQ(j2.RVol, 46);
  EXPECT_LT(Run->AltNode[Station].RTemp, j2.RTemp);
  EXPECT_GT(Run->AltNode[Station].RTemp, j3.RTemp);
}

// A station heats water from its inlet, where the water that came back to
// it (40 degrees) meets the make-up water (5 degrees); what it pushes into
// the return line leaves from there too. Station 5 sends 20 m3/h into the
// supply and 10 into the return line and takes 30 m3/h of make-up: none
// of its inlet water is the 40 degrees', and its power warms 5 degrees.
TEST_F(THeatThermal, StationPushingIntoTheReturnLineHeatsItsMakeUp) {
  struct TCase {
    const char *Name;
    double Pushed;  // m3/h from station 5 into the return line (less: back to it)
    float MaxPower; // internal unit
    float Temp, Power;
  };
  const float g = 20 / 3600.0f; // m3/s into the supply
  const TCase cases[] = {
      {"all its inlet water is make-up", 10, 100, 90, g * (90 - 5)},
      {"power limited", 10, 0.1f, 5 + 0.1f / g, 0.1f},
      {"all its water comes back", -20, 100, 90, g * (90 - 40)},
  };
  THeatModel::Point(M.Resr, 5, 500, {{"Elevation", "0"}, {"OutputTemp", "90"}, {"MaxPower", "100"}});
  THeatModel::Line(M.Pipe, 17, M.Resr, 5, M.Junc, 3, {{"Length", "100"}, {"Diameter", "200"}}, 500, 200);
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Prepare();
    THeatNode &s = Run->AltNode[size_t(Run->GetAltNode(M.Resr, 5))];
    s.ResrMaxPower = c.MaxPower;
    for (int t : {0, 3600}) {
      // Junction 3 passes the supply water on to consumer 2. Pushed water
      // goes from junction 3 to junction 2 and, with the consumer's, back
      // to station 1; else the consumer's water returns to station 5.
      const double back = c.Pushed > 0 ? 20 + c.Pushed : 0;
      Flows({{"F17", 20}, {"F11", -20}, {"M2", 20}, {"R17", -c.Pushed}, {"R11", c.Pushed}, {"R10", back}});
      SetDemand("F5", -20 - c.Pushed);
      s.RTemp = 40;
      Step(t);
    }
    EXPECT_NEAR(s.FTemp, c.Temp, 1e-3);
    EXPECT_NEAR(s.FPower, c.Power, 1e-5);
  }
}

// A station whose output temperature comes from its curve by the outdoor
// temperature alone holds the curve's end values beyond its points, on a
// warm day as on a cold one: a missing value would run through every
// temperature of the network for the rest of the run.
TEST_F(THeatThermal, StationCurveHoldsItsEndsBeyondItsPoints) {
  THeatModel::Row(M.Curve, 501, {{"X", "-30\r\n10"}, {"Y", "95\r\n70"}});
  THeatModel::SetAll(M.Resr, 1, {{"OutputTemp", ""}, {"TempCurv", "501"}});
  for (const auto &[outdoor, supply] : {std::pair{"15", 70.0f}, {"-35", 95.0f}, {"-10", 82.5f}}) {
    SCOPED_TRACE(outdoor);
    THeatModel::SetAll(M.TPat, 700, {{"Data", outdoor}});
    Prepare();
    Recs.clear();
    for (int t : {0, 3600}) {
      Flows({{"F10", 36}, {"M2", 36}, {"R10", 36}});
      Step(t);
    }
    EXPECT_FLOAT_EQ(Node(0, Station, HN::HN_Temp), supply); // the start
    EXPECT_FLOAT_EQ(Run->AltNode[Station].FTemp, supply);
    EXPECT_TRUE(std::isfinite(Run->AltNode[J2].FTemp));
    EXPECT_TRUE(std::isfinite(Run->AltNode[J2].RTemp));
  }
}

// A station whose output temperature comes from its own pattern alone
// shows it from the start, as the check lets such a station start: the
// starting record has no missing value at the station, nor at the junction
// its pump feeds, which starts from the station's water.
TEST_F(THeatThermal, StationPatternGivesTheStartToo) {
  THeatModel::Row(M.TPat, 701, {{"Data", "90\r\n80"}});
  THeatModel::SetAll(M.Resr, 1, {{"OutputTemp", ""}, {"TempPatt", "701"}});
  THeatModel::SetAll(M.Pump, 20, {{"IsOnRev", "0"}});
  Prepare();
  // Pump 20, now on the supply line, feeds junction 2.
  Flows({{"F20", 36}, {"M2", 36}, {"R10", 36}});
  Step(0);
  EXPECT_FLOAT_EQ(Node(0, Station, HN::HN_Temp), 90);
  EXPECT_TRUE(std::isfinite(Node(0, Station, HN::HN_Power)));
  EXPECT_FLOAT_EQ(Node(0, J2, HN::HN_Temp), 90);
}

TEST_F(THeatThermal, HeatExchanger) {
  THeatModel::Line(M.HChg, 40, M.Junc, 3, M.Junc, 4, {{"OutputTemp", "70"}, {"RevPress", "0"}}, 200, 300);
  Prepare();
  Flows({{"F10", 36}, {"F11", 36}});
  Step(0);
  // The primary side takes 36 m3/h from junction 3's supply to its return,
  // the secondary 18 m3/h from junction 4's return (5 degrees, the pipes'
  // start) to its supply, to be heated to 70 degrees.
  Flows({{"F10", 36}, {"F11", 36}, {"F40", 36}, {"R40", -18}});
  Step(3600);
  const THeatNode &p = Run->AltNode[J3], &s = Run->AltNode[J4];
  const float t1 = p.FTemp, need = (70 - 5) * 18.0f, can = (t1 - 5) * 36;
  ASSERT_GT(can, need);
  EXPECT_FLOAT_EQ(s.FTemp, 70);
  EXPECT_FLOAT_EQ(p.RTemp, t1 - (t1 - 5) * need / can);
  EXPECT_FLOAT_EQ(p.FPower, need);
  EXPECT_FLOAT_EQ(s.FPower, -need);
  EXPECT_TRUE(Complete(J3));
  EXPECT_TRUE(Complete(J4));
  EXPECT_TRUE(Log.Lines().isEmpty());

  // Water running back through the primary side exchanges nothing.
  Flows({{"F10", 36}, {"F11", 36}, {"F40", -36}, {"R40", -18}});
  Step(7200);
  EXPECT_EQ(Log.Lines(), QStringList{QStringLiteral("противопоток на первичке=40")});
  EXPECT_EQ(Run->AltNode[J3].FPower, 0);

  // Set to 3 degrees, below the secondary water's 5: heat would have to flow
  // from the secondary water into the hotter primary water, so none passes.
  THeatModel::SetAll(M.HChg, 40, {{"OutputTemp", "3"}});
  Prepare();
  Flows({{"F10", 36}, {"F11", 36}});
  Step(0);
  Flows({{"F10", 36}, {"F11", 36}, {"F40", 36}, {"R40", -18}});
  Step(3600);
  const THeatNode &p3 = Run->AltNode[J3], &s3 = Run->AltNode[J4];
  ASSERT_GT(p3.FTemp, 5);
  EXPECT_FLOAT_EQ(p3.RTemp, p3.FTemp);
  EXPECT_FLOAT_EQ(s3.FTemp, 5);
  EXPECT_EQ(p3.FPower, 0);
  EXPECT_EQ(s3.FPower, 0);
  EXPECT_TRUE(Complete(J3));
  EXPECT_TRUE(Complete(J4));
}

// A station heats, and an exchanger warms, the water that came back to
// them in the last interval. A still return pipe beside them holds other
// water, 5 degrees here, which must not take its place: only a node that no
// return water reaches shows the water of a still pipe.
TEST_F(THeatThermal, StillReturnPipeLeavesTheWaterToHeatAlone) {
  THeatModel::Line(M.HChg, 40, M.Junc, 3, M.Junc, 4, {{"OutputTemp", "70"}, {"RevPress", "0"}}, 200, 300);
  THeatModel::Point(M.Junc, 6, 400, {{"Elevation", "0"}, {"HeatReq", "0.1"}});
  THeatModel::Line(M.Pipe, 18, M.Resr, 1, M.Junc, 4, {{"Length", "100"}, {"Diameter", "200"}}, 0, 300);
  THeatModel::Line(M.Pipe, 19, M.Junc, 4, M.Junc, 6, {{"Length", "100"}, {"Diameter", "200"}}, 300, 400);
  Prepare();
  const int station = Run->GetAltNode(M.Resr, 1), secondary = Run->GetAltNode(M.Junc, 4);
  // The station feeds the exchanger's primary side at junction 3; its
  // secondary side feeds consumer 6 from junction 4; pipe 18 stands still.
  const auto flows = {std::pair{"F10", 36.0}, {"F11", 36}, {"F40", 36}, {"R11", 36}, {"R10", 36},
                      {"R40", -18},           {"F19", 18}, {"M6", 18},  {"R19", 18}};
  Flows(flows);
  Step(0);
  const float stationBack = Run->AltNode[size_t(station)].RTemp, secondaryBack = Run->AltNode[size_t(secondary)].RTemp;
  ASSERT_GT(stationBack, 20);
  ASSERT_GT(secondaryBack, 20);
  Flows(flows);
  Step(3600);
  // 36 m3/h is 0.01 m3/s, heated from the return water to 90 degrees.
  EXPECT_NEAR(Run->AltNode[size_t(station)].FPower, 0.01f * (90 - stationBack), 1e-4);
  // The secondary water, 18 m3/h, is warmed to the set 70 degrees.
  const THeatNode &e = Run->AltNode[size_t(secondary)];
  ASSERT_FLOAT_EQ(e.FTemp, 70);
  EXPECT_NEAR(e.FPower, -(70 - secondaryBack) * 18, 1e-2);
}

// No water reaches the exchanger's primary node, junction 3, while the
// pump of the secondary circuit drives 18 m3/h from junction 4 round
// consumer 6 and back. The exchanger passes the secondary water on as it
// came back, unwarmed, and the circuit is computed as without the primary
// flow alone; no record misses a temperature.
TEST_F(THeatThermal, ExchangerNoWaterReachesPassesTheSecondaryWaterOn) {
  THeatModel::Line(M.HChg, 40, M.Junc, 3, M.Junc, 4, {{"OutputTemp", "70"}, {"RevPress", "0"}}, 200, 300);
  THeatModel::Point(M.Junc, 6, 400, {{"Elevation", "0"}, {"HeatReq", "0.1"}});
  THeatModel::Line(M.Pipe, 19, M.Junc, 4, M.Junc, 6, {{"Length", "100"}, {"Diameter", "200"}}, 300, 400);
  THeatModel::SetAll(M.Pipe, 19, {{"StartTemp", "60"}, {"RStartTemp", "40"}});
  Prepare();
  const int secondary = Run->GetAltNode(M.Junc, 4), consumer = Run->GetAltNode(M.Junc, 6);
  float back = 0;
  for (int h = 0; h < 4; ++h) {
    back = Run->AltNode[size_t(secondary)].RTemp;
    Flows({{"R40", -18}, {"F19", 18}, {"M6", 18}, {"R19", 18}});
    Step(h * 3600);
  }
  for (int n : {J3, secondary, consumer})
    EXPECT_TRUE(Complete(n)) << n;
  for (int k = 1; k < 4; ++k)
    for (int n : {J3, secondary, consumer}) {
      EXPECT_TRUE(std::isfinite(Node(k, n, HN::HN_Temp))) << k << " " << n;
      EXPECT_TRUE(std::isfinite(Node(k, n, HN::HN_RTemp))) << k << " " << n;
    }
  const THeatNode &e = Run->AltNode[size_t(secondary)];
  EXPECT_EQ(Run->AltNode[J3].FPower, 0);
  EXPECT_EQ(e.FPower, 0);
  EXPECT_FLOAT_EQ(e.FTemp, back);
  // The consumer takes heat from the water it gets and sends it back cooler.
  const THeatNode &c = Run->AltNode[size_t(consumer)];
  EXPECT_GT(c.FPower, 0);
  EXPECT_LT(c.RTemp, c.FTemp);
  EXPECT_GT(c.FTemp, 5);
}

// An exchanger's outlets join the other water at their nodes by volume: the
// primary water leaving into junction 3's return beside the water its
// insert lets through, the secondary water leaving into junction 4's supply
// beside what pipe 18 brings from the station.
TEST_F(THeatThermal, ExchangerOutletsMixWithTheOtherWater) {
  THeatModel::Line(M.HChg, 40, M.Junc, 3, M.Junc, 4, {{"OutputTemp", "70"}, {"RevPress", "0"}}, 200, 300);
  THeatModel::Point(M.Junc, 6, 400, {{"Elevation", "0"}, {"HeatReq", "0.1"}});
  THeatModel::Line(M.Pipe, 18, M.Resr, 1, M.Junc, 4, {{"Length", "100"}, {"Diameter", "200"}}, 0, 300);
  THeatModel::Line(M.Pipe, 19, M.Junc, 4, M.Junc, 6, {{"Length", "100"}, {"Diameter", "200"}}, 300, 400);
  Prepare();
  const int secondary = Run->GetAltNode(M.Junc, 4);
  // 9 m3/h pass junction 3's insert (it has no load) and 27 m3/h its
  // exchanger; 18 m3/h of secondary water and 36 m3/h from the station
  // through pipe 18 feed junction 4 and consumer 6.
  const auto flows = {std::pair{"F10", 36.0}, {"F11", 36}, {"M3", 9},  {"F40", 27}, {"R11", 36}, {"R10", 36},
                      {"R40", -18},           {"F18", 36}, {"F19", 54}, {"M6", 54}, {"R19", 54}, {"R18", 36}};
  for (int t : {0, 3600}) {
    Flows(flows);
    Step(t);
  }
  const THeatNode &p = Run->AltNode[J3], &e = Run->AltNode[size_t(secondary)];
  ASSERT_TRUE(Complete(J3));
  ASSERT_TRUE(Complete(secondary));
  // The primary water gave up the exchanged power over its 27 m3/h; the
  // water through the insert kept the supply temperature.
  ASSERT_GT(p.FPower, 0);
  const float primaryOut = p.FTemp - p.FPower / 27;
  EXPECT_NEAR(p.RTemp, (p.FTemp * 9 + primaryOut * 27) / 36, 1e-3);
  // The secondary water leaves at the set 70 degrees; pipe 18 brings the
  // station's 90 degrees, less what its wall and the air took.
  EXPECT_GT(e.FTemp, 70 + (85 - 70) * 36 / 54.0f);
  EXPECT_LT(e.FTemp, 70 + (90 - 70) * 36 / 54.0f);
}

// The secondary flow through an exchanger is all the water it warms; the
// make-up, which the secondary side takes because less water comes back than
// leaves, is part of it, at the make-up temperature of 5 degrees, not more
// water on top of it.
TEST_F(THeatThermal, ExchangerMakeUpIsPartOfTheSecondaryFlow) {
  THeatModel::Line(M.HChg, 40, M.Junc, 3, M.Junc, 4, {{"OutputTemp", "70"}, {"RevPress", "0"}}, 200, 300);
  THeatModel::Point(M.Junc, 6, 400, {{"Elevation", "0"}, {"HeatReq", "0.1"}});
  THeatModel::Line(M.Pipe, 19, M.Junc, 4, M.Junc, 6, {{"Length", "100"}, {"Diameter", "200"}}, 300, 400);
  Prepare();
  const int secondary = Run->GetAltNode(M.Junc, 4);
  // 18 m3/h leave the secondary side for consumer 6, which draws 9 m3/h
  // off and sends 9 m3/h back: the secondary side makes up 9 m3/h.
  const auto flows = {std::pair{"F10", 36.0}, {"F11", 36}, {"F40", 36}, {"R11", 36}, {"R10", 36},
                      {"R40", -18},           {"F19", 18}, {"M6", 9},   {"R19", 9}};
  Flows(flows);
  SetDemand("R4", -9);
  Step(0);
  const float back = Run->AltNode[size_t(secondary)].RTemp;
  ASSERT_GT(back, 20);
  Flows(flows);
  SetDemand("R4", -9);
  Step(3600);
  const THeatNode &e = Run->AltNode[size_t(secondary)];
  ASSERT_FLOAT_EQ(e.FTemp, 70);
  EXPECT_FLOAT_EQ(e.FVol, 18);
  EXPECT_NEAR(e.FPower, -(70 - (back * 9 + 5 * 9) / 18) * 18, 1e-2);
}

// The start record of a secondary circuit: junction 7 has no pipe but the
// one that carries its water away, so its supply comes from exchanger 41
// alone and starts from what the exchanger gives at the start, as a
// station's node starts from what the station delivers. The primary water
// starts at 80 degrees in pipe 11, the secondary water comes back at 40
// through pipe 21.
TEST_F(THeatThermal, ExchangerSecondaryNodeStartsFromWhatTheExchangerGives) {
  struct TCase {
    const char *Name;
    const char *SetTemp; // the exchanger's set temperature
    double Primary;      // m3/h through the primary side
    double Drawn;        // m3/h the consumer draws off (made up at 5 degrees)
    float Expected;
  };
  const TCase cases[] = {
      // 36 m3/h at 80 can warm 18 m3/h from 40 to the set 70.
      {"set temperature reached", "70", 36, 0, 70},
      // 9 m3/h cooling from 80 to 40 give 18 m3/h 20 kelvin.
      {"primary water short", "95", 9, 0, 60},
      // Half the secondary water is make-up at 5 degrees: 18 m3/h at 22.5
      // take what 9 m3/h give from 80 down to 22.5.
      {"make-up", "95", 9, 9, 22.5f + (80 - 22.5f) * 9 / 18},
      // Set below the secondary water's 40 degrees: nothing is exchanged
      // and the secondary water passes as it came back.
      {"set below the secondary water", "30", 36, 0, 40},
  };
  THeatModel::Point(M.Junc, 6, 400, {{"Elevation", "0"}, {"HeatReq", "0.1"}});
  THeatModel::Point(M.Junc, 7, 500, {{"Elevation", "0"}});
  THeatModel::Line(M.HChg, 41, M.Junc, 3, M.Junc, 7, {{"RevPress", "0"}}, 200, 500);
  THeatModel::Line(M.Pipe, 21, M.Junc, 7, M.Junc, 6, {{"Length", "100"}, {"Diameter", "200"}}, 500, 400);
  THeatModel::SetAll(M.Pipe, 11, {{"StartTemp", "80"}});
  THeatModel::SetAll(M.Pipe, 21, {{"StartTemp", "60"}, {"RStartTemp", "40"}});
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    THeatModel::SetAll(M.HChg, 41, {{"OutputTemp", c.SetTemp}});
    Recs.clear();
    Prepare();
    const int secondary = Run->GetAltNode(M.Junc, 7), consumer = Run->GetAltNode(M.Junc, 6);
    const double back = 18 - c.Drawn;
    Flows({{"F10", c.Primary}, {"F11", c.Primary}, {"F41", c.Primary}, {"R11", c.Primary}, {"R10", c.Primary},
           {"R41", -18}, {"F21", 18}, {"M6", back}, {"R21", back}});
    SetDemand("R7", -c.Drawn);
    Step(0);
    ASSERT_FLOAT_EQ(Node(0, J3, HN::HN_Temp), 80);
    EXPECT_NEAR(Node(0, secondary, HN::HN_Temp), c.Expected, 1e-3);
    EXPECT_FLOAT_EQ(Node(0, secondary, HN::HN_RTemp), 40);
    // The consumer's supply starts from the water standing in pipe 21.
    EXPECT_FLOAT_EQ(Node(0, consumer, HN::HN_Temp), 60);
  }
  // Pipe 22 brings another 18 m3/h at 50 degrees: junction 7 starts from
  // both waters by volume.
  THeatModel::SetAll(M.HChg, 41, {{"OutputTemp", "70"}});
  THeatModel::Line(M.Pipe, 22, M.Resr, 1, M.Junc, 7, {{"Length", "100"}, {"Diameter", "200"}}, 0, 500);
  THeatModel::SetAll(M.Pipe, 22, {{"StartTemp", "50"}, {"RStartTemp", "40"}});
  Recs.clear();
  Prepare();
  Flows({{"F10", 36}, {"F11", 36}, {"F41", 36}, {"R11", 36}, {"R10", 36}, {"R41", -18}, {"F22", 18}, {"R22", 18},
         {"F21", 36}, {"M6", 36}, {"R21", 36}});
  Step(0);
  EXPECT_NEAR(Node(0, Run->GetAltNode(M.Junc, 7), HN::HN_Temp), (70 * 18 + 50 * 18) / 36.0f, 1e-3);
}

TEST_F(THeatThermal, ShuntMixesOncePerStep) {
  THeatModel::Point(M.Shnt, 30, 400, {{"Elevation", "0"}, {"OutputTemp", "70"}});
  THeatModel::Line(M.Pipe, 16, M.Junc, 2, M.Shnt, 30, {{"Length", "1"}, {"Diameter", "0"}}, 100, 400);
  THeatModel::Line(M.Pipe, 14, M.Shnt, 30, M.Junc, 3, {{"Length", "100"}, {"Diameter", "200"}}, 400, 200);
  THeatModel::Line(M.Pipe, 15, M.Shnt, 30, M.Junc, 4, {{"Length", "100"}, {"Diameter", "200"}}, 400, 300);
  Prepare();
  const auto flows = {std::pair{"F10", 36.0}, {"F16", 36.0}, {"F14", 20.0}, {"F15", 26.0}};
  Flows(flows);
  Step(0);
  Flows(flows);
  SetDemand("F30", -10); // 10 m3/h of return water mixed into the supply
  Step(3600);
  const THeatNode &s = Run->AltNode[Shunt];
  // Pipe 16 has no diameter, so the shunt receives junction 2's water as it
  // is; that is its direct temperature, mixed once with its return water
  // however many links it feeds.
  EXPECT_FLOAT_EQ(s.FHeatReq, Run->AltNode[J2].FTemp);
  const float w = s.FVol; // m3 in the hour, so m3/h
  EXPECT_NEAR(s.FTemp, (s.FHeatReq * w + s.RTemp * 10) / (w + 10), 1e-4);
  EXPECT_NE(s.FTemp, s.FHeatReq);
}

// Flow turning round in a pipe: the water that entered at one end in the
// last step lies at that end, and is the first to leave there when the flow
// comes back, on the supply side and on the return side alike.
TEST_F(THeatThermal, ReversedFlowLetsOutTheWaterAtItsEnd) {
  THeatModel::Point(M.Resr, 5, 500, {{"Elevation", "0"}, {"OutputTemp", "40"}, {"MaxPower", "100"}});
  THeatModel::Line(M.Pipe, 17, M.Resr, 5, M.Junc, 3, {{"Length", "100"}, {"Diameter", "200"}}, 500, 200);
  THeatModel::SetAll(M.Pipe, 11, {{"StartTemp", "5"}, {"RStartTemp", "5"}});
  Prepare();
  // Half of pipe 11 (200 mm, 100 m) in the hour: junction 2's supply water
  // fills the half at junction 2, and so does its consumer's return water.
  const double half = std::numbers::pi / 2;
  Flows({{"F10", 36}, {"F11", half}, {"M2", half}, {"R11", -half}});
  Step(0);
  const float supply = Run->AltNode[J2].FTemp, back = Run->AltNode[J2].RTemp;
  ASSERT_GT(supply, 60);
  ASSERT_GT(back, 15);
  // Station 5 now feeds junction 3, whose water runs back through pipe 11
  // into junction 2 on both sides.
  Flows({{"F17", half}, {"F11", -half}, {"M3", half}, {"R11", half}});
  Step(3600);
  ASSERT_EQ(Run->AltNode[J2].FReq, 1);
  ASSERT_EQ(Run->AltNode[J2].RReq, 1);
  ASSERT_TRUE(Complete(J2));
  // An hour's heat loss and the cold wall take a few kelvin; the far half
  // of the pipe still holds its 5 degrees.
  EXPECT_NEAR(Run->AltNode[J2].FTemp, supply, 6);
  EXPECT_NEAR(Run->AltNode[J2].RTemp, back, 6);
}
