/*
 * Ties the measured data to the model's device table and works out day ranges for the calendar and
 * the charts. FollowDeviceTable restarts the manager through StartDataManager, and the remaining
 * functions compute from moments. A moment is a fractional day number whose whole part is the day,
 * so a range of days ends just before its last day plus one.
 */
#include "app/MeasuredData.h"

#include "app/MainContext.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/TempFolder.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QFileInfo>

#include <cmath>

QString StartDataManager(TMainContext &Ctx, TAlphaRender *Render, const TSettings &Settings) {
  VGLayer *devices = Render ? Render->GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Device")) : nullptr;
  if (!devices || !Ctx.DataManager)
    return QString();
  TDataManager &dm = *Ctx.DataManager;
  dm.CommandTimeout = Settings.GetInt(QStringLiteral("CommandTimeout"), 120);
  if (!Ctx.LastFileName.isEmpty())
    dm.ProjectDir = QFileInfo(Ctx.LastFileName).absolutePath();
  return dm.Init(devices->Sem(), ProjectTempFile(Ctx.TempDirectory, Ctx.LastFileName, QString()));
}

bool FollowDeviceTable(TMainContext &Ctx, TAlphaRender *Render, const TSettings &Settings, bool Running,
                       QString &Error) {
  VGLayer *devices = Render ? Render->GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Device")) : nullptr;
  // The order matters: TableChanged is asked only with no run under way and with both the layer
  // and the manager present. Error is left untouched when the answer is false.
  if (Running || !devices || !Ctx.DataManager || !Ctx.DataManager->TableChanged(devices->Sem()))
    return false;
  Error = StartDataManager(Ctx, Render, Settings);
  return true;
}

QSet<int> MeasuredDays(TDataManager &Data, int First, int Last) {
  QSet<int> days;
  for (int dev = 0; dev < Data.Count(); ++dev)
    for (int d = First; d <= Last;) {
      if (days.contains(d)) {
        ++d;
        continue;
      }
      const double m = Data.GetNextMoment(dev, d);
      // The negated test also stops on NaN. With Last 10, a moment of 10.9 still counts and 11.0
      // does not.
      if (!(m < double(Last) + 1))
        break;
      const int day = FloorToInt32(m);
      days.insert(day);
      d = day + 1;
    }
  return days;
}

bool DeviceChartInterval(TDataManager &Data, int DevNo, int Date, int EndDate, double &From, double &To) {
  const double first = DevNo < 0 ? NAN : Data.GetMinMoment(DevNo), last = DevNo < 0 ? NAN : Data.GetMaxMoment(DevNo);
  if (std::isnan(first) || std::isnan(last))
    return false;
  From = std::max(double(Date), first);
  // An EndDate before Date counts as Date. For days 10 to 12 and cached moments 10.5 to 20, the
  // interval is 10.5 to 13.
  To = std::min(double(std::max(EndDate, Date)) + 1, last);
  return true;
}

TCalendarPlan PlanCalendarRange(double MinMoment, double MaxMoment, const TCalendarDays &Cur) {
  TCalendarPlan p;
  // Day numbers far outside any calendar are as good as no data.
  constexpr double kFar = 3e6;
  if (!std::isfinite(MinMoment) || !std::isfinite(MaxMoment) || std::abs(MinMoment) > kFar ||
      std::abs(MaxMoment) > kFar)
    return p;
  int a = FloorToInt32(MinMoment), b = FloorToInt32(MaxMoment);
  if (a > b)
    std::swap(a, b);
  // A hidden calendar is shown again even with the range it had.
  if (Cur.Shown && a == Cur.First && b == Cur.Last) {
    p.Action = TCalendarPlan::Keep;
    return p;
  }
  p.Action = TCalendarPlan::Set;
  p.First = a;
  p.Last = b;
  // With days 100 to 200, a Date of 50 becomes 200; an EndDate of 150 then lies before it and
  // becomes 200 too.
  p.Date = Cur.Date < a || Cur.Date > b ? b : Cur.Date;
  p.EndDate = Cur.EndDate < a || Cur.EndDate > b ? b : Cur.EndDate;
  // A difference of 369 is the longest kept, which makes 370 days with both ends counted.
  if (p.EndDate < p.Date || p.EndDate - p.Date >= kCalendarMaxSelect)
    p.EndDate = p.Date;
  return p;
}
