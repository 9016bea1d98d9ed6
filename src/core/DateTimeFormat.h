#pragma once
// Moments as day numbers (days since 30 December 1899, time of day as the
// fraction) written and read through a date-time format text: yyyy, yy, mm,
// m, dd, d, hh, h, nn, n, ss, s, zzz; "mm" and "m" right after an hour mean
// minutes; '…' and "…" pass their text unchanged; "/" is written as "." and
// ":" as ":", the program's separators; any other character stands for itself.
// A moment's wall-clock fields are used as they are: no time zone is applied.
// Beside them, durations (time steps, pattern times) as hour texts "h:mm:ss".

#include <QString>
#include <QVariant>

// Raises ERvError for a moment that is not a day number within years 1..9999.
QString FormatMoment(const QString &Format, double Moment);
// The moment Text gives in Format; NaN when it does not fit the format.
double ParseMoment(const QString &Format, const QString &Text);
// A database value as a moment: a date or timestamp from its wall-clock
// fields, a number as a day number, a text through Format or else the ISO
// form "yyyy-mm-dd hh:nn:ss[.zzz]". NaN when it is none of these.
double MomentFromVariant(const QVariant &Value, const QString &Format);

// "h", "h:m", "h:m:s" or "d:h:m:s" (the last part may be fractional) as decimal
// text of whole seconds; "" when a part before a ":" is empty; raises ERvError
// "Неверный формат времени" for any other number of parts.
QString TimeTextToSeconds(const QString &S);
// "h:mm:ss" (WithSeconds) or "h:mm"; hours are not limited. For Secs >= 0.
QString SecondsToTimeText(qint32 Secs, bool WithSeconds);
QString SecondsToTimeTextHMS(qint32 Secs);
