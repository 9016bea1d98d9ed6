/*
 * Cuts texts into lines and words, joins lines, and escapes and restores cells. The splitters and
 * NextWord copy no characters: their views point into the caller's text, which must outlive them.
 * NextWord is called repeatedly with the same At to walk along a line.
 */
#include "core/TextLines.h"

#include <QStringList>

namespace TextLines {

namespace {
constexpr char16_t Esc = 0x1B;
}

QList<QStringView> Split(QStringView Text) {
  QList<QStringView> lines;
  // Room for every line at once: there are no more than breaks plus one.
  qsizetype breaks = 0;
  // CR LF counts as two breaks, so "a\r\nb" reserves three places for two lines: an upper bound,
  // not the exact number.
  for (QChar c : Text)
    breaks += int(c == QLatin1Char('\r') || c == QLatin1Char('\n'));
  lines.reserve(breaks + 1);
  EachLine(Text, [&](QStringView Line) {
    lines.append(Line);
    return true;
  });
  return lines;
}

// A lone CR or LF stays inside its line: "a\r\nb\nc" gives "a" and "b\nc". A final CR LF adds no
// empty line.
QList<QStringView> SplitCRLF(QStringView Text) {
  QList<QStringView> lines;
  qsizetype start = 0;
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i + 1 < n; ++i) {
    if (Text[i] == QLatin1Char('\r') && Text[i + 1] == QLatin1Char('\n')) {
      lines.append(Text.mid(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  if (start < n)
    lines.append(Text.mid(start));
  return lines;
}

QString Joined(const QList<QStringView> &Lines) {
  QString r;
  for (QStringView line : Lines) {
    r += line;
    r += QLatin1String("\r\n");
  }
  return r;
}

QString Joined(const QStringList &Lines) {
  QString r;
  for (const QString &line : Lines) {
    r += line;
    r += QLatin1String("\r\n");
  }
  return r;
}

bool HasBreak(QStringView Text) {
  // Called for every stored cell: one compare per character in the common case.
  for (const char16_t *p = Text.utf16(), *end = p + Text.size(); p != end; ++p)
    if (*p <= u'\r' && (*p == u'\r' || *p == u'\n'))
      return true;
  return false;
}

QStringView BeforeCR(QStringView Text) {
  const qsizetype at = Text.indexOf(QLatin1Char('\r'));
  return at < 0 ? Text : Text.left(at);
}

QString TrimControls(QStringView Text) {
  qsizetype from = 0, to = Text.size();
  while (from < to && Text[from].unicode() <= u' ')
    ++from;
  while (to > from && Text[to - 1].unicode() <= u' ')
    --to;
  return Text.mid(from, to - from).toString();
}

QString EscapeCell(const QString &Text) {
  if (!Text.contains(QLatin1Char('\t')) && !Text.contains(QChar(Esc)))
    return Text;
  QString r;
  r.reserve(Text.size() + 4);
  for (QChar c : Text) {
    if (c == QLatin1Char('\t')) {
      r += QChar(Esc);
      r += QLatin1Char('T');
    } else if (c == QChar(Esc)) {
      r += QChar(Esc);
      r += QChar(Esc);
    } else {
      r += c;
    }
  }
  return r;
}

QString UnescapeCell(const QString &Text) {
  if (!Text.contains(QChar(Esc)))
    return Text;
  QString r;
  r.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    // Pairs are taken from the left, so ESC ESC T becomes ESC T and not a TAB. An ESC at the end
    // or before another character is kept as it is.
    if (c == QChar(Esc) && i + 1 < Text.size()) {
      const QChar next = Text[i + 1];
      if (next == QLatin1Char('T')) {
        r += QLatin1Char('\t');
        ++i;
        continue;
      }
      if (next == QChar(Esc)) {
        r += QChar(Esc);
        ++i;
        continue;
      }
    }
    r += c;
  }
  return r;
}

namespace {

// Skips separators from At, then reads to the first one outside quotes; At stops on that
// separator, and the next call skips it. With a blank as separator, "a b" c read from 0 gives a b
// and leaves At at 5. A quote that is never closed runs to the end of the line. An empty result
// can mean a quoted empty word or that only separators were left.
template <class TIsSpace> QStringView WordAt(QStringView Line, qsizetype &At, TIsSpace &&IsSpace) {
  const char16_t *text = Line.utf16();
  const qsizetype n = Line.size();
  qsizetype from = At;
  while (from < n && IsSpace(text[from]))
    ++from;
  qsizetype to = from;
  bool quoted = false;
  for (; to < n; ++to) {
    if (text[to] == u'"')
      quoted = !quoted;
    else if (!quoted && IsSpace(text[to]))
      break;
  }
  At = to;
  QStringView word = Line.mid(from, to - from);
  // The size test keeps a lone quote from serving as both ends. Quotes inside a word stay: a"b c"d
  // is answered unchanged.
  if (word.size() > 1 && word.startsWith(QLatin1Char('"')) && word.endsWith(QLatin1Char('"')))
    word = word.mid(1, word.size() - 2);
  return word;
}

} // namespace

QStringView NextWord(QStringView Line, qsizetype &At, QStringView Spaces) {
  // A blank and a TAB, the tables' own separators, are tested directly; any
  // other set (a character or two) by a plain scan.
  if (Spaces.size() == 2 && Spaces[0] == u' ' && Spaces[1] == u'\t')
    return WordAt(Line, At, [](char16_t C) { return C == u' ' || C == u'\t'; });
  // An empty Spaces matches nothing, so the rest of the line is one word.
  return WordAt(Line, At, [&](char16_t C) {
    for (QChar s : Spaces)
      if (s.unicode() == C)
        return true;
    return false;
  });
}

} // namespace TextLines
