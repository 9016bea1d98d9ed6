#include "InputReader.h"

#include "Messages.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum TSection {
  S_TITLE, S_JUNCTIONS, S_RESERVOIRS, S_TANKS, S_PIPES, S_PUMPS, S_VALVES, S_CONTROLS, S_RULES,
  S_DEMANDS, S_SOURCES, S_EMITTERS, S_PATTERNS, S_CURVES, S_QUALITY, S_STATUS, S_ROUGHNESS,
  S_ENERGY, S_REACTIONS, S_MIXING, S_REPORT, S_TIMES, S_OPTIONS, S_COORDS, S_VERTICES, S_LABELS,
  S_BACKDROP, S_TAGS, S_LEAKAGE, S_PRESS, S_END, S_COUNT
};
const char *const SectKey[S_COUNT] = {
  "[TITL", "[JUNC", "[RESE", "[TANK", "[PIPE", "[PUMP", "[VALV", "[CONT", "[RULE", "[DEMA",
  "[SOUR", "[EMIT", "[PATT", "[CURV", "[QUAL", "[STAT", "[ROUG", "[ENER", "[REAC", "[MIXI",
  "[REPO", "[TIME", "[OPTI", "[COOR", "[VERT", "[LABE", "[BACK", "[TAGS", "[LEAK", "[PRES", "[END"};
const char *const SectName[S_COUNT] = {
  "[TITLE]", "[JUNCTIONS]", "[RESERVOIRS]", "[TANKS]", "[PIPES]", "[PUMPS]", "[VALVES]",
  "[CONTROLS]", "[RULES]", "[DEMANDS]", "[SOURCES]", "[EMITTERS]", "[PATTERNS]", "[CURVES]",
  "[QUALITY]", "[STATUS]", "[ROUGHNESS]", "[ENERGY]", "[REACTIONS]", "[MIXING]", "[REPORT]",
  "[TIMES]", "[OPTIONS]", "[COORDINATES]", "[VERTICES]", "[LABELS]", "[BACKDROP]", "[TAGS]",
  "[LEAKAGE]", "[PRESS]", "[END]"};

constexpr int MaxReportedErrors = 50;

struct TLine {
  int No = 0;                     // 1-based line number
  int Section = -1;
  std::string_view Text;
  std::vector<std::string> Tok;
  bool Skip = false;              // its object could not be registered
};

// An [OPTIONS] line read ahead of the elements: where it stands in the text.
struct TLineRef {
  std::size_t Start = 0, Len = 0;
  int No = 0;
};

// Element kinds as they are numbered: junctions before tanks and
// reservoirs, pipes before pumps before valves.
enum TKind { K_JUNCTION, K_TANK, K_PIPE, K_PUMP, K_VALVE, K_COUNT };
constexpr int KindBits = 3;
// Until the elements are numbered, an id table holds kind and place in kind.
constexpr int MaxInKind = (1 << (31 - KindBits)) - 1;

// Sections whose rows the calculation reads (the others, drawing and report
// layout among them, are passed over unsplit).
bool HasData(int section) {
  switch (section) {
  case S_TITLE: case S_ROUGHNESS: case S_REPORT: case S_COORDS: case S_VERTICES:
  case S_LABELS: case S_BACKDROP: case S_TAGS: case S_LEAKAGE: return false;
  default: return true;
  }
}

// A parse failure: error code and the word it concerns (-1 = whole line).
// A warning is reported but leaves the text usable.
struct TFail {
  int Code = 0;
  int Tok = -1;
  bool Warning = false;
};

class TReader {
public:
  TReader(TNetwork &net, const TMessageSink &sink) : Net(net), Sink(sink) {}
  int Read(const char *text, std::size_t size);

private:
  TNetwork &Net;
  const TMessageSink &Sink;
  const char *Text = nullptr;     // the text being read
  std::size_t Size = 0;
  bool AnyNul = false;            // whether a NUL byte stands anywhere in it
  TLine Work;                     // the line being read, its words reused
  // Ids of each kind in the order of the text, the text of every junction
  // line by its start (a repeated junction row is compared word by word),
  // numbers of the lines whose element could not be registered, and the
  // [OPTIONS] lines that decide the elements' defaults.
  TIdList KindIds[K_COUNT];
  std::vector<std::uint32_t> JuncStart;
  std::vector<int> SkippedLines;
  std::vector<TLineRef> UnitLines;
  int Errors = 0;
  std::vector<char> DemandsReplaced;
  TRuleParser RuleState;
  bool Seen[S_COUNT] = {};        // sections present in the text

  void Error(const TLine &line, TFail f);
  void Warning(const TLine &line, TFail f);
  // Walks the lines from pos: the next line and its number, false at the end.
  bool NextLine(std::size_t &pos, int &no, std::string_view &line) const;
  // The section a header word names, -1 if none.
  static int SectionOf(std::string_view word);
  void Register(TLine &line);
  std::string_view KindId(int value) const {
    return KindIds[value & ((1 << KindBits) - 1)][std::size_t(value >> KindBits)];
  }
  void CreateObjects();
  TFail Parse(TLine &line);

  TFail Junction(const TLine &l);
  TFail Tank(const TLine &l);
  TFail Pipe(const TLine &l);
  TFail Pump(const TLine &l);
  TFail Valve(const TLine &l);
  TFail Pattern(const TLine &l);
  TFail Curve(const TLine &l);
  TFail Demand(const TLine &l);
  TFail Control(const TLine &l);
  TFail Emitter(const TLine &l);
  TFail Quality(const TLine &l);
  TFail Source(const TLine &l);
  TFail Status(const TLine &l);
  TFail Energy(const TLine &l);
  TFail Reaction(const TLine &l);
  TFail Mixing(const TLine &l);
  TFail Time(const TLine &l);
  TFail Option(const TLine &l);
  TFail OptionChoice(const TLine &l, bool &matched);
  TFail OptionValue(const TLine &l);
  TFail Press(const TLine &l);
  TFail End(const TLine &l);

  int FindNode(const std::string &id) const { return Net.FindNode(id); }
  int FindLink(const std::string &id) const { return Net.FindLink(id); }
  // Pattern reference: -1 none, -2 unknown.
  int PatternRef(const std::string &id) const {
    int p = Net.FindPattern(id);
    return p >= 0 ? p : -2;
  }
  void ChangeStatus(int k, TStatus status, double y);
  TFail LinkEnds(const TLine &l, TLink &link) const;
  int ValveCheck(TLinkType type, int j1, int j2, int self) const;
};

void TReader::Error(const TLine &line, TFail f) {
  Errors++;
  if (Errors > MaxReportedErrors) {
    if (Errors == MaxReportedErrors + 1) Sink(MsgTooManyErrors());
    return;
  }
  std::string word = (f.Tok >= 0 && f.Tok < int(line.Tok.size())) ? line.Tok[f.Tok] : std::string();
  std::string section = (line.Section >= 0 && line.Section < S_COUNT) ? SectName[line.Section] : "";
  std::string text(line.Text);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  Sink(MsgInputError(f.Code, word, line.No, section, text));
}

