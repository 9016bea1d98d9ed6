// Water quality through the library's C interface, in step with the
// hydraulic loop: every network of the quality oracle folder matches the
// reference engine's chemical, age or trace at every node and every whole
// hour, within the folder README's tolerances. The folder's link rows hold
// each link's roughness (or pump speed), not its quality: the links are
// compared with this project's own references of link quality, made by
// the same engine (tests/data/engines/water/oracle/ref-quality), where
// there is one.

#include "EngineLib.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr double LperFT3 = 28.317;

struct TQualCase {
  const char *Name;      // reference file name (without ".quality.csv")
  // Network, relative to the oracle's epanet folder; "fixture" for a
  // network of this project's own (NAME.inp), "fixture/FILE.inp" for one
  // of them run with another quality.
  const char *Inp;
  int QualCode;          // -1: as the file says; else set through the engine
  const char *TraceNode; // for QualCode 3
  // A week of CTOWN: one value in a thousand may lie outside the tolerance.
  // Its node J441 takes water only through links whose flows lie below the
  // standing limit, so its quality is the mix that the solver's last digits
  // of those flows weigh; and a sharp front of age or trace passing a node
  // on the hour moves with flows that agree only to a few digits. The
  // reference engine's own WebAssembly build of the same release is further
  // from these files (71 and 27 such values) than this engine (50 and 24).
  bool Outliers = false;
  // The reference is this project's own (NAME.quality.csv beside its
  // fixtures, nodes and links); always so for a fixture.
  bool OwnRef = false;
  // Links of a dead end that takes no water, blank-separated: the
  // reference moves water through them at the flow the rounding of its
  // solution leaves there (a few 1e-4 GPM), so their mean content holds a
  // sliver of the water behind them, while here their water stands. Their
  // end nodes are compared all the same, unless named too (N:id): where that
  // rounding happens to be large enough, the reference stirs the water
  // behind into the dead end's junction.
  const char *StandingLinks = "";
};

void PrintTo(const TQualCase &c, std::ostream *os) { *os << c.Name; }

// Reference values by time, then "N:id" or "L:id".
using TQualRef = std::map<long, std::map<std::string, double>>;

// Rows of kind "N" or "L" of a reference file added to ref.
void LoadQualRef(const QString &path, const char *kind, TQualRef &ref) {
  for (const std::string &row : CsvRows(path)) {
    const auto f = Fields(row);
    if (f[1] != kind) continue;
    ref[std::stol(f[0])][f[1] + ":" + f[2]] = std::stod(f[3]);
  }
}

class TQualOracle : public ::testing::TestWithParam<TQualCase> {};

