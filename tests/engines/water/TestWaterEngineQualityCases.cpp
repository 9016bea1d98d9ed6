// Water quality on small hand-written networks whose answers are known
// without a reference engine, the same quality over a pushed state as in
// step with the hydraulics, and calls and inputs the library must refuse.

#include "EngineLib.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double LperFT3 = 28.317;

// A reservoir feeding one junction through a 10000 ft pipe of 12 in: the
// demand (cfs) takes the water through it in exactly 10 hours. Extra rows
// follow the pipe (from line 7 on).
std::string OnePipe(const std::string &quality, const std::string &extra) {
  return "[JUNCTIONS]\n J1 0 0.2181661\n"
         "[RESERVOIRS]\n R1 100\n"
         "[PIPES]\n P1 R1 J1 10000 12 100\n"
         + extra +
         "[TIMES]\n Duration 24:00\n Hydraulic Timestep 1:00\n Quality Timestep 0:01\n"
         "[OPTIONS]\n Units CFS\n Quality " + quality + "\n Tolerance 0.0001\n[END]\n";
}

// Runs in step with the hydraulics and gives the node qualities at every
// whole hour (by hour), as the interface gives them; with bySteps the
// quality moves one quality step at a time (ENstepQ) instead of a whole
// hydraulic step (ENnextQ).
std::vector<std::vector<double>> TandemHours(TEngineLib &lib, bool bySteps = false) {
  int nj = 0, nt = 0;
  lib.ENnodes(&nj, &nt);
  std::vector<std::vector<double>> hours;
  EXPECT_EQ(lib.ENopenQ(), 0) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENinitH(0), 0);
  EXPECT_EQ(lib.ENinitQ(0), 0);
  int tstep = 0;
  do {
    int t = 0, qt = 0, qstep = 0;
    EXPECT_LE(lib.ENrunH(&t), 100);
    EXPECT_EQ(lib.ENrunQ(&qt), 0);
    if (t % 3600 == 0) {
      hours.emplace_back(nj + nt);
      lib.ENnodequal(hours.back().data(), nj + nt, nullptr);
    }
    lib.ENnextH(&tstep);
    if (!bySteps) {
      EXPECT_EQ(lib.ENnextQ(&qstep), 0);
      continue;
    }
    // Steps of one minute up to the next hydraulic time, none past it.
    for (int left = 0, n = 0; n < tstep / 60; n++) {
      EXPECT_EQ(lib.ENstepQ(&left), 0);
      EXPECT_EQ(left, 24 * 3600 - (t + 60 * (n + 1)));
    }
  } while (tstep > 0);
  lib.ENcloseQ();
  return hours;
}

std::vector<std::vector<double>> RunText(const std::string &text, bool bySteps = false) {
  TEngineLib lib;
  EXPECT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  return TandemHours(lib, bySteps);
}

TEST(WaterQuality, FirstOrderDecayInPlugFlowIsTheExponential) {
  const auto hours = RunText(OnePipe("Chlorine mg/L", "[QUALITY]\n R1 1.0\n[REACTIONS]\n Global Bulk -1.0\n"));
  ASSERT_EQ(hours.size(), 25u);
  const double expected = std::exp(-1.0 * 10.0 / 24.0);  // 10 hours at -1 per day
  for (int h = 12; h <= 24; h++) EXPECT_NEAR(hours[h][0] / LperFT3, expected, 0.001 * expected) << h;
  // Before the first water arrives the junction holds what the pipe held.
  EXPECT_NEAR(hours[5][0], 0.0, 1e-12);
  EXPECT_NEAR(hours[20][1] / LperFT3, 1.0, 1e-12);  // the reservoir keeps its own
  // Decay that takes more than all of it within one step, and decay by
  // far more than the range of a double over the run: none left, and no
  // NaN or infinity on the way.
  for (const char *bulk : {"-2000", "-1000"}) {
    const auto fast = RunText(OnePipe("Chlorine mg/L", std::string("[QUALITY]\n R1 1.0\n[REACTIONS]\n Global Bulk ") + bulk + "\n"));
    ASSERT_EQ(fast.size(), 25u) << bulk;
    for (int h = 1; h <= 24; h++) {
      EXPECT_TRUE(fast[h][0] >= 0.0 && fast[h][0] < 1e-30) << bulk << " at " << h << ": " << fast[h][0];
    }
  }
}

