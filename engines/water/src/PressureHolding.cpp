// Pumps that hold the pressure at a junction. A regulating pump adds an
// unknown head gain g and passes any flow with a tiny resistance; g is found
// in every trial so that the junction's head equals its elevation plus the
// pressure to hold. The nodal equations are linear in g: with the factor of
// a trial, one more solve per held junction gives the response of every
// head to a unit gain, and a small dense system gives the gains (pumps that
// hold the same junction run with one common gain). A pump whose gain leaves
// the range of its speeds runs at that limit as an ordinary pump until the
// pressure comes back across the target.

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace {
// Least response of a held junction's head to a unit pump gain below which
// the pump is taken as unable to hold it (ft/ft).
constexpr double MinResponse = 1.0e-6;
}  // namespace

void TEngine::InitHolds() {
  FPump.assign(Net.Pumps.size(), TPumpState());
  FHeld.assign(Net.Nlinks(), 0);
  for (std::size_t p = 0; p < Net.Pumps.size(); p++) {
    const TPump &pump = Net.Pumps[p];
    if (pump.Hold < 0) continue;
    const TPressHold &h = Net.PressHolds[pump.Hold];
    TPumpState &ps = FPump[p];
    ps.HoldNode = h.Node;
    ps.HoldPressure = h.Pressure;
    ps.HoldPat = h.Pat;
    ps.Target = h.Pressure;
    FHeld[pump.Link] = 1;
  }
}

void TEngine::HoldTargets(long period, double frac) {
  for (TPumpState &ps : FPump) {
    if (ps.HoldNode < 0) continue;
    if (ps.HoldPat < 0) {
      ps.Target = ps.HoldPressure;
    } else {
      // The pattern's multipliers are the pressures to hold.
      ps.Target = PatternValue(ps.HoldPat, period, frac) / Net.Ucf[U_PRESSURE];
    }
  }
}

void TEngine::StartHolds() {
  // Every step starts with each running held pump regulating.
  for (std::size_t p = 0; p < FPump.size(); p++) {
    const int k = Net.Pumps[p].Link;
    if (!FHeld[k] || LinkSetting[k] <= 0.0 || LinkStatus[k] == CLOSED) continue;
    LinkStatus[k] = ACTIVE;
    FPump[p].AtMinSpeed = false;
    FPump[p].Unable = false;
    FPump[p].Stepped = false;
  }
}

double TEngine::PumpHeadAt(int k, double q, double s) const {
  const TPump &pump = Net.Pumps[Net.LinkPump[k]];
  if (s <= 0.0) return 0.0;  // a pump standing still adds nothing
  q = std::max(q, 0.0);
  switch (pump.Ptype) {
  case TPumpType::ConstHP:
    return q > wconst::Tiny ? -pump.R * s * s * s / q : wconst::Big;
  case TPumpType::PowerFunc:
    return -s * s * pump.H0 - pump.R * std::pow(s, 2.0 - pump.N) * std::pow(q, pump.N);
  case TPumpType::Custom: {
    double h0, r;
    CurveCoeff(pump.Hcurve, q / s, h0, r);
    return s * s * h0 + r * s * q;
  }
  case TPumpType::ConstHead: return s * s * pump.Hfix;
  case TPumpType::NoCurve: break;
  }
  return wconst::Big;
}

double TEngine::SpeedForHead(int k, double q, double gain) const {
  const TPump &pump = Net.Pumps[Net.LinkPump[k]];
  if (pump.Ptype == TPumpType::NoCurve || pump.Ptype == TPumpType::ConstHP) return LinkSetting[k];
  if (gain <= 0.0) return 0.0;
  if (pump.Ptype == TPumpType::ConstHead) return std::sqrt(gain / pump.Hfix);
  // The head at a given flow grows with the speed: bisection.
  double lo = 0.0, hi = std::max(LinkSetting[k], 1.0);
  while (PumpHeadAt(k, q, hi) < gain && hi < 16.0) hi *= 2.0;
  for (int i = 0; i < 60; i++) {
    const double mid = 0.5 * (lo + hi);
    if (PumpHeadAt(k, q, mid) < gain) lo = mid;
    else hi = mid;
  }
  return 0.5 * (lo + hi);
}