void TReader::Warning(const TLine &line, TFail f) {
  const std::string word = (f.Tok >= 0 && f.Tok < int(line.Tok.size())) ? line.Tok[f.Tok] : std::string();
  const std::string section = (line.Section >= 0 && line.Section < S_COUNT) ? SectName[line.Section] : "";
  Sink(MsgInputWarning(f.Code, word, line.No, section));
}

bool TReader::NextLine(std::size_t &pos, int &no, std::string_view &line) const {
  if (pos >= Size) return false;
  // The line ends at LF or CR, whichever comes first.
  std::size_t e = std::size_t(LineEnd(Text + pos, Text + Size) - Text);
  line = std::string_view(Text + pos, e - pos);
  if (e < Size && Text[e] == '\r' && e + 1 < Size && Text[e + 1] == '\n') e++;
  pos = e + 1;
  no++;
  return true;
}

int TReader::SectionOf(std::string_view word) {
  for (int s = 0; s < S_COUNT; s++)
    if (MatchWord(word, SectKey[s])) return s;
  return -1;
}

int TReader::Read(const char *text, std::size_t size) {
  // Junction lines are remembered by their offsets in 32 bits; no network
  // comes near.
  if (size > 0xFFFFFFFFULL) {
    TLine whole;
    whole.No = 1;
    Error(whole, {200, -1});
    return 200;
  }
  Text = text;
  Size = size;
  // A NUL byte anywhere is looked for once; lines are searched for it only
  // when there is one.
  AnyNul = std::memchr(text, '\0', size) != nullptr;
  // The id tables grow as ids come: a guess from the text's size, which
  // holds drawing and report rows too, would take more memory than the few
  // doublings cost.

  // Pass one: sections, and the id of every element (its first word). The
  // text is walked again for the data rather than kept split in between.
  int section = -1;
  bool afterEnd = false;
  bool any = false;
  std::size_t pos = 0;
  int no = 0;
  std::string_view text1;
  while (NextLine(pos, no, text1)) {
    TLine &line = Work;
    line.Section = -1;
    line.Skip = false;
    line.No = no;
    line.Text = text1;
    if (AnyNul && line.Text.find('\0') != std::string_view::npos) {
      line.Section = section;
      Error(line, {201, -1});
      continue;
    }
    if (section >= 0 && !HasData(section) && !afterEnd) {
      // Rows passed over need no splitting; only a section header matters.
      const std::size_t first = line.Text.find_first_not_of(" \t");
      if (first == std::string_view::npos || line.Text[first] != '[') {
        if (first != std::string_view::npos) any = true;
        continue;
      }
    }
    SplitWords(line.Text, line.Tok, 1);
    if (line.Tok.empty()) continue;
    any = true;
    if (afterEnd) continue;
    if (line.Tok[0][0] == '[') {
      section = SectionOf(line.Tok[0]);
      if (section < 0) Error(line, {299, 0});
      if (section >= 0) Seen[section] = true;
      if (section == S_END) afterEnd = true;
      continue;
    }
    if (section < 0 || !HasData(section)) continue;
    line.Section = section;
    Register(line);
    if (line.Skip) SkippedLines.push_back(no);
    if (section == S_OPTIONS && (MatchWord(line.Tok[0], "UNIT") || MatchWord(line.Tok[0], "HEADL")))
      UnitLines.push_back({std::size_t(line.Text.data() - text), line.Text.size(), no});
  }
  if (!any) {
    TLine empty;
    empty.No = 1;
    Error(empty, {200, -1});
    return 200;
  }
  CreateObjects();

  // Pass two: the data of every line, in the order of the text (the same
  // lines pass one took, less those whose element was refused).
  section = -1;
  afterEnd = false;
  pos = 0;
  no = 0;
  std::size_t skipped = 0;
  while (NextLine(pos, no, text1)) {
    if (AnyNul && text1.find('\0') != std::string_view::npos) continue;
    if (section >= 0 && !HasData(section) && !afterEnd) {
      const std::size_t first = text1.find_first_not_of(" \t");
      if (first == std::string_view::npos || text1[first] != '[') continue;
    }
    TLine &line = Work;
    line.No = no;
    line.Text = text1;
    line.Skip = false;
    SplitWords(text1, line.Tok);
    if (line.Tok.empty()) continue;
    if (afterEnd) {
      line.Section = S_END;
    } else if (line.Tok[0][0] == '[') {
      section = SectionOf(line.Tok[0]);
      if (section == S_END) afterEnd = true;
      continue;
    } else {
      if (section < 0 || !HasData(section)) continue;
      line.Section = section;
    }
    if (skipped < SkippedLines.size() && SkippedLines[skipped] == no) {
      skipped++;
      continue;
    }
    TFail f = Parse(line);
    if (f.Warning) Warning(line, f);
    else if (f.Code > 0) Error(line, f);
  }
  return Errors > 0 ? 200 : 0;
}

void TReader::Register(TLine &line) {
  const std::string &id = line.Tok[0];
  // Until CreateObjects numbers the elements, an id maps to its kind and its
  // place among the elements of that kind.
  auto addId = [&](TIdIndex &map, TKind kind) {
    if (id.size() > 255) { Error(line, {252, 0}); line.Skip = true; return; }
    TIdList &ids = KindIds[kind];
    if (ids.Size() >= std::size_t(MaxInKind)) { Error(line, {200, 0}); line.Skip = true; return; }
    const int value = int(ids.Size() << KindBits) | kind;
    const auto [first, added] = map.Insert(id, value, [this](int v) { return KindId(v); });
    if (!added) {
      // The heat export writes the orifice junction of a node once per
      // pipe that ends there: a junction row repeated word for word is
      // passed over.
      bool repeated = false;
      if (kind == K_JUNCTION && (first & ((1 << KindBits) - 1)) == K_JUNCTION) {
        std::size_t at = JuncStart[std::size_t(first >> KindBits)];
        int firstNo = 0;
        std::string_view firstText;
        NextLine(at, firstNo, firstText);
        std::vector<std::string> firstWords, words;
        SplitWords(firstText, firstWords);
        SplitWords(line.Text, words);
        repeated = firstWords == words;
      }
      if (repeated) Warning(line, {1, 0, true});
      else Error(line, {215, 0});
      line.Skip = true;
      return;
    }
    ids.Add(id);
    if (kind == K_JUNCTION) JuncStart.push_back(std::uint32_t(line.Text.data() - Text));
  };
  switch (line.Section) {
  case S_JUNCTIONS: addId(Net.NodeIndex, K_JUNCTION); break;
  case S_RESERVOIRS:
  case S_TANKS: addId(Net.NodeIndex, K_TANK); break;
  case S_PIPES: addId(Net.LinkIndex, K_PIPE); break;
  case S_PUMPS: addId(Net.LinkIndex, K_PUMP); break;
  case S_VALVES: addId(Net.LinkIndex, K_VALVE); break;
  case S_PATTERNS:
    if (!Net.PatternIndex.count(id)) {
      Net.PatternIndex.emplace(id, int(Net.Patterns.size()));
      Net.Patterns.push_back({id, {}});
    }
    break;
  case S_CURVES:
    if (!Net.CurveIndex.count(id)) {
      Net.CurveIndex.emplace(id, int(Net.Curves.size()));
      TCurve c;
      c.Id = id;
      c.Line = line.No;
      Net.Curves.push_back(std::move(c));
    }
    break;
  default: break;
  }
}

