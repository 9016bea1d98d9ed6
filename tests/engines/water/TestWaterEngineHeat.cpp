// A district-heating network as the heat export writes it for the engine:
// every node and link twice (supply "F", return "R"), consumers as links
// with a minor loss of 3 from supply to return, orifice plates as extra
// junctions and short links (repeated where two pipes end at one node),
// pumps with a wide plain pipe on the other side, a thermostat, a valve and
// a heat exchanger whose secondary return is a reservoir. A day is run the
// way the heat run drives it: consumers closed, opened and throttled by
// their diameters, shunt flows set as demands, every step solved to the end
// and every junction balanced.

#include "EngineLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

std::string Fixed(double v, int decimals) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(decimals);
  s << v;
  return s.str();
}

// side x side junctions on a grid of looped supply and return pipes, fed
// by two stations at opposite corners.
std::string DoubledNetwork(int side) {
  std::mt19937 gen(20240611);
  auto pick = [&](std::initializer_list<int> v) { return *(v.begin() + gen() % v.size()); };
  auto jid = [&](int r, int c) { return 100000 + r * side + c; };
  std::ostringstream jun, res, pip, ret, pum, val, coo;
  std::vector<double> el(side * side);
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) {
      const int i = r * side + c;
      el[i] = 90.0 + double(gen() % 2000) / 100.0;
      const int dem = pick({0, 0, 0, 1, 2});
      jun << "F" << jid(r, c) << " " << Fixed(el[i], 2) << " " << dem << (dem ? " P5" : " ") << "\n";
      coo << "F" << jid(r, c) << " " << Fixed(c * 100.0, 8) << " " << Fixed(r * 100.0, 8) << "\n";
    }
  for (int i = 0; i < side * side; i++) {
    jun << "R" << 100000 + i << " " << Fixed(el[i], 2) << " 0\n";
    coo << "R" << 100000 + i << " " << Fixed((i % side) * 100.0 - 0.5, 8) << " " << Fixed((i / side) * 100.0 - 0.5, 8) << "\n";
  }
  // Stations: reservoir (elevation 100 plus return pressure 20), pump into
  // the network, the pump's other-side pipe back into the reservoir.
  const int corners[2] = {jid(0, 0), jid(side - 1, side - 1)};
  for (int s = 0; s < 2; s++) {
    const int rid = 10 + 2 * s, pid = 11 + 2 * s, j = corners[s];
    res << "F" << rid << " 120 \n";
    pum << "F" << pid << " F" << rid << " F" << j << " 60 Head 9    \n";
    pip << "R" << pid << " R" << j << " F" << rid << " 1 1000 0.5 0 Open\n";
  }
  // Grid pipes; every third supply pipe has an orifice plate at its second
  // end, every fourth return pipe one at its first end.
  int n = 200000;
  std::ostringstream sup;
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++)
      for (auto [r2, c2] : {std::pair{r, c + 1}, std::pair{r + 1, c}}) {
        if (r2 >= side || c2 >= side) continue;
        const int a = jid(r, c), b = jid(r2, c2), id = ++n;
        const int d = pick({100, 150, 200, 250});
        const std::string len = Fixed(80.0 + gen() % 70, 1);
        const bool fo = id % 3 == 0, ro = id % 4 == 0;
        sup << "F" << id << " F" << a << (fo ? " FM" : " F") << b << " " << len << " " << d << " 0.5 0 Open\n";
        if (fo) {
          sup << "M" << id << " FM" << b << " F" << b << " 0.005 " << d * 2 / 5 << " 0.5 0 Open\n";
          jun << "FM" << b << " 0\n";
        }
        ret << "R" << id << " R" << b << (ro ? " RM" : " R") << a << " " << len << " " << d << " 0.5 0 Open\n";
        if (ro) {
          ret << "RM" << id << " RM" << a << " R" << a << " 0.005 " << d * 2 / 5 << " 0.5 0 Open\n";
          jun << "RM" << a << " 0\n";
        }
      }
  std::ostringstream extra;
  // A thermostat and a valve with its return-side pipe.
  extra << "F300000 F" << jid(1, 1) << " F" << jid(1, 2) << " 1 80 0.5 0\n"
        << "R300000 R" << jid(1, 2) << " R" << jid(1, 1) << " 1 80 0.5 0\n";
  val << "F300001 F" << jid(2, 1) << " F" << jid(2, 2) << " 100 TCV 2 0\n";
  extra << "R300001 R" << jid(2, 2) << " R" << jid(2, 1) << " 1 100 0.5 0 Open\n";
  // A heat exchanger at junction (3, 3) to a secondary junction 400000,
  // whose return copy is a reservoir, and one secondary consumer 400001.
  const int hx = jid(3, 3);
  jun << "F400000 100 1 P5\nF400001 100 0.5 P5\nR400001 100 0\n";
  res << "R400000 115\n";
  extra << "F300002 F" << hx << " R" << hx << " 10 80 0.5 0\n"
        << "R300002 F400000 R400000 10 80 0.5 0\n"
        << "F300003 F400000 F400001 50 80 0.5 0 Open\nR300003 R400001 R400000 50 80 0.5 0 Open\n"
        << "M400001 F400001 R400001 1.0 35 0.5 3\n";
  // Consumer links: a metre of 25 to 40 mm with a minor loss of 3.
  for (int i = 0; i < side * side; i++)
    if (gen() % 5) extra << "M" << 100000 + i << " F" << 100000 + i << " R" << 100000 + i << " 1.0 "
                         << pick({25, 32, 35, 40}) << " 0.5 3\n";

  std::ostringstream t;
  t << "[Title]\n\n[Junctions]\n" << jun.str() << "\n[Reservoirs]\n" << res.str() << "\n[Pipes]\n"
    << sup.str() << ret.str() << pip.str() << extra.str() << "\n[Pumps]\n" << pum.str() << "\n[Valves]\n"
    << val.str() << "\n[Tags]\n\n[Status]\n\n[Patterns]\n";
  for (double f : {0.6, 0.5, 0.5, 0.6, 0.8, 1.1, 1.3, 1.2, 1.0, 1.0, 1.1, 1.2}) t << "P5 " << f << "\n";
  t << "\n[Curves]\n9 0 80\n9 300 70\n9 600 40\n\n[Controls]\n\n[Rules]\n\n[Energy]\n"
       "Global Efficiency 75\nGlobal Price 0\nDemand Charge 0\n\n[Quality]\n\n[Sources]\n\n[Reactions]\n"
       "Order Bulk 1\nOrder Tank 1\nOrder Wall 1\nGlobal Bulk 0\nGlobal Wall 0\nLimiting Potential 0\n"
       "Roughness Correlation 0\n\n[Mixing]\n\n[Times]\nDuration  24:00:00\nHydraulic Timestep 1:00:00\n"
       "Quality Timestep 0:05:00\nPattern Timestep 1:00:00\nPattern Start 0:00:00\nReport Timestep 1:00:00\n"
       "Report Start 0:00:00\nStart ClockTime 0:00:00\n\n[Report]\n\n[Options]\nUnits  CMH\nHeadloss  D-W\n"
       "Specific Gravity 1\nViscosity  0.3\nTrials  40\nSmoothPattern  No\nAccuracy  0.001\n"
       "Demand Multiplier 1\nEmitter Exponent 0.5\nCHECKFREQ  2\nMAXCHECK  10\nDAMPLIMIT  0\n"
       "Tolerance  0.01\nALLOWPUMPREV  No\nDiffusivity  1\nUnbalanced Stop \nQuality None mg/L\n\n"
       "[Coordinates]\n" << coo.str() << "\n[Vertices]\n\n[Labels]\n\n[Backdrop]\n\n[Press]\n\n[End]\nHDSM= 0\n";
  std::string text = t.str();
  // Lines end in CR LF, as the program stores them.
  std::string crlf;
  for (char ch : text) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  return crlf;
}

