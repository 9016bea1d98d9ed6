// Extended period simulation: demands and patterns, simple controls, the
// length of each time step (pattern, report and control times, tanks filling
// or draining, rules) and the tank levels between steps.

#include "Engine.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {
// Nearest whole second of a time span; spans beyond the int range are held.
long RoundSeconds(double x) {
  if (!(x == x)) return 0;
  x = std::max(-2.0e9, std::min(2.0e9, x));
  return x >= 0.0 ? long(x + 0.5) : long(x - 0.5);
}
}  // namespace

long TEngine::ClockOfDay() const {
  const long d = wconst::SecPerDay;
  return ((Net.Times.Tstart + Elapsed()) % d + d) % d;
}

long TEngine::PatternPeriod() const {
  const long t = Htime + Net.Times.Pstart;
  return t >= 0 ? t / Net.Times.Pstep : 0;
}

double TEngine::PatternValue(int pat, long period, double frac) const {
  const double f = Net.PatternFactor(pat, period);
  if (!Net.Opt.SmoothPattern || frac <= 0.0) return f;
  return f + (Net.PatternFactor(pat, period + 1) - f) * frac;
}

void TEngine::InitLinkFlow(int k, TStatus s, double setting) {
  const TLink &link = Net.Links[k];
  if (s == CLOSED) LinkFlow[k] = wconst::QZero;
  else if (link.Type == TLinkType::Pump) LinkFlow[k] = setting * Net.Pumps[Net.LinkPump[k]].Q0;
  else LinkFlow[k] = wconst::Pi * (link.Diam * link.Diam) / 4.0;  // 1 ft/s
}

void TEngine::ResetPumpFlow(int k) {
  const TPump &pump = Net.Pumps[Net.LinkPump[k]];
  if (pump.Ptype == TPumpType::ConstHP) LinkFlow[k] = pump.Q0;
}

void TEngine::SetLinkStatus(int k, bool open) {
  const TLinkType t = Net.Links[k].Type;
  if (open) {
    if (t == TLinkType::Pump) {
      LinkSetting[k] = 1.0;
      if (LinkStatus[k] == CLOSED) ResetPumpFlow(k);
    }
    if (IsValve(t) && t != TLinkType::GPV) LinkSetting[k] = wconst::Missing;
    LinkStatus[k] = OPEN;
  } else {
    if (t == TLinkType::Pump) LinkSetting[k] = 0.0;
    if (IsValve(t) && t != TLinkType::GPV) LinkSetting[k] = wconst::Missing;
    LinkStatus[k] = CLOSED;
  }
}

void TEngine::SetLinkSetting(int k, double value) {
  const TLinkType t = Net.Links[k].Type;
  if (t == TLinkType::Pump) {
    LinkSetting[k] = value;
    if (value > 0.0 && LinkStatus[k] <= CLOSED) {
      ResetPumpFlow(k);
      LinkStatus[k] = OPEN;
    }
    if (value == 0.0 && LinkStatus[k] > CLOSED) LinkStatus[k] = CLOSED;
  } else if (t == TLinkType::FCV) {
    LinkSetting[k] = value;
    LinkStatus[k] = ACTIVE;
  } else {
    if (LinkSetting[k] == wconst::Missing && LinkStatus[k] <= CLOSED) LinkStatus[k] = OPEN;
    LinkSetting[k] = value;
  }
}

