// Numerical pieces of the hydraulic solver: the polynomial powers of the
// Hazen-Williams head loss against the library's pow, and the tell between
// a part of the network that nothing holds (no solution) and one held only
// through closed links (solved).

#include "EngineLib.h"
#include "FastPow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(WaterEngineSolver, FlowPowersMatchPowWellWithinTheAccuracy) {
  // Flows from 1e-150 to 1e150 cfs, of both signs, at several exponents of
  // the formula (1.852 as usual, and the ends a user may set).
  std::vector<double> flows;
  for (double e = -150.0; e <= 150.0; e += 0.173) flows.push_back((flows.size() % 2 ? -1.0 : 1.0) * std::pow(10.0, e));
  for (double q : {1.0, -1.0, 0.5, 2.0, std::sqrt(2.0), std::sqrt(0.5), 1e-150, 1e150}) flows.push_back(q);
  std::vector<double> out(flows.size());
  for (double hexp : {1.852, 1.5, 2.0}) {
    fastpow::AbsPowBlock(flows.data(), hexp - 1.0, out.data(), int(flows.size()));
    for (std::size_t i = 0; i < flows.size(); i++) {
      ASSERT_TRUE(fastpow::InRange(std::fabs(flows[i])));
      const double exact = std::pow(std::fabs(flows[i]), hexp - 1.0);
      EXPECT_LE(std::fabs(out[i] - exact), 1e-12 * exact) << flows[i] << "^" << hexp - 1.0;
    }
  }
  // Where the polynomials do not hold, the caller falls back to pow.
  for (double q : {0.0, 1e-200, 1e200, HUGE_VAL, std::nan("")}) EXPECT_FALSE(fastpow::InRange(q)) << q;
}

TEST(WaterEngineSolver, JunctionsHeldOnlyThroughAClosedPipeAreSolved) {
  // B and C hang on A through the closed pipe P2: the matrix holds them by
  // its small closed-link conductance alone, which is no singular system.
  // (A and B of IllConditionedNetworkFails, with no link at all to a source,
  // are one.)
  const std::string text =
      "[JUNCTIONS]\n A 0 1\n B 0 0\n C 0 0\n[RESERVOIRS]\n R 50\n"
      "[PIPES]\n P1 R A 100 100 100\n P2 A B 100 100 100 0 Closed\n P3 B C 100 100 100\n[END]\n";
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0);
  ASSERT_EQ(lib.ENopenH(), 0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  int t = 0;
  EXPECT_LT(lib.ENrunH(&t), 100) << JoinedMessages(lib);
  double head[4] = {};
  ASSERT_EQ(lib.ENhead(head, 4, nullptr), 0);
  for (double h : head) EXPECT_TRUE(std::isfinite(h)) << h;
  EXPECT_EQ(JoinedMessages(lib).find("Ошибка 110"), std::string::npos) << JoinedMessages(lib);
}

}  // namespace
