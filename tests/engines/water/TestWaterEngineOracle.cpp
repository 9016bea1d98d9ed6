// Every network of the oracle folder runs through the library's C interface
// as the program drives it, and its heads, pressures, demands, flows, link
// states and pump power and efficiency are compared with the reference
// engine's results at every listed time, within the folder README's
// tolerances. For the small networks the sequence of hydraulic times must be
// the same too, and so must the pumps' energy over the run; for every
// network the total of trials.

#include "EngineLib.h"
#include "OracleReference.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

using namespace Oracle;

struct TCase {
  const char *Folder;  // "small" or "large" of the oracle folder, or "fixture"
  const char *Name;
  // A zero-demand dead end whose flows are rounding left by the
  // factorisation. The reference closes its pipe at a full or empty tank
  // whenever that rounding points into (out of) the tank and spends trials
  // opening and closing it; we take a flow within the tolerance as none.
  // Heads and the flows that carry water agree, the branch's rounding flows
  // and the trials spent on them do not.
  bool RoundingBranch = false;
  // Junctions with demand cut off by closed links: their demand reaches
  // them through the 1e-8 conductance of the closed links, at heads of
  // millions below ground, so their heads and the flows among them are the
  // factorisation's rounding, and so are the last few trials each time
  // (either engine's total moves by a fifth or so when only the order of
  // the rows changes). The flows of links that reach the fed part are
  // compared, and the trial total within 40 % of the reference's.
  bool CutOffDemand = false;
};

// Flows up to this size (the fixtures' GPM) count as rounding on such a
// branch: well above the 1e-8-conductance residuals, far below real flows.
constexpr double RoundingFlow = 1e-3;

void PrintTo(const TCase &c, std::ostream *os) { *os << c.Folder << "/" << c.Name; }

// Nodes that links open in the reference join to a tank or reservoir. The
// head of a node cut off by closed links rests only on the tiny conductance
// kept on them: it is what the rounding of the factorisation leaves, and
// two engines agree on it only by chance.
// open[k]: link k is open.
std::vector<char> FedNodes(const std::vector<char> &open, const std::vector<int> &from,
                           const std::vector<int> &to, int njuncs, int nnodes) {
  std::vector<char> fed(nnodes, 0);
  for (int i = njuncs; i < nnodes; i++) fed[i] = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t k = 0; k < open.size(); k++) {
      if (!open[k]) continue;
      const int a = from[k] - 1, b = to[k] - 1;
      if (fed[a] != fed[b]) {
        fed[a] = fed[b] = 1;
        grew = true;
      }
    }
  }
  return fed;
}

// The energy the run adds up, against the reference's power and efficiency
// at every hydraulic time, each charged over the step that follows it (a
// run of a single time counts one hour), as its energy report does: hours
// running, kWh, peak kW and average efficiency of every pump.
void ExpectEnergyOfReference(TEngineLib &lib, const TReference &ref, const std::vector<std::string> &linkIds,
                             int npipes, int npumps) {
  struct TSum { double Hours = 0.0, KwHrs = 0.0, Peak = 0.0, Effic = 0.0; };
  std::map<std::string, TSum> sums;
  const std::vector<long> &t = ref.StepTimes;
  for (long ti : t) {
    if (!ref.Times.count(ti)) return;  // the reference lists only some times
  }
  for (std::size_t i = 0; i < t.size(); i++) {
    const double dt = t.size() == 1 ? 1.0 : i + 1 < t.size() ? (t[i + 1] - t[i]) / 3600.0 : 0.0;
    for (auto &[pid, v] : ref.Times.at(t[i]).Pumps) {
      TSum &s = sums[pid];
      if (v.Efficiency == 0.0 || dt == 0.0) continue;  // closed, or the run's end
      s.Hours += dt;
      s.KwHrs += v.Power * dt;
      s.Effic += 100.0 * v.Efficiency * dt;
      s.Peak = std::max(s.Peak, v.Power);
    }
  }
  for (int p = 0; p < npumps; p++) {
    auto it = sums.find(linkIds[npipes + p]);
    if (it == sums.end()) continue;
    const TSum &s = it->second;
    const std::string &id = it->first;
    EXPECT_NEAR(lib.ENGetPumpEnergy(p, 0), s.Hours, 1e-9) << "hours of " << id;
    EXPECT_NEAR(lib.ENGetPumpEnergy(p, 3), s.KwHrs, std::max(0.01 * s.KwHrs, 0.01 * s.Hours)) << "kWh of " << id;
    EXPECT_NEAR(lib.ENGetPumpEnergy(p, 4), s.Peak, std::max(0.01 * s.Peak, 0.01)) << "peak kW of " << id;
    if (s.Hours > 0.0) {
      EXPECT_NEAR(lib.ENGetPumpEnergy(p, 1), s.Effic / s.Hours, 0.5) << "efficiency of " << id;
    }
  }
}

