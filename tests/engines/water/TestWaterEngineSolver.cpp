// Numerical pieces of the hydraulic solver: the polynomial powers and
// logarithms of the head loss formulas against the library's, and the tell between
// a part of the network that nothing holds (no solution) and one held only
// through closed links (solved).

#include "EngineLib.h"
#include "FastPow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(WaterEngineSolver, FlowPowersAndLogarithmsMatchTheLibraryWellWithinTheAccuracy) {
  // Flows from 1e-150 to 1e150 cfs, of both signs, at several exponents:
  // those of the Hazen-Williams formula less one (0.852 as usual, and the
  // ends a user may set) and the -0.9 of the Darcy-Weisbach friction factor.
  std::vector<double> flows;
  for (double e = -150.0; e <= 150.0; e += 0.173) flows.push_back((flows.size() % 2 ? -1.0 : 1.0) * std::pow(10.0, e));
  for (double q : {1.0, -1.0, 0.5, 2.0, std::sqrt(2.0), std::sqrt(0.5), 1e-150, 1e150}) flows.push_back(q);
  const int n = int(flows.size());
  std::vector<double> out(flows.size()), logs(flows.size()), magnitudes(flows.size());
  for (double a : {0.852, 0.5, 1.0, -0.9}) {
    fastpow::AbsPowBlock(flows.data(), a, out.data(), n);
    for (std::size_t i = 0; i < flows.size(); i++) {
      ASSERT_TRUE(fastpow::InRange(std::fabs(flows[i])));
      const double exact = std::pow(std::fabs(flows[i]), a);
      EXPECT_LE(std::fabs(out[i] - exact), 1e-12 * exact) << flows[i] << "^" << a;
      // A pipe taken alone gets the very value its block gives it.
      EXPECT_EQ(fastpow::Pow(std::fabs(flows[i]), a), out[i]) << flows[i] << "^" << a;
    }
  }
  for (std::size_t i = 0; i < flows.size(); i++) magnitudes[i] = std::fabs(flows[i]);
  fastpow::LogBlock(magnitudes.data(), logs.data(), n);
  for (std::size_t i = 0; i < flows.size(); i++) {
    const double exact = std::log(magnitudes[i]);
    EXPECT_LE(std::fabs(logs[i] - exact), 2e-12 * std::fabs(exact)) << "ln " << magnitudes[i];
    EXPECT_EQ(fastpow::Log(magnitudes[i]), logs[i]) << "ln " << magnitudes[i];
  }
  // Where the polynomials do not hold, the caller falls back to the library.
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
