// Life cycle of the quality model: type, opening, the initial state, the
// quality clock against the hydraulic one, flow directions, the order of
// nodes from upstream to downstream, and source strengths.

#include "QualSolver.h"
#include "Engine.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double DefaultTolerance = 0.01;  // merging tolerance (mg/L, hours or percent)

}  // namespace

int TQualSolver::SetType(int code, int traceNode) {
  if (!E.Loaded()) return ErrNoModel;
  if (FOpen) return ErrQualTypeChange;
  if (code < 0 || code > 3) return ErrItemCode;
  if (code == 3 && (traceNode < 0 || traceNode >= E.Net.Nnodes())) return ErrTraceNode;
  TOptions &o = E.Net.Opt;
  o.Qual = static_cast<TQualType>(code);
  o.TraceNode = code == 3 ? traceNode : -1;
  return 0;
}

int TQualSolver::Open() {
  if (!E.Loaded()) return ErrNoModel;
  if (!E.HasState()) return ErrHydNotOpen;
  const TNetwork &net = E.Net;
  FType = net.Opt.Qual;
  FTraceNode = net.Opt.TraceNode;
  const std::size_t nnodes = std::size_t(net.Nnodes()), nlinks = std::size_t(net.Nlinks());
  FNodeQual.assign(nnodes, 0.0);
  FTankC.assign(std::size_t(net.Ntanks()), 0.0);
  FRc.assign(nlinks, 0.0);
  FFlowDir.assign(nlinks, 0);
  FSegs.assign(nlinks + std::size_t(net.Ntanks()), TSegChain());
  FSorted.resize(nnodes);
  // What the transport asks of every node each step, kept small.
  FReservoir.assign(nnodes, 0);
  FHasSource.assign(nnodes, 0);
  for (std::size_t i = 0; i < nnodes; i++) {
    FHasSource[i] = net.Nodes[i].Source.Given;
    if (int(i) >= net.Njuncs) FReservoir[i] = net.TankOf(int(i)).IsReservoir();
  }
  for (std::size_t i = 0; i < nnodes; i++) FSorted[i] = int(i);
  FPlainNode.assign(nnodes, 0);
  for (std::size_t i = 0; i < nnodes; i++)
    FPlainNode[i] = int(i) < net.Njuncs && !FHasSource[i] && int(i) != FTraceNode;
  FPipes.clear();
  FPipeChain.clear();
  for (int k = 0; k < net.Nlinks(); k++)
    if (net.Links[std::size_t(k)].Type == TLinkType::Pipe) {
      FPipes.push_back(k);
      FPipeChain.push_back(&FSegs[std::size_t(k)]);
    }
  BuildAdjacency();
  FOpen = true;
  FInit = false;
  return 0;
}

void TQualSolver::BuildAdjacency() {
  const TNetwork &net = E.Net;
  const int nnodes = net.Nnodes(), nlinks = net.Nlinks();
  FAdjStart.assign(std::size_t(nnodes) + 1, 0);
  for (const TLink &l : net.Links) {
    FAdjStart[std::size_t(l.N1) + 1]++;
    FAdjStart[std::size_t(l.N2) + 1]++;
  }
  for (int i = 0; i < nnodes; i++) FAdjStart[std::size_t(i) + 1] += FAdjStart[std::size_t(i)];
  FAdjLink.assign(std::size_t(FAdjStart.back()), 0);
  FAdjNode.assign(std::size_t(FAdjStart.back()), 0);
  FAdjEnd.assign(std::size_t(FAdjStart.back()), 0);
  FLinkEnds.resize(2 * std::size_t(nlinks));
  for (int k = 0; k < nlinks; k++) {
    FLinkEnds[2 * std::size_t(k)] = net.Links[std::size_t(k)].N1;
    FLinkEnds[2 * std::size_t(k) + 1] = net.Links[std::size_t(k)].N2;
  }
  std::vector<int> fill(FAdjStart.begin(), FAdjStart.end() - 1);
  // The last link first: the order in which inflows are summed and in
  // which a cycle of flows is broken follows the reference engine.
  for (int k = nlinks - 1; k >= 0; k--) {
    const TLink &l = net.Links[std::size_t(k)];
    std::size_t p = std::size_t(fill[std::size_t(l.N1)]++);
    FAdjLink[p] = k;
    FAdjNode[p] = l.N2;
    p = std::size_t(fill[std::size_t(l.N2)]++);
    FAdjLink[p] = k;
    FAdjNode[p] = l.N1;
    FAdjEnd[p] = 1;
  }
}

