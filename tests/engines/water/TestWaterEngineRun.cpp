// A water run as the program drives the library: its own input text (8-bit,
// CR LF, every section of its export, a booster pump holding the pressure
// at a junction from a pattern, the head-dependent demand model with the
// junctions' required pressures in [Emitters]), then per step the measured
// values, demands, controls, ENrunH2, the result arrays and the pump values
// that go into a result record, and ENnextH.

#include "EngineLib.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>

namespace {

std::string Booster() { return ReadWholeFile(TestDataDir() + "/engines/water/Booster.inp"); }

// Multipliers of the fixture's demand pattern P7 and pressures of P9, by
// clock hour.
const double P7[24] = {0.5, 0.45, 0.45, 0.5, 0.6, 0.8, 1.1, 1.3, 1.3, 1.2, 1.1, 1.0,
                       1.0, 1.05, 1.1, 1.2, 1.3, 1.5, 1.6, 1.5, 1.3, 1.1, 0.8, 0.6};
double P9(int hour) { return hour < 6 ? 28.0 : (hour < 18 ? 32.0 : 30.0); }

// Head of the fixture's pump curve (0, 60), (50, 50), (100, 30) at speed s:
// the power function through the three points, h = 60 - b q^c.
double CurveHead(double q, double s) {
  const double c = std::log(30.0 / 10.0) / std::log(2.0), b = 10.0 / std::pow(50.0, c);
  return s * s * 60.0 - b * std::pow(s, 2.0 - c) * std::pow(q, c);
}

struct TModel {
  int Nodes = 0, Links = 0, Pipes = 0;
  int Index(TEngineLib &lib, const char *id, bool link) {
    int i = 0;
    (link ? lib.ENgetlinkindex : lib.ENgetnodeindex)(id, &i);
    return i - 1;
  }
};

TEST(WaterEngineRun, ProgramTextHoldsPressureAndCutsDemandsAtLowPressure) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(Booster()), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  // The default pattern is given by a name that no pattern has.
  EXPECT_NE(JoinedMessages(lib).find("«Суточный» не найден"), std::string::npos) << JoinedMessages(lib);
  int nj = 0, nt = 0, np = 0, npu = 0, nv = 0;
  lib.ENnodes(&nj, &nt);
  lib.ENlinks(&np, &npu, &nv);
  ASSERT_EQ(nj, 8);
  ASSERT_EQ(nt, 2);
  ASSERT_EQ(npu, 1);
  const int nn = nj + nt, nl = np + npu + nv;
  TModel m;
  const int held = m.Index(lib, "5", false), high = m.Index(lib, "8", false), j3 = m.Index(lib, "3", false);
  const int inlet = m.Index(lib, "1", false), outlet = m.Index(lib, "2", false);
  const int pumpLink = m.Index(lib, "20", true);
  ASSERT_EQ(pumpLink, np);
  EXPECT_EQ(lib.ENGetPumpInt(0, 6), held + 1);  // the held junction, 1-based
  EXPECT_EQ(lib.ENGetPumpInt(0, 0), pumpLink + 1);

