// Sections read: the thirteen that the program's export writes. Display
// sections are passed over; any other section is refused, since the engine
// would otherwise compute a different model than the text describes.

#include "InputReader.h"

#include "Messages.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>

namespace sewage {

namespace {

constexpr int MaxErrors = 50;  // errors reported before the reader gives up

// Shapes of which standard sizes are named by a code.
bool NamedBySizeCode(TShape shape) {
  return shape == TShape::Arch || shape == TShape::HorizEllipse || shape == TShape::VertEllipse;
}

// Bounds of what an element can have, in m, m², m³/s and m/s. They lie far
// beyond any real sewer, yet keep every product the routing forms finite.
constexpr double MaxElevation = 1e5;   // inverts, stages
constexpr double MaxDepth = 1e4;       // node depths, offsets, pump switch depths
constexpr double MaxArea = 1e10;       // ponded and storage areas
constexpr double MinLength = 1e-3, MaxLength = 1e6;  // conduit lengths
constexpr double MinSize = 1e-4, MaxSize = 1e4;      // cross-section heights and widths
constexpr double MinManning = 1e-5, MaxManning = 10;
constexpr double MaxFlow = 1e6;        // flows and flow limits
constexpr double MaxCoefficient = 1e4; // loss coefficients, side slopes, force main roughness
constexpr double MaxSeepage = 1;       // seepage rate
constexpr double MaxExponent = 10;     // storage shape exponent
constexpr double MaxPowerExponent = 100;
constexpr double MaxCurveValue = 1e10; // curve points, in the input's units
constexpr double MaxFactor = 1e6;      // pattern factors

// Puts items in the order of their rank, keeping the order of appearance
// within a rank, and moves the name index along.
template <class T, class Rank>
void OrderBy(std::vector<T> &items, std::unordered_map<std::string, int> &names, Rank rank) {
  const auto before = [&](const T &a, const T &b) { return rank(a) < rank(b); };
  if (std::is_sorted(items.begin(), items.end(), before)) return;
  std::vector<int> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return before(items[std::size_t(a)], items[std::size_t(b)]); });
  std::vector<int> newIndex(items.size());
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i = 0; i < order.size(); i++) {
    newIndex[std::size_t(order[i])] = int(i);
    sorted.push_back(std::move(items[std::size_t(order[i])]));
  }
  items = std::move(sorted);
  for (auto &entry : names) entry.second = newIndex[std::size_t(entry.second)];
}

std::string LimitText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

enum class TSection {
  Options, Junctions, Outfalls, Storage, Conduits, Pumps, Losses, XSections, Dwf, Curves, Patterns,
  Coordinates, Vertices, Display, None
};

struct TSectionWord {
  const char *Word;
  TSection Section;
};
constexpr TSectionWord SectionWords[] = {
  {"OPTIONS", TSection::Options},     {"JUNCTIONS", TSection::Junctions},
  {"OUTFALLS", TSection::Outfalls},   {"STORAGE", TSection::Storage},
  {"CONDUITS", TSection::Conduits},   {"PUMPS", TSection::Pumps},
  {"LOSSES", TSection::Losses},       {"XSECTIONS", TSection::XSections},
  {"DWF", TSection::Dwf},             {"CURVES", TSection::Curves},
  {"PATTERNS", TSection::Patterns},   {"COORDINATES", TSection::Coordinates},
  {"VERTICES", TSection::Vertices},   {"TITLE", TSection::Display},
  {"REPORT", TSection::Display},      {"TAGS", TSection::Display},
  {"MAP", TSection::Display},         {"LABELS", TSection::Display},
  {"BACKDROP", TSection::Display},    {"SYMBOLS", TSection::Display},
  {"POLYGONS", TSection::Display},    {"PROFILES", TSection::Display},
};

// Length, area, flow and seepage factors from the input's units to m, m², m³/s, m/s.
struct TUnits {
  double Length = 1, Flow = 1, Seep = 0.001 / 3600.0;
};

TUnits UnitsOf(TFlowUnits u) {
  TUnits f;
  const bool us = u == TFlowUnits::CFS || u == TFlowUnits::GPM || u == TFlowUnits::MGD;
  if (us) {
    f.Length = FtToM;
    f.Seep = 0.0254 / 3600.0;
  }
  switch (u) {
  case TFlowUnits::CMS: f.Flow = 1.0; break;
  case TFlowUnits::LPS: f.Flow = 0.001; break;
  case TFlowUnits::MLD: f.Flow = 1000.0 / 86400.0; break;
  case TFlowUnits::CFS: f.Flow = FtToM * FtToM * FtToM; break;
  case TFlowUnits::GPM: f.Flow = 0.003785411784 / 60.0; break;
  case TFlowUnits::MGD: f.Flow = 3785.411784 / 86400.0; break;
  }
  return f;
}

