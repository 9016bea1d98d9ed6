// Networks imported from engine texts and run by "Расчет" as the user runs
// them (the calculation road with the engines beside the program): the
// results file holds what the reference engines computed on the original
// files. Water: EPANET 2.3.5 under the oracle README's tolerances at every
// whole hour; sewer: SWMM 5.2.4 after the first hour, the start-up from
// nearly dry conduits that the engine oracle test also leaves out.

#include "CalcRoadKit.h"

#include "OracleReference.h"
#include "calc/WaterEngineBinding.h"
#include "inp/SewageImport.h"

#include <QFile>

#include <cmath>

namespace {

using CalcRoadTest::CalcRoad;
using MapTest::Full;

// Object id of the first row of Layer named Name; -1 when none.
qint64 Named(TAlphaRender &M, const char *Layer, const std::string &Name) {
  TMemTable *s = M.GetLayer(Full("Model", Layer))->Sem();
  return InpTest::RowOf(s, "Name", QString::fromStdString(Name));
}

struct TWaterNet {
  const char *Folder, *Name;
  const char *Start; // the run's first clock text, as the log tells it
};

void PrintTo(const TWaterNet &N, std::ostream *Os) { *Os << N.Name; }

class TWaterRoad : public CalcRoad, public ::testing::WithParamInterface<TWaterNet> {};

TEST_P(TWaterRoad, RunGivesTheReferenceResults) {
  const TWaterNet net = GetParam();
  const QString file = QLatin1String(net.Folder) == QLatin1String("inp")
                           ? TestDataDir() + QStringLiteral("/inp/") + QLatin1String(net.Name) + QStringLiteral(".inp")
                           : InpTest::OracleNet(QLatin1String(net.Folder), QLatin1String(net.Name));
  InpTest::NewWaterModel(M);
  TMultyTable in;
  InpTest::ReadText(in, FileBytes(file));
  TLoadWarnings warnings;
  ImportWaterModel(M, in, true, warnings);
  K.RunOfflineActionExecute();
  ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
  WaitForEnd();
  ASSERT_EQ(Seen.Statuses.back(), QStringLiteral("Расчет закончен")) << Seen.Logs.back().join('\n').toStdString();
  EXPECT_TRUE(Seen.Logs.back().contains(QStringLiteral("Начало расчета: ") + QLatin1String(net.Start)))
      << Seen.Logs.back().join('|').toStdString();

  const QString refDir = QLatin1String(net.Folder) == QLatin1String("inp") ? TestDataDir() + QStringLiteral("/inp/ref")
                                                                           : TestDataDir() + QStringLiteral("/oracle/epanet/ref");
  const Oracle::TReference ref = Oracle::LoadReference(refDir, QLatin1String(net.Name));
  ASSERT_FALSE(ref.Times.empty());
  const bool si = FileBytes(file).contains("LPS");
  ASSERT_GT(C.ReportStep, 0);
  ASSERT_EQ(long(C.RunDataCount - 1) * C.ReportStep, ref.Times.rbegin()->first) << "the run ends where the reference ends";
  int compared = 0, times = 0;
  for (int p = 0; p < C.RunDataCount; ++p) {
    const auto at = ref.Times.find(long(p) * C.ReportStep);
    if (at == ref.Times.end())
      continue;
    ++times;
    C.TimePosition = p;
    const Oracle::TTolerance tol = Oracle::ToleranceAt(at->second, si);
    for (const auto &[name, node] : at->second.Nodes) {
      qint64 id = -1;
      for (const char *layer : {"Junction", "Reservoir", "Tank"})
        if (id < 0)
          id = Named(M, layer, name);
      ASSERT_GE(id, 0) << name;
      // The results file keeps 32-bit values: their rounding comes on top.
      const float head = R.ReadWaterNodeValue(id, quint8(TEnumWNodeFld::WN_Head));
      EXPECT_NEAR(head, node.Head, tol.Head + 1e-6 * std::fabs(node.Head)) << "head of " << name << " at " << at->first;
      ++compared;
    }
    for (const auto &[name, link] : at->second.Links) {
      qint64 id = -1;
      for (const char *layer : {"Pipe", "Pump", "Valve"})
        if (id < 0)
          id = Named(M, layer, name);
      ASSERT_GE(id, 0) << name;
      const float flow = R.ReadWaterLinkValue(id, quint8(TEnumWLinkFld::WL_Flow));
      EXPECT_NEAR(flow, link.Flow, tol.Flow(link.Flow) + 1e-6 * std::fabs(link.Flow))
          << "flow of " << name << " at " << at->first;
      ++compared;
    }
    if (::testing::Test::HasFailure())
      break;
  }
  // Every report time of the run is a time of the reference.
  EXPECT_EQ(times, C.RunDataCount);
  EXPECT_GT(compared, C.RunDataCount);
}

// The networks of the start's controls, of midnight and of a 7 am start, a
// constant-power pump and pressure-driven demand (the project's own and
// two public ones).
INSTANTIATE_TEST_SUITE_P(Networks, TWaterRoad,
                         ::testing::Values(TWaterNet{"inp", "StartControls", "0:00:00"},
                                           TWaterNet{"inp", "MidnightClock", "0:00:00"},
                                           TWaterNet{"inp", "SevenAmStart", "7:00:00"},
                                           TWaterNet{"inp", "PowerPump", "0:00:00"},
                                           TWaterNet{"inp", "PressureDemand", "0:00:00"},
                                           TWaterNet{"small", "5fcvs", "0:00:00"},
                                           TWaterNet{"small", "cheung", "0:00:00"}),
                         [](const ::testing::TestParamInfo<TWaterNet> &Info) { return std::string(Info.param.Name); });

// Reference rows of a sewer model: time, element name, values.
std::map<long, std::map<std::string, std::vector<double>>> SewerReference(const QString &File) {
  std::map<long, std::map<std::string, std::vector<double>>> ref;
  QFile f(File);
  if (!f.open(QIODevice::ReadOnly))
    return ref;
  f.readLine();
  while (!f.atEnd()) {
    const QList<QByteArray> cells = f.readLine().trimmed().split(',');
    std::vector<double> v;
    for (qsizetype i = 2; i < cells.size(); ++i)
      v.push_back(cells[i].toDouble());
    if (cells.size() > 2)
      ref[cells[0].toLong()][cells[1].toStdString()] = v;
  }
  return ref;
}

// Sewer networks of the oracle folder, imported and run through the
// program: the depths and flows the reference engine gives them.
class SewerRoad : public CalcRoad {
protected:
  // Folder/Name.inp under oracle/swmm, its references under oracle/swmm/ref.
  void RunAsTheReferenceEngine(const QString &Folder, const QString &Name) {
    InpTest::NewSewageModel(M);
    TMultyTable in;
    InpTest::ReadText(in, FileBytes(TestDataDir() + QStringLiteral("/oracle/swmm/") + Folder + QLatin1Char('/') + Name +
                                    QStringLiteral(".inp")));
    TLoadWarnings warnings;
    ImportSewageModel(M, in, warnings);
    EXPECT_TRUE(warnings.IsEmpty()) << warnings.Lines().join('\n').toStdString();
    K.RunOfflineActionExecute();
    ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
    WaitForEnd();
    ASSERT_EQ(Seen.Statuses.back(), QStringLiteral("Расчет закончен"))
        << Seen.Logs.back().join('\n').toStdString();

    const QString dir = TestDataDir() + QStringLiteral("/oracle/swmm/ref/") + Name;
    const auto nodes = SewerReference(dir + QStringLiteral(".nodes.csv"));
    const auto links = SewerReference(dir + QStringLiteral(".links.csv"));
    ASSERT_FALSE(nodes.empty());
    ASSERT_EQ(C.RunDataCount, int(nodes.size()));
    // The time slider names each record by the moment the engine wrote it at
    // (seconds from the run's start, which is 0:00 without measured data).
    EXPECT_EQ(TimePositionText(C.StartDay, C.StartSec, 0, C.ReportStep),
              TimePositionText(0, qint32(nodes.begin()->first), 0, 0));
    EXPECT_EQ(TimePositionText(C.StartDay, C.StartSec, C.RunDataCount - 1, C.ReportStep),
              TimePositionText(0, qint32(nodes.rbegin()->first), 0, 0));
    // Tolerances of the oracle README: depths 5 mm and 1 %, flows 1 % of the
    // value and of the element's peak.
    std::map<std::string, double> peak;
    for (const auto &[t, at] : links)
      for (const auto &[name, v] : at)
        peak[name] = std::max(peak[name], std::fabs(v[0]));
    int p = 0, compared = 0;
    for (const auto &[t, at] : nodes) {
      C.TimePosition = p;
      if (t > 3600) {
        for (const auto &[name, v] : at) {
          qint64 id = -1;
          for (const char *layer : {"Junction", "Outfall", "Tank"})
            if (id < 0)
              id = Named(M, layer, name);
          ASSERT_GE(id, 0) << name;
          EXPECT_NEAR(R.ReadSewageNodeValue(id, 0), v[0], 0.005 + 0.01 * std::fabs(v[0]))
              << "depth of " << name << " at " << t;
          ++compared;
        }
        for (const auto &[name, v] : links.at(t)) {
          qint64 id = Named(M, "Pipe", name);
          if (id < 0)
            id = Named(M, "Pump", name);
          ASSERT_GE(id, 0) << name;
          EXPECT_NEAR(R.ReadSewageLinkValue(id, 0), v[0], 0.01 * std::fabs(v[0]) + 0.01 * peak[name] + 1e-6)
              << "flow of " << name << " at " << t;
          ++compared;
        }
      }
      ++p;
      if (::testing::Test::HasFailure())
        break;
    }
    EXPECT_GT(compared, 100);
  }
};

// A generated network with a fixed outfall.
TEST_F(SewerRoad, ASewerNetworkWithAFixedOutfallRunsAsTheReferenceEngine) {
  RunAsTheReferenceEngine(QStringLiteral("generated"), QStringLiteral("sewer10_dyn_fixed"));
}

// Conduits of eleven standard sections, their sizes through the model's
// millimetres and back: wall counts, triangle heights and arc radii too.
TEST_F(SewerRoad, EveryStandardSectionRunsAsTheReferenceEngine) {
  RunAsTheReferenceEngine(QStringLiteral("own"), QStringLiteral("sewer95_shapes_dyn"));
}

// Force mains: the model keeps their Hazen-Williams C as their one
// roughness and the export writes it in the conduit's Manning place, which
// dynamic wave leaves unused.
TEST_F(SewerRoad, ForceMainsRunAsTheReferenceEngine) {
  RunAsTheReferenceEngine(QStringLiteral("own"), QStringLiteral("sewer15_force_main_dyn"));
}

// A model in US units with a storage unit draining through a raised
// conduit inlet, and a conduit whose flow limit floods the manhole above it:
// offsets, limits and the storage shape reach the kinematic wave as given.
TEST_F(SewerRoad, AStorageOutletAndAFlowLimitRunAsTheReferenceEngine) {
  RunAsTheReferenceEngine(QStringLiteral("own"), QStringLiteral("sewer6_storage_outlet_kin"));
}

// A refused run names the elements as the user named them: the engines'
// messages quote the run text's ids, the log the names.
TEST_F(CalcRoad, ARefusedRunNamesTheElementsAsTheUserNamedThem) {
  ImportNet("Net1");
  TMemTable *pumps = M.GetLayer(Full("Model", "Pump"))->Sem();
  const qint64 pump = pumps->GetKey(0);
  pumps->Put(pumps->ColID(QStringLiteral("Name")), pump, QStringLiteral("P-1"), 0);
  pumps->Put(pumps->ColID(QStringLiteral("Curve")), pump, QString(), 0);
  K.RunOfflineActionExecute();
  ExpectNothingStarted();
  ASSERT_FALSE(Seen.Logs.empty());
  const QString log = Seen.Logs.back().join('\n');
  EXPECT_TRUE(log.contains(QStringLiteral("(насос «P-1»)"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("«") + QString::number(pump) + QStringLiteral("»"))) << log.toStdString();
  ASSERT_FALSE(Said.Messages.isEmpty());
  EXPECT_TRUE(Said.Messages.last().contains(QStringLiteral("(насос «P-1»)"))) << Said.Messages.last().toStdString();
}

} // namespace
