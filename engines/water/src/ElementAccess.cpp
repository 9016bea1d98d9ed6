// The caller's access to single elements between steps: fixed demands, tank
// levels and reservoir heads, pressures to hold, link and pump properties,
// and the push-back of a stored hydraulic state. Values are in the input's
// units; indices are 0-based and checked by the entry points (Api.cpp).

#include "Engine.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>

namespace {
// Codes of ENGetLinkFlt / ENSetLinkFlt.
enum { LF_SETTING = 0, LF_DIAMETER, LF_LENGTH, LF_ROUGHNESS, LF_MINORLOSS, LF_FLOW, LF_HEADLOSS };
// Codes of ENGetNodeValue / ENsetnodevalue (the EPANET 2 node codes where
// they exist, 20 for the required pressure).
enum { NV_ELEVATION = 0, NV_BASEDEMAND = 1, NV_PATTERN = 2, NV_EMITTER = 3, NV_INITQUAL = 4,
       NV_TANKLEVEL = 8, NV_DEMAND = 9, NV_HEAD = 10, NV_PRESSURE = 11, NV_QUALITY = 12,
       NV_REQPRESS = 20 };
// Items of ENGetPumpInt / ENSetPumpInt.
enum { PI_LINK = 0, PI_TYPE, PI_HCURVE, PI_ECURVE, PI_SPEEDPAT, PI_PRICEPAT, PI_HOLDNODE, PI_HOLDPAT };

// 1-based index of a table entry, 0 for none.
int OneBased(int i) { return i >= 0 ? i + 1 : 0; }
}  // namespace

// The demand is stored in DemandOverride, which InitH leaves alone and OpenH clears, and also in
// the three live arrays, so NodeItem gives the new demand before the next solve.
void TEngine::SetDemandOverride(int node, double value) {
  const double d = value / Net.Ucf[U_DEMAND];
  // Filling with Missing matters: a zero would count as a demand of zero set at every other node.
  if (DemandOverride.empty()) DemandOverride.assign(std::size_t(Net.Nnodes()), wconst::Missing);
  DemandOverride[node] = d;
  FullDemand[node] = DemandFlow[node] = NodeDemand[node] = d;
}

// The level is a height above the node's El. A reservoir's head goes into HeadOverride, which
// InitH uses in place of H0; a tank's level is not kept that way, so InitH puts the tank back to
// H0 and V0.
void TEngine::SetTankLevel(int node, double level) {
  // Tanks and reservoirs are numbered after the junctions, so a junction passed here would give a
  // negative index.
  const int t = node - Net.Njuncs;
  const TTank &tank = Net.Tanks[t];
  double h = Net.Nodes[node].El + level / Net.Ucf[U_ELEV];
  if (tank.IsReservoir()) {
    HeadOverride[t] = h;
  } else {
    // The head is limited before the volume is taken from it, so the two agree. With El 100, Hmin
    // 105 and Hmax 120 ft, a level of 25 ft gives 125 and is cut to 120.
    h = std::min(std::max(h, tank.Hmin), tank.Hmax);
    TankVolume[t] = TankVolumeAt(t, h);
  }
  NodeHead[node] = h;
}

void TEngine::SetPumpPressure(int pump, double pressure) {
  TPumpState &ps = FPump[pump];
  const int k = Net.Pumps[pump].Link;
  if (ps.HoldNode < 0) {
    // A pump without a row of its own holds the pressure at its outlet.
    const TLink &link = Net.Links[k];
    // An outlet at a tank or reservoir has no junction to hold, so the call ends with nothing
    // changed.
    if (link.N2 >= Net.Njuncs) return;
    ps.HoldNode = link.N2;
  }
  ps.HoldPressure = pressure / Net.Ucf[U_PRESSURE];
  // Dropping the pattern makes the given pressure stand as it is, and Target takes it at once.
  ps.HoldPat = -1;
  ps.Target = ps.HoldPressure;
  // Once FHeld is set, PumpSpeed reads Speed instead of LinkSetting for a running pump. Copying
  // the setting on the first hold keeps the speed from jumping; a pump already held keeps the
  // speed it has.
  if (!FHeld[k]) {
    FHeld[k] = 1;
    ps.Speed = LinkSetting[k];
  }
}

