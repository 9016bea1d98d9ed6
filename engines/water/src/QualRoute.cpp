// Transport of quality through the network over one quality step: links
// hand their downstream segments to their end nodes, the nodes mix what
// arrives (and what sources add) and start new segments in the links they
// feed; nodes are visited from upstream to downstream.

#include "QualSolver.h"
#include "Engine.h"

#include <cmath>

namespace {

// Volume of a pipe (ft3); the constant is the reference engine's pi / 4.
double LinkVolume(const TLink &l) { return 0.785398 * l.Len * l.Diam * l.Diam; }

}  // namespace

void TQualSolver::MakeSegments() {
  const TNetwork &net = E.Net;
  const int nlinks = net.Nlinks();
  for (int k = 0; k < nlinks; k++) {
    TSegChain &chain = FSegs[std::size_t(k)];
    chain.Clear();
    // Pumps, valves and check valve pipes start empty: what flows into
    // them leaves at the next step.
    const TLink &l = net.Links[std::size_t(k)];
    if (l.Type == TLinkType::Pipe) chain.PushLast(LinkVolume(l), FNodeQual[std::size_t(l.N2)]);
  }
  for (int t = 0; t < net.Ntanks(); t++) {
    const TTank &tank = net.Tanks[std::size_t(t)];
    TSegChain &chain = FSegs[std::size_t(nlinks + t)];
    chain.Clear();
    if (tank.IsReservoir()) continue;
    const double c = FType == TQualType::Trace ? 0.0 : net.Nodes[std::size_t(tank.Node)].C0 / FUcf;
    double v = tank.V0;
    if (tank.Mix == TMixModel::TwoComp) {
      // Stagnant zone first (downstream end), mixing zone last.
      const double v1 = std::max(0.0, v - tank.V1frac * tank.Vmax);
      chain.PushLast(v1, c);
      v -= v1;
    }
    chain.PushLast(v, c);
  }
}

void TQualSolver::PlanRoutes() {
  // Per node in upstream order: the links that bring it water, then those
  // that take it away (a standing link counts as flowing from its start
  // node), each in the order of the node's links.
  const TNetwork &net = E.Net;
  const int nnodes = net.Nnodes();
  FPlanStart.assign(std::size_t(nnodes) + 1, 0);
  FPlanIn.assign(std::size_t(nnodes), 0);
  FPlanLink.clear();
  FPlanLink.reserve(FAdjLink.size());
  for (int s = 0; s < nnodes; s++) {
    const int n = FSorted[std::size_t(s)];
    const int p0 = FAdjStart[std::size_t(n)], p1 = FAdjStart[std::size_t(n) + 1];
    FPlanStart[std::size_t(s)] = int(FPlanLink.size());
    for (int pass = 0; pass < 2; pass++) {
      for (int p = p0; p < p1; p++) {
        const int k = FAdjLink[std::size_t(p)];
        const TLink &l = net.Links[std::size_t(k)];
        const int down = FFlowDir[std::size_t(k)] < 0 ? l.N1 : l.N2;
        if ((down == n) == (pass == 0)) FPlanLink.push_back(k);
      }
      if (pass == 0) FPlanIn[std::size_t(s)] = int(FPlanLink.size());
    }
  }
  FPlanStart[std::size_t(nnodes)] = int(FPlanLink.size());
}

