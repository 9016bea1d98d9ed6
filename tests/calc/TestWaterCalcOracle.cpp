// Every network of the oracle folder runs through the water run, without a
// data manager: the records it writes must hold the reference engine's
// heads, demands, flows, link states and pump power and efficiency at every
// listed time, within the tolerances of the folder's README.

#include "CalcTestKit.h"
#include "RunTestKit.h"
#include "TestData.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

using namespace CalcTest;

namespace {

struct TRefNode { double Head, Demand; };
struct TRefLink { double Flow; int Status; };
struct TRefPump { double Power, Efficiency; }; // kW, fraction
// The maps are keyed by the engine's names, so the row order of the files does not matter. A node
// or link missing here makes the test fail, while a link missing from Pumps is just not checked as
// a pump.
struct TRefTime {
  std::map<std::string, TRefNode> Nodes;
  std::map<std::string, TRefLink> Links;
  std::map<std::string, TRefPump> Pumps;
};

// Calls Row with the comma-separated fields of every line after the header.
template <class F> void ForEachRow(const QString &Path, F &&Row) {
  QFile f(Path);
  // A file that cannot be opened gives no rows and no failure of its own; if none of the files
  // gives rows, the test stops at its check for an empty reference.
  if (!f.open(QIODevice::ReadOnly))
    return;
  f.readLine();
  while (!f.atEnd()) {
    const QByteArray line = f.readLine().trimmed();
    if (line.isEmpty())
      continue;
    std::vector<std::string> fields;
    for (const QByteArray &p : line.split(','))
      fields.push_back(p.toStdString());
    Row(fields);
  }
}

// Joins the three files by their first column, the time in seconds: operator[] makes the entry for
// a time at its first mention, whichever file holds it.
std::map<long, TRefTime> LoadRef(const QString &Dir, const QString &Name) {
  std::map<long, TRefTime> ref;
  ForEachRow(Dir + Name + ".nodes.csv", [&](const auto &f) {
    ref[std::stol(f[0])].Nodes[f[1]] = {std::stod(f[2]), std::stod(f[4])};
  });
  ForEachRow(Dir + Name + ".links.csv", [&](const auto &f) {
    ref[std::stol(f[0])].Links[f[1]] = {std::stod(f[2]), std::stoi(f[3])};
  });
  ForEachRow(Dir + Name + ".pumps.csv", [&](const auto &f) {
    ref[std::stol(f[0])].Pumps[f[1]] = {std::stod(f[2]), std::stod(f[3])};
  });
  return ref;
}

float FloatAt(const QByteArray &B, qint64 Offset) { return qFromLittleEndian<float>(B.constData() + Offset); }

struct TCase {
  const char *Folder, *Name;
};

class TWaterRunOracle : public ::testing::TestWithParam<TCase> {};

TEST_P(TWaterRunOracle, RecordsMatchReference) {
  const TCase c = GetParam();
  const QString dir = OracleDataDir() + "/epanet/";
  QFile inp(dir + c.Folder + "/" + c.Name + ".inp");
  ASSERT_TRUE(inp.open(QIODevice::ReadOnly));
  const QByteArray text = inp.readAll();
  const auto ref = LoadRef(dir + "ref/", c.Name);
  ASSERT_FALSE(ref.empty());

  TWaterCalc run(0);
  TEpaEngine16 &e = *run.Engine;
  ASSERT_EQ(e.OpenM(text), 0);
  ASSERT_EQ(e.OpenH(), 0);
  const int nodes = e.NodeCnt(), links = e.LinkCnt();
  std::vector<std::string> nodeIds, linkIds;
  // Names are gathered in index order, the order in which a record holds its nodes and links.
  for (int i = 0; i < nodes; ++i)
    nodeIds.push_back(e.NodeName(i).toStdString());
  for (int k = 0; k < links; ++k)
    linkIds.push_back(e.LinkName(k).toStdString());
  const int R = e.Rstep(), duration = e.GetIntVar(WE_VAR_DURATION);
  const qint64 size = e.RecordSize();
  const bool si = text.contains("LPS") || text.contains("CMH");
  const double headTolUnits = si ? 0.01 : 0.033; // README: 1 cm or 0.033 ft

  TRunLog log;
  RunToEnd(run, log);
  EXPECT_EQ(log.Ends, 1);
  const QByteArray recs = Records(run);
  ASSERT_EQ(recs.size() % size, 0);
  const int count = int(recs.size() / size);
  // One record at time 0 and one per report step: 86400 s with a step of 3600 s give 24 + 1 = 25.
  EXPECT_EQ(count, duration / R + 1);
  EXPECT_EQ(int(log.Counts.size()), count);

  int compared = 0;
  for (int k = 0; k < count; ++k) {
    // A record is an 8-byte head that starts with the time, then 16 bytes per node and 32 per
    // link. With 3 nodes the second link starts at 8 + 48 + 32 = 88.
    const qint64 at = k * size;
    const qint32 t = qFromLittleEndian<qint32>(recs.constData() + at);
    EXPECT_EQ(t, k * R);
    const auto it = ref.find(t);
    if (it == ref.end())
      continue;
    const TRefTime &r = it->second;
    double hmin = 1e300, hmax = -1e300, qmax = 0, dmax = 0;
    for (const auto &[id, v] : r.Nodes) {
      hmin = std::min(hmin, v.Head);
      hmax = std::max(hmax, v.Head);
      dmax = std::max(dmax, std::fabs(v.Demand));
    }
    for (const auto &[id, v] : r.Links)
      qmax = std::max(qmax, std::fabs(v.Flow));
    // The tolerance grows with the spread of heads: in metres a spread of 200 gives 0.02, above
    // the floor of 0.01.
    const double htol = std::max(headTolUnits, 1e-4 * (hmax - hmin));
    for (int i = 0; i < nodes; ++i) {
      const TRefNode &n = r.Nodes.at(nodeIds[i]);
      const qint64 p = at + 8 + 16 * i;
      EXPECT_NEAR(FloatAt(recs, p + 4), n.Head, htol) << nodeIds[i] << " at " << t;
      // Half a percent of the node's own demand, but at least a thousandth of the largest one, so
      // a zero demand still has some tolerance: with dmax 50 a demand of 2 gets 0.05, not 0.01.
      EXPECT_NEAR(FloatAt(recs, p), n.Demand, std::max(0.005 * std::fabs(n.Demand), 0.001 * dmax))
          << nodeIds[i] << " at " << t;
    }
    for (int j = 0; j < links; ++j) {
      const TRefLink &l = r.Links.at(linkIds[j]);
      const qint64 p = at + 8 + 16 * nodes + 32 * j;
      const double qtol = std::max(0.005 * std::fabs(l.Flow), 0.001 * qmax);
      EXPECT_NEAR(FloatAt(recs, p), l.Flow, qtol) << linkIds[j] << " at " << t;
      // A flow within its own tolerance of zero leaves the status unchecked. Otherwise record
      // codes above 2 must go with reference 1 or 2, the rest with 0.
      if (std::fabs(l.Flow) > qtol) { // reference 0 closed; 1 open, 2 regulating
        EXPECT_EQ(FloatAt(recs, p + 4) > 2, l.Status != 0) << "status of " << linkIds[j] << " at " << t;
      }
      const auto pump = r.Pumps.find(linkIds[j]);
      if (pump == r.Pumps.end())
        continue;
      const double kw = FloatAt(recs, p + 12), eff = FloatAt(recs, p + 16);
      EXPECT_NEAR(kw, pump->second.Power, std::max(0.01 * pump->second.Power, 0.01)) << linkIds[j] << " at " << t;
      // The record holds percent, the reference a fraction: 75 becomes 0.75. A pump without power
      // is not compared.
      if (pump->second.Power > 0) { // efficiency within half a percentage point
        EXPECT_NEAR(eff / 100.0, pump->second.Efficiency, 0.005) << linkIds[j] << " at " << t;
      }
    }
    ++compared;
    // Stops after the first compared time with a failure, so that one deviation is not reported
    // again for each later record.
    if (::testing::Test::HasFailure())
      break;
  }
  // Without this, a reference that shares no time with the records would pass uncompared.
  EXPECT_GT(compared, 0);
}

const TCase Cases[] = {
  {"small", "2PRVs"}, {"small", "2Tanks"}, {"small", "5fcvs"}, {"small", "Anytown"},
  {"small", "BWSN_Network_1"}, {"small", "Elhay-ZeroFlow"}, {"small", "NET1cv"}, {"small", "Net1"},
  {"small", "Net2"}, {"small", "Net3"}, {"small", "cheung"}, {"small", "fcv"}, {"small", "modena"},
  {"small", "simplenet"}, {"large", "CTOWN"}, {"large", "L-TOWN"}, {"large", "exnet-3"}};

INSTANTIATE_TEST_SUITE_P(Networks, TWaterRunOracle, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase> &I) {
                           std::string n = I.param.Name;
                           // GoogleTest takes only letters, digits and underscores here: exnet-3
                           // becomes exnet_3. The folder is not part of the name, so two cases
                           // must not share Name.
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

} // namespace
