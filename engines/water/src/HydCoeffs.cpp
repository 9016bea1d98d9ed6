// Head loss coefficients of every link and the linearised nodal equations
// of one trial of the gradient method. P is the inverse of a link's head loss
// gradient (cfs/ft), Y its head loss divided by that gradient (cfs).

#include "Engine.h"
#include "FastPow.h"
#include "HeadLossBlock.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace dwfriction;

using wconst::CBig;
using wconst::CSmall;

double Sgn(double x) { return x < 0.0 ? -1.0 : 1.0; }

// The terms of the Swamee-Jain formula, A8 / w^0.9 and A9 ln y2, by the
// polynomials of FastPow.h where they hold, which give the same bits one at
// a time as over a block of pipes (DarcyWeisbachBlock).
inline double SwameeJainY1(double w, double fastPow) {
  return A8 * (fastpow::InRange(w) ? fastPow : std::exp(-0.9 * std::log(w)));
}
inline double SwameeJainY3(double y2, double fastLog) {
  return A9 * (fastpow::InRange(y2) ? fastLog : std::log(y2));
}

// Friction factor of a pipe, and its derivative with respect to flow times
// the flow. w = |flow| / s (Re * PI / 4), e37 = roughness / diameter / 3.7,
// s = viscosity * diameter.
inline double FrictionFactor(double w, double e37, double &dfdqq) {
  if (w >= A1) {
    const double y1 = SwameeJainY1(w, fastpow::Pow(w, -0.9));
    const double y2 = e37 + y1;
    const double y3 = SwameeJainY3(y2, fastpow::Log(y2));
    // f = 1 / y3^2 and q df/dq = 1.8 f y1 A9 / (y2 y3), from one division.
    const double d = 1.0 / (y2 * y3 * y3 * y3);
    dfdqq = 1.8 * A9 * y1 * d;
    return y2 * y3 * d;
  }
  const double y2 = e37 + AB;
  const double y3 = A9 * std::log(y2);
  const double fa = 1.0 / (y3 * y3);
  const double fb = (2.0 + AC / (y2 * y3)) * fa;
  const double r = w / A2;
  const double x1 = 7.0 * fa - fb;
  const double x2 = 0.128 - 17.0 * fa + 2.5 * fb;
  const double x3 = -0.128 + 13.0 * fa - (fb + fb);
  const double x4 = 0.032 - 3.0 * fa + 0.5 * fb;
  dfdqq = (x2 + r * (2.0 * x3 + r * 3.0 * x4)) * r;
  return x1 + r * (x2 + r * (x3 + r * x4));
}

// Darcy-Weisbach head loss of an open pipe of resistance r (head loss over
// f q^2), minor loss coefficient km, roughness e37 as above and invS = 1 /
// (viscosity * diameter), as P and Y. Divisions, the slowest steps of the
// trial loop, are kept to two.
inline void DWPipeCoeffOf(double flow, double r, double km, double e37, double invS, double &p, double &y) {
  const double q = std::fabs(flow);
  const double w = q * invS;
  double hloss, hgrad;
  if (w <= A2) {
    // Laminar flow (Re <= 2000): Hagen-Poiseuille.
    const double rl = 16.0 * wconst::Pi * r / invS;
    hloss = flow * (rl + km * q);
    hgrad = rl + 2.0 * km * q;
  } else {
    double dfdqq = 0.0;
    const double f = FrictionFactor(w, e37, dfdqq);
    const double r1 = f * r + km;
    hloss = r1 * q * flow;
    hgrad = 2.0 * r1 * q + dfdqq * r * q;
  }
  p = 1.0 / hgrad;
  y = hloss * p;
}

// Barriers that keep a flow above a lower or below an upper limit (dq is the
// flow's distance from the limit).
void AddLowerBarrier(double dq, double &hloss, double &hgrad) {
  const double a = 1.0e9 * dq;
  const double b = std::sqrt(a * a + 1.0e-6);
  hloss += (a - b) / 2.0;
  hgrad += (1.0e9 / 2.0) * (1.0 - a / b);
}

