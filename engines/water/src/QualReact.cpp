// Reactions of the water in pipes and tanks over a quality step (bulk
// reactions of order n with a limiting concentration, wall reactions of
// order 0 or 1 limited by mass transfer to the wall; water age grows by the
// step), and the four ways a tank mixes what flows into it.

#include "QualSolver.h"
#include "Engine.h"
#include "Messages.h"

#include <cmath>

namespace {

double Sign(double x) { return x < 0.0 ? -1.0 : 1.0; }

}  // namespace

bool TQualSolver::ReactiveSubstance() const {
  if (FType == TQualType::Trace || FType == TQualType::None) return false;
  if (FType == TQualType::Age) return true;
  for (const TLink &l : E.Net.Links)
    if (l.Type <= TLinkType::Pipe && (l.Kb != 0.0 || l.Kw != 0.0)) return true;
  for (const TTank &t : E.Net.Tanks)
    if (t.Kb != 0.0) return true;
  return false;
}

namespace {

// What the wall rate coefficient of every pipe takes from the options.
struct TWallTerms {
  double UcfElev, WallOrder, Viscos, Diffus, Sc, Sc333;
};

// Wall rate coefficient of a first order reaction (1/s), or the mass
// transfer coefficient (ft/s) that limits a zero order one, of a pipe of
// diameter d and length len at Reynolds number re; kw and kw4 are its wall
// rate in the units inside and 4 / d times that, as WallTermsOf gives them.
double WallCoeff(double d, double len, double re, const TWallTerms &w, double kw, double kw4) {
  double sh;  // Sherwood number
  if (re < 1.0) {
    sh = 2.0;
  } else if (re >= 2300.0) {
    sh = 0.0149 * std::exp(0.88 * std::log(re)) * w.Sc333;  // exp and log cost less than pow
  } else {
    const double y = d / len * re * w.Sc;
    sh = 3.65 + 0.0668 * y / (1.0 + 0.04 * std::exp(0.667 * std::log(y)));
  }
  const double kf = sh * w.Diffus / d;
  if (w.WallOrder == 0.0) return kf;
  return kw4 * kf / (kf + std::fabs(kw));
}

}  // namespace

void TQualSolver::WallTermsOf(TRateKey &key, const TLink &l, double ucfElev) {
  // Products taken in the order the whole formula takes them.
  key.Kw = l.Kw;
  key.D = l.Diam;
  key.A = wconst::Pi * l.Diam * l.Diam / 4.0;
  key.KwIn = l.Kw / ucfElev;
  key.Kw4 = (4.0 / l.Diam) * key.KwIn;
}

int TQualSolver::RateCoeffs() {
  if (!IsReady()) return ErrQualNotOpen;
  FlowDirAndRates<false>();
  return 0;
}

