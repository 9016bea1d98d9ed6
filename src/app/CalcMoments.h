#pragma once
// The moments of a calculation: where the run command starts a run from the
// model's options and the measured data, and the clock text of a record of
// the results that the time slider shows.

#include <QString>
#include <QtGlobal>

// What the run command reads before it starts a run.
struct TCalcStartInput {
  qint32 CalcMode = 2;        // "DateRepl": 0 now, 1 latest measured moment, 2 the calendar's day
  qint32 CalcDuration = -1;   // "Duration", seconds
  qint32 ReportStep = 0;      // "Report Timestep", seconds
  double AvgMinutes = 0;      // setting seAVGInterval
  bool HasMeasured = false;   // the calendar of measured data is shown
  double Now = 0;             // day number of now
  double MaxMeasured = 0;     // latest measured moment of all devices
  double CalendarDay = 0;     // the calendar's chosen day
  qint32 WaitRecalcMinutes = 15;
};

struct TCalcStart {
  qint32 StartDay = 0, StartSec = 0;
  qint32 RecalcInterval = 0; // milliseconds; 0 arms no periodic recalculation
};

// The start of a run: day 0, second 0 without measured data; otherwise the
// moment of the mode, less the averaging interval and the duration for modes
// 0 and 1, which also arm the periodic recalculation. The second is cut down
// to a whole report step.
TCalcStart CalcStartMoment(const TCalcStartInput &In);

// Seconds from the start of a sewage run to its first record. The sewage
// engine writes no record of the starting state: it reports at whole report
// steps from the start, the first of them at or after the report start.
// StartDT and ReportDT are day numbers as the model's options hold them; a
// report start that does not read, or comes before the start, is the start.
// 0 without a report step.
qint32 SewageFirstRecordSec(const QString &StartDT, const QString &ReportDT, qint32 ReportStep);

// The second of the day at which a heat run starts, as the engine takes the
// model's "Start ClockTime" seconds from the heat text: a negative value is
// written as 0, and a start past a day is taken within its day. 0 for a text
// that is no whole number (no run starts with it).
qint32 HeatStartSec(const QString &StartClock);

// The clock text of record Position: seconds with two digits, minutes before
// them (two digits only after hours), hours when there are any; before it the
// date in DateFormat when StartDay > 0, or else the number of whole days when
// there are any ("1 15:00").
QString TimePositionText(qint32 StartDay, qint32 StartSec, qint32 Position, qint32 ReportStep,
                         const QString &DateFormat = QStringLiteral("dd.mm.yyyy"));