void TReader::CreateObjects() {
  // Units and head loss formula decide the defaults of pipes and valves, so
  // they are taken before any element, wherever [OPTIONS] stands.
  for (const TLineRef &ref : UnitLines) {
    Work.No = ref.No;
    Work.Section = S_OPTIONS;
    Work.Text = std::string_view(Text + ref.Start, ref.Len);
    Work.Skip = false;
    SplitWords(Work.Text, Work.Tok);
    bool matched = false;
    OptionChoice(Work, matched);
  }
  JuncStart = std::vector<std::uint32_t>();
  const std::size_t njuncs = KindIds[K_JUNCTION].Size(), ntanks = KindIds[K_TANK].Size();
  const std::size_t npipes = KindIds[K_PIPE].Size(), npumps = KindIds[K_PUMP].Size();
  const std::size_t nvalves = KindIds[K_VALVE].Size();
  // Nodes are junctions, then tanks; links pipes, pumps, valves; each kind
  // in the order of the text.
  Net.Njuncs = int(njuncs);
  Net.Nodes.resize(njuncs + ntanks);
  Net.Tanks.resize(ntanks);
  for (std::size_t t = 0; t < ntanks; t++) Net.Tanks[t].Node = int(njuncs + t);
  Net.NodeIds = std::move(KindIds[K_JUNCTION]);
  for (std::size_t t = 0; t < ntanks; t++) Net.NodeIds.Add(KindIds[K_TANK][t]);
  Net.Npipes = int(npipes);
  Net.Links.resize(npipes + npumps + nvalves);
  Net.LinkIds = std::move(KindIds[K_PIPE]);
  for (std::size_t k = 0; k < npumps; k++) Net.LinkIds.Add(KindIds[K_PUMP][k]);
  for (std::size_t k = 0; k < nvalves; k++) Net.LinkIds.Add(KindIds[K_VALVE][k]);
  for (TIdList &ids : KindIds) ids = TIdList();
  Net.LinkPump.assign(Net.Links.size(), -1);
  Net.LinkValve.assign(Net.Links.size(), -1);
  Net.Pumps.resize(npumps);
  Net.Valves.resize(nvalves);
  for (std::size_t p = 0; p < npumps; p++) {
    const int k = int(npipes + p);
    Net.LinkPump[std::size_t(k)] = int(p);
    Net.Pumps[p].Link = k;
  }
  for (std::size_t v = 0; v < nvalves; v++) {
    const int k = int(npipes + npumps + v);
    Net.LinkValve[std::size_t(k)] = int(v);
    Net.Valves[v].Link = k;
  }
  const int offset[K_COUNT] = {0, int(njuncs), 0, int(npipes), int(npipes + npumps)};
  auto renumber = [&](int value) { return offset[value & ((1 << KindBits) - 1)] + (value >> KindBits); };
  Net.NodeIndex.Renumber(renumber);
  Net.LinkIndex.Renumber(renumber);
  DemandsReplaced.assign(Net.Njuncs, 0);
}

TFail TReader::Parse(TLine &l) {
  switch (l.Section) {
  case S_JUNCTIONS: return Junction(l);
  case S_RESERVOIRS:
  case S_TANKS: return Tank(l);
  case S_PIPES: return Pipe(l);
  case S_PUMPS: return Pump(l);
  case S_VALVES: return Valve(l);
  case S_PATTERNS: return Pattern(l);
  case S_CURVES: return Curve(l);
  case S_DEMANDS: return Demand(l);
  case S_CONTROLS: return Control(l);
  case S_RULES: {
    int err = ParseRuleWords(Net, RuleState, l.Tok);
    return {err, -1};
  }
  case S_EMITTERS: return Emitter(l);
  case S_QUALITY: return Quality(l);
  case S_SOURCES: return Source(l);
  case S_STATUS: return Status(l);
  case S_ENERGY: return Energy(l);
  case S_REACTIONS: return Reaction(l);
  case S_MIXING: return Mixing(l);
  case S_TIMES: return Time(l);
  case S_OPTIONS: return Option(l);
  case S_PRESS: return Press(l);
  case S_END: return End(l);
  default: return {};  // sections without data for the calculation
  }
}

// ---- element sections ----

TFail TReader::Junction(const TLine &l) {
  const int j = FindNode(l.Tok[0]);
  TNode &node = Net.Nodes[j];
  const int n = int(l.Tok.size());
  double el = 0.0, d = 0.0;
  int p = -1;
  if (n > 1 && !GetFloat(l.Tok[1], el)) return {202, 1};
  int patWord = 3;
  if (n == 3 && !GetFloat(l.Tok[2], d)) {
    // An empty demand leaves the pattern in its place.
    if (PatternRef(l.Tok[2]) == -2) return {202, 2};
    patWord = 2;
  } else if (n > 2 && !GetFloat(l.Tok[2], d)) {
    return {202, 2};
  }
  if (n > patWord) {
    p = PatternRef(l.Tok[patWord]);
    if (p == -2) return {205, patWord};
  }
  node.El = el;
  node.Demands.clear();
  TDemand dem;
  dem.Base = d;
  dem.BaseHdsm = d;
  dem.Pat = p;
  node.Demands.push_back(dem);
  return {};
}

TFail TReader::Tank(const TLine &l) {
  const int j = FindNode(l.Tok[0]);
  TTank &tank = Net.Tanks[j - Net.Njuncs];
  TNode &node = Net.Nodes[j];
  const int n = int(l.Tok.size());
  double el = 0.0, initlevel = 0.0, minlevel = 0.0, maxlevel = 0.0, diam = 0.0, minvol = 0.0;
  int pattern = -1, curve = -1;
  bool overflow = false;
  if (n < 2) return {201, -1};
  if (!GetFloat(l.Tok[1], el)) return {202, 1};
  if (n <= 3) {
    if (n == 3) {
      pattern = PatternRef(l.Tok[2]);
      if (pattern == -2) return {205, 2};
    }
  } else {
    if (n < 6) return {201, -1};
    double *vals[5] = {&initlevel, &minlevel, &maxlevel, &diam, &minvol};
    for (int t = 2; t <= 6 && t < n; t++) {
      if (!GetFloat(l.Tok[t], *vals[t - 2])) return {202, t};
      if (*vals[t - 2] < 0.0) return {209, t};
    }
    if (n >= 8 && l.Tok[7] != "*") {
      curve = Net.FindCurve(l.Tok[7]);
      if (curve < 0) return {206, 7};
    }
    if (n >= 9) {
      if (MatchWord(l.Tok[8], "YES")) overflow = true;
      else if (MatchWord(l.Tok[8], "NO")) overflow = false;
      else return {213, 8};
    }
  }
  node.El = el;
  tank.H0 = initlevel;
  tank.Hmin = minlevel;
  tank.Hmax = maxlevel;
  tank.A = diam;
  tank.Pat = pattern;
  tank.CanOverflow = overflow;
  // Volumes from a nominal diameter; a volume curve replaces them later.
  const double area = wconst::Pi * (diam * diam) / 4.0;
  tank.Vmin = area * minlevel;
  if (minvol > 0.0) tank.Vmin = minvol;
  tank.V0 = tank.Vmin + area * (initlevel - minlevel);
  tank.Vmax = tank.Vmin + area * (maxlevel - minlevel);
  tank.Vcurve = curve;
  return {};
}