void AddUpperBarrier(double dq, double &hloss, double &hgrad) {
  const double a = 1.0e9 * dq;
  const double b = std::sqrt(a * a + 1.0e-6);
  hloss += (a + b) / 2.0;
  hgrad += (1.0e9 / 2.0) * (1.0 + a / b);
}

}  // namespace

void TEngine::ResistCoeff(int k) {
  TLink &link = Net.Links[k];
  switch (link.Type) {
  case TLinkType::CVPipe:
  case TLinkType::Pipe: {
    const double e = link.Kc, d = link.Diam, len = link.Len;
    switch (Net.Opt.Formula) {
    case THeadLoss::HW:
      link.R = 4.727 * len / std::pow(e, Net.Opt.Hexp) / std::pow(d, 4.871);
      break;
    case THeadLoss::DW:
      link.R = len / 2.0 / 32.2 / d / std::pow(wconst::Pi * (d * d) / 4.0, 2);
      if (std::size_t(k) < FDwRough.size()) {
        FDwRough[k] = e / d / 3.7;
        FDwInvS[k] = 1.0 / (Net.Opt.Viscos * d);
      }
      break;
    case THeadLoss::CM:
      link.R = std::pow(4.0 * e / (1.49 * wconst::Pi * (d * d)), 2) * std::pow(d / 4.0, -1.333) * len;
      break;
    }
    break;
  }
  case TLinkType::Pump: link.R = CBig; break;
  default: link.R = CSmall; break;
  }
  KeepPipeCoeffs(k);
}

void TEngine::KeepPipeCoeffs(int k) {
  // The copies the vector pass reads.
  if (std::size_t(k) >= FPipeR.size()) return;
  FPipeR[k] = Net.Links[k].R;
  FPipeKm[k] = Net.Links[k].Km;
}

double TEngine::PCVLossCoeff(int k, double s) const {
  if (s == wconst::Missing) return 0.0;
  const double kmo = Net.Links[k].Km;  // fully open loss coefficient
  if (s >= 100.0) return kmo;
  if (s <= 0.0) return CBig;
  const int c = Net.Valves[Net.LinkValve[k]].Curve;
  double kvr;  // Kv / Kv fully open, in percent
  if (c < 0) {
    kvr = s;
  } else {
    const std::vector<double> &x = Net.Curves[c].X, &y = Net.Curves[c].Y;
    const int npts = int(x.size());
    if (s < x[0]) {
      kvr = s / x[0] * y[0];
    } else if (s > x[npts - 1]) {
      const int k2 = npts - 1;
      kvr = (s - x[k2]) / (1.0 - x[k2]) * (1.0 - y[k2]) + y[k2];
    } else {
      int k2 = 0;
      while (k2 < npts && x[k2] < s) k2++;
      if (k2 == 0) k2++;
      else if (k2 == npts) k2--;
      const int k1 = k2 - 1;
      kvr = y[k1] + (y[k2] - y[k1]) / (x[k2] - x[k1]) * (s - x[k1]);
    }
  }
  kvr = std::max(std::min(kvr / 100.0, 1.0), CSmall);
  return std::min(kmo / (kvr * kvr), CBig);
}

void TEngine::HeadlossCoeffs() {
  const int nlinks = Net.Nlinks();
  const TStatus *status = LinkStatus.data();
  const double *flow = LinkFlow.data();
  double *pv = P.data(), *yv = Y.data();
  // The passes read the statuses as bytes.
  static_assert(sizeof(TStatus) == sizeof(std::uint8_t));
  const std::uint8_t *statusBytes = reinterpret_cast<const std::uint8_t *>(status);
  switch (Net.Opt.Formula) {
  case THeadLoss::HW:
    // The pipes, most links of most networks, in one vector pass, which
    // takes a network of a few links its own quick way; the few flows the
    // polynomial power does not hold (none, or an absurd one) then by pow.
    if (HazenWilliamsBlock(flow, FPipeR.data(), FPipeKm.data(), FIsPipe.data(), statusBytes, Net.Opt.Hexp,
                           Net.Opt.RQtol, pv, yv, nlinks))
      for (int k = 0; k < nlinks; k++)
        if (FIsPipe[k] && status[k] > CLOSED && !fastpow::InRange(std::fabs(flow[k]))) PipeCoeff(k);
    break;
  case THeadLoss::DW: {
    // Likewise; the pipes between laminar and turbulent flow (and any
    // absurd one) then one by one.
    int *left = FDwLeft.data();
    const int nleft = DarcyWeisbachBlock(flow, FPipeR.data(), FPipeKm.data(), FDwRough.data(), FDwInvS.data(),
                                         FIsPipe.data(), statusBytes, pv, yv, left, nlinks);
    for (int j = 0; j < nleft; j++) DWPipeCoeff(left[j]);
    break;
  }
  case THeadLoss::CM:
    for (int k = 0; k < nlinks; k++)
      if (FIsPipe[k]) PipeCoeff(k);
    break;
  }
  for (const int k : FFittings) FittingCoeff(k);
}