void TEngine::GiveUpHold(int group) {
  for (int p : FHoldPumps[group]) {
    const int k = Net.Pumps[p].Link;
    TPumpState &ps = FPump[p];
    LinkStatus[k] = OPEN;
    ps.Speed = LinkSetting[k];
    ps.AtMinSpeed = false;
    ps.Gain = 0.0;
    ps.Unable = true;
  }
}

bool TEngine::RegulateHolds() {
  const int njuncs = Net.Njuncs;
  FHoldNodes.clear();
  for (auto &pumps : FHoldPumps) pumps.clear();
  for (std::size_t p = 0; p < FPump.size(); p++) {
    const int k = Net.Pumps[p].Link;
    if (!Regulating(k)) continue;
    const int node = FPump[p].HoldNode;
    std::size_t g = std::find(FHoldNodes.begin(), FHoldNodes.end(), node) - FHoldNodes.begin();
    if (g == FHoldNodes.size()) {
      FHoldNodes.push_back(node);
      if (FHoldPumps.size() < g + 1) FHoldPumps.resize(g + 1);
    }
    FHoldPumps[g].push_back(int(p));
  }
  const int groups = int(FHoldNodes.size());
  if (groups == 0) return false;

  // Response of the heads to a unit gain of each group. A junction that its
  // pumps cannot move is given up for the rest of the step: they run at
  // their top speed (this trial without gain).
  bool gaveUp = false;
  if (int(FHoldResponse.size()) < groups) FHoldResponse.resize(groups);
  std::vector<int> live;
  for (int g = 0; g < groups; g++) {
    std::vector<double> &z = FHoldResponse[g];
    z.assign(njuncs, 0.0);
    for (int p : FHoldPumps[g]) {
      const int k = Net.Pumps[p].Link;
      const TLink &link = Net.Links[k];
      if (link.N1 < njuncs) z[link.N1] -= P[k];
      if (link.N2 < njuncs) z[link.N2] += P[k];
    }
    FSolver.SolveAgain(z.data());
    if (std::fabs(z[FHoldNodes[g]]) < MinResponse) {
      GiveUpHold(g);
      gaveUp = true;
    } else {
      live.push_back(g);
      for (int p : FHoldPumps[g]) FPump[p].Raises = z[FHoldNodes[g]] > 0.0;
    }
  }

  // Gains that put every held junction on its target: a dense system,
  // Gaussian elimination with partial pivoting.
  const int m = int(live.size());
  std::vector<double> a(std::size_t(m) * m), gain(m);
  for (int i = 0; i < m; i++) {
    const int c = FHoldNodes[live[i]];
    for (int j = 0; j < m; j++) a[std::size_t(i) * m + j] = FHoldResponse[live[j]][c];
    gain[i] = Net.Nodes[c].El + FPump[FHoldPumps[live[i]].front()].Target - NodeHead[c];
  }
  for (int col = 0; col < m; col++) {
    int piv = col;
    for (int r = col + 1; r < m; r++)
      if (std::fabs(a[std::size_t(r) * m + col]) > std::fabs(a[std::size_t(piv) * m + col])) piv = r;
    if (std::fabs(a[std::size_t(piv) * m + col]) < MinResponse) {
      // Holds that depend on each other: none of them this step.
      for (int g : live) GiveUpHold(g);
      return true;
    }
    if (piv != col) {
      for (int c2 = 0; c2 < m; c2++) std::swap(a[std::size_t(piv) * m + c2], a[std::size_t(col) * m + c2]);
      std::swap(gain[piv], gain[col]);
    }
    for (int r = col + 1; r < m; r++) {
      const double f = a[std::size_t(r) * m + col] / a[std::size_t(col) * m + col];
      for (int c2 = col; c2 < m; c2++) a[std::size_t(r) * m + c2] -= f * a[std::size_t(col) * m + c2];
      gain[r] -= f * gain[col];
    }
  }
  for (int r = m - 1; r >= 0; r--) {
    double s = gain[r];
    for (int c2 = r + 1; c2 < m; c2++) s -= a[std::size_t(r) * m + c2] * gain[c2];
    gain[r] = s / a[std::size_t(r) * m + r];
  }
  for (int i = 0; i < m; i++) {
    const std::vector<double> &z = FHoldResponse[live[i]];
    for (int j = 0; j < njuncs; j++) NodeHead[j] += gain[i] * z[j];
    for (int p : FHoldPumps[live[i]]) {
      const int k = Net.Pumps[p].Link;
      FPump[p].Gain = gain[i];
      Y[k] -= gain[i] * P[k];
    }
  }
  return gaveUp;
}