double TEngine::LinkSettingOut(int k) const {
  const TLink &link = Net.Links[k];
  // This test, like the one in OpenH, relies on the pipe types coming first in TLinkType.
  // Darcy-Weisbach roughness is kept in ft and given out in thousandths of the input's length
  // unit: 0.001 ft becomes 1 with a factor of 1, or 0.3048 with a factor of 0.3048.
  if (link.Type <= TLinkType::Pipe)
    return Net.Opt.Formula == THeadLoss::DW ? link.Kc * (1000.0 * Net.Ucf[U_ELEV]) : link.Kc;
  if (link.Type == TLinkType::Pump) return PumpSpeed(k);
  const double s = LinkSetting[k];
  // Tested before any conversion, since scaling the Missing marker would turn it into an
  // ordinary-looking number.
  if (s == wconst::Missing) return 0.0;
  switch (link.Type) {
  case TLinkType::PRV: case TLinkType::PSV: case TLinkType::PBV: return s * Net.Ucf[U_PRESSURE];
  case TLinkType::FCV: return s * Net.Ucf[U_FLOW];
  case TLinkType::GPV: return s + 1.0;  // 1-based curve number
  default: return s;
  }
}

// The comparison can be exact because an unchanged value has been through the same arithmetic in
// LinkSettingOut. Without it, pushing back the 0 of a GPV that has no setting would store curve
// index -1. Values that cannot be used are dropped silently, as there is no return code.
void TEngine::SetLinkSettingIn(int k, double value) {
  // A value equal to the one given out changes nothing (a valve without a
  // setting gives 0 and keeps having none).
  if (!std::isfinite(value) || value == LinkSettingOut(k)) return;
  TLink &link = Net.Links[k];
  const double *ucf = Net.Ucf;
  switch (link.Type) {
  case TLinkType::CVPipe:
  case TLinkType::Pipe:
    if (value <= 0.0) return;
    link.Kc = Net.Opt.Formula == THeadLoss::DW ? value / (1000.0 * ucf[U_ELEV]) : value;
    // The resistance is derived from Kc, so it has to be worked out again.
    ResistCoeff(k);
    return;
  case TLinkType::Pump:
    if (FHeld[k]) FPump[Net.LinkPump[k]].Speed = value;
    else LinkSetting[k] = value;
    return;
  case TLinkType::PRV: case TLinkType::PSV: case TLinkType::PBV: LinkSetting[k] = value / ucf[U_PRESSURE]; return;
  case TLinkType::FCV: LinkSetting[k] = value / ucf[U_FLOW]; return;
  case TLinkType::GPV: LinkSetting[k] = value - 1.0; return;
  default: LinkSetting[k] = value; return;
  }
}

int TEngine::SetLinkStatusCode(int k, int code) {
  const TLink &link = Net.Links[k];
  if (link.Type == TLinkType::CVPipe) return ErrUncontrollable;
  // The codes from XHEAD to CLOSED are all forms of closed and end as a plain close; the test
  // depends on their order in TStatus.
  if (code >= XHEAD && code <= CLOSED) {
    SetLinkStatus(k, false);
  } else if (code == OPEN) {
    SetLinkStatus(k, true);
  } else if (code == ACTIVE && IsValve(link.Type) && link.Type != TLinkType::GPV) {
    // Back to regulating, with the setting of the input when none is set.
    if (LinkSetting[k] == wconst::Missing) LinkSetting[k] = link.Kc;
    // The input may have no setting either. The valve then has nothing to regulate to and its
    // status stays as it was.
    if (LinkSetting[k] == wconst::Missing) return ErrLinkValue;
    LinkStatus[k] = ACTIVE;
  } else {
    return ErrLinkValue;
  }
  return 0;
}