  // The run starts at the options' start clock time 6:00.
  const int tstart = lib.GetIntVar(0);
  ASSERT_EQ(tstart, 6 * 3600);
  lib.ENsethtime(tstart);
  ASSERT_EQ(lib.ENinitH(0), 0);
  std::vector<double> press(nn), head(nn), demand(nn), flow(nl), sett(nl);
  std::vector<unsigned char> stat(nl);
  int steps = 0, tstep = 0;
  do {
    const int clock = lib.GetIntVar(8);
    const int hour = (clock / 3600) % 24;
    // From 20:00 a measured pressure replaces the pattern.
    const bool measured = clock >= 20 * 3600;
    if (measured) lib.SetPumpPress(pumpLink, 33.5);
    lib.demands();
    lib.controls();
    int t = 0;
    const int code = lib.ENrunH2(&t);
    ASSERT_LE(code, 100) << JoinedMessages(lib);
    lib.ENpress(press.data(), nn, nullptr);
    lib.ENhead(head.data(), nn, nullptr);
    lib.ENdemand(demand.data(), nn, nullptr);
    lib.ENflow(flow.data(), nl, nullptr);
    lib.ENsett(sett.data(), nl, nullptr);
    lib.ENstat(stat.data(), nl, nullptr);
    SCOPED_TRACE("clock " + std::to_string(clock));

    // The pump holds the junction's pressure (what a result record stores
    // as the pump's held pressure) within 1 cm.
    const double target = measured ? 33.5 : P9(hour);
    const int v = lib.ENGetPumpInt(0, 6);
    ASSERT_GT(v, 0);
    EXPECT_NEAR(press[v - 1], target, 0.01);
    EXPECT_NEAR(lib.GetPumpVal(0, 0), target, 1e-9);
    EXPECT_EQ(stat[pumpLink], 4);  // regulating
    // Its setting is the speed at which its curve gives the head it adds.
    const double s = sett[pumpLink], q = flow[pumpLink], dh = head[outlet] - head[inlet];
    EXPECT_GT(s, 0.1);
    EXPECT_LT(s, 1.0);
    EXPECT_NEAR(CurveHead(q, s), dh, 0.01);
    // Power is the water power over the efficiency (kW; 1 cm and 0.2 % for
    // the engine's unit constants).
    const double kw = lib.GetPumpVal(0, 1), eff = lib.GetPumpVal(0, 2);
    EXPECT_GT(eff, 1.0);
    EXPECT_LE(eff, 100.0);
    EXPECT_NEAR(kw, 9.81 * q / 1000.0 * dh / (eff / 100.0), 0.002 * kw);

    // Head-dependent demands: junction 3 has its pressure above the
    // required 20 m and gets its full demand; the house on the hill gets
    // its demand times the square root of pressure over required pressure.
    const double full3 = 3.0 * P7[hour], full8 = 2.0 * P7[hour];
    ASSERT_GT(press[j3], 20.0);
    EXPECT_NEAR(demand[j3], full3, 1e-3);
    ASSERT_GT(press[high], 0.0);
    ASSERT_LT(press[high], 20.0);
    EXPECT_NEAR(demand[high], full8 * std::sqrt(press[high] / 20.0), 0.01);
    EXPECT_LT(demand[high], 0.9 * full8);
    steps++;
    ASSERT_EQ(lib.ENnextH(&tstep), 0);
  } while (tstep > 0);
  EXPECT_GE(steps, 25);
  EXPECT_EQ(lib.GetIntVar(8), 30 * 3600 + 1);
  // Energy over the run: pump hours and kWh add up.
  EXPECT_NEAR(lib.ENGetPumpEnergy(0, 0), 24.0, 1e-9);
  EXPECT_GT(lib.ENGetPumpEnergy(0, 3), 0.0);
  EXPECT_EQ(lib.ENcloseH(), 0);
}

// A tank 1 ft across, full or empty for much of the day, behind which a
// zero-demand dead end carries only rounding-sized flows: a net flow below
// the zero flow leaves its level exactly where it was, step after step.
TEST(WaterEngineRun, TankWithoutNetFlowKeepsItsLevel) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  const std::string text = ReadWholeFile(TestDataDir() + "/engines/water/oracle/TinyTankDeadEnd.inp");
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  int nj = 0, nt = 0;
  lib.ENnodes(&nj, &nt);
  const int nn = nj + nt;
  int tank = 0;
  ASSERT_EQ(lib.ENgetnodeindex("T1", &tank), 0);
  tank--;
  ASSERT_EQ(lib.ENinitH(0), 0);
  std::vector<double> head(nn), demand(nn);
  double restingHead = -1.0;  // head of the last step without net flow, or -1
  int rests = 0, tstep = 0;
  do {
    int t = 0;
    ASSERT_LE(lib.ENrunH(&t), 100);
    lib.ENhead(head.data(), nn, nullptr);
    lib.ENdemand(demand.data(), nn, nullptr);
    if (restingHead >= 0.0) {
      EXPECT_EQ(head[tank], restingHead) << "at " << t;
      rests++;
    }
    // 1e-4 GPM lies well inside the zero flow (1e-6 cfs, 4.5e-4 GPM).
    restingHead = std::fabs(demand[tank]) < 1e-4 ? head[tank] : -1.0;
    ASSERT_EQ(lib.ENnextH(&tstep), 0);
  } while (tstep > 0);
  EXPECT_GT(rests, 5);
  lib.ENcloseH();
}