// The end nodes of a link row (words 1 and 2).
TFail TReader::LinkEnds(const TLine &l, TLink &link) const {
  if (l.Tok.size() < 3) return {201, -1};
  const int j1 = FindNode(l.Tok[1]), j2 = FindNode(l.Tok[2]);
  if (j1 < 0) return {203, 1};
  if (j2 < 0) return {203, 2};
  if (j1 == j2) return {222, 0};
  link.N1 = j1;
  link.N2 = j2;
  return {};
}

TFail TReader::Pipe(const TLine &l) {
  const int k = FindLink(l.Tok[0]);
  TLink &link = Net.Links[k];
  const int n = int(l.Tok.size());
  if (TFail f = LinkEnds(l, link); f.Code) return f;
  link.Type = TLinkType::Pipe;
  link.Status = OPEN;
  link.Len = Net.Opt.SiUnits ? 100.0 : 330.0;
  link.Diam = Net.Opt.SiUnits ? 254.0 : 10.0;
  switch (Net.Opt.Formula) {
  case THeadLoss::HW: link.Kc = 130.0; break;
  case THeadLoss::DW: link.Kc = 0.0005; break;
  case THeadLoss::CM: link.Kc = 0.01; break;
  }
  link.Km = 0.0;
  double x;
  if (n > 3) {
    if (!GetFloat(l.Tok[3], x) || x <= 0.0) return {202, 3};
    link.Len = x;
  }
  if (n > 4) {
    if (!GetFloat(l.Tok[4], x) || x <= 0.0) return {202, 4};
    link.Diam = x;
  }
  if (n > 5) {
    if (!GetFloat(l.Tok[5], x) || x <= 0.0) return {202, 5};
    link.Kc = x;
  }
  auto statusWord = [&](const std::string &w) {
    if (MatchWord(w, "CV")) { link.Type = TLinkType::CVPipe; return true; }
    if (MatchWord(w, "CLOSED")) { link.Status = CLOSED; return true; }
    if (MatchWord(w, "OPEN")) { link.Status = OPEN; return true; }
    return false;
  };
  if (n == 7) {
    if (!statusWord(l.Tok[6])) {
      if (!GetFloat(l.Tok[6], x) || x < 0.0) return {202, 6};
      link.Km = x;
    }
  }
  if (n > 7) {
    if (!GetFloat(l.Tok[6], x) || x < 0.0) return {202, 6};
    link.Km = x;
    if (!statusWord(l.Tok[7])) return {213, 7};
  }
  return {};
}

TFail TReader::Pump(const TLine &l) {
  const int k = FindLink(l.Tok[0]);
  TLink &link = Net.Links[k];
  TPump &pump = Net.Pumps[Net.LinkPump[k]];
  const int n = int(l.Tok.size());
  if (TFail f = LinkEnds(l, link); f.Code) return f;
  link.Type = TLinkType::Pump;
  link.Diam = 0.0;
  link.Len = 0.0;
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
      if (!GetFloat(val, y) || y <= 0.0) return {202, m};
      pump.Ptype = TPumpType::ConstHP;
      pump.Power = y;
    } else if (MatchWord(key, "HEAD")) {
      int c = Net.FindCurve(val);
      if (c < 0) return {206, m};
      pump.Hcurve = c;
    } else if (MatchWord(key, "PATT")) {
      int p = PatternRef(val);
      if (p == -2) return {205, m};
      pump.Upat = p;
    } else if (MatchWord(key, "SPEE")) {
      if (!GetFloat(val, y) || y < 0.0) return {202, m};
      link.Kc = y;
    } else {
      return {201, m - 1};
    }
  }
  if (m == n) return {201, n - 1};  // a keyword without its value
  return {};
}

int TReader::ValveCheck(TLinkType type, int j1, int j2, int self) const {
  if (type == TLinkType::PRV || type == TLinkType::PSV || type == TLinkType::FCV) {
    if (j1 >= Net.Njuncs) return 219;
    if (j2 >= Net.Njuncs) return 219;
  }
  for (const TValve &v : Net.Valves) {
    if (v.Link == self) break;  // only the valves read before this one
    const TLink &o = Net.Links[v.Link];
    const int v1 = o.N1, v2 = o.N2;
    const TLinkType vt = o.Type;
    using T = TLinkType;
    if (vt == T::PRV && type == T::PRV && (v2 == j2 || v2 == j1 || v1 == j2)) return 220;
    if (vt == T::PSV && type == T::PSV && (v1 == j1 || v1 == j2 || v2 == j1)) return 220;
    if (vt == T::PSV && type == T::PRV && v1 == j2) return 220;
    if (vt == T::PRV && type == T::PSV && v2 == j1) return 220;
    if (vt == T::FCV && type == T::PSV && v2 == j1) return 220;
    if (vt == T::FCV && type == T::PRV && v1 == j2) return 220;
    if (vt == T::PSV && type == T::FCV && v1 == j2) return 220;
    if (vt == T::PRV && type == T::FCV && v2 == j1) return 220;
  }
  return 0;
}

