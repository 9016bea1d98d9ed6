// Element rows of the input text: junctions, tanks and reservoirs, pipes,
// pumps, valves, and the rows that add to elements already read.

#include "InputSections.h"
#include "TextUtil.h"

#include <cstdlib>

namespace winput {

// Bounds are inclusive. When both begin with a positive number the comparison is numeric, so 5 to
// 20 takes in 12, which would fail as text. An id such as J7 reads as 0 and falls outside a
// numeric range.
bool InIdRange(const std::string &id, const std::string &lo, const std::string &hi) {
  const long n1 = std::atol(lo.c_str()), n2 = std::atol(hi.c_str());
  if (n1 > 0 && n2 > 0) {
    const long v = std::atol(id.c_str());
    return v >= n1 && v <= n2;
  }
  // Text order can surprise: J1 to J3 also takes in J10.
  return lo <= id && hi >= id;
}

// Expects the id to be registered already, since its index is used at once. Values are parsed into
// locals first, so a failing row leaves the node unchanged. The result pairs an error code with
// the index of the faulty word, or -1 for the whole row.
TFail TReader::Junction(const TLine &l) {
  const int j = FindNode(l.Tok[0]);
  TNode &node = Net.Nodes[j];
  const int n = int(l.Tok.size());
  double el = 0.0, d = 0.0;
  int p = -1;
  if (n > 1 && !GetFloat(l.Tok[1], el)) return {ErrNumber, 1};
  int patWord = 3;
  if (n == 3 && !GetFloat(l.Tok[2], d)) {
    // An empty demand leaves the pattern in its place.
    if (PatternRef(l.Tok[2]) == -2) return {ErrNumber, 2};
    // In a three-word row the third word may be the pattern, as in "J1 50 P2"; the demand then
    // stays 0.
    patWord = 2;
  } else if (n > 2 && !GetFloat(l.Tok[2], d)) {
    return {ErrNumber, 2};
  }
  if (n > patWord) {
    p = PatternRef(l.Tok[patWord]);
    if (p == -2) return {ErrUnknownPattern, patWord};
  }
  node.El = el;
  // Leaves exactly one entry, which the junction's first demand row later overwrites.
  node.Demands.clear();
  TDemand dem;
  dem.Base = d;
  dem.BaseHdsm = d;
  dem.Pat = p;
  node.Demands.push_back(dem);
  return {};
}

// Reads both kinds of row: two or three words make a reservoir with an optional pattern, six or
// more a tank. Nothing is stored until the whole row has passed.
TFail TReader::Tank(const TLine &l) {
  const int j = FindNode(l.Tok[0]);
  // Tanks and reservoirs are numbered after the junctions, so the node index less the junction
  // count is the tank index.
  TTank &tank = Net.Tanks[j - Net.Njuncs];
  TNode &node = Net.Nodes[j];
  const int n = int(l.Tok.size());
  double el = 0.0, initlevel = 0.0, minlevel = 0.0, maxlevel = 0.0, diam = 0.0, minvol = 0.0;
  int pattern = -1, curve = -1;
  bool overflow = false;
  if (n < 2) return {ErrSyntax, -1};
  if (!GetFloat(l.Tok[1], el)) return {ErrNumber, 1};
  if (n <= 3) {
    if (n == 3) {
      pattern = PatternRef(l.Tok[2]);
      if (pattern == -2) return {ErrUnknownPattern, 2};
    }
  } else {
    // A tank needs its words up to the diameter; the minimum volume, curve and overflow words are
    // optional.
    if (n < 6) return {ErrSyntax, -1};
    double *vals[5] = {&initlevel, &minlevel, &maxlevel, &diam, &minvol};
    for (int t = 2; t <= 6 && t < n; t++) {
      if (!GetFloat(l.Tok[t], *vals[t - 2])) return {ErrNumber, t};
      if (*vals[t - 2] < 0.0) return {ErrNodeValue, t};
    }
    // An asterisk holds the curve's place so that an overflow word can follow.
    if (n >= 8 && l.Tok[7] != "*") {
      curve = Net.FindCurve(l.Tok[7]);
      if (curve < 0) return {ErrUnknownCurve, 7};
    }
    if (n >= 9) {
      if (MatchWord(l.Tok[8], "YES")) overflow = true;
      else if (MatchWord(l.Tok[8], "NO")) overflow = false;
      else return {ErrKeywordValue, 8};
    }
  }
  node.El = el;
  tank.H0 = initlevel;
  tank.Hmin = minlevel;
  tank.Hmax = maxlevel;
  // Holds the diameter for now; ConvertUnits replaces it with the area.
  tank.A = diam;
  tank.Pat = pattern;
  tank.CanOverflow = overflow;
  // Volumes from a nominal diameter; a volume curve replaces them later.
  const double area = wconst::Pi * (diam * diam) / 4.0;
  tank.Vmin = area * minlevel;
  // A given minimum volume shifts the other two as well. With diameter 10, minimum level 2 and
  // initial level 5, V0 is 157.1 + 235.6 = 392.7; a minimum volume of 200 makes it 435.6.
  if (minvol > 0.0) tank.Vmin = minvol;
  tank.V0 = tank.Vmin + area * (initlevel - minlevel);
  tank.Vmax = tank.Vmin + area * (maxlevel - minlevel);
  tank.Vcurve = curve;
  return {};
}

// The end nodes of a link row (words 1 and 2).
TFail TReader::LinkEnds(const TLine &l, TLink &link) const {
  if (l.Tok.size() < 3) return {ErrSyntax, -1};
  const int j1 = FindNode(l.Tok[1]), j2 = FindNode(l.Tok[2]);
  if (j1 < 0) return {ErrUnknownNode, 1};
  if (j2 < 0) return {ErrUnknownNode, 2};
  // Tested after the unknown-node checks, so two unknown ends are not taken for the same node.
  if (j1 == j2) return {ErrSameEnds, 0};
  link.N1 = j1;
  link.N2 = j2;
  return {};
}

// Words left off the end keep defaults that depend on the unit system and head loss formula, so
// those options must be known before pipe rows are read.
TFail TReader::Pipe(const TLine &l) {
  const int k = FindLink(l.Tok[0]);
  TLink &link = Net.Links[k];
  const int n = int(l.Tok.size());
  if (TFail f = LinkEnds(l, link); f.Code) return f;
  link.Type = TLinkType::Pipe;
  link.Status = OPEN;
  link.Len = Net.Opt.SiUnits ? 100.0 : 330.0;
  // The same size in either system: 254 millimetres is 10 inches.
  link.Diam = Net.Opt.SiUnits ? 254.0 : 10.0;
  switch (Net.Opt.Formula) {
  case THeadLoss::HW: link.Kc = 130.0; break;
  case THeadLoss::DW: link.Kc = 0.0005; break;
  case THeadLoss::CM: link.Kc = 0.01; break;
  }
  link.Km = 0.0;
  double x;
  if (n > 3) {
    if (!GetFloat(l.Tok[3], x) || x <= 0.0) return {ErrNumber, 3};
    link.Len = x;
  }
  if (n > 4) {
    if (!GetFloat(l.Tok[4], x) || x <= 0.0) return {ErrNumber, 4};
    link.Diam = x;
  }
  if (n > 5) {
    if (!GetFloat(l.Tok[5], x) || x <= 0.0) return {ErrNumber, 5};
    link.Kc = x;
  }
  auto statusWord = [&](const std::string &w) {
    // A check valve is recorded as a link type, not as a status, and stays open.
    if (MatchWord(w, "CV")) { link.Type = TLinkType::CVPipe; return true; }
    if (MatchWord(w, "CLOSED")) { link.Status = CLOSED; return true; }
    if (MatchWord(w, "OPEN")) { link.Status = OPEN; return true; }
    return false;
  };
  // With exactly seven words the last may be a status or a minor loss. From eight words on, the
  // loss comes first and the status second.
  if (n == 7) {
    if (!statusWord(l.Tok[6])) {
      if (!GetFloat(l.Tok[6], x) || x < 0.0) return {ErrNumber, 6};
      link.Km = x;
    }
  }
  if (n > 7) {
    if (!GetFloat(l.Tok[6], x) || x < 0.0) return {ErrNumber, 6};
    link.Km = x;
    if (!statusWord(l.Tok[7])) return {ErrKeywordValue, 7};
  }
  return {};
}

// Collects the row's data without deciding whether it suffices; InitPumps later picks the pump
// type and refuses a pump that has too little.
TFail TReader::Pump(const TLine &l) {
  const int k = FindLink(l.Tok[0]);
  TLink &link = Net.Links[k];
  TPump &pump = Net.Pumps[Net.LinkPump[k]];
  const int n = int(l.Tok.size());
  if (TFail f = LinkEnds(l, link); f.Code) return f;
  link.Type = TLinkType::Pump;
  link.Diam = 0.0;
  link.Len = 0.0;
  // For a pump Kc is the relative speed, 1 unless a speed keyword changes it.
  link.Kc = 1.0;
  link.Km = 0.0;
  link.Status = OPEN;
  pump.Ptype = TPumpType::NoCurve;
  // A number ahead of the keywords is the pump's head value as the program
  // stores it; the keyword pairs follow it.
  int m = 4;
  double y;
  if (n > 3 && GetFloat(l.Tok[3], y)) {
    pump.HeadValue = y;
    m = 5;
  }
  for (; m < n; m += 2) {
    const std::string &key = l.Tok[m - 1], &val = l.Tok[m];
    if (MatchWord(key, "POWE")) {
      if (!GetFloat(val, y) || y <= 0.0) return {ErrNumber, m};
      // InitPumps tests this type first, so a head curve on the same row goes unused.
      pump.Ptype = TPumpType::ConstHP;
      pump.Power = y;
    } else if (MatchWord(key, "HEAD")) {
      int c = Net.FindCurve(val);
      if (c < 0) return {ErrUnknownCurve, m};
      pump.Hcurve = c;
    } else if (MatchWord(key, "PATT")) {
      int p = PatternRef(val);
      if (p == -2) return {ErrUnknownPattern, m};
      pump.Upat = p;
    } else if (MatchWord(key, "SPEE")) {
      if (!GetFloat(val, y) || y < 0.0) return {ErrNumber, m};
      link.Kc = y;
    } else {
      return {ErrSyntax, m - 1};
    }
  }
  // Complete pairs leave m at n + 1, so equality means that the last keyword stands alone.
  if (m == n) return {ErrSyntax, n - 1};  // a keyword without its value
  return {};
}

// Returns 0 or an error code. It needs the type and end nodes of the valve's earlier neighbours,
// which is why Valve stores both before calling it.
int TReader::ValveCheck(TLinkType type, int j1, int j2, int self) const {
  // These three types may not touch a tank or reservoir at either end.
  if (type == TLinkType::PRV || type == TLinkType::PSV || type == TLinkType::FCV) {
    if (j1 >= Net.Njuncs) return ErrValveAtTank;
    if (j2 >= Net.Njuncs) return ErrValveAtTank;
  }
  for (const TValve &v : Net.Valves) {
    // Depends on valves being stored in row order; those after this one have no type or ends to
    // compare yet.
    if (v.Link == self) break;  // only the valves read before this one
    const TLink &o = Net.Links[v.Link];
    const int v1 = o.N1, v2 = o.N2;
    const TLinkType vt = o.Type;
    using T = TLinkType;
    // N1 is the inlet and N2 the outlet. Two PRVs may not share an outlet or stand in series; the
    // next test mirrors this for PSVs, with a shared inlet.
    if (vt == T::PRV && type == T::PRV && (v2 == j2 || v2 == j1 || v1 == j2)) return ErrValveJoin;
    if (vt == T::PSV && type == T::PSV && (v1 == j1 || v1 == j2 || v2 == j1)) return ErrValveJoin;
    // The remaining pairs conflict where one valve's outlet is the other's inlet and both would
    // act on that node.
    if (vt == T::PSV && type == T::PRV && v1 == j2) return ErrValveJoin;
    if (vt == T::PRV && type == T::PSV && v2 == j1) return ErrValveJoin;
    if (vt == T::FCV && type == T::PSV && v2 == j1) return ErrValveJoin;
    if (vt == T::FCV && type == T::PRV && v1 == j2) return ErrValveJoin;
    if (vt == T::PSV && type == T::FCV && v1 == j2) return ErrValveJoin;
    if (vt == T::PRV && type == T::FCV && v2 == j1) return ErrValveJoin;
  }
  return 0;
}

// Reads the diameter, type and setting, then an optional minor loss and a status or curve. A row
// without a setting leaves the valve active with a setting of 0.
TFail TReader::Valve(const TLine &l) {
  const int k = FindLink(l.Tok[0]);
  TLink &link = Net.Links[k];
  TValve &valve = Net.Valves[Net.LinkValve[k]];
  const int n = int(l.Tok.size());
  if (n < 5) return {ErrSyntax, -1};
  if (TFail f = LinkEnds(l, link); f.Code) return f;
  const int j1 = link.N1, j2 = link.N2;
  TLinkType type;
  const std::string &tw = l.Tok[4];
  if (MatchWord(tw, "PRV")) type = TLinkType::PRV;
  else if (MatchWord(tw, "PSV")) type = TLinkType::PSV;
  else if (MatchWord(tw, "PBV")) type = TLinkType::PBV;
  else if (MatchWord(tw, "FCV")) type = TLinkType::FCV;
  else if (MatchWord(tw, "TCV")) type = TLinkType::TCV;
  else if (MatchWord(tw, "GPV")) type = TLinkType::GPV;
  else if (MatchWord(tw, "PCV")) type = TLinkType::PCV;
  else return {ErrKeywordValue, 4};
  // Mark the type first so later valves see this one in their checks.
  link.Type = type;
  if (int err = ValveCheck(type, j1, j2, k)) {
    // Points at the end that touches the tank: word 1 for the first node, otherwise word 2.
    if (err == ErrValveAtTank) return {ErrValveAtTank, j1 >= Net.Njuncs ? 1 : 2};
    return {ErrValveJoin, -1};
  }
  link.Diam = Net.Opt.SiUnits ? 254.0 : 10.0;
  link.Len = 0.0;
  link.Kc = 0.0;
  link.Km = 0.0;
  link.Status = ACTIVE;
  double x;
  if (!GetFloat(l.Tok[3], x) || x <= 0.0) return {ErrNumber, 3};
  link.Diam = x;
  if (n > 5) {
    if (type == TLinkType::GPV) {
      int c = Net.FindCurve(l.Tok[5]);
      if (c < 0) return {ErrUnknownCurve, 5};
      // For a GPV Kc carries a curve index, not a setting, so ConvertUnits must leave it unscaled.
      link.Kc = c;
      link.Status = OPEN;
    } else {
      if (!GetFloat(l.Tok[5], x)) return {ErrNumber, 5};
      link.Kc = x;
    }
  }
  // The program's status word closes the row; an empty minor loss leaves it
  // in the seventh place.
  int statusWord = 7;
  if (n == 7 && !GetFloat(l.Tok[6], x) &&
      (MatchWord(l.Tok[6], "OPEN") || MatchWord(l.Tok[6], "CLOSED") || MatchWord(l.Tok[6], "ACTIVE"))) {
    statusWord = 6;
  } else if (n > 6) {
    if (!GetFloat(l.Tok[6], x) || x < 0.0) return {ErrNumber, 6};
    link.Km = x;
  }
  if (n > statusWord) {
    const std::string &sw = l.Tok[statusWord];
    // The eighth word of a PCV may name a curve, so it is looked up as one unless it is a status
    // word.
    if (statusWord == 7 && type == TLinkType::PCV && !MatchWord(sw, "OPEN") && !MatchWord(sw, "CLOSED") &&
        !MatchWord(sw, "ACTIVE")) {
      int c = Net.FindCurve(sw);
      if (c < 0) return {ErrUnknownCurve, 7};
      valve.Curve = c;
      // With a curve the setting is capped at 100, so 120 is stored as 100.
      if (link.Kc > 100.0) link.Kc = 100.0;
    } else if (MatchWord(sw, "OPEN")) {
      // For valves other than a GPV this also replaces the setting just read with the missing
      // marker.
      ChangeStatus(k, OPEN, 0.0);
    } else if (MatchWord(sw, "CLOSED")) {
      ChangeStatus(k, CLOSED, 0.0);
    } else if (!MatchWord(sw, "ACTIVE")) {
      return {ErrKeywordValue, statusWord};
    }
  }
  return {};
}

// A junction may have several rows, and they add up as separate demands. Rows for tanks and
// reservoirs are accepted without effect once their demand word has been checked.
TFail TReader::Demand(const TLine &l) {
  const int n = int(l.Tok.size());
  const int j = FindNode(l.Tok[0]);
  if (j < 0) return {ErrUnknownNode, 0};
  // The program writes a row per line of a junction's demand and pattern
  // cells: an empty demand line leaves the id alone, or the id and the
  // pattern; such a line asks for nothing.
  double y = 0.0;
  int patWord = 2;
  if (n >= 2 && !GetFloat(l.Tok[1], y)) {
    // Apart from a number, the second word can be just a known pattern, and then it must end the
    // row.
    if (n != 2 || PatternRef(l.Tok[1]) == -2) return {ErrNumber, 1};
    patWord = 1;
  }
  if (j >= Net.Njuncs) return {};
  int p = -1;
  if (n > patWord) {
    p = PatternRef(l.Tok[patWord]);
    if (p == -2) return {ErrUnknownPattern, patWord};
  }
  TNode &node = Net.Nodes[j];
  TDemand d;
  d.Base = y;
  d.BaseHdsm = y;
  d.Pat = p;
  // The first [DEMANDS] row of a junction replaces the demand of its own row.
  if (!DemandsReplaced[j] && !node.Demands.empty()) node.Demands[0] = d;
  else node.Demands.push_back(d);
  // Makes later rows append. A junction row with demand 10 followed by demand rows 4 and 6 ends
  // with 4 and 6, a total of 10 and not 20.
  DemandsReplaced[j] = 1;
  return {};
}

TFail TReader::Emitter(const TLine &l) {
  if (l.Tok.size() < 2) return {ErrSyntax, -1};
  const int j = FindNode(l.Tok[0]);
  if (j < 0) return {ErrUnknownNode, 0};
  if (j >= Net.Njuncs) return {};
  double k;
  if (!GetFloat(l.Tok[1], k)) return {ErrNumber, 1};
  if (k < 0.0) return {ErrNodeValue, 1};
  // Kept as written. AdjustData may move it to the required pressure; otherwise ConvertUnits turns
  // it into a resistance. A later row for the same junction overwrites it.
  Net.Nodes[j].Ke = k;
  return {};
}

// Two words set one node. Three or more give a range of ids and the value, and a range that
// matches no node is not an error.
TFail TReader::Quality(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 2) return {};
  double c0;
  if (n == 2) {
    const int j = FindNode(l.Tok[0]);
    if (j < 0) return {ErrUnknownNode, 0};
    if (!GetFloat(l.Tok[1], c0)) return {ErrNumber, 1};
    if (c0 < 0.0) return {ErrNodeValue, 1};
    Net.Nodes[j].C0 = c0;
    return {};
  }
  if (!GetFloat(l.Tok[2], c0)) return {ErrNumber, 2};
  if (c0 < 0.0) return {ErrNodeValue, 2};
  for (int j = 0; j < Net.Nnodes(); j++)
    if (InIdRange(Net.NodeId(j), l.Tok[0], l.Tok[1])) Net.Nodes[j].C0 = c0;
  return {};
}