int TEngine::LinkItem(int k, int item, double &value) const {
  const TLink &link = Net.Links[k];
  const double *ucf = Net.Ucf;
  const bool pump = link.Type == TLinkType::Pump;
  switch (item) {
  case LF_SETTING: value = LinkSettingOut(k); return 0;
  case LF_DIAMETER: value = pump ? 0.0 : link.Diam * ucf[U_DIAM]; return 0;
  case LF_LENGTH: value = link.Len * ucf[U_LENGTH]; return 0;
  case LF_ROUGHNESS: value = link.Type <= TLinkType::Pipe ? LinkSettingOut(k) : 0.0; return 0;
  case LF_MINORLOSS:
    // Km has the diameter and the loss factor worked into it; this takes them out again to give
    // the plain coefficient.
    value = pump ? 0.0 : link.Km * (wconst::Pow4(link.Diam) / wconst::MinorLossFactor);
    return 0;
  // A closed link holds the small flow QZero rather than zero, which is hidden from the caller
  // here.
  case LF_FLOW: value = LinkStatus[k] <= CLOSED ? 0.0 : LinkFlow[k] * ucf[U_FLOW]; return 0;
  // Signed from N1 to N2, so it is negative where a pump adds head.
  case LF_HEADLOSS: value = (NodeHead[link.N1] - NodeHead[link.N2]) * ucf[U_HEAD]; return 0;
  default: return ErrItemCode;
  }
}

// An item that the link's type does not have is accepted and ignored, while a bad value is
// refused. Flow and head loss are results and end in the default case.
int TEngine::SetLinkItem(int k, int item, double value) {
  TLink &link = Net.Links[k];
  if (!std::isfinite(value)) return ErrNumber;
  switch (item) {
  case LF_SETTING: return SetLinkValue(k, 12, value);
  case LF_DIAMETER: return SetLinkValue(k, 0, value);
  case LF_ROUGHNESS:
    if (link.Type > TLinkType::Pipe) return 0;
    return SetLinkValue(k, 12, value);
  case LF_LENGTH:
    if (link.Type > TLinkType::Pipe) return 0;
    if (value <= 0.0) return ErrLinkValue;
    link.Len = value / Net.Ucf[U_LENGTH];
    ResistCoeff(k);
    return 0;
  case LF_MINORLOSS:
    if (link.Type == TLinkType::Pump) return 0;
    if (value < 0.0) return ErrLinkValue;
    link.Km = wconst::MinorLossCoeff(value, link.Diam);
    // Friction does not depend on the minor loss, so refreshing the copies read by the vector pass
    // is enough.
    KeepPipeCoeffs(k);
    return 0;
  default: return ErrItemCode;
  }
}

int TEngine::NodeItem(int i, int item, double &value) const {
  const TNode &node = Net.Nodes[i];
  const double *ucf = Net.Ucf;
  const bool junction = IsJunction(i);
  switch (item) {
  case NV_ELEVATION: value = node.El * ucf[U_ELEV]; return 0;
  case NV_BASEDEMAND:
    value = node.Demands.empty() ? 0.0 : node.Demands.front().Base * ucf[U_DEMAND];
    return 0;
  case NV_PATTERN:
    if (junction) value = node.Demands.empty() ? 0.0 : OneBased(node.Demands.front().Pat);
    else value = OneBased(Net.TankOf(i).Pat);
    return 0;
  case NV_EMITTER:
    // Back from ft / cfs^Qexp to the input's flow per pressure^(1/Qexp).
    value = node.Ke > 0.0 ? std::pow(Net.EmitterFactor() / node.Ke, 1.0 / Net.Opt.Qexp) : 0.0;
    return 0;
  case NV_INITQUAL: value = node.C0; return 0;
  case NV_TANKLEVEL:
    value = junction ? 0.0 : (NodeHead[i] - node.El) * ucf[U_ELEV];
    return 0;
  case NV_DEMAND: value = NodeDemand[i] * ucf[U_DEMAND]; return 0;
  case NV_HEAD: value = NodeHead[i] * ucf[U_HEAD]; return 0;
  case NV_PRESSURE: value = (NodeHead[i] - node.El) * ucf[U_PRESSURE]; return 0;
  case NV_QUALITY: value = std::nan(""); return 0;
  // This is the pressure in force, not the node's own Preq: under PDA it is the one from the
  // options.
  case NV_REQPRESS: value = junction ? NodePreq[i] * ucf[U_PRESSURE] : 0.0; return 0;
  default: return ErrItemCode;
  }
}

