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
  // node), each in the order of the node's links. Every link end of the
  // adjacency has its one place.
  const int nnodes = E.Net.Nnodes(), njuncs = E.Net.Njuncs;
  FPlan.resize(std::size_t(nnodes));
  FPlanLink.resize(FAdjLink.size());
  int *plan = FPlanLink.data();
  const int *adjLink = FAdjLink.data();
  const char *adjEnd = FAdjEnd.data();
  const signed char *dir = FFlowDir.data();
  int pos = 0;
  for (int s = 0; s < nnodes; s++) {
    const int n = FSorted[std::size_t(s)];
    const int p0 = FAdjStart[std::size_t(n)], p1 = FAdjStart[std::size_t(n) + 1];
    TPlanNode &node = FPlan[std::size_t(s)];
    node.Node = n;
    node.Plain = n < njuncs && !FHasSource[std::size_t(n)] && n != FTraceNode;
    int nin = 0;
    for (int p = p0; p < p1; p++) nin += (dir[adjLink[p]] < 0) != (adjEnd[p] != 0) ? 1 : 0;
    int in = pos, out = pos + nin;
    node.OutStart = out;
    for (int p = p0; p < p1; p++) {
      if ((dir[adjLink[p]] < 0) != (adjEnd[p] != 0)) plan[in++] = adjLink[p];
      else plan[out++] = adjLink[p];
    }
    pos = out;
    node.End = pos;
  }
  FPlanChain.resize(FPlanLink.size());
  for (std::size_t p = 0; p < FPlanLink.size(); p++) FPlanChain[p] = &FSegs[std::size_t(plan[p])];
  FStepVolDt = -1.0;
}

void TQualSolver::SetStepVolumes(double dt) {
  if (dt == FStepVolDt) return;
  // In the order the route plan visits the links.
  FPlanVol.resize(FPlanLink.size());
  for (std::size_t p = 0; p < FPlanLink.size(); p++) FPlanVol[p] = FAbsFlow[std::size_t(FPlanLink[p])] * dt;
  FStepVolDt = dt;
}

void TQualSolver::TakeUpFlows() {
  const int nlinks = E.Net.Nlinks();
  FAbsFlow.resize(std::size_t(nlinks));
  const double *flow = E.LinkFlow.data();
  const TStatus *status = E.LinkStatus.data();
  // As LinkFlowNow, in line.
  for (int k = 0; k < nlinks; k++)
    FAbsFlow[std::size_t(k)] = status[k] <= CLOSED ? 0.0 : std::fabs(double(float(flow[k])));
  const std::size_t nnodes = std::size_t(E.Net.Nnodes());
  FDemand.resize(nnodes);
  for (std::size_t i = 0; i < nnodes; i++) FDemand[i] = double(float(E.NodeDemand[i]));
  FStepVolDt = -1.0;
  if (FReact && FType == TQualType::Chem) TakeUpRates();
}

void TQualSolver::Transport(long tstep) {
  if (FReact) {
    ReactPipes(tstep);
    ReactTanks(tstep);
  }
  SetStepVolumes(double(tstep));
  // Without reactions no chain is ever scaled or shifted.
  if (FReact) Route<true>(tstep);
  else Route<false>(tstep);
}

template <bool Scaled>
void TQualSolver::Route(long tstep) {
  const double dt = double(tstep);
  const int nnodes = E.Net.Nnodes(), njuncs = E.Net.Njuncs;
  const double *stepVol = FPlanVol.data();
  const double *demand = FDemand.data();
  TSegChain *const *chains = FPlanChain.data();
  const TPlanNode *plan = FPlan.data();
  double *nodeQual = FNodeQual.data();
  const double ctol = FCtol;
  int pin = 0, p1 = 0;
  for (int s = 0; s < nnodes; s++) {
    const TPlanNode &node = plan[s];
    const int n = node.Node, p0 = p1;
    pin = node.OutStart;
    p1 = node.End;
    double volin = 0.0, massin = 0.0;
    // Quality of the only piece of water that came in, while there is one:
    // most junctions take theirs from one segment of one pipe.
    double cOnly = 0.0;
    int pieces = 0;
    // What the inflow links hand over: the volume of the step from their
    // downstream ends.
    for (int p = p0; p < pin; p++)
      if (stepVol[p] > 0.0) chains[p]->template Draw<Scaled>(stepVol[p], volin, massin, cOnly, pieces);
    double c;
    if (node.Plain) {
      // A plain junction (most nodes): the mix of its inflows, with the
      // water it takes in (negative demand) of no quality.
      const double d = demand[n];
      double &q = nodeQual[n];
      if (pieces == 1 && d >= 0.0 && volin > 0.0) {
        q = cOnly;
      } else {
        if (d < 0.0) volin -= d * dt;
        if (volin > 0.0) q = massin / volin;
        else if (FReact) q = NoFlowQual(n);
      }
      c = q;
    } else {
      double volout = 0.0;
      for (int p = pin; p < p1; p++) volout += stepVol[p];
      if (n < njuncs) volout += std::max(0.0, demand[n]) * dt;
      c = FindNodeQual(n, volin, massin, volout, tstep);
    }
    // New water at the upstream ends of the outflow links; water close
    // enough in quality to the last segment joins it.
    for (int p = pin; p < p1; p++)
      if (stepVol[p] != 0.0) chains[p]->template Append<Scaled>(stepVol[p], c, ctol);
  }
}

double TQualSolver::FindNodeQual(int n, double volin, double massin, double volout, long tstep) {
  double &q = FNodeQual[std::size_t(n)];
  const bool junction = n < E.Net.Njuncs;
  const bool reservoir = FReservoir[std::size_t(n)] != 0;
  if (junction) {
    // Water taken in at the junction (negative demand) carries its own
    // quality: none but what a source gives it.
    volin -= std::min(0.0, FDemand[std::size_t(n)]) * double(tstep);
    if (volin > 0.0) q = massin / volin;
    else if (FReact) q = NoFlowQual(n);
  } else if (!reservoir) {
    q = MixTank(n, volin, massin, volout);
  }
  if (FType == TQualType::Trace) {
    if (n == FTraceNode) q = 100.0;
    return q;
  }
  const double source = FindSourceQual(n, volout, tstep);
  if (source == 0.0) return q;
  if (junction) return q += source;
  if (reservoir) return q = source;
  // A tank's source acts on its outflow only.
  return q + source;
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
    c += inflow ? chain.QualFirst() : chain.QualLast();
    count++;
  }
  return count > 0 ? c / count : 0.0;
}
