// The energy of a heat run balances: over every interval between two
// records, the heat the stations deliver equals the heat the consumers take,
// plus what the pipes lose to the air, plus the change of the heat held by
// the water in the pipes and by their walls. Checked on the generated
// branched network of the heat benchmark and on the run network with a heat
// exchanger feeding a pumped secondary circuit.

#include "HeatBranchedNetwork.h"
#include "HeatTestKit.h"
#include "RunTestKit.h"

#include "calc/CalcLog.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

using namespace HeatTest;
using namespace CalcTest;

namespace {

using HN = TEnumHNodeFld;
using HL = TEnumHLinkFld;

constexpr double CaloriesPerJoule = 0.2388458966275;

// The heat figures of one record, in megacalories (the water of a cubic
// metre warmed by a kelvin) and megacalories per second.
struct TRecordHeat {
  int Time = 0, Dt = 0;
  double Station = 0;   // power the stations delivered over the interval before the record
  double Consumers = 0; // power the consumers took over that interval
  double Loss = 0;      // heat the pipes lose over the interval after the record
  double Stored = 0;    // heat held by the pipe water and walls at the record
  // What each station and each exchanger's secondary side heats: the flow
  // (m3/s) and the temperature of the water that came back to it.
  std::vector<std::pair<double, double>> Heated;
};

class THeatBalance {
public:
  explicit THeatBalance(const THeatCalc &Run) : FRun(Run) {}

  std::vector<TRecordHeat> Read(const QByteArray &Recs) const {
    std::vector<TRecordHeat> out;
    const qint64 size = FRun.RecordSize();
    const qint64 nodes = qint64(FRun.AltNode.size()) - 1;
    for (qint64 at = 0; at + size <= Recs.size(); at += size) {
      const char *r = Recs.constData() + at;
      auto f = [&](qint64 Offset) { return double(qFromLittleEndian<float>(r + Offset)); };
      TRecordHeat h;
      h.Time = qFromLittleEndian<qint32>(r);
      h.Dt = qFromLittleEndian<qint32>(r + 4);
      for (int n = 1; n <= nodes; ++n) {
        const double p = f(8 + 48 * (n - 1) + 4 * int(HN::HN_Power));
        if (FRun.IsReserv(n)) {
          h.Station += p * FRun.EUnit;
          double flow = 0;
          for (int k = 1; k < int(FRun.AltLink.size()); ++k)
            if (FRun.AltLink[size_t(k)].SNode == n || FRun.AltLink[size_t(k)].DNode == n)
              flow += std::fabs(f(8 + 48 * nodes + 40 * (k - 1) + 4 * int(HL::HL_Flow))) / 3600;
          h.Heated.emplace_back(flow, f(8 + 48 * (n - 1) + 4 * int(HN::HN_RTemp)));
        }
        else if (FRun.IsJunction(n) && FRun.AltNode[size_t(n)].MEng >= 0)
          h.Consumers += p;
      }
      for (int k = 1; k < int(FRun.AltLink.size()); ++k) {
        const THeatLink &K = FRun.AltLink[size_t(k)];
        const qint64 link = 8 + 48 * nodes + 40 * (k - 1);
        if (K.L == FRun.HChgLayer)
          h.Heated.emplace_back(f(link + 4 * int(HL::HL_RFlow)) / 3600,
                                f(8 + 48 * (K.DNode - 1) + 4 * int(HN::HN_RTemp)));
        if (k > FRun.PipeLayerCnt)
          continue;
        auto side = [&](float DiamMm, float Len, float Wall, HL Temp, HL Loss) {
          const double d = DiamMm * 0.001;
          const double perMetre = std::numbers::pi * d * d / 4 + std::numbers::pi * d * Wall * 0.001;
          h.Stored += perMetre * Len * f(link + 4 * int(Temp));
          h.Loss += f(link + 4 * int(Loss)) * Len * h.Dt * CaloriesPerJoule / 1e6;
        };
        side(K.FDiam, K.FLen, K.FWall, HL::HL_Temp, HL::HL_HeatLoss);
        side(K.RDiam, K.RLen, K.RWall, HL::HL_RTemp, HL::HL_RHeatLoss);
      }
      out.push_back(h);
    }
    return out;
  }

