#pragma once
// The measured data of the loaded model: starting the data manager on the
// model's device layer, and the days the calendar offers, limited to the days
// for which measured data exist. The calendar's being shown is what tells the
// run command that measured data exist.

#include <QSet>
#include <QString>

class TAlphaRender;
class TDataManager;
class TSettings;
struct TMainContext;

// Starts the context's data manager on Model:Device of Render with the
// setting "CommandTimeout" (seconds, 120 by default) and the project's files
// in the temporary folder; answers its error text. Without a device layer (or
// a data manager) nothing is started and the answer is empty.
QString StartDataManager(TMainContext &Ctx, TAlphaRender *Render, const TSettings &Settings);

// Starts the data manager again when the cells of Model:Device that its
// set-up reads changed since (devices linked, renamed, added or removed in
// the window, or by undo); never while a run reads the store (Running).
// Answers whether it started, Error its error text.
bool FollowDeviceTable(TMainContext &Ctx, TAlphaRender *Render, const TSettings &Settings, bool Running,
                       QString &Error);

// The days from First to Last (day numbers) on which a device of Data holds
// a cached value, found by one search per device and marked day.
QSet<int> MeasuredDays(TDataManager &Data, int First, int Last);

// The interval a device chart shows: the calendar's days (Date to the day
// after EndDate) within the device's cached moments; false when the device
// has none.
bool DeviceChartInterval(TDataManager &Data, int DevNo, int Date, int EndDate, double &From, double &To);

// The days of the calendar as shown: whether it is shown, its first and last
// allowed days and its chosen and end days (day numbers).
struct TCalendarDays {
  bool Shown = false;
  int First = 0, Last = 0;
  int Date = 0, EndDate = 0;
};

// The longest selection of the calendar, in days.
constexpr int kCalendarMaxSelect = 370;

// What a status report makes of the calendar.
struct TCalendarPlan {
  enum TAction { Hide, Keep, Set } Action = Hide;
  // For Set: the allowed days, then the selection: first Last alone, then
  // Date to EndDate.
  int First = 0, Last = 0, Date = 0, EndDate = 0;
};

// The calendar for measured data from MinMoment to MaxMoment: hidden when
// either is NaN (no data); kept when it is shown with those whole days
// already; else limited to them, with the chosen day kept when inside (the
// last day otherwise) and the end day kept when inside and at most
// kCalendarMaxSelect days on from the chosen one (the chosen day otherwise).
TCalendarPlan PlanCalendarRange(double MinMoment, double MaxMoment, const TCalendarDays &Cur);
