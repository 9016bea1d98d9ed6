/*
 * Converts day numbers to text and back, and hour texts to seconds and back. A format is first
 * split into tokens, and both the writer and the parser walk that same list, with TFields holding
 * the calendar parts between text and date. Database values go through the parser with several
 * formats in turn until one fits. The duration functions at the end use neither tokens nor day
 * numbers.
 */
#include "core/DateTimeFormat.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextLines.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <vector>

namespace {
constexpr qint64 kMsPerDay = 86400000;
const QDate kDayZero(1899, 12, 30);

// One piece of a format: a field with its letter and width, or literal text.
struct TToken {
  QChar Field; // 'y', 'm', 'd', 'h', 'n', 's', 'z'; null for literal text
  int Width = 0;
  QString Text;
};

// Neighbouring literals merge into one token, and a run of one letter, in either case, becomes one
// field.
std::vector<TToken> Tokens(const QString &Format) {
  std::vector<TToken> out;
  auto literal = [&](const QString &S) {
    if (!out.empty() && out.back().Field.isNull())
      out.back().Text += S;
    else
      out.push_back({QChar(), 0, S});
  };
  bool afterHour = false;
  for (int i = 0; i < Format.size();) {
    const QChar c = Format[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // A quote that is never closed takes the rest of the format as literal text.
      const int end = Format.indexOf(c, i + 1);
      literal(Format.mid(i + 1, (end < 0 ? Format.size() : end) - i - 1));
      i = end < 0 ? Format.size() : end + 1;
      continue;
    }
    const QChar f = c.toLower();
    if (QStringLiteral("ymdhnsz").contains(f)) {
      int n = 1;
      while (i + n < Format.size() && Format[i + n].toLower() == f)
        ++n;
      i += n;
      QChar field = f;
      // Literals leave afterHour set, so the colon in "hh:mm" does not hide the hour. Any field
      // other than an hour clears it, which makes "mm" a month again.
      if (f == QLatin1Char('m') && afterHour)
        field = QLatin1Char('n');
      // Three or more "y" mean a four-digit year, fewer mean two digits. Milliseconds are three
      // digits whatever the run, and other fields stop at two.
      int width = field == QLatin1Char('y') ? (n >= 3 ? 4 : 2) : field == QLatin1Char('z') ? 3 : qMin(n, 2);
      out.push_back({field, width, QString()});
      afterHour = field == QLatin1Char('h');
      continue;
    }
    literal(c == QLatin1Char('/') ? QStringLiteral(".") : QString(c));
    ++i;
  }
  return out;
}

struct TFields {
  // The defaults are day zero at midnight, so a format without a date yields just the day
  // fraction: "06:00" read through "hh:nn" gives 0.25.
  int Y = 1899, M = 12, D = 30, H = 0, N = 0, S = 0, Z = 0;
  int &Of(QChar F) {
    switch (F.unicode()) {
    case 'y': return Y;
    case 'm': return M;
    case 'd': return D;
    case 'h': return H;
    case 'n': return N;
    case 's': return S;
    default: return Z;
    }
  }
};

double DayNumber(const QDate &Date, qint64 MsOfDay) {
  return double(kDayZero.daysTo(Date)) + double(MsOfDay) / double(kMsPerDay);
}
} // namespace

QString FormatMoment(const QString &Format, double Moment) {
  // Years 1..9999 lie within these day numbers; anything else has no fields.
  if (!std::isfinite(Moment) || Moment < -693593.0 || Moment >= 2958466.0)
    throw ERvError(QStringLiteral("Недопустимый момент времени"));
  // Floor rather than truncation keeps the time of day positive before day zero: -0.25 becomes day
  // -1 plus 0.75, that is 18:00 on 29 December 1899.
  const double days = std::floor(Moment);
  qint64 ms = qint64(std::llround((Moment - days) * double(kMsPerDay)));
  QDate date = kDayZero.addDays(qint64(days));
  // Rounding to milliseconds can reach a full day, which QTime cannot hold: a fraction of
  // 0.9999999999 rounds to 86400000 and moves on to the next midnight.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    date = date.addDays(1);
  }
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
  TFields f{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()};
  QString out;
  for (const TToken &t : Tokens(Format)) {
    if (t.Field.isNull()) {
      out += t.Text;
      continue;
    }
    int v = f.Of(t.Field);
    if (t.Field == QLatin1Char('y') && t.Width == 2)
      v %= 100;
    out += QString::number(v).rightJustified(t.Width, QLatin1Char('0'));
  }
  return out;
}