  // Every interval: delivered = taken + lost + stored more, within Share of
  // the delivered heat. The first record holds the starting state only.
  // A station, and an exchanger on its secondary side, heats the water that
  // came back to it in the interval before; what comes back in this one
  // waits for the next, so the change of its temperature over the
  // interval's volume is heat held there.
  static void Check(const std::vector<TRecordHeat> &H, double Share) {
    ASSERT_GT(H.size(), 2u);
    for (size_t k = 1; k < H.size(); ++k) {
      const TRecordHeat &a = H[k - 1], &b = H[k];
      const double delivered = b.Station * a.Dt;
      double held = 0;
      for (size_t i = 0; i < a.Heated.size(); ++i)
        held += a.Heated[i].first * a.Dt * (b.Heated[i].second - a.Heated[i].second);
      const double used = b.Consumers * a.Dt + a.Loss + (b.Stored - a.Stored) + held;
      EXPECT_GT(delivered, 0) << "record at " << b.Time << " s";
      EXPECT_NEAR(used, delivered, Share * delivered)
          << "record at " << b.Time << " s: consumers " << b.Consumers * a.Dt << ", losses " << a.Loss
          << ", stored " << b.Stored - a.Stored << ", held in stations and exchangers " << held;
    }
  }

private:
  const THeatCalc &FRun;
};

// The run as the main window starts it, to its end; the records it wrote.
QByteArray RunRecords(THeatCalc &Run, const QByteArray &EngineText, TCalcLog &Log) {
  Run.EngineLog = &Log;
  EXPECT_EQ(Run.Engine->OpenM(EngineText), 0);
  EXPECT_EQ(Run.Engine->OpenH(), 0);
  Run.HotInit(nullptr, 0);
  EXPECT_EQ(Run.Engine->InitH(0), 0);
  Run.Engine->SetHtime(Run.Engine->Tstart());
  TRunLog ends;
  RunToEnd(Run, ends);
  EXPECT_EQ(ends.Ends, 1);
  Run.FileStream->seek(TestHeader.size());
  return Run.FileStream->readAll();
}

TEST(HeatBalance, BranchedNetworkOfTheBenchmark) {
  HeatBranched::THeatBranchedNetwork net;
  THeatCalc run(net.Model, 0);
  TCalcLog log;
  const QByteArray recs = RunRecords(run, net.Text, log);
  ASSERT_EQ(recs.size(), 25 * run.RecordSize());
  THeatBalance::Check(THeatBalance(run).Read(recs), 0.01);
  // The consumers at the ends of long branches get too little water for
  // their load: the log names each of them once.
  QStringList starved;
  for (const QString &line : log.Lines())
    if (line.startsWith(QStringLiteral("расхода потребителю не хватает: отопление получает ")))
      starved << line.section(QLatin1Char('='), -1);
  EXPECT_GT(starved.size(), 0);
  EXPECT_EQ(starved.size(), QSet<QString>(starved.begin(), starved.end()).size());
}

// The run network with a heat exchanger: pipe 11 leads from junction 4 (at
// the origin, as the station) to
// junction 5, whose supply water passes exchanger 40 into its return; the
// exchanger heats a secondary circuit from junction 6, where pump 21 drives
// the water through junction 7 and pipe 12 to consumer 8 and back.
TEST(HeatBalance, NetworkWithAHeatExchanger) {
  THeatProject P;
  VGLayer *hchg = P.Model.GetLayer(Full("Model", "HChanger"));
  ASSERT_NE(hchg, nullptr);
  using M = THeatModel;
  M::Point(P.Junc, 5, 300, {{"Elevation", "0"}});
  M::Point(P.Junc, 6, 320, {{"Elevation", "0"}});
  M::Point(P.Junc, 7, 340, {{"Elevation", "0"}});
  M::Point(P.Junc, 8, 540, {{"Elevation", "0"}, {"HeatReq", "0.3"}, {"IntDiam", "50"}});
  M::Line(P.Pipe, 11, P.Junc, 4, P.Junc, 5, {{"Length", "100"}, {"Diameter", "150"}, {"Roughness", "0.1"}}, 0,
          300);
  M::Line(hchg, 40, P.Junc, 5, P.Junc, 6,
          {{"Length", "1"}, {"Diameter", "100"}, {"RLength", "1"}, {"RDiameter", "100"}, {"RevPress", "10"},
           {"OutputTemp", "70"}},
          300, 320);
  M::Line(P.Pump, 21, P.Junc, 6, P.Junc, 7, {{"Curve", "510"}, {"IsOnRev", "0"}}, 320, 340);
  M::Line(P.Pipe, 12, P.Junc, 7, P.Junc, 8, {{"Length", "200"}, {"Diameter", "100"}, {"Roughness", "0.1"}}, 340,
          540);
  THeatCalc run(P.Model, 0);
  ASSERT_EQ(run.HeatCheckPrereq()->Count(), 0);
  TCalcLog log;
  const QByteArray recs = RunRecords(run, ExportedText(P.Model), log);
  ASSERT_EQ(recs.size(), 25 * run.RecordSize());
  THeatBalance::Check(THeatBalance(run).Read(recs), 0.01);
  // The exchanger passed heat, and the secondary consumer took some.
  const int primary = run.GetAltNode(P.Junc, 5), consumer = run.GetAltNode(P.Junc, 8);
  const qint64 last = 24 * run.RecordSize();
  auto power = [&](int Node) {
    return qFromLittleEndian<float>(recs.constData() + last + 8 + 48 * (Node - 1) + 4 * int(HN::HN_Power));
  };
  EXPECT_GT(power(primary), 0);
  EXPECT_GT(power(consumer), 0);
}

} // namespace
