// Rule-based controls: the [RULES] clauses and their evaluation while the
// time step is walked through in rule steps.

#include "Engine.h"
#include "InputReader.h"
#include "Messages.h"
#include "TextUtil.h"

#include <cmath>

namespace {

// Turns the clauses of a rule into premises and actions of the network, then tests them against
// the state of the running simulation. ParseRuleWords takes one tokenised line per call; the
// TClause codes are both the positions in ClauseWord and the parser state that decides which
// clause may follow. Premises and actions are appended to the newest rule. During a run CheckRules
// evaluates the rules through EvalPremises and CheckPremise, gathers one action per link, and only
// then changes links, so the premises of a pass all see the same state.
enum TClause { C_RULE, C_IF, C_AND, C_OR, C_THEN, C_ELSE, C_PRIORITY, C_ERROR };
const char *const ClauseWord[] = {"RULE", "IF", "AND", "OR", "THEN", "ELSE", "PRIO"};

// The position of a word here is cast to TRuleVar, so this list and that enum must keep the same
// order.
const char *const VarWord[] = {"DEMA", "HEAD", "GRADE", "LEVEL", "PRES", "FLOW", "STATUS",
                               "SETT", "POWE", "TIME", "CLOCKTIME", "FILL", "DRAI"};

// Gives the position of the first match, or -1, which callers must reject before using it as an
// index or enum value.
int FindIn(const std::string &word, const char *const *list, int count) {
  for (int i = 0; i < count; i++)
    if (MatchWord(word, list[i])) return i;
  return -1;
}

// Relation words; "<=" and ">=" come before "<" and ">" so that the prefix
// test picks the longer one.
bool RelationOf(const std::string &w, TRelOp &op) {
  static const std::pair<const char *, TRelOp> rel[] = {
    {"=", TRelOp::EQ}, {"<>", TRelOp::NE}, {"<=", TRelOp::LE}, {">=", TRelOp::GE},
    {"<", TRelOp::LT}, {">", TRelOp::GT}, {"IS", TRelOp::EQ}, {"NOT", TRelOp::NE},
    {"BELOW", TRelOp::LT}, {"ABOVE", TRelOp::GT}};
  for (auto &[key, value] : rel)
    if (MatchWord(w, key)) { op = value; return true; }
  return false;
}

TRuleValue ValueWord(const std::string &w) {
  if (MatchWord(w, "OPEN")) return TRuleValue::Open;
  if (MatchWord(w, "CLOSED")) return TRuleValue::Closed;
  if (MatchWord(w, "ACTIVE")) return TRuleValue::Active;
  return TRuleValue::Number;
}

// Checks one condition completely before adding it, so an error leaves the rule's premise list as
// it was. It works on the last rule in the network, which the clause order in ParseRuleWords
// guarantees to exist.
int NewPremise(TNetwork &net, const std::vector<std::string> &tok, bool orWith) {
  const int ntok = int(tok.size());
  if (ntok != 5 && ntok != 6) return ErrSyntax;
  TPremise p;
  p.OrWith = orWith;
  // The program writes the kind of some objects as their layer's full name
  // (group, U+0008, layer): the layer's own name tells the kind.
  std::string obj = tok[1];
  if (const std::size_t cut = obj.rfind('\b'); cut != std::string::npos) obj.erase(0, cut + 1);
  int var;
  if (MatchWord(obj, "SYST")) {
    p.Object = TRuleObject::System;
    var = FindIn(tok[2], VarWord, 13);
    // An unknown word gives -1, which differs from the three accepted variables and so ends here
    // too.
    if (var != int(TRuleVar::Demand) && var != int(TRuleVar::Time) &&
        var != int(TRuleVar::ClockTime))
      return ErrSyntax;
  } else {
    var = FindIn(tok[3], VarWord, 13);
    if (var < 0) return ErrSyntax;
    if (MatchWord(obj, "NODE") || MatchWord(obj, "Junc") || MatchWord(obj, "Reser") ||
        MatchWord(obj, "Tank")) {
      p.Object = TRuleObject::Node;
      p.Index = net.FindNode(tok[2]);
      if (p.Index < 0) return ErrUnknownNode;
      switch (TRuleVar(var)) {
      case TRuleVar::Demand: case TRuleVar::Head: case TRuleVar::Grade: case TRuleVar::Level:
      case TRuleVar::Pressure: break;
      case TRuleVar::FillTime: case TRuleVar::DrainTime:
        // Junctions hold the node indexes below Njuncs and tanks follow them, so filling and
        // draining times are refused for junctions.
        if (p.Index < net.Njuncs) return ErrSyntax;
        break;
      default: return ErrSyntax;
      }
    } else if (MatchWord(obj, "LINK") || MatchWord(obj, "Pipe") || MatchWord(obj, "Pump") ||
               MatchWord(obj, "Valve")) {
      p.Object = TRuleObject::Link;
      p.Index = net.FindLink(tok[2]);
      if (p.Index < 0) return ErrUnknownLink;
      switch (TRuleVar(var)) {
      case TRuleVar::Flow: case TRuleVar::Status: case TRuleVar::Setting: break;
      default: return ErrSyntax;
      }
    } else {
      return ErrSyntax;
    }
  }
  p.Variable = TRuleVar(var);
  // A system premise names no object, so its relation stands one word earlier: word 3 in "IF
  // SYSTEM CLOCKTIME >= 8 AM", word 4 in "IF TANK T1 LEVEL BELOW 5".
  const int m = p.Object == TRuleObject::System ? 3 : 4;
  if (!RelationOf(tok[m], p.RelOp)) return ErrSyntax;
  // Only system premises get here with a time variable, as the node and link switches refuse both;
  // the value is therefore word 4.
  if (p.Variable == TRuleVar::Time || p.Variable == TRuleVar::ClockTime) {
    // A time with its unit or AM/PM word as one quoted value ("5:00 AM").
    std::string_view value = tok[4], units = ntok == 6 ? std::string_view(tok[5]) : std::string_view();
    if (const std::size_t blank = value.find(' '); ntok == 5 && blank != std::string_view::npos) {
      units = value.substr(blank + 1);
      value = value.substr(0, blank);
      while (!units.empty() && units.front() == ' ') units.remove_prefix(1);
    }
    const double h = HoursOf(value, units);
    // The negated comparison also refuses a value that is not a number, and the limit keeps the
    // seconds within a 32-bit long, to which CheckPremise converts them.
    if (h < 0.0 || !(h * 3600.0 < 2.0e9)) return ErrNumber;
    p.Value = h * 3600.0;
  } else if ((p.Status = ValueWord(tok[ntok - 1])) == TRuleValue::Number) {
    if (!GetFloat(tok[ntok - 1], p.Value)) return ErrNumber;
    // Entered in hours but compared in seconds, because CheckPremise divides a volume by a flow
    // per second: 2 hours is stored as 7200.
    if (p.Variable == TRuleVar::FillTime || p.Variable == TRuleVar::DrainTime) p.Value *= 3600.0;
  }
  net.Rules.back().Premises.push_back(p);
  return 0;
}

// Reads the link name from word 2 and the new state from word 5; what the value may be depends on
// the link's type in the network.
int NewAction(TNetwork &net, const std::vector<std::string> &tok, bool elseAction) {
  if (tok.size() != 6) return ErrSyntax;
  TAction a;
  a.Link = net.FindLink(tok[2]);
  if (a.Link < 0) return ErrUnknownLink;
  const TLinkType type = net.Links[a.Link].Type;
  if (type == TLinkType::CVPipe) return ErrUncontrollable;
  a.Status = ValueWord(tok[5]);
  if (a.Status == TRuleValue::Number) {
    if (!GetFloat(tok[5], a.Setting) || a.Setting < 0.0) return ErrNumber;
    if (type == TLinkType::GPV) return ErrNumber;
    // A pipe has no numeric setting, so 0 means closed and a positive number open. Setting goes
    // back to Missing so that CheckRules, finding the pipe already in the wanted state, does not
    // go on to its setting branch.
    if (type == TLinkType::Pipe) {
      a.Status = a.Setting == 0.0 ? TRuleValue::Closed : TRuleValue::Open;
      a.Setting = wconst::Missing;
    }
  }
  TRule &rule = net.Rules.back();
  (elseAction ? rule.Else : rule.Then).push_back(a);
  return 0;
}

}  // namespace