TFail TReader::Source(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 2) return {ErrSyntax, -1};
  const int j = FindNode(l.Tok[0]);
  if (j < 0) return {ErrUnknownNode, 0};
  TSource src;
  // Index of the source strength. "N1 MASS 5 P1" has it at word 2; without a type word, as in "N1
  // 5 P1", it is word 1 and the type keeps its default.
  int i = 2;
  if (MatchWord(l.Tok[1], "CONCEN")) src.Type = TSourceType::Concen;
  else if (MatchWord(l.Tok[1], "MASS")) src.Type = TSourceType::Mass;
  else if (MatchWord(l.Tok[1], "SETPOINT")) src.Type = TSourceType::Setpoint;
  else if (MatchWord(l.Tok[1], "FLOWPACED")) src.Type = TSourceType::FlowPaced;
  else i = 1;
  // If word 1 is neither a type nor a number it is reported as a bad keyword, because a type could
  // have stood there.
  if (i >= n || !GetFloat(l.Tok[i], src.C0)) return {i == 1 ? ErrKeywordValue : ErrNumber, i};
  if (n > i + 1 && l.Tok[i + 1] != "*") {
    src.Pat = PatternRef(l.Tok[i + 1]);
    if (src.Pat == -2) return {ErrUnknownPattern, i + 1};
  }
  src.Given = true;
  // Stored whole after the checks, replacing an earlier source at the node.
  Net.Nodes[j].Source = src;
  return {};
}