class TOracle : public ::testing::TestWithParam<TCase> {};

TEST_P(TOracle, MatchesReferenceEngine) {
  const TCase c = GetParam();
  const bool fixture = std::string(c.Folder) == "fixture";
  const QString dir = fixture ? TestDataDir() + "/engines/water/oracle" : OracleDataDir() + "/epanet";
  const std::string text = ReadWholeFile(dir + "/" + (fixture ? "" : c.Folder + QString("/")) + c.Name + ".inp");
  ASSERT_FALSE(text.empty());
  const TReference ref = LoadReference(dir + "/ref", c.Name);
  ASSERT_FALSE(ref.Times.empty());

  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded()) << lib.ErrorString().toStdString();
  ASSERT_EQ(lib.Open(text), 0) << (lib.Messages.empty() ? "" : lib.Messages.front());
  ASSERT_EQ(lib.ENopenH(), 0);
  int njuncs = 0, ntanks = 0, npipes = 0, npumps = 0, nvalves = 0;
  lib.ENnodes(&njuncs, &ntanks);
  lib.ENlinks(&npipes, &npumps, &nvalves);
  const int nnodes = njuncs + ntanks, nlinks = npipes + npumps + nvalves;
  std::vector<std::string> nodeIds(nnodes), linkIds(nlinks);
  char id[256];
  for (int i = 0; i < nnodes; i++) { lib.ENgetnodeid(i + 1, id); nodeIds[i] = id; }
  std::vector<int> from(nlinks), to(nlinks);
  for (int k = 0; k < nlinks; k++) {
    lib.ENgetlinkid(k + 1, id);
    linkIds[k] = id;
    lib.ENgetlinknodes(k + 1, &from[k], &to[k]);
  }
  const bool si = text.find("LPS") != std::string::npos || text.find("CMH") != std::string::npos;
  const double pressPerHead = si ? 1.0 : 0.4333;   // psi per ft of water

  ASSERT_EQ(lib.ENinitH(0), 0);
  std::vector<double> head(nnodes), press(nnodes), demand(nnodes), flow(nlinks);
  std::vector<unsigned char> stat(nlinks);
  std::vector<long> times;
  long compared = 0, pumpsCompared = 0, trials = 0;
  int tstep = 0;
  do {
    int t = 0;
    const int code = lib.ENrunH(&t);
    ASSERT_LE(code, 100) << "t=" << t << " " << (lib.Messages.empty() ? "" : lib.Messages.back());
    times.push_back(t);
    trials += lib.GetIntVar(WE_VAR_TRIALS);
    auto it = ref.Times.find(t);
    if (it != ref.Times.end()) {
      lib.ENhead(head.data(), nnodes, nullptr);
      lib.ENpress(press.data(), nnodes, nullptr);
      lib.ENdemand(demand.data(), nnodes, nullptr);
      lib.ENflow(flow.data(), nlinks, nullptr);
      lib.ENstat(stat.data(), nlinks, nullptr);
      const TRefTime &r = it->second;
      const TTolerance tol = ToleranceAt(r, si);
      const double htol = tol.Head;
      // The small fixtures of cut-off parts: heads compared where they are
      // defined by the network.
      std::vector<char> fed(nnodes, 1);
      if (fixture) {
        std::vector<char> open(nlinks);
        for (int k = 0; k < nlinks; k++) open[k] = r.Links.at(linkIds[k]).Status != 0;
        fed = FedNodes(open, from, to, njuncs, nnodes);
      }
      const double floor = c.RoundingBranch ? RoundingFlow : 0.0;
      for (int i = 0; i < nnodes; i++) {
        auto n = r.Nodes.find(nodeIds[i]);
        ASSERT_NE(n, r.Nodes.end()) << nodeIds[i];
        if (fed[i]) {
          EXPECT_NEAR(head[i], n->second.Head, htol) << "head of " << nodeIds[i] << " at " << t;
          EXPECT_NEAR(press[i], n->second.Pressure, htol * pressPerHead)
              << "pressure of " << nodeIds[i] << " at " << t;
        }
        const double dtol = std::max(tol.Demand(n->second.Demand), floor);
        EXPECT_NEAR(demand[i], n->second.Demand, dtol) << "demand of " << nodeIds[i] << " at " << t;
      }
      for (int k = 0; k < nlinks; k++) {
        auto l = r.Links.find(linkIds[k]);
        ASSERT_NE(l, r.Links.end()) << linkIds[k];
        if (c.CutOffDemand && !fed[from[k] - 1] && !fed[to[k] - 1]) continue;
        const double qtol = std::max(tol.Flow(l->second.Flow), floor);
        EXPECT_NEAR(flow[k], l->second.Flow, qtol) << "flow of " << linkIds[k] << " at " << t;
        // Reference states: 0 closed, 1 open, 2 a control valve in control
        // (regulating, or unable to hold its setting).
        const int state = ReferenceState(stat[k]);
        if (std::fabs(l->second.Flow) > qtol) {
          EXPECT_EQ(state, l->second.Status) << "status of " << linkIds[k] << " at " << t;
        }
      }
      compared++;
      if (::testing::Test::HasFailure()) break;
    }
    ASSERT_EQ(lib.ENnextH(&tstep), 0);
    // Pump power within 1 % or 0.01 kW (README); efficiency within half
    // a percentage point. Read after ENnextH, as the program's record
    // writer does: the values stay those of the time just solved.
    if (it != ref.Times.end()) {
      for (auto &[pid, v] : it->second.Pumps) {
        const int k = int(std::find(linkIds.begin(), linkIds.end(), pid) - linkIds.begin());
        ASSERT_GE(k, npipes) << pid;
        ASSERT_LT(k, npipes + npumps) << pid;
        const double kw = lib.GetPumpVal(k - npipes, 1), eff = lib.GetPumpVal(k - npipes, 2);
        EXPECT_NEAR(kw, v.Power, std::max(0.01 * v.Power, 0.01)) << "power of " << pid << " at " << t;
        if (v.Power > 0.0) {
          EXPECT_NEAR(eff / 100.0, v.Efficiency, 0.005) << "efficiency of " << pid << " at " << t;
        } else {
          EXPECT_EQ(kw, 0.0) << pid << " at " << t;
        }
        pumpsCompared++;
      }
      if (::testing::Test::HasFailure()) break;
    }
  } while (tstep > 0);
  if (std::string(c.Folder) != "large" && !::testing::Test::HasFailure()) {
    ExpectEnergyOfReference(lib, ref, linkIds, npipes, npumps);
  }
  lib.ENcloseH();

  EXPECT_EQ(compared, long(ref.Times.size()));
  // The same status decisions in the same order take the same trials.
  if (c.CutOffDemand) {
    EXPECT_LE(std::abs(trials - ref.TotalIterations), ref.TotalIterations * 2 / 5)
        << trials << " trials against the reference's " << ref.TotalIterations;
  } else if (!c.RoundingBranch) {
    EXPECT_EQ(trials, ref.TotalIterations);
  }
  if (npumps > 0) {
    EXPECT_GT(pumpsCompared, 0);
  }
  if (std::string(c.Folder) != "large") {
    EXPECT_EQ(times, ref.StepTimes);
  }
}

const TCase Cases[] = {
  {"small", "2PRVs"}, {"small", "2Tanks"}, {"small", "5fcvs"}, {"small", "Anytown"},
  {"small", "BWSN_Network_1"}, {"small", "Elhay-ZeroFlow"}, {"small", "NET1cv"}, {"small", "Net1"},
  {"small", "Net2"}, {"small", "Net3"}, {"small", "cheung"}, {"small", "fcv"}, {"small", "modena"},
  {"small", "simplenet"}, {"large", "CTOWN"}, {"large", "L-TOWN"}, {"large", "exnet-3"},
  {"fixture", "ClosedPumpPrv"}, {"fixture", "ClosedBetweenPumps"},
  {"fixture", "OverflowTank"}, {"fixture", "FullTankDeadEnd"}, {"fixture", "FullTankDrain", true},
  {"fixture", "TinyTankDeadEnd", true}, {"fixture", "CTOWN-NoControls"}, {"fixture", "PumpsAgainstHead"},
  {"fixture", "CutOffDemand", false, true}, {"fixture", "PumpFullTankRule"}};

INSTANTIATE_TEST_SUITE_P(Networks, TOracle, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase> &info) {
                           std::string n = info.param.Name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
