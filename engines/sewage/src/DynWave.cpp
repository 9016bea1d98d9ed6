// Dynamic wave routing. Per routing step the conduit flows and the node
// depths are found together by Picard iteration: each trial computes every
// conduit's flow from the momentum equation with the latest depths, sums the
// flows at the nodes and moves each node's depth by its net inflow over its
// surface area (or, for a node surcharged above its highest crown, by the
// flows' sensitivity to head); new values are blended half and half with the
// previous trial. The step ends when no node depth moves more than the head
// tolerance, or after the maximum number of trials; links whose end nodes
// both converged are not recomputed in later trials.
//
// The variable step keeps each conduit's Courant number, and each node's
// depth change per step, below the user's safety factor.

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace sewage {

namespace {

double Sign(double x) { return x < 0 ? -1.0 : 1.0; }

bool IsConduit(const TLink &k) { return k.Kind == TLinkKind::Conduit; }

// Top width used for a node's surface area, of a depth whose geometry is g:
// a closed conduit near its crown counts with the width at the cut-off
// depth, so the area never vanishes.
double SurfaceWidth(const TXSect &x, double y, const TXSect::TGeom &g) {
  return !x.Open() && y / x.YFull >= CrownCutoff ? x.WCutoff : g.W;
}

// Froude number of a velocity v at depth y of geometry g; 0 where the flow
// is too shallow, or a closed conduit too near its crown, to have one.
double Froude(const TXSect &x, double v, double y, const TXSect::TGeom &g) {
  if (y <= TinyDepth) return 0;
  if (!x.Open() && x.YFull - y <= TinyDepth) return 0;
  if (g.W <= 0) return 0;
  return std::fabs(v) / std::sqrt(Gravity * g.A / g.W);
}

// Cube root of a positive number: an estimate from the bits of its
// exponent, made exact to the last bits or so by three Halley steps; every
// trial of every conduit takes one or two.
double CubeRoot(double x) {
  if (!(x > 1e-290 && x < 1e290)) return std::cbrt(x);
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = bits / 3 + 0x2A9F7893782DA1CEull;  // the exponent divided by three
  double y;
  std::memcpy(&y, &bits, sizeof y);
  for (int i = 0; i < 3; i++) {
    const double y3 = y * y * y;
    y *= (y3 + 2.0 * x) / (2.0 * y3 + x);
  }
  return y;
}

// r^(2/3) by one cube root.
double Pow23(double r) {
  const double c = CubeRoot(r);
  return c * c;
}

}  // namespace

// Input: the user's fixed step (s). Output: the step to take (s).
double TEngine::DynWaveStep(double fixedStep) {
  const TOptions &o = Net.Options;
  if (o.CourantFactor == 0 || fixedStep < 0.001) return fixedStep;
  const double minStep = std::min(o.MinRouteStep, fixedStep);
  if (FVariableStep == 0) {
    FVariableStep = minStep;
  } else {
    double tMin = fixedStep;
    for (const TLink &k : Net.Links) {
      if (!IsConduit(k)) continue;
      const double q = std::fabs(k.NewFlow) / k.Barrels;
      if (q <= TinyFlow || k.A1 <= TinyArea || k.Froude <= 0.01) continue;
      const double t = k.NewVolume / k.Barrels / q * k.Froude / (1.0 + k.Froude) * o.CourantFactor;
      tMin = std::min(tMin, t);
    }
    double tNode = tMin;
    for (const TNode &n : Net.Nodes) {
      if (n.Kind == TNodeKind::Outfall || n.NewDepth <= TinyDepth) continue;
      const double crown = n.CrownElev - n.Invert;
      if (n.NewDepth + TinyDepth >= crown) continue;
      const double maxDepth = 0.25 * crown;
      if (maxDepth < TinyDepth || n.DyDt < TinyDepth) continue;
      tNode = std::min(tNode, maxDepth / n.DyDt);
    }
    FVariableStep = std::max(std::min(tMin, tNode), minStep);
  }
  FVariableStep = std::floor(1000.0 * FVariableStep) / 1000.0;
  return FVariableStep;
}

// Input: the step dt (s). Output: the trials used.
int TEngine::DynWaveExecute(double dt) {
  for (TNode &n : Net.Nodes) {
    n.Converged = false;
    n.DyDt = 0;
  }
  for (TLink &k : Net.Links) {
    k.Bypassed = false;
    k.SurfArea1 = k.SurfArea2 = 0;
    if (IsConduit(k)) k.A2 = k.A1;
  }
  FIteration = 0;
  bool converged = false;
  while (FIteration < FMaxTrials) {
    InitNodeStates();
    FindLinkFlows(dt);
    converged = FindNodeDepths(dt);
    FIteration++;
    if (FIteration > 1) {
      if (converged) break;
      for (TLink &k : Net.Links) k.Bypassed = Net.Nodes[k.Node1].Converged && Net.Nodes[k.Node2].Converged;
    }
  }
  // A conduit running full whose head drop exceeds its own fall is limited by capacity.
  for (TLink &k : Net.Links) {
    if (!IsConduit(k)) continue;
    k.CapacityLimited = false;
    if (k.A1 >= k.XSect.AFull) {
      const TNode &n1 = Net.Nodes[k.Node1], &n2 = Net.Nodes[k.Node2];
      k.CapacityLimited = (n1.NewDepth + n1.Invert) - (n2.NewDepth + n2.Invert) > std::fabs(k.Slope) * k.Length;
    }
  }
  return FIteration;
}

void TEngine::InitNodeStates() {
  const bool pond = Net.Options.AllowPonding;
  for (TNode &n : Net.Nodes) {
    n.NewSurfArea = pond ? NodePondedArea(n, n.NewDepth) : NodeSurfArea(n, n.NewDepth);
    n.Inflow = 0;
    n.Outflow = 0;
    if (n.NewLatFlow >= 0) n.Inflow += n.NewLatFlow;
    else n.Outflow -= n.NewLatFlow;
    n.SumDqDh = 0;
  }
}

// What the momentum equation of one conduit carries from each of its three
// stages to the next (FindLinkFlows).
struct TEngine::TMomentum {
  TLink *Link;
  double QOld, QLast, H1, H2, Y1, Y2, YMid, AOld;
  double A1, R1, A2, AMid, RMid, V;
  TXSect::TGeom G1, GMid;
  bool Full;
  // Of the second stage.
  double Sigma, AWtd, RWtd;
  double Root;  // cube root of RWtd
  double R23;   // the inlet's hydraulic radius to the power 2/3
};

void TEngine::FindLinkFlows(double dt) {
  // The conduits in groups, each stage of the momentum equation over the
  // whole group before the next. Each conduit's equation is a long chain
  // of divisions and roots, every step waiting for the one before, and the
  // processor can work on one chain only while the next conduit's stays
  // out of its reach behind it; set side by side, the chains of a group
  // run together. No conduit's equation reads what another's writes, so
  // the order changes nothing in the results.
  constexpr int Group = 16;
  TMomentum work[Group];
  int count = 0;
  auto finish = [&] {
    for (int i = 0; i < count; i++) ConduitWeights(work[i]);
    for (int i = 0; i < count; i++) ConduitFlowEnd(work[i], dt);
    count = 0;
  };
  for (TLink &k : Net.Links) {
    if (!IsConduit(k) || k.Bypassed) continue;
    if (ConduitFlowStart(k, dt, work[count]) && ++count == Group) finish();
  }
  finish();
  for (TLink &k : Net.Links)
    if (IsConduit(k)) UpdateNodeFlows(k);
  for (TLink &k : Net.Links) {
    if (IsConduit(k)) continue;
    if (!k.Bypassed) NonConduitFlow(k, dt);
    UpdateNodeFlows(k);
  }
}

// Momentum equation of one conduit, per barrel:
//   q = (qOld - g·A·Δh/L·dt + inertial terms) / (1 + friction + local losses)
// with upstream weighting of area and radius damped by the Froude number.
// This first stage takes the conduit up to its velocity; false when the
// conduit is done already (dry or closed).
bool TEngine::ConduitFlowStart(TLink &k, double dt, TMomentum &m) {
  const TXSect &x = k.XSect;
  const double barrels = k.Barrels;
  const double qOld = k.OldFlow / barrels;
  const double qLast = k.Q1;
  const TNode &n1 = Net.Nodes[k.Node1];
  const TNode &n2 = Net.Nodes[k.Node2];
  const double z1 = n1.Invert + k.Offset1;
  const double z2 = n2.Invert + k.Offset2;
  double h1 = std::max(n1.NewDepth + n1.Invert, z1);
  double h2 = std::max(n2.NewDepth + n2.Invert, z2);
  double y1 = std::min(std::max(h1 - z1, TinyDepth), x.YFull);
  double y2 = std::min(std::max(h2 - z2, TinyDepth), x.YFull);
  const double aOld = std::max(k.A2, TinyArea);
  const double length = k.Length;
  // A conduit found dry below loses nothing through its walls: without this
  // the rate of its last wet trial went on draining its end nodes (and
  // counting as seepage) for as long as it stayed dry.
  k.SeepLossRate = 0;

  const double fasnh = ClassifyFlow(k, qLast, h1, h2, y1, y2);
  const double yMid = 0.5 * (y1 + y2);
  const TXSect::TGeom g1 = x.GeomAt(y1), g2 = x.GeomAt(y2), gm = x.GeomAt(yMid);
  SetSurfArea(k, fasnh, length, SurfaceWidth(x, y1, g1), SurfaceWidth(x, yMid, gm), SurfaceWidth(x, y2, g2));
  const double a1 = g1.A;
  const double r1 = g1.R;
  const double a2 = g2.A;
  double aMid = gm.A;
  const double rMid = gm.R;
  const bool full = y1 >= x.YFull && y2 >= x.YFull;

  const bool dry = k.FlowClass == TFlowClass::Dry || k.FlowClass == TFlowClass::UpDry ||
                   k.FlowClass == TFlowClass::DnDry;
  if (dry || k.Setting == 0 || aMid <= TinyArea) {
    k.A1 = 0.5 * (a1 + a2);
    k.Q1 = k.Q2 = 0;
    k.DqDh = Gravity * dt * aMid / length * barrels;
    k.Froude = 0;
    k.NewDepth = std::min(yMid, x.YFull);
    k.NewVolume = k.A1 * k.Length * barrels;
    k.NewFlow = 0;
    return false;
  }

  double v = qLast / aMid;
  if (std::fabs(v) > MaxVelocity) v = MaxVelocity * Sign(qLast);

  m.Link = &k;
  m.QOld = qOld, m.QLast = qLast, m.H1 = h1, m.H2 = h2, m.Y1 = y1, m.Y2 = y2, m.YMid = yMid, m.AOld = aOld;
  m.A1 = a1, m.R1 = r1, m.A2 = a2, m.AMid = aMid, m.RMid = rMid, m.V = v;
  m.G1 = g1, m.GMid = gm;
  m.Full = full;
  return true;
}

// The second stage: the Froude number, the upstream weighting of area and
// radius it damps, and the cube root of the weighted radius.
void TEngine::ConduitWeights(TMomentum &m) {
  TLink &k = *m.Link;
  const TXSect &x = k.XSect;
  const bool full = m.Full;
  k.Froude = Froude(x, m.V, m.YMid, m.GMid);
  if (k.FlowClass == TFlowClass::Subcritical && k.Froude > 1.0) k.FlowClass = TFlowClass::Supercritical;

  double sigma = k.Froude <= 0.5 ? 1.0 : k.Froude >= 1.0 ? 0.0 : 2.0 * (1.0 - k.Froude);
  const double rho = (!full && m.QLast > 0 && m.H1 >= m.H2) ? sigma : 1.0;
  m.AWtd = m.A1 + (m.AMid - m.A1) * rho;
  m.RWtd = m.R1 + (m.RMid - m.R1) * rho;
  if (Net.Options.Damping == TDamping::None) sigma = 1.0;
  else if (Net.Options.Damping == TDamping::Full) sigma = 0.0;
  if (full && !x.Open()) sigma = 0.0;
  m.Sigma = sigma;
  m.Root = CubeRoot(m.RWtd);
  // The inlet's radius to the power 2/3, for the normal flow that may cap
  // the conduit's flow (CheckNormalFlow), taken here beside the other root
  // where it may be wanted.
  const bool normal = k.FlowClass == TFlowClass::Subcritical || k.FlowClass == TFlowClass::Supercritical;
  m.R23 = m.Y1 < x.YFull && normal ? Pow23(m.G1.R) : 0.0;
}

// The rest of a conduit's momentum equation, given the cube root of the
// friction term's radius.
void TEngine::ConduitFlowEnd(const TMomentum &m, double dt) {
  TLink &k = *m.Link;
  const TXSect &x = k.XSect;
  const double barrels = k.Barrels;
  const TNode &n1 = Net.Nodes[k.Node1];
  const TNode &n2 = Net.Nodes[k.Node2];
  const double length = k.Length;
  const double qOld = m.QOld, qLast = m.QLast, h1 = m.H1, h2 = m.H2, y1 = m.Y1, y2 = m.Y2, yMid = m.YMid;
  const double aOld = m.AOld;
  const double a1 = m.A1, a2 = m.A2, rMid = m.RMid, v = m.V, sigma = m.Sigma, aWtd = m.AWtd, rWtd = m.RWtd;
  double aMid = m.AMid;
  const TXSect::TGeom &g1 = m.G1;
  const bool full = m.Full;

  double dq1;
  if (x.Shape == TShape::ForceMain && full) {
    // A full force main: Hazen-Williams, V = 0.849·C·R^0.63·S^0.54, or
    // Darcy-Weisbach, S = f·V²/(8·g·R), written as the friction term g·S/|V|.
    const double av = std::fabs(v);
    if (Net.Options.ForceMainDW) {
      const double re = std::max(4.0 * rMid * av / WaterViscosity, 10.0);
      dq1 = dt * DarcyFactor(x.ForceMainRough, rMid, re) * av / (8.0 * rMid);
    } else {
      dq1 = dt * Gravity / std::pow(0.849 * x.ForceMainRough, 1.852) * std::pow(av, 0.852) / std::pow(rMid, 1.1667);
    }
  } else {
    // The radius to the power 4/3: itself times its cube root.
    dq1 = dt * k.RoughFactor / (rWtd * m.Root) * std::fabs(v);
  }
  const double dq2 = dt * Gravity * aWtd * (h2 - h1) / length;
  double dq3 = 0, dq4 = 0;
  if (sigma > 0) {
    dq3 = 2.0 * v * (aMid - aOld) * sigma;
    dq4 = dt * v * v * (a2 - a1) / length * sigma;
  }
  double dq5 = 0;
  if (k.HasLosses) {
    const double q = std::fabs(qLast);
    double losses = 0;
    if (a1 > TinyArea) losses += k.LossInlet * q / a1;
    if (a2 > TinyArea) losses += k.LossOutlet * q / a2;
    if (aMid > TinyArea) losses += k.LossAvg * q / aMid;
    dq5 = losses / 2.0 / length * dt;
  }
  const double dq6 = ConduitLossRate(k, 0.0, dt) * 2.5 * dt * v / k.Length;
  const double denom = 1.0 + dq1 + dq5;
  double q = (qOld - dq2 + dq3 + dq4 + dq6) / denom;
  k.DqDh = 1.0 / denom * Gravity * dt * aWtd / length * barrels;

  k.NormalFlow = false;
  if (q > 0 && y1 < x.YFull &&
      (k.FlowClass == TFlowClass::Subcritical || k.FlowClass == TFlowClass::Supercritical))
    q = CheckNormalFlow(k, q, y1, y2, g1, m.R23);

  if (FIteration > 0) {
    q = (1.0 - Relaxation) * qLast + Relaxation * q;
    if (q * qLast < 0) q = ReversalFlow * Sign(q);
  }
  if (k.QLimit > 0 && std::fabs(q) > k.QLimit) q = Sign(q) * k.QLimit;
  if (FlapGateCloses(k, q)) q = 0;
  // No flow out of a dry node.
  if (q > TinyFlow && n1.NewDepth <= TinyDepth) q = TinyFlow;
  if (q < -TinyFlow && n2.NewDepth <= TinyDepth) q = -TinyFlow;

  k.A1 = aMid;
  k.Q1 = k.Q2 = q;
  k.NewDepth = std::min(yMid, x.YFull);
  aMid = 0.5 * (a1 + a2);
  k.NewVolume = aMid * k.Length * barrels;
  k.NewFlow = q * barrels;
}

// Normal flow caps the dynamic flow when the water surface falls less than
// the conduit (or the upstream end flows supercritical).
double TEngine::CheckNormalFlow(TLink &k, double q, double y1, double y2, const TXSect::TGeom &g1, double r23) {
  const bool outfall = Net.Nodes[k.Node1].Kind == TNodeKind::Outfall || Net.Nodes[k.Node2].Kind == TNodeKind::Outfall;
  bool check = y1 < y2;
  if (!check && !outfall && y1 > TinyDepth && y2 > TinyDepth) check = Froude(k.XSect, q / g1.A, y1, g1) >= 1.0;
  if (!check) return q;
  const double qNorm = k.Beta * g1.A * r23;
  if (qNorm < q) {
    k.NormalFlow = true;
    return qNorm;
  }
  return q;
}

TFlowClass TEngine::FlowClassOf(TLink &k, double q, double h1, double h2, double y1, double y2, double &yC,
                                double &yN, double &fasnh) {
  const TNode &n1 = Net.Nodes[k.Node1];
  const TNode &n2 = Net.Nodes[k.Node2];
  double z1 = k.Offset1, z2 = k.Offset2;
  if (n1.Kind == TNodeKind::Outfall) z1 = std::max(0.0, z1 - n1.NewDepth);
  if (n2.Kind == TNodeKind::Outfall) z2 = std::max(0.0, z2 - n2.NewDepth);
  fasnh = 1.0;
  auto depths = [&] {
    yN = LinkYnorm(k, std::fabs(q));
    yC = LinkYcrit(k, std::fabs(q));
  };
  if (y1 > TinyDepth && y2 > TinyDepth) {
    if (q < 0) {
      if (z1 > 0) {
        depths();
        if (y1 < std::min(yN, yC)) return TFlowClass::UpCritical;
      }
    } else if (z2 > 0) {
      depths();
      const double ycMin = std::min(yN, yC), ycMax = std::max(yN, yC);
      if (y2 < ycMin) return TFlowClass::DnCritical;
      if (y2 < ycMax) fasnh = ycMax - ycMin < TinyDepth ? 0.0 : (ycMax - y2) / (ycMax - ycMin);
    }
    return TFlowClass::Subcritical;
  }
  if (y1 <= TinyDepth && y2 <= TinyDepth) return TFlowClass::Dry;
  if (y2 > TinyDepth) {
    if (h2 < n1.Invert + k.Offset1) return TFlowClass::UpDry;
    if (z1 > 0) {
      depths();
      return TFlowClass::UpCritical;
    }
    return TFlowClass::Subcritical;
  }
  if (h1 < n2.Invert + k.Offset2) return TFlowClass::DnDry;
  if (z2 > 0) {
    depths();
    return TFlowClass::DnCritical;
  }
  return TFlowClass::Subcritical;
}

// The flow class of a conduit; a critical or dry end takes the depth of that
// class (y and h changed). Answers the share of the downstream surface that
// a drop at the outlet leaves to the downstream node.
double TEngine::ClassifyFlow(TLink &k, double q, double &h1, double &h2, double &y1, double &y2) {
  const TXSect &x = k.XSect;
  double yN = 0.5 * (y1 + y2), yC = yN, fasnh = 1.0;
  if (y1 >= x.YFull && y2 >= x.YFull) k.FlowClass = TFlowClass::Subcritical;
  else k.FlowClass = FlowClassOf(k, q, h1, h2, y1, y2, yC, yN, fasnh);
  switch (k.FlowClass) {
  case TFlowClass::UpCritical:
    y1 = std::max(std::min(yC, yN), TinyDepth);
    h1 = Net.Nodes[k.Node1].Invert + k.Offset1 + y1;
    break;
  case TFlowClass::DnCritical:
    y2 = std::max(std::min(yC, yN), TinyDepth);
    h2 = Net.Nodes[k.Node2].Invert + k.Offset2 + y2;
    break;
  case TFlowClass::UpDry:
    y1 = TinyDepth;
    break;
  case TFlowClass::DnDry:
    y2 = TinyDepth;
    break;
  default:
    break;
  }
  return fasnh;
}

// Gives each end node its share of the conduit's water surface, by the
// flow class; a critical or dry end gives none. w1, wm, w2: surface widths
// at the inlet, the middle and the outlet.
void TEngine::SetSurfArea(TLink &k, double fasnh, double length, double w1, double wm, double w2) {
  double s1 = 0, s2 = 0;
  switch (k.FlowClass) {
  case TFlowClass::Subcritical:
  case TFlowClass::Supercritical:
    s1 = (w1 + wm) * length / 4.0;
    s2 = (wm + w2) * length / 4.0 * fasnh;
    break;
  case TFlowClass::UpCritical:
    s2 = (wm + w2) * length * 0.5;
    break;
  case TFlowClass::DnCritical:
    s1 = (w1 + wm) * length * 0.5;
    break;
  case TFlowClass::UpDry:
    s2 = (wm + w2) * length / 4.0;
    if (k.Offset1 <= 0) s1 = (w1 + wm) * length / 4.0;
    break;
  case TFlowClass::DnDry:
    s1 = (wm + w1) * length / 4.0;
    if (k.Offset2 <= 0) s2 = (w2 + wm) * length / 4.0;
    break;
  case TFlowClass::Dry:
    s1 = s2 = TinyDepth * length / 2.0;
    break;
  }
  k.SurfArea1 = s1;
  k.SurfArea2 = s2;
}

void TEngine::NonConduitFlow(TLink &k, double dt) {
  const double qLast = k.NewFlow;
  k.DqDh = 0;
  double q = PumpInflow(k);
  // The pump takes no more than its inlet node can give.
  const TNode &n1 = Net.Nodes[k.Node1];
  if (q != 0) {
    if (n1.Kind == TNodeKind::Storage || k.PumpKind == TPumpKind::Type1) {
      q = MaxNodeOutflow(n1, q, dt);
    } else {
      const double net = n1.Inflow - n1.Outflow - q;
      const double y = n1.OldDepth + 0.5 * (n1.OldNetInflow + net) * dt / n1.NewSurfArea;
      if (y <= 0) q = n1.Inflow;
    }
  }
  k.SurfArea1 = k.SurfArea2 = 0;
  (void)qLast;
  k.NewFlow = q;
}

void TEngine::UpdateNodeFlows(TLink &k) {
  TNode &n1 = Net.Nodes[k.Node1];
  TNode &n2 = Net.Nodes[k.Node2];
  const double q = k.NewFlow;
  if (q >= 0) {
    n1.Outflow += q;
    n2.Inflow += q;
  } else {
    n1.Inflow -= q;
    n2.Outflow -= q;
  }
  const int barrels = IsConduit(k) ? k.Barrels : 1;
  if (IsConduit(k)) {
    double loss = k.SeepLossRate * barrels;
    if (loss > 0) {
      // Outfalls take no share of a conduit's losses.
      if (n1.Kind != TNodeKind::Outfall && n2.Kind != TNodeKind::Outfall) loss /= 2.0;
      if (n1.Kind != TNodeKind::Outfall) n1.Outflow += loss;
      if (n2.Kind != TNodeKind::Outfall) n2.Outflow += loss;
    }
  }
  n1.NewSurfArea += k.SurfArea1 * barrels;
  n2.NewSurfArea += k.SurfArea2 * barrels;
  n1.SumDqDh += k.DqDh;
  if (k.Kind != TLinkKind::Pump || k.PumpKind != TPumpKind::Type4) n2.SumDqDh += k.DqDh;
}

bool TEngine::FindNodeDepths(double dt) {
  for (const int i : FOutfallLinks) SetOutfallDepth(Net.Links[std::size_t(i)]);
  bool converged = true;
  for (TNode &n : Net.Nodes) {
    if (n.Kind == TNodeKind::Outfall) continue;
    const double yOld = n.NewDepth;
    SetNodeDepth(n, dt);
    n.Converged = std::fabs(yOld - n.NewDepth) <= FHeadTol;
    converged = converged && n.Converged;
  }
  return converged;
}

void TEngine::SetNodeDepth(TNode &n, double dt) {
  const bool canPond = Net.Options.AllowPonding && n.PondedArea > 0;
  const bool ponded = canPond && n.NewDepth > n.FullDepth;
  const double yCrown = n.CrownElev - n.Invert;
  const double yOld = n.OldDepth;
  const double yLast = n.NewDepth;
  n.Overflow = 0;
  const double surfArea = std::max(n.NewSurfArea, FMinSurfArea);
  const double dQ = n.Inflow - n.Outflow;
  const double dV = 0.5 * (n.OldNetInflow + dQ) * dt;

  // EXTRAN surcharge: above the crown of its highest conduit a node has no
  // free surface, so its depth follows the flows' response to head.
  bool surcharged;
  if (ponded) surcharged = false;
  else if (n.Kind == TNodeKind::Storage) surcharged = n.SurDepth > 0 && yLast > n.FullDepth;
  else surcharged = yCrown > 0 && yLast > yCrown;

  double yNew;
  if (!surcharged) {
    yNew = yOld + dV / surfArea;
    if (!ponded) n.OldSurfArea = surfArea;
    if (FIteration > 0) yNew = (1.0 - Relaxation) * yLast + Relaxation * yNew;
    if (ponded && yNew < n.FullDepth) yNew = n.FullDepth - TinyDepth;
  } else {
    const double corr = n.Degree < 0 ? 0.6 : 1.0;  // head of a branch
    double denom = n.SumDqDh;
    // Close to the crown the last free surface still weighs in.
    if (yLast < 1.25 * yCrown) {
      const double f = (yLast - yCrown) / yCrown;
      denom += (n.OldSurfArea / dt - n.SumDqDh) * std::exp(-15.0 * f);
    }
    const double dy = denom == 0 ? 0.0 : corr * dQ / denom;
    yNew = yLast + dy;
    if (yNew < yCrown) yNew = yCrown - TinyDepth;
    if (canPond && yNew > n.FullDepth) yNew = n.FullDepth + TinyDepth;
  }
  if (yNew < 0) yNew = 0;
  double yMax = n.FullDepth;
  if (!canPond) yMax += n.SurDepth;
  if (yNew > yMax) {
    // Flooded: without ponding the excess leaves the system; with ponding
    // it is stored above the rim.
    if (!canPond) {
      n.Overflow = dV / dt;
      n.NewVolume = n.FullVolume;
      yNew = yMax;
    } else {
      n.NewVolume = std::max(n.OldVolume + dV, n.FullVolume);
      n.Overflow = (n.NewVolume - std::max(n.OldVolume, n.FullVolume)) / dt;
    }
    if (n.Overflow < TinyFlow) n.Overflow = 0;
  } else {
    n.NewVolume = NodeVolume(n, yNew);
  }
  n.DyDt = std::fabs(yNew - yOld) / dt;
  n.NewDepth = yNew;
}

}  // namespace sewage