void TQualSolver::Transport(long tstep) {
  if (FReact) {
    ReactPipes(tstep);
    ReactTanks(tstep);
  }
  const TNetwork &net = E.Net;
  const int nnodes = net.Nnodes(), nlinks = net.Nlinks();
  // Volume each link passes in this step.
  FStepVol.resize(std::size_t(nlinks));
  for (int k = 0; k < nlinks; k++) FStepVol[std::size_t(k)] = std::fabs(LinkFlowNow(k)) * double(tstep);
  for (int s = 0; s < nnodes; s++) {
    const int n = FSorted[std::size_t(s)];
    double volin = 0.0, massin = 0.0, volout = 0.0;
    const int p0 = FPlanStart[std::size_t(s)], pin = FPlanIn[std::size_t(s)], p1 = FPlanStart[std::size_t(s) + 1];
    for (int p = p0; p < pin; p++) EvalNodeInflow(FPlanLink[std::size_t(p)], volin, massin);
    for (int p = pin; p < p1; p++) volout += FStepVol[std::size_t(FPlanLink[std::size_t(p)])];
    if (n < net.Njuncs) volout += std::max(0.0, E.NodeDemand[std::size_t(n)]) * double(tstep);
    const double c = FindNodeQual(n, volin, massin, volout, tstep);
    for (int p = pin; p < p1; p++) EvalNodeOutflow(FPlanLink[std::size_t(p)], c);
  }
}

void TQualSolver::EvalNodeInflow(int k, double &volin, double &massin) {
  TSegChain &chain = FSegs[std::size_t(k)];
  double v = FStepVol[std::size_t(k)];
  while (v > 0.0 && !chain.Empty()) {
    TSeg &seg = chain.First();
    const double vseg = std::min(seg.V, v);
    volin += vseg;
    massin += vseg * seg.C;
    v -= vseg;
    if (v >= 0.0 && vseg >= seg.V) chain.PopFirst();
    else seg.V -= vseg;
  }
}

double TQualSolver::FindNodeQual(int n, double volin, double massin, double volout, long tstep) {
  double &q = FNodeQual[std::size_t(n)];
  const bool junction = n < E.Net.Njuncs;
  const bool reservoir = FReservoir[std::size_t(n)] != 0;
  if (junction) {
    // Water taken in at the junction (negative demand) carries its own
    // quality: none but what a source gives it.
    volin -= std::min(0.0, E.NodeDemand[std::size_t(n)]) * double(tstep);
    if (volin > 0.0) q = massin / volin;
    else if (FReact) q = NoFlowQual(n);
  } else if (!reservoir) {
    q = MixTank(n, volin, massin, volout);
  }
  FSourceQual = 0.0;
  if (FType == TQualType::Trace) {
    if (n == FTraceNode) q = 100.0;
    return q;
  }
  FSourceQual = FindSourceQual(n, volout, tstep);
  if (FSourceQual == 0.0) return q;
  if (junction) return q += FSourceQual;
  if (reservoir) return q = FSourceQual;
  // A tank's source acts on its outflow only.
  return q + FSourceQual;
}

double TQualSolver::NoFlowQual(int n) const {
  // A junction without inflow takes the mean of the water next to it in
  // its links.
  const TNetwork &net = E.Net;
  double c = 0.0;
  int count = 0;
  for (int p = FAdjStart[std::size_t(n)]; p < FAdjStart[std::size_t(n) + 1]; p++) {
    const int k = FAdjLink[std::size_t(p)];
    const signed char dir = FFlowDir[std::size_t(k)];
    const TLink &l = net.Links[std::size_t(k)];
    const bool inflow = (l.N2 == n && dir >= 0) || (l.N1 == n && dir < 0);
    const TSegChain &chain = FSegs[std::size_t(k)];
    if (chain.Empty()) continue;
    c += inflow ? chain.First().C : chain.Last().C;
    count++;
  }
  return count > 0 ? c / count : 0.0;
}

void TQualSolver::EvalNodeOutflow(int k, double c) {
  const double v = FStepVol[std::size_t(k)];
  if (v == 0.0) return;
  TSegChain &chain = FSegs[std::size_t(k)];
  // Water close enough in quality to the last segment joins it.
  if (!chain.Empty() && std::fabs(chain.Last().C - c) < FCtol) {
    TSeg &seg = chain.Last();
    seg.C = (seg.C * seg.V + c * v) / (seg.V + v);
    seg.V += v;
  } else {
    chain.PushLast(v, c);
  }
}