TEST(WaterEngineHeat, DoubledNetworkConvergesUnderTheHeatRunsChanges) {
  const int side = 12;
  TEngineLib lib;
  ASSERT_EQ(lib.Open(DoubledNetwork(side)), 0) << JoinedMessages(lib);
  EXPECT_NE(JoinedMessages(lib).find("повторная строка узла «FM"), std::string::npos);
  ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  int nj = 0, nt = 0, np = 0, npu = 0, nv = 0;
  lib.ENnodes(&nj, &nt);
  lib.ENlinks(&np, &npu, &nv);
  const int nn = nj + nt, nl = np + npu + nv;
  std::vector<int> consumers, from(nl), to(nl);
  char id[256];
  for (int k = 0; k < nl; k++) {
    lib.ENgetlinkid(k + 1, id);
    if (id[0] == 'M' && id[1] != 'M' && std::atoi(id + 1) < 300000) consumers.push_back(k);
    lib.ENgetlinknodes(k + 1, &from[k], &to[k]);
  }
  ASSERT_GT(consumers.size(), std::size_t(side * side / 2));
  int shuntF = 0, shuntR = 0;
  lib.ENgetnodeindex("F100050", &shuntF);
  lib.ENgetnodeindex("R100050", &shuntR);
  ASSERT_EQ(lib.ENinitH(0), 0);
  std::mt19937 gen(7);
  std::vector<double> flow(nl), demand(nn);
  int steps = 0, tstep = 0;
  do {
    // Regulation: some consumers close, others open at a new opening.
    for (int k : consumers) {
      const unsigned u = gen() % 10;
      if (u == 0) {
        ASSERT_EQ(lib.ENSetLinkChar(k, 1, 2), 0);
      } else if (u < 5) {
        ASSERT_EQ(lib.ENSetLinkChar(k, 1, 3), 0);
        ASSERT_EQ(lib.EN_setlinkdiam(k + 1, float(35.0 * std::sqrt(0.01 + 0.99 * (gen() % 100) / 99.0))), 0);
      }
    }
    // A shunt mixes return water into the supply line.
    const double mix = double(gen() % 50) / 10.0;
    ASSERT_EQ(lib.ENsetdem(shuntF - 1, -mix, nullptr), 0);
    ASSERT_EQ(lib.ENsetdem(shuntR - 1, mix, nullptr), 0);
    lib.demands();
    lib.controls();
    int t = 0;
    ASSERT_EQ(lib.ENrunH(&t), 0) << "at " << t << "\n" << JoinedMessages(lib);
    lib.ENflow(flow.data(), nl, nullptr);
    lib.ENdemand(demand.data(), nn, nullptr);
    std::vector<double> balance(nn, 0.0);
    for (int k = 0; k < nl; k++) {
      balance[from[k] - 1] -= flow[k];
      balance[to[k] - 1] += flow[k];
    }
    for (int i = 0; i < nj; i++) ASSERT_NEAR(balance[i], demand[i], 1e-3) << "junction " << i << " at " << t;
    EXPECT_NEAR(demand[shuntF - 1], -mix, 1e-9);
    steps++;
    lib.ENnextH(&tstep);
  } while (tstep > 0);
  EXPECT_EQ(steps, 25);
}

