// A zone's balance predicted from the previous days, and its series routines.

#include "DeviceTestKit.h"

#include "calc/ZoneSeries.h"
#include "core/FloatList.h"
#include "core/IdList.h"

#include <cmath>

using namespace CalcTest;

namespace {

TFloatList Series(std::initializer_list<std::pair<double, double>> Items) {
  TFloatList l;
  l.SetSorted(true);
  for (const auto &[t, v] : Items)
    l.Add(t, v);
  return l;
}

const double kTol = 1e-9; // sums of a few exact binary fractions
const double kRoot46 = std::sqrt(4.0 / 6.0);

TEST(ZoneSeries, CompareDaysFitsAndMeasuresTheDeviation) {
  const TFloatList a = Series({{10.0, 1}, {10.25, 2}, {10.5, 3}});
  double meanA, meanB, slope;
  EXPECT_NEAR(CompareDays(a, Series({{9.0, 2}, {9.25, 4}, {9.5, 6}}), 1, meanA, meanB, slope), kRoot46, kTol);
  EXPECT_NEAR(meanA, 2, kTol);
  EXPECT_NEAR(meanB, 4, kTol);
  EXPECT_EQ(slope, 1); // the fitted 2 is out of range
  EXPECT_NEAR(CompareDays(a, Series({{9.0, 1.5}, {9.25, 2.5}, {9.5, 3.5}}), 1, meanA, meanB, slope), 0, kTol);
  EXPECT_NEAR(meanB, 2.5, kTol);
  EXPECT_TRUE(std::isnan(CompareDays(a, Series({{5.0, 1}}), 1, meanA, meanB, slope)));
}

TEST(ZoneSeries, InterpolationInsideAndNearTheEnds) {
  const TFloatList b = Series({{9.0, 2}, {9.25, 4}, {9.5, 6}});
  const std::pair<double, double> inside[] = {{9.5, 6}, {9.375, 5}, {9.0, 2}, {8.9, NAN}, {9.6, NAN}};
  for (const auto &[x, want] : inside) {
    SCOPED_TRACE(x);
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(InterpInside(b, x)));
    else
      EXPECT_NEAR(InterpInside(b, x), want, kTol);
  }
  EXPECT_NEAR(InterpSeries(9.625, b), 7, kTol);
  EXPECT_NEAR(InterpSeries(8.875, b), 1, kTol);
  EXPECT_TRUE(std::isnan(InterpSeries(9.75, b))); // a whole step beyond the end
  EXPECT_NEAR(AvgInRange(b, 9.25, 9.5), 5, kTol);
  EXPECT_TRUE(std::isnan(AvgInRange(b, 1, 2)));
}

// Every device's share counts at every moment of either series.
TEST(ZoneSeries, MergeAddsOnTheUnionOfMoments) {
  TFloatList sum = Series({{10.0, 1}, {10.25, 2}, {10.5, 3}});
  MergeSeries(sum, Series({{10.0, 10}, {10.5, 20}}));
  ASSERT_EQ(sum.Count(), 3);
  EXPECT_NEAR(sum.GetFlt(0), 11, kTol);
  EXPECT_NEAR(sum.GetFlt(1), 17, kTol);
  EXPECT_NEAR(sum.GetFlt(2), 23, kTol);
  TFloatList other = Series({{10.0, 10}, {10.5, 20}});
  MergeSeries(other, Series({{10.0, 1}, {10.25, 2}, {10.5, 3}}));
  ASSERT_EQ(other.Count(), 3);
  EXPECT_NEAR(other.GetFlt(1), 17, kTol);
}

// Each day's values sit in a device of their own: a window ends where a
// device's cache ends, so the window's last moment is one of its values.
class TZone : public ::testing::Test {
public:
  QTemporaryDir Dir;
  TMemTable Table;
  TDataManager DM;
  void SetUp() override { AddDeviceColumns(Table); }
};

TEST_F(TZone, PredictsFromTheBestPreviousDay) {
  struct TCase {
    const char *Name;
    std::vector<std::pair<const char *, const char *>> Days; // oldest first: Time and DevValue cells
    bool Sub;
    int Days_;
    double Result, Trust;
    int BestDay;
  };
  const std::pair<const char *, const char *> today{"10\n10.25\n10.5", "1\n2\n3"}, day1{"9\n9.25\n9.5", "2\n4\n6"},
      day2{"8\n8.25\n8.5", "3\n5\n7"};
  const TCase cases[] = {
    {"OneDay", {day1, today}, false, 1, 3, kRoot46, 1},
    {"SecondDayNoBetter", {day2, day1, today}, false, 2, 3, kRoot46, 1},
    {"Negated", {day1, today}, true, 1, -3, kRoot46, 1},
    {"NoDays", {day1, today}, false, 0, NAN, -1, 0},
    {"NoPast", {today}, false, 3, NAN, -1, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Table.ClearData(true);
    TIntList zone, none;
    for (std::size_t i = 0; i < c.Days.size(); ++i) {
      AddDevice(Table, qint64(i) + 1, {{"Time", c.Days[i].first}, {"DevValue", c.Days[i].second}});
      zone.Add(qint64(i), 0);
    }
    ASSERT_EQ(DM.Init(&Table, Dir.filePath("p")), QString());
    double trust = 0;
    int best = -5;
    const double r = DM.PredictZone(10.5, c.Sub ? none : zone, c.Sub ? zone : none, c.Days_, 43200, 21600, trust, best);
    if (std::isnan(c.Result))
      EXPECT_TRUE(std::isnan(r));
    else
      EXPECT_NEAR(r, c.Result, kTol);
    EXPECT_NEAR(trust, c.Trust, kTol);
    EXPECT_EQ(best, c.BestDay);
  }
}

} // namespace