void TEngine::FittingCoeff(int k) {
  switch (FLinkType[k]) {
  case TLinkType::Pump: PumpCoeff(k); break;
  case TLinkType::PBV: PBVCoeff(k); break;
  case TLinkType::TCV: TCVCoeff(k); break;
  case TLinkType::PCV: PCVCoeff(k); break;
  case TLinkType::GPV: GPVCoeff(k); break;
  case TLinkType::FCV:
  case TLinkType::PRV:
  case TLinkType::PSV:
    if (LinkSetting[k] == wconst::Missing) ValveCoeff(k);
    else P[k] = 0.0;
    break;
  default: PipeCoeff(k); break;
  }
}

void TEngine::MatrixCoeffs() {
  const int njuncs = Net.Njuncs;
  FSolver.Clear();
  ZeroValues(Xflow.data(), Xflow.size());

  // Links, into the places found when the network was opened.
  const int nlinks = Net.Nlinks();
  double *diag = FSolver.DiagData(), *rhs = FSolver.RhsData(), *val = FSolver.ValData();
  // The arrays' places taken once: the compiler cannot tell that the sums
  // below never move them.
  const double *p = P.data(), *y = Y.data(), *flow = LinkFlow.data(), *head = NodeHead.data();
  const int *from = FLinkN1.data(), *to = FLinkN2.data(), *row1 = FLinkRow1.data(), *row2 = FLinkRow2.data();
  const long long *offPos = FLinkOffPos.data();
  double *xflow = Xflow.data();
  for (int k = 0; k < nlinks; k++) {
    const double pk = p[k];
    if (pk == 0.0) continue;
    const int n1 = from[k], n2 = to[k];
    xflow[n1] -= flow[k];
    xflow[n2] += flow[k];
    if (offPos[k] >= 0) val[offPos[k]] += -pk;
    const int r1 = row1[k], r2 = row2[k];
    if (r1 >= 0) {
      diag[r1] += pk;
      rhs[r1] += y[k];
    } else if (r2 >= 0) {
      rhs[r2] += pk * head[n1];
    }
    if (r2 >= 0) {
      diag[r2] += pk;
      rhs[r2] += -y[k];
    } else if (r1 >= 0) {
      rhs[r1] += pk * head[n2];
    }
  }

  // Emitters: a pipe from the junction to a reservoir at its elevation.
  for (const int i : FEmitters) {
    const TNode &node = Net.Nodes[i];
    double hloss, hgrad;
    EmitterHeadloss(i, hloss, hgrad);
    FSolver.AddToDiag(i, 1.0 / hgrad);
    FSolver.AddToRhs(i, (hloss + node.El) / hgrad);
    Xflow[i] -= EmitterFlow[i];
  }

  // Pressure-dependent demands, modelled like emitters.
  if (FPressureDependent) {
    for (int i = 0; i < njuncs; i++) {
      if (FullDemand[i] <= 0.0 || NodePreq[i] <= 0.0) continue;
      double hloss, hgrad;
      DemandHeadloss(i, hloss, hgrad);
      if (hgrad > 0.0) {
        FSolver.AddToDiag(i, 1.0 / hgrad);
        FSolver.AddToRhs(i, (hloss + Net.Nodes[i].El + Net.Opt.Pmin) / hgrad);
      }
    }
  }

  // Nodal flow balance into the right-hand side.
  for (int i = 0; i < njuncs; i++) {
    Xflow[i] -= DemandFlow[i];
    FSolver.AddToRhs(i, Xflow[i]);
  }

  // Pressure and flow control valves whose status is not fixed.
  for (const TValve &valve : Net.Valves) {
    const int k = valve.Link;
    if (LinkSetting[k] == wconst::Missing) continue;
    const TLink &link = Net.Links[k];
    switch (link.Type) {
    case TLinkType::PRV: PRVCoeff(k, link.N1, link.N2); break;
    case TLinkType::PSV: PSVCoeff(k, link.N1, link.N2); break;
    case TLinkType::FCV: FCVCoeff(k, link.N1, link.N2); break;
    default: break;
    }
  }
}