TFail TReader::Valve(const TLine &l) {
  const int k = FindLink(l.Tok[0]);
  TLink &link = Net.Links[k];
  TValve &valve = Net.Valves[Net.LinkValve[k]];
  const int n = int(l.Tok.size());
  if (n < 5) return {201, -1};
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
  else return {213, 4};
  // Mark the type first so later valves see this one in their checks.
  link.Type = type;
  if (int err = ValveCheck(type, j1, j2, k)) {
    if (err == 219) return {219, j1 >= Net.Njuncs ? 1 : 2};
    return {220, -1};
  }
  link.Diam = Net.Opt.SiUnits ? 254.0 : 10.0;
  link.Len = 0.0;
  link.Kc = 0.0;
  link.Km = 0.0;
  link.Status = ACTIVE;
  double x;
  if (!GetFloat(l.Tok[3], x) || x <= 0.0) return {202, 3};
  link.Diam = x;
  if (n > 5) {
    if (type == TLinkType::GPV) {
      int c = Net.FindCurve(l.Tok[5]);
      if (c < 0) return {206, 5};
      link.Kc = c;
      link.Status = OPEN;
    } else {
      if (!GetFloat(l.Tok[5], x)) return {202, 5};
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
    if (!GetFloat(l.Tok[6], x) || x < 0.0) return {202, 6};
    link.Km = x;
  }
  if (n > statusWord) {
    const std::string &sw = l.Tok[statusWord];
    if (statusWord == 7 && type == TLinkType::PCV && !MatchWord(sw, "OPEN") && !MatchWord(sw, "CLOSED") &&
        !MatchWord(sw, "ACTIVE")) {
      int c = Net.FindCurve(sw);
      if (c < 0) return {206, 7};
      valve.Curve = c;
      if (link.Kc > 100.0) link.Kc = 100.0;
    } else if (MatchWord(sw, "OPEN")) {
      ChangeStatus(k, OPEN, 0.0);
    } else if (MatchWord(sw, "CLOSED")) {
      ChangeStatus(k, CLOSED, 0.0);
    } else if (!MatchWord(sw, "ACTIVE")) {
      return {213, statusWord};
    }
  }
  return {};
}

// ---- tables ----

TFail TReader::Pattern(const TLine &l) {
  const int n = int(l.Tok.size()) - 1;
  if (n < 1) return {201, -1};
  TPattern &pat = Net.Patterns[Net.FindPattern(l.Tok[0])];
  for (int j = 1; j <= n; j++) {
    double x;
    if (!GetFloat(l.Tok[j], x)) return {202, j};
    pat.F.push_back(x);
  }
  return {};
}

TFail TReader::Curve(const TLine &l) {
  if (l.Tok.size() < 3) return {201, -1};
  double x, y;
  if (!GetFloat(l.Tok[1], x)) return {202, 1};
  if (!GetFloat(l.Tok[2], y)) return {202, 2};
  TCurve &c = Net.Curves[Net.FindCurve(l.Tok[0])];
  c.X.push_back(x);
  c.Y.push_back(y);
  return {};
}

TFail TReader::Demand(const TLine &l) {
  const int n = int(l.Tok.size());
  const int j = FindNode(l.Tok[0]);
  if (j < 0) return {203, 0};
  // The program writes a row per line of a junction's demand and pattern
  // cells: an empty demand line leaves the id alone, or the id and the
  // pattern; such a line asks for nothing.
  double y = 0.0;
  int patWord = 2;
  if (n >= 2 && !GetFloat(l.Tok[1], y)) {
    if (n != 2 || PatternRef(l.Tok[1]) == -2) return {202, 1};
    patWord = 1;
  }
  if (j >= Net.Njuncs) return {};
  int p = -1;
  if (n > patWord) {
    p = PatternRef(l.Tok[patWord]);
    if (p == -2) return {205, patWord};
  }
  TNode &node = Net.Nodes[j];
  TDemand d;
  d.Base = y;
  d.BaseHdsm = y;
  d.Pat = p;
  // The first [DEMANDS] row of a junction replaces the demand of its own row.
  if (!DemandsReplaced[j] && !node.Demands.empty()) node.Demands[0] = d;
  else node.Demands.push_back(d);
  DemandsReplaced[j] = 1;
  return {};
}

TFail TReader::Control(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 6) return {201, -1};
  const int k = FindLink(l.Tok[1]);
  if (k < 0) return {204, 1};
  const TLinkType type = Net.Links[k].Type;
  if (type == TLinkType::CVPipe) return {207, 1};
  TStatus status = ACTIVE;
  double setting = wconst::Missing;
  if (MatchWord(l.Tok[2], "OPEN")) {
    status = OPEN;
    if (type == TLinkType::Pump) setting = 1.0;
    if (type == TLinkType::GPV) setting = Net.Links[k].Kc;
  } else if (MatchWord(l.Tok[2], "CLOSED")) {
    status = CLOSED;
    if (type == TLinkType::Pump) setting = 0.0;
    if (type == TLinkType::GPV) setting = Net.Links[k].Kc;
  } else if (type == TLinkType::GPV) {
    return {207, 1};
  } else if (!GetFloat(l.Tok[2], setting)) {
    return {202, 2};
  }
  if ((type == TLinkType::Pump || type == TLinkType::Pipe) && setting != wconst::Missing) {
    if (setting < 0.0) return {211, 2};
    status = setting == 0.0 ? CLOSED : OPEN;
  }
  TControl c;
  int node = -1;
  if (MatchWord(l.Tok[4], "TIME")) c.Type = TControlType::Timer;
  else if (MatchWord(l.Tok[4], "CLOCKTIME")) c.Type = TControlType::TimeOfDay;
  else {
    if (n < 8) return {201, -1};
    node = FindNode(l.Tok[5]);
    if (node < 0) return {203, 5};
    if (MatchWord(l.Tok[6], "BELOW")) c.Type = TControlType::LowLevel;
    else if (MatchWord(l.Tok[6], "ABOVE")) c.Type = TControlType::HiLevel;
    else return {213, 6};
  }
  double time = 0.0, level = 0.0;
  if (c.Type == TControlType::Timer || c.Type == TControlType::TimeOfDay) {
    time = HoursOf(l.Tok[5], n >= 7 ? std::string_view(l.Tok[6]) : std::string_view());
    if (time < 0.0 || !(3600.0 * time < 2.0e9)) return {213, 5};
  } else if (!GetFloat(l.Tok[7], level)) {
    return {202, 7};
  }
  c.Link = k;
  c.Node = node;
  c.Status = status;
  c.Setting = setting;
  c.Time = long(3600.0 * time);
  if (c.Type == TControlType::TimeOfDay) c.Time %= wconst::SecPerDay;
  c.Grade = level;
  Net.Controls.push_back(c);
  return {};
}

TFail TReader::Emitter(const TLine &l) {
  if (l.Tok.size() < 2) return {201, -1};
  const int j = FindNode(l.Tok[0]);
  if (j < 0) return {203, 0};
  if (j >= Net.Njuncs) return {};
  double k;
  if (!GetFloat(l.Tok[1], k)) return {202, 1};
  if (k < 0.0) return {209, 1};
  Net.Nodes[j].Ke = k;
  return {};
}

TFail TReader::Quality(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 2) return {};
  double c0;
  if (n == 2) {
    const int j = FindNode(l.Tok[0]);
    if (j < 0) return {203, 0};
    if (!GetFloat(l.Tok[1], c0)) return {202, 1};
    if (c0 < 0.0) return {209, 1};
    Net.Nodes[j].C0 = c0;
    return {};
  }
  if (!GetFloat(l.Tok[2], c0)) return {202, 2};
  if (c0 < 0.0) return {209, 2};
  for (int j = 0; j < Net.Nnodes(); j++)
    if (l.Tok[0] <= Net.NodeIds[std::size_t(j)] && l.Tok[1] >= Net.NodeIds[std::size_t(j)]) Net.Nodes[j].C0 = c0;
  return {};
}