// The hydraulics of an opened network from the start, step by step: check
// gets each time with its heads and flows; times takes the times.
void EachStep(TEngineLib &lib, int nodes, int links, std::vector<int> &times,
              const std::function<void(int, const std::vector<double> &, const std::vector<double> &)> &check) {
  ASSERT_EQ(lib.ENinitH(0), 0);
  std::vector<double> head(static_cast<std::size_t>(nodes)), flow(static_cast<std::size_t>(links));
  int tstep = 0;
  do {
    int t = 0;
    ASSERT_LE(lib.ENrunH(&t), 100);
    times.push_back(t);
    lib.ENhead(head.data(), nodes, nullptr);
    lib.ENflow(flow.data(), links, nullptr);
    check(t, head, flow);
    ASSERT_EQ(lib.ENnextH(&tstep), 0);
  } while (tstep > 0);
}

// A tank whose top level (65 ft + 5.9 ft above a bottom at 3.3 ft) its full
// volume gives back a last bit short of. The reference engine then never
// counts it as full: the pipe that fills it stays open and carries on what
// the reservoir can push (1020.469 GPM at a head of 86.315 ft at J1), while
// the volume stays clamped at the top. The same arithmetic here gives the
// same answers; a tank whose level does reach its top closes that pipe
// (CTOWN-NoControls, FullTankDeadEnd).
TEST(WaterEngineRun, FullTankLevelAsTheReferenceWorksItOut) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  const std::string text =
      "[JUNCTIONS]\n J1 40 50\n[RESERVOIRS]\n R1 120\n[TANKS]\n T1 65 4.0 3.3 5.9 20 0\n"
      "[PIPES]\n P1 R1 J1 1000 8 100\n P2 J1 T1 500 8 100\n"
      "[TIMES]\n Duration 6:00\n Hydraulic Timestep 1:00\n[OPTIONS]\n Units GPM\n[END]\n";
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  int tank = 0, fill = 0, junction = 0;
  ASSERT_EQ(lib.ENgetnodeindex("T1", &tank), 0);
  ASSERT_EQ(lib.ENgetnodeindex("J1", &junction), 0);
  ASSERT_EQ(lib.ENgetlinkindex("P2", &fill), 0);
  int full = 0;
  std::vector<int> times;
  EachStep(lib, 3, 2, times, [&](int t, const std::vector<double> &head, const std::vector<double> &flow) {
    if (head[tank - 1] >= 70.9 - 1e-9) {
      full++;
      EXPECT_LT(head[tank - 1], 70.9) << "at " << t;
      EXPECT_NEAR(flow[fill - 1], 1020.469, 1e-3) << "at " << t;
      EXPECT_NEAR(head[junction - 1], 86.3147, 1e-4) << "at " << t;
    }
  });
  // The tank fills at 257 s; the reference's times follow.
  EXPECT_EQ(times, (std::vector<int>{0, 257, 3600, 7200, 10800, 14400, 18000, 21600}));
  EXPECT_EQ(full, 7);
  lib.ENcloseH();
}

// A tank draining at a steady 1 cfs into J1 holds 5000.36 ft3 above its
// bottom (25.232 ft across, 10 ft): it is empty at 5000.36 s, a step that
// rounds to 5000 s and leaves a third of a second's water in it. That tank is
// empty: its pipe closes and the reservoir behind the check valve feeds J1.
// (Left open it would go on giving 1 cfs it has not got until 7200 s.)
TEST(WaterEngineRun, TankLeftLessThanASecondAboveEmptyIsEmpty) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  const std::string text =
      "[JUNCTIONS]\n J1 0 1\n[RESERVOIRS]\n R1 50\n[TANKS]\n T1 100 10 0 20 25.232 0\n"
      "[PIPES]\n P1 T1 J1 1000 12 100\n P2 R1 J1 1000 12 100 0 CV\n"
      "[TIMES]\n Duration 3:00\n Hydraulic Timestep 1:00\n[OPTIONS]\n Units CFS\n[END]\n";
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  int tank = 0, fromTank = 0, fromReservoir = 0;
  ASSERT_EQ(lib.ENgetnodeindex("T1", &tank), 0);
  ASSERT_EQ(lib.ENgetlinkindex("P1", &fromTank), 0);
  ASSERT_EQ(lib.ENgetlinkindex("P2", &fromReservoir), 0);
  std::vector<int> times;
  EachStep(lib, 3, 2, times, [&](int t, const std::vector<double> &head, const std::vector<double> &flow) {
    if (t < 5000) {
      EXPECT_NEAR(flow[fromTank - 1], 1.0, 1e-5) << "at " << t;
      EXPECT_GT(head[tank - 1], 100.0) << "at " << t;
    } else {
      EXPECT_EQ(head[tank - 1], 100.0) << "at " << t;
      EXPECT_EQ(flow[fromTank - 1], 0.0) << "at " << t;
      EXPECT_NEAR(flow[fromReservoir - 1], 1.0, 1e-5) << "at " << t;
    }
  });
  EXPECT_EQ(times, (std::vector<int>{0, 3600, 5000, 7200, 10800}));
  lib.ENcloseH();
}