class TReader {
public:
  TReader(TNetwork &net, const std::function<void(const std::string &)> &sink) : Net(net), Sink(sink) {}
  int Read(std::string_view text);

private:
  using TWords = std::vector<std::string>;
  TNetwork &Net;
  const std::function<void(const std::string &)> &Sink;
  std::unordered_map<std::string, int> FNodes, FLinks, FCurves, FPatterns;
  std::string FSectionName;
  const char *FElement = "";  // what the rows of the current section describe
  int FLine = 0;
  int FFirstError = 0;
  int FErrorCount = 0;
  TUnits FUnits;
  // Storage curve names of tabular rows, checked once all curves are read.
  std::vector<std::pair<int, std::string>> FPending;
  // Conduit rows whose roughness is beyond any Manning value, checked once the
  // shapes are known: a force main under dynamic wave leaves it unused.
  struct TRoughRow {
    int Link, Line;
    std::string SectionName;
    TWords Words;
  };
  std::vector<TRoughRow> FRoughRows;

  bool Error(int code, const std::string &word, const std::string &detail = {});
  // v (inside units) within [lo, hi], or above lo when open; otherwise an
  // error naming the element of the row, the quantity and the bounds, in the
  // input's units (scale: inside units per input unit).
  bool Within(const TWords &w, std::size_t i, double v, double lo, double hi, double scale, const char *what,
              bool open = false);
  void Warning(const std::string &text) { Sink(MsgInputWarning(text, FLine, FSectionName)); }
  bool Number(const TWords &w, std::size_t i, double &v, double fallback = 0.0);
  bool NodeRef(const std::string &name, int &node);
  bool Enough(const TWords &w, std::size_t n);
  bool Flag(const std::string &word, bool &flag);

  void NamePass(TSection s, const TWords &w);
  void ReadRow(TSection s, const TWords &w);
  void Option(const TWords &w);
  void Junction(const TWords &w);
  void Outfall(const TWords &w);
  void Storage(const TWords &w);
  void Conduit(const TWords &w);
  void Pump(const TWords &w);
  void Loss(const TWords &w);
  void XSection(const TWords &w);
  bool XSectionInRange(const TWords &w, TShape shape, const double d[4]);
  void Dwf(const TWords &w);
  void CurveRow(const TWords &w);
  void PatternRow(const TWords &w);
  void FinishCurves();
  // Date and time options with their lines: a pair is read once both are known.
  struct TTimeOption {
    std::string Key, Value;
    int Line;
  };
  void FinishOptions();
  std::vector<TTimeOption> FTimes;
  int FStepLine = 0;
  std::string FStepSection;
  bool FRouteStepRow = false;
};

bool TReader::Error(int code, const std::string &word, const std::string &detail) {
  if (!FFirstError) FFirstError = code;
  if (++FErrorCount <= MaxErrors) Sink(MsgInputError(code, word, FLine, FSectionName, detail));
  else if (FErrorCount == MaxErrors + 1) Sink(MsgTooManyErrors());
  return false;
}

bool TReader::Within(const TWords &w, std::size_t i, double v, double lo, double hi, double scale, const char *what,
                     bool open) {
  if ((open ? v > lo : v >= lo) && v <= hi) return true;
  const std::string bounds = (open ? "больше " : "от ") + LimitText(lo / scale) + (open ? " и не больше " : " до ") +
                             LimitText(hi / scale);
  const std::string element = w.empty() ? std::string() : std::string(FElement) + " «" + w[0] + "», ";
  return Error(ErrRange, i < w.size() ? w[i] : LimitText(v / scale), element + what + ": допустимо " + bounds);
}

bool TReader::Enough(const TWords &w, std::size_t n) {
  return w.size() >= n || Error(ErrItems, w.empty() ? std::string() : w[0]);
}

bool TReader::Number(const TWords &w, std::size_t i, double &v, double fallback) {
  if (i >= w.size()) {
    v = fallback;
    return true;
  }
  return ReadNumber(w[i], v) || Error(ErrNumber, w[i]);
}

bool TReader::NodeRef(const std::string &name, int &node) {
  const auto it = FNodes.find(name);
  if (it == FNodes.end()) return Error(ErrNode, name);
  node = it->second;
  return true;
}

bool TReader::Flag(const std::string &word, bool &flag) {
  if (SameWord(word, "YES") || SameWord(word, "TRUE") || word == "1") flag = true;
  else if (SameWord(word, "NO") || SameWord(word, "FALSE") || word == "0") flag = false;
  else return Error(ErrKeyword, word);
  return true;
}

