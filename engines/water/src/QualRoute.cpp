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
  const int nnodes = E.Net.Nnodes();
  FInCount.assign(std::size_t(nnodes), 0);
  const signed char *dir = FFlowDir.data();
  const int *ends = FLinkEnds.data();
  for (std::size_t k = 0; k < FFlowDir.size(); k++) FInCount[std::size_t(ends[2 * k + (dir[k] < 0 ? 0 : 1)])]++;
  FPlan.resize(std::size_t(nnodes));
  FPlanLink.resize(FAdjLink.size());
  int pos = 0;
  for (int s = 0; s < nnodes; s++) pos = PlanNode(s, FSorted[std::size_t(s)], pos);
  FPlanStale = true;
}

int TQualSolver::PlanNode(int s, int n, int pos) {
  const int p0 = FAdjStart[std::size_t(n)], p1 = FAdjStart[std::size_t(n) + 1];
  const int *adjLink = FAdjLink.data();
  const char *adjEnd = FAdjEnd.data();
  const signed char *dir = FFlowDir.data();
  int *plan = FPlanLink.data();
  TPlanNode &node = FPlan[std::size_t(s)];
  node.Node = n;
  node.Plain = FPlainNode[std::size_t(n)] != 0;
  int in = pos, out = pos + FInCount[std::size_t(n)];
  node.OutStart = out;
  for (int p = p0; p < p1; p++) {
    const int k = adjLink[p];
    if ((dir[k] < 0) != (adjEnd[p] != 0)) plan[in++] = k;
    else plan[out++] = k;
  }
  node.End = out;
  return out;
}

void TQualSolver::PlanFlows() {
  // Links that pass no water drop out until the next hydraulic time.
  FStepNodes.resize(FPlan.size());
  FStepLinks.resize(FPlanLink.size());
  FStepLinkIndex.resize(FPlanLink.size());
  TStepLink *link = FStepLinks.data();
  int *index = FStepLinkIndex.data();
  const double *absFlow = FAbsFlow.data();
  const int *plan = FPlanLink.data();
  int p = 0;
  for (std::size_t s = 0; s < FPlan.size(); s++) {
    const TPlanNode &node = FPlan[s];
    TStepNode &step = FStepNodes[s];
    step.Node = node.Node;
    step.NIn = step.NOut = 0;
    for (; p < node.OutStart; p++) {
      const double q = absFlow[plan[p]];
      if (!(q > 0.0)) continue;
      *index++ = plan[p];
      *link++ = {&FSegs[std::size_t(plan[p])], q};
      step.NIn++;
    }
    for (; p < node.End; p++) {
      const double q = absFlow[plan[p]];
      if (q == 0.0) continue;
      *index++ = plan[p];
      *link++ = {&FSegs[std::size_t(plan[p])], q};
      step.NOut++;
    }
    const bool takesIn = !(FDemand[std::size_t(node.Node)] >= 0.0);
    step.Kind = !node.Plain || takesIn ? (node.Plain ? TStepKind::Plain : TStepKind::Other)
                : step.NIn == 1        ? TStepKind::Single
                : step.NIn == 2        ? TStepKind::Pair
                                       : TStepKind::Plain;
  }
  FStepLinks.resize(std::size_t(link - FStepLinks.data()));
  FStepLinkIndex.resize(FStepLinks.size());
  FPlanStale = false;
}

