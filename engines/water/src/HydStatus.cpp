// Status checks of the gradient method: control valves every trial, then
// check valves, pumps, flow control valves and links into full or empty
// tanks at the periodic checks and once a trial has converged.

#include "Engine.h"

#include <cmath>

bool TEngine::ValveStatus() {
  bool change = false;
  for (const TValve &valve : Net.Valves) {
    const int k = valve.Link;
    if (LinkSetting[k] == wconst::Missing) continue;
    const TLink &link = Net.Links[k];
    const TStatus status = LinkStatus[k];
    const double h1 = NodeHead[link.N1], h2 = NodeHead[link.N2];
    switch (link.Type) {
    case TLinkType::PRV:
      LinkStatus[k] = PrvStatus(k, status, Net.Nodes[link.N2].El + LinkSetting[k], h1, h2);
      break;
    case TLinkType::PSV:
      LinkStatus[k] = PsvStatus(k, status, Net.Nodes[link.N1].El + LinkSetting[k], h1, h2);
      break;
    default: continue;
    }
    if (status != LinkStatus[k]) change = true;
  }
  return change;
}

bool TEngine::LinkStatusCheck() {
  bool change = false;
  const int njuncs = Net.Njuncs;
  // Only check valves, pumps, flow control valves and links to tanks have
  // a status to work out here (FCheckLinks, found when the hydraulics were
  // opened); any other link only reopens if it was closed for the moment.
  // The places taken once: a status is a byte, whose stores the compiler
  // must assume may move the vectors themselves.
  // Seldom is any link closed for the moment: a pass over the bytes
  // without branches (many at a time) tells first.
  TStatus *linkStatus = LinkStatus.data();
  const char *checked = FCheckLink.data();
  const int nlinks = Net.Nlinks();
  static_assert(XHEAD < TEMPCLOSED && TEMPCLOSED + 1 == CLOSED);
  unsigned char anyClosedForNow = 0;
  for (int k = 0; k < nlinks; k++) anyClosedForNow |= (unsigned char)(linkStatus[k] <= TEMPCLOSED);
  if (anyClosedForNow) {
    for (int k = 0; k < nlinks; k++) {
      const TStatus s = linkStatus[k];
      if ((s == XHEAD || s == TEMPCLOSED) && !checked[k]) {
        linkStatus[k] = OPEN;
        change = true;
      }
    }
  }
  for (const int k : FCheckLinks) {
    const TLink &link = Net.Links[k];
    const int n1 = link.N1, n2 = link.N2;
    const double dh = NodeHead[n1] - NodeHead[n2];
    const TStatus status = LinkStatus[k];
    // Temporarily closed links are opened again to be checked afresh; a
    // pressure-holding pump starts regulating again once the pressure it
    // holds has fallen below its target.
    const bool pump = link.Type == TLinkType::Pump;
    if ((status == XHEAD || status == TEMPCLOSED) && !(pump && FPump[Net.LinkPump[k]].Dry)) {
      if (!FHeld[k] || FPump[Net.LinkPump[k]].Stepped) LinkStatus[k] = OPEN;
      else if (HoldNeedsHead(k)) LinkStatus[k] = ACTIVE;
    }
    if (link.Type == TLinkType::CVPipe) LinkStatus[k] = CvStatus(LinkStatus[k], dh, LinkFlow[k]);
    if (link.Type == TLinkType::Pump && LinkStatus[k] == OPEN && (PumpSpeed(k) > 0.0 || FHeld[k]))
      LinkStatus[k] = PumpStatus(k, -dh);
    else if (link.Type == TLinkType::Pump && LinkStatus[k] > OPEN && !FHeld[k] && LinkSetting[k] > 0.0)
      LinkStatus[k] = PumpStatus(k, -dh);
    if (pump) DryRunCheck(k);
    if (link.Type == TLinkType::FCV && LinkSetting[k] != wconst::Missing)
      LinkStatus[k] = FcvStatus(k, status, NodeHead[n1], NodeHead[n2]);
    if (n1 >= njuncs) TankStatus(k, n1, LinkFlow[k], status);
    if (n2 >= njuncs) TankStatus(k, n2, -LinkFlow[k], status);
    if (status != LinkStatus[k]) change = true;
  }
  return change;
}