void TReader::NamePass(TSection s, const TWords &w) {
  if (w.empty()) return;
  auto add = [&](std::unordered_map<std::string, int> &names, int index) {
    if (!names.emplace(w[0], index).second) Error(ErrDuplicate, w[0]);
  };
  switch (s) {
  case TSection::Junctions:
  case TSection::Outfalls:
  case TSection::Storage: {
    TNode n;
    n.Name = w[0];
    n.Kind = s == TSection::Junctions ? TNodeKind::Junction
           : s == TSection::Outfalls ? TNodeKind::Outfall : TNodeKind::Storage;
    add(FNodes, int(Net.Nodes.size()));
    Net.Nodes.push_back(std::move(n));
    break;
  }
  case TSection::Conduits:
  case TSection::Pumps: {
    TLink l;
    l.Name = w[0];
    l.Kind = s == TSection::Conduits ? TLinkKind::Conduit : TLinkKind::Pump;
    add(FLinks, int(Net.Links.size()));
    Net.Links.push_back(std::move(l));
    break;
  }
  case TSection::Curves:
    if (!FCurves.count(w[0])) {
      FCurves.emplace(w[0], int(Net.Curves.size()));
      Net.Curves.push_back(TCurve{w[0], TCurveKind::Other, {}, {}});
    }
    break;
  case TSection::Patterns:
    if (!FPatterns.count(w[0])) {
      FPatterns.emplace(w[0], int(Net.Patterns.size()));
      Net.Patterns.push_back(TPattern{w[0], TPatternKind::Hourly, {}});
    }
    break;
  default:
    break;
  }
}

void TReader::ReadRow(TSection s, const TWords &w) {
  switch (s) {
  case TSection::Junctions: case TSection::Dwf: FElement = "узел"; break;
  case TSection::Outfalls: FElement = "выпуск"; break;
  case TSection::Storage: FElement = "накопитель"; break;
  case TSection::Conduits: case TSection::Losses: case TSection::XSections: FElement = "трубопровод"; break;
  case TSection::Pumps: FElement = "насос"; break;
  case TSection::Curves: FElement = "кривая"; break;
  case TSection::Patterns: FElement = "шаблон"; break;
  default: FElement = "элемент"; break;
  }
  switch (s) {
  case TSection::Options: Option(w); break;
  case TSection::Junctions: Junction(w); break;
  case TSection::Outfalls: Outfall(w); break;
  case TSection::Storage: Storage(w); break;
  case TSection::Conduits: Conduit(w); break;
  case TSection::Pumps: Pump(w); break;
  case TSection::Losses: Loss(w); break;
  case TSection::XSections: XSection(w); break;
  case TSection::Dwf: Dwf(w); break;
  case TSection::Curves: CurveRow(w); break;
  case TSection::Patterns: PatternRow(w); break;
  default: break;  // coordinates, vertices and display rows carry nothing for the routing
  }
}

void TReader::Option(const TWords &w) {
  if (!Enough(w, 2)) return;
  const std::string &key = w[0];
  const std::string &value = w[1];
  TOptions &o = Net.Options;
  auto keyword = [&](std::initializer_list<const char *> words, int &index) {
    index = 0;
    for (const char *k : words) {
      if (SameWord(value, k)) return true;
      index++;
    }
    return Error(ErrKeyword, value);
  };
  int i = 0;
  double v = 0;
  if (SameWord(key, "FLOW_UNITS")) {
    if (keyword({"CMS", "LPS", "MLD", "CFS", "GPM", "MGD"}, i)) o.FlowUnits = TFlowUnits(i);
  } else if (SameWord(key, "FLOW_ROUTING")) {
    if (keyword({"STEADY", "KINWAVE", "DYNWAVE"}, i)) o.Routing = TRouting(i);
  } else if (SameWord(key, "INERTIAL_DAMPING")) {
    if (keyword({"NONE", "PARTIAL", "FULL"}, i)) o.Damping = TDamping(i);
  } else if (SameWord(key, "ALLOW_PONDING")) {
    Flag(value, o.AllowPonding);
  } else if (SameWord(key, "MIN_SURFAREA")) {
    if (Number(w, 1, v) && v >= 0) o.MinSurfArea = v;  // scaled once the units are known
  } else if (SameWord(key, "MAX_TRIALS")) {
    if (Number(w, 1, v)) o.MaxTrials = v >= 0 && v < 1000 ? int(v) : 0;
  } else if (SameWord(key, "HEAD_TOLERANCE")) {
    if (Number(w, 1, v)) o.HeadTol = std::max(0.0, v);
  } else if (SameWord(key, "VARIABLE_STEP")) {
    if (Number(w, 1, v)) o.CourantFactor = std::clamp(v, 0.0, 2.0);
  } else if (SameWord(key, "FORCE_MAIN_EQUATION")) {
    if (keyword({"H-W", "D-W"}, i)) o.ForceMainDW = i == 1;
  } else if (SameWord(key, "MINIMUM_STEP")) {
    if (Number(w, 1, v)) o.MinRouteStep = std::max(v, 0.001);
  } else if (SameWord(key, "REPORT_STEP") || SameWord(key, "WET_STEP") || SameWord(key, "DRY_STEP") ||
             SameWord(key, "ROUTING_STEP")) {
    double s = 0;
    // A routing step written as a bare number is in seconds, as SWMM reads it.
    const bool bareSeconds = SameWord(key, "ROUTING_STEP") && value.find(':') == std::string::npos;
    if (!(bareSeconds ? ReadNumber(value, s) : ReadClockStep(value, s)) || !(s > 0)) {
      Error(ErrDate, value);
      return;
    }
    if (SameWord(key, "REPORT_STEP")) o.ReportStep = s;
    else if (SameWord(key, "WET_STEP")) o.WetStep = s;
    else if (SameWord(key, "DRY_STEP")) o.DryStep = s;
    else o.RouteStep = s;
    // The row a shortened routing step is told at: its own, else the wet step's.
    if (SameWord(key, "ROUTING_STEP") || (SameWord(key, "WET_STEP") && !FRouteStepRow))
      FStepLine = FLine, FStepSection = FSectionName, FRouteStepRow = SameWord(key, "ROUTING_STEP");
  } else if (StartsWord(key, "START_") || StartsWord(key, "END_") || StartsWord(key, "REPORT_START_")) {
    FTimes.push_back({key, value, FLine});
  } else {
    Warning("параметр «" + key + "» не используется");
  }
}

