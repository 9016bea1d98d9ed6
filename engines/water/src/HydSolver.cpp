// Gradient method (Todini) for the heads and flows of one hydraulic time.
// Status checks of check valves, pumps and links to tanks run every
// CheckFreq trials up to MaxCheck; control valves are checked every trial
// (or, with a damping limit, once the error is below it, when flow changes
// are also damped to 60 %). A converged trial ends the solution only when
// no link changes status. Past MaxIter, ExtraIter trials more are granted
// without status changes.

#include "Engine.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>

int TEngine::HydSolve(int &iter, double &relerr) {
  const TOptions &o = Net.Opt;
  const int njuncs = Net.Njuncs;
  int errcode = 0;
  int nextcheck = o.CheckFreq;
  double maxFlowChange = 0.0;
  RelaxFactor = 1.0;
  relerr = 0.0;
  int maxtrials = o.MaxIter;
  if (o.ExtraIter > 0) maxtrials += o.ExtraIter;
  const bool anyHeld = std::find(FHeld.begin(), FHeld.end(), 1) != FHeld.end();
  if (anyHeld) StartHolds();
  for (TPumpState &ps : FPump) ps.Dry = false;
  RestoreBranchRounding();
  iter = 1;
  while (iter <= maxtrials) {
    HeadlossCoeffs();
    MatrixCoeffs();
    errcode = FSolver.Solve(&TEngine::FloatingRow, this);
    if (errcode > 0) {
      // A control valve that makes the equations inconsistent is fixed open.
      if (BadValve(errcode - 1)) continue;
      break;
    }
    for (int i = 0; i < njuncs; i++) NodeHead[i] = FSolver.Solution(i);
    const bool holdFailed = anyHeld && RegulateHolds();
    relerr = NewFlows(maxFlowChange);

    RelaxFactor = 1.0;
    bool valveChange = holdFailed;
    if (o.DampLimit > 0.0) {
      if (relerr <= o.DampLimit) {
        RelaxFactor = 0.6;
        if (ValveStatus()) valveChange = true;
        if (anyHeld && HoldStatus()) valveChange = true;
      }
    } else {
      if (ValveStatus()) valveChange = true;
      if (anyHeld && HoldStatus()) valveChange = true;
    }

    if (HasConverged(relerr, maxFlowChange)) {
      if (iter > o.MaxIter) break;
      bool statChange = valveChange;
      if (LinkStatusCheck()) statChange = true;
      if (PSwitch()) statChange = true;
      // Variable speed pumps then go to their speed steps.
      if (!statChange && anyHeld && o.MinStepFreq > 0.0 && StepHolds()) statChange = true;
      if (!statChange) break;
      nextcheck = iter + o.CheckFreq;
    } else if (iter <= o.MaxCheck && iter == nextcheck) {
      LinkStatusCheck();
      nextcheck += o.CheckFreq;
    }
    iter++;
  }

  if (errcode > 0) {
    Write(MsgHydWarning(ErrUnsolvable, ClockOfDay(), "(узел «" + Net.NodeId(errcode - 1) + "»)"));
    errcode = ErrUnsolvable;
  }
  for (int i = 0; i < njuncs; i++) NodeDemand[i] = DemandFlow[i] + EmitterFlow[i];
  if (!errcode) BranchFlows();
  // An overflow anywhere leaves NaN or infinity behind, which no
  // comparison in the loop above catches: such a state is no solution.
  if (!errcode) {
    const std::string bad = NonFiniteElement();
    if (!bad.empty()) {
      Write(MsgHydWarning(ErrUnsolvable, ClockOfDay(), "(" + bad + ")"));
      errcode = ErrUnsolvable;
    }
  }
  if (anyHeld) FinishHolds();
  RelativeError = relerr;
  Iterations = iter;
  return errcode;
}