// Applies a status or setting by link type; y counts when the status is ACTIVE. Used by the status
// rows and by the closing word of a valve row.
void TReader::ChangeStatus(int k, TStatus status, double y) {
  TLink &link = Net.Links[k];
  if (link.Type == TLinkType::Pipe || link.Type == TLinkType::GPV) {
    // A pipe or GPV has no numeric setting to change, so ACTIVE leaves it as it was.
    if (status != ACTIVE) link.Status = status;
  } else if (link.Type == TLinkType::Pump) {
    if (status == ACTIVE) {
      link.Kc = y;
      // The number is a speed: 0.8 leaves the pump open at that speed, and 0 closes it.
      status = y == 0.0 ? CLOSED : OPEN;
    } else if (status == OPEN) {
      link.Kc = 1.0;
    } else if (status == CLOSED) {
      link.Kc = 0.0;
    }
    link.Status = status;
  } else if (IsValve(link.Type)) {
    link.Kc = y;
    link.Status = status;
    // The marker replaces the setting of a fixed valve, and ConvertUnits skips it when scaling.
    if (status != ACTIVE) link.Kc = wconst::Missing;
  }
}

TFail TReader::Status(const TLine &l) {
  // Index of the last word, which holds the status or setting; the words before it are one id or
  // the two bounds of a range.
  const int n = int(l.Tok.size()) - 1;
  if (n < 1) return {ErrSyntax, -1};
  TStatus status = ACTIVE;
  double y = 0.0;
  if (MatchWord(l.Tok[n], "OPEN")) status = OPEN;
  else if (MatchWord(l.Tok[n], "CLOSED")) status = CLOSED;
  else if (MatchWord(l.Tok[n], "ACTIVE")) {
    // The program writes a regulating valve's state by name: it keeps
    // regulating with the setting of its row.
    if (n != 1) return {ErrSyntax, -1};
    // Confirms that the link exists and changes nothing.
    const int k = FindLink(l.Tok[0]);
    if (k < 0) return {ErrUnknownLink, 0};
    return {};
  } else {
    // A number leaves the status at ACTIVE, and ChangeStatus takes it as the speed or setting.
    if (!GetFloat(l.Tok[n], y)) return {ErrNumber, n};
    if (y < 0.0) return {ErrLinkValue, n};
  }
  if (n == 1) {
    const int k = FindLink(l.Tok[0]);
    if (k < 0) return {ErrUnknownLink, 0};
    // A check valve sets its own state by flow direction, so naming one here is an error.
    if (Net.Links[k].Type == TLinkType::CVPipe) return {ErrUncontrollable, 0};
    if (Net.Links[k].Type == TLinkType::GPV && status == ACTIVE) return {ErrUncontrollable, 0};
    ChangeStatus(k, status, y);
    return {};
  }
  for (int k = 0; k < Net.Nlinks(); k++)
    if (InIdRange(Net.LinkId(k), l.Tok[0], l.Tok[1])) ChangeStatus(k, status, y);
  return {};
}