TEST_P(TQualOracle, MatchesReferenceEngine) {
  const TQualCase c = GetParam();
  const std::string inp = c.Inp;
  const bool fixture = inp.rfind("fixture", 0) == 0;
  const QString own = TestDataDir() + "/engines/water/oracle";
  const QString ownInp = inp == "fixture" ? QString(c.Name) + ".inp" : QString::fromStdString(inp.substr(8));
  const std::string text = ReadWholeFile(fixture ? own + "/" + ownInp : OracleDataDir() + "/epanet/" + c.Inp);
  ASSERT_FALSE(text.empty()) << c.Inp;
  TQualRef ref;
  const QString ownRef = own + "/ref-quality/" + c.Name + ".quality.csv";
  if (fixture || c.OwnRef) {
    LoadQualRef(ownRef, "N", ref);
    LoadQualRef(ownRef, "L", ref);
  } else {
    LoadQualRef(OracleDataDir() + "/epanet/ref-quality/" + c.Name + ".quality.csv", "N", ref);
    LoadQualRef(own + "/ref-quality/" + c.Name + ".links.csv", "L", ref);
  }
  ASSERT_FALSE(ref.empty());

  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded()) << lib.ErrorString().toStdString();
  ASSERT_EQ(lib.Open(text), 0) << (lib.Messages.empty() ? "" : lib.Messages.front());
  ASSERT_EQ(lib.ENopenH(), 0);
  int njuncs = 0, ntanks = 0, npipes = 0, npumps = 0, nvalves = 0;
  lib.ENnodes(&njuncs, &ntanks);
  lib.ENlinks(&npipes, &npumps, &nvalves);
  const int nnodes = njuncs + ntanks, nlinks = npipes + npumps + nvalves;
  std::vector<std::string> nodeKeys(nnodes), linkKeys(nlinks);
  char id[256];
  for (int i = 0; i < nnodes; i++) { lib.ENgetnodeid(i + 1, id); nodeKeys[i] = std::string("N:") + id; }
  for (int k = 0; k < nlinks; k++) { lib.ENgetlinkid(k + 1, id); linkKeys[k] = std::string("L:") + id; }

  std::set<std::string> standing;
  std::istringstream standingIds(c.StandingLinks);
  for (std::string id; standingIds >> id;) standing.insert(id.find(':') == std::string::npos ? "L:" + id : id);

  // What the file's quality is, when the engine is not told otherwise.
  int code = c.QualCode;
  if (code < 0) code = text.find("Trace") != std::string::npos ? 3 : 1;
  if (c.QualCode >= 0) {
    int trace = 0;
    if (c.TraceNode) {
    ASSERT_EQ(lib.ENgetnodeindex(c.TraceNode, &trace), 0);
  }
    ASSERT_EQ(lib.ENSetQualType(code, trace - 1), 0);
  }
  // Values of the interface to the file's units: chemicals come per ft3.
  const double toFile = code == 1 ? 1.0 / LperFT3 : 1.0;
  auto tolerance = [&](double r) {
    if (code == 1) return std::max(0.01 * std::fabs(r), 0.001);
    if (code == 2) return std::max(0.01 * std::fabs(r), 0.05);
    return 0.5;
  };

  ASSERT_EQ(lib.ENopenQ(), 0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  ASSERT_EQ(lib.ENinitQ(0), 0);
  std::vector<double> nq(nnodes), lq(nlinks);
  long compared = 0, outliers = 0;
  int tstep = 0;
  do {
    int t = 0, qt = -1;
    ASSERT_LE(lib.ENrunH(&t), 100);
    ASSERT_EQ(lib.ENrunQ(&qt), 0);
    ASSERT_EQ(qt, t);
    auto it = ref.find(t);
    if (it != ref.end()) {
      ASSERT_EQ(lib.ENnodequal(nq.data(), nnodes, nullptr), 0);
      ASSERT_EQ(lib.ENlinkqual(lq.data(), nlinks, nullptr), 0);
      auto check = [&](const std::string &key, double v) {
        auto r = it->second.find(key);
        if (r == it->second.end() || standing.count(key)) return;
        compared++;
        if (std::fabs(v * toFile - r->second) <= tolerance(r->second)) return;
        if (c.Outliers) {
          if (++outliers <= 5) std::cout << "outside the tolerance: " << key << " at " << t << ": " << v * toFile << " against " << r->second << "\n";
          return;
        }
        ADD_FAILURE() << key << " at " << t << ": " << v * toFile << " against " << r->second;
      };
      for (int i = 0; i < nnodes; i++) check(nodeKeys[i], nq[i]);
      for (int k = 0; k < nlinks; k++) check(linkKeys[k], lq[k]);
      if (::testing::Test::HasFailure()) break;
    }
    int qstep = -1;
    ASSERT_EQ(lib.ENnextH(&tstep), 0);
    ASSERT_EQ(lib.ENnextQ(&qstep), 0);
    ASSERT_EQ(qstep, tstep);
  } while (tstep > 0);
  EXPECT_EQ(lib.ENcloseQ(), 0);
  lib.ENcloseH();
  std::size_t expected = 0;
  for (auto &[t, values] : ref)
    for (auto &[key, v] : values) expected += standing.count(key) ? 0 : 1;
  if (!::testing::Test::HasFailure()) {
    EXPECT_EQ(compared, long(expected));
  }
  EXPECT_LE(outliers, compared / 1000) << "values outside the tolerance";
}

const TQualCase QualCases[] = {
  {"Net1", "small/Net1.inp", -1, nullptr},
  {"Net1-age", "small/Net1.inp", 2, nullptr},
  {"Net1-2comp", "ref-quality/nets/Net1-2comp.inp", -1, nullptr},
  {"Net1-fifo", "ref-quality/nets/Net1-fifo.inp", -1, nullptr},
  {"Net1-lifo", "ref-quality/nets/Net1-lifo.inp", -1, nullptr},
  {"Net2", "small/Net2.inp", -1, nullptr},
  {"Net3", "small/Net3.inp", -1, nullptr},
  {"Net3-age", "small/Net3.inp", 2, nullptr},
  {"Anytown", "small/Anytown.inp", -1, nullptr},
  {"modena", "small/modena.inp", -1, nullptr},
  {"simplenet", "small/simplenet.inp", -1, nullptr},
  {"CTOWN-age", "large/CTOWN.inp", 2, nullptr, true},
  {"CTOWN-trace", "large/CTOWN.inp", 3, "R1", true},
  // Pumps that rules stop and start at the end of a step: the step's water
  // moves with the state solved at its start.
  {"BWSN_Network_1-age", "small/BWSN_Network_1.inp", 2, nullptr, false, true},
  {"ZeroOrderDeadEnd", "fixture", -1, nullptr, false, false, "P72 N:J60"},
  // A dead end whose pipe carries only the solution's rounding: its water
  // stands all day, whatever the quality.
  {"StagnantDeadEnd-trace", "fixture/StagnantDeadEnd.inp", -1, nullptr, false, false, "P2 P3"},
  {"StagnantDeadEnd-age", "fixture/StagnantDeadEnd.inp", 2, nullptr, false, false, "P2 P3"},
  {"StagnantDeadEndChlorine", "fixture", -1, nullptr, false, false, "P2 P3"},
  {"FifoTankFills", "fixture", -1, nullptr}};

INSTANTIATE_TEST_SUITE_P(Networks, TQualOracle, ::testing::ValuesIn(QualCases),
                         [](const ::testing::TestParamInfo<TQualCase> &info) {
                           std::string n = info.param.Name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