int TQualSolver::Init() {
  if (!FOpen) return ErrQualNotOpen;
  const TNetwork &net = E.Net;
  const TOptions &o = net.Opt;
  FUcf = FType == TQualType::Chem ? 1.0 / wconst::LperFT3 : 1.0;
  // In the units inside, by the same division as every quality: whether
  // two waters that differ by the tolerance itself (0.09 and 0.08 at 0.01)
  // merge turns on the last bit of both sides, as in the reference engine.
  FCtol = (o.Ctol == wconst::Missing ? DefaultTolerance : o.Ctol) / FUcf;
  FClimit = o.Climit / FUcf;
  for (int i = 0; i < net.Nnodes(); i++)
    FNodeQual[std::size_t(i)] = FType == TQualType::Trace ? 0.0 : net.Nodes[std::size_t(i)].C0 / FUcf;
  for (int t = 0; t < net.Ntanks(); t++) FTankC[std::size_t(t)] = FNodeQual[std::size_t(net.Tanks[std::size_t(t)].Node)];
  if (FType == TQualType::Trace && FTraceNode >= 0) FNodeQual[std::size_t(FTraceNode)] = 100.0;
  FSc = o.Diffus > 0.0 ? o.Viscos / o.Diffus : 0.0;
  FSc333 = std::pow(FSc, 0.333);
  // Bulk rate coefficients are given per litre: to a cubic foot basis.
  auto ucf = [](double order) { return order == 1.0 ? 1.0 : 1.0 / std::pow(wconst::LperFT3, std::max(order, 0.0) - 1.0); };
  FBucf = ucf(o.BulkOrder);
  FTucf = ucf(o.TankOrder);
  FReact = ReactiveSubstance();
  FAgeFloorFree = std::all_of(FNodeQual.begin(), FNodeQual.end(), [](double c) { return c >= 0.0; });
  MakeSegments();
  std::fill(FFlowDir.begin(), FFlowDir.end(), 0);
  std::fill(FRc.begin(), FRc.end(), 0.0);
  FRcKey.clear();  // the Schmidt number and the units may have changed
  for (std::size_t i = 0; i < FSorted.size(); i++) FSorted[i] = int(i);
  PlanRoutes();
  Qtime = E.Hstart;
  FFlowsHeld = false;
  FInit = true;
  return 0;
}

void TQualSolver::Close() {
  FOpen = false;
  FInit = false;
  FSegs.clear();
}


int TQualSolver::TakeUpHydraulics() {
  const bool changed = FReact && FType != TQualType::Age ? FlowDirAndRates<true>() : FlowDirChanged();
  const int err = changed ? SortNodes() : 0;
  if (err) return err;
  TakeUpFlows();
  FFlowsHeld = true;
  return 0;
}

int TQualSolver::Run(long *t) {
  if (!IsReady()) return ErrQualNotOpen;
  *t = Qtime;
  if (Qtime == E.Htime && FType != TQualType::None && Qtime < E.Net.Times.Dur) return TakeUpHydraulics();
  return 0;
}

int TQualSolver::Next(long *tstep) {
  *tstep = 0;
  if (!IsReady()) return ErrQualNotOpen;
  long hydstep = 0;
  if (E.Htime <= E.Net.Times.Dur) hydstep = std::max(0L, E.Htime - Qtime);
  if (FType != TQualType::None && hydstep > 0) {
    if (!FFlowsHeld) TakeUpFlows();
    const long qstep = std::max(1L, E.Net.Times.Qstep);
    for (long done = 0; done < hydstep;) {
      const long dt = std::min(qstep, hydstep - done);
      done += dt;
      Transport(dt);
    }
  }
  *tstep = hydstep;
  Qtime += hydstep;
  FFlowsHeld = false;
  return 0;
}