void TEngine::EmitterHeadloss(int i, double &hloss, double &hgrad) const {
  const double qexp = Net.Opt.Qexp;
  const double ke = std::max(CSmall, Net.Nodes[i].Ke);
  const double q = EmitterFlow[i];
  hgrad = qexp * ke * std::pow(std::fabs(q), qexp - 1.0);
  if (hgrad < Net.Opt.RQtol) {
    hgrad = Net.Opt.RQtol / qexp;
    hloss = hgrad * q;
  } else {
    hloss = hgrad * q / qexp;
  }
  if (!Net.Opt.EmitBackflow) AddLowerBarrier(q, hloss, hgrad);
}

void TEngine::DemandHeadloss(int i, double &hloss, double &hgrad) const {
  // Head loss of delivering demand d of full demand dfull:
  // (Preq - Pmin) * (d / dfull)^(1/Pexp), with barriers at 0 and at dfull
  // (none above where an overdemand is allowed).
  const double dp = std::max(NodePreq[i] - Net.Opt.Pmin, wconst::MinPDiff);
  const double n = 1.0 / Net.Opt.Pexp;
  const double d = DemandFlow[i], dfull = FullDemand[i];
  const double r = std::fabs(d) / dfull;
  hgrad = n * dp * std::pow(r, n - 1.0) / dfull;
  hloss = hgrad * d / n;
  AddLowerBarrier(d, hloss, hgrad);
  if (!Net.Opt.Overdemand) AddUpperBarrier(d - dfull, hloss, hgrad);
}

void TEngine::PipeCoeff(int k) {
  if (LinkStatus[k] <= CLOSED) {
    P[k] = 1.0 / CBig;
    Y[k] = LinkFlow[k];
    return;
  }
  if (Net.Opt.Formula == THeadLoss::DW) {
    DWPipeCoeff(k);
    return;
  }
  const TLink &link = Net.Links[k];
  const double hexp = Net.Opt.Hexp;
  HWPipeCoeff(LinkFlow[k], link.R, link.Km, hexp, Net.Opt.RQtol, std::pow(std::fabs(LinkFlow[k]), hexp - 1.0), P[k],
              Y[k]);
}

void TEngine::DWPipeCoeff(int k) {
  const TLink &link = Net.Links[k];
  DWPipeCoeffOf(LinkFlow[k], link.R, link.Km, FDwRough[k], FDwInvS[k], P[k], Y[k]);
}

