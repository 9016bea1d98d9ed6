// Clock times of the engine texts.

#include "inp/EngineTimes.h"

#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"

#include <exception>

namespace Inp {

qint64 ClockSeconds(const QString &Value, const QString &Suffix) {
  // Three colons would make the text days:hours:minutes:seconds, a form that only a span of time
  // may take.
  if (Value.count(QLatin1Char(':')) > 2)
    return -1;
  qint64 secs = 0;
  try {
    if (!TryStrToInt64(TimeTextToSeconds(Value), secs) || secs < 0)
      return -1;
  } catch (const std::exception &) {
    // A reader that throws gives the same -1 as a bad or negative number, so the caller has one
    // failure value to test.
    return -1;
  }
  const QString s = Suffix.trimmed().toUpper();
  if (s.isEmpty())
    return secs;
  if (s != QLatin1String("AM") && s != QLatin1String("PM"))
    return -1;
  // The hour with its fraction decides, as EPANET's reading does: 12:30 is
  // past twelve, 13 or more has no AM or PM.
  if (secs >= 13 * 3600)
    return -1;
  // 12:30 is 45000 s: AM takes off 43200 and leaves 1800, PM keeps it; 1:00 PM is 3600 + 43200 =
  // 46800.
  const bool twelve = secs >= 12 * 3600;
  if (s == QLatin1String("AM"))
    return twelve ? secs - 12 * 3600 : secs;
  return twelve ? secs : secs + 12 * 3600;
}

qint64 SpanSeconds(const QString &Value, const QString &Unit) {
  const QString u = Unit.toUpper();
  // A colon in Value outranks the unit word, which is then ignored.
  if (!Value.contains(QLatin1Char(':')) && !u.isEmpty() && !u.startsWith(QLatin1String("HOUR"))) {
    const double v = StrToFloat(Value);
    const double mult = u.startsWith(QLatin1String("SEC"))   ? 1
                        : u.startsWith(QLatin1String("MIN")) ? 60
                        : u.startsWith(QLatin1String("DAY")) ? 86400
                                                             : 3600;
    // Rounded only after scaling, so 1.5 with MIN gives 90.
    return RoundToInt64(v * mult);
  }
  const QString s = TimeTextToSeconds(Value);
  qint64 secs = 0;
  if (!TryStrToInt64(s, secs))
    throw ERvError(QStringLiteral("Неверный формат времени"));
  return secs;
}

} // namespace Inp
