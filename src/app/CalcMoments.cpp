#include "app/CalcMoments.h"

#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "inp/SwmmText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

TCalcStart CalcStartMoment(const TCalcStartInput &In) {
  TCalcStart r;
  if (In.HasMeasured) {
    const double ofs = In.AvgMinutes / 1440;
    // A wait of many days is the longest interval a timer takes; its
    // milliseconds must not wrap round to an interval that never fires.
    const auto waitMs = qint32(std::min<qint64>(std::max(In.WaitRecalcMinutes, 1) * qint64(60000), INT32_MAX));
    double m = std::nan("");
    switch (In.CalcMode) {
    case 0:
      m = In.Now - ofs - In.CalcDuration / 86400.0;
      r.RecalcInterval = waitMs;
      break;
    case 1:
      m = In.MaxMeasured - ofs - In.CalcDuration / 86400.0;
      r.RecalcInterval = waitMs;
      break;
    case 2:
      m = std::floor(In.CalendarDay);
      break;
    default:
      break;
    }
    if (std::isfinite(m) && std::abs(m) < 1e7) {
      const double day = std::floor(m);
      r.StartDay = TruncToInt32(day);
      r.StartSec = RoundToInt32((m - day) * 86400);
      // A moment a hair below midnight rounds to the whole day: that is the
      // next day's 0:00, as the engine reads a start clock of 24:00.
      if (r.StartSec >= 86400) {
        r.StartDay += 1;
        r.StartSec -= 86400;
      }
    }
  }
  if (In.ReportStep != 0)
    r.StartSec = r.StartSec / In.ReportStep * In.ReportStep;
  return r;
}

qint32 SewageFirstRecordSec(const QString &StartDT, const QString &ReportDT, qint32 ReportStep) {
  if (ReportStep <= 0)
    return 0;
  // Both moments as the export writes them, to the whole second.
  qint64 lead = 0;
  try {
    lead = Swmm::DaySeconds(ReportDT) - Swmm::DaySeconds(StartDT);
  } catch (const ERvError &) {
    // a moment that does not read counts as the start
  }
  const qint64 steps = lead > ReportStep ? (lead + ReportStep - 1) / ReportStep : 1;
  // A report start years away writes no record; its second must still fit.
  return qint32(std::min<qint64>(steps * ReportStep, INT32_MAX - 86400));
}

qint32 HeatStartSec(const QString &StartClock) {
  qint64 s = 0;
  if (!TryStrToInt64(StartClock, s) || s < 0)
    return 0;
  return qint32(s % 86400);
}

QString TimePositionText(qint32 StartDay, qint32 StartSec, qint32 Position, qint32 ReportStep,
                         const QString &DateFormat) {
  const qint64 s = qint64(StartSec) + qint64(Position) * (ReportStep > 0 ? ReportStep : 1);
  const qint64 days = s / 86400, rest = s % 86400;
  const qint64 h = rest / 3600, m = rest % 3600 / 60, sec = rest % 60;
  const auto two = [](qint64 V) { return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0')); };
  QString text = (h > 0 ? QString::number(h) + QLatin1Char(':') + two(m) : QString::number(m)) + QLatin1Char(':') +
                 two(sec);
  if (StartDay > 0)
    text = FormatMoment(DateFormat, double(StartDay + days)) + QLatin1Char(' ') + text;
  else if (days > 0)
    text = QString::number(days) + QLatin1Char(' ') + text;
  return text;
}
