// The reader's two passes over the input text, its ids and its error
// collection (TReader, InputSections.h).

#include "InputReader.h"

#include "InputSections.h"
#include "Messages.h"
#include "TextUtil.h"

#include <cstring>

namespace winput {

namespace {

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

// Sections whose rows the calculation reads (the others, drawing and report
// layout among them, are passed over unsplit).
bool HasData(int section) {
  switch (section) {
  case S_TITLE: case S_ROUGHNESS: case S_REPORT: case S_COORDS: case S_VERTICES:
  case S_LABELS: case S_BACKDROP: case S_TAGS: case S_LEAKAGE: return false;
  default: return true;
  }
}

}  // namespace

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
  Sink(MsgInputWarning(*f.Warning, word, line.No, section));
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
    Error(whole, {ErrInput, -1});
    return ErrInput;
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
      Error(line, {ErrSyntax, -1});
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
      if (section < 0) Error(line, {ErrSection, 0});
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
    Error(empty, {ErrInput, -1});
    return ErrInput;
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
  return Errors > 0 ? ErrInput : 0;
}

void TReader::Register(TLine &line) {
  const std::string &id = line.Tok[0];
  // Until CreateObjects numbers the elements, an id maps to its kind and its
  // place among the elements of that kind.
  auto addId = [&](TIdIndex &map, TKind kind) {
    if (id.size() > 255) { Error(line, {ErrBadId, 0}); line.Skip = true; return; }
    TIdList &ids = KindIds[kind];
    if (ids.Size() >= std::size_t(MaxInKind)) { Error(line, {ErrInput, 0}); line.Skip = true; return; }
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
      if (repeated) Warning(line, WarningAt(TInputWarning::RepeatedJunction, 0));
      else Error(line, {ErrDuplicateId, 0});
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

}  // namespace winput

int ReadNetworkText(const char *text, std::size_t size, TNetwork &net, const TMessageSink &sink) {
  winput::TReader reader(net, sink);
  return reader.Read(text, size);
}