void TEngine::BranchFlows() {
  // A junction that takes no water, hanging on one open pipe or pump, with
  // everything behind it taking none either: by continuity that link
  // carries no flow. The solution leaves rounding there instead, amplified
  // by the large conductance of a pipe at almost no flow (a few 1e-4 GPM
  // from heads a last bit apart). Water quality moves a standing link's
  // water at its flow however small, so that rounding would creep through
  // the dead end, fronts arriving hours early or late depending on the
  // last bits of the factorisation: such a link takes no flow at all, and
  // its water stays put. Junctions are peeled leaves first; one on an open
  // control valve (whose flow follows its junction a trial late) or on a
  // closed link (which lets a little through) stays.
  // Only the results are cleaned: the next time's trials start from the
  // flows the solution left (see RestoreBranchRounding).
  FBranchRounding.clear();
  if (FDryJuncs.empty()) return;
  const int njuncs = Net.Njuncs;
  std::vector<int> &open = FBranchOpen;
  std::vector<int> &stack = FWorkStack;
  constexpr int Pinned = 1 << 20;  // more open links than any leaf
  stack.clear();
  for (const int i : FDryJuncs) {
    int count = NodeDemand[i] == 0.0 ? 0 : Pinned;
    for (int a = FAdjStart[i]; a < FAdjStart[i + 1]; a++) {
      const int k = FAdjLink[a];
      count += LinkStatus[k] <= CLOSED || IsValve(FLinkType[k]) ? Pinned : 1;
    }
    open[i] = count;
    if (count == 1) stack.push_back(i);
  }
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    open[i] = 0;
    // The one open link left at the leaf (the others lead to junctions
    // peeled before).
    for (int a = FAdjStart[i]; a < FAdjStart[i + 1]; a++) {
      const int k = FAdjLink[a];
      const int m = FLinkN1[k] == i ? FLinkN2[k] : FLinkN1[k];
      if (m < njuncs && FDry[m] && open[m] == 0) continue;
      if (LinkFlow[k] != 0.0) {
        // A tank's or reservoir's net inflow follows its link.
        if (m >= njuncs) NodeDemand[m] += FLinkN2[k] == m ? -LinkFlow[k] : LinkFlow[k];
        FBranchRounding.emplace_back(k, LinkFlow[k]);
        LinkFlow[k] = 0.0;
      }
      if (m < njuncs && FDry[m] && --open[m] == 1) stack.push_back(m);
      break;
    }
  }
}

void TEngine::RestoreBranchRounding() {
  // A dead end's flow set to none would start the next solution at the
  // steepest gradient a pipe can have, where the rounding of large heads
  // (a part cut off from every tank and reservoir sinks to millions of
  // metres below ground) becomes flows far above the accuracy asked, and
  // the trials wander. The solution's own rounding is a point it has
  // already settled to; it goes back unless something set the flow since.
  for (const auto &[k, q] : FBranchRounding)
    if (LinkFlow[k] == 0.0) LinkFlow[k] = q;
  FBranchRounding.clear();
}

bool TEngine::FloatingRow(void *engine, int row) { return static_cast<const TEngine *>(engine)->Floating(row); }

bool TEngine::Floating(int start) const {
  // The junctions coupled to start in this trial's matrix: the part floats
  // when no coupling reaches a tank or reservoir and no row holds more on
  // its diagonal than its couplings (an emitter, a demand that follows
  // pressure, a valve fixing a head), all up to rounding.
  const int njuncs = Net.Njuncs;
  std::vector<char> &marked = FWorkMark;
  std::vector<int> &stack = FWorkStack;
  std::fill(marked.begin(), marked.end(), 0);
  stack.assign(1, start);
  marked[start] = 1;
  bool floating = true;
  while (floating && !stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    double coupled = 0.0;
    for (int a = FAdjStart[n]; a < FAdjStart[n + 1]; a++) {
      const int k = FAdjLink[a];
      if (!(P[k] > 0.0)) continue;
      const int m = FLinkN1[k] == n ? FLinkN2[k] : FLinkN1[k];
      if (m >= njuncs) floating = false;
      coupled += P[k];
      if (!marked[m]) {
        marked[m] = 1;
        stack.push_back(m);
      }
    }
    const double diag = FSolver.AssembledDiag(n);
    if (diag - coupled > 1e-12 * diag) floating = false;
  }
  return floating;
}

