// Option rows of the input text: [OPTIONS], [TIMES], [ENERGY], [REACTIONS]
// and the program's row in [END].

#include "InputSections.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace winput {

// Turns the already split rows of four option sections, and the program's own row after [END],
// into fields of Net: global options, times, and coefficients of single pumps, tanks and links.
// TReader::Parse calls these handlers in the second pass, when CreateObjects has already numbered
// the elements, so ids can be looked up wherever their sections stand. A handler returns an empty
// TFail on success, otherwise a code and the index of the offending word, with -1 for the row as a
// whole. Rows act in text order, so a later row overwrites an earlier one. An options row goes to
// OptionChoice first and reaches OptionValue only if left unmatched there.
TFail TReader::Energy(const TLine &l) {
  const int n = int(l.Tok.size());
  // The program writes its global rows also when the value is empty: the
  // keywords alone keep the default.
  if (n == 2 && (MatchWord(l.Tok[0], "GLOB") || MatchWord(l.Tok[0], "DEMAN"))) return {};
  if (n < 3) return {ErrSyntax, -1};
  double y;
  if (MatchWord(l.Tok[0], "DEMAN")) {
    if (!GetFloat(l.Tok[2], y)) return {ErrNumber, 2};
    if (y < 0.0) return {ErrKeywordValue, 2};
    Net.Opt.Dcost = y;
    return {};
  }
  // -1 stands for the global row; the branches below use it to choose between Net.Opt and one
  // entry of Net.Pumps.
  int pump = -1;
  if (MatchWord(l.Tok[0], "PUMP")) {
    if (n < 4) return {ErrSyntax, -1};
    const int k = FindLink(l.Tok[1]);
    // FindLink numbers all links together, so the type is tested before LinkPump turns the link
    // number into an index of Net.Pumps; for other links LinkPump holds -1.
    if (k < 0 || Net.Links[k].Type != TLinkType::Pump) return {ErrUnknownPump, 1};
    pump = Net.LinkPump[k];
  } else if (!MatchWord(l.Tok[0], "GLOB")) {
    return {ErrKeywordValue, 0};
  }
  // Counting from the end lets one code path serve both forms: "GLOBAL PRICE 0.1" has its key at
  // word 1, "PUMP P1 PRICE 0.1" at word 2.
  const std::string &key = l.Tok[n - 2], &val = l.Tok[n - 1];
  if (MatchWord(key, "PRICE")) {
    if (!GetFloat(val, y)) return {ErrNumber, n - 1};
    if (y < 0.0) return {ErrEnergyData, n - 1};
    if (pump < 0) Net.Opt.Ecost = y;
    else Net.Pumps[pump].Ecost = y;
    return {};
  }
  if (MatchWord(key, "PATT")) {
    int p = PatternRef(val);
    // Only -2 means an unknown pattern here; whatever else PatternRef returns is stored as it is.
    if (p == -2) return {ErrUnknownPattern, n - 1};
    if (pump < 0) Net.Opt.Epat = p;
    else Net.Pumps[pump].Epat = p;
    return {};
  }
  if (MatchWord(key, "EFFI")) {
    // The same keyword takes two kinds of value: a positive number for the global row, the id of a
    // curve for a single pump.
    if (pump < 0) {
      if (!GetFloat(val, y)) return {ErrNumber, n - 1};
      if (y <= 0.0) return {ErrEnergyData, n - 1};
      Net.Opt.Epump = y;
    } else {
      int c = Net.FindCurve(val);
      if (c < 0) return {ErrUnknownCurve, n - 1};
      Net.Pumps[pump].Ecurve = c;
    }
    return {};
  }
  return {ErrSyntax, -1};
}

