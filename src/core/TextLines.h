#pragma once
// Line and cell helpers: splitting texts into lines the two ways the program's
// formats need, trimming as the program's text files do, and the escaping of
// TABs inside cells of TAB-separated command lines.

#include <QList>
#include <QString>
#include <QStringView>

namespace TextLines {

// The lines of a text split at CR LF, a lone CR or a lone LF; a final line
// break starts no further line, and the empty text has no lines.
QList<QStringView> Split(QStringView Text);
// Line(line) for each line Split gives, in order, without making the list;
// stops at the first line for which Line answers false, and answers false then.
template <class F> bool EachLine(QStringView Text, F &&Line) {
  qsizetype start = 0;
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = Text[i].unicode();
    if (c != u'\r' && c != u'\n')
      continue;
    if (!Line(Text.mid(start, i - start)))
      return false;
    if (c == u'\r' && i + 1 < n && Text[i + 1] == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  return start >= n || Line(Text.mid(start));
}
// The same, breaking only at CR LF.
QList<QStringView> SplitCRLF(QStringView Text);
// Every line followed by CR LF.
QString Joined(const QList<QStringView> &Lines);
QString Joined(const QStringList &Lines);
// The text holds a CR or an LF.
bool HasBreak(QStringView Text);
// The text before the first CR (the whole text without one).
QStringView BeforeCR(QStringView Text);
// The text without blanks and control characters (U+0000..U+0020) at its ends;
// other white space, such as the no-break space, stays.
QString TrimControls(QStringView Text);

// Cells of undo entries and journal lines are separated by TAB, so a TAB in a
// value is written as U+001B "T" and U+001B itself as U+001B U+001B; every
// other text is written unchanged.
QString EscapeCell(const QString &Text);
QString UnescapeCell(const QString &Text);

// The word of Line from At on, with the separators Spaces, as a table reads
// the words of a line: a double quote opens and closes a stretch whose
// separators belong to the word, and a word wholly within quotes loses them.
// At moves past the word.
QStringView NextWord(QStringView Line, qsizetype &At, QStringView Spaces);

} // namespace TextLines
