// Table rows of the input text: patterns, curves and simple controls.

#include "InputSections.h"
#include "TextUtil.h"

namespace winput {

// Fills patterns, curves and simple controls from input rows already split into words, returning a
// TFail that names the faulty word, or an empty one on success. Pattern and curve rows append, so
// one id may span several rows; their ids must already be registered, because the looked-up index
// is used unchecked. Numbers read before a bad word stay in the pattern, while a control is stored
// only after its whole row has passed.
TFail TReader::Pattern(const TLine &l) {
  const int n = int(l.Tok.size()) - 1;
  if (n < 1) return {ErrSyntax, -1};
  TPattern &pat = Net.Patterns[Net.FindPattern(l.Tok[0])];
  for (int j = 1; j <= n; j++) {
    double x;
    if (!GetFloat(l.Tok[j], x)) return {ErrNumber, j};
    pat.F.push_back(x);
  }
  return {};
}

TFail TReader::Curve(const TLine &l) {
  if (l.Tok.size() < 3) return {ErrSyntax, -1};
  double x, y;
  if (!GetFloat(l.Tok[1], x)) return {ErrNumber, 1};
  if (!GetFloat(l.Tok[2], y)) return {ErrNumber, 2};
  TCurve &c = Net.Curves[Net.FindCurve(l.Tok[0])];
  c.X.push_back(x);
  c.Y.push_back(y);
  return {};
}

TFail TReader::Control(const TLine &l) {
  const int n = int(l.Tok.size());
  if (n < 6) return {ErrSyntax, -1};
  const int k = FindLink(l.Tok[1]);
  if (k < 0) return {ErrUnknownLink, 1};
  const TLinkType type = Net.Links[k].Type;
  if (type == TLinkType::CVPipe) return {ErrUncontrollable, 1};
  TStatus status = ACTIVE;
  double setting = wconst::Missing;
  // OPEN and CLOSED become settings 1 and 0 for a pump; a GPV keeps its own Kc as the setting, and
  // other links leave it Missing.
  if (MatchWord(l.Tok[2], "OPEN")) {
    status = OPEN;
    if (type == TLinkType::Pump) setting = 1.0;
    if (type == TLinkType::GPV) setting = Net.Links[k].Kc;
  } else if (MatchWord(l.Tok[2], "CLOSED")) {
    status = CLOSED;
    if (type == TLinkType::Pump) setting = 0.0;
    if (type == TLinkType::GPV) setting = Net.Links[k].Kc;
  } else if (type == TLinkType::GPV) {
    return {ErrUncontrollable, 1};
  } else if (!GetFloat(l.Tok[2], setting)) {
    return {ErrNumber, 2};
  }
  if ((type == TLinkType::Pump || type == TLinkType::Pipe) && setting != wconst::Missing) {
    if (setting < 0.0) return {ErrLinkValue, 2};
    // For pumps and pipes the number decides the status: 0 closes, 0.8 opens. Other links given a
    // number stay ACTIVE.
    status = setting == 0.0 ? CLOSED : OPEN;
  }
  TControl c;
  int node = -1;
  if (MatchWord(l.Tok[4], "TIME")) c.Type = TControlType::Timer;
  else if (MatchWord(l.Tok[4], "CLOCKTIME")) c.Type = TControlType::TimeOfDay;
  else {
    if (n < 8) return {ErrSyntax, -1};
    node = FindNode(l.Tok[5]);
    if (node < 0) return {ErrUnknownNode, 5};
    if (MatchWord(l.Tok[6], "BELOW")) c.Type = TControlType::LowLevel;
    else if (MatchWord(l.Tok[6], "ABOVE")) c.Type = TControlType::HiLevel;
    else return {ErrKeywordValue, 6};
  }
  double time = 0.0, level = 0.0;
  if (c.Type == TControlType::Timer || c.Type == TControlType::TimeOfDay) {
    time = HoursOf(l.Tok[5], n >= 7 ? std::string_view(l.Tok[6]) : std::string_view());
    // Written as a negated less-than so that NaN is refused too; the bound keeps the seconds
    // within a 32-bit long.
    if (time < 0.0 || !(3600.0 * time < 2.0e9)) return {ErrKeywordValue, 5};
  } else if (!GetFloat(l.Tok[7], level)) {
    return {ErrNumber, 7};
  }
  c.Link = k;
  c.Node = node;
  c.Status = status;
  c.Setting = setting;
  c.Time = long(3600.0 * time);
  // A clock time of 26 hours wraps to 2 hours.
  if (c.Type == TControlType::TimeOfDay) c.Time %= wconst::SecPerDay;
  c.Grade = level;
  Net.Controls.push_back(c);
  return {};
}

}  // namespace winput