namespace {
// Whether any of n values is infinite or not a number: x - x is 0 for a
// finite x and not a number otherwise, and the sums keep it; four running
// sums keep the additions from waiting on each other.
bool AnyNonFinite(const double *v, std::size_t n) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (int l = 0; l < 4; l++) s[l] += v[i + std::size_t(l)] - v[i + std::size_t(l)];
  for (; i < n; i++) s[0] += v[i] - v[i];
  return !(s[0] + s[1] + s[2] + s[3] == 0.0);
}
}  // namespace

std::string TEngine::NonFiniteElement() const {
  if (!AnyNonFinite(NodeHead.data(), NodeHead.size()) && !AnyNonFinite(NodeDemand.data(), NodeDemand.size()) &&
      !AnyNonFinite(LinkFlow.data(), LinkFlow.size()))
    return {};
  for (int i = 0; i < Net.Nnodes(); i++)
    if (!std::isfinite(NodeHead[i]) || !std::isfinite(NodeDemand[i])) return "узел «" + Net.NodeId(i) + "»";
  for (int k = 0; k < Net.Nlinks(); k++)
    if (!std::isfinite(LinkFlow[k])) return "звено «" + Net.LinkId(k) + "»";
  return {};
}

bool TEngine::BadValve(int node) {
  for (const TValve &valve : Net.Valves) {
    const int k = valve.Link;
    const TLink &link = Net.Links[k];
    if (node != link.N1 && node != link.N2) continue;
    if ((link.Type == TLinkType::PRV || link.Type == TLinkType::PSV || link.Type == TLinkType::FCV) &&
        LinkStatus[k] == ACTIVE) {
      LinkStatus[k] = link.Type == TLinkType::FCV ? XFCV : XPRESSURE;
      return true;
    }
    return false;
  }
  return false;
}

bool TEngine::PSwitch() {
  bool anychange = false;
  for (const TControl &c : Net.Controls) {
    if (!c.Enabled) continue;
    const int k = c.Link, n = c.Node;
    if (n < 0 || n >= Net.Njuncs) continue;
    bool reset = false;
    if (c.Type == TControlType::LowLevel && NodeHead[n] <= c.Grade + Net.Opt.Htol) reset = true;
    if (c.Type == TControlType::HiLevel && NodeHead[n] >= c.Grade - Net.Opt.Htol) reset = true;
    if (!reset) continue;
    const TLinkType type = Net.Links[k].Type;
    const TStatus s = LinkStatus[k];
    bool change = false;
    if (type == TLinkType::Pipe && s != c.Status) change = true;
    if (type == TLinkType::Pump && LinkSetting[k] != c.Setting) change = true;
    if (IsValve(type)) {
      if (LinkSetting[k] != c.Setting) change = true;
      else if (LinkSetting[k] == wconst::Missing && s != c.Status) change = true;
    }
    if (change) {
      LinkStatus[k] = c.Status;
      if (type > TLinkType::Pipe) LinkSetting[k] = c.Setting;
      anychange = true;
    }
  }
  return anychange;
}