int TEngine::SetNodeItem(int i, int item, double value) {
  TNode &node = Net.Nodes[i];
  const double *ucf = Net.Ucf;
  const bool junction = IsJunction(i);
  if (!std::isfinite(value)) return ErrNumber;
  switch (item) {
  case NV_ELEVATION:
    // A tank's Hmin and Hmax are absolute heads, so moving its El alone would shift its levels
    // against them.
    if (!junction) return ErrNodeValue;
    node.El = value / ucf[U_ELEV];
    // FJuncEl is sized by OpenH, which copies the elevations from Net; before that, changing the
    // node is enough.
    if (std::size_t(i) < FJuncEl.size()) FJuncEl[std::size_t(i)] = node.El;
    return 0;
  case NV_BASEDEMAND: {
    if (!junction) return 0;
    if (node.Demands.empty()) node.Demands.emplace_back();
    TDemand &d = node.Demands.front();
    // Only the first demand of the junction is changed; any others stay and still add to it. Both
    // bases are set so that either demand model sees the new value.
    d.Base = d.BaseHdsm = value / ucf[U_DEMAND];
    DemandsChanged();
    return 0;
  }
  case NV_PATTERN: {
    // Limiting before rounding keeps the conversion to int in range. 3 becomes index 2, 0 becomes
    // -1 (none), and -5 is cut to -1, becomes -2 and is refused.
    const int pat = int(std::lround(std::max(-1.0, std::min(value, 1.0e9)))) - 1;
    if (pat < -1 || pat >= int(Net.Patterns.size())) return ErrUnknownPattern;
    if (junction) {
      if (node.Demands.empty()) node.Demands.emplace_back();
      node.Demands.front().Pat = pat;
      DemandsChanged();
    } else if (Net.TankOf(i).IsReservoir()) {
      Net.Tanks[i - Net.Njuncs].Pat = pat;
    }
    return 0;
  }
  case NV_EMITTER:
    if (!junction) return 0;
    if (value < 0.0) return ErrNodeValue;
    node.Ke = value > 0.0 ? Net.EmitterFactor() / std::pow(value, Net.Opt.Qexp) : 0.0;
    // The same starting flow as InitH gives; an emitter that already has a flow keeps it.
    if (node.Ke > 0.0 && EmitterFlow[i] == 0.0) EmitterFlow[i] = 1.0;
    // An emitter taken away lets no more water out (the trials no longer
    // visit the junction to clear its flow).
    if (node.Ke == 0.0) EmitterFlow[i] = 0.0;
    ListEmitter(i);
    return 0;
  case NV_TANKLEVEL:
    if (junction) return ErrNodeValue;
    SetTankLevel(i, value);
    return 0;
  case NV_REQPRESS:
    if (!junction) return ErrNodeValue;
    if (value < 0.0) return ErrNodeValue;
    node.Preq = value / ucf[U_PRESSURE];
    // In the other models the value is only kept in the node, and OpenH picks it up if the
    // head-dependent model applies then.
    if (Net.Opt.DemandModel == TDemandModel::DDA && Net.Opt.Hdsm) {
      NodePreq[i] = node.Preq;
      // All junctions are looked at again, because clearing the last required pressure must also
      // clear the flag.
      FPressureDependent = std::any_of(NodePreq.begin(), NodePreq.end(), [](double p) { return p > 0.0; });
    }
    return 0;
  default: return ErrItemCode;
  }
}

// The result is the value itself, so 0 means none and -1 an unknown item.
int TEngine::PumpItem(int p, int item) const {
  const TPump &pump = Net.Pumps[p];
  const TPumpState &ps = FPump[p];
  switch (item) {
  case PI_LINK: return pump.Link + 1;
  case PI_TYPE: return int(pump.Ptype);
  case PI_HCURVE: return OneBased(pump.Hcurve);
  case PI_ECURVE: return OneBased(pump.Ecurve);
  case PI_SPEEDPAT: return OneBased(pump.Upat);
  case PI_PRICEPAT: return OneBased(pump.Epat);
  case PI_HOLDNODE: return OneBased(ps.HoldNode);
  case PI_HOLDPAT: return OneBased(ps.HoldPat);
  default: return -1;
  }
}

