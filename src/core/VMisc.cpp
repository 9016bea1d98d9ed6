/*
 * Turns loosely written text into numbers, times and bytes and back, and answers questions about
 * the running program. The path of the program file is the base of two jobs: a version is given
 * only to a file that resolves to that path, and the settings file takes its folder and name from
 * it. The smallest and largest number searches share one scanner and differ only in the comparison
 * handed to it. The default-giving parsers rest on the Try routines, so unreadable text comes back
 * as the caller's default. Line-break escaping and the field splitter agree on one separator
 * character, ItemSep, and must change together.
 */
#include "core/VMisc.h"
#include "core/ProjectSeparators.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/TextLines.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

// ---- hexadecimal buffers ----

QByteArray BytesToHexStr(const void *Data, int Len) {
  if (!Data || Len <= 0)
    return QByteArray();
  // The raw array only borrows Data; toHex builds a new array, so the result does not depend on
  // Data living on.
  return QByteArray::fromRawData(static_cast<const char *>(Data), Len).toHex().toUpper();
}

void HexStrToBytes(QByteArray &Hex, void *Buf, int Len) {
  if (Hex.isEmpty() || Len < 0)
    return;
  // Integer division ignores an odd last digit: "ABC" counts as one pair, and with Len 0 the "C"
  // stays behind in Hex.
  const int pairs = static_cast<int>(Hex.size() / 2);
  if (pairs < Len)
    return;
  // Buf must have room for the whole pairs of Hex in this case, since the caller gave no limit.
  if (Len == 0)
    Len = pairs;
  auto *out = static_cast<unsigned char *>(Buf);
  const char *digits = Hex.constData();
  for (int i = 0; i < Len; ++i) {
    const int hi = HexDigitValue(static_cast<unsigned char>(digits[2 * i]));
    const int lo = HexDigitValue(static_cast<unsigned char>(digits[2 * i + 1]));
    if (hi < 0 || lo < 0)
      return;
    // The high digit comes first: "3F" gives 3 * 16 + 15 = 63.
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  // Reached only when each pair was good, so the next call starts at the next field.
  Hex.remove(0, 2 * Len);
}

// ---- the program's version ----

quint64 ProgramVersionNumber() {
  // Each part is widened before its shift, because shifting a 32-bit int by 32 or more is
  // undefined. A part must stay below 65536, or it spills into its neighbour.
  return (quint64(RIVELO_VERSION_MAJOR) << 48) | (quint64(RIVELO_VERSION_MINOR) << 32) |
         (quint64(RIVELO_VERSION_PATCH) << 16) | quint64(RIVELO_VERSION_TWEAK);
}

QString ProgramFilePath() {
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  // Without an application object the path comes from the kernel's link to the running program, so
  // callers may ask before the application is created.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

namespace {
// Both sides are canonical, so a relative name or a symbolic link to the program still matches. A
// file that does not exist has an empty canonical path and cannot match.
bool IsProgramFile(const QString &FileName) {
  const QString self = QFileInfo(ProgramFilePath()).canonicalFilePath();
  return !self.isEmpty() && QFileInfo(FileName).canonicalFilePath() == self;
}
} // namespace

QString FileVersionText(const QString &FileName) {
  if (!IsProgramFile(FileName))
    return QString();
  const quint64 v = ProgramVersionNumber();
  // The major part needs no mask, as nothing lies above its 16 bits.
  return QStringLiteral("%1.%2.%3.%4")
      .arg(v >> 48)
      .arg((v >> 32) & 0xFFFF)
      .arg((v >> 16) & 0xFFFF)
      .arg(v & 0xFFFF);
}

quint64 FileVersionNumber(const QString &FileName) {
  return IsProgramFile(FileName) ? ProgramVersionNumber() : 0;
}

QString SettingsIniPath() {
  const QString name = QFileInfo(ProgramFilePath()).completeBaseName();
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // The first base whose folder exists or can be made, with every missing
  // level (a fresh account has no configuration folder yet). The program's
  // own folder is no place for one user's settings: when no folder can be
  // made, the path stays in the configuration folder and writing it fails
  // with its own message.
  for (const QString &base : {qEnvironmentVariable("APPDATA"), qEnvironmentVariable("USERPROFILE"), config}) {
    // An unset variable reads as empty and would otherwise yield a folder directly under the root.
    if (base.isEmpty())
      continue;
    const QString folder = base + QLatin1Char('/') + name;
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
      return folder + QLatin1Char('/') + name + QStringLiteral(".ini");
  }
  return config + QLatin1Char('/') + name + QLatin1Char('/') + name + QStringLiteral(".ini");
}

// ---- numbers in text ----

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Walks the text once, cutting out candidates and keeping the one that better prefers. A minus
// inside a number ends it and starts the next, so "10-20" gives "10" and "-20". A second point
// also ends a number: "1.2.3" gives "1.2" and "3". The answer is the text as written, with ","
// turned into ".", so "a-3,5b12" has the minimum "-3.5".
template <class Better> QString NumberInText(const QString &Text, Better better) {
  const QString s = QString(Text).replace(QLatin1Char(','), QLatin1Char('.'));
  QString result;
  double best = 0;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (true) {
    while (i < n && !IsDigit(s[i]) && s[i] != QLatin1Char('-'))
      ++i;
    if (i >= n)
      break;
    const qsizetype start = i;
    bool point = false;
    while (i < n) {
      const QChar c = s[i];
      if (c == QLatin1Char('.')) {
        if (point)
          break;
        point = true;
      } else if (c == QLatin1Char('-')) {
        if (i != start)
          break;
      } else if (!IsDigit(c)) {
        break;
      }
      ++i;
    }
    QString candidate = s.mid(start, i - start);
    // The lone minus is already consumed, so the scan moves on: "--5" yields "-5".
    if (candidate == QLatin1String("-"))
      continue;
    if (candidate.endsWith(QLatin1Char('.')))
      candidate.chop(1);
    const double v = StrToFloat(candidate);
    // The empty result marks the first candidate, so the initial 0 in best is not compared. Both
    // comparisons are strict, so of equal numbers the first is kept: "1.0" wins over a later "1".
    if (result.isEmpty() || better(v, best)) {
      result = candidate;
      best = v;
    }
  }
  return result;
}

} // namespace

QString MinNumberInText(const QString &S) {
  return NumberInText(S, [](double v, double best) { return v < best; });
}

QString MaxNumberInText(const QString &S) {
  return NumberInText(S, [](double v, double best) { return v > best; });
}

QString NamePart(const QString &S) {
  const qsizetype p = S.indexOf(QLatin1Char('='));
  return p >= 0 ? S.left(p) : S;
}

QString FloatTextDefault(const QString &S, const QString &Default) {
  const QString t = QString(S).replace(QLatin1Char(','), QLatin1Char('.'));
  double v = 0;
  return TryStrToFloat(t, v) ? t : Default;
}

double StrToFloatDefault(const QString &S, double Default) {
  if (S.isEmpty())
    return Default;
  const QString t = QString(S).replace(QLatin1Char(','), QLatin1Char('.'));
  if (t == QLatin1String("NAN"))
    return std::numeric_limits<double>::quiet_NaN();
  // The text is not empty here, since replacing one character by another keeps the length. The
  // test on the first character also turns ".5" and text with a leading blank into Default.
  const QChar first = t[0];
  if (first != QLatin1Char('+') && first != QLatin1Char('-') && !IsDigit(first))
    return Default;
  double v = 0;
  return TryStrToFloat(t, v) ? v : Default;
}

qint32 StrToIntDefault(const QString &S, qint32 Default) {
  qint32 v = 0;
  return TryStrToInt(S, v) ? v : Default;
}

qint64 StrToInt64Default(const QString &S, qint64 Default) {
  qint64 v = 0;
  return TryStrToInt64(S, v) ? v : Default;
}

bool StrToBoolDefault(const QString &S, bool Default) {
  const QString t = S.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return false;
  // The number is read from S as given, not from the trimmed copy used for the two words.
  double v = 0;
  return TryStrToFloat(S, v) ? v != 0 : Default;
}

// ---- time ----

qint64 ReadTimeStamp() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Must match the unit of ReadTimeStamp: the difference of two stamps divided by this value is a
// time in seconds.
qint64 CpuFrequency() {
  // ReadTimeStamp counts nanoseconds of a steady clock.
  return 1000000000;
}

QString TimeTextToSeconds(const QString &S) {
  const QStringList pieces = S.split(QLatin1Char(':'));
  QList<double> parts;
  // Parts before the last are whole numbers, with unreadable ones counting as 0; only the last
  // goes through StrToFloat.
  for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
    const QString part = TextLines::TrimControls(pieces[i]);
    if (part.isEmpty())
      return QString();
    parts.append(StrToIntDefault(part, 0));
  }
  if (!pieces.back().isEmpty())
    parts.append(StrToFloat(pieces.back()));
  // Whole parts in wrapping 64-bit arithmetic: a huge last part must not
  // overflow a signed product (undefined in C++).
  auto whole = [&](qsizetype i) { return static_cast<quint64>(TruncToInt64(parts[i])); };
  quint64 secs = 0;
  switch (parts.size()) {
  case 1:
    // A lone part is hours and is rounded to the second: "1.5" gives 5400. The longer forms drop
    // the fraction of their last part instead, so "1:30.9" also gives 5400.
    secs = static_cast<quint64>(RoundToInt64(parts[0] * 3600));
    break;
  case 2:
    secs = whole(0) * 3600 + whole(1) * 60;
    break;
  case 3:
    secs = whole(0) * 3600 + whole(1) * 60 + whole(2);
    break;
  case 4:
    // For example, "1:2:3:4" gives 86400 + 7200 + 180 + 4 = 93784.
    secs = whole(0) * 86400 + whole(1) * 3600 + whole(2) * 60 + whole(3);
    break;
  default:
    throw ERvError(QStringLiteral("Неверный формат времени"));
  }
  return QString::number(static_cast<qint64>(secs));
}

