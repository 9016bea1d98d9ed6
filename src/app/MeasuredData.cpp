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
  p.Date = Cur.Date < a || Cur.Date > b ? b : Cur.Date;
  p.EndDate = Cur.EndDate < a || Cur.EndDate > b ? b : Cur.EndDate;
  if (p.EndDate < p.Date || p.EndDate - p.Date >= kCalendarMaxSelect)
    p.EndDate = p.Date;
  return p;
}