template <bool Dirs>
bool TQualSolver::FlowDirAndRates() {
  const TNetwork &net = E.Net;
  const std::size_t nlinks = std::size_t(net.Nlinks());
  const TWallTerms w{net.Ucf[U_ELEV], net.Opt.WallOrder, net.Opt.Viscos, net.Opt.Diffus, FSc, FSc333};
  FRcKey.resize(nlinks, TRateKey{-1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  const double *flow = E.LinkFlow.data();
  const TStatus *status = E.LinkStatus.data();
  const TLink *links = net.Links.data();
  TRateKey *keys = FRcKey.data();
  double *rc = FRc.data();
  FRcTodo.resize(nlinks);
  FRcRe.resize(nlinks);
  int *todo = FRcTodo.data();
  std::size_t ntodo = 0;
  bool changed = false;
  for (std::size_t k = 0; k < nlinks; k++) {
    const double q = FlowNow(status[k], flow[k]);
    if constexpr (Dirs) changed |= TakeUpDir(k, q);
    const TLink &l = links[k];
    if (l.Kw == 0.0) {
      rc[k] = 0.0;
      continue;
    }
    // The coefficient is a function of the flow and of the pipe: a link
    // whose flow is what it was keeps its coefficient (the powers of the
    // Reynolds number are the cost here).
    const double aq = std::fabs(q);
    TRateKey &key = keys[k];
    // The length counts in laminar flow, and may be set during a run.
    if (aq == key.Q && l.Kw == key.Kw && l.Diam == key.D && l.Len == key.Len) continue;
    if (l.Kw != key.Kw || l.Diam != key.D) WallTermsOf(key, l, w.UcfElev);
    key.Len = l.Len;
    key.Q = aq;
    if (w.Sc == 0.0) rc[k] = w.WallOrder == 0.0 ? wconst::Big : l.Kw * (4.0 / l.Diam) / w.UcfElev;
    else todo[ntodo++] = int(k);
  }
  // The Reynolds numbers of the pipes whose flow changed, free of branches
  // so that their divisions overlap, then their coefficients.
  double *re = FRcRe.data();
  for (std::size_t i = 0; i < ntodo; i++) {
    const TRateKey &key = keys[todo[i]];
    const double u = key.Q / key.A;
    re[i] = u * key.D / w.Viscos;
  }
  for (std::size_t i = 0; i < ntodo; i++) {
    const int k = todo[i];
    const TRateKey &key = keys[k];
    rc[k] = WallCoeff(key.D, links[k].Len, re[i], w, key.KwIn, key.Kw4);
  }
  return changed;
}

template bool TQualSolver::FlowDirAndRates<true>();

void TQualSolver::TakeUpRates() {
  // First order coefficients of the pipes per second, as the reactions
  // of every step use them.
  FPipeKb.resize(FPipes.size());
  FPipeKw.resize(FPipes.size());
  FPipeFDt = -1.0;
  for (std::size_t j = 0; j < FPipes.size(); j++) {
    const int k = FPipes[j];
    const TLink &l = E.Net.Links[std::size_t(k)];
    FPipeKb[j] = l.Kb * FBucf;
    FPipeKw[j] = l.Kw != 0.0 && l.Diam != 0.0 ? FRc[std::size_t(k)] : 0.0;
  }
}

void TQualSolver::ReactPipes(long dt) {
  const TOptions &o = E.Net.Opt;
  // Water age and first order decay (the common cases) in a tight loop
  // per pipe; any other kinetics segment by segment.
  const bool age = FType == TQualType::Age;
  const bool firstOrder = o.BulkOrder == 1.0 && FClimit == 0.0 && o.WallOrder == 1.0;
  const double ddt = double(dt);
  const std::size_t npipes = FPipes.size();
  if (age) {
    // Ages never below zero grow by the step without a floor to keep: the
    // whole chain at once.
    const double dc = ddt / 3600.0;
    for (std::size_t j = 0; j < npipes; j++) {
      TSegChain &chain = *FPipeChain[j];
      if (FAgeFloorFree) {
        chain.Shift(dc);
        continue;
      }
      chain.Normalize();
      for (TSeg &s : chain) s.C = std::max(0.0, s.C + dc);
    }
  } else if (firstOrder) {
    // c + (kb c + kw c) dt: the same factor for every segment of a pipe,
    // worked out again when the rates or the step change.
    const bool fresh = FPipeF.size() != npipes || FPipeFDt != ddt;
    if (fresh) {
      FPipeF.resize(npipes);
      FPipeInvF.resize(npipes);
      FPipeFDt = ddt;
    }
    double *f = FPipeF.data(), *invf = FPipeInvF.data();
    const double *kb = FPipeKb.data(), *kw = FPipeKw.data();
    TSegChain *const *chains = FPipeChain.data();
    for (std::size_t j = 0; j < npipes; j++) {
      if (fresh) {
        f[j] = 1.0 + (kb[j] + kw[j]) * ddt;
        invf[j] = f[j] > 0.0 ? 1.0 / f[j] : 0.0;
      }
      if (f[j] > 0.0) chains[j]->Rescale(f[j], invf[j]);
      else for (TSeg &s : *chains[j]) s.C = 0.0;  // all of it gone within the step
    }
  } else {
    for (std::size_t j = 0; j < npipes; j++) {
      TSegChain &chain = FSegs[std::size_t(FPipes[j])];
      chain.Normalize();
      for (TSeg &s : chain) s.C = PipeReact(FPipes[j], s.C, dt);
    }
  }
}

void TQualSolver::ReactTanks(long dt) {
  const int nlinks = E.Net.Nlinks();
  for (int t = 0; t < E.Net.Ntanks(); t++) {
    const TTank &tank = E.Net.Tanks[std::size_t(t)];
    if (tank.IsReservoir()) continue;
    for (TSeg &s : FSegs[std::size_t(nlinks + t)]) s.C = TankReact(s.C, tank.Kb, dt);
  }
}

double TQualSolver::PipeReact(int k, double c, long dt) const {
  if (FType == TQualType::Age) return std::max(0.0, c + double(dt) / 3600.0);
  const TLink &l = E.Net.Links[std::size_t(k)];
  const double rbulk = BulkRate(c, l.Kb, E.Net.Opt.BulkOrder) * FBucf;
  const double rwall = WallRate(c, l.Diam, l.Kw, FRc[std::size_t(k)]);
  return std::max(0.0, c + (rbulk + rwall) * double(dt));
}

double TQualSolver::TankReact(double c, double kb, long dt) const {
  const double dc = FType == TQualType::Age ? double(dt) / 3600.0
                                            : BulkRate(c, kb, E.Net.Opt.TankOrder) * FTucf * double(dt);
  return std::max(0.0, c + dc);
}

double TQualSolver::BulkRate(double c, double kb, double order) const {
  if (order == 0.0) {
    c = 1.0;
  } else if (order < 0.0) {
    // Michaelis-Menten kinetics.
    double c1 = FClimit + Sign(kb) * c;
    if (std::fabs(c1) < wconst::Tiny) c1 = Sign(c1) * wconst::Tiny;
    c = c / c1;
  } else {
    // Growth or decay towards the limiting concentration.
    const double c1 = FClimit == 0.0 ? c : std::max(0.0, Sign(kb) * (FClimit - c));
    if (order == 1.0) c = c1;
    else if (order == 2.0) c = c1 * c;
    else c = c1 * std::pow(std::max(0.0, c), order - 1.0);
  }
  if (c < 0.0) c = 0.0;
  return kb * c;
}

double TQualSolver::WallRate(double c, double d, double kw, double kf) const {
  if (kw == 0.0 || d == 0.0) return 0.0;
  if (E.Net.Opt.WallOrder == 0.0) {
    // The reaction takes no more than mass transfer brings to the wall.
    const double transfer = Sign(kw) * c * kf;             // mass/ft2/s
    const double ucf = E.Net.Ucf[U_ELEV];
    double rate = kw * ucf * ucf;                          // mass/ft2/s
    if (std::fabs(transfer) < std::fabs(rate)) rate = transfer;
    return rate * 4.0 / d;                                 // mass/ft3/s
  }
  return c * kf;
}

double TQualSolver::MixTank(int n, double volin, double massin, double volout) {
  const int i = n - E.Net.Njuncs;
  const double vnet = volin - volout;
  switch (E.Net.Tanks[std::size_t(i)].Mix) {
  case TMixModel::Mixed: TankMix1(i, volin, massin, vnet); break;
  case TMixModel::TwoComp: TankMix2(i, volin, massin, vnet); break;
  case TMixModel::Fifo: TankMix3(i, volin, massin, vnet); break;
  case TMixModel::Lifo: TankMix4(i, volin, massin, vnet); break;
  }
  return FTankC[std::size_t(i)];
}

void TQualSolver::TankMix1(int i, double vin, double win, double vnet) {
  // Completely mixed.
  TSegChain &chain = FSegs[std::size_t(E.Net.Nlinks() + i)];
  if (chain.Empty()) return;
  const TTank &tank = E.Net.Tanks[std::size_t(i)];
  TSeg &seg = chain.First();
  const double vnew = seg.V + vin;
  if (vnew > 0.0) seg.C = (seg.C * seg.V + win) / vnew;
  seg.V = std::max(0.0, seg.V + vnet);
  seg.V = std::min(seg.V, tank.Vmax);  // the rest overflows
  FTankC[std::size_t(i)] = seg.C;
}

void TQualSolver::TankMix2(int i, double vin, double win, double vnet) {
  // Two compartments: inflow and outflow pass through a mixed zone of a
  // fixed share of the volume; the stagnant rest exchanges with it only
  // what the level change moves.
  TSegChain &chain = FSegs[std::size_t(E.Net.Nlinks() + i)];
  if (chain.Size() < 2) return;
  const TTank &tank = E.Net.Tanks[std::size_t(i)];
  TSeg &stag = chain.First();
  TSeg &mix = chain.Last();
  const double vmz = tank.V1frac * tank.Vmax;
  double vt = 0.0;
  if (vnet > 0.0) {
    vt = std::max(0.0, mix.V + vnet - vmz);
    if (vin > 0.0) mix.C = (mix.C * mix.V + win) / (mix.V + vin);
    if (vt > 0.0) stag.C = (stag.C * stag.V + mix.C * vt) / (stag.V + vt);
  } else if (vnet < 0.0) {
    if (stag.V > 0.0) vt = std::min(stag.V, -vnet);
    if (vin + vt > 0.0) mix.C = (mix.C * mix.V + win + stag.C * vt) / (mix.V + vin + vt);
  }
  if (vt > 0.0) {
    if (vnet > 0.0) {
      mix.V = vmz;
      stag.V = std::min(stag.V + vt, tank.Vmax - vmz);
    } else {
      stag.V = std::max(0.0, stag.V - vt);
      mix.V = vmz + vt + vnet;
    }
  } else {
    mix.V = std::max(0.0, std::min(mix.V + vnet, vmz));
    if (vmz - mix.V > 0.0) stag.V = 0.0;
  }
  FTankC[std::size_t(i)] = mix.C;
}

double TQualSolver::DrawFromTank(TSegChain &chain, double v, double &vsum) {
  double wsum = 0.0;
  while (v > 0.0 && !chain.Empty()) {
    TSeg &seg = chain.First();
    const bool last = chain.Size() == 1;
    // The last segment gives all that is still wanted.
    const double vseg = last ? v : std::min(seg.V, v);
    vsum += vseg;
    wsum += seg.C * vseg;
    v -= vseg;
    if (v >= 0.0 && vseg >= seg.V) {
      if (!last) chain.PopFirst();
    } else {
      seg.V -= vseg;
    }
  }
  return wsum;
}

void TQualSolver::TankMix3(int i, double vin, double win, double vnet) {
  // First in, first out: plug flow through the tank.
  TSegChain &chain = FSegs[std::size_t(E.Net.Nlinks() + i)];
  if (chain.Empty()) return;
  if (vin > 0.0) {
    const double cin = win / vin;
    if (std::fabs(chain.Last().C - cin) < FCtol) chain.Last().V += vin;
    else chain.PushLast(vin, cin);
  }
  const bool full = FTankFull[std::size_t(i)] && vnet > 0.0;
  const double vout = full ? vin : vin - vnet;  // a full tank overflows
  double vsum = 0.0;
  const double wsum = DrawFromTank(chain, vout, vsum);
  double &c = FTankC[std::size_t(i)];
  if (vsum > 0.0) c = wsum / vsum;
  else c = chain.Empty() ? 0.0 : chain.First().C;
}

void TQualSolver::TankMix4(int i, double vin, double win, double vnet) {
  // Last in, first out: water leaves from where it came in last.
  TSegChain &chain = FSegs[std::size_t(E.Net.Nlinks() + i)];
  if (chain.Empty()) return;
  const double cin = vin > 0.0 ? win / vin : 0.0;
  double &c = FTankC[std::size_t(i)];
  c = chain.Last().C;
  if (vnet > 0.0) {
    if (std::fabs(chain.Last().C - cin) < FCtol) chain.Last().V += vnet;
    else chain.PushLast(vnet, cin);
    c = chain.Last().C;
    // A full tank overflows from its bottom (the oldest water).
    if (FTankFull[std::size_t(i)]) {
      double vsum = 0.0;
      DrawFromTank(chain, vnet, vsum);
    }
  } else if (vnet < 0.0) {
    chain.Reverse();
    double vsum = 0.0;
    const double wsum = DrawFromTank(chain, -vnet, vsum);
    chain.Reverse();
    c = (wsum + win) / (vsum + vin);
  }
}