QString SecondsToTimeText(qint32 Secs, bool WithSeconds) {
  // For example, 3725 gives 1 hour and 62 % 60 = 2 minutes, "1:02", and with seconds "1:02:05".
  const QString hm = QStringLiteral("%1:%2").arg(Secs / 3600).arg((Secs / 60) % 60, 2, 10, QLatin1Char('0'));
  if (!WithSeconds)
    return hm;
  return hm + QStringLiteral(":%1").arg(Secs % 60, 2, 10, QLatin1Char('0'));
}

QString SecondsToTimeTextHMS(qint32 Secs) { return SecondsToTimeText(Secs, true); }

// ---- text ----

qint32 LcsLength(const QString &S1, const QString &S2, int PrefixLen, qint32 *Work, qint64 WorkHigh) {
  if (PrefixLen > 0 && QStringView(S1).left(PrefixLen) != QStringView(S2).left(PrefixLen))
    return 0;
  if (S1.isEmpty() || S2.isEmpty())
    return 0;
  const qint64 l1 = S1.size(), l2 = S2.size();
  const qint64 cells = (l1 + 1) * (l2 + 1);
  // WorkHigh is the last index, hence the + 1: "abc" and "ac" need 4 * 3 = 12 cells, so WorkHigh
  // must be at least 11.
  if (WorkHigh + 1 < cells)
    RV_ASSERT_FAIL(QStringLiteral("Требуется больше памяти"));
  // The zeros supply the border row and column, which stand for an empty rest of either text and
  // are read but not written below.
  std::memset(Work, 0, static_cast<size_t>(cells) * sizeof(qint32));
  // cell(i, j) holds the answer for S1 from i on and S2 from j on. Both loops run downwards
  // because a cell needs its neighbours at i + 1 and j + 1 finished first.
  auto cell = [&](qint64 i, qint64 j) -> qint32 & { return Work[(l1 + 1) * j + i]; };
  for (qint64 i = l1 - 1; i >= 0; --i)
    for (qint64 j = l2 - 1; j >= 0; --j)
      cell(i, j) = S1[i] == S2[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
  return cell(0, 0);
}

void FillDWords(void *Dest, qint64 Count, quint32 Value) {
  auto *p = static_cast<quint32 *>(Dest);
  for (qint64 i = 0; i < Count; ++i)
    p[i] = Value;
}

QString ReplaceAll(const QString &S, const QString &Old, const QString &New) {
  if (Old.isEmpty())
    return S;
  QString s = S;
  // A replacement that holds the searched text would be found again forever:
  // then the search goes on after the inserted text.
  const bool selfFeeding = New.contains(Old);
  // With two blanks replaced by one, "a   b" is first shortened at 1, the search resumes at 0 and
  // finds the remaining pair at 1, giving "a b".
  qsizetype from = 0;
  while (true) {
    const qsizetype at = s.indexOf(Old, from);
    if (at < 0)
      break;
    s.replace(at, Old.size(), New);
    // Text before the replaced place held no occurrence; a new one can only
    // reach into the inserted text, so searching from just before it finds the
    // same first occurrence as a search from the start.
    from = selfFeeding ? at + New.size() : std::max<qsizetype>(0, at - Old.size() + 1);
  }
  return s;
}

// A lone LF vanishes without a separator, so "a", LF, "b" becomes "ab". Since only CR leaves a
// mark, unescaping turns a former CR LF into CR alone.
QString EscapeLineBreaks(const QString &S) {
  QString out;
  out.reserve(S.size());
  for (const QChar c : S) {
    if (c == QLatin1Char('\r'))
      out += ItemSep;
    else if (c != QLatin1Char('\n'))
      out += c;
  }
  // Only one separator goes, so of two closing line breaks one survives.
  if (out.endsWith(ItemSep))
    out.chop(1);
  return out;
}

QString UnescapeLineBreaks(const QString &S) { return QString(S).replace(ItemSep, QLatin1Char('\r')); }

int SplitFileField(const QString &Line, TStringList &List, int Index) {
  if (Index > Line.size() || Index < 1)
    return 0;
  qsizetype end = Line.indexOf(QLatin1Char('\t'), Index - 1);
  if (end < 0)
    end = Line.size();
  const qsizetype len = end - (Index - 1);
  List.SetText(Line.mid(Index - 1, len).replace(ItemSep, QLatin1Char('\n')));
  // For "ab", TAB, "c" the calls answer 4, then 6, which is past the end and makes the next call
  // answer 0. A TAB that ends the line yields no further empty field.
  return static_cast<int>(Index + len + 1);
}

void SaveStringsBuffered(const TStringList &List, const QString &FileName) { List.SaveToFile(FileName); }

void DeleteToRecycleBin(const QString &Path) {
  // Qt puts the trash into the current folder when the user's data folder
  // does not exist yet (a fresh account): make it first.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  QFile::moveToTrash(Path);
}

bool IsShiftDown() {
  // The keyboard query needs a GUI application; with none, or with a console one, the key counts
  // as not held.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return false;
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

QString TextDigest(const QString &S) {
  // Lower-casing comes before hashing, so texts that differ only in letter case share one key.
  return QString::fromLatin1(QCryptographicHash::hash(S.toLower().toUtf8(), QCryptographicHash::Md5).toHex());
}