int TQualSolver::Step(long *tleft) {
  *tleft = 0;
  if (!IsReady()) return ErrQualNotOpen;
  // Up to one quality step, never past the next hydraulic time: the
  // hydraulics in hand hold only until then.
  long dt = std::max(1L, E.Net.Times.Qstep);
  dt = std::min(dt, std::max(0L, E.Htime - Qtime));
  if (FType != TQualType::None && dt > 0) {
    if (!FFlowsHeld) TakeUpFlows();
    FFlowsHeld = true;
    Transport(dt);
  }
  Qtime += dt;
  if (Qtime >= E.Htime) FFlowsHeld = false;
  *tleft = std::max(0L, E.Net.Times.Dur - Qtime);
  return 0;
}

int TQualSolver::InitSegs() {
  if (!IsReady()) return ErrQualNotOpen;
  FFlowsHeld = false;
  MakeSegments();
  std::fill(FFlowDir.begin(), FFlowDir.end(), 0);
  FlowDirChanged();
  return SortNodes();
}

int TQualSolver::ReorientSegs() {
  if (!IsReady()) return ErrQualNotOpen;
  FFlowsHeld = false;
  return FlowDirChanged() ? SortNodes() : 0;
}

bool TQualSolver::FlowDirChanged() {
  const std::size_t nlinks = std::size_t(E.Net.Nlinks());
  const double *flow = E.LinkFlow.data();
  const TStatus *status = E.LinkStatus.data();
  bool changed = false;
  for (std::size_t k = 0; k < nlinks; k++) changed |= TakeUpDir(k, FlowNow(status[k], flow[k]));
  return changed;
}

int TQualSolver::SortNodes() {
  // The route plan is laid out as the nodes come off the stack.
  const int nnodes = E.Net.Nnodes();
  FIndegree.assign(std::size_t(nnodes), 0);
  FInCount.assign(std::size_t(nnodes), 0);
  // Every node goes on the stack once at most.
  FStack.resize(std::size_t(nnodes));
  int *indegree = FIndegree.data(), *inCount = FInCount.data(), *stack = FStack.data();
  int top = 0;
  // Links with flow into each node, counted link by link; a standing link
  // has its place in the plan among the inflows of its end node.
  const signed char *dirs = FFlowDir.data();
  const int *ends = FLinkEnds.data();
  for (std::size_t k = 0; k < FFlowDir.size(); k++) {
    const int to = ends[2 * k + (dirs[k] < 0 ? 0 : 1)];
    inCount[to]++;
    if (dirs[k] != 0) indegree[to]++;
  }
  for (int i = 0; i < nnodes; i++)
    if (indegree[i] == 0) stack[top++] = i;
  FPlan.resize(std::size_t(nnodes));
  FPlanLink.resize(FAdjLink.size());
  int *plan = FPlanLink.data();
  const int *adjStart = FAdjStart.data(), *adjLink = FAdjLink.data(), *adjNode = FAdjNode.data();
  const char *adjEnd = FAdjEnd.data();
  int numSorted = 0, pos = 0;
  while (numSorted < nnodes) {
    if (top == 0) {
      // A cycle of flows: it is broken at a node next to those sorted last.
      const int j = SelectNonStackNode(numSorted, FIndegree);
      if (j < 0) break;
      indegree[j] = 0;
      stack[top++] = j;
    }
    const int i = stack[--top];
    const int s = numSorted++;
    FSorted[std::size_t(s)] = i;
    // Its place in the route plan: inflow links first, then outflow links,
    // each in the order of its links; the outflow links release the nodes
    // they feed, in that order too.
    TPlanNode &node = FPlan[std::size_t(s)];
    node.Node = i;
    node.Plain = FPlainNode[std::size_t(i)] != 0;
    int in = pos, out = pos + inCount[i];
    node.OutStart = out;
    for (int p = adjStart[i]; p < adjStart[i + 1]; p++) {
      const int k = adjLink[p];
      const signed char d = dirs[k];
      if ((d < 0) != (adjEnd[p] != 0)) {
        plan[in++] = k;
        continue;
      }
      plan[out++] = k;
      if (d == 0) continue;
      const int n = adjNode[p];
      if (indegree[n] > 0 && --indegree[n] == 0) stack[top++] = n;
    }
    node.End = pos = out;
  }
  FPlanStale = true;
  if (numSorted < nnodes) {
    // A plan of every node all the same.
    for (int i = 0; i < nnodes; i++) FSorted[std::size_t(i)] = i;
    PlanRoutes();
    E.Write(MsgError(ErrQualOrder));
    return ErrQualOrder;
  }
  return 0;
}