// Handles one line of words, of which there must be at least one. The order enforced is RULE, IF,
// THEN, an optional ELSE and an optional PRIORITY; a clause out of order discards the whole rule.
int ParseRuleWords(TNetwork &net, TRuleParser &st, const std::vector<std::string> &tok) {
  const int key = FindIn(tok[0], ClauseWord, 7);
  if (st.State == C_ERROR && key != C_RULE) return 0;  // rest of a faulty rule
  int err = 0;
  switch (key) {
  case C_RULE:
    if (tok.size() != 2) { err = ErrSyntax; break; }
    net.Rules.emplace_back();
    net.Rules.back().Label = tok[1];
    st.State = C_RULE;
    break;
  case C_IF:
    if (st.State != C_RULE) { err = ErrRuleClause; break; }
    st.State = C_IF;
    err = NewPremise(net, tok, false);
    break;
  case C_AND:
    // AND continues whatever list is open: a further premise after IF, a further action after THEN
    // or ELSE.
    if (st.State == C_IF) err = NewPremise(net, tok, false);
    else if (st.State == C_THEN || st.State == C_ELSE) err = NewAction(net, tok, st.State == C_ELSE);
    else err = ErrRuleClause;
    break;
  case C_OR:
    if (st.State == C_IF) err = NewPremise(net, tok, true);
    else err = ErrRuleClause;
    break;
  case C_THEN:
    if (st.State != C_IF) { err = ErrRuleClause; break; }
    st.State = C_THEN;
    err = NewAction(net, tok, false);
    break;
  case C_ELSE:
    if (st.State != C_THEN) { err = ErrRuleClause; break; }
    st.State = C_ELSE;
    err = NewAction(net, tok, true);
    break;
  case C_PRIORITY:
    if (st.State != C_THEN && st.State != C_ELSE) { err = ErrRuleClause; break; }
    // No clause but RULE is accepted from this state, so PRIORITY has to close the rule.
    st.State = C_PRIORITY;
    if (tok.size() < 2 || !GetFloat(tok[1], net.Rules.back().Priority)) err = ErrNumber;
    break;
  default:
    err = ErrSyntax;
  }
  if (err) {
    // A faulty rule takes no part in the run; its remaining lines are skipped.
    if (key != C_RULE && !net.Rules.empty() && st.State != C_ERROR) net.Rules.pop_back();
    st.State = C_ERROR;
    st.Errcode = err;
  }
  return err;
}