bool TEngine::HoldStatus() {
  // A pump leaves regulating as soon as the gain leaves its range; it takes
  // it up again once the pressure has moved past the target by the dead
  // band, to the side that asks for less gain at its top speed or for more
  // when it stands still.
  const TOptions &o = Net.Opt;
  const double band = HoldBand();
  bool change = false;
  for (std::size_t p = 0; p < FPump.size(); p++) {
    const int k = Net.Pumps[p].Link;
    if (!FHeld[k]) continue;
    const double smax = LinkSetting[k];
    if (smax <= 0.0) continue;  // stopped by the caller or a control
    TPumpState &ps = FPump[p];
    const double q = LinkFlow[k];
    const TStatus status = LinkStatus[k];
    if (status == ACTIVE) {
      if (q < -o.Qtol && !o.AllowPumpRev) {
        LinkStatus[k] = XHEAD;
      } else if (ps.Gain > PumpHeadAt(k, q, smax) + o.Htol) {
        LinkStatus[k] = OPEN;
        ps.Speed = smax;
        ps.AtMinSpeed = false;
      } else if (ps.Gain < PumpHeadAt(k, q, 0.0) - o.Htol) {
        // The pump cannot lower a pressure: it stands still and lets the
        // water through, adding nothing.
        LinkStatus[k] = OPEN;
        ps.Speed = 0.0;
        ps.AtMinSpeed = true;
      }
    } else if (status == OPEN && ps.AtMinSpeed && q < -o.Qtol && !o.AllowPumpRev) {
      // Standing still it would pass water backwards: it closes instead.
      LinkStatus[k] = XHEAD;
    } else if (status == OPEN && !ps.Unable && !ps.Stepped) {
      const double lack = HoldShortfall(int(p));
      if (ps.AtMinSpeed ? lack > band : lack < -band) LinkStatus[k] = ACTIVE;
      else if (!ps.AtMinSpeed) ps.Speed = smax;
    }
    if (LinkStatus[k] != status) change = true;
  }
  return change;
}

double TEngine::HoldBand() const {
  return Net.Opt.PrecPress > 0.0 ? Net.Opt.PrecPress : Net.Opt.Htol;
}

double TEngine::HoldShortfall(int p) const {
  const TPumpState &ps = FPump[p];
  const int c = ps.HoldNode;
  const double lack = Net.Nodes[c].El + ps.Target - NodeHead[c];
  return ps.Raises ? lack : -lack;
}

bool TEngine::HoldNeedsHead(int k) const {
  const int p = Net.LinkPump[k];
  if (LinkSetting[k] <= 0.0 || FPump[p].Unable) return false;
  return HoldShortfall(p) > HoldBand();
}

bool TEngine::StepHolds() {
  const double step = Net.Opt.MinStepFreq;
  bool change = false;
  for (std::size_t p = 0; p < FPump.size(); p++) {
    const int k = Net.Pumps[p].Link;
    const TPumpType type = Net.Pumps[p].Ptype;
    if (!Regulating(k) || type == TPumpType::NoCurve || type == TPumpType::ConstHP) continue;
    TPumpState &ps = FPump[p];
    const double s = SpeedForHead(k, LinkFlow[k], ps.Gain);
    ps.Speed = std::min(std::max(0.0, step * std::round(s / step)), LinkSetting[k]);
    ps.Stepped = true;
    ps.AtMinSpeed = false;
    ps.Gain = 0.0;
    LinkStatus[k] = OPEN;
    change = true;
  }
  return change;
}

void TEngine::DryRunCheck(int k) {
  const TOptions &o = Net.Opt;
  const int n = Net.Links[k].N1;
  if (o.PumpMinInp <= 0.0 || LinkStatus[k] <= CLOSED) return;
  if (n >= Net.Njuncs && Net.TankOf(n).IsReservoir()) return;  // a reservoir never runs dry
  if (NodeHead[n] - Net.Nodes[n].El >= o.PumpMinInp - o.Htol) return;
  LinkStatus[k] = TEMPCLOSED;
  FPump[Net.LinkPump[k]].Dry = true;
}

void TEngine::FinishHolds() {
  for (std::size_t p = 0; p < FPump.size(); p++) {
    const int k = Net.Pumps[p].Link;
    if (Regulating(k)) FPump[p].Speed = SpeedForHead(k, LinkFlow[k], FPump[p].Gain);
  }
}