TStatus TEngine::CvStatus(TStatus s, double dh, double q) const {
  const double htol = Net.Opt.Htol, qtol = Net.Opt.Qtol;
  if (std::fabs(dh) > htol) {
    if (dh < -htol) return CLOSED;
    if (q < -qtol) return CLOSED;
    return OPEN;
  }
  if (q < -qtol) return CLOSED;
  return s;
}

TStatus TEngine::PumpStatus(int k, double dh) const {
  const TPump &pump = Net.Pumps[Net.LinkPump[k]];
  if (Net.Opt.AllowPumpRev) return OPEN;  // pumps without check valves
  double hmax;
  if (pump.Ptype == TPumpType::ConstHP) {
    hmax = wconst::Big;
    if (LinkFlow[k] < wconst::Tiny) return TEMPCLOSED;
  } else {
    const double s = PumpSpeed(k);
    hmax = s * s * pump.Hmax;
  }
  if (dh > hmax + Net.Opt.Htol) return XHEAD;
  return OPEN;
}

TStatus TEngine::PrvStatus(int k, TStatus s, double hset, double h1, double h2) const {
  const double htol = Net.Opt.Htol, qtol = Net.Opt.Qtol;
  const double q = LinkFlow[k];
  const double hml = Net.Links[k].Km * q * q;  // head loss when fully open
  switch (s) {
  case ACTIVE:
    if (q < -qtol) return CLOSED;
    if (h1 - hml < hset - htol) return OPEN;
    return ACTIVE;
  case OPEN:
    if (q < -qtol) return CLOSED;
    if (h2 >= hset + htol) return ACTIVE;
    return OPEN;
  case CLOSED:
    if (h1 >= hset + htol && h2 < hset - htol) return ACTIVE;
    if (h1 < hset - htol && h1 > h2 + htol) return OPEN;
    return CLOSED;
  case XPRESSURE:
    if (q < -qtol) return CLOSED;
    return s;
  default: return s;
  }
}

TStatus TEngine::PsvStatus(int k, TStatus s, double hset, double h1, double h2) const {
  const double htol = Net.Opt.Htol, qtol = Net.Opt.Qtol;
  const double q = LinkFlow[k];
  const double hml = Net.Links[k].Km * q * q;
  switch (s) {
  case ACTIVE:
    if (q < -qtol) return CLOSED;
    if (h2 + hml > hset + htol) return OPEN;
    return ACTIVE;
  case OPEN:
    if (q < -qtol) return CLOSED;
    if (h1 < hset - htol) return ACTIVE;
    return OPEN;
  case CLOSED:
    if (h2 > hset + htol && h1 > h2 + htol) return OPEN;
    if (h1 >= hset + htol && h1 > h2 + htol) return ACTIVE;
    return CLOSED;
  case XPRESSURE:
    if (q < -qtol) return CLOSED;
    return s;
  default: return s;
  }
}

TStatus TEngine::FcvStatus(int k, TStatus s, double h1, double h2) const {
  const double q = LinkFlow[k];
  if (h1 - h2 < -Net.Opt.Htol) return XFCV;
  if (q < -Net.Opt.Qtol) return XFCV;
  if (s == XFCV && q >= LinkSetting[k]) return ACTIVE;
  // An active valve's loss coefficient cannot fall below the fully open one.
  if (s == ACTIVE && (h1 - h2) / (q * q) < Net.Links[k].Km) return XFCV;
  return s;
}

void TEngine::TankStatus(int k, int n, double q, TStatus before) {
  if (LinkStatus[k] <= CLOSED) return;
  const int t = n - Net.Njuncs;
  const TTank &tank = Net.Tanks[t];
  if (tank.IsReservoir()) return;
  // Full or empty by the tank's level, as the reference engine judges it
  // (a volume compare differs from it in the last bits and changes which
  // links a full or empty tank cuts off).
  // A link that was open carries a solved flow, and one within the flow
  // tolerance is no flow: a zero-demand dead end behind a full or empty
  // tank keeps its pipe open and the tank's head, whatever sign rounding
  // gives its flow. A link closed at the last check carries only the tiny
  // flow of its closed conductance, whose sign tells which way water would
  // go: that sign decides whether it stays closed.
  const double qtol = before == TEMPCLOSED || before == XHEAD ? 0.0 : Net.Opt.Qtol;
  if (NodeHead[n] >= tank.Hmax && !tank.CanOverflow && q < -qtol) LinkStatus[k] = TEMPCLOSED;
  else if (NodeHead[n] <= tank.Hmin && q > qtol) LinkStatus[k] = TEMPCLOSED;
}