// Tests one condition against the current state. time1 is the first second of the interval that
// ends now, and matters only for equality with a time.
bool TEngine::CheckPremise(const TPremise &p, long time1) const {
  constexpr double tol = 1.0e-3;  // equality tolerance of rule values (user units)
  const TNetwork &net = Net;
  if (p.Variable == TRuleVar::Time || p.Variable == TRuleVar::ClockTime) {
    long t1, t2;
    if (p.Variable == TRuleVar::Time) {
      t1 = time1;
      t2 = Elapsed();
    } else {
      t1 = (time1 + net.Times.Tstart) % wconst::SecPerDay;
      t2 = ClockOfDay();
    }
    const long x = long(p.Value);
    switch (p.RelOp) {
    case TRelOp::LT: return t2 < x;
    case TRelOp::LE: return t2 <= x;
    case TRelOp::GT: return t2 > x;
    case TRelOp::GE: return t2 >= x;
    case TRelOp::EQ:
    case TRelOp::NE: {
      // A time equals x when x lies in the interval just passed, since steps rarely end exactly on
      // it: 7000 matches in 6841 to 7200. When the clock passed midnight t2 is below t1; with t1 =
      // 86101 and t2 = 100, x = 0 matches through x <= t2.
      bool within = (t2 < t1) ? (x >= t1 || x <= t2) : (x >= t1 && x <= t2);
      return p.RelOp == TRelOp::EQ ? within : !within;
    }
    }
    return false;
  }
  if (p.Status != TRuleValue::Number) {
    const TStatus s = LinkStatus[p.Index];
    // Several statuses fold into three: anything up to CLOSED counts as closed, and anything else
    // but ACTIVE as open.
    TRuleValue v = s <= CLOSED ? TRuleValue::Closed : (s == ACTIVE ? TRuleValue::Active : TRuleValue::Open);
    if (p.RelOp == TRelOp::EQ) return v == p.Status;
    if (p.RelOp == TRelOp::NE) return v != p.Status;
    return false;
  }
  const int i = p.Index;
  const double *ucf = net.Ucf;
  double x;
  switch (p.Variable) {
  case TRuleVar::Demand:
    // The system total is chosen first because a system premise has no node index to look up.
    x = (p.Object == TRuleObject::System ? Dsystem : NodeDemand[i]) * ucf[U_DEMAND];
    break;
  case TRuleVar::Head:
  case TRuleVar::Grade: x = NodeHead[i] * ucf[U_HEAD]; break;
  case TRuleVar::Pressure: x = (NodeHead[i] - net.Nodes[i].El) * ucf[U_PRESSURE]; break;
  case TRuleVar::Level: x = (NodeHead[i] - net.Nodes[i].El) * ucf[U_HEAD]; break;
  // The magnitude is compared, so the direction of flow plays no part.
  case TRuleVar::Flow: x = std::fabs(LinkFlow[i]) * ucf[U_FLOW]; break;
  case TRuleVar::Setting:
    // Without a setting the premise fails for every relation, "not equal" included.
    if (LinkSetting[i] == wconst::Missing) return false;
    x = LinkSetting[i];
    switch (net.Links[i].Type) {
    case TLinkType::PRV: case TLinkType::PSV: case TLinkType::PBV: x *= ucf[U_PRESSURE]; break;
    case TLinkType::FCV: x *= ucf[U_FLOW]; break;
    default: break;
    }
    break;
  case TRuleVar::FillTime: {
    if (i < net.Njuncs) return false;
    const int t = i - net.Njuncs;
    // A tank's demand is its net inflow, positive while it fills. The test keeps the divisor away
    // from zero and makes the premise false for a tank that is not filling. With Vmax 1000, volume
    // 400 and inflow 0.5 the time is 1200 s.
    if (net.Tanks[t].IsReservoir() || NodeDemand[i] <= wconst::Tiny) return false;
    x = (net.Tanks[t].Vmax - TankVolume[t]) / NodeDemand[i];
    break;
  }
  case TRuleVar::DrainTime: {
    if (i < net.Njuncs) return false;
    const int t = i - net.Njuncs;
    if (net.Tanks[t].IsReservoir() || NodeDemand[i] >= -wconst::Tiny) return false;
    // Both terms are negative while the tank drains, so the time is positive: (100 - 400) / -0.5 =
    // 600 s.
    x = (net.Tanks[t].Vmin - TankVolume[t]) / NodeDemand[i];
    break;
  }
  default: return false;
  }
  switch (p.RelOp) {
  case TRelOp::EQ: return std::fabs(x - p.Value) <= tol;
  case TRelOp::NE: return std::fabs(x - p.Value) >= tol;
  case TRelOp::LT: return x <= p.Value + tol;
  case TRelOp::LE: return x <= p.Value - tol;
  case TRelOp::GT: return x >= p.Value - tol;
  case TRelOp::GE: return x >= p.Value + tol;
  }
  return false;
}

