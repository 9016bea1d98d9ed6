#pragma once
// Value forms of the sewer engine's input text: numbers written with a
// default, section dimensions in metres from the model's millimetres,
// coordinates, dates (month/day/year), times of day ("H:mm:ss", 24 hours)
// and clock steps. Every form reads and writes "." as decimal point,
// whatever the user's settings say, so a text reads back the same anywhere.

#include <QString>

namespace Swmm {

// Option keys and the option row's columns they belong to.
struct TKeywordOption {
  const char *Key, *Settings, *Column; // the value is the Name of a row of "Settings" U+0008 Settings
};
inline constexpr TKeywordOption kKeywordOptions[] = {{"FLOW_UNITS", "VolUnit", "VolUnit"},
                                                     {"FLOW_ROUTING", "FlowRout", "FlowRout"},
                                                     {"ALLOW_PONDING", "Bool", "AllowPond"},
                                                     {"INERTIAL_DAMPING", "InertDamp", "InertDamp"}};
struct TOption {
  const char *Key, *Column;
};
// Moments: the key's prefix, written as a _DATE and a _TIME row.
inline constexpr TOption kMomentOptions[] = {{"START", "StartDT"}, {"END", "EndDT"}, {"REPORT_START", "ReportDT"}};
inline constexpr TOption kStepOptions[] = {
    {"REPORT_STEP", "ReportStep"}, {"WET_STEP", "WetStep"}, {"DRY_STEP", "DryStep"}, {"ROUTING_STEP", "RoutStep"}};

// A flow routing word as the engine reads it: the older words NF, KW, EKW
// and DW, and XKINWAVE, give the routing they stand for (STEADY, KINWAVE,
// DYNWAVE); any other word is returned upper-cased.
QString RoutingWord(const QString &Word);

// The cell with commas turned into points when it then reads as a number,
// else Default (an empty cell too).
QString NumberOr(const QString &Cell, const QString &Default);
// Millimetres to metres with three decimals; "0" for zero, "NAN" for a
// value that is not a number. Unreadable text counts as 0.
QString MetresFromMm(QStringView Cell);
// Metres to whole millimetres, a half going to the even neighbour;
// unreadable text counts as 0.
QString MmFromMetres(QStringView Word);
// Up to 15 significant digits, no trailing zeros.
QString CoordinateText(double V);

// A day number (days since 30 December 1899, the time of day as its
// fraction) rounded to the nearest second, as seconds since that day; a text
// that is not a number, or a day outside the years 100 to 9999, fails naming
// the text.
qint64 DaySeconds(const QString &DayNumber);
// The same day number's date as M/d/yyyy and its time of day as H:mm:ss,
// failing as DaySeconds does.
QString DateText(const QString &DayNumber);
QString TimeText(const QString &DayNumber);
// Date, a blank and time of day read back into a day number with six
// decimals. The date is month/day/year (a two-digit year is in 1950-2049),
// the time H:mm, H:mm:ss or hours alone (a real number), optionally followed
// by AM or PM. A text that is neither fails with "Неверная дата: " and the
// text.
QString ReadMoment(const QString &Date, const QString &Time);

// Whole seconds as H:mm:ss, hours of any size (90000 -> 25:00:00); the text
// must be a whole number.
QString SecondsToClock(const QString &Text);
// A model step: not a whole number, or 0, counts as 60 seconds.
QString StepText(const QString &Cell);
// One to four numbers separated by ":" as whole seconds: one part is hours
// (a fraction allowed), then hours:minutes, hours:minutes:seconds and
// days:hours:minutes:seconds. Empty text or more parts fail with
// "Неверный формат времени"; a last part that is not a number fails.
qint64 ClockToSeconds(const QString &Text);

} // namespace Swmm