void TEngine::Demands() {
  if (!FHydInit) return;
  const long p = PatternPeriod();
  const TOptions &o = Net.Opt;
  // Share of the pattern period gone by (smoothed patterns only).
  const long t = Htime + Net.Times.Pstart;
  const double frac = t > 0 ? double(t % Net.Times.Pstep) / double(Net.Times.Pstep) : 0.0;
  const int npat = int(Net.Patterns.size());
  if (FDemandsStale || FDemandsHdsm != o.Hdsm) {
    // The demands of every junction side by side (base, pattern), taken
    // afresh after any of them changed; a demand without a pattern of its
    // own takes the default one, or the constant one past the patterns.
    FDemStart.assign(std::size_t(Net.Njuncs) + 1, 0);
    FDemBase.clear();
    FDemPat.clear();
    std::size_t count = 0;
    for (int i = 0; i < Net.Njuncs; i++) count += Net.Nodes[i].Demands.size();
    FDemBase.reserve(count);
    FDemPat.reserve(count);
    for (int i = 0; i < Net.Njuncs; i++) {
      for (const TDemand &d : Net.Nodes[i].Demands) {
        FDemBase.push_back(o.Hdsm ? d.BaseHdsm : d.Base);
        const int pat = d.Pat >= 0 ? d.Pat : o.DefPat;
        FDemPat.push_back(pat >= 0 ? pat : npat);
      }
      FDemStart[std::size_t(i) + 1] = int(FDemBase.size());
    }
    FDemOneEach = FDemBase.size() == std::size_t(Net.Njuncs);
    for (int i = 0; i < Net.Njuncs && FDemOneEach; i++)
      FDemOneEach = FDemStart[std::size_t(i) + 1] - FDemStart[std::size_t(i)] == 1;
    FDemandsStale = false;
    FDemandsHdsm = o.Hdsm;
  }
  // Each pattern's multiplier once for the step, not once per demand.
  FPatternNow.resize(std::size_t(npat) + 1);
  for (int j = 0; j < npat; j++) FPatternNow[std::size_t(j)] = PatternValue(j, p, frac);
  FPatternNow[std::size_t(npat)] = PatternValue(-1, p, frac);
  const double dmult = o.Dmult;
  const double *base = FDemBase.data(), *factor = FPatternNow.data();
  const double *given = DemandOverride.empty() ? nullptr : DemandOverride.data();
  const int *pat = FDemPat.data(), *start = FDemStart.data();
  double *full = FullDemand.data(), *delivered = DemandFlow.data(), *outflow = NodeDemand.data();
  // The system demand (the sum of the positive demands) only where a rule
  // asks for it: its running sum would hold up every demand of the loop.
  auto sumUp = [&](auto withSystem) {
    double dsystem = 0.0;
    for (int i = 0; i < Net.Njuncs; i++) {
      double sum = 0.0;
      if (given && given[i] != wconst::Missing) {
        sum = given[i];
        if (sum > 0.0) dsystem += sum;
      } else {
        for (int j = start[i]; j < start[i + 1]; j++) {
          const double dj = base[j] * factor[pat[j]] * dmult;
          if constexpr (decltype(withSystem)::value) dsystem += dj > 0.0 ? dj : 0.0;
          sum += dj;
        }
      }
      full[i] = sum;
      delivered[i] = sum;
      outflow[i] = sum;
    }
    return dsystem;
  };
  if (!given && !FSystemDemandRules && FDemOneEach) {
    // The common case, one demand per junction and none set by the
    // caller: the same sum of one term, without the inner loop.
    for (int i = 0; i < Net.Njuncs; i++) {
      const double sum = 0.0 + base[i] * factor[pat[i]] * dmult;
      full[i] = sum;
      delivered[i] = sum;
      outflow[i] = sum;
    }
    Dsystem = 0.0;
  } else {
    Dsystem = FSystemDemandRules ? sumUp(std::true_type()) : sumUp(std::false_type());
  }
  // Reservoir heads set by the caller or following a pattern.
  for (int j = 0; j < Net.Ntanks(); j++) {
    const TTank &tank = Net.Tanks[j];
    if (!tank.IsReservoir()) continue;
    if (HeadOverride[j] != wconst::Missing) NodeHead[tank.Node] = HeadOverride[j];
    else if (tank.Pat >= 0) NodeHead[tank.Node] = Net.Nodes[tank.Node].El * PatternValue(tank.Pat, p, frac);
  }
  // Pump speeds that follow a pattern, pressures to hold.
  for (const TPump &pump : Net.Pumps)
    if (pump.Upat >= 0) SetLinkSetting(pump.Link, PatternValue(pump.Upat, p, frac));
  HoldTargets(p, frac);
}

