/*
 * Packs multi-line text into one line by turning each CR into ItemSep and dropping LF, and unpacks
 * it again, whole or field by field.
 */
#include "core/LineBreakEscapes.h"
#include "core/ProjectSeparators.h"

#include "core/StringList.h"

QString EscapeLineBreaks(const QString &S) {
  QString out;
  out.reserve(S.size());
  for (const QChar c : S) {
    if (c == QLatin1Char('\r'))
      out += ItemSep;
    else if (c != QLatin1Char('\n'))
      out += c;
  }
  if (out.endsWith(ItemSep))
    out.chop(1);
  return out;
}

QString UnescapeLineBreaks(const QString &S) { return QString(S).replace(ItemSep, QLatin1Char('\r')); }

// The answer serves as the next call's Index: for ab, TAB, cd, Index 1 fills List with ab and
// answers 4.
int SplitFileField(const QString &Line, TStringList &List, int Index) {
  if (Index > Line.size() || Index < 1)
    return 0;
  qsizetype end = Line.indexOf(QLatin1Char('\t'), Index - 1);
  if (end < 0)
    end = Line.size();
  const qsizetype len = end - (Index - 1);
  List.SetText(Line.mid(Index - 1, len).replace(ItemSep, QLatin1Char('\n')));
  return static_cast<int>(Index + len + 1);
}