TEST(WaterQuality, AgeAtADeadEndIsTheTravelTime) {
  const auto hours = RunText(OnePipe("Age", ""));
  ASSERT_EQ(hours.size(), 25u);
  for (int h = 12; h <= 24; h++) EXPECT_NEAR(hours[h][0], 10.0, 1.0 / 60.0) << h;
  // Until then the water that stood in the pipe arrives, as old as the run.
  EXPECT_NEAR(hours[6][0], 6.0, 1.0 / 60.0);
  EXPECT_EQ(hours[20][1], 0.0);
  // Quality step by quality step the same.
  EXPECT_EQ(RunText(OnePipe("Age", ""), true), hours);
}

// A tank of 19635 ft3 (50 ft across, 10 ft of water) that a reservoir of
// chemical 1.0 fills while a junction draws 1 cfs from it.
std::string TankText(const char *model) {
  return std::string("[JUNCTIONS]\n J1 0 1.0\n[RESERVOIRS]\n R1 125\n"
                     "[TANKS]\n T1 100 10 0 30 50 0\n"
                     "[PIPES]\n P1 R1 T1 100 12 100\n P2 T1 J1 100 12 100\n"
                     "[QUALITY]\n R1 1.0\n[MIXING]\n T1 ") + model +
         "\n[TIMES]\n Duration 24:00\n Hydraulic Timestep 0:10\n Quality Timestep 0:01\n"
         "[OPTIONS]\n Units CFS\n Quality Chlorine mg/L\n[END]\n";
}

TEST(WaterQuality, TankOutflowOfCompleteMixingAndFirstInFirstOut) {
  const auto mixed = RunText(TankText("MIXED")), fifo = RunText(TankText("FIFO"));
  ASSERT_EQ(mixed.size(), 25u);
  ASSERT_EQ(fifo.size(), 25u);
  // A mixed tank passes on some of the new water at once; plug flow only
  // the water it held, until that has left.
  EXPECT_GT(mixed[1][0] / LperFT3, 0.05);
  EXPECT_LT(mixed[1][0] / LperFT3, 0.9);
  EXPECT_EQ(fifo[1][0], 0.0);
  EXPECT_EQ(fifo[2][0], 0.0);
  // Once more than all it held has passed (1 cfs for 20 h), plug flow gives
  // only new water; the mixed tank still holds some of the old.
  EXPECT_NEAR(fifo[24][0] / LperFT3, 1.0, 1e-9);
  EXPECT_LT(mixed[24][0] / LperFT3, fifo[24][0] / LperFT3);
  // The junction receives what the tank (node 3, after the reservoir)
  // gives out, a short pipe later.
  EXPECT_NEAR(mixed[24][0], mixed[24][2], 1e-2 * mixed[24][2]);
}

// Three junctions in a row behind a reservoir of chemical c: a set point
// booster at J1, a flow-paced one at J2.
std::string BoosterText(double reservoirQuality) {
  return "[JUNCTIONS]\n J1 0 0\n J2 0 0\n J3 0 0.5\n[RESERVOIRS]\n R1 100\n"
         "[PIPES]\n P1 R1 J1 1000 12 100\n P2 J1 J2 1000 12 100\n P3 J2 J3 1000 12 100\n"
         "[QUALITY]\n R1 " + std::to_string(reservoirQuality) + "\n"
         "[SOURCES]\n J1 SETPOINT 2.0\n J2 FLOWPACED 1.5\n"
         "[TIMES]\n Duration 6:00\n Hydraulic Timestep 1:00\n Quality Timestep 0:05\n"
         "[OPTIONS]\n Units CFS\n Quality Chlorine mg/L\n[END]\n";
}

TEST(WaterQuality, SetPointAndFlowPacedBoosters) {
  struct TRow { double Reservoir, J1, J2; } rows[] = {
    {0.5, 2.0, 3.5},  // below the set point: raised to it
    {3.0, 3.0, 4.5},  // above it: left alone; the flow-paced one always adds
  };
  for (const TRow &r : rows) {
    const auto hours = RunText(BoosterText(r.Reservoir));
    ASSERT_EQ(hours.size(), 7u);
    EXPECT_NEAR(hours[6][0] / LperFT3, r.J1, 1e-9) << r.Reservoir;
    EXPECT_NEAR(hours[6][1] / LperFT3, r.J2, 1e-9) << r.Reservoir;
    EXPECT_NEAR(hours[6][2] / LperFT3, r.J2, 1e-9) << r.Reservoir;
  }
}

// One hydraulic state as the interface gives it and takes it back.
struct TState {
  int Time = 0, Step = 0;
  std::vector<double> Head, Demand, Flow, Setting, Qual, LinkQual;
  std::vector<unsigned char> Status;
};

