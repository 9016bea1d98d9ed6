// Kinematic wave routing: links are visited from upstream to downstream;
// each conduit takes the inflow of its upstream node and finds its outflow
// from the continuity equation over the step, weighted 0.6 in space and in
// time, with normal flow at every section. Storage nodes are brought up to
// date, by successive approximation, before their outflow links are routed.

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace sewage {

namespace {
constexpr double WeightX = 0.6;      // distance weighting of the continuity equation
constexpr double WeightT = 0.6;      // time weighting
constexpr double AreaTol = 0.001;    // convergence of the relative outlet area
constexpr int StorageTrials = 10;    // successive approximations of a storage node
constexpr double StorageTol = 0.005 * FtToM; // m, storage depth change counted converged
constexpr double StorageRelaxation = 0.55; // weight of a storage node's new depth between trials
}  // namespace

// Outflow of one conduit (m³/s) for its inflow qin (m³/s, all barrels).
double TEngine::KinWaveConduit(TLink &k, double &qin, double dt) {
  const TXSect &x = k.XSect;
  const double qFull = k.QFull, aFull = x.AFull;
  if (!(dt == k.KinStep)) {
    k.KinStep = dt;
    k.KinBeta1 = k.Beta / qFull;
    k.KinDxDt = k.Length / dt * aFull / qFull;
    k.KinC1 = k.KinDxDt * WeightT / WeightX;
  }
  const double beta1 = k.KinBeta1;
  const double q1 = k.Q1 / qFull, q2 = k.Q2 / qFull;
  // Most conduits have one barrel: no division to wait for then.
  double qi = (k.Barrels == 1 ? qin : qin / k.Barrels) / qFull;
  const double q3 = ConduitLossRate(k, qi * qFull, dt) / qFull;
  const double a1 = k.A1 / aFull, a2 = k.A2 / aFull;
  double ain = 1.0;
  if (qi < 1.0) {
    if (!(qi == k.KinQin)) {
      k.KinQin = qi;
      k.KinAin = x.AofS(qi / beta1) / aFull;
    }
    ain = k.KinAin;
  }
  double qout = 0, aout = 0;
  constexpr double tiny = 1e-6;
  if (qi > tiny || q2 > tiny) {
    const double dxdt = k.KinDxDt, c1 = k.KinC1;
    double c2 = (1.0 - WeightT) * (ain - a1) - WeightT * a2;
    c2 = c2 * dxdt / WeightX + (1.0 - WeightX) / WeightX * (q2 - q1) - qi + q3 / WeightX;
    // The first trial starts where the last step ended, whose section
    // factor is known.
    auto sectionFactor = [&](double area) { return area == k.KinSArea ? k.KinS : x.SofA(area); };
    auto f = [&](double a) { return beta1 * sectionFactor(a * aFull) + c1 * a + c2; };
    // Bracket the root between full and the largest section factor, or
    // between that and empty (the section keeps its factors at both).
    double lo = x.KinAMax, hi = 1.0;
    const double fFull = beta1 * x.SFull + c1 + c2;
    double flo = lo < hi ? beta1 * x.KinSMax * x.SFull + c1 * lo + c2 : fFull, fhi = fFull;
    if (flo * fhi > 0) {
      hi = lo, fhi = flo;
      lo = 0, flo = c2;
    }
    if (flo * fhi <= 0) {
      // The last step's outlet area to start from, the middle of the
      // bracket when it lies outside.
      aout = a2 < std::min(lo, hi) || a2 > std::max(lo, hi) ? 0.5 * (lo + hi) : a2;
      if (flo > fhi) std::swap(lo, hi), std::swap(flo, fhi);
      // Newton steps, halving the bracket instead where a step would leave
      // it or shrinks the last but one too little; done once a step moves
      // the area by less than the tolerance. Where the iterate stops
      // inside that tolerance decides how well the step keeps continuity,
      // so the steps follow the reference engine's search to the letter.
      auto df = [&](double a) { return beta1 * aFull * x.DSdA(a * aFull) + c1; };
      double fa = f(aout), dfa = df(aout);
      double dxOld = std::fabs(hi - lo), dx = dxOld;
      for (int i = 0; i < 60; i++) {
        if (((aout - hi) * dfa - fa) * ((aout - lo) * dfa - fa) >= 0 || std::fabs(2.0 * fa) > std::fabs(dxOld * dfa)) {
          dxOld = dx;
          dx = 0.5 * (hi - lo);
          aout = lo + dx;
          if (lo == aout) break;
        } else {
          dxOld = dx;
          dx = fa / dfa;
          const double last = aout;
          aout -= dx;
          if (last == aout) break;
        }
        if (std::fabs(dx) < AreaTol) break;
        fa = f(aout);
        dfa = df(aout);
        if (fa < 0) lo = aout; else hi = aout;
      }
    } else if (flo < 0) {
      aout = qi > 1.0 ? ain : 1.0;
    } else {
      aout = 0;
    }
    // The outlet area is the conduit's end area: its depth is found with
    // its section factor, for the end depths of the step.
    k.KinSArea = aout * aFull;
    x.SAndYofA(k.KinSArea, k.KinS, k.Depth2);
    k.DepthKey2 = k.KinSArea;
    qout = beta1 * k.KinS;
    qi = std::min(qi, 1.0);
  }
  k.Q1 = qi * qFull;
  k.A1 = ain * aFull;
  k.Q2 = qout * qFull;
  k.A2 = aout * aFull;
  qin = k.Q1 * k.Barrels;
  return k.Q2 * k.Barrels;
}

// Brings a storage node's volume and depth to the end of the step, given the
// outflow its links would take at each trial depth.
void TEngine::UpdateStorage(TNode &n, std::size_t from, double dt) {
  if (n.Kind != TNodeKind::Storage || n.Updated) return;
  const int self = int(&n - Net.Nodes.data());
  const double vFixed = n.OldVolume + 0.5 * (n.OldNetInflow + n.Inflow - n.Outflow) * dt;
  double d1 = n.NewDepth;
  for (int i = 1; i < StorageTrials; i++) {
    double out = 0;
    for (std::size_t p = from; p < FSorted.size(); p++) {
      TLink &k = Net.Links[std::size_t(FSorted[p])];
      if (k.Node1 != self) break;
      out += LinkInflow(k, dt);
    }
    double v2 = std::max(0.0, vFixed - 0.5 * out * dt);
    n.Overflow = 0;
    if (v2 > n.FullVolume) {
      n.Overflow = (v2 - std::max(n.OldVolume, n.FullVolume)) / dt;
      if (n.Overflow < TinyFlow) n.Overflow = 0;
      if (!Net.Options.AllowPonding || n.PondedArea == 0) v2 = n.FullVolume;
    }
    n.NewVolume = v2;
    n.NewDepth = NodeDepth(n, v2);
    const double d2 = (1.0 - StorageRelaxation) * d1 + StorageRelaxation * n.NewDepth;
    const bool done = std::fabs(d2 - d1) <= StorageTol;
    d1 = d2;
    if (done) break;
  }
  n.Updated = true;
}

double TEngine::LinkInflow(TLink &k, double dt) {
  const TNode &n1 = Net.Nodes[std::size_t(k.Node1)];
  double q = 0;
  if (k.Kind == TLinkKind::Pump) {
    q = PumpInflow(k);
  } else if (k.Setting > 0) {
    if (n1.Kind == TNodeKind::Storage) {
      // A conduit draws from a storage unit the normal flow of the water
      // standing above its inlet, full flow once that covers its crown,
      // through one barrel only however many it has: the reference engine
      // draws that much, and with it the storage unit's level.
      const double y = n1.NewDepth - k.Offset1;
      if (y >= k.XSect.YFull) q = k.QFull;
      else if (y > 0) q = k.Beta * k.XSect.SofA(k.XSect.AofY(y));
    } else {
      q = n1.Inflow + n1.Overflow;
    }
    // The conduit's own limit, on all its barrels together.
    if (k.QLimit > 0) q = std::min(q, k.QLimit);
  }
  return MaxNodeOutflow(n1, q, dt);
}

}  // namespace sewage