double TEngine::NewFlows(double &maxFlowChange) {
  const int njuncs = Net.Njuncs, nnodes = Net.Nnodes(), nlinks = Net.Nlinks();
  double qsum = 0.0, dqsum = 0.0;
  maxFlowChange = 0.0;
  ZeroValues(NodeDemand.data() + njuncs, std::size_t(nnodes - njuncs));

  // Links: dq = Y - P * (new head loss).
  {
    const int *from = FLinkN1.data(), *to = FLinkN2.data();
    const char *constHP = FConstHP.data();
    const double *h = NodeHead.data(), *y = Y.data(), *p = P.data();
    double *q = LinkFlow.data();
    const double relax = RelaxFactor;
    double maxdq = 0.0;
    for (int k = 0; k < nlinks; k++) {
      const double dh = h[from[k]] - h[to[k]];
      double dq = (y[k] - p[k] * dh) * relax;
      // Keep the flow of a constant power pump positive.
      if (constHP[k] && dq > q[k]) dq = q[k] / 2.0;
      q[k] -= dq;
      qsum += std::fabs(q[k]);
      dqsum += std::fabs(dq);
      maxdq = std::max(maxdq, std::fabs(dq));
    }
    maxFlowChange = maxdq;
  }
  // Tanks' net inflows, from their open links in the order of the links.
  for (const int k : FTankLinks) {
    if (LinkStatus[k] <= CLOSED) continue;
    const int n1 = FLinkN1[k], n2 = FLinkN2[k];
    if (n1 >= njuncs) NodeDemand[n1] -= LinkFlow[k];
    if (n2 >= njuncs) NodeDemand[n2] += LinkFlow[k];
  }

  // Emitters.
  for (const int i : FEmitters) {
    double hloss, hgrad;
    EmitterHeadloss(i, hloss, hgrad);
    const double dh = NodeHead[i] - Net.Nodes[i].El;
    const double dq = (hloss - dh) / hgrad * RelaxFactor;
    EmitterFlow[i] -= dq;
    qsum += std::fabs(EmitterFlow[i]);
    dqsum += std::fabs(dq);
    maxFlowChange = std::max(maxFlowChange, std::fabs(dq));
  }

  // Pressure-dependent demands.
  if (FPressureDependent) {
    for (int i = 0; i < njuncs; i++) {
      if (FullDemand[i] <= 0.0 || NodePreq[i] <= 0.0) continue;
      double hloss, hgrad;
      DemandHeadloss(i, hloss, hgrad);
      const double dh = NodeHead[i] - Net.Nodes[i].El - Net.Opt.Pmin;
      double dq = (hloss - dh) / hgrad * RelaxFactor;
      // No change larger than a share of the full demand in one trial.
      if (std::fabs(dq) > 0.4 * FullDemand[i]) dq = 0.4 * (dq < 0.0 ? -1.0 : 1.0) * FullDemand[i];
      DemandFlow[i] -= dq;
      qsum += std::fabs(DemandFlow[i]);
      dqsum += std::fabs(dq);
      maxFlowChange = std::max(maxFlowChange, std::fabs(dq));
    }
  }
  return qsum > Net.Opt.Hacc ? dqsum / qsum : dqsum;
}

double TEngine::MaxHeadError() {
  HeadlossCoeffs();
  double maxErr = 0.0;
  for (int k = 0; k < Net.Nlinks(); k++) {
    if (LinkStatus[k] <= CLOSED || P[k] == 0.0) continue;
    const TLink &link = Net.Links[k];
    const double dh = NodeHead[link.N1] - NodeHead[link.N2];
    maxErr = std::max(maxErr, std::fabs(dh - Y[k] / P[k]));
  }
  return maxErr;
}

bool TEngine::HasConverged(double relerr, double maxFlowChange) {
  const TOptions &o = Net.Opt;
  if (!(relerr <= o.Hacc)) return false;  // NaN included
  if (o.HeadErrorLimit > 0.0 && MaxHeadError() > o.HeadErrorLimit) return false;
  if (o.FlowChangeLimit > 0.0 && maxFlowChange > o.FlowChangeLimit) return false;
  if (FPressureDependent) return PdaConverged();
  return true;
}

bool TEngine::PdaConverged() const {
  constexpr double qtol = 0.0001;  // cfs
  const TOptions &o = Net.Opt;
  bool converged = true;
  for (int i = 0; i < Net.Njuncs; i++) {
    if (FullDemand[i] <= 0.0 || NodePreq[i] <= 0.0) continue;
    const double preq = NodePreq[i], dp = preq - o.Pmin;
    const double p = NodeHead[i] - Net.Nodes[i].El;
    double q;
    if (p <= o.Pmin) q = 0.0;
    else if (p >= preq && !o.Overdemand) q = FullDemand[i];
    else q = FullDemand[i] * std::pow((p - o.Pmin) / dp, o.Pexp);
    if (std::fabs(q - DemandFlow[i]) > qtol) converged = false;
  }
  return converged;
}