void TReader::FinishOptions() {
  TOptions &o = Net.Options;
  bool reportDate = false, reportTime = false;
  for (const auto &[key, value, line] : FTimes) {
    FLine = line;
    double *target = nullptr;
    bool isDate = true;
    if (SameWord(key, "START_DATE")) target = &o.StartDate;
    else if (SameWord(key, "END_DATE")) target = &o.EndDate;
    else if (SameWord(key, "REPORT_START_DATE")) target = &o.ReportStartDate, reportDate = true;
    else if (SameWord(key, "START_TIME")) target = &o.StartTime, isDate = false;
    else if (SameWord(key, "END_TIME")) target = &o.EndTime, isDate = false;
    else if (SameWord(key, "REPORT_START_TIME")) target = &o.ReportStartTime, isDate = false, reportTime = true;
    if (!target) {
      Warning("параметр «" + key + "» не используется");
      continue;
    }
    if (!(isDate ? ReadDate(value, *target) : ReadTimeOfDay(value, *target))) Error(ErrDate, value);
  }
  if (!reportDate) o.ReportStartDate = o.StartDate;
  if (!reportTime && !reportDate) o.ReportStartTime = o.StartTime;
}

void TReader::Junction(const TWords &w) {
  if (!Enough(w, 2)) return;
  TNode &n = Net.Nodes[FNodes.at(w[0])];
  double v[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 1; i <= 5; i++)
    if (!Number(w, i, v[i - 1])) return;
  const double l = FUnits.Length;
  if (!Within(w, 1, v[0] * l, -MaxElevation, MaxElevation, l, "отметка дна") ||
      !Within(w, 2, std::max(0.0, v[1]) * l, 0, MaxDepth, l, "глубина") ||
      !Within(w, 3, std::max(0.0, v[2]) * l, 0, MaxDepth, l, "начальная глубина") ||
      !Within(w, 4, std::max(0.0, v[3]) * l, 0, MaxDepth, l, "глубина подпора") ||
      !Within(w, 5, std::max(0.0, v[4]) * l * l, 0, MaxArea, l * l, "площадь затопления"))
    return;
  n.Invert = v[0] * l;
  n.FullDepth = std::max(0.0, v[1]) * l;
  n.InitDepth = std::max(0.0, v[2]) * l;
  n.SurDepth = std::max(0.0, v[3]) * l;
  n.PondedArea = std::max(0.0, v[4]) * l * l;
}

void TReader::Outfall(const TWords &w) {
  if (!Enough(w, 3)) return;
  TNode &n = Net.Nodes[FNodes.at(w[0])];
  double invert = 0;
  if (!Number(w, 1, invert)) return;
  if (!Within(w, 1, invert * FUnits.Length, -MaxElevation, MaxElevation, FUnits.Length, "отметка дна")) return;
  n.Invert = invert * FUnits.Length;
  std::size_t gate = 3;
  if (SameWord(w[2], "FREE")) n.OutfallKind = TOutfallKind::Free;
  else if (SameWord(w[2], "NORMAL")) n.OutfallKind = TOutfallKind::Normal;
  else if (SameWord(w[2], "FIXED")) {
    n.OutfallKind = TOutfallKind::Fixed;
    double stage = invert;
    if (w.size() >= 5) {
      if (!Number(w, 3, stage)) return;
      if (!Within(w, 3, stage * FUnits.Length, -MaxElevation, MaxElevation, FUnits.Length, "уровень")) return;
      gate = 4;
    } else {
      Warning("для выпуска FIXED не задан уровень, взята отметка дна");
    }
    n.FixedStage = stage * FUnits.Length;
  } else {
    Error(ErrKeyword, w[2]);
    return;
  }
  if (gate < w.size()) Flag(w[gate], n.FlapGate);
}