// OR binds tighter than AND here: "A OR B AND C OR D" is (A or B) and (C or D). An AND that meets
// a false result ends the evaluation, so in "A AND B OR C" a false A decides the outcome whatever
// C is.
bool TEngine::EvalPremises(const TRule &rule, long time1) const {
  bool result = true;
  for (const TPremise &p : rule.Premises) {
    if (p.OrWith) {
      if (!result) result = CheckPremise(p, time1);
    } else {
      if (!result) return false;
      result = CheckPremise(p, time1);
    }
  }
  return result;
}

// Evaluates all rules for the step of dt seconds that ends now, and gives the number of links
// actually changed.
int TEngine::CheckRules(long dt) {
  // The added second keeps successive intervals from overlapping, so a time equality cannot hold
  // in two of them: at 7200 with dt = 360 the interval starts at 6841, as 6840 belonged to the
  // step before.
  const long time1 = Elapsed() - dt + 1;
  // The action list keeps one action per link; a rule of higher priority
  // takes a link over. Actions are carried out newest first.
  FActionList.clear();
  FActionRule.clear();
  for (int r = 0; r < int(Net.Rules.size()); r++) {
    const TRule &rule = Net.Rules[r];
    const std::vector<TAction> &actions = EvalPremises(rule, time1) ? rule.Then : rule.Else;
    for (const TAction &a : actions) {
      bool listed = false;
      for (std::size_t i = 0; i < FActionList.size(); i++) {
        if (FActionList[i]->Link != a.Link) continue;
        // The comparison is strict, so among equal priorities the rule that stands first keeps the
        // link.
        if (rule.Priority > Net.Rules[FActionRule[i]].Priority) {
          // The list points into the rules' own action vectors, so the rules must not be altered
          // before the second pass is over.
          FActionList[i] = &a;
          FActionRule[i] = r;
        }
        listed = true;
        break;
      }
      if (!listed) {
        FActionList.push_back(&a);
        FActionRule.push_back(r);
      }
    }
  }
  constexpr double tol = 1.0e-3;  // least setting change that counts
  int count = 0;
  for (int i = int(FActionList.size()) - 1; i >= 0; i--) {
    const TAction &a = *FActionList[i];
    const int k = a.Link;
    const TStatus s = LinkStatus[k];
    const double v = LinkSetting[k];
    bool changed = false;
    // A status that already agrees is not set again and does not count as a change.
    if (a.Status == TRuleValue::Open && s <= CLOSED) {
      SetLinkStatus(k, true);
      changed = true;
    } else if (a.Status == TRuleValue::Closed && s > CLOSED) {
      SetLinkStatus(k, false);
      changed = true;
    } else if (a.Setting != wconst::Missing) {
      double x = a.Setting;
      switch (Net.Links[k].Type) {
      // Settings in rules are in user units; dividing by the factor that CheckPremise multiplies
      // by gives the units of LinkSetting.
      case TLinkType::PRV: case TLinkType::PSV: case TLinkType::PBV: x /= Net.Ucf[U_PRESSURE]; break;
      case TLinkType::FCV: x /= Net.Ucf[U_FLOW]; break;
      default: break;
      }
      if (std::fabs(x - v) > tol) {
        SetLinkSetting(k, x);
        changed = true;
      }
    }
    if (changed) count++;
  }
  return count;
}