// The value is the last word of the row and is parsed before the keyword is looked at, so a bad
// number is reported even when the first word is unknown too. Rows of fewer than three words are
// passed over without an error.
TFail TReader::Reaction(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 3) return {};
  double y;
  if (!GetFloat(l.Tok[n - 1], y)) return {ErrNumber, n - 1};
  TOptions &o = Net.Opt;
  const std::string &w = l.Tok[0];
  if (MatchWord(w, "ORDER")) {
    if (MatchWord(l.Tok[1], "WALL")) {
      if (y != 0.0 && y != 1.0) return {ErrKeywordValue, n - 1};
      o.WallOrder = y;
    } else if (MatchWord(l.Tok[1], "BULK")) {
      o.BulkOrder = y;
    } else if (MatchWord(l.Tok[1], "TANK")) {
      o.TankOrder = y;
    } else {
      return {ErrKeywordValue, 1};
    }
    return {};
  }
  if (MatchWord(w, "ROUG")) { o.Rfactor = y; return {}; }
  if (MatchWord(w, "LIMIT")) { o.Climit = y; return {}; }
  if (MatchWord(w, "GLOB")) {
    if (MatchWord(l.Tok[1], "BULK")) o.Kbulk = y;
    else if (MatchWord(l.Tok[1], "WALL")) o.Kwall = y;
    else return {ErrKeywordValue, 1};
    return {};
  }
  const bool bulk = MatchWord(w, "BULK"), wall = MatchWord(w, "WALL");
  if (MatchWord(w, "TANK")) {
    if (n == 3) {
      const int j = FindNode(l.Tok[1]);
      // Tanks follow the junctions in node numbering: with 10 junctions, node 12 is Tanks[2]. The
      // comparison also drops a negative result and a junction's id, so such a row has no effect
      // and raises no error.
      if (j >= Net.Njuncs) Net.Tanks[j - Net.Njuncs].Kb = y;
      return {};
    }
    // With more than three words, words 1 and 2 bound a range of ids, and each tank whose id falls
    // in it gets the value.
    for (int j = Net.Njuncs; j < Net.Nnodes(); j++)
      if (InIdRange(Net.NodeId(j), l.Tok[1], l.Tok[2])) Net.Tanks[j - Net.Njuncs].Kb = y;
    return {};
  }
  if (!bulk && !wall) return {ErrKeywordValue, 0};
  auto set = [&](TLink &link) { (bulk ? link.Kb : link.Kw) = y; };
  if (n == 3) {
    const int k = FindLink(l.Tok[1]);
    // An unknown link id is ignored, as for tanks above.
    if (k >= 0) set(Net.Links[k]);
    return {};
  }
  for (int k = 0; k < Net.Nlinks(); k++)
    if (InIdRange(Net.LinkId(k), l.Tok[1], l.Tok[2])) set(Net.Links[k]);
  return {};
}

// Here n is the index of the last word, not the number of words; that word is the value or its
// unit.
TFail TReader::Time(const TLine &l) {
  const int n = int(l.Tok.size()) - 1;
  if (n < 1) return {ErrSyntax, -1};
  TTimes &t = Net.Times;
  // The statistic is checked against the accepted words but not stored.
  if (MatchWord(l.Tok[0], "STAT")) {
    const std::string &w = l.Tok[n];
    if (MatchWord(w, "NONE") || MatchWord(w, "NO") || MatchWord(w, "AVERAGE") ||
        MatchWord(w, "MINIMUM") || MatchWord(w, "MAXIMUM") || MatchWord(w, "RANGE"))
      return {};
    return {ErrKeywordValue, n};
  }
  double y;
  // A plain number counts as hours. Otherwise the last word is tried alone as a time, and then as
  // the unit of the word before it; a negative result from HoursOf means it could not be read.
  if (!GetFloat(l.Tok[n], y)) {
    y = HoursOf(l.Tok[n], "");
    if (y < 0.0) {
      y = HoursOf(l.Tok[n - 1], l.Tok[n]);
      if (y < 0.0) return {ErrKeywordValue, n - 1};
    }
  }
  // Adding 0.5 before the cast rounds to the nearest second: 1.5 hours give 5400.5 and so 5400.
  // The negated comparison below also refuses NaN, and the bound keeps large values within a
  // 32-bit long.
  const double secs = 3600.0 * y + 0.5;
  if (!(secs < 2.0e9)) return {ErrKeywordValue, n};
  const long s = long(secs);
  const std::string &w = l.Tok[0];
  if (MatchWord(w, "DURA")) t.Dur = s;
  else if (MatchWord(w, "HYDR")) t.Hstep = s;
  else if (MatchWord(w, "QUAL")) t.Qstep = s;
  else if (MatchWord(w, "RULE")) t.Rulestep = s;
  else if (MatchWord(w, "MINI")) return {};
  else if (MatchWord(w, "PATT")) {
    // With n of 1 the second word would be the value itself, so the word that selects step or
    // start would be absent.
    if (n < 2) return {ErrSyntax, -1};
    if (MatchWord(l.Tok[1], "TIME")) t.Pstep = s;
    else if (MatchWord(l.Tok[1], "STAR")) t.Pstart = s;
    else return {ErrKeywordValue, 1};
  } else if (MatchWord(w, "REPO")) {
    if (n < 2) return {ErrSyntax, -1};
    if (MatchWord(l.Tok[1], "TIME")) t.Rstep = s;
    else if (MatchWord(l.Tok[1], "STAR")) t.Rstart = s;
    else return {ErrKeywordValue, 1};
  } else if (MatchWord(w, "STAR")) {
    // The start is kept as a time of day; whole days are dropped.
    t.Tstart = s % wconst::SecPerDay;
  } else {
    return {ErrKeywordValue, 0};
  }
  return {};
}