TFail TReader::Mixing(const TLine &l) {
  if (l.Tok.size() < 2) return {};
  const int j = FindNode(l.Tok[0]);
  if (j < 0) return {ErrUnknownNode, 0};
  // Mixing applies to tanks, so rows for junctions are passed over, as are reservoirs further
  // down.
  if (j < Net.Njuncs) return {};
  const std::string &m = l.Tok[1];
  TMixModel model;
  if (MatchWord(m, "MIXED")) model = TMixModel::Mixed;
  else if (MatchWord(m, "2COMP")) model = TMixModel::TwoComp;
  else if (MatchWord(m, "FIFO")) model = TMixModel::Fifo;
  else if (MatchWord(m, "LIFO")) model = TMixModel::Lifo;
  else return {ErrKeywordValue, 1};
  double v = 1.0;
  if (model == TMixModel::TwoComp && l.Tok.size() == 3 && !GetFloat(l.Tok[2], v)) return {ErrNumber, 2};
  // A fraction of zero falls back to 1, the same as when none is given.
  if (v == 0.0) v = 1.0;
  TTank &tank = Net.Tanks[j - Net.Njuncs];
  if (tank.IsReservoir()) return {};
  tank.Mix = model;
  tank.V1frac = v;
  return {};
}

// Ties a pump to the junction whose pressure it holds. InitPumps accepts a held pump without a
// head curve, and ConvertUnits scales the pressure stored here.
TFail TReader::Press(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 2) return {ErrSyntax, -1};
  const int k = FindLink(l.Tok[0]);
  TPressHold h;
  // Covers both an unknown link and a link that is not a pump; either one is reported as an
  // unknown pump.
  h.Pump = k >= 0 ? Net.PumpOfLink(k) : -1;
  if (h.Pump < 0) return {ErrUnknownPump, 0};
  h.Node = FindNode(l.Tok[1]);
  if (h.Node < 0) return {ErrUnknownNode, 1};
  if (h.Node >= Net.Njuncs) return {ErrHoldAtTank, 1};
  // Words 3 and 4: the pressure, and a pattern whose multipliers are the
  // pressures (the pressure is then left aside). The heat text (it has no
  // [TANKS] section) writes the pattern's own id, without its letter, in
  // place of the pressure.
  if (n > 3) {
    h.Pat = PatternRef(l.Tok[3]);
    if (h.Pat == -2) return {ErrUnknownPattern, 3};
  } else if (n > 2) {
    const std::string &w = l.Tok[2];
    // With no tanks section seen, "3" is first looked up as pattern "P3" and read as a pressure of
    // 3 if there is none. This depends on a tanks section coming before these rows.
    const int heatPat = Seen[S_TANKS] ? -1 : Net.FindPattern("P" + w);
    if (heatPat >= 0) {
      h.Pat = heatPat;
    } else if (!GetFloat(w, h.Pressure)) {
      h.Pat = PatternRef(w);
      if (h.Pat == -2) return {ErrUnknownPattern, 2};
    }
  }
  // The pattern supplies the pressures itself, so a leftover number must not remain beside it.
  if (h.Pat >= 0) h.Pressure = 0.0;
  TPump &pump = Net.Pumps[h.Pump];
  if (pump.Hold >= 0) {
    Net.PressHolds[pump.Hold] = h;  // a later row of the same pump replaces the earlier one
  } else {
    // Taken before the push, so the size equals the index of the new entry. Hold must stay a valid
    // index into PressHolds, or negative for none.
    pump.Hold = int(Net.PressHolds.size());
    Net.PressHolds.push_back(h);
  }
  return {};
}

}  // namespace winput