double ParseMoment(const QString &Format, const QString &Text) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  TFields f;
  int pos = 0;
  for (const TToken &t : Tokens(Format)) {
    if (t.Field.isNull()) {
      if (Text.mid(pos, t.Text.size()) != t.Text)
        return kNaN;
      pos += t.Text.size();
      continue;
    }
    // A one-letter field takes one or two digits, a wider one exactly its width.
    const int most = t.Width == 1 ? 2 : t.Width;
    int n = 0, v = 0;
    // At most four digits are taken for a field, so v cannot overflow.
    while (n < most && pos + n < Text.size() && Text[pos + n].isDigit())
      v = v * 10 + Text[pos + n++].digitValue();
    if (n == 0 || (t.Width > 1 && n != t.Width))
      return kNaN;
    pos += n;
    // Two-digit years are split at 50: 49 means 2049 and 50 means 1950.
    if (t.Field == QLatin1Char('y') && t.Width == 2)
      v += v < 50 ? 2000 : 1900;
    f.Of(t.Field) = v;
  }
  const QDate date(f.Y, f.M, f.D);
  const QTime time(f.H, f.N, f.S, f.Z);
  // Leftover text is a mismatch, and impossible dates such as 31 February fail here, since the
  // fields are not range-checked while being read.
  if (pos != Text.size() || !date.isValid() || !time.isValid())
    return kNaN;
  return DayNumber(date, time.msecsSinceStartOfDay());
}

double MomentFromVariant(const QVariant &Value, const QString &Format) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  switch (Value.typeId()) {
  case QMetaType::QDateTime: {
    const QDateTime dt = Value.toDateTime();
    return dt.isValid() ? DayNumber(dt.date(), dt.time().msecsSinceStartOfDay()) : kNaN;
  }
  case QMetaType::QDate: {
    const QDate d = Value.toDate();
    return d.isValid() ? DayNumber(d, 0) : kNaN;
  }
  case QMetaType::QString:
  case QMetaType::QByteArray: {
    const QString text = Value.toString().trimmed();
    // An empty format has no tokens and would accept an empty text as day zero, so it is not
    // tried.
    double m = Format.isEmpty() ? kNaN : ParseMoment(Format, text);
    if (std::isnan(m))
      m = ParseMoment(QStringLiteral("yyyy-mm-dd hh:nn:ss"), text);
    if (std::isnan(m))
      m = ParseMoment(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), text);
    if (std::isnan(m))
      m = ParseMoment(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss"), text);
    // A plain number comes last, after every format has failed: "45000.5" is then taken as a day
    // number.
    if (std::isnan(m)) {
      bool ok = false;
      const double v = text.toDouble(&ok);
      m = ok ? v : kNaN;
    }
    return m;
  }
  default: {
    bool ok = false;
    const double v = Value.toDouble(&ok);
    return ok ? v : kNaN;
  }
  }
}

// ---- durations ----

QString TimeTextToSeconds(const QString &S) {
  // Splitting gives at least one piece even for an empty text, so back() below has an element.
  const QStringList pieces = S.split(QLatin1Char(':'));
  QList<double> parts;
  for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
    const QString part = TextLines::TrimControls(pieces[i]);
    if (part.isEmpty())
      return QString();
    // A leading part that is no whole number counts as 0, whereas the last part goes through
    // StrToFloat.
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
    // A lone part is hours with a fraction, rounded to the second: "1.5" gives 5400. With more
    // parts, fractions are cut off instead.
    secs = static_cast<quint64>(RoundToInt64(parts[0] * 3600));
    break;
  case 2:
    secs = whole(0) * 3600 + whole(1) * 60;
    break;
  case 3:
    secs = whole(0) * 3600 + whole(1) * 60 + whole(2);
    break;
  case 4:
    // "1:2:3:4" gives 86400 + 7200 + 180 + 4 = 93784.
    secs = whole(0) * 86400 + whole(1) * 3600 + whole(2) * 60 + whole(3);
    break;
  default:
    throw ERvError(QStringLiteral("Неверный формат времени"));
  }
  return QString::number(static_cast<qint64>(secs));
}

QString SecondsToTimeText(qint32 Secs, bool WithSeconds) {
  // Only minutes and seconds wrap at 60: 3725 gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, so
  // "1:02:05".
  const QString hm = QStringLiteral("%1:%2").arg(Secs / 3600).arg((Secs / 60) % 60, 2, 10, QLatin1Char('0'));
  if (!WithSeconds)
    return hm;
  return hm + QStringLiteral(":%1").arg(Secs % 60, 2, 10, QLatin1Char('0'));
}

QString SecondsToTimeTextHMS(qint32 Secs) { return SecondsToTimeText(Secs, true); }
