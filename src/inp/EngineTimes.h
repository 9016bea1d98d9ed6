#pragma once
// Times of the engine texts as EPANET reads them.

#include <QString>
#include <QtGlobal>

namespace Inp {

// The second of the day of a clock time given as hours, hours:minutes or
// hours:minutes:seconds with an optional "AM" or "PM" (any letter case):
// "12 AM", "12:00 AM" and "12:30 am" fall after midnight, "12 PM" is noon,
// a time without the word is a 24-hour time. -1 for a text EPANET refuses
// (not a time, an hour of 13 or more with AM or PM, another word).
qint64 ClockSeconds(const QString &Value, const QString &Suffix);
// The seconds of a span of time: hours, hours:minutes, hours:minutes:seconds
// or days:hours:minutes:seconds, or a plain number with a unit word after it
// (a word beginning SEC, MIN, HOUR or DAY; hours without one). Fails with
// "Неверный формат времени" or the number reader's error.
qint64 SpanSeconds(const QString &Value, const QString &Unit);

} // namespace Inp