void TQualSolver::TakeUpFlows() {
  const std::size_t nlinks = std::size_t(E.Net.Nlinks()), nnodes = std::size_t(E.Net.Nnodes());
  FAbsFlow.resize(nlinks);
  FDemand.resize(nnodes);
  FFlowState.resize(nlinks, 3);
  FTakesIn.resize(nnodes, 3);
  const double *flow = E.LinkFlow.data();
  const TStatus *status = E.LinkStatus.data();
  double *absFlow = FAbsFlow.data();
  double *demand = FDemand.data();
  unsigned char *flowState = FFlowState.data(), *takesIn = FTakesIn.data();
  unsigned char changed = 0;
  for (std::size_t k = 0; k < nlinks; k++) {
    const double q = std::fabs(FlowNow(status[k], flow[k]));
    absFlow[k] = q;
    const unsigned char state = q > 0.0 ? 1 : q == 0.0 ? 0 : 2;
    changed |= state ^ flowState[k];
    flowState[k] = state;
  }
  for (std::size_t i = 0; i < nnodes; i++) {
    const double d = double(float(E.NodeDemand[i]));
    demand[i] = d;
    const unsigned char in = d >= 0.0 ? 0 : 1;
    changed |= in ^ takesIn[i];
    takesIn[i] = in;
  }
  if (changed || FPlanStale) {
    PlanFlows();
  } else {
    const int *index = FStepLinkIndex.data();
    for (TStepLink &l : FStepLinks) l.Flow = absFlow[*index++];
  }
  if (FReact && FType == TQualType::Chem) TakeUpRates();
  const int ntanks = E.Net.Ntanks();
  FTankFull.resize(std::size_t(ntanks));
  for (int t = 0; t < ntanks; t++) FTankFull[std::size_t(t)] = E.TankVolume[std::size_t(t)] >= E.Net.Tanks[std::size_t(t)].Vmax;
}

void TQualSolver::Transport(long tstep) {
  if (FReact) {
    ReactPipes(tstep);
    ReactTanks(tstep);
  }
  // Without reactions no chain is ever scaled or shifted.
  if (FReact) Route<true>(tstep);
  else Route<false>(tstep);
}

template <bool Scaled>
void TQualSolver::Route(long tstep) {
  // The volume a link passes in the step is its flow times dt, worked out
  // where it is used.
  const double dt = double(tstep);
  const int njuncs = E.Net.Njuncs;
  const double *demand = FDemand.data();
  const TStepLink *link = FStepLinks.data();
  double *nodeQual = FNodeQual.data();
  const double ctol = FCtol;
  for (const TStepNode &node : FStepNodes) {
    const int n = node.Node;
    double c;
    // Most junctions take the water of one or two pipes, from within their
    // first segments: the quality of that segment, or the mix of the two.
    bool within = false;
    if (node.Kind == TStepKind::Single) {
      const double v = link->Flow * dt;
      if (link->Chain->Holds(v)) {
        c = nodeQual[n] = link->Chain->template TakeWithin<Scaled>(v);
        ++link;
        within = true;
      }
    } else if (node.Kind == TStepKind::Pair) {
      const double va = link[0].Flow * dt, vb = link[1].Flow * dt;
      if (link[0].Chain->Holds(va) && link[1].Chain->Holds(vb)) {
        const double ca = link[0].Chain->template TakeWithin<Scaled>(va);
        const double cb = link[1].Chain->template TakeWithin<Scaled>(vb);
        // Summed as the general path sums them, from zero.
        double volin = 0.0, massin = 0.0;
        volin += va;
        massin += va * ca;
        volin += vb;
        massin += vb * cb;
        c = nodeQual[n] = massin / volin;
        link += 2;
        within = true;
      }
    }
    if (!within) {
      double volin = 0.0, massin = 0.0;
      // Quality of the only piece of water that came in, while there is
      // one.
      double cOnly = 0.0;
      int pieces = 0;
      // What the inflow links hand over: the volume of the step from their
      // downstream ends.
      for (const TStepLink *end = link + node.NIn; link != end; ++link)
        link->Chain->template Draw<Scaled>(link->Flow * dt, volin, massin, cOnly, pieces);
      if (node.Kind != TStepKind::Other) {
        // A plain junction: the mix of its inflows, with the water it
        // takes in (negative demand) of no quality.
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
        for (const TStepLink *out = link, *end = link + node.NOut; out != end; ++out) volout += out->Flow * dt;
        if (n < njuncs) volout += std::max(0.0, demand[n]) * dt;
        c = FindNodeQual(n, volin, massin, volout, tstep);
      }
    }
    // New water at the upstream ends of the outflow links; water close
    // enough in quality to the last segment joins it.
    for (const TStepLink *end = link + node.NOut; link != end; ++link)
      link->Chain->template Append<Scaled>(link->Flow * dt, c, ctol);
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