// Once matched is set, the result of OptionChoice is final, errors included; OptionValue must not
// see the row again.
TFail TReader::Option(const TLine &l) {
  bool matched = false;
  TFail f = OptionChoice(l, matched);
  if (matched) return f;
  return OptionValue(l);
}

// Handles options whose value is a word, and a few numeric ones. CreateObjects also calls it ahead
// of the second pass for unit and head loss rows and drops the result, so those rows run twice and
// their errors are reported the second time. A keyword without its value mostly keeps the default.
TFail TReader::OptionChoice(const TLine &l, bool &matched) {
  TOptions &o = Net.Opt;
  const int n = int(l.Tok.size()) - 1;
  const std::string &w = l.Tok[0];
  matched = true;
  // A yes/no choice: a name of the choice, or its number (0 = no).
  auto yesNo = [&](bool &flag) -> TFail {
    if (n < 1) return {};
    const std::string &v = l.Tok[1];
    double x = 0.0;
    // Text that is neither a yes word nor a nonzero number clears the flag without an error.
    flag = MatchWord(v, "YES") || MatchWord(v, "TRUE") || v == "Да" || v == "да" || v == "ДА" ||
           (GetFloat(v, x) && x != 0.0);
    return {};
  };
  if (MatchWord(w, "UNIT")) {
    if (n < 1) return {};
    const std::string &u = l.Tok[1];
    static const std::pair<const char *, TFlowUnits> units[] = {
      {"CFS", TFlowUnits::CFS}, {"GPM", TFlowUnits::GPM}, {"AFD", TFlowUnits::AFD},
      {"MGD", TFlowUnits::MGD}, {"IMGD", TFlowUnits::IMGD}, {"LPS", TFlowUnits::LPS},
      {"LPM", TFlowUnits::LPM}, {"CMH", TFlowUnits::CMH}, {"CMD", TFlowUnits::CMD},
      {"MLD", TFlowUnits::MLD}, {"CMS", TFlowUnits::CMS}, {"SI", TFlowUnits::LPS}};
    for (auto &[key, value] : units)
      if (MatchWord(u, key)) {
        o.FlowUnits = value;
        // This relies on the order of TFlowUnits: LPS and the values after it count as metric, so
        // a new unit must be placed on the right side of LPS.
        o.SiUnits = value >= TFlowUnits::LPS;
        return {};
      }
    return {ErrKeywordValue, 1};
  }
  if (MatchWord(w, "PRES")) {
    if (n < 1) return {};
    // "PRESSURE EXPONENT" shares its first word with the pressure unit and is left to OptionValue.
    if (MatchWord(l.Tok[1], "EXPO")) { matched = false; return {}; }
    if (MatchWord(l.Tok[1], "PSI")) o.PressUnits = TPressUnits::PSI;
    else if (MatchWord(l.Tok[1], "KPA")) o.PressUnits = TPressUnits::KPA;
    else if (MatchWord(l.Tok[1], "METERS")) o.PressUnits = TPressUnits::Meters;
    else if (MatchWord(l.Tok[1], "BAR")) o.PressUnits = TPressUnits::Bar;
    else if (MatchWord(l.Tok[1], "FEET")) o.PressUnits = TPressUnits::Feet;
    else return {ErrKeywordValue, 1};
    return {};
  }
  if (MatchWord(w, "HEADL")) {
    if (n < 1) return {};
    if (MatchWord(l.Tok[1], "H-W")) o.Formula = THeadLoss::HW;
    else if (MatchWord(l.Tok[1], "D-W")) o.Formula = THeadLoss::DW;
    else if (MatchWord(l.Tok[1], "C-M")) o.Formula = THeadLoss::CM;
    else return {ErrKeywordValue, 1};
    return {};
  }
  if (MatchWord(w, "HYDR")) {
    if (n < 2) return {};
    if (!MatchWord(l.Tok[1], "USE") && !MatchWord(l.Tok[1], "SAVE")) return {ErrKeywordValue, 1};
    return {};
  }
  if (MatchWord(w, "QUAL")) {
    if (n < 1) return {};
    const std::string &q = l.Tok[1];
    // A word outside the four keywords is taken as the name of a substance and selects Chem.
    if (MatchWord(q, "NONE")) o.Qual = TQualType::None;
    else if (MatchWord(q, "CHEM")) o.Qual = TQualType::Chem;
    else if (MatchWord(q, "AGE")) o.Qual = TQualType::Age;
    else if (MatchWord(q, "TRACE")) o.Qual = TQualType::Trace;
    else o.Qual = TQualType::Chem;
    if (o.Qual == TQualType::Trace) {
      if (n < 2) return {ErrSyntax, -1};
      o.TraceNode = FindNode(l.Tok[2]);
      // Hydraulics do not need the trace: a missing node only leaves the
      // quality uncomputed.
      if (o.TraceNode < 0) {
        o.Qual = TQualType::None;
        return WarningAt(TInputWarning::NoTraceNode, 2);
      }
    }
    return {};
  }
  if (MatchWord(w, "MAP") || MatchWord(w, "VERI")) return {};
  if (MatchWord(w, "UNBA")) {
    if (n < 1) return {};
    // ExtraIter is -1 for stop and otherwise a count: "CONTINUE 10" gives 10, while a missing or
    // out-of-range count leaves 0. The upper bound keeps the conversion to int defined.
    if (MatchWord(l.Tok[1], "STOP")) o.ExtraIter = -1;
    else if (MatchWord(l.Tok[1], "CONT")) {
      o.ExtraIter = 0;
      double x;
      if (n >= 2 && GetFloat(l.Tok[2], x) && x > 0.0 && x < 1.0e6) o.ExtraIter = int(x);
    } else return {ErrKeywordValue, 1};
    return {};
  }
  if (MatchWord(w, "PATT")) {
    if (n >= 1) {
      o.DefPatId = l.Tok[1];
      o.DefPatGiven = true;
    }
    return {};
  }
  if (MatchWord(w, "DEMA")) {
    if (n < 2) return {};
    // Other DEMAND rows, such as the multiplier, are numeric and go on to OptionValue.
    if (!MatchWord(l.Tok[1], "MODEL")) { matched = false; return {}; }
    const std::string &m = l.Tok[2];
    if (MatchWord(m, "DDA") || MatchWord(m, "DD")) o.DemandModel = TDemandModel::DDA;
    else if (MatchWord(m, "PDA") || MatchWord(m, "PDD")) o.DemandModel = TDemandModel::PDA;
    else return {ErrKeywordValue, 2};
    return {};
  }
  if (MatchWord(w, "BACKFLOW")) {
    if (n < 2) return {};
    // OptionValue does not know this keyword, so any other second word ends in the UnknownOption
    // warning.
    if (!MatchWord(l.Tok[1], "ALLOWED")) { matched = false; return {}; }
    if (MatchWord(l.Tok[2], "YES")) o.EmitBackflow = true;
    else if (MatchWord(l.Tok[2], "NO")) o.EmitBackflow = false;
    else return {ErrKeywordValue, 2};
    return {};
  }
  // Words of this program's own; later versions act on them.
  if (MatchWord(w, "SMOOTHPATTERN")) return yesNo(o.SmoothPattern);
  if (MatchWord(w, "ALLOWPUMPREV")) return yesNo(o.AllowPumpRev);
  if (MatchWord(w, "OVERDEMAND")) return yesNo(o.Overdemand);
  auto number = [&](double &v) -> TFail {
    if (n < 1) return {};
    if (!GetFloat(l.Tok[1], v)) return {ErrNumber, 1};
    return {};
  };
  if (MatchWord(w, "MINSTEPFREQ")) return number(o.MinStepFreq);
  if (MatchWord(w, "PRECPRESS")) return number(o.PrecPress);
  if (MatchWord(w, "PUMPMININP")) return number(o.PumpMinInp);
  matched = false;
  return {};
}