TFail TReader::Source(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 2) return {201, -1};
  const int j = FindNode(l.Tok[0]);
  if (j < 0) return {203, 0};
  TSource src;
  int i = 2;
  if (MatchWord(l.Tok[1], "CONCEN")) src.Type = TSourceType::Concen;
  else if (MatchWord(l.Tok[1], "MASS")) src.Type = TSourceType::Mass;
  else if (MatchWord(l.Tok[1], "SETPOINT")) src.Type = TSourceType::Setpoint;
  else if (MatchWord(l.Tok[1], "FLOWPACED")) src.Type = TSourceType::FlowPaced;
  else i = 1;
  if (i >= n || !GetFloat(l.Tok[i], src.C0)) return {i == 1 ? 213 : 202, i};
  if (n > i + 1 && l.Tok[i + 1] != "*") {
    src.Pat = PatternRef(l.Tok[i + 1]);
    if (src.Pat == -2) return {205, i + 1};
  }
  src.Given = true;
  Net.Nodes[j].Source = src;
  return {};
}

void TReader::ChangeStatus(int k, TStatus status, double y) {
  TLink &link = Net.Links[k];
  if (link.Type == TLinkType::Pipe || link.Type == TLinkType::GPV) {
    if (status != ACTIVE) link.Status = status;
  } else if (link.Type == TLinkType::Pump) {
    if (status == ACTIVE) {
      link.Kc = y;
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
    if (status != ACTIVE) link.Kc = wconst::Missing;
  }
}

TFail TReader::Status(const TLine &l) {
  const int n = int(l.Tok.size()) - 1;
  if (n < 1) return {201, -1};
  TStatus status = ACTIVE;
  double y = 0.0;
  if (MatchWord(l.Tok[n], "OPEN")) status = OPEN;
  else if (MatchWord(l.Tok[n], "CLOSED")) status = CLOSED;
  else if (MatchWord(l.Tok[n], "ACTIVE")) {
    // The program writes a regulating valve's state by name: it keeps
    // regulating with the setting of its row.
    if (n != 1) return {201, -1};
    const int k = FindLink(l.Tok[0]);
    if (k < 0) return {204, 0};
    return {};
  } else {
    if (!GetFloat(l.Tok[n], y)) return {202, n};
    if (y < 0.0) return {211, n};
  }
  if (n == 1) {
    const int k = FindLink(l.Tok[0]);
    if (k < 0) return {204, 0};
    if (Net.Links[k].Type == TLinkType::CVPipe) return {207, 0};
    if (Net.Links[k].Type == TLinkType::GPV && status == ACTIVE) return {207, 0};
    ChangeStatus(k, status, y);
    return {};
  }
  for (int k = 0; k < Net.Nlinks(); k++)
    if (l.Tok[0] <= Net.LinkIds[std::size_t(k)] && l.Tok[1] >= Net.LinkIds[std::size_t(k)]) ChangeStatus(k, status, y);
  return {};
}

TFail TReader::Energy(const TLine &l) {
  const int n = int(l.Tok.size());
  // The program writes its global rows also when the value is empty: the
  // keywords alone keep the default.
  if (n == 2 && (MatchWord(l.Tok[0], "GLOB") || MatchWord(l.Tok[0], "DEMAN"))) return {};
  if (n < 3) return {201, -1};
  double y;
  if (MatchWord(l.Tok[0], "DEMAN")) {
    if (!GetFloat(l.Tok[2], y)) return {202, 2};
    if (y < 0.0) return {213, 2};
    Net.Opt.Dcost = y;
    return {};
  }
  int pump = -1;
  if (MatchWord(l.Tok[0], "PUMP")) {
    if (n < 4) return {201, -1};
    const int k = FindLink(l.Tok[1]);
    if (k < 0 || Net.Links[k].Type != TLinkType::Pump) return {216, 1};
    pump = Net.LinkPump[k];
  } else if (!MatchWord(l.Tok[0], "GLOB")) {
    return {213, 0};
  }
  const std::string &key = l.Tok[n - 2], &val = l.Tok[n - 1];
  if (MatchWord(key, "PRICE")) {
    if (!GetFloat(val, y)) return {202, n - 1};
    if (y < 0.0) return {217, n - 1};
    if (pump < 0) Net.Opt.Ecost = y;
    else Net.Pumps[pump].Ecost = y;
    return {};
  }
  if (MatchWord(key, "PATT")) {
    int p = PatternRef(val);
    if (p == -2) return {205, n - 1};
    if (pump < 0) Net.Opt.Epat = p;
    else Net.Pumps[pump].Epat = p;
    return {};
  }
  if (MatchWord(key, "EFFI")) {
    if (pump < 0) {
      if (!GetFloat(val, y)) return {202, n - 1};
      if (y <= 0.0) return {217, n - 1};
      Net.Opt.Epump = y;
    } else {
      int c = Net.FindCurve(val);
      if (c < 0) return {206, n - 1};
      Net.Pumps[pump].Ecurve = c;
    }
    return {};
  }
  return {201, -1};
}

namespace {

// Whether an element id lies in the range of a [REACTIONS] row: numbers
// compared as numbers when both ends are positive numbers, else as text.
bool InIdRange(const std::string &id, const std::string &lo, const std::string &hi) {
  const long n1 = std::atol(lo.c_str()), n2 = std::atol(hi.c_str());
  if (n1 > 0 && n2 > 0) {
    const long v = std::atol(id.c_str());
    return v >= n1 && v <= n2;
  }
  return lo <= id && hi >= id;
}

}  // namespace

TFail TReader::Reaction(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 3) return {};
  double y;
  if (!GetFloat(l.Tok[n - 1], y)) return {202, n - 1};
  TOptions &o = Net.Opt;
  const std::string &w = l.Tok[0];
  if (MatchWord(w, "ORDER")) {
    if (MatchWord(l.Tok[1], "WALL")) {
      if (y != 0.0 && y != 1.0) return {213, n - 1};
      o.WallOrder = y;
    } else if (MatchWord(l.Tok[1], "BULK")) {
      o.BulkOrder = y;
    } else if (MatchWord(l.Tok[1], "TANK")) {
      o.TankOrder = y;
    } else {
      return {213, 1};
    }
    return {};
  }
  if (MatchWord(w, "ROUG")) { o.Rfactor = y; return {}; }
  if (MatchWord(w, "LIMIT")) { o.Climit = y; return {}; }
  if (MatchWord(w, "GLOB")) {
    if (MatchWord(l.Tok[1], "BULK")) o.Kbulk = y;
    else if (MatchWord(l.Tok[1], "WALL")) o.Kwall = y;
    else return {213, 1};
    return {};
  }
  const bool bulk = MatchWord(w, "BULK"), wall = MatchWord(w, "WALL");
  if (MatchWord(w, "TANK")) {
    if (n == 3) {
      const int j = FindNode(l.Tok[1]);
      if (j >= Net.Njuncs) Net.Tanks[j - Net.Njuncs].Kb = y;
      return {};
    }
    for (int j = Net.Njuncs; j < Net.Nnodes(); j++)
      if (InIdRange(Net.NodeId(j), l.Tok[1], l.Tok[2])) Net.Tanks[j - Net.Njuncs].Kb = y;
    return {};
  }
  if (!bulk && !wall) return {213, 0};
  auto set = [&](TLink &link) { (bulk ? link.Kb : link.Kw) = y; };
  if (n == 3) {
    const int k = FindLink(l.Tok[1]);
    if (k >= 0) set(Net.Links[k]);
    return {};
  }
  for (int k = 0; k < Net.Nlinks(); k++)
    if (InIdRange(Net.LinkId(k), l.Tok[1], l.Tok[2])) set(Net.Links[k]);
  return {};
}

