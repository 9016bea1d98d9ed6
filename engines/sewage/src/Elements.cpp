// Relations of single nodes and links: conduit constants, normal and
// critical depth, outlet depths, node volume and surface area, pump flow,
// conduit losses, and the state at the start of a run.

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace sewage {


// --- curves -----------------------------------------------------------------

double TCurve::Lookup(double x) const {
  if (X.empty()) return 0;
  if (x <= X.front()) return Y.front();
  if (x >= X.back()) return Y.back();
  const auto it = std::upper_bound(X.begin(), X.end(), x);
  const std::size_t i = std::size_t(it - X.begin());
  const double f = (x - X[i - 1]) / (X[i] - X[i - 1]);
  return Y[i - 1] + f * (Y[i] - Y[i - 1]);
}

double TCurve::StepLookup(double x) const {
  if (X.empty()) return 0;
  // A point's own x already belongs to the next interval: an empty wet well
  // on a curve starting at 0 pumps at the second point's rate, not the first.
  const auto it = std::upper_bound(X.begin(), X.end(), x);
  return it == X.end() ? Y.back() : Y[std::size_t(it - X.begin())];
}

double TCurve::Slope(double x) const {
  if (X.size() < 2) return 0;
  std::size_t i = std::size_t(std::upper_bound(X.begin(), X.end(), x) - X.begin());
  i = std::clamp<std::size_t>(i, 1, X.size() - 1);
  return (Y[i] - Y[i - 1]) / (X[i] - X[i - 1]);
}

double TCurve::StorageVolume(double d) const {
  // Area between points varies linearly with depth; below the first point
  // it is taken as that point's area.
  if (X.empty() || d <= 0) return 0;
  double v = 0, xPrev = 0, aPrev = Y.front();
  for (std::size_t i = 0; i < X.size(); i++) {
    if (X[i] <= 0) {
      aPrev = Y[i];
      continue;
    }
    const double x = std::min(d, X[i]);
    const double a = aPrev + (Y[i] - aPrev) * (x - xPrev) / (X[i] - xPrev);
    v += 0.5 * (aPrev + a) * (x - xPrev);
    if (d <= X[i]) return v;
    xPrev = X[i];
    aPrev = Y[i];
  }
  return v + aPrev * (d - xPrev);
}

double TCurve::StorageDepth(double v) const {
  if (v <= 0) return 0;
  double lo = 0, hi = std::max(1.0, X.empty() ? 1.0 : X.back());
  while (StorageVolume(hi) < v && hi < 1e6) hi *= 2;
  for (int i = 0; i < 80 && hi - lo > 1e-9; i++) {
    const double mid = 0.5 * (lo + hi);
    (StorageVolume(mid) < v ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

int TNetwork::Count(TNodeKind kind) const {
  return int(std::count_if(Nodes.begin(), Nodes.end(), [&](const TNode &n) { return n.Kind == kind; }));
}
int TNetwork::Count(TLinkKind kind) const {
  return int(std::count_if(Links.begin(), Links.end(), [&](const TLink &k) { return k.Kind == kind; }));
}

double DarcyFactor(double e, double r, double re) {
  re = std::max(re, 10.0);
  if (re <= 2000.0) return 64.0 / re;
  if (re < 4000.0) {
    const double f = DarcyFactor(e, r, 4000.0);
    return 0.032 + (f - 0.032) * (re - 2000.0) / 2000.0;
  }
  double f = e / 3.7 / (4.0 * r);
  if (re < 1.0e10) f += 5.74 / std::pow(re, 0.9);
  f = std::log10(f);
  return 0.25 / f / f;
}

// --- setup ------------------------------------------------------------------

void TEngine::SetupElements() {
  const bool dw = Net.Options.Routing == TRouting::DynWave;
  for (TLink &k : Net.Links) {
    if (k.Kind == TLinkKind::Pump) {
      k.PumpKind = TPumpKind::Ideal;
      if (k.Curve >= 0) {
        const TCurve &c = Net.Curves[std::size_t(k.Curve)];
        switch (c.Kind) {
        case TCurveKind::Pump1: k.PumpKind = TPumpKind::Type1; break;
        case TCurveKind::Pump2: k.PumpKind = TPumpKind::Type2; break;
        case TCurveKind::Pump3: k.PumpKind = TPumpKind::Type3; break;
        default: k.PumpKind = TPumpKind::Type4; break;
        }
        if (!c.X.empty()) {
          k.CurveXMin = c.X.front();
          k.CurveXMax = c.X.back();
        }
      }
      continue;
    }
    // A circular conduit filled at its bottom carries its flow above the
    // fill: its ends sit that much higher above the nodes.
    if (k.XSect.Shape == TShape::FilledCircular && !FSetUp) {
      const double fill = k.XSect.FilledDepth();
      k.Offset1 += fill;
      k.Offset2 += fill;
    }
    // Slope over the horizontal run between the conduit's end inverts.
    const double e1 = Net.Nodes[k.Node1].Invert + k.Offset1;
    const double e2 = Net.Nodes[k.Node2].Invert + k.Offset2;
    // A level conduit is given the smallest drop the routing tells apart
    // from none: with no slope at all it would have no normal flow.
    const double drop = std::max(std::fabs(e1 - e2), MinDrop);
    double slope = drop >= k.Length ? drop / k.Length : drop / std::sqrt(k.Length * k.Length - drop * drop);
    if (e1 < e2) slope = -slope;
    // Dynamic wave routing works in the downhill direction; results are
    // turned back by Direction.
    if (dw && slope < 0) {
      std::swap(k.Node1, k.Node2);
      std::swap(k.Offset1, k.Offset2);
      std::swap(k.LossInlet, k.LossOutlet);
      k.Direction = -1;
      k.Q0 = -k.Q0;
      slope = -slope;
    }
    k.Slope = slope;
    if (k.XSect.Shape == TShape::ForceMain && dw) {
      // Partly full, a force main flows as a Manning conduit of equivalent roughness.
      const double d = k.XSect.YFull;
      if (Net.Options.ForceMainDW) {
        if (!FSetUp) k.XSect.ForceMainRough *= FLengthOut == 1.0 ? 0.001 : 0.0254;  // mm or in to m
        const double f = DarcyFactor(k.XSect.ForceMainRough, d / 4.0, 1.0e12);
        k.Roughness = std::sqrt(f / (8.0 * Gravity)) * std::pow(d / 4.0, 1.0 / 6.0);
      } else {
        k.Roughness = 1.067 / k.XSect.ForceMainRough * std::pow(d / FtToM / std::max(std::fabs(slope), 1e-9), 0.04);
      }
    }
    k.RoughFactor = Gravity * k.Roughness * k.Roughness;
    k.Beta = std::sqrt(std::fabs(slope)) / k.Roughness;
    k.QFull = k.XSect.SFull * k.Beta;
    k.QMax = k.XSect.SMax * k.Beta;
    k.HasLosses = k.LossInlet != 0 || k.LossOutlet != 0 || k.LossAvg != 0;
  }
  // A node reaches at least as high as the crown of each conduit end in it:
  // a node given no depth (or too little) would otherwise flood while its
  // conduits still had room. A storage unit keeps its own depth.
  for (const TLink &k : Net.Links) {
    if (k.Kind != TLinkKind::Conduit) continue;
    for (int end = 0; end < 2; end++) {
      TNode &n = Net.Nodes[std::size_t(end ? k.Node2 : k.Node1)];
      if (n.Kind == TNodeKind::Storage && n.SurDepth <= 0) continue;
      n.FullDepth = std::max(n.FullDepth, (end ? k.Offset2 : k.Offset1) + k.XSect.YFull);
    }
  }
  FSetUp = true;
  // Links that a flap gate can close, and links whose end depths an
  // outfall sets, found once: every trial asks.
  FOutfallLinks.clear();
  for (std::size_t i = 0; i < Net.Links.size(); i++) {
    TLink &k = Net.Links[i];
    const TNode &n1 = Net.Nodes[k.Node1], &n2 = Net.Nodes[k.Node2];
    const bool outfall1 = n1.Kind == TNodeKind::Outfall, outfall2 = n2.Kind == TNodeKind::Outfall;
    k.GateAtEnd = k.FlapGate || (outfall1 && n1.FlapGate) || (outfall2 && n2.FlapGate);
    if (outfall1 || outfall2) FOutfallLinks.push_back(int(i));
  }
  // Degree: links leaving a node, negative for a node that no link enters
  // (the head of a branch).
  std::vector<int> entering(Net.Nodes.size(), 0);
  for (TNode &n : Net.Nodes) n.Degree = 0;
  for (const TLink &k : Net.Links) {
    int up = k.Direction < 0 ? k.Node2 : k.Node1;
    int down = k.Direction < 0 ? k.Node1 : k.Node2;
    if (Net.Nodes[up].Kind == TNodeKind::Outfall) std::swap(up, down);
    Net.Nodes[up].Degree++;
    entering[k.Node1 == up ? k.Node2 : k.Node1]++;
  }
  for (std::size_t i = 0; i < Net.Nodes.size(); i++)
    if (!entering[i] && dw) Net.Nodes[i].Degree = -Net.Nodes[i].Degree;
}

void TEngine::InitState() {
  const bool dw = Net.Options.Routing == TRouting::DynWave;
  for (TNode &n : Net.Nodes) {
    n.OldDepth = n.NewDepth = n.InitDepth;
    n.CrownElev = n.Invert;
    n.FullVolume = 0;
    n.FullVolume = NodeVolume(n, n.FullDepth);
    n.OldVolume = n.NewVolume = NodeVolume(n, n.OldDepth);
    n.OldLatFlow = n.NewLatFlow = 0;
    n.Inflow = n.Outflow = n.OldFlowInflow = n.OldNetInflow = n.Overflow = 0;
    n.NewSurfArea = n.OldSurfArea = n.SumDqDh = n.DyDt = 0;
  }
  for (TLink &k : Net.Links) {
    k.OldFlow = k.NewFlow = k.Q0;
    k.OldDepth = k.NewDepth = 0;
    k.OldVolume = k.NewVolume = 0;
    k.Setting = k.TargetSetting = 1;
    k.DqDh = k.Froude = 0;
    k.FlowClass = TFlowClass::Dry;
    if (k.Kind == TLinkKind::Conduit) {
      k.OldDepth = k.NewDepth = LinkYnorm(k, k.Q0 / k.Barrels);
    } else {
      k.Setting = k.TargetSetting = k.InitOn ? 1.0 : 0.0;
      if (!k.InitOn) k.OldFlow = k.NewFlow = 0;
    }
  }
  if (dw) {
    for (const TLink &k : Net.Links) {
      for (int end = 0; end < 2; end++) {
        TNode &n = Net.Nodes[end ? k.Node2 : k.Node1];
        n.CrownElev = std::max(n.CrownElev, n.Invert + (end ? k.Offset2 : k.Offset1) + k.XSect.YFull);
      }
    }
    // A node without its own initial depth starts at the mean depth of
    // its links; outfalls at the depth their link gives them.
    std::vector<double> sum(Net.Nodes.size(), 0.0), count(Net.Nodes.size(), 0.0);
    for (const TLink &k : Net.Links) {
      const double y = k.NewDepth > TinyDepth ? k.NewDepth + k.Offset1 : 0.0;
      sum[k.Node1] += y, count[k.Node1] += 1;
      sum[k.Node2] += y, count[k.Node2] += 1;
    }
    for (std::size_t i = 0; i < Net.Nodes.size(); i++) {
      TNode &n = Net.Nodes[i];
      if (n.Kind != TNodeKind::Junction || n.InitDepth > 0 || count[i] == 0) continue;
      n.NewDepth = sum[i] / count[i];
    }
    for (const TLink &k : Net.Links) SetOutfallDepth(k);
    for (TLink &k : Net.Links) {
      if (k.Kind != TLinkKind::Conduit || k.Q0 != 0) continue;
      const double y1 = std::clamp(Net.Nodes[k.Node1].NewDepth - k.Offset1, 0.0, k.XSect.YFull);
      const double y2 = std::clamp(Net.Nodes[k.Node2].NewDepth - k.Offset2, 0.0, k.XSect.YFull);
      k.NewDepth = std::max(0.5 * (y1 + y2), TinyDepth);
    }
  }
  for (TNode &n : Net.Nodes) {
    n.Inflow = n.NewLatFlow;
    n.Outflow = 0;
    if (Net.Options.AllowPonding && n.PondedArea > 0 && n.NewDepth > n.FullDepth)
      n.NewVolume = n.FullVolume + (n.NewDepth - n.FullDepth) * n.PondedArea;
    else
      n.NewVolume = NodeVolume(n, n.NewDepth);
  }
  for (TLink &k : Net.Links) {
    if (k.NewFlow >= 0) {
      Net.Nodes[k.Node1].Outflow += k.NewFlow;
      Net.Nodes[k.Node2].Inflow += k.NewFlow;
    } else {
      Net.Nodes[k.Node1].Inflow -= k.NewFlow;
      Net.Nodes[k.Node2].Outflow -= k.NewFlow;
    }
    if (Net.Options.Routing == TRouting::Steady) {
      k.NewFlow = 0;
    } else if (k.Kind == TLinkKind::Conduit) {
      k.Q1 = k.Q2 = k.NewFlow / k.Barrels;
      k.A1 = k.A2 = k.XSect.AofY(k.NewDepth);
      k.OldVolume = k.NewVolume = k.A1 * k.Length * k.Barrels;
    }
  }
}

// --- link relations ---------------------------------------------------------

double TEngine::LinkYnorm(const TLink &k, double q) const {
  if (k.Kind != TLinkKind::Conduit) return 0;
  q = std::min(std::fabs(q), k.QMax);
  if (q <= 0 || k.Beta <= 0) return 0;
  return k.XSect.YofA(k.XSect.AofS(q / k.Beta));
}

double TEngine::LinkYcrit(const TLink &k, double q) const {
  return k.Kind == TLinkKind::Conduit ? k.XSect.Ycrit(std::fabs(q)) : 0.0;
}

bool TEngine::FlapGateCloses(const TLink &k, double q) const {
  if (!k.GateAtEnd) return false;
  if (k.FlapGate && q * k.Direction < 0) return true;
  const int n = q < 0 ? k.Node2 : q > 0 ? k.Node1 : -1;
  return n >= 0 && Net.Nodes[n].Kind == TNodeKind::Outfall && Net.Nodes[n].FlapGate;
}

void TEngine::SetOutfallDepth(const TLink &k) {
  int n;
  double z;
  if (Net.Nodes[k.Node2].Kind == TNodeKind::Outfall) n = k.Node2, z = k.Offset2;
  else if (Net.Nodes[k.Node1].Kind == TNodeKind::Outfall) n = k.Node1, z = k.Offset1;
  else return;
  double yNorm = 0, yCrit = 0;
  if (k.Kind == TLinkKind::Conduit) {
    const double q = std::fabs(k.NewFlow / k.Barrels);
    yNorm = LinkYnorm(k, q);
    yCrit = LinkYcrit(k, q);
  }
  SetOutletDepth(Net.Nodes[n], yNorm, yCrit, z);
}

void TEngine::SetOutletDepth(TNode &n, double yNorm, double yCrit, double z) {
  if (n.Kind == TNodeKind::Storage) return;
  if (n.Kind == TNodeKind::Junction || n.OutfallKind == TOutfallKind::Free) {
    n.NewDepth = z > 0 ? 0.0 : std::min(yNorm, yCrit);
    return;
  }
  if (n.OutfallKind == TOutfallKind::Normal) {
    n.NewDepth = z > 0 ? 0.0 : yNorm;
    return;
  }
  // A fixed stage governs unless the flow's own critical level lies above it.
  const double stage = n.FixedStage;
  yCrit = std::min(yCrit, yNorm);
  if (yCrit + z + n.Invert < stage) n.NewDepth = stage - n.Invert;
  else if (z > 0) n.NewDepth = stage < n.Invert + z ? std::max(0.0, stage - n.Invert) : z + yCrit;
  else n.NewDepth = yCrit;
}

// --- node relations ---------------------------------------------------------

double TEngine::NodeVolume(const TNode &n, double d) const {
  if (n.Kind != TNodeKind::Storage) return n.FullDepth > 0 ? n.FullVolume * (d / n.FullDepth) : 0.0;
  if (d <= 0) return 0;
  if (d >= n.FullDepth && n.FullVolume > 0) return n.FullVolume;
  const TStorage &s = n.Storage;
  if (s.Curve >= 0) return Net.Curves[std::size_t(s.Curve)].StorageVolume(d);
  return s.Const * d + s.Coeff / (s.Expon + 1.0) * std::pow(d, s.Expon + 1.0);
}

double TEngine::NodeDepth(const TNode &n, double v) const {
  if (n.Kind != TNodeKind::Storage) return 0;
  if (n.FullVolume > 0 && v >= n.FullVolume) return n.FullDepth;
  if (v <= 0) return 0;
  const TStorage &s = n.Storage;
  double d;
  if (s.Curve >= 0) d = Net.Curves[std::size_t(s.Curve)].StorageDepth(v);
  else if (s.Expon == 0) d = v / (s.Const + s.Coeff);
  else {
    double lo = 0, hi = std::max(n.FullDepth, 1.0);
    while (NodeVolume(n, hi) < v && hi < 1e6) hi *= 2;
    for (int i = 0; i < 80 && hi - lo > 1e-10; i++) {
      const double mid = 0.5 * (lo + hi);
      (NodeVolume(n, mid) < v ? lo : hi) = mid;
    }
    d = 0.5 * (lo + hi);
  }
  return std::min(d, n.FullDepth);
}

double TEngine::NodeSurfArea(const TNode &n, double d) const {
  if (n.Kind != TNodeKind::Storage) return 0;
  const TStorage &s = n.Storage;
  if (s.Curve >= 0) return Net.Curves[std::size_t(s.Curve)].Lookup(d);
  return s.Const + s.Coeff * std::pow(std::max(d, 0.0), s.Expon);
}

double TEngine::NodePondedArea(const TNode &n, double d) const {
  if (d <= n.FullDepth || n.PondedArea == 0) return NodeSurfArea(n, d);
  return n.PondedArea > 0 ? n.PondedArea : NodeSurfArea(n, n.FullDepth);
}

double TEngine::MaxNodeOutflow(const TNode &n, double q, double dt) const {
  if (n.FullVolume > 0) q = std::min(q, n.Inflow + n.OldVolume / dt);
  return std::max(0.0, q);
}

// --- pumps ------------------------------------------------------------------

double TEngine::PumpInflow(TLink &k) {
  const TNode &n1 = Net.Nodes[k.Node1];
  const TNode &n2 = Net.Nodes[k.Node2];
  k.Setting = k.TargetSetting;
  if (k.Setting == 0) return 0;
  const double flowIn = FFlowOut;  // input flow units per m³/s
  const double lenIn = FLengthOut;
  double q = 0;
  if (k.PumpKind == TPumpKind::Ideal) {
    q = n1.Inflow + n1.Overflow;
  } else {
    const TCurve &c = Net.Curves[std::size_t(k.Curve)];
    switch (k.PumpKind) {
    case TPumpKind::Type1:
      q = c.StepLookup(n1.NewVolume * lenIn * lenIn * lenIn) / flowIn;
      break;
    case TPumpKind::Type2:
      q = c.StepLookup(n1.NewDepth * lenIn) / flowIn;
      break;
    case TPumpKind::Type3: {
      const double head = std::max(0.0, (n2.NewDepth + n2.Invert) - (n1.NewDepth + n1.Invert)) * lenIn;
      q = c.Lookup(head) / flowIn;
      k.DqDh = -c.Slope(head) * lenIn / flowIn;
      break;
    }
    default: {
      constexpr double dh = 0.001 * FtToM;  // m, step of the curve's slope
      q = c.Lookup(n1.NewDepth * lenIn) / flowIn;
      const double q1 = c.Lookup((n1.NewDepth + dh) * lenIn) / flowIn;
      k.DqDh = (q1 - q) / dh;
      break;
    }
    }
  }
  return std::max(0.0, q) * k.Setting;
}

void TEngine::SetPumpTargets() {
  for (TLink &k : Net.Links) {
    if (k.Kind != TLinkKind::Pump) continue;
    const double y = Net.Nodes[k.Node1].NewDepth;
    k.TargetSetting = k.Setting;
    if (k.StopDepth > 0 && k.Setting > 0 && y < k.StopDepth) k.TargetSetting = 0;
    if (k.StartDepth > 0 && k.Setting == 0 && y > k.StartDepth) k.TargetSetting = 1;
  }
}

// --- conduit losses ---------------------------------------------------------

double TEngine::ConduitLossRate(TLink &k, double q, double dt) const {
  k.SeepLossRate = 0;
  const double depth = 0.5 * (k.OldDepth + k.NewDepth);
  if (depth <= TinyDepth || k.SeepRate <= 0) return 0;
  const double width = k.XSect.Shape == TShape::RectClosed ? k.XSect.WMax
                                                           : k.XSect.WofY(std::min(depth, k.XSect.YwMax));
  double rate = k.SeepRate * width * k.Length;
  // No more can seep away than the conduit holds (dynamic wave) or than
  // flows into it in the step.
  rate = std::min(rate, Net.Options.Routing == TRouting::DynWave ? k.NewVolume / dt : std::fabs(q));
  k.SeepLossRate = rate;
  return rate;
}

double TEngine::StoredVolume(bool final) const {
  double v = 0;
  for (const TNode &n : Net.Nodes) v += n.NewVolume;
  // Steady flow passes a conduit's inflow out of it within the step: the
  // water its depth shows has left through the outfalls already, and
  // counting it as stored at the end would count it twice.
  if (final && Net.Options.Routing == TRouting::Steady) return v;
  for (const TLink &k : Net.Links) v += k.NewVolume;
  return v;
}

}  // namespace sewage
