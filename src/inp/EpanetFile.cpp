// The ".epanet" file's tagged lines.

#include "inp/EpanetFile.h"

#include "core/Numbers.h"

namespace EpanetFile {

namespace {

// The section a header line opens, upper-cased; empty for any other line.
QString SectionOf(QStringView Trimmed) {
  if (!Trimmed.startsWith(QLatin1Char('[')))
    return QString();
  const qsizetype end = Trimmed.indexOf(QLatin1Char(']'));
  return (end < 0 ? Trimmed.mid(1) : Trimmed.mid(1, end - 1)).toString().toUpper();
}

// The start and end of each word of a row's data part (before ";"); a
// double-quoted word is one word.
struct TSpan {
  qsizetype From, To;
};
std::vector<TSpan> Words(const QString &Line) {
  std::vector<TSpan> words;
  qsizetype i = 0;
  const qsizetype n = Line.size();
  while (i < n) {
    while (i < n && (Line[i] == QLatin1Char(' ') || Line[i] == QLatin1Char('\t')))
      ++i;
    if (i >= n || Line[i] == QLatin1Char(';'))
      break;
    const qsizetype from = i;
    if (Line[i] == QLatin1Char('"')) {
      const qsizetype close = Line.indexOf(QLatin1Char('"'), i + 1);
      i = close < 0 ? n : close + 1;
    } else {
      while (i < n && Line[i] != QLatin1Char(' ') && Line[i] != QLatin1Char('\t') && Line[i] != QLatin1Char(';'))
        ++i;
    }
    words.push_back({from, i});
  }
  return words;
}

bool OwnOption(QStringView Word) {
  for (const char *key : {"SmoothPattern", "Overdemand", "MinStepFreq", "PrecPress", "ALLOWPUMPREV", "PumpMinInp"})
    if (Word.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool IsDataLine(QStringView Trimmed) {
  return !Trimmed.isEmpty() && !Trimmed.startsWith(QLatin1Char(';')) && !Trimmed.startsWith(QLatin1Char('['));
}

} // namespace

QStringList FileText(const QStringList &Own) {
  QStringList out;
  out.reserve(Own.size());
  const QString tag = QString::fromLatin1(kTag), tagFor = QString::fromLatin1(kTagFor);
  QString section;
  for (const QString &line : Own) {
    const QStringView trimmed = QStringView(line).trimmed();
    if (const QString s = SectionOf(trimmed); !s.isEmpty())
      section = s;
    if (trimmed.isEmpty()) {
      out.append(line);
      continue;
    }
    if (section == QLatin1String("PRESS")) {
      out.append(tag + line);
      continue;
    }
    // Only the option, pump and status rows hold words of ours.
    if (!IsDataLine(trimmed) || (section != QLatin1String("OPTIONS") && section != QLatin1String("PUMPS") &&
                                 section != QLatin1String("STATUS"))) {
      out.append(line);
      continue;
    }
    const std::vector<TSpan> words = Words(line);
    if (section == QLatin1String("STATUS")) {
      // The peer takes a state that is open, closed or a setting; any other
      // (a valve's "Active", which it gives a valve without a row) would make
      // it refuse the whole file.
      const QStringView state = words.size() > 1 ? QStringView(line).mid(words[1].From, words[1].To - words[1].From)
                                                 : QStringView();
      double setting = 0;
      const bool peerReads = state.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0 ||
                             state.compare(QLatin1String("Closed"), Qt::CaseInsensitive) == 0 ||
                             TryStrToFloat(state, setting);
      out.append(peerReads ? line : tag + line);
      continue;
    }
    if (section == QLatin1String("OPTIONS") && !words.empty() &&
        OwnOption(QStringView(line).mid(words[0].From, words[0].To - words[0].From))) {
      out.append(tag + line);
      continue;
    }
    double head = 0;
    if (section == QLatin1String("PUMPS") && words.size() > 3 &&
        TryStrToFloat(QStringView(line).mid(words[3].From, words[3].To - words[3].From), head)) {
      // The peer reads a number there as the old form's curve: the head value goes.
      out.append(tagFor + line);
      const qsizetype cutTo = words.size() > 4 ? words[4].From : words[3].To;
      out.append(line.left(words[3].From) + line.mid(cutTo));
      continue;
    }
    out.append(line);
  }
  return out;
}

QStringList OwnText(const QStringList &File) {
  QStringList out;
  out.reserve(File.size());
  const QString tag = QString::fromLatin1(kTag), tagFor = QString::fromLatin1(kTagFor);
  bool dropNext = false; // the row a ";@Rivelo= " line stands for is still to come
  for (const QString &line : File) {
    const QStringView trimmed = QStringView(line).trimmed();
    // The row after the tag as written, trailing blanks included.
    const QStringView tagged = QStringView(line).mid(line.indexOf(QLatin1Char(';')) < 0 ? 0 : line.indexOf(QLatin1Char(';')));
    if (trimmed.startsWith(tagFor)) {
      out.append(tagged.mid(tagFor.size()).toString());
      dropNext = true;
      continue;
    }
    if (trimmed.startsWith(tag)) {
      out.append(tagged.mid(tag.size()).toString());
      continue;
    }
    if (dropNext && trimmed.startsWith(QLatin1Char('[')))
      dropNext = false;
    if (dropNext && IsDataLine(trimmed)) {
      dropNext = false;
      continue;
    }
    out.append(line);
  }
  return out;
}

} // namespace EpanetFile