// A station with a pump on the supply line (F5) and one on the return line,
// which the heat text writes as the pump "F6" between return nodes beside
// the plain pipe "R6" on the supply side. The [PRESS] rows name the first
// pump's pressure pattern by its id without the letter (so when the text
// is a heat text, without a [TANKS] section), and the second pump by its
// plain pipe, as does the heat run when it sets a measured pressure.
std::string StationPumps(bool tanksSection, const char *r3Demand = "0") {
  return std::string("[Junctions]\nF2 0 0\nR2 0 0\nF3 0 0\nR3 0 ") + r3Demand + "\n\n[Reservoirs]\nF1 50\n\n" +
         (tanksSection ? "[Tanks]\n\n" : "") +
         "[Pipes]\nR5 R2 F1 1 1000 0.5 0 Open\nR6 F1 F3 1 1000 0.5 0 Open\n"
         "M2 F2 R2 1.0 35 0.5 3\nM3 F3 R3 1.0 35 0.5 3\n\n"
         "[Pumps]\nF5 F1 F2  Head 9    \nF6 R3 F1  Head 9    \n\n"
         "[Patterns]\nP9 70\n\n[Curves]\n9 0 60\n9 100 50\n9 200 30\n\n"
         "[Options]\nUnits  CMH\nHeadloss  D-W\n\n[Backdrop]\n\n[Press]\nF5 F2 9\nR6 R3 35\n\n[End]\nHDSM=\n";
}