TFail TReader::Mixing(const TLine &l) {
  if (l.Tok.size() < 2) return {};
  const int j = FindNode(l.Tok[0]);
  if (j < 0) return {203, 0};
  if (j < Net.Njuncs) return {};
  const std::string &m = l.Tok[1];
  TMixModel model;
  if (MatchWord(m, "MIXED")) model = TMixModel::Mixed;
  else if (MatchWord(m, "2COMP")) model = TMixModel::TwoComp;
  else if (MatchWord(m, "FIFO")) model = TMixModel::Fifo;
  else if (MatchWord(m, "LIFO")) model = TMixModel::Lifo;
  else return {213, 1};
  double v = 1.0;
  if (model == TMixModel::TwoComp && l.Tok.size() == 3 && !GetFloat(l.Tok[2], v)) return {202, 2};
  if (v == 0.0) v = 1.0;
  TTank &tank = Net.Tanks[j - Net.Njuncs];
  if (tank.IsReservoir()) return {};
  tank.Mix = model;
  tank.V1frac = v;
  return {};
}

TFail TReader::Time(const TLine &l) {
  const int n = int(l.Tok.size()) - 1;
  if (n < 1) return {201, -1};
  TTimes &t = Net.Times;
  if (MatchWord(l.Tok[0], "STAT")) {
    const std::string &w = l.Tok[n];
    if (MatchWord(w, "NONE") || MatchWord(w, "NO") || MatchWord(w, "AVERAGE") ||
        MatchWord(w, "MINIMUM") || MatchWord(w, "MAXIMUM") || MatchWord(w, "RANGE"))
      return {};
    return {213, n};
  }
  double y;
  if (!GetFloat(l.Tok[n], y)) {
    y = HoursOf(l.Tok[n], "");
    if (y < 0.0) {
      y = HoursOf(l.Tok[n - 1], l.Tok[n]);
      if (y < 0.0) return {213, n - 1};
    }
  }
  const double secs = 3600.0 * y + 0.5;
  if (!(secs < 2.0e9)) return {213, n};
  const long s = long(secs);
  const std::string &w = l.Tok[0];
  if (MatchWord(w, "DURA")) t.Dur = s;
  else if (MatchWord(w, "HYDR")) t.Hstep = s;
  else if (MatchWord(w, "QUAL")) t.Qstep = s;
  else if (MatchWord(w, "RULE")) t.Rulestep = s;
  else if (MatchWord(w, "MINI")) return {};
  else if (MatchWord(w, "PATT")) {
    if (n < 2) return {201, -1};
    if (MatchWord(l.Tok[1], "TIME")) t.Pstep = s;
    else if (MatchWord(l.Tok[1], "STAR")) t.Pstart = s;
    else return {213, 1};
  } else if (MatchWord(w, "REPO")) {
    if (n < 2) return {201, -1};
    if (MatchWord(l.Tok[1], "TIME")) t.Rstep = s;
    else if (MatchWord(l.Tok[1], "STAR")) t.Rstart = s;
    else return {213, 1};
  } else if (MatchWord(w, "STAR")) {
    t.Tstart = s % wconst::SecPerDay;
  } else {
    return {213, 0};
  }
  return {};
}