void TEngine::PumpCoeff(int k) {
  const double flow = LinkFlow[k];
  // A regulating pump: an open link here, its head gain is added to the
  // solution of each trial (PressureHolding.cpp). A held pump at zero speed lets
  // the water through.
  const bool held = FHeld[k] != 0;
  if (held && (LinkStatus[k] == ACTIVE || (LinkStatus[k] == OPEN && PumpSpeed(k) == 0.0))) {
    P[k] = 1.0 / CSmall;
    Y[k] = flow;
    return;
  }
  const double setting = held ? PumpSpeed(k) : LinkSetting[k];
  if (LinkStatus[k] <= CLOSED || setting == 0.0) {
    P[k] = 1.0 / CBig;
    Y[k] = flow;
    return;
  }
  const double q = std::fabs(flow);
  TPump &pump = Net.Pumps[Net.LinkPump[k]];
  if (pump.Ptype == TPumpType::NoCurve) {
    P[k] = 1.0 / CSmall;
    Y[k] = flow;
    return;
  }
  if (pump.Ptype == TPumpType::ConstHead) {
    // A fixed head gain through a tiny resistance.
    P[k] = 1.0 / CSmall;
    Y[k] = flow - setting * setting * pump.Hfix / CSmall;
    return;
  }
  double hloss, hgrad;
  if (pump.Ptype == TPumpType::Custom) {
    double h0, r;
    CurveCoeff(pump.Hcurve, q / setting, h0, r);
    pump.H0 = -h0;
    pump.R = -r;
    pump.N = 1.0;
    hgrad = pump.R * setting;
    hloss = pump.H0 * setting * setting + hgrad * flow;
  } else {
    const double h0 = setting * setting * pump.H0;
    double n = pump.N;
    if (std::fabs(n - 1.0) < wconst::Tiny) n = 1.0;
    // At full speed the factor is exactly 1 without a call of pow.
    const double r = (n == 2.0 || setting == 1.0) ? pump.R : pump.R * std::pow(setting, 2.0 - n);
    if (pump.Ptype == TPumpType::ConstHP) {
      hgrad = -r / q / q;
      if (hgrad > CBig) {
        P[k] = 1.0 / CBig;
        Y[k] = flow;
        return;
      }
      if (hgrad < CSmall) {
        P[k] = 1.0 / CSmall;
        Y[k] = flow;
        return;
      }
      hloss = r / flow;
    } else if (n != 1.0) {
      hgrad = n * r * (n == 2.0 ? q : std::pow(q, n - 1.0));
      if (hgrad < Net.Opt.RQtol) {
        hgrad = Net.Opt.RQtol;
        hloss = h0 + hgrad * flow;
      } else {
        hloss = h0 + hgrad * flow / n;
      }
    } else {
      hgrad = r;
      hloss = h0 + hgrad * flow;
    }
  }
  P[k] = 1.0 / hgrad;
  Y[k] = hloss / hgrad;
}

void TEngine::CurveCoeff(int curve, double q, double &h0, double &r) const {
  q *= Net.Ucf[U_FLOW];  // curves are kept in user units
  const std::vector<double> &x = Net.Curves[curve].X, &y = Net.Curves[curve].Y;
  const int npts = int(x.size());
  int k2 = 0;
  while (k2 < npts && x[k2] < q) k2++;
  if (k2 == 0) k2++;
  else if (k2 == npts) k2--;
  const int k1 = k2 - 1;
  r = (y[k2] - y[k1]) / (x[k2] - x[k1]);
  h0 = y[k1] - r * x[k1];
  h0 /= Net.Ucf[U_HEAD];
  r = r * Net.Ucf[U_FLOW] / Net.Ucf[U_HEAD];
}

void TEngine::GPVCoeff(int k) {
  if (LinkStatus[k] == CLOSED) {
    ValveCoeff(k);
    return;
  }
  const int c = int(std::lround(std::max(0.0, std::min(LinkSetting[k], 1.0e6))));
  const double q = std::max(std::fabs(LinkFlow[k]), wconst::Tiny);
  double h0, r;
  if (c >= 0 && c < int(Net.Curves.size()) && Net.Curves[c].X.size() >= 2) {
    CurveCoeff(c, q, h0, r);
  } else {
    h0 = 0.0;
    r = CSmall;
  }
  r = std::max(r, wconst::Tiny);
  P[k] = 1.0 / r;
  Y[k] = (h0 / r + q) * Sgn(LinkFlow[k]);
}

void TEngine::PBVCoeff(int k) {
  const double setting = LinkSetting[k];
  if (setting == wconst::Missing || setting == 0.0) {
    ValveCoeff(k);
  } else if (Net.Links[k].Km * LinkFlow[k] * LinkFlow[k] > setting) {
    ValveCoeff(k);
  } else {
    P[k] = CBig;
    Y[k] = setting * CBig;
  }
}

void TEngine::TCVCoeff(int k) {
  TLink &link = Net.Links[k];
  const double km = link.Km;
  // One division by the fourth power here, where a pipe's minor loss divides
  // by the square twice: each as the reference engine rounds it.
  if (LinkSetting[k] != wconst::Missing)
    link.Km = wconst::MinorLossFactor * LinkSetting[k] / wconst::Pow4(link.Diam);
  ValveCoeff(k);
  link.Km = km;
}

