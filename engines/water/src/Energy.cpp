// Pump power, efficiency and the energy a run uses. A pump's efficiency
// comes from its efficiency curve at the flow it would pass at full speed,
// adjusted for its speed (Sarbu and Borza), or from the global efficiency;
// power is the water power divided by it.

#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double HpPerCfsFt = 1.0 / 8.814;  // water power of 1 cfs lifted 1 ft (hp)
}  // namespace

double TEngine::PumpSpeed(int k) const {
  if (FHeld[k] && (LinkStatus[k] == OPEN || LinkStatus[k] == ACTIVE))
    return FPump[Net.LinkPump[k]].Speed;
  return LinkSetting[k];
}

void TEngine::LinkEnergy(int k, double &kw, double &eff) const {
  if (ReportedStatus(k) <= CLOSED) {
    kw = 0.0;
    eff = 0.0;
    return;
  }
  const TLink &link = Net.Links[k];
  const double q = std::fabs(LinkFlow[k]);
  const double dh = std::fabs(NodeHead[link.N1] - NodeHead[link.N2]);
  double e = 1.0;
  if (link.Type == TLinkType::Pump) {
    const TPump &pump = Net.Pumps[Net.LinkPump[k]];
    e = Net.Opt.Epump;  // percent
    const double speed = PumpSpeed(k);
    if (pump.Ecurve >= 0 && speed > 0.0) {
      const TCurve &c = Net.Curves[pump.Ecurve];
      e = Interp(c.X, c.Y, q / speed * Net.Ucf[U_FLOW]);
      e = 100.0 - (100.0 - e) * std::pow(1.0 / speed, 0.1);
    }
    e = std::min(std::max(e, 1.0), 100.0) / 100.0;
  }
  kw = dh * q * Net.Opt.SpGrav * HpPerCfsFt / e * wconst::KWperHP;
  eff = e;
}

TStatus TEngine::ReportedStatus(int k) const {
  // A held pump standing still lets the water through but does not run.
  if (FHeld[k] && LinkStatus[k] == OPEN && FPump[Net.LinkPump[k]].AtMinSpeed) return CLOSED;
  return LinkStatus[k];
}

void TEngine::SolvedPump(int p, double &kw, double &eff, double &target) const {
  const TPumpState &ps = FPump[p];
  if (ps.Solved) {
    kw = ps.SolvedKw;
    eff = ps.SolvedEff;
    target = ps.SolvedTarget;
    return;
  }
  LinkEnergy(Net.Pumps[p].Link, kw, eff);
  target = ps.Target;
}

void TEngine::KeepSolvedPumps() {
  for (std::size_t p = 0; p < FPump.size(); p++) {
    TPumpState &ps = FPump[p];
    LinkEnergy(Net.Pumps[p].Link, ps.SolvedKw, ps.SolvedEff);
    ps.SolvedTarget = ps.Target;
    ps.Solved = true;
  }
}

void TEngine::AddEnergy(long hstep) {
  // Length of the step in hours; a run of a single period counts one hour.
  double dt;
  if (Net.Times.Dur <= Hstart) dt = 1.0;
  else if (Htime < Net.Times.Dur) dt = double(hstep) / 3600.0;
  else dt = 0.0;
  if (dt == 0.0) return;
  const TOptions &o = Net.Opt;
  const long n = PatternPeriod();
  const double f0 = o.Epat >= 0 ? Net.PatternFactor(o.Epat, n) : 1.0;
  double psum = 0.0;
  for (std::size_t p = 0; p < Net.Pumps.size(); p++) {
    const TPump &pump = Net.Pumps[p];
    const int k = pump.Link;
    TPumpEnergy &e = FPump[p].Energy;
    const double kw = FPump[p].StepKw, eff = FPump[p].StepEff;
    if (eff == 0.0) continue;  // not running when solved
    const double q = std::max(wconst::QZero, std::fabs(LinkFlow[k]));
    double price = pump.Ecost > 0.0 ? pump.Ecost : o.Ecost;
    price *= pump.Epat >= 0 ? Net.PatternFactor(pump.Epat, n) : f0;
    psum += kw;
    e.TimeOnLine += dt;
    e.Efficiency += eff * dt;
    e.KwHrsPerFlow += kw / q * dt;
    e.KwHrs += kw * dt;
    e.MaxKwatts = std::max(e.MaxKwatts, kw);
    e.TotalCost += price * kw * dt;
  }
  Emax = std::max(Emax, psum);
}