TFail TReader::Option(const TLine &l) {
  bool matched = false;
  TFail f = OptionChoice(l, matched);
  if (matched) return f;
  return OptionValue(l);
}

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
        o.SiUnits = value >= TFlowUnits::LPS;
        return {};
      }
    return {213, 1};
  }
  if (MatchWord(w, "PRES")) {
    if (n < 1) return {};
    if (MatchWord(l.Tok[1], "EXPO")) { matched = false; return {}; }
    if (MatchWord(l.Tok[1], "PSI")) o.PressUnits = TPressUnits::PSI;
    else if (MatchWord(l.Tok[1], "KPA")) o.PressUnits = TPressUnits::KPA;
    else if (MatchWord(l.Tok[1], "METERS")) o.PressUnits = TPressUnits::Meters;
    else if (MatchWord(l.Tok[1], "BAR")) o.PressUnits = TPressUnits::Bar;
    else if (MatchWord(l.Tok[1], "FEET")) o.PressUnits = TPressUnits::Feet;
    else return {213, 1};
    return {};
  }
  if (MatchWord(w, "HEADL")) {
    if (n < 1) return {};
    if (MatchWord(l.Tok[1], "H-W")) o.Formula = THeadLoss::HW;
    else if (MatchWord(l.Tok[1], "D-W")) o.Formula = THeadLoss::DW;
    else if (MatchWord(l.Tok[1], "C-M")) o.Formula = THeadLoss::CM;
    else return {213, 1};
    return {};
  }
  if (MatchWord(w, "HYDR")) {
    if (n < 2) return {};
    if (!MatchWord(l.Tok[1], "USE") && !MatchWord(l.Tok[1], "SAVE")) return {213, 1};
    return {};
  }
  if (MatchWord(w, "QUAL")) {
    if (n < 1) return {};
    const std::string &q = l.Tok[1];
    if (MatchWord(q, "NONE")) o.Qual = TQualType::None;
    else if (MatchWord(q, "CHEM")) o.Qual = TQualType::Chem;
    else if (MatchWord(q, "AGE")) o.Qual = TQualType::Age;
    else if (MatchWord(q, "TRACE")) o.Qual = TQualType::Trace;
    else o.Qual = TQualType::Chem;
    if (o.Qual == TQualType::Trace) {
      if (n < 2) return {201, -1};
      o.TraceNode = FindNode(l.Tok[2]);
      // Hydraulics do not need the trace: a missing node only leaves the
      // quality uncomputed.
      if (o.TraceNode < 0) {
        o.Qual = TQualType::None;
        return {2, 2, true};
      }
    }
    return {};
  }
  if (MatchWord(w, "MAP") || MatchWord(w, "VERI")) return {};
  if (MatchWord(w, "UNBA")) {
    if (n < 1) return {};
    if (MatchWord(l.Tok[1], "STOP")) o.ExtraIter = -1;
    else if (MatchWord(l.Tok[1], "CONT")) {
      o.ExtraIter = 0;
      double x;
      if (n >= 2 && GetFloat(l.Tok[2], x) && x > 0.0 && x < 1.0e6) o.ExtraIter = int(x);
    } else return {213, 1};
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
    if (!MatchWord(l.Tok[1], "MODEL")) { matched = false; return {}; }
    const std::string &m = l.Tok[2];
    if (MatchWord(m, "DDA") || MatchWord(m, "DD")) o.DemandModel = TDemandModel::DDA;
    else if (MatchWord(m, "PDA") || MatchWord(m, "PDD")) o.DemandModel = TDemandModel::PDA;
    else return {213, 2};
    return {};
  }
  if (MatchWord(w, "BACKFLOW")) {
    if (n < 2) return {};
    if (!MatchWord(l.Tok[1], "ALLOWED")) { matched = false; return {}; }
    if (MatchWord(l.Tok[2], "YES")) o.EmitBackflow = true;
    else if (MatchWord(l.Tok[2], "NO")) o.EmitBackflow = false;
    else return {213, 2};
    return {};
  }
  // Words of this program's own; later versions act on them.
  if (MatchWord(w, "SMOOTHPATTERN")) return yesNo(o.SmoothPattern);
  if (MatchWord(w, "ALLOWPUMPREV")) return yesNo(o.AllowPumpRev);
  if (MatchWord(w, "OVERDEMAND")) return yesNo(o.Overdemand);
  auto number = [&](double &v) -> TFail {
    if (n < 1) return {};
    if (!GetFloat(l.Tok[1], v)) return {202, 1};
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
  static const char *const known[] = {
    "TOLER", "DIFF", "DAMPLIMIT", "FLOWCHANGE", "HEADERROR", "MINI", "REQU", "PRES", "VISC",
    "SPEC", "TRIAL", "ACCU", "HTOL", "QTOL", "RQTOL", "CHECKFREQ", "MAXCHECK", "EMIT", "DEMA"};
  bool isKnown = false;
  for (const char *key : known) isKnown = isKnown || MatchWord(w, key);
  // Keys of other programs and later versions are passed over.
  if (!isKnown) return {0, 0, true};
  int nvalue = 1;
  if (MatchWord(w, "SPEC") || MatchWord(w, "EMIT") || MatchWord(w, "DEMA") ||
      MatchWord(w, "MINI") || MatchWord(w, "REQU") || MatchWord(w, "PRES"))
    nvalue = 2;
  if (n < nvalue) return {};
  double y;
  if (!GetFloat(l.Tok[nvalue], y)) return {202, nvalue};
  if (MatchWord(w, "TOLER") || MatchWord(w, "DIFF")) {
    if (y < 0.0) return {213, nvalue};
    if (MatchWord(w, "DIFF")) o.Diffus = y;
    else o.Ctol = y;
    return {};
  }
  if (MatchWord(w, "DAMPLIMIT")) { o.DampLimit = y; return {}; }
  if (MatchWord(w, "FLOWCHANGE")) {
    if (y < 0.0) return {213, nvalue};
    o.FlowChangeLimit = y;
    return {};
  }
  if (MatchWord(w, "HEADERROR")) {
    if (y < 0.0) return {213, nvalue};
    o.HeadErrorLimit = y;
    return {};
  }
  if (MatchWord(w, "MINI")) {
    if (y < 0.0) return {213, nvalue};
    if (o.Preq == wconst::MinPDiff) o.Preq = y + wconst::MinPDiff;
    else if (o.Preq - y < wconst::MinPDiff) return {208, nvalue};
    o.Pmin = y;
    return {};
  }
  if (MatchWord(w, "REQU")) {
    if (y < 0.0) return {213, nvalue};
    if (y - o.Pmin < wconst::MinPDiff) return {208, nvalue};
    o.Preq = y;
    return {};
  }
  if (MatchWord(w, "PRES")) {
    if (y < 0.0) return {213, nvalue};
    o.Pexp = y;
    return {};
  }
  if (y <= 0.0) return {213, nvalue};
  if (MatchWord(w, "VISC")) o.Viscos = y;
  else if (MatchWord(w, "SPEC")) o.SpGrav = y;
  else if (MatchWord(w, "TRIAL")) o.MaxIter = y < 1.0e6 ? int(y) : 1000000;
  else if (MatchWord(w, "ACCU")) o.Hacc = std::min(std::max(y, 1.0e-5), 1.0e-1);
  else if (MatchWord(w, "HTOL")) o.Htol = y;
  else if (MatchWord(w, "QTOL")) o.Qtol = y;
  else if (MatchWord(w, "RQTOL")) {
    if (y >= 1.0) return {213, nvalue};
    o.RQtol = y;
  } else if (MatchWord(w, "CHECKFREQ")) o.CheckFreq = y < 1.0e6 ? int(y) : 1000000;
  else if (MatchWord(w, "MAXCHECK")) o.MaxCheck = y < 1.0e6 ? int(y) : 1000000;
  else if (MatchWord(w, "EMIT")) o.Qexp = 1.0 / y;
  else if (MatchWord(w, "DEMA")) o.Dmult = y;
  return {};
}

TFail TReader::Press(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 2) return {201, -1};
  const int k = FindLink(l.Tok[0]);
  TPressHold h;
  h.Pump = k >= 0 ? Net.PumpOfLink(k) : -1;
  if (h.Pump < 0) return {216, 0};
  h.Node = FindNode(l.Tok[1]);
  if (h.Node < 0) return {203, 1};
  if (h.Node >= Net.Njuncs) return {218, 1};
  // Words 3 and 4: the pressure, and a pattern whose multipliers are the
  // pressures (the pressure is then left aside). The heat text (it has no
  // [TANKS] section) writes the pattern's own id, without its letter, in
  // place of the pressure.
  if (n > 3) {
    h.Pat = PatternRef(l.Tok[3]);
    if (h.Pat == -2) return {205, 3};
  } else if (n > 2) {
    const std::string &w = l.Tok[2];
    const int heatPat = Seen[S_TANKS] ? -1 : Net.FindPattern("P" + w);
    if (heatPat >= 0) {
      h.Pat = heatPat;
    } else if (!GetFloat(w, h.Pressure)) {
      h.Pat = PatternRef(w);
      if (h.Pat == -2) return {205, 2};
    }
  }
  if (h.Pat >= 0) h.Pressure = 0.0;
  TPump &pump = Net.Pumps[h.Pump];
  if (pump.Hold >= 0) {
    Net.PressHolds[pump.Hold] = h;  // a later row of the same pump replaces the earlier one
  } else {
    pump.Hold = int(Net.PressHolds.size());
    Net.PressHolds.push_back(h);
  }
  return {};
}

TFail TReader::End(const TLine &l) {
  // "HDSM=" and its value, written as one or two words.
  const std::string &w = l.Tok[0];
  if (!MatchWord(w, "HDSM=")) return {};
  Net.Opt.HasHdsmRow = true;
  std::string value = w.substr(5);
  if (value.empty() && l.Tok.size() > 1) value = l.Tok[1];
  // The program stores the switch as "1" (on) or any other text (off).
  Net.Opt.Hdsm = value == "1";
  return {};
}

}  // namespace

int ReadNetworkText(const char *text, std::size_t size, TNetwork &net, const TMessageSink &sink) {
  TReader reader(net, sink);
  return reader.Read(text, size);
}