// Runs in step with the hydraulics and keeps every hydraulic time's state
// and quality.
std::vector<TState> TandemStates(TEngineLib &lib, int nn, int nl) {
  std::vector<TState> states;
  EXPECT_EQ(lib.ENopenQ(), 0);
  EXPECT_EQ(lib.ENinitH(0), 0);
  EXPECT_EQ(lib.ENinitQ(0), 0);
  int tstep = 0;
  do {
    TState s;
    int qt = 0, qstep = 0;
    EXPECT_LE(lib.ENrunH(&s.Time), 100);
    EXPECT_EQ(lib.ENrunQ(&qt), 0);
    s.Head.resize(nn);
    s.Demand.resize(nn);
    s.Qual.resize(nn);
    s.Flow.resize(nl);
    s.Setting.resize(nl);
    s.Status.resize(nl);
    s.LinkQual.resize(nl);
    lib.ENhead(s.Head.data(), nn, nullptr);
    lib.ENdemand(s.Demand.data(), nn, nullptr);
    lib.ENflow(s.Flow.data(), nl, nullptr);
    lib.ENsett(s.Setting.data(), nl, nullptr);
    lib.ENstat(s.Status.data(), nl, nullptr);
    lib.ENnodequal(s.Qual.data(), nn, nullptr);
    lib.ENlinkqual(s.LinkQual.data(), nl, nullptr);
    lib.ENnextH(&tstep);
    EXPECT_EQ(lib.ENnextQ(&qstep), 0);
    s.Step = qstep;
    states.push_back(std::move(s));
  } while (tstep > 0);
  lib.ENcloseQ();
  return states;
}

// Hands a stored state back to the engine as the program's quality pass
// does before each quality step.
void PushState(TEngineLib &lib, const TState &s, int nn, int nl) {
  ASSERT_EQ(lib.ENsethtime(s.Time + s.Step), 0);
  ASSERT_EQ(lib.ENsetqtime(s.Time), 0);
  ASSERT_EQ(lib.ENSetH(s.Head.data(), nn), 0);
  ASSERT_EQ(lib.ENSetD(s.Demand.data(), nn), 0);
  ASSERT_EQ(lib.ENSetQ(s.Flow.data(), nl), 0);
  ASSERT_EQ(lib.ENSetS(s.Status.data(), nl), 0);
  ASSERT_EQ(lib.ENSetK(s.Setting.data(), nl), 0);
  ASSERT_EQ(s.Time == 0 ? lib.initsegs() : lib.reorientsegs(), 0);
}

struct TPushCase {
  const char *Inp;
  int QualCode;
  const char *TraceNode;
  int Start = 0;  // the run's first clock second
};

class TPushedState : public ::testing::TestWithParam<TPushCase> {};

TEST_P(TPushedState, GivesTheQualityOfTheTandemRun) {
  const TPushCase c = GetParam();
  const std::string text = ReadWholeFile(OracleDataDir() + "/epanet/" + c.Inp);
  ASSERT_FALSE(text.empty());
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0);
  ASSERT_EQ(lib.ENopenH(), 0);
  int nj = 0, nt = 0, np = 0, npu = 0, nv = 0;
  lib.ENnodes(&nj, &nt);
  lib.ENlinks(&np, &npu, &nv);
  const int nn = nj + nt, nl = np + npu + nv;
  int trace = 0;
  if (c.TraceNode) {
    ASSERT_EQ(lib.ENgetnodeindex(c.TraceNode, &trace), 0);
  }
  ASSERT_EQ(lib.ENSetQualType(c.QualCode, trace - 1), 0);
  if (c.Start) {
    ASSERT_EQ(lib.ENsethtime(c.Start), 0);
    lib.SetIntVar(WE_VAR_DURATION, c.Start + 24 * 3600);
  }
  const std::vector<TState> states = TandemStates(lib, nn, nl);
  ASSERT_GT(states.size(), 24u);
  lib.ENcloseH();

  // The program's quality pass: each stored state pushed back in turn.
  ASSERT_EQ(lib.ENopenQ(), 0);
  ASSERT_EQ(lib.ENinitQ(0), 0);
  std::vector<double> nq(nn), lq(nl);
  for (const TState &s : states) {
    PushState(lib, s, nn, nl);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (c.QualCode == 1) lib.ratecoeffs();
    int t = -1, tstep = -1;
    ASSERT_EQ(lib.ENrunQ(&t), 0);
    ASSERT_EQ(t, s.Time);
    ASSERT_EQ(lib.ENnodequal(nq.data(), nn, nullptr), 0);
    ASSERT_EQ(lib.ENlinkqual(lq.data(), nl, nullptr), 0);
    for (int i = 0; i < nn; i++) EXPECT_NEAR(nq[i], s.Qual[i], 1e-6 * (1.0 + std::fabs(s.Qual[i]))) << i << " at " << s.Time;
    for (int k = 0; k < nl; k++) EXPECT_NEAR(lq[k], s.LinkQual[k], 1e-6 * (1.0 + std::fabs(s.LinkQual[k]))) << k << " at " << s.Time;
    ASSERT_EQ(lib.ENnextQ(&tstep), 0);
    ASSERT_EQ(tstep, s.Step);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(lib.ENcloseQ(), 0);
}