// A pattern that starts an hour in, with periods of 45 min: they change at
// 1:00 + 45 min·n of pattern time, so at 0:30, 1:15, 2:00, 2:45 of the run.
// Every step ends there, and J1 draws its period's multiplier for the whole
// step. (Counting the next period from the run's time instead skips the
// change at 0:30 and keeps the first multiplier until 0:45.)
TEST(WaterEngineRun, PatternPeriodsCountFromThePatternStart) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  const std::string text =
      "[JUNCTIONS]\n J1 0 10 P\n[RESERVOIRS]\n R1 100\n[PIPES]\n P1 R1 J1 1000 12 100\n"
      "[PATTERNS]\n P 1 2 3 4\n"
      "[TIMES]\n Duration 3:00\n Hydraulic Timestep 1:00\n Pattern Timestep 0:45\n Pattern Start 1:00\n"
      " Report Timestep 1:00\n[OPTIONS]\n Units GPM\n[END]\n";
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  std::vector<int> times;
  EachStep(lib, 2, 1, times, [&](int t, const std::vector<double> &, const std::vector<double> &flow) {
    const double multiplier[] = {1, 2, 3, 4};
    EXPECT_NEAR(flow[0], 10.0 * multiplier[(t + 3600) / 2700 % 4], 1e-6) << "at " << t;
  });
  EXPECT_EQ(times, (std::vector<int>{0, 1800, 3600, 4500, 7200, 9900, 10800}));
  lib.ENcloseH();
}

// A constant-power pump's power is in kW where flows are metric and in hp
// otherwise; either way it lifts what it delivers by power / (ρ g Q):
// 10 kW at 20 L/s by 51.0 m, 10 hp at 300 GPM by 131.9 ft.
TEST(WaterEngineRun, ConstantPowerPumpLiftsByItsPowerOverItsFlow) {
  struct TCase {
    const char *Units;
    double Demand, Lift;
  };
  for (const TCase &c : {TCase{"LPS", 20.0, 51.008}, TCase{"GPM", 300.0, 131.867}}) {
    TEngineLib lib;
    ASSERT_TRUE(lib.Loaded());
    const std::string text = std::string("[JUNCTIONS]\n J1 0 ") + std::to_string(c.Demand) +
                             "\n[RESERVOIRS]\n R1 10\n[PUMPS]\n U1 R1 J1 POWER 10\n"
                             "[TIMES]\n Duration 0\n[OPTIONS]\n Units " + c.Units + "\n[END]\n";
    ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
    ASSERT_EQ(lib.ENopenH(), 0);
    std::vector<int> times;
    EachStep(lib, 2, 1, times, [&](int, const std::vector<double> &head, const std::vector<double> &flow) {
      EXPECT_NEAR(flow[0], c.Demand, 1e-6) << c.Units;
      EXPECT_NEAR(head[0] - 10.0, c.Lift, 2e-3) << c.Units;
    });
    EXPECT_EQ(times, std::vector<int>{0}) << c.Units;
    lib.ENcloseH();
  }
}