int TQualSolver::SelectNonStackNode(int numSorted, const std::vector<int> &indegree) const {
  for (int s = numSorted - 1; s >= 0; s--) {
    const int m = FSorted[std::size_t(s)];
    for (int p = FAdjStart[std::size_t(m)]; p < FAdjStart[std::size_t(m) + 1]; p++) {
      const int n = FAdjNode[std::size_t(p)];
      if (indegree[std::size_t(n)] > 0) return n;
    }
  }
  for (std::size_t i = 0; i < indegree.size(); i++)
    if (indegree[i] > 0) return int(i);
  return -1;
}

double TQualSolver::SourceQual(const TSource &src) const {
  // Mass per minute to mass per second; a concentration to mass per ft3.
  double c = src.Type == TSourceType::Mass ? src.C0 / 60.0 : src.C0 / FUcf;
  if (src.Pat < 0) return c;
  const long t = Qtime + E.Net.Times.Pstart;
  const long period = t >= 0 ? t / std::max(1L, E.Net.Times.Pstep) : 0;
  return c * E.Net.PatternFactor(src.Pat, period);
}

double TQualSolver::FindSourceQual(int n, double volout, long tstep) {
  if (FType != TQualType::Chem || !FHasSource[std::size_t(n)]) return 0.0;
  const TNode &node = E.Net.Nodes[std::size_t(n)];
  if (node.Source.C0 == 0.0) return 0.0;
  if (volout / double(tstep) <= QStagnant) return 0.0;
  double c = SourceQual(node.Source);
  switch (node.Source.Type) {
  case TSourceType::Concen:
    // At a junction the source is the water it takes in (negative demand).
    if (n < E.Net.Njuncs) {
      const double d = FDemand[std::size_t(n)];
      c = d < 0.0 ? -c * d * double(tstep) / volout : 0.0;
    }
    break;
  case TSourceType::Mass: c = c * double(tstep) / volout; break;
  case TSourceType::Setpoint: c = std::max(c - FNodeQual[std::size_t(n)], 0.0); break;
  case TSourceType::FlowPaced: break;
  }
  return c;
}

double TQualSolver::LinkQual(int k) const {
  double vsum = 0.0, msum = 0.0;
  const TSegChain &chain = FSegs[std::size_t(k)];
  for (const TSeg &s : chain) {
    vsum += s.V;
    msum += s.C * s.V;
  }
  if (vsum > 0.0) return msum * chain.Scale() / vsum + chain.Offset();
  const TLink &l = E.Net.Links[std::size_t(k)];
  return (FNodeQual[std::size_t(l.N1)] + FNodeQual[std::size_t(l.N2)]) / 2.0;
}

double TQualSolver::MeanSegments() const {
  std::size_t segs = 0, links = 0;
  for (int k = 0; k < E.Net.Nlinks(); k++) {
    const std::size_t n = FSegs[std::size_t(k)].Size();
    segs += n;
    links += n > 0 ? 1 : 0;
  }
  return links > 0 ? double(segs) / double(links) : 0.0;
}