TFail TReader::OptionValue(const TLine &l) {
  TOptions &o = Net.Opt;
  const int n = int(l.Tok.size()) - 1;
  const std::string &w = l.Tok[0];
  if (MatchWord(w, "SEGM")) return {};
  // A key tested further down must also stand in this list, or its row ends in the warning below
  // before reaching its branch.
  static const char *const known[] = {
    "TOLER", "DIFF", "DAMPLIMIT", "FLOWCHANGE", "HEADERROR", "MINI", "REQU", "PRES", "VISC",
    "SPEC", "TRIAL", "ACCU", "HTOL", "QTOL", "RQTOL", "CHECKFREQ", "MAXCHECK", "EMIT", "DEMA"};
  bool isKnown = false;
  for (const char *key : known) isKnown = isKnown || MatchWord(w, key);
  // Keys of other programs and later versions are passed over.
  if (!isKnown) return WarningAt(TInputWarning::UnknownOption, 0);
  // Index of the value: "VISCOSITY 1.0" has it at word 1, "SPECIFIC GRAVITY 0.998" at word 2.
  int nvalue = 1;
  if (MatchWord(w, "SPEC") || MatchWord(w, "EMIT") || MatchWord(w, "DEMA") ||
      MatchWord(w, "MINI") || MatchWord(w, "REQU") || MatchWord(w, "PRES"))
    nvalue = 2;
  if (n < nvalue) return {};
  double y;
  if (!GetFloat(l.Tok[nvalue], y)) return {ErrNumber, nvalue};
  if (MatchWord(w, "TOLER") || MatchWord(w, "DIFF")) {
    if (y < 0.0) return {ErrKeywordValue, nvalue};
    if (MatchWord(w, "DIFF")) o.Diffus = y;
    else o.Ctol = y;
    return {};
  }
  if (MatchWord(w, "DAMPLIMIT")) { o.DampLimit = y; return {}; }
  if (MatchWord(w, "FLOWCHANGE")) {
    if (y < 0.0) return {ErrKeywordValue, nvalue};
    o.FlowChangeLimit = y;
    return {};
  }
  if (MatchWord(w, "HEADERROR")) {
    if (y < 0.0) return {ErrKeywordValue, nvalue};
    o.HeadErrorLimit = y;
    return {};
  }
  if (MatchWord(w, "MINI")) {
    if (y < 0.0) return {ErrKeywordValue, nvalue};
    // Preq must stay at least MinPDiff above Pmin. A Preq equal to MinPDiff itself counts as not
    // yet chosen and moves along: a minimum of 20 makes it 20 + MinPDiff. Any other Preq stays,
    // and a minimum too close to it is refused.
    if (o.Preq == wconst::MinPDiff) o.Preq = y + wconst::MinPDiff;
    else if (o.Preq - y < wconst::MinPDiff) return {ErrPressureLimits, nvalue};
    o.Pmin = y;
    return {};
  }
  if (MatchWord(w, "REQU")) {
    if (y < 0.0) return {ErrKeywordValue, nvalue};
    // The same gap is checked from the other side, so the two rows may come in either order.
    if (y - o.Pmin < wconst::MinPDiff) return {ErrPressureLimits, nvalue};
    o.Preq = y;
    return {};
  }
  if (MatchWord(w, "PRES")) {
    if (y < 0.0) return {ErrKeywordValue, nvalue};
    o.Pexp = y;
    return {};
  }
  // The remaining keys need a value above zero; the emitter branch divides by it.
  if (y <= 0.0) return {ErrKeywordValue, nvalue};
  // Counts are truncated and capped at 1000000 before the conversion to int can overflow. Accuracy
  // is clamped instead of refused: 5 becomes 0.1. An emitter exponent is stored as its reciprocal,
  // so 0.5 gives a Qexp of 2.
  if (MatchWord(w, "VISC")) o.Viscos = y;
  else if (MatchWord(w, "SPEC")) o.SpGrav = y;
  else if (MatchWord(w, "TRIAL")) o.MaxIter = y < 1.0e6 ? int(y) : 1000000;
  else if (MatchWord(w, "ACCU")) o.Hacc = std::min(std::max(y, 1.0e-5), 1.0e-1);
  else if (MatchWord(w, "HTOL")) o.Htol = y;
  else if (MatchWord(w, "QTOL")) o.Qtol = y;
  else if (MatchWord(w, "RQTOL")) {
    if (y >= 1.0) return {ErrKeywordValue, nvalue};
    o.RQtol = y;
  } else if (MatchWord(w, "CHECKFREQ")) o.CheckFreq = y < 1.0e6 ? int(y) : 1000000;
  else if (MatchWord(w, "MAXCHECK")) o.MaxCheck = y < 1.0e6 ? int(y) : 1000000;
  else if (MatchWord(w, "EMIT")) o.Qexp = 1.0 / y;
  else if (MatchWord(w, "DEMA")) o.Dmult = y;
  return {};
}

// Parse sends each non-blank row after the [END] header here, and rows with another first word are
// ignored.
TFail TReader::End(const TLine &l) {
  // "HDSM=" and its value, written as one or two words.
  const std::string &w = l.Tok[0];
  if (!MatchWord(w, "HDSM=")) return {};
  Net.Opt.HasHdsmRow = true;
  // Five is the length of "HDSM=": "HDSM=1" leaves "1", while "HDSM= 1" leaves nothing and the
  // next word is used.
  std::string value = w.substr(5);
  if (value.empty() && l.Tok.size() > 1) value = l.Tok[1];
  // The program stores the switch as "1" (on) or any other text (off).
  Net.Opt.Hdsm = value == "1";
  return {};
}

}  // namespace winput