// The pressure units of a text are the ones it names, whatever its flow
// units: a valve setting in psi in a network in litres per second holds
// that many psi. Emitter coefficients stay per psi or per metre by the unit
// system. The PRV's setting is 50 ft of water in the text's pressure unit
// (the reservoir is at 100 m or ft); E, on a short wide pipe from the
// reservoir, lets out K sqrt(p) with p in psi or metres.
TEST(WaterEngineRun, PressureUnitsAreTheTextsWhateverTheFlowUnits) {
  constexpr double MperFT = 0.3048, PSIperFT = 0.4333, KPAperPSI = 6.895, BARperPSI = 0.068948;
  struct TCase {
    const char *Units, *Pressure;
    double PerFoot;  // pressure units per foot of water
  };
  const TCase cases[] = {{"LPS", "PSI", PSIperFT},         {"LPS", "KPA", KPAperPSI * PSIperFT},
                         {"CMH", "FEET", 1.0},             {"LPS", nullptr, MperFT},
                         {"GPM", "METERS", MperFT},        {"GPM", "BAR", BARperPSI * PSIperFT},
                         {"GPM", nullptr, PSIperFT}};
  for (const TCase &c : cases) {
    const bool si = std::string(c.Units) != "GPM";
    const std::string name = std::string(c.Units) + " " + (c.Pressure ? c.Pressure : "-");
    TEngineLib lib;
    ASSERT_TRUE(lib.Loaded());
    const double setting = 50.0 * c.PerFoot;
    const std::string text = std::string("[JUNCTIONS]\n A 0 0\n B 0 1\n E 0 0\n[RESERVOIRS]\n R 100\n") +
                             "[PIPES]\n P R A 10 300 130\n Q R E 1 1000 130\n[VALVES]\n V A B 300 PRV " +
                             std::to_string(setting) + "\n[EMITTERS]\n E 0.5\n[TIMES]\n Duration 0\n"
                             "[OPTIONS]\n Units " + c.Units + "\n" +
                             (c.Pressure ? std::string(" Pressure ") + c.Pressure + "\n" : std::string()) + "[END]\n";
    ASSERT_EQ(lib.Open(text), 0) << name << JoinedMessages(lib);
    ASSERT_EQ(lib.ENopenH(), 0) << name;
    ASSERT_EQ(lib.ENinitH(0), 0) << name;
    int t = 0;
    ASSERT_LE(lib.ENrunH(&t), 100) << name << JoinedMessages(lib);
    // Heads come in metres or feet by the unit system.
    const double headPerFoot = si ? MperFT : 1.0;
    EXPECT_NEAR(lib.ENGetNodeValue(1, 10), 50.0 * headPerFoot, 1e-3) << name;
    EXPECT_NEAR(lib.ENGetNodeValue(1, 11), setting, 1e-3) << name;
    const double feet = lib.ENGetNodeValue(2, 10) / headPerFoot;
    const double emitterPressure = si ? feet * MperFT : feet * PSIperFT;
    // Within the trials' accuracy: the emitter flow follows its head a trial late.
    const double emitterFlow = 0.5 * std::sqrt(emitterPressure);
    EXPECT_NEAR(lib.ENGetNodeValue(2, 9), emitterFlow, 1e-4 * emitterFlow) << name;
    lib.ENcloseH();
  }
}

// A positional valve loses by the setting it has now: moved from 83.1 % to
// 50.2 % open by a control, a rule or the program's setter, it loses at
// 1:00 what a valve that starts at 50.2 % loses.
TEST(WaterEngineRun, PositionalValveLosesByTheSettingItHasNow) {
  const auto text = [](const char *start, const char *extra) {
    return std::string("[JUNCTIONS]\n J 0 100\n A 0 0\n[RESERVOIRS]\n R 200\n[PIPES]\n P R A 1000 12 100\n"
                       "[VALVES]\n V A J 12 PCV ") + start + " 3.26 C\n[CURVES]\n C 0 0\n C 50 37.4\n C 100 100\n" +
           extra + "[TIMES]\n Duration 1:00\n[OPTIONS]\n Units GPM\n[END]\n";
  };
  // The head at J at 1:00; setter, when given, runs before that time is solved.
  const auto headAtOne = [](const std::string &text, const std::function<void(TEngineLib &)> &setter) {
    TEngineLib lib;
    EXPECT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
    EXPECT_EQ(lib.ENopenH(), 0);
    EXPECT_EQ(lib.ENinitH(0), 0);
    double head = std::nan("");
    int t = 0, tstep = 0;
    do {
      if (t == 3600 && setter) setter(lib);
      EXPECT_LE(lib.ENrunH(&t), 100) << JoinedMessages(lib);
      if (t == 3600) head = lib.ENGetNodeValue(0, 10);
      EXPECT_EQ(lib.ENnextH(&tstep), 0);
      t += tstep;
    } while (tstep > 0);
    return head;
  };
  const double fixed = headAtOne(text("50.2", ""), nullptr);
  const double wide = headAtOne(text("83.1", ""), nullptr);
  ASSERT_GT(wide - fixed, 0.01);  // the two openings lose measurably apart
  EXPECT_NEAR(headAtOne(text("83.1", "[CONTROLS]\n LINK V 50.2 AT TIME 1\n"), nullptr), fixed, 1e-6) << "control";
  EXPECT_NEAR(headAtOne(text("83.1", "[RULES]\nRULE 1\nIF SYSTEM TIME >= 0:30\nTHEN VALVE V SETTING IS 50.2\n"), nullptr),
              fixed, 1e-6)
      << "rule";
  EXPECT_NEAR(headAtOne(text("83.1", ""), [](TEngineLib &lib) { EXPECT_EQ(lib.ENsetlinkvalue(2, 12, 50.2f), 0); }),
              fixed, 1e-4)
      << "setter";
}

}  // namespace