int TEngine::Controls() {
  if (!FHydInit) return 0;
  int setsum = 0;
  for (const TControl &c : Net.Controls) {
    if (!c.Enabled) continue;
    const int k = c.Link;
    bool reset = false;
    if (c.Node >= Net.Njuncs) {
      // Tank level controls compare volumes, allowing a second's inflow.
      const int t = c.Node - Net.Njuncs;
      const double vplus = std::fabs(NodeDemand[c.Node]);
      const double v1 = TankVolumeAt(t, NodeHead[c.Node]);
      const double v2 = TankVolumeAt(t, c.Grade);
      if (c.Type == TControlType::LowLevel && v1 <= v2 + vplus) reset = true;
      if (c.Type == TControlType::HiLevel && v1 >= v2 - vplus) reset = true;
    }
    if (c.Type == TControlType::Timer && c.Time == Elapsed()) reset = true;
    if (c.Type == TControlType::TimeOfDay && ClockOfDay() == c.Time) reset = true;
    if (!reset) continue;
    const TLinkType type = Net.Links[k].Type;
    const TStatus s1 = LinkStatus[k] <= CLOSED ? CLOSED : OPEN;
    const TStatus s2 = c.Status;
    const double k1 = LinkSetting[k];
    const double k2 = type > TLinkType::Pipe ? c.Setting : k1;
    if (type == TLinkType::Pump && s1 == CLOSED && s2 == OPEN) ResetPumpFlow(k);
    if (s1 != s2 || k1 != k2) {
      LinkStatus[k] = s2;
      LinkSetting[k] = k2;
      setsum++;
    }
  }
  return setsum;
}

long TEngine::TimeStep() {
  const TTimes &t = Net.Times;
  long tstep = t.Hstep;
  // Next pattern period.
  const long n = (Htime + t.Pstart) / t.Pstep + 1;
  long dt = n * t.Pstep - (Htime + t.Pstart);
  if (dt > 0 && dt < tstep) tstep = dt;
  // Next report time.
  dt = Rtime - Htime;
  if (dt > 0 && dt < tstep) tstep = dt;
  TankTimeStep(tstep);
  ControlTimeStep(tstep);
  if (!Net.Rules.empty()) RuleTimeStep(tstep);
  else TankLevels(tstep);
  return tstep;
}

void TEngine::TankTimeStep(long &tstep) {
  for (int i = 0; i < Net.Ntanks(); i++) {
    const TTank &tank = Net.Tanks[i];
    if (tank.IsReservoir()) continue;
    const int n = tank.Node;
    const double h = NodeHead[n], q = NodeDemand[n];
    if (std::fabs(q) <= wconst::QZero) continue;
    double v;
    if (q > 0.0 && h < tank.Hmax) v = tank.Vmax - TankVolume[i];
    else if (q < 0.0 && h > tank.Hmin) v = tank.Vmin - TankVolume[i];
    else continue;
    const long t = RoundSeconds(v / q);
    if (t > 0 && t < tstep) tstep = t;
  }
}

void TEngine::ControlTimeStep(long &tstep) {
  for (const TControl &c : Net.Controls) {
    if (!c.Enabled) continue;
    long t = 0;
    if (c.Node >= 0) {
      if (c.Node < Net.Njuncs) continue;
      const int j = c.Node - Net.Njuncs;
      const double h = NodeHead[c.Node], q = NodeDemand[c.Node];
      if (std::fabs(q) <= wconst::QZero) continue;
      if ((h < c.Grade && c.Type == TControlType::HiLevel && q > 0.0) ||
          (h > c.Grade && c.Type == TControlType::LowLevel && q < 0.0)) {
        const double v = TankVolumeAt(j, c.Grade) - TankVolume[j];
        t = RoundSeconds(v / q);
      }
    }
    if (c.Type == TControlType::Timer && c.Time > Elapsed()) t = c.Time - Elapsed();
    if (c.Type == TControlType::TimeOfDay) {
      const long t1 = ClockOfDay(), t2 = c.Time;
      t = t2 >= t1 ? t2 - t1 : wconst::SecPerDay - t1 + t2;
    }
    if (t > 0 && t < tstep) {
      const int k = c.Link;
      if ((Net.Links[k].Type > TLinkType::Pipe && LinkSetting[k] != c.Setting) ||
          LinkStatus[k] != c.Status)
        tstep = t;
    }
  }
}