void TReader::Storage(const TWords &w) {
  if (!Enough(w, 6)) return;
  TNode &n = Net.Nodes[FNodes.at(w[0])];
  double v[3];
  for (std::size_t i = 1; i <= 3; i++)
    if (!Number(w, i, v[i - 1])) return;
  const double l = FUnits.Length;
  if (!Within(w, 1, v[0] * l, -MaxElevation, MaxElevation, l, "отметка дна") ||
      !Within(w, 2, std::max(0.0, v[1]) * l, 0, MaxDepth, l, "глубина") ||
      !Within(w, 3, std::max(0.0, v[2]) * l, 0, MaxDepth, l, "начальная глубина"))
    return;
  n.Invert = v[0] * l;
  n.FullDepth = std::max(0.0, v[1]) * l;
  n.InitDepth = std::max(0.0, v[2]) * l;
  // The program names the word after the shape parameters the ponded area.
  double ponded = 0;
  if (w[4] == "FUNCTIONAL" || SameWord(w[4], "FUNCTIONAL")) {
    double c[3];
    for (std::size_t i = 5; i <= 7; i++)
      if (!Number(w, i, c[i - 5])) return;
    if (!Number(w, 8, ponded)) return;
    if (!Within(w, 5, c[0], 0, MaxArea, 1, "коэффициент площади") ||
        !Within(w, 6, c[1], 0, MaxExponent, 1, "показатель степени") ||
        !Within(w, 7, c[2] * l * l, 0, MaxArea, l * l, "постоянная площадь"))
      return;
    n.Storage.Curve = -1;
    // area = Const + Coeff·d^Expon in the input's units, kept in m².
    n.Storage.Coeff = c[0] * l * l / std::pow(l, c[1]);
    n.Storage.Expon = c[1];
    n.Storage.Const = c[2] * l * l;
  } else if (SameWord(w[4], "TABULAR")) {
    if (!Number(w, 6, ponded)) return;
    FPending.emplace_back(FNodes.at(w[0]), w[5]);
    if (!FCurves.count(w[5])) Error(ErrCurve, w[5]);
  } else {
    Error(ErrKeyword, w[4]);
    return;
  }
  if (!Within(w, w[4] == "FUNCTIONAL" || SameWord(w[4], "FUNCTIONAL") ? 8 : 6, std::max(0.0, ponded) * l * l, 0,
              MaxArea, l * l, "площадь затопления"))
    return;
  n.PondedArea = std::max(0.0, ponded) * l * l;
}

void TReader::Conduit(const TWords &w) {
  if (!Enough(w, 5)) return;
  TLink &k = Net.Links[FLinks.at(w[0])];
  if (!NodeRef(w[1], k.Node1) || !NodeRef(w[2], k.Node2)) return;
  if (k.Node1 == k.Node2) {
    Error(ErrSameNodes, w[0]);
    return;
  }
  double v[6];
  for (std::size_t i = 3; i <= 8; i++)
    if (!Number(w, i, v[i - 3])) return;
  const double l = FUnits.Length, f = FUnits.Flow;
  if (!Within(w, 3, v[0] * l, MinLength, MaxLength, l, "длина") ||
      // The upper bound of the roughness waits for the conduit's shape.
      !Within(w, 4, v[1], MinManning, std::max(MaxManning, v[1]), 1, "коэффициент шероховатости") ||
      !Within(w, 5, v[2] * l, -MaxDepth, MaxDepth, l, "смещение начала") ||
      !Within(w, 6, v[3] * l, -MaxDepth, MaxDepth, l, "смещение конца") ||
      !Within(w, 7, v[4] * f, -MaxFlow, MaxFlow, f, "начальный расход") ||
      !Within(w, 8, std::max(0.0, v[5]) * f, 0, MaxFlow, f, "предельный расход"))
    return;
  // A model keeps one roughness for a force main, its Hazen-Williams C or
  // Darcy-Weisbach height, and writes that here too.
  if (v[1] > MaxManning) FRoughRows.push_back({FLinks.at(w[0]), FLine, FSectionName, w});
  k.Length = v[0] * l;
  k.Roughness = v[1];
  // An end below its node's bottom is taken at the bottom: the node holds
  // no water below it, and routing from there would take water the run
  // never had.
  for (int end = 0; end < 2; end++) {
    double &offset = end ? k.Offset2 : k.Offset1;
    offset = v[2 + end] * l;
    if (offset >= 0) continue;
    if (offset < -MinDrop)
      Warning(std::string(end ? "конец" : "начало") + " звена «" + w[0] + "» ниже дна узла, смещение взято равным 0");
    offset = 0;
  }
  k.Q0 = v[4] * FUnits.Flow;
  k.QLimit = std::max(0.0, v[5]) * FUnits.Flow;
}

void TReader::Pump(const TWords &w) {
  if (!Enough(w, 4)) return;
  TLink &k = Net.Links[FLinks.at(w[0])];
  if (!NodeRef(w[1], k.Node1) || !NodeRef(w[2], k.Node2)) return;
  if (k.Node1 == k.Node2) {
    Error(ErrSameNodes, w[0]);
    return;
  }
  if (w[3] == "*") {
    k.Curve = -1;
    k.PumpKind = TPumpKind::Ideal;
  } else {
    const auto it = FCurves.find(w[3]);
    if (it == FCurves.end()) {
      Error(ErrCurve, w[3]);
      return;
    }
    k.Curve = it->second;
  }
  if (w.size() > 4) {
    if (SameWord(w[4], "ON")) k.InitOn = true;
    else if (SameWord(w[4], "OFF")) k.InitOn = false;
    else Error(ErrKeyword, w[4]);
  }
  double on = 0, off = 0;
  if (!Number(w, 5, on) || !Number(w, 6, off)) return;
  if (!Within(w, 5, std::max(0.0, on) * FUnits.Length, 0, MaxDepth, FUnits.Length, "глубина включения") ||
      !Within(w, 6, std::max(0.0, off) * FUnits.Length, 0, MaxDepth, FUnits.Length, "глубина отключения"))
    return;
  k.StartDepth = std::max(0.0, on) * FUnits.Length;
  k.StopDepth = std::max(0.0, off) * FUnits.Length;
}