// A first-in, first-out tank that fills to its top during the run and is
// full when the hydraulics end. The program's quality pass comes after the
// whole hydraulic run, and there the reference engine takes a tank that is
// full at the end of the run as full in every step: a step that fills it
// spills its oldest water. The pushed states must give the reference's
// quality at every node, link and whole hour, not the quality of a run in
// step with the hydraulics, where the tank is still filling.
TEST(TPushedStateFullTank, SpillsTheOldestWaterAsTheReferenceDoes) {
  const std::string text = ReadWholeFile(TestDataDir() + "/engines/water/oracle/FifoTankEndsFull.inp");
  ASSERT_FALSE(text.empty());
  std::map<std::pair<int, std::string>, double> ref;
  for (const std::string &row : CsvRows(TestDataDir() + "/engines/water/oracle/ref-quality/FifoTankEndsFull.quality.csv")) {
    const auto f = Fields(row);
    ref[{std::stoi(f[0]), f[1] + ":" + f[2]}] = std::stod(f[3]);
  }
  ASSERT_FALSE(ref.empty());
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0);
  ASSERT_EQ(lib.ENopenH(), 0);
  int nj = 0, nt = 0, np = 0, npu = 0, nv = 0;
  lib.ENnodes(&nj, &nt);
  lib.ENlinks(&np, &npu, &nv);
  const int nn = nj + nt, nl = np + npu + nv;
  const std::vector<TState> states = TandemStates(lib, nn, nl);
  lib.ENcloseH();

  ASSERT_EQ(lib.ENopenQ(), 0);
  ASSERT_EQ(lib.ENinitQ(0), 0);
  std::vector<double> nq(nn), lq(nl);
  char id[256];
  std::size_t compared = 0;
  for (const TState &s : states) {
    PushState(lib, s, nn, nl);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    lib.ratecoeffs();
    int t = -1, tstep = -1;
    ASSERT_EQ(lib.ENrunQ(&t), 0);
    ASSERT_EQ(lib.ENnodequal(nq.data(), nn, nullptr), 0);
    ASSERT_EQ(lib.ENlinkqual(lq.data(), nl, nullptr), 0);
    auto check = [&](const std::string &key, double v) {
      const auto r = ref.find({s.Time, key});
      if (r == ref.end()) return;
      compared++;
      EXPECT_NEAR(v / LperFT3, r->second, 1e-3) << key << " at " << s.Time;
    };
    for (int i = 0; i < nn; i++) {
      lib.ENgetnodeid(i + 1, id);
      check(std::string("N:") + id, nq[i]);
    }
    for (int k = 0; k < nl; k++) {
      lib.ENgetlinkid(k + 1, id);
      check(std::string("L:") + id, lq[k]);
    }
    ASSERT_EQ(lib.ENnextQ(&tstep), 0);
  }
  EXPECT_EQ(lib.ENcloseQ(), 0);
  EXPECT_EQ(compared, ref.size());
}

const TPushCase PushCases[] = {{"small/Net1.inp", 1, nullptr},
                                {"small/Net1.inp", 2, nullptr},
                                {"small/Net3.inp", 3, "Lake"},
                                {"small/Net2.inp", 1, nullptr, 7200}};

INSTANTIATE_TEST_SUITE_P(Networks, TPushedState, ::testing::ValuesIn(PushCases),
                         [](const ::testing::TestParamInfo<TPushCase> &info) {
                           if (info.param.Start) return std::string("Net2_source_from_two_o_clock");
                           return std::string(info.param.TraceNode ? "Net3_trace" : info.param.QualCode == 1 ? "Net1_chemical" : "Net1_age");
                         });

