// Start moments of the run command and the clock texts of the time slider.

#include "app/CalcMoments.h"

#include "core/DateTimeFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

TEST(CalcMoments, StartMomentByModeAndMeasuredData) {
  const double day = ParseMoment(QStringLiteral("dd.mm.yyyy hh:nn"), QStringLiteral("05.03.2026 10:17"));
  TCalcStartInput in;
  in.ReportStep = 0;
  in.CalcDuration = 3600;
  in.AvgMinutes = 15;
  in.HasMeasured = true;
  in.CalcMode = 1;
  in.MaxMeasured = day;
  TCalcStart s = CalcStartMoment(in);
  EXPECT_EQ(s.StartDay, int(std::floor(day)));
  EXPECT_EQ(s.StartSec, 9 * 3600 + 2 * 60); // 10:17 less 15 minutes and an hour
  EXPECT_EQ(s.RecalcInterval, 15 * 60000);

  in.ReportStep = 900;
  EXPECT_EQ(CalcStartMoment(in).StartSec, 9 * 3600); // cut to the step

  in.CalcMode = 2;
  in.CalendarDay = day;
  s = CalcStartMoment(in);
  EXPECT_EQ(s.StartSec, 0);
  EXPECT_EQ(s.RecalcInterval, 0);

  // Without measured data every mode starts at day 0, second 0, unarmed.
  in.HasMeasured = false;
  for (int mode : {0, 1, 2}) {
    in.CalcMode = mode;
    s = CalcStartMoment(in);
    EXPECT_EQ(s.StartDay, 0);
    EXPECT_EQ(s.StartSec, 0);
    EXPECT_EQ(s.RecalcInterval, 0);
  }
  // A computed second of 3700 with a step of 900.
  in.HasMeasured = true;
  in.CalcMode = 1;
  in.CalcDuration = 0;
  in.AvgMinutes = 0;
  in.MaxMeasured = 46000 + 3700 / 86400.0;
  EXPECT_EQ(CalcStartMoment(in).StartSec, 3600);
}

// The wait is a model option typed by the user; one of many days must still
// arm the timer, at the longest interval a timer takes (about 24 days),
// instead of wrapping the milliseconds round to a negative interval that
// never fires.
TEST(CalcMoments, ALongWaitStillArmsTheRecalculation) {
  TCalcStartInput in;
  in.HasMeasured = true;
  in.CalcDuration = 3600;
  for (qint32 mode : {0, 1})
    for (qint32 wait : {35791, 40000, 1 << 30}) {
      in.CalcMode = mode;
      in.WaitRecalcMinutes = wait;
      EXPECT_EQ(CalcStartMoment(in).RecalcInterval, std::min<qint64>(qint64(wait) * 60000, INT32_MAX))
          << mode << ' ' << wait;
    }
}

// Measured up to 02:30, averaged over 30 minutes, two hours long: the run
// starts at midnight, which the day arithmetic reaches a hair below. The
// engine takes a start clock of 24:00 as 0:00, so the start must be the next
// day at second 0, not the day before at second 86400.
TEST(CalcMoments, AStartAtMidnightBelongsToItsDay) {
  TCalcStartInput in;
  in.HasMeasured = true;
  in.CalcMode = 1;
  in.AvgMinutes = 30;
  in.CalcDuration = 7200;
  for (qint32 step : {0, 900}) {
    in.ReportStep = step;
    in.MaxMeasured = 46000 + 9000 / 86400.0;
    const TCalcStart s = CalcStartMoment(in);
    EXPECT_EQ(s.StartDay, 46000) << step;
    EXPECT_EQ(s.StartSec, 0) << step;
  }
}

TEST(CalcMoments, ClockTextOfAPosition) {
  const struct {
    qint32 Day, Sec, Pos, Step;
    const char *Want;
  } cases[] = {
      {0, 0, 0, 900, "0:00"},       {0, 0, 2, 900, "30:00"},     {0, 0, 5, 900, "1:15:00"},
      {0, 0, 1, 3600, "1:00:00"},   {0, 0, 1, 87300, "1 15:00"}, {0, 59, 1, 0, "1:00"},
      {46086, 0, 1, 86400, "06.03.2026 0:00"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TimePositionText(c.Day, c.Sec, c.Pos, c.Step), QString::fromLatin1(c.Want)) << c.Want;
}

// The heat text writes the start clock as whole seconds, a negative one as
// 0, and the engine takes a start past midnight within its day.
TEST(CalcMoments, TheStartSecondOfAHeatRun) {
  const struct {
    const char *StartClock;
    qint32 Want;
  } cases[] = {{"28800", 28800}, {"0", 0},     {"-3600", 0},       {"86400", 0},
               {"93600", 7200},  {"", 0},      {"8:00", 0},        {"99999999999", 99999999999 % 86400}};
  for (const auto &c : cases)
    EXPECT_EQ(HeatStartSec(QString::fromLatin1(c.StartClock)), c.Want) << c.StartClock;
}

} // namespace
