/*
 * Checks the water balance sums on small hand-made demand blocks, with junctions first and
 * reservoirs after them, for one step and then for a series.
 */
#include "app/BalanceSums.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(BalanceSums, SumsLeaveOutNaNAndStayInTheBlock) {
  const float nan = std::nanf("");
  struct Case { std::vector<float> D; int Junc, Resr; double Produced, Consumed; };
  // In the first case 1 + 2 is consumed, and -2.5 - 0.5 changes sign to give 3 produced.
  const Case cases[] = {
      {{1, 2, nan, -2.5f, -0.5f}, 3, 2, 3, 3},
      {{1, 2, nan, nan}, 2, 2, 0, 3},   // sources all NaN: nothing produced
      {{1, 2}, 2, 0, 0, 3},             // no reservoirs
      {{1, 2, -4}, 2, 5, 4, 3},         // the count runs past the block
  };
  for (const Case &c : cases) {
    const TBalanceStep s = BalanceOf(c.D, c.Junc, c.Resr);
    EXPECT_EQ(s.Produced, c.Produced);
    EXPECT_EQ(s.Consumed, c.Consumed);
    // EXPECT_EQ takes -0.0 for 0, so only the sign bit shows that an empty sum was negated.
    EXPECT_FALSE(std::signbit(s.Produced));
  }
}

TEST(BalanceSums, SeriesIsRepeatableAndStopsWhenCancelled) {
  const auto get = [](int Step, std::vector<float> &D) { D = {float(Step), -float(Step) * 2}; };
  const auto once = BalanceSeries(3, 1, 1, get, nullptr);
  const auto twice = BalanceSeries(3, 1, 1, get, nullptr);
  ASSERT_EQ(once.size(), 3u);
  for (size_t i = 0; i < once.size(); ++i) {
    EXPECT_EQ(once[i].Produced, twice[i].Produced);
    EXPECT_EQ(once[i].Consumed, double(i));
    EXPECT_EQ(once[i].Produced, 2.0 * double(i));
  }
  std::vector<int> percents;
  // The percent is asked before a step is summed: at 50 two of four steps are done, and those two
  // are kept.
  const auto part = BalanceSeries(4, 1, 1, get, [&](int P) {
    percents.push_back(P);
    return P >= 50;
  });
  EXPECT_EQ(part.size(), 2u);
  EXPECT_EQ(percents, (std::vector<int>{0, 25, 50}));
  EXPECT_TRUE(BalanceSeries(0, 1, 1, get, nullptr).empty());
}
