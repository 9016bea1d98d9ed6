// The data manager started on the model's devices, and the days the calendar
// offers for the measured data it finds.

#include "app/MeasuredData.h"

#include "../calc/DeviceTestKit.h"
#include "../map/MapTestKit.h"
#include "app/MainContext.h"
#include "core/DateTimeFormat.h"
#include "core/SettingsStore.h"
#include "core/TempFolder.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace MapTest;

double At(const char *Text) { return ParseMoment(QStringLiteral("dd.mm.yyyy hh:nn"), QString::fromLatin1(Text)); }
int Day(const char *Text) { return int(std::floor(At(Text))); }

TEST(MeasuredData, TheDataManagerReadsTheModelsDevicesIntoTheProjectsFiles) {
  QTemporaryDir dir;
  TMainContext ctx;
  ctx.DataManager = std::make_unique<TDataManager>();
  ctx.TempDirectory = dir.path() + "/";
  ctx.LastFileName = dir.filePath("net.darOdizo");
  // The settings object is shared beyond this test, so it is emptied to keep earlier values from
  // steering the start.
  ProgramSettings->Clear();
  TSettings &settings = *ProgramSettings;
  TAlphaRender m;
  m.LoadGroups(StandardGroups());
  // No device layer: nothing starts.
  EXPECT_EQ(StartDataManager(ctx, &m, settings), QString());
  EXPECT_EQ(ctx.DataManager->Count(), 0);
  // The timeout must differ from 120 here, otherwise the check after the real start below would
  // prove nothing.
  EXPECT_NE(ctx.DataManager->CommandTimeout, 120);

  QStringList cols;
  for (const char *c : CalcTest::DeviceColumns)
    cols << QString::fromLatin1(c);
  VGLayer *dev = AddLayer(m, Full("Model", "Device"), "Датчики", cols);
  TMemTable *t = dev->Sem();
  const qint64 id = AddPoint(dev, 0, 0);
  // A device without a data link holds its values in the model.
  t->Put(t->ColID("Time"), id, QString::number(At("03.03.2026 14:00"), 'f', 6) + "\r\n" +
                                   QString::number(At("05.03.2026 09:30"), 'f', 6), -1);
  // Time and DevValue are parallel lists with one entry per line: value 1 belongs to 3 March 14:00
  // and value 2 to 5 March 09:30.
  t->Put(t->ColID("DevValue"), id, "1\r\n2", -1);
  ASSERT_EQ(StartDataManager(ctx, &m, settings), QString());
  ASSERT_EQ(ctx.DataManager->Count(), 1);
  EXPECT_EQ(ctx.DataManager->CommandTimeout, 120);
  // Each device has its own file: the project's .SCADA name followed by the device id.
  EXPECT_TRUE(QFile::exists(ProjectTempFile(ctx.TempDirectory, ctx.LastFileName, ".SCADA") + QString::number(id)));

  // With 10 March chosen the calendar allows 3 to 5 March and selects the 5th.
  TCalendarDays cur{true, Day("01.01.2026 00:00"), Day("31.12.2026 00:00"), Day("10.03.2026 00:00"),
                    Day("10.03.2026 00:00")};
  // The chosen 10 March lies after the last measurement, so both ends of the choice fall back to
  // the last day, and the times of day are dropped from the range.
  const TCalendarPlan p =
      PlanCalendarRange(ctx.DataManager->GetMinMoment(-1), ctx.DataManager->GetMaxMoment(-1), cur);
  EXPECT_EQ(p.Action, TCalendarPlan::Set);
  EXPECT_EQ(p.First, Day("03.03.2026 00:00"));
  EXPECT_EQ(p.Last, Day("05.03.2026 00:00"));
  EXPECT_EQ(p.Date, p.Last);
  EXPECT_EQ(p.EndDate, p.Last);
  // Locals are destroyed in reverse order, so the model would go before the context. Resetting
  // here ends the manager while the model it was started on still exists.
  ctx.DataManager.reset();
}

TEST(MeasuredData, CalendarPlans) {
  const int a = 46000, b = 46010;
  const double nan = std::nan("");
  // Cur holds, in order, whether the calendar is shown, its first and last allowed day, the chosen
  // day and the end day. In the "end outside" row the end 46013 passes the last day 46010 and is
  // pulled back to it. In the "end too far" row both days lie in the range, but they are 390 days
  // apart, so the end becomes the chosen day 45610.
  const struct {
    double Min, Max;
    TCalendarDays Cur;
    TCalendarPlan::TAction Action;
    int Date, EndDate;
    const char *What;
  } cases[] = {
      {nan, b, {true, a, b, a, a}, TCalendarPlan::Hide, 0, 0, "no data"},
      {a + 0.5, b + 0.9, {true, a, b, a + 1, a + 3}, TCalendarPlan::Keep, 0, 0, "the same days again"},
      {a + 0.5, b + 0.9, {false, a, b, a + 1, a + 3}, TCalendarPlan::Set, a + 1, a + 3, "hidden, shown again"},
      {a, b, {true, a, b + 5, a + 2, b + 3}, TCalendarPlan::Set, a + 2, b, "end outside: the last day"},
      {a - 400, b, {true, a, b, a - 390, a}, TCalendarPlan::Set, a - 390, a - 390, "end too far: the chosen day"},
      {1e300, b, {true, a, b, a, a}, TCalendarPlan::Hide, 0, 0, "no day number"},
  };
  for (const auto &c : cases) {
    const TCalendarPlan p = PlanCalendarRange(c.Min, c.Max, c.Cur);
    EXPECT_EQ(p.Action, c.Action) << c.What;
    // Hide and Keep carry no dates to compare; the zeros in those rows expect nothing.
    if (p.Action == TCalendarPlan::Set) {
      EXPECT_EQ(p.Date, c.Date) << c.What;
      EXPECT_EQ(p.EndDate, c.EndDate) << c.What;
    }
  }
}

} // namespace