TEST(WaterEngineHeat, PressRowsOfTheHeatText) {
  for (bool tanks : {false, true}) {
    TEngineLib lib;
    ASSERT_EQ(lib.Open(StationPumps(tanks)), 0) << JoinedMessages(lib);
    ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
    int f2 = 0, r3 = 0, r6 = 0;
    lib.ENgetnodeindex("F2", &f2);
    lib.ENgetnodeindex("R3", &r3);
    lib.ENgetlinkindex("R6", &r6);
    // The return-line pump holds its return node.
    EXPECT_EQ(lib.ENGetPumpInt(1, 6), r3);
    EXPECT_EQ(lib.ENGetPumpInt(0, 7), tanks ? 0 : 1) << tanks;
    ASSERT_EQ(lib.ENinitH(0), 0);
    lib.demands();
    lib.controls();
    int t = 0;
    ASSERT_LE(lib.ENrunH(&t), 100) << JoinedMessages(lib);
    EXPECT_NEAR(lib.ENGetNodeValue(r3 - 1, 11), 35.0, 0.01);
    if (!tanks) {
      EXPECT_NEAR(lib.ENGetNodeValue(f2 - 1, 11), 70.0, 0.01);
    } else {
      EXPECT_DOUBLE_EQ(lib.GetPumpVal(0, 0), 9.0);  // a plain pressure then
    }
    // A measured pressure for the return-line pump, set through its plain
    // pipe, holds from the next solve.
    lib.Messages.clear();
    lib.SetPumpPress(r6 - 1, 30.0);
    EXPECT_TRUE(lib.Messages.empty()) << JoinedMessages(lib);
    ASSERT_LE(lib.ENrunH(&t), 100) << JoinedMessages(lib);
    EXPECT_NEAR(lib.ENGetNodeValue(r3 - 1, 11), 30.0, 0.01);
  }
}

// A held pump that stands still (the pressure it holds is above its target
// with no gain) lets the water through and is reported stopped: closed, no
// power, no efficiency, no warning.
TEST(WaterEngineHeat, StandingStillHeldPumpIsReportedStopped) {
  TEngineLib lib;
  ASSERT_EQ(lib.Open("[Junctions]\nJ 0 3\nS2 0 0\n[Reservoirs]\nS 50\n[Pipes]\nP J S2 100 100 0.5\n"
                     "[Pumps]\nU S S2 Head 9\n[Curves]\n9 0 60\n9 100 50\n9 200 30\n"
                     "[Options]\nUnits CMH\nHeadloss D-W\n[Press]\nU J 9\n[End]\n"),
            0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENinitH(0), 0);
  int t = 0, tstep = 0;
  EXPECT_EQ(lib.ENrunH(&t), 0) << JoinedMessages(lib);
  double q[2];
  unsigned char st[2];
  lib.ENflow(q, 2, nullptr);
  lib.ENstat(st, 2, nullptr);
  EXPECT_NEAR(q[1], 3.0, 1e-3);
  EXPECT_LE(st[1], 2);
  EXPECT_EQ(lib.ENGetLinkChar(1, 1), st[1]);
  EXPECT_EQ(lib.GetPumpVal(0, 1), 0.0);
  EXPECT_EQ(lib.GetPumpVal(0, 2), 0.0);
  lib.ENnextH(&tstep);
  EXPECT_EQ(lib.ENGetPumpEnergy(0, 0), 0.0);  // never on line
}

// The return-line pump of a station: when the station head and the pressure
// it holds rise in one step so far that it stands still, water drawn off
// behind it would run back through it. Reversal not being allowed, it closes
// and all the water comes through the consumer.
TEST(WaterEngineHeat, HeldReturnLinePumpNeverRunsBackwards) {
  TEngineLib lib;
  ASSERT_EQ(lib.Open(StationPumps(true, "4")), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  int r6 = 0, f6 = 0, m3 = 0, f1 = 0;
  lib.ENgetlinkindex("R6", &r6);
  lib.ENgetlinkindex("F6", &f6);
  lib.ENgetlinkindex("M3", &m3);
  lib.ENgetnodeindex("F1", &f1);
  ASSERT_EQ(lib.ENinitH(0), 0);
  int np = 0, npu = 0, nv = 0;
  lib.ENlinks(&np, &npu, &nv);
  std::vector<double> flow(np + npu + nv);
  std::vector<unsigned char> stat(np + npu + nv);
  const int pump = f6 - 1 - np;
  int t = 0, tstep = 0;
  for (auto [station, target] : {std::pair{0.0, 35.0}, std::pair{30.0, 90.0}}) {
    lib.SetTank(f1 - 1, station);
    lib.SetPumpPress(r6 - 1, target);
    lib.demands();
    lib.controls();
    EXPECT_EQ(lib.ENrunH(&t), 0) << JoinedMessages(lib);
    lib.ENflow(flow.data(), int(flow.size()), nullptr);
    lib.ENstat(stat.data(), int(stat.size()), nullptr);
    lib.ENnextH(&tstep);
  }
  EXPECT_GE(flow[f6 - 1], 0.0);
  EXPECT_LE(stat[f6 - 1], 2);
  EXPECT_EQ(lib.GetPumpVal(pump, 1), 0.0);
  EXPECT_EQ(lib.GetPumpVal(pump, 2), 0.0);
  EXPECT_NEAR(flow[m3 - 1], 4.0, 1e-3);
}

}  // namespace