void TEngine::RuleTimeStep(long &tstep) {
  const long tnow = Htime, tmax = tnow + tstep;
  const long rulestep = std::max(1L, Net.Times.Rulestep);
  long dt = std::min(rulestep, tstep);
  long dt1 = std::min(rulestep - ((tnow % rulestep) + rulestep) % rulestep, tstep);
  if (dt1 == 0) dt1 = dt;
  // Walk the step in rule steps, moving the tanks, until a rule fires. The
  // clock moves with the walk because the rules read it.
  do {
    Htime += dt1;
    TankLevels(dt1);
    if (CheckRules(dt1)) break;
    dt = std::min(dt, tmax - Htime);
    dt1 = dt;
  } while (dt > 0);
  tstep = Htime - tnow;
  Htime = tnow;
}

void TEngine::TankLevels(long tstep) {
  for (int i = 0; i < Net.Ntanks(); i++) {
    const TTank &tank = Net.Tanks[i];
    if (tank.IsReservoir()) continue;
    const int n = tank.Node;
    // A net flow no larger than the flow taken as zero leaves the level
    // alone: the rounding left at zero-flow dead ends would otherwise move
    // a full or empty tank off its limit.
    if (std::fabs(NodeDemand[n]) <= wconst::QZero) continue;
    TankVolume[i] += NodeDemand[n] * tstep;
    // Full or empty within the next second of its net flow, either way. A
    // draining tank left less than a second above empty would otherwise
    // stay open: its time to empty rounds to no time, no step stops there,
    // and it would go on giving water it has not got for a whole step. A
    // tank that may overflow stays full too: what it cannot hold spills.
    if (TankVolume[i] + NodeDemand[n] >= tank.Vmax) TankVolume[i] = tank.Vmax;
    else if (TankVolume[i] - std::fabs(NodeDemand[n]) <= tank.Vmin) TankVolume[i] = tank.Vmin;
    NodeHead[n] = TankGradeAt(i, TankVolume[i]);
  }
}

double TEngine::TankVolumeAt(int i, double h) const {
  const TTank &tank = Net.Tanks[i];
  if (tank.Vcurve < 0) return tank.Vmin + (h - tank.Hmin) * tank.A;
  const TCurve &c = Net.Curves[tank.Vcurve];
  const double y = (h - Net.Nodes[tank.Node].El) * Net.Ucf[U_HEAD];
  return Interp(c.X, c.Y, y) / Net.Ucf[U_VOLUME];
}

double TEngine::TankGradeAt(int i, double v) const {
  const TTank &tank = Net.Tanks[i];
  if (tank.Vcurve < 0) return tank.Hmin + (v - tank.Vmin) / tank.A;
  const TCurve &c = Net.Curves[tank.Vcurve];
  const double y = Interp(c.Y, c.X, v * Net.Ucf[U_VOLUME]);
  return Net.Nodes[tank.Node].El + y / Net.Ucf[U_HEAD];
}

void TEngine::TankTree() {
  // The tree takes plain pipes open in the input first, and links that
  // may close during a run (check valves, pumps, valves, pipes closed in the
  // input) only where nothing else reaches: a closed link then seldom
  // breaks it.
  const int nnodes = Net.Nnodes(), njuncs = Net.Njuncs;
  FTankTree.assign(std::size_t(Net.Nlinks()), 0);
  FNoTankJuncs.clear();
  std::vector<char> &marked = FWorkMark;
  std::vector<int> &stack = FWorkStack;
  std::fill(marked.begin(), marked.end(), 0);
  stack.clear();
  for (int n = njuncs; n < nnodes; n++) {
    marked[std::size_t(n)] = 1;
    stack.push_back(n);
  }
  auto steady = [this](int k) { return FLinkType[k] == TLinkType::Pipe && Net.Links[k].Status > CLOSED; };
  auto grow = [&](bool anyLink) {
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      for (int a = FAdjStart[n]; a < FAdjStart[n + 1]; a++) {
        const int k = FAdjLink[a];
        if (!anyLink && !steady(k)) continue;
        const int m = FLinkN1[k] == n ? FLinkN2[k] : FLinkN1[k];
        if (!marked[std::size_t(m)]) {
          marked[std::size_t(m)] = 1;
          FTankTree[std::size_t(k)] = 1;
          stack.push_back(m);
        }
      }
    }
  };
  grow(false);
  for (int n = 0; n < nnodes; n++)
    if (marked[std::size_t(n)]) stack.push_back(n);
  grow(true);
  for (int i = 0; i < njuncs; i++)
    if (!marked[std::size_t(i)]) FNoTankJuncs.push_back(i);
}