void TEngine::PCVCoeff(int k) {
  // The loss follows the setting the valve has now: a control, a rule or
  // the program may have moved it since the run began.
  TLink &link = Net.Links[k];
  const double km = link.Km;
  if (LinkSetting[k] != wconst::Missing) link.Km = PCVLossCoeff(k, LinkSetting[k]);
  ValveCoeff(k);
  link.Km = km;
}

void TEngine::OpenValveCoeffs(int k, int n1, int n2) {
  // An open, closed or throttled control valve: a plain link whose flow was
  // left out of the nodal balance.
  ValveCoeff(k);
  AddOffDiag(k, -P[k]);
  FSolver.AddToDiag(n1, P[k]);
  FSolver.AddToDiag(n2, P[k]);
  FSolver.AddToRhs(n1, Y[k] - LinkFlow[k]);
  FSolver.AddToRhs(n2, -(Y[k] - LinkFlow[k]));
}

void TEngine::PRVCoeff(int k, int n1, int n2) {
  const double hset = Net.Nodes[n2].El + LinkSetting[k];
  if (LinkStatus[k] == ACTIVE) {
    // Fix the downstream head at the setting; the valve passes the flow
    // that the downstream node needs.
    P[k] = 0.0;
    Y[k] = LinkFlow[k] + Xflow[n2];
    FSolver.AddToRhs(n2, hset * CBig);
    FSolver.AddToDiag(n2, CBig);
    if (Xflow[n2] < 0.0) FSolver.AddToRhs(n1, Xflow[n2]);
    return;
  }
  OpenValveCoeffs(k, n1, n2);
}

void TEngine::PSVCoeff(int k, int n1, int n2) {
  const double hset = Net.Nodes[n1].El + LinkSetting[k];
  if (LinkStatus[k] == ACTIVE) {
    // Fix the upstream head at the setting; a tiny coupling keeps the
    // downstream side connected.
    P[k] = 0.0;
    Y[k] = LinkFlow[k] - Xflow[n1];
    FSolver.AddToRhs(n1, hset * CBig);
    FSolver.AddToDiag(n1, CBig);
    if (Xflow[n1] > 0.0) FSolver.AddToRhs(n2, Xflow[n1]);
    AddOffDiag(k, -1.0 / CBig);
    FSolver.AddToDiag(n2, 1.0 / CBig);
    return;
  }
  OpenValveCoeffs(k, n1, n2);
}

void TEngine::FCVCoeff(int k, int n1, int n2) {
  const double q = LinkSetting[k];
  if (LinkStatus[k] == ACTIVE) {
    // The flow setting becomes a demand upstream and a supply downstream.
    Xflow[n1] -= q;
    Xflow[n2] += q;
    Y[k] = LinkFlow[k] - q;
    FSolver.AddToRhs(n1, -q);
    FSolver.AddToRhs(n2, q);
    P[k] = 1.0 / CBig;
    AddOffDiag(k, -P[k]);
    FSolver.AddToDiag(n1, P[k]);
    FSolver.AddToDiag(n2, P[k]);
    return;
  }
  OpenValveCoeffs(k, n1, n2);
}

void TEngine::ValveCoeff(int k) {
  const double flow = LinkFlow[k];
  if (LinkStatus[k] <= CLOSED) {
    P[k] = 1.0 / CBig;
    Y[k] = flow;
    return;
  }
  const double km = Net.Links[k].Km;
  if (km > 0.0) {
    const double q = std::fabs(flow);
    double hgrad = 2.0 * km * q;
    double hloss;
    if (hgrad < Net.Opt.RQtol) {
      hgrad = Net.Opt.RQtol / 2.0;
      hloss = flow * hgrad;
    } else {
      hloss = flow * hgrad / 2.0;
    }
    P[k] = 1.0 / hgrad;
    Y[k] = hloss / hgrad;
  } else {
    P[k] = 1.0 / CSmall;
    Y[k] = flow;
  }
}