void TReader::Loss(const TWords &w) {
  if (!Enough(w, 2)) return;
  const auto it = FLinks.find(w[0]);
  if (it == FLinks.end()) {
    Error(ErrLink, w[0]);
    return;
  }
  TLink &k = Net.Links[it->second];
  double v[3];
  for (std::size_t i = 1; i <= 3; i++)
    if (!Number(w, i, v[i - 1])) return;
  for (std::size_t i = 1; i <= 3; i++)
    if (!Within(w, i, std::max(0.0, v[i - 1]), 0, MaxCoefficient, 1, "коэффициент местных потерь")) return;
  k.LossInlet = std::max(0.0, v[0]);
  k.LossOutlet = std::max(0.0, v[1]);
  k.LossAvg = std::max(0.0, v[2]);
  if (w.size() > 4 && !Flag(w[4], k.FlapGate)) return;
  double seep = 0;
  if (!Number(w, 5, seep)) return;
  if (!Within(w, 5, std::max(0.0, seep) * FUnits.Seep, 0, MaxSeepage, FUnits.Seep, "скорость фильтрации")) return;
  k.SeepRate = std::max(0.0, seep) * FUnits.Seep;
}

void TReader::XSection(const TWords &w) {
  if (!Enough(w, 3)) return;
  const auto it = FLinks.find(w[0]);
  if (it == FLinks.end()) {
    Error(ErrLink, w[0]);
    return;
  }
  TLink &k = Net.Links[it->second];
  TShape shape;
  if (!ShapeOf(w[1], shape)) {
    Error(ErrKeyword, w[1]);
    return;
  }
  double d[4] = {0, 0, 0, 0};
  for (std::size_t i = 2; i <= 5; i++)
    if (!Number(w, i, d[i - 2])) return;
  // A standard arch or elliptical pipe is named by its size code: in the
  // third place, or in the first when no width is given.
  const bool sized = NamedBySizeCode(shape);
  if (sized && d[1] == 0) d[2] = d[0];
  for (int i = 0; i < 4; i++) {
    // The FORCE_MAIN roughness, the POWER exponent, a size code and the
    // sides of an open rectangle left out of its wetted perimeter are no
    // lengths; the side slopes of a trapezoid are ratios.
    const bool length = !(shape == TShape::ForceMain && i == 1) && !(shape == TShape::Power && i == 2) &&
                        !(shape == TShape::Trapezoidal && i >= 2) && !(sized && i == 2) &&
                        !(shape == TShape::RectOpen && i == 2);
    if (length) d[i] *= FUnits.Length;
  }
  if (!XSectionInRange(w, shape, d)) return;
  double barrels = 1;
  if (!Number(w, 6, barrels, 1.0)) return;
  if (!(barrels >= 1 && barrels < 1000)) {
    Error(ErrNumber, w[6]);
    return;
  }
  k.Barrels = int(barrels);
  const std::string problem = k.XSect.Setup(shape, d);
  if (!problem.empty()) Error(ErrXSect, w[0] + ": " + problem);
}

bool TReader::XSectionInRange(const TWords &w, TShape shape, const double d[4]) {
  const double l = FUnits.Length;
  const bool sizeCode = NamedBySizeCode(shape) && d[2] > 0;
  if (!sizeCode && !Within(w, 2, d[0], MinSize, MaxSize, l, "высота сечения")) return false;
  switch (shape) {
  case TShape::ForceMain:
    return Within(w, 3, d[1], 0, MaxCoefficient, 1, "шероховатость напорного сечения", true);
  case TShape::FilledCircular:
    return Within(w, 3, d[1], 0, MaxSize, l, "высота заполнения");
  case TShape::Trapezoidal:
    return Within(w, 3, d[1], 0, MaxSize, l, "ширина по дну") &&
           Within(w, 4, d[2], 0, MaxCoefficient, 1, "заложение откоса") &&
           Within(w, 5, d[3], 0, MaxCoefficient, 1, "заложение откоса");
  case TShape::Power:
    return Within(w, 3, d[1], MinSize, MaxSize, l, "ширина сечения") &&
           Within(w, 4, d[2], 0, MaxPowerExponent, 1, "показатель степени", true);
  case TShape::RectClosed: case TShape::RectOpen: case TShape::Triangular: case TShape::Parabolic:
    return Within(w, 3, d[1], MinSize, MaxSize, l, "ширина сечения");
  case TShape::RectTriangular:
    return Within(w, 3, d[1], MinSize, MaxSize, l, "ширина сечения") &&
           Within(w, 4, d[2], MinSize, MaxSize, l, "высота треугольного дна");
  case TShape::RectRound: case TShape::ModBasket:
    return Within(w, 3, d[1], MinSize, MaxSize, l, "ширина сечения") &&
           Within(w, 4, d[2], 0, MaxSize, l, "радиус скругления");
  case TShape::Arch: case TShape::HorizEllipse: case TShape::VertEllipse:
    return sizeCode || Within(w, 3, d[1], MinSize, MaxSize, l, "ширина сечения");
  default:
    return true;
  }
}

