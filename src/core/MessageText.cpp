// Values quoted in messages.

#include "core/MessageText.h"

#include <algorithm>

namespace MessageText {

namespace {

// Category Cc includes tabs and line breaks, so Shown turns these into "?" too.
bool IsControl(QChar C) { return C.category() == QChar::Other_Control; }

} // namespace

QString Shown(QStringView Value, int MaxChars) {
  const bool cut = Value.size() > MaxChars;
  // One place is kept for the ellipsis: at MaxChars 60, a 61-character value keeps 59 characters
  // and ends up 60 long.
  QString s = (cut ? Value.left(std::max(1, MaxChars - 1)) : Value).toString();
  for (QChar &c : s)
    if (IsControl(c))
      c = QLatin1Char('?');
  if (cut)
    s += QChar(0x2026);
  return s;
}

QString Cut(QStringView Text, int MaxChars) {
  return Text.size() <= MaxChars ? Text.toString() : Text.left(std::max(1, MaxChars - 1)).toString() + QChar(0x2026);
}

// False for empty text.
bool HasControl(QStringView Text) { return std::any_of(Text.begin(), Text.end(), IsControl); }

} // namespace MessageText