// Junctions cut off from every reservoir by closed links are counted in the
// warning of a step that has one: here junctions higher than the reservoir
// reach give the warning, the closed pipes decide what is cut off. J1, J2
// and J3 stand on a loop, J4 hangs off J3.
TEST(WaterEngineRun, JunctionsCutOffFromEveryTankAreCounted) {
  struct TCase {
    const char *Closed;  // [STATUS] rows
    int CutOff;          // junctions with demand cut off, 0 = no such warning
  };
  const TCase cases[] = {
      {"", 0},                               // all open
      {" P4 Closed\n", 0},                   // one side of the loop
      {" P2 Closed\n", 0},                   // the other side
      {" P5 Closed\n", 1},                   // J4
      {" P2 Closed\n P4 Closed\n", 3},       // the loop and J4 behind it
      {" P1 Closed\n", 4},                   // the reservoir's only pipe
  };
  for (const TCase &c : cases) {
    TEngineLib lib;
    ASSERT_TRUE(lib.Loaded());
    const std::string text = std::string("[JUNCTIONS]\n J1 10 5\n J2 10 5\n J3 60 5\n J4 10 5\n"
                                         "[RESERVOIRS]\n R1 50\n"
                                         "[PIPES]\n P1 R1 J1 100 200 100\n P2 J1 J2 100 200 100\n"
                                         " P3 J2 J3 100 200 100\n P4 J3 J1 100 200 100\n P5 J3 J4 100 200 100\n"
                                         "[STATUS]\n") +
                             c.Closed + "[OPTIONS]\n Units LPS\n[END]\n";
    ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
    ASSERT_EQ(lib.ENopenH(), 0);
    ASSERT_EQ(lib.ENinitH(0), 0);
    int t = 0;
    ASSERT_LE(lib.ENrunH(&t), 100);
    const std::string messages = JoinedMessages(lib);
    // J3 stands above the reservoir: every case warns of it.
    EXPECT_NE(messages.find("Предупреждение 6"), std::string::npos) << c.Closed;
    const std::string count = "(узлов с отбором: " + std::to_string(c.CutOff) + ")";
    if (c.CutOff > 0) EXPECT_NE(messages.find(count), std::string::npos) << c.Closed << messages;
    else EXPECT_EQ(messages.find("узлов с отбором"), std::string::npos) << c.Closed << messages;
    lib.ENcloseH();
  }
}