void TReader::Dwf(const TWords &w) {
  if (!Enough(w, 3)) return;
  int node = -1;
  if (!NodeRef(w[0], node)) return;
  if (!SameWord(w[1], "FLOW")) {
    Warning("качество «" + w[1] + "» не рассчитывается");
    return;
  }
  double avg = 0;
  if (!Number(w, 2, avg)) return;
  // A negative dry-weather flow would draw water out of the sewer.
  if (!Within(w, 2, avg * FUnits.Flow, 0, MaxFlow, FUnits.Flow, "средний расход")) return;
  TNode &n = Net.Nodes[node];
  n.HasDwf = true;
  // A node's row written again replaces the first one whole, patterns too.
  n.Dwf = TDwf();
  n.Dwf.Average = avg * FUnits.Flow;
  for (std::size_t i = 3; i < w.size(); i++) {
    if (w[i].empty()) continue;
    const auto it = FPatterns.find(w[i]);
    if (it == FPatterns.end()) {
      Error(ErrPattern, w[i]);
      continue;
    }
    n.Dwf.Patterns[int(Net.Patterns[it->second].Kind)] = it->second;
  }
}

void TReader::CurveRow(const TWords &w) {
  if (!Enough(w, 2)) return;
  TCurve &c = Net.Curves[FCurves.at(w[0])];
  std::size_t first = 1;
  std::string type = w[1];
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
  if (StartsWord(type, "PUMP") || type == "SHAPE" || type == "STORAGE") {
    first = 2;
    if (type == "STORAGE") c.Kind = TCurveKind::Storage;
    else if (type == "SHAPE") c.Kind = TCurveKind::Shape;
    else if (type == "PUMP1") c.Kind = TCurveKind::Pump1;
    else if (type == "PUMP2") c.Kind = TCurveKind::Pump2;
    else if (type == "PUMP3") c.Kind = TCurveKind::Pump3;
    else if (type == "PUMP4") c.Kind = TCurveKind::Pump4;
    else {
      Error(ErrKeyword, w[1]);
      return;
    }
    // The type may stand alone, its points on the rows after it.
    if (w.size() == 2) return;
  }
  // A row holds one point or several, each an x and a y.
  if (w.size() == first || (w.size() - first) % 2 != 0) {
    Error(ErrItems, w[0]);
    return;
  }
  for (std::size_t i = first; i < w.size(); i += 2) {
    double x = 0, y = 0;
    if (!Number(w, i, x) || !Number(w, i + 1, y)) return;
    if (!Within(w, i, x, -MaxCurveValue, MaxCurveValue, 1, "значение x") ||
        !Within(w, i + 1, y, -MaxCurveValue, MaxCurveValue, 1, "значение y"))
      return;
    if (!c.X.empty() && !(x > c.X.back())) {
      Error(ErrCurveOrder, w[0]);
      return;
    }
    c.X.push_back(x);
    c.Y.push_back(y);
  }
}

void TReader::PatternRow(const TWords &w) {
  if (!Enough(w, 2)) return;
  TPattern &p = Net.Patterns[FPatterns.at(w[0])];
  std::size_t first = 1;
  static constexpr const char *Kinds[] = {"MONTHLY", "DAILY", "HOURLY", "WEEKEND"};
  bool typed = false;
  for (int i = 0; i < 4; i++)
    if (SameWord(w[1], Kinds[i])) {
      p.Kind = TPatternKind(i);
      typed = true;
    }
  if (typed) {
    first = 2;
  } else if (p.Factors.empty()) {
    Error(ErrKeyword, w[1]);
    return;
  }
  for (std::size_t i = first; i < w.size(); i++) {
    double f = 0;
    if (!Number(w, i, f) || !Within(w, i, f, 0, MaxFactor, 1, "множитель")) return;
    p.Factors.push_back(f);
  }
}

void TReader::FinishCurves() {
  for (const auto &[node, name] : FPending) {
    const auto it = FCurves.find(name);
    if (it != FCurves.end()) Net.Nodes[node].Storage.Curve = it->second;
  }
  // Storage curves are kept in m and m²; pump curves stay in input units
  // and are scaled where they are read.
  for (TCurve &c : Net.Curves) {
    if (c.Kind != TCurveKind::Storage) continue;
    for (double &x : c.X) x *= FUnits.Length;
    for (double &y : c.Y) y *= FUnits.Length * FUnits.Length;
  }
}