int TEngine::SetPumpItem(int p, int item, int value) {
  TPump &pump = Net.Pumps[p];
  TPumpState &ps = FPump[p];
  const int k = pump.Link;
  // Zero passes and means none, as value - 1 then gives -1. With 3 curves, 0 to 3 are accepted and
  // 4 is refused.
  auto inTable = [&](std::size_t size) { return value >= 0 && std::size_t(value) <= size; };
  switch (item) {
  case PI_ECURVE:
    if (!inTable(Net.Curves.size())) return ErrUnknownCurve;
    pump.Ecurve = value - 1;
    return 0;
  case PI_SPEEDPAT:
    if (!inTable(Net.Patterns.size())) return ErrUnknownPattern;
    pump.Upat = value - 1;
    return 0;
  case PI_PRICEPAT:
    if (!inTable(Net.Patterns.size())) return ErrUnknownPattern;
    pump.Epat = value - 1;
    return 0;
  case PI_HOLDPAT:
    if (!inTable(Net.Patterns.size())) return ErrUnknownPattern;
    if (ps.HoldNode < 0) return ErrUnknownPump;
    ps.HoldPat = value - 1;
    return 0;
  case PI_HOLDNODE:
    if (value == 0) {
      if (pump.Ptype == TPumpType::NoCurve) return ErrPumpNoCurve;  // nothing else defines its head
      ps.HoldNode = -1;
      FHeld[k] = 0;
      // ACTIVE on a pump means regulating, which requires a hold, so a pump released while
      // regulating goes on as open, at the speed in LinkSetting.
      if (LinkStatus[k] == ACTIVE) LinkStatus[k] = OPEN;
      return 0;
    }
    if (value < 1 || value > Net.Njuncs) return ErrHoldAtTank;
    // Must come before HoldNode is overwritten: only a pump that had no hold takes its speed from
    // the setting, while moving a hold to another junction keeps the present speed.
    if (ps.HoldNode < 0) ps.Speed = LinkSetting[k];
    ps.HoldNode = value - 1;
    FHeld[k] = 1;
    return 0;
  default: return ErrItemCode;
  }
}

// Removes the controls and rule actions that act on link k, then the rules left with no action at
// all. Premises that read the link are not touched.
void TEngine::EraseLinkRules(int k) {
  auto &controls = Net.Controls;
  controls.erase(std::remove_if(controls.begin(), controls.end(), [k](const TControl &c) { return c.Link == k; }),
                 controls.end());
  auto onLink = [k](const TAction &a) { return a.Link == k; };
  for (TRule &rule : Net.Rules) {
    rule.Then.erase(std::remove_if(rule.Then.begin(), rule.Then.end(), onLink), rule.Then.end());
    rule.Else.erase(std::remove_if(rule.Else.begin(), rule.Else.end(), onLink), rule.Else.end());
  }
  auto &rules = Net.Rules;
  rules.erase(std::remove_if(rules.begin(), rules.end(),
                             [](const TRule &r) { return r.Then.empty() && r.Else.empty(); }),
              rules.end());
}

void TEngine::PushHeads(const double *v, int n) {
  ForgetSolvedPumps();
  n = std::min(n, Net.Nnodes());
  // Tank volumes stay as the hydraulic run left them: the quality pass
  // after a whole run judges a full tank by its volume at the run's end,
  // as the reference engine does, not by the head of the state pushed.
  for (int i = 0; i < n; i++) NodeHead[i] = v[i] / Net.Ucf[U_HEAD];
}

// Pump power does not depend on node demands, so the solved pump values may stay, unlike in the
// pushes of heads, flows and statuses.
void TEngine::PushDemands(const double *v, int n) {
  n = std::min(n, Net.Nnodes());
  for (int i = 0; i < n; i++) NodeDemand[i] = v[i] / Net.Ucf[U_DEMAND];
}

void TEngine::PushFlows(const double *v, int n) {
  ForgetSolvedPumps();
  n = std::min(n, Net.Nlinks());
  for (int k = 0; k < n; k++) LinkFlow[k] = v[k] / Net.Ucf[U_FLOW];
  FBranchRounding.clear();  // the flows given are the state now
}

// Codes are written as they are, without the checks of SetLinkStatusCode, so check valves and the
// special closed states are restored too. A code above OVERFLOWING leaves its link unchanged.
void TEngine::PushStatus(const unsigned char *v, int n) {
  ForgetSolvedPumps();
  n = std::min(n, Net.Nlinks());
  for (int k = 0; k < n; k++)
    if (v[k] <= OVERFLOWING) LinkStatus[k] = TStatus(v[k]);
}

// Going through SetLinkSettingIn converts each value by link type and recomputes the resistance of
// pipes whose roughness changed.
void TEngine::PushSettings(const double *v, int n) {
  n = std::min(n, Net.Nlinks());
  for (int k = 0; k < n; k++) SetLinkSettingIn(k, v[k]);
}