int TEngine::DisconnectedCount() const {
  // Junctions with demand that no open path joins to a tank or reservoir.
  // While every link of the tank tree is open, they are those that no link
  // at all joins to one.
  const int nnodes = Net.Nnodes(), njuncs = Net.Njuncs;
  {
    const TStatus *status = LinkStatus.data();
    const char *tree = FTankTree.data();
    bool treeOpen = true;
    for (int k = 0, nlinks = Net.Nlinks(); k < nlinks && treeOpen; k++)
      if (status[k] <= CLOSED && tree[k]) treeOpen = false;
    if (treeOpen) {
      int count = 0;
      for (const int i : FNoTankJuncs)
        if (NodeDemand[i] != 0.0) count++;
      return count;
    }
  }
  // Otherwise a walk from the tanks along open links. It works on plain
  // pointers: with the vectors' own, every step would load them again, as
  // a push might have moved them.
  std::vector<char> &marked = FWorkMark;
  std::vector<int> &stack = FWorkStack;
  std::fill(marked.begin(), marked.end(), 0);
  stack.resize(std::size_t(nnodes));  // each node is pushed at most once
  char *mark = marked.data();
  int *top = stack.data();
  const int *adjStart = FAdjStart.data(), *adjLink = FAdjLink.data();
  const int *n1 = FLinkN1.data(), *n2 = FLinkN2.data();
  const TStatus *status = LinkStatus.data();
  int *sp = top;
  for (int n = njuncs; n < nnodes; n++) {
    mark[n] = 1;
    *sp++ = n;
  }
  while (sp != top) {
    const int n = *--sp;
    for (int a = adjStart[n]; a < adjStart[n + 1]; a++) {
      const int k = adjLink[a];
      if (status[k] <= CLOSED) continue;
      const int m = n1[k] == n ? n2[k] : n1[k];
      if (!mark[m]) {
        mark[m] = 1;
        *sp++ = m;
      }
    }
  }
  int count = 0;
  for (int i = 0; i < njuncs; i++)
    if (!mark[i] && NodeDemand[i] != 0.0) count++;
  return count;
}

