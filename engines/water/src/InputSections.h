#pragma once
// TReader: the reader of the network input text, its members split over
// files by concern:
//   InputReader.cpp   - the two passes over the text, ids, error collection
//   InputElements.cpp - element rows: junctions, tanks and reservoirs,
//                       pipes, pumps, valves, demands, emitters, initial
//                       quality, sources, status, tank mixing, pressure holds
//   InputTables.cpp   - patterns, curves, simple controls (rules: Rules.cpp)
//   InputOptions.cpp  - options, times, energy, reactions and the [END] row

#include "InputReader.h"
#include "Messages.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winput {

enum TSection {
  S_TITLE, S_JUNCTIONS, S_RESERVOIRS, S_TANKS, S_PIPES, S_PUMPS, S_VALVES, S_CONTROLS, S_RULES,
  S_DEMANDS, S_SOURCES, S_EMITTERS, S_PATTERNS, S_CURVES, S_QUALITY, S_STATUS, S_ROUGHNESS,
  S_ENERGY, S_REACTIONS, S_MIXING, S_REPORT, S_TIMES, S_OPTIONS, S_COORDS, S_VERTICES, S_LABELS,
  S_BACKDROP, S_TAGS, S_LEAKAGE, S_PRESS, S_END, S_COUNT
};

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

// A parse failure: error code (TErrorCode, 0: none) and the word it
// concerns (-1 = whole line). A warning is reported but leaves the text
// usable.
struct TFail {
  int Code = 0;
  int Tok = -1;
  std::optional<TInputWarning> Warning = std::nullopt;
};
// A row passed over with a warning about its word tok.
inline TFail WarningAt(TInputWarning kind, int tok) { return {0, tok, kind}; }

// Whether an element id lies in the range lo..hi of a [QUALITY], [STATUS] or
// [REACTIONS] row: numbers compared as numbers when both ends are positive
// numbers (10..23 leaves out 2 and 110), else as text.
bool InIdRange(const std::string &id, const std::string &lo, const std::string &hi);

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

  // InputReader.cpp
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

  // InputElements.cpp
  TFail Junction(const TLine &l);
  TFail Tank(const TLine &l);
  TFail Pipe(const TLine &l);
  TFail Pump(const TLine &l);
  TFail Valve(const TLine &l);
  TFail Demand(const TLine &l);
  TFail Emitter(const TLine &l);
  TFail Quality(const TLine &l);
  TFail Source(const TLine &l);
  TFail Status(const TLine &l);
  TFail Mixing(const TLine &l);
  TFail Press(const TLine &l);
  void ChangeStatus(int k, TStatus status, double y);
  TFail LinkEnds(const TLine &l, TLink &link) const;
  int ValveCheck(TLinkType type, int j1, int j2, int self) const;

  // InputTables.cpp
  TFail Pattern(const TLine &l);
  TFail Curve(const TLine &l);
  TFail Control(const TLine &l);

  // InputOptions.cpp
  TFail Energy(const TLine &l);
  TFail Reaction(const TLine &l);
  TFail Time(const TLine &l);
  TFail Option(const TLine &l);
  TFail OptionChoice(const TLine &l, bool &matched);
  TFail OptionValue(const TLine &l);
  TFail End(const TLine &l);

  int FindNode(const std::string &id) const { return Net.FindNode(id); }
  int FindLink(const std::string &id) const { return Net.FindLink(id); }
  // Pattern reference: -1 none, -2 unknown.
  int PatternRef(const std::string &id) const {
    int p = Net.FindPattern(id);
    return p >= 0 ? p : -2;
  }
};

}  // namespace winput
