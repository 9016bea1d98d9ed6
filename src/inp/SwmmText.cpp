// Value forms of the sewer engine's input text.

#include "inp/SwmmText.h"

#include "core/Errors.h"
#include "core/MessageText.h"
#include "core/Numbers.h"

#include <QDate>
#include <QStringList>

#include <cmath>

namespace Swmm {

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// Day numbers count from here, so 1 January 1900 is day 2; days before it are negative, which the
// date and time forms below must allow for.
const QDate kDayZero(1899, 12, 30);
// Days of 1 January 100 and 31 December 9999 from the day zero.
constexpr double kFirstDay = -657434, kLastDay = 2958465;

double ReadOrZero(QStringView Text) {
  double v = 0;
  // Text without a comma is parsed straight from the view; a copy is made only when a comma has to
  // become a point.
  if (!Text.contains(QLatin1Char(',')))
    return TryStrToFloat(Text, v) ? v : 0;
  return TryStrToFloat(Text.toString().replace(QLatin1Char(','), QLatin1Char('.')), v) ? v : 0;
}

QString TwoDigits(qint64 V) { return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0')); }

} // namespace

qint64 DaySeconds(const QString &DayNumber) {
  const double d = StrToFloat(DayNumber);
  // Written as a negated range so that NaN, which fails every comparison, is refused too. The
  // upper bound is one past the last day to admit that day's time fraction.
  if (!(d >= kFirstDay && d < kLastDay + 1))
    throw ERvError(QStringLiteral("Неверная дата: ") + MessageText::Shown(DayNumber));
  // DateText and TimeText both start from this rounded value, so they agree near midnight: a time
  // half a second or less before it moves both to 0:00:00 of the next day.
  return RoundToInt64(d * double(kSecondsPerDay));
}

QString NumberOr(const QString &Cell, const QString &Default) {
  const QString text = QString(Cell).replace(QLatin1Char(','), QLatin1Char('.'));
  double v = 0;
  // The accepted text itself is returned, not the parsed number printed again, so its digits stay
  // as they were written.
  return TryStrToFloat(text, v) ? text.trimmed() : Default;
}

QString MetresFromMm(QStringView Cell) {
  const QStringView text = Cell.trimmed();
  if (text.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("NAN");
  const double v = ReadOrZero(text) / 1000;
  return v == 0 ? QStringLiteral("0") : FloatToFixed(v, 3);
}

QString MmFromMetres(QStringView Word) {
  const double mm = RoundHalfEven(ReadOrZero(Word) * 1000);
  if (mm == 0)
    return QStringLiteral("0");
  // A whole number of millimetres well within 64 bits prints as that integer.
  return std::fabs(mm) < 1e15 ? QString::number(qint64(mm)) : QString::number(mm, 'f', 0);
}

QString CoordinateText(double V) { return FloatToStr(V); }

QString DateText(const QString &DayNumber) {
  const qint64 s = DaySeconds(DayNumber);
  // Floor, not truncation, keeps moments before day zero on the right date: -0.25 is -21600
  // seconds, floored to day -1, 29 December 1899.
  const QDate d = kDayZero.addDays(FloorToInt64(double(s) / double(kSecondsPerDay)));
  return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString TimeText(const QString &DayNumber) {
  qint64 s = DaySeconds(DayNumber) % kSecondsPerDay;
  // The remainder takes the sign of the dividend, so -21600 becomes 64800 here and prints as
  // 18:00:00.
  if (s < 0)
    s += kSecondsPerDay;
  return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(TwoDigits(s / 60 % 60), TwoDigits(s % 60));
}

QString ReadMoment(const QString &Date, const QString &Time) {
  const QString whole = (Date + QLatin1Char(' ') + Time).trimmed();
  auto fail = [&]() { return ERvError(QStringLiteral("Неверная дата: ") + MessageText::Shown(whole)); };
  const QStringList ymd = Date.trimmed().split(QLatin1Char('/'));
  qint32 m = 0, d = 0, y = 0;
  if (ymd.size() != 3 || !TryStrToInt(ymd[0], m) || !TryStrToInt(ymd[1], d) || !TryStrToInt(ymd[2], y))
    throw fail();
  // The length of the text decides, not the value: "49" gives 2049 and "50" gives 1950, while
  // "0049" stays the year 49.
  if (ymd[2].trimmed().size() <= 2)
    y += y < 50 ? 2000 : 1900;
  const QDate date(y, m, d);
  if (!date.isValid())
    throw fail();
  qint64 secs = 0;
  QString t = Time.trimmed().toUpper();
  if (!t.isEmpty()) {
    int half = -1; // -1 none, 0 AM, 1 PM
    if (t.endsWith(QLatin1String("AM")) || t.endsWith(QLatin1String("PM"))) {
      half = t.endsWith(QLatin1String("PM")) ? 1 : 0;
      t = t.left(t.size() - 2).trimmed();
    }
    const QStringList hms = t.split(QLatin1Char(':'));
    if (hms.size() == 1) {
      // The hours alone, as the engine reads them: "6", "0", "6.5", "6 PM".
      double hours = 0;
      // Without a suffix the hours run from 0 to below 24; with AM or PM they must lie between 1
      // and 12.
      if (!TryStrToFloat(hms[0], hours) || !(half < 0 ? hours >= 0 && hours < 24 : hours >= 1 && hours <= 12))
        throw fail();
      // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives 12
      // and 6 PM gives 18.
      if (half >= 0)
        hours = std::fmod(hours, 12.0) + 12 * half;
      secs = RoundToInt64(hours * 3600);
    } else {
      qint32 h = 0, mi = 0, s = 0;
      // The size test comes first, and the seconds are read only when a third part exists; with
      // two parts s stays 0.
      if (hms.size() > 3 || !TryStrToInt(hms[0], h) || !TryStrToInt(hms[1], mi) ||
          (hms.size() == 3 && !TryStrToInt(hms[2], s)) || mi < 0 || mi > 59 || s < 0 || s > 59 || h < 0 ||
          h > (half < 0 ? 23 : 12) || (half >= 0 && h == 0))
        throw fail();
      if (half >= 0)
        h = h % 12 + 12 * half;
      secs = qint64(h) * 3600 + mi * 60 + s;
    }
  }
  const double day = double(kDayZero.daysTo(date)) + double(secs) / double(kSecondsPerDay);
  // A millionth of a day is under 0.1 second, so DaySeconds rounds this text back to the same
  // second.
  return FloatToFixed(day, 6);
}

QString SecondsToClock(const QString &Text) {
  const qint64 s = StrToInt64(Text);
  // The sign is split off so that division and remainder work on a non-negative number: -90 gives
  // "-0:01:30".
  const qint64 a = s < 0 ? -s : s;
  return (s < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 3600) + QLatin1Char(':') +
         TwoDigits(a / 60 % 60) + QLatin1Char(':') + TwoDigits(a % 60);
}

QString StepText(const QString &Cell) {
  qint64 s = 0;
  return SecondsToClock(TryStrToInt64(Cell, s) && s != 0 ? Cell.trimmed() : QStringLiteral("60"));
}

qint64 ClockToSeconds(const QString &Text) {
  const QStringList parts = Text.trimmed().split(QLatin1Char(':'));
  // Splitting an empty string still yields one empty part, so emptiness needs its own test.
  if (Text.trimmed().isEmpty() || parts.size() > 4)
    throw ERvError(QStringLiteral("Неверный формат времени"));
  if (parts.size() == 1) {
    // Hours beyond any clock would not fit the whole seconds.
    const double hours = StrToFloat(parts[0]);
    if (std::fabs(hours) > 1e12)
      throw ERvError(QStringLiteral("Неверный формат времени"));
    return RoundToInt64(hours * 3600);
  }
  static const qint64 scale3[] = {3600, 60, 1};
  static const qint64 scale4[] = {86400, 3600, 60, 1};
  // Two parts use the start of the three-part scale, so "1:30" is 3600 + 1800 = 5400 seconds.
  const qint64 *scale = parts.size() == 4 ? scale4 : scale3;
  qint64 total = 0;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    qint64 v = 0;
    if (i + 1 < parts.size()) {
      // Only the last part must be a number; an unreadable earlier one counts as 0, so ":30" is
      // 1800 seconds.
      if (!TryStrToInt64(parts[i], v))
        v = 0;
    } else {
      const double last = StrToFloat(parts[i]);
      if (std::fabs(last) > 1e12)
        throw ERvError(QStringLiteral("Неверный формат времени"));
      v = TruncToInt64(last);
    }
    // With each part held to a thousand million, even days times 86400 stay near 8.64e13, far
    // inside 64 bits.
    if (v > 1000000000 || v < -1000000000)
      throw ERvError(QStringLiteral("Неверный формат времени"));
    total += v * scale[i];
  }
  return total;
}

QString RoutingWord(const QString &Word) {
  const QString w = Word.toUpper();
  // The engine keeps no extended kinematic wave of its own: it routes it as
  // the kinematic wave.
  if (w == QLatin1String("NF"))
    return QStringLiteral("STEADY");
  if (w == QLatin1String("KW") || w == QLatin1String("EKW") || w == QLatin1String("XKINWAVE"))
    return QStringLiteral("KINWAVE");
  if (w == QLatin1String("DW"))
    return QStringLiteral("DYNWAVE");
  // Unknown words are not refused here, so a caller has to check the result itself.
  return w;
}

} // namespace Swmm