int TEngine::HydWarnings(int iter, double relerr) {
  const TOptions &o = Net.Opt;
  // The texts are made only for a caller that takes them: without a
  // message callback a run would format and drop them at every time a
  // warning holds (a pump that cannot deliver, a valve that cannot hold).
  const bool heard = FWriteCB != nullptr;
  auto warn = [&](int code, auto &&detail) {
    if (heard) Write(MsgHydWarning(code, ClockOfDay(), detail()));
  };
  int flag = 0;
  if (iter > o.MaxIter && relerr <= o.Hacc) {
    warn(WarnUnstable, [] { return std::string(); });
    flag = WarnUnstable;
  }
  {
    // Junctions whose demand does not depend on pressure.
    int deficient = 0;
    for (int i = 0; i < Net.Njuncs; i++)
      if (NodePreq[i] <= 0.0 && NodeHead[i] < FJuncEl[std::size_t(i)] && NodeDemand[i] > 0.0) deficient++;
    if (deficient > 0) {
      warn(WarnNegativePressure, [&] { return "(узлов: " + std::to_string(deficient) + ")"; });
      flag = WarnNegativePressure;
    }
  }
  for (const TValve &valve : Net.Valves) {
    const int k = valve.Link;
    if (LinkStatus[k] >= XFCV) {
      warn(WarnValve, [&] { return "(клапан «" + Net.LinkId(k) + "»)"; });
      flag = WarnValve;
    }
  }
  const double band = HoldBand();
  for (std::size_t p = 0; p < Net.Pumps.size(); p++) {
    const TPump &pump = Net.Pumps[p];
    const int k = pump.Link;
    if (FPump[p].Dry) {
      const int n = Net.Links[k].N1;
      warn(WarnPump, [&] {
        return "(насос «" + Net.LinkId(k) + "» остановлен: давление на входе в узле «" + Net.NodeId(n) +
               "» ниже допустимого)";
      });
      flag = WarnPump;
      continue;
    }
    TStatus s = LinkStatus[k];
    // A held pump standing still passes water at no speed: no flow limit.
    const bool still = s == OPEN && ReportedStatus(k) <= CLOSED;
    if (!still && (s == OPEN || (s > OPEN && !FHeld[k]))) {
      if (LinkFlow[k] > PumpSpeed(k) * pump.Qmax) s = XFLOW;
      if (LinkFlow[k] < 0.0 && !o.AllowPumpRev) s = XHEAD;
    }
    // A held pump stands still while the pressure is above its target.
    if (s == XHEAD && FHeld[k] && !HoldNeedsHead(k)) continue;
    if (s == XHEAD || s == XFLOW) {
      warn(WarnPump, [&] { return "(насос «" + Net.LinkId(k) + "»)"; });
      flag = WarnPump;
    } else if (FHeld[k] && s == OPEN && !FPump[p].AtMinSpeed && !FPump[p].Stepped) {
      // At its top speed the pump does not reach the pressure to hold.
      const int c = FPump[p].HoldNode;
      if (HoldShortfall(int(p)) > band) {
        warn(WarnPump, [&] {
          return "(насос «" + Net.LinkId(k) + "» не держит давление в узле «" + Net.NodeId(c) + "»)";
        });
        flag = WarnPump;
      }
    }
  }
  if (iter > o.MaxIter && relerr > o.Hacc) {
    warn(WarnUnbalanced, [&] {
      std::string detail = "(относительное изменение расхода " + std::to_string(relerr) + ")";
      if (o.ExtraIter == -1) detail += "; расчет остановлен";
      return detail;
    });
    flag = WarnUnbalanced;
  }
  // The junctions cut off only complete the warnings' text.
  if (flag > 0 && heard) {
    const int disconnected = DisconnectedCount();
    if (disconnected > 0)
      warn(WarnDisconnected, [&] { return "(узлов с отбором: " + std::to_string(disconnected) + ")"; });
  }
  return flag;
}

int TEngine::SetLinkValue(int k, int code, double value) {
  if (!FLoaded) return ErrNoModel;
  if (k < 0 || k >= Net.Nlinks()) return ErrUnknownLink;
  TLink &link = Net.Links[k];
  const double *ucf = Net.Ucf;
  switch (code) {
  case 0: {  // diameter
    if (link.Type == TLinkType::Pump) return 0;
    if (!(value > 0.0)) return ErrLinkValue;
    const double d = value / ucf[U_DIAM];
    const double r = link.Diam / d;
    link.Km *= wconst::Pow4(r);
    link.Diam = d;
    ResistCoeff(k);
    return 0;
  }
  case 11: {  // status
    if (!FHydOpen) return ErrHydNotOpen;
    if (link.Type == TLinkType::CVPipe) return ErrUncontrollable;
    if (value != 0.0 && value != 1.0) return ErrLinkValue;
    SetLinkStatus(k, value == 1.0);
    return 0;
  }
  case 12: {  // setting
    if (!FHydOpen) return ErrHydNotOpen;
    if (!std::isfinite(value)) return ErrLinkValue;
    if (link.Type <= TLinkType::Pipe) {
      if (!(value > 0.0)) return ErrLinkValue;
      link.Kc = Net.Opt.Formula == THeadLoss::DW ? value / (1000.0 * ucf[U_ELEV]) : value;
      ResistCoeff(k);
      return 0;
    }
    switch (link.Type) {
    case TLinkType::Pump:
      if (value < 0.0) return ErrLinkValue;
      break;
    case TLinkType::PRV: case TLinkType::PSV: case TLinkType::PBV: value /= ucf[U_PRESSURE]; break;
    case TLinkType::FCV: value /= ucf[U_FLOW]; break;
    case TLinkType::GPV: return ErrNumber;
    default: break;
    }
    SetLinkSetting(k, value);
    return 0;
  }
  default: return ErrItemCode;
  }
}
