// The time text of a model that has no option row: the time shows, no day is kept.

#include "app/TimePosition.h"

#include "../map/MapTestKit.h"
#include "app/MainContext.h"

namespace {

using namespace MapTest;

TEST(TimePosition, AModelWithoutOptionsStillShowsTheTime) {
  TMainContext ctx;
  ctx.ReportStep = 900;
  TAlphaRender m;
  m.LoadGroups(StandardGroups());
  TTimePosition t(ctx);
  EXPECT_EQ(t.Change(&m, {true, false, 0, 46000}), QStringLiteral("Расчет не произведен"));
  EXPECT_EQ(t.Change(&m, {true, true, 1, 46000}), QStringLiteral("15:00"));
  EXPECT_EQ(ctx.TimePosition, 1);
  EXPECT_EQ(t.Change(&m, {false, true, 1, 46000}), std::nullopt); // nothing new
  EXPECT_EQ(t.Change(&m, {false, true, 1, 46001}), QStringLiteral("15:00"));
  t.Reset();
  ctx.ReportStep = 1800;
  EXPECT_EQ(t.Change(&m, {false, true, 1, 46001}), QStringLiteral("30:00"));
}

} // namespace