int TReader::Read(std::string_view text) {
  std::vector<std::pair<TSection, TWords>> rows;
  std::vector<int> lines;
  std::vector<std::string> sectionNames;
  std::vector<int> sectionOf;
  TWords words;
  TSection section = TSection::None;
  std::size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    FLine = ++line;
    SplitWords(raw, words);
    if (words.empty()) continue;
    if (words[0].front() == '[') {
      std::string name = words[0].substr(1);
      if (!name.empty() && name.back() == ']') name.pop_back();
      FSectionName = name;
      section = TSection::None;
      for (const TSectionWord &s : SectionWords)
        if (SameWord(name, s.Word)) section = s.Section;
      if (section == TSection::None) {
        // Refused outright: whatever follows belongs to a model the engine cannot compute.
        Error(ErrSection, "[" + name + "]");
        return FFirstError;
      }
      sectionNames.push_back(name);
      continue;
    }
    if (section == TSection::None) {
      Error(ErrNoSection, words[0]);
      continue;
    }
    if (section == TSection::Display) continue;
    NamePass(section, words);
    rows.emplace_back(section, words);
    lines.push_back(line);
    sectionOf.push_back(int(sectionNames.size()) - 1);
  }
  // Elements are numbered as the counts list them (junctions, outfalls,
  // storage nodes; conduits, pumps), whatever order the sections come in:
  // the caller places results by those counts.
  OrderBy(Net.Nodes, FNodes, [](const TNode &n) { return int(n.Kind); });
  OrderBy(Net.Links, FLinks, [](const TLink &k) { return int(k.Kind); });
  // Options first: the units scale every other row.
  for (std::size_t i = 0; i < rows.size(); i++) {
    if (rows[i].first != TSection::Options) continue;
    FLine = lines[i];
    FSectionName = sectionNames[sectionOf[i]];
    Option(rows[i].second);
  }
  FinishOptions();
  FUnits = UnitsOf(Net.Options.FlowUnits);
  TOptions &o = Net.Options;
  o.MinSurfArea *= FUnits.Length * FUnits.Length;
  o.HeadTol *= FUnits.Length;
  // Pattern kinds are needed before the dry-weather rows name them.
  for (std::size_t i = 0; i < rows.size(); i++) {
    if (rows[i].first != TSection::Patterns) continue;
    FLine = lines[i];
    FSectionName = sectionNames[sectionOf[i]];
    FElement = "шаблон";
    PatternRow(rows[i].second);
  }
  for (std::size_t i = 0; i < rows.size() && FErrorCount <= MaxErrors; i++) {
    if (rows[i].first == TSection::Options || rows[i].first == TSection::Patterns) continue;
    FLine = lines[i];
    FSectionName = sectionNames[sectionOf[i]];
    ReadRow(rows[i].first, rows[i].second);
  }
  FinishCurves();
  FElement = "трубопровод";
  for (const TRoughRow &r : FRoughRows) {
    // Dynamic wave gives a force main the Manning value of its own roughness.
    const bool forceMain = Net.Links[r.Link].XSect.Shape == TShape::ForceMain;
    if (forceMain && o.Routing == TRouting::DynWave) continue;
    FLine = r.Line;
    FSectionName = r.SectionName;
    Within(r.Words, 4, Net.Links[r.Link].Roughness, MinManning, MaxManning, 1,
           forceMain ? "коэффициент Маннинга напорного трубопровода (без динамической волны)"
                     : "коэффициент шероховатости");
  }
  FLine = 0;
  FSectionName.clear();
  for (const TLink &k : Net.Links) {
    if (k.Node1 < 0) Error(ErrNode, k.Name);
    else if (k.Kind == TLinkKind::Conduit && !(k.XSect.AFull > 0)) Error(ErrXSect, k.Name);
  }
  if (Net.Nodes.empty()) Error(ErrEmpty, {});
  const double start = o.StartDate * 86400.0 + o.StartTime;
  const double finish = o.EndDate * 86400.0 + o.EndTime;
  if (!FFirstError && (!(finish > start) || !(o.ReportStep > 0) || !(o.RouteStep > 0))) Error(ErrTimes, {});
  if (FFirstError) return FFirstError;
  // A report step beyond the run reports once, at its end. One shorter than
  // the routing step would need several reports within one step.
  o.ReportStep = std::min(o.ReportStep, std::floor(finish - start));
  if (o.ReportStep < o.RouteStep)
    Error(ErrReportStep, {},
          "шаг отчёта " + LimitText(o.ReportStep) + " с, шаг расчёта " + LimitText(o.RouteStep) + " с");
  // No routing step is longer than the wet-weather step: the reference
  // engine shortens it to that step, and routes the same text on it.
  if (!FFirstError && o.RouteStep > o.WetStep) {
    FLine = FStepLine;
    FSectionName = FStepSection;
    Warning("шаг расчёта " + LimitText(o.RouteStep) + " с больше шага WET_STEP, взят равным ему (" +
            LimitText(o.WetStep) + " с)");
    o.RouteStep = o.WetStep;
  }
  return FFirstError;
}

}  // namespace

int ReadInput(const char *text, std::size_t size, TNetwork &net,
              const std::function<void(const std::string &)> &sink) {
  TReader reader(net, sink);
  return reader.Read(std::string_view(text, size));
}

}  // namespace sewage