TEST(WaterQuality, SourcePatternFollowsTheRunClock) {
  // Net2's source at junction 1 (its only inflow) gives 1.0 mg/L times
  // pattern 3; a run that starts at 2:00 starts in the pattern's third
  // period, as the demands do. The quality at a time is what the source
  // gave over the step before it.
  const double pattern3[12] = {.98, 1.02, 1.05, .99, .64, .46, .35, .35, .35, .35, .35, .35};
  TEngineLib lib;
  ASSERT_EQ(lib.Open(ReadWholeFile(OracleDataDir() + "/epanet/small/Net2.inp")), 0);
  ASSERT_EQ(lib.ENopenH(), 0);
  ASSERT_EQ(lib.ENsethtime(7200), 0);
  lib.SetIntVar(WE_VAR_DURATION, 7200 + 8 * 3600);
  int nj = 0, nt = 0, np = 0, npu = 0, nv = 0;
  lib.ENnodes(&nj, &nt);
  lib.ENlinks(&np, &npu, &nv);
  const std::vector<TState> states = TandemStates(lib, nj + nt, np + npu + nv);
  ASSERT_GT(states.size(), 8u);
  ASSERT_EQ(states.front().Time, 7200);
  int checked = 0;
  for (std::size_t i = 1; i < states.size(); i++) {
    const int period = states[i - 1].Time / 3600;
    ASSERT_LT(period, 12);
    EXPECT_NEAR(states[i].Qual[0] / LperFT3, pattern3[period], 1e-6) << states[i].Time;
    checked++;
  }
  EXPECT_GE(checked, 8);
}

TEST(WaterQuality, BadInputIsRefusedWithTheLine) {
  struct TRow {
    const char *Section;  // replaces the [SOURCES] / [REACTIONS] rows
    const char *Word;     // the message names it
  } rows[] = {
    {"[SOURCES]\n J9 CONCEN 1.0\n", "«J9» (строка"},
    {"[SOURCES]\n J1 MASS 1.0 NoSuchPattern\n", "«NoSuchPattern» (строка"},
    {"[REACTIONS]\n Order Wall 2\n", "«2» (строка"},
    {"[REACTIONS]\n Order Sideways 1\n", "«Sideways» (строка"},
    {"[SOURCES]\n J1 CONCEN many\n", "«many» (строка"},
  };
  for (const TRow &r : rows) {
    TEngineLib lib;
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.Open(OnePipe("Chlorine mg/L", r.Section)), 200) << r.Section;
    const std::string msg = JoinedMessages(lib);
    EXPECT_NE(msg.find(r.Word), std::string::npos) << msg;
    EXPECT_NE(msg.find("строка 8"), std::string::npos) << msg;
  }
}

TEST(WaterQuality, CallsOutOfOrderGiveCodes) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  double v[4] = {0, 0, 0, 0};
  int t = 0;
  EXPECT_EQ(lib.ENopenQ(), 102);  // no model
  EXPECT_EQ(lib.ENSetQualType(1, 0), 102);
  ASSERT_EQ(lib.Open(OnePipe("Chlorine mg/L", "[QUALITY]\n R1 1.0\n")), 0);
  EXPECT_EQ(lib.ENopenQ(), 103);  // before ENopenH
  EXPECT_EQ(lib.ENinitQ(0), 105);  // before ENopenQ
  EXPECT_EQ(lib.ENrunQ(&t), 105);
  EXPECT_EQ(lib.ENnextQ(&t), 105);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(lib.ENnodequal(v, 2, nullptr), 105);
  EXPECT_EQ(lib.initsegs(), 105);
  EXPECT_EQ(lib.ENSetQualType(3, 7), 212);   // no such node
  EXPECT_EQ(lib.ENSetQualType(5, 0), 251);   // no such type
  ASSERT_EQ(lib.ENopenH(), 0);
  ASSERT_EQ(lib.ENopenQ(), 0);
  EXPECT_EQ(lib.ENSetQualType(2, 0), 262);   // not while a quality run is open
  EXPECT_EQ(lib.ENrunQ(&t), 105);            // before ENinitQ
  ASSERT_EQ(lib.ENinitQ(0), 0);
  EXPECT_EQ(lib.ENnodequal(nullptr, 2, nullptr), WE_ERR_NULL_POINTER);
  // A pushed NaN is refused and leaves the state as it was.
  const double bad[1] = {std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(lib.ENSetQ(bad, 1), 202);
  // A short push changes only the first elements; a long read fills only
  // the elements there are.
  const double flow[1] = {0.2181661};
  EXPECT_EQ(lib.ENSetQ(flow, 1), 0);
  EXPECT_EQ(lib.initsegs(), 0);
  EXPECT_EQ(lib.ENrunQ(&t), 0);
  v[2] = v[3] = -7.0;
  EXPECT_EQ(lib.ENnodequal(v, 4, nullptr), 0);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_NEAR(v[1], LperFT3, 1e-9);
  EXPECT_EQ(v[2], -7.0);
  EXPECT_FALSE(JoinedMessages(lib).empty());
  EXPECT_EQ(lib.ENcloseQ(), 0);
}

}  // namespace