// Without a message callback the warnings' texts are not made, but every
// step still returns its warning code, with the results of a run that
// reports them: pumps against too much head that run out of trials, and a
// junction above the reservoir with another cut off behind a closed pipe.
TEST(WaterEngineRun, StepsWarnAlikeWithoutMessageCallback) {
  const std::string pumps = ReadWholeFile(TestDataDir() + "/engines/water/oracle/PumpsAgainstHead.inp");
  ASSERT_FALSE(pumps.empty());
  const std::string texts[] = {
      pumps.substr(0, pumps.find("[END]")) + "[OPTIONS]\n Trials 1\n Unbalanced Continue 1\n[END]\n",
      "[JUNCTIONS]\n J1 10 5\n J2 60 5\n J3 10 5\n[RESERVOIRS]\n R1 50\n"
      "[PIPES]\n P1 R1 J1 100 200 100\n P2 J1 J2 100 200 100\n P3 J2 J3 100 200 100 0 Closed\n"
      "[OPTIONS]\n Units LPS\n[END]\n"};
  for (const std::string &text : texts) {
    std::vector<int> codes[2];
    std::vector<double> heads[2];
    std::size_t messages = 0;
    for (const bool heard : {true, false}) {
      TEngineLib lib;
      ASSERT_TRUE(lib.Loaded());
      ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
      if (!heard) lib.ENSetWriteCB(nullptr);
      ASSERT_EQ(lib.ENopenH(), 0);
      ASSERT_EQ(lib.ENinitH(0), 0);
      lib.Messages.clear();
      int tstep = 0;
      do {
        int t = 0;
        codes[heard].push_back(lib.ENrunH(&t));
        int nodes = 0;
        ASSERT_EQ(lib.ENnodes(&nodes, nullptr), 0);
        for (int i = 0; i < nodes; i++) heads[heard].push_back(lib.ENGetNodeValue(i, 10));
        ASSERT_EQ(lib.ENnextH(&tstep), 0);
      } while (tstep > 0);
      if (heard) messages = lib.Messages.size();
      else EXPECT_TRUE(lib.Messages.empty());
      lib.ENcloseH();
    }
    EXPECT_GT(messages, 0u);
    ASSERT_FALSE(codes[1].empty());
    EXPECT_GT(*std::max_element(codes[1].begin(), codes[1].end()), 0);
    EXPECT_EQ(codes[0], codes[1]);
    EXPECT_EQ(heads[0], heads[1]);
  }
}

// A step that runs out of trials is still handed over (code 1, a warning)
// and its warning reaches the caller's messages with the step's clock time
// before the results are read: under UNBALANCED STOP the run ends there,
// under CONTINUE it goes on (here every step runs out). The network: pumps
// whose head curves end below the head of the zone they feed, shut for
// excess head, and a pipe between two of them opened by a rule at 4:00.
TEST(WaterEngineRun, StepOutOfTrialsWarnsBeforeItsResults) {
  const std::string base = ReadWholeFile(TestDataDir() + "/engines/water/oracle/PumpsAgainstHead.inp");
  ASSERT_FALSE(base.empty());
  struct TCase {
    const char *Options;
    int Steps;        // steps handed over
    bool EveryStep;   // every step runs out of trials, the rule's own included
  };
  const TCase cases[] = {{" Trials 2\n", 1, false}, {" Trials 1\n Unbalanced Continue 1\n", 9, true}};
  for (const TCase &c : cases) {
    std::string text = base;
    const std::size_t at = text.find("[END]");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, std::string("[OPTIONS]\n") + c.Options);
    TEngineLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
    ASSERT_EQ(lib.ENopenH(), 0);
    ASSERT_EQ(lib.ENinitH(0), 0);
    int steps = 0, tstep = 0;
    bool ruleStep = false;  // the step at 4:00, where the rule opens the pipe
    do {
      int t = 0;
      lib.Messages.clear();
      const int code = lib.ENrunH(&t);
      ASSERT_LE(code, 100) << c.Options << JoinedMessages(lib);
      const std::string messages = JoinedMessages(lib);
      const std::string warning = "система не сбалансирована";
      if (t == 0 || c.EveryStep) {
        EXPECT_EQ(code, 1) << c.Options << " at " << t << messages;
      }
      if (code == 1) {
        EXPECT_NE(messages.find(" в " + std::to_string(t / 3600) + ":00:00: " + warning), std::string::npos)
            << c.Options << messages;
      } else {
        EXPECT_EQ(messages.find(warning), std::string::npos) << c.Options << messages;
      }
      steps++;
      if (t == 4 * 3600) ruleStep = true;
      ASSERT_EQ(lib.ENnextH(&tstep), 0);
    } while (tstep > 0);
    EXPECT_EQ(steps, c.Steps) << c.Options;
    EXPECT_EQ(ruleStep, c.EveryStep) << c.Options;
    lib.ENcloseH();
  }
}
