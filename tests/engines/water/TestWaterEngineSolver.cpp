// Numerical pieces of the hydraulic solver: the polynomial powers and
// logarithms of the head loss formulas against the library's, the pipes'
// Hazen-Williams and Darcy-Weisbach coefficients of the vector passes
// against the one-pipe forms and the formulas, and the tell between
// a part of the network that nothing holds (no solution) and one held only
// through closed links (solved); a network of reservoirs alone.

#include "EngineLib.h"
#include "FastPow.h"
#include "HeadLossBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A pipe taken alone (p1, y1) gets the very bits the longer run gave it
// (p, y); true when the pipe is closed, whose values are then checked here.
bool ExpectAloneAsInTheRun(double p1, double y1, double p, double y, std::uint8_t status, double flow) {
  EXPECT_EQ(std::memcmp(&p1, &p, sizeof p1), 0) << p1 << " " << p;
  EXPECT_EQ(std::memcmp(&y1, &y, sizeof y1), 0) << y1 << " " << y;
  if (status > 2) return false;
  EXPECT_EQ(p, 1e-8);
  EXPECT_EQ(y, flow);
  return true;
}

TEST(WaterEngineSolver, FlowPowersAndLogarithmsMatchTheLibraryWellWithinTheAccuracy) {
  // Flows from 1e-150 to 1e150 cfs, of both signs, at several exponents:
  // those of the Hazen-Williams formula less one (0.852 as usual, and the
  // ends a user may set) and the -0.9 of the Darcy-Weisbach friction factor.
  std::vector<double> flows;
  for (double e = -150.0; e <= 150.0; e += 0.173) flows.push_back((flows.size() % 2 ? -1.0 : 1.0) * std::pow(10.0, e));
  for (double q : {1.0, -1.0, 0.5, 2.0, std::sqrt(2.0), std::sqrt(0.5), 1e-150, 1e150}) flows.push_back(q);
  for (double a : {0.852, 0.5, 1.0, -0.9}) {
    for (const double q : flows) {
      ASSERT_TRUE(fastpow::InRange(std::fabs(q)));
      const double exact = std::pow(std::fabs(q), a);
      EXPECT_LE(std::fabs(fastpow::Pow(std::fabs(q), a) - exact), 1e-12 * exact) << q << "^" << a;
    }
  }
  for (const double q : flows) {
    const double exact = std::log(std::fabs(q));
    EXPECT_LE(std::fabs(fastpow::Log(std::fabs(q)) - exact), 2e-12 * std::fabs(exact)) << "ln " << std::fabs(q);
  }
  // Where the polynomials do not hold, the caller falls back to the library.
  for (double q : {0.0, 1e-200, 1e200, HUGE_VAL, std::nan("")}) EXPECT_FALSE(fastpow::InRange(q)) << q;
}

TEST(WaterEngineSolver, HazenWilliamsPassGivesEveryPipeItsOwnCoefficients) {
  // Nineteen links (four vectors of four and a tail, or two of eight and
  // a tail, as the processor takes them): pipes of both flow directions,
  // with and without minor loss, one at a flow low enough for the
  // gradient's floor, two closed ones, and pumps and valves whose values
  // the pass must leave alone. Every shorter run of them too, so that each
  // lane and each tail is taken.
  const double hexp = 1.852, rqtol = 1e-7;
  const std::vector<double> flow = {0.8, -0.3, 2.5,  1e-9, -4.0, 0.02, 0.7, -0.7, 3.0,  5e-4,
                                    1.1, -0.05, 0.4, -2.2, 7e-3, -1e-10, 0.9, 12.0, -0.6};
  const std::vector<double> r = {2.0, 15.0, 0.3,  40.0, 0.8, 300.0, 1e8, 6.0, 0.01, 90.0,
                                 1e-6, 22.0, 3.5, 0.05, 700.0, 0.5, 1.5, 0.002, 8.0};
  const std::vector<double> km = {0.0, 0.4, 0.0, 0.0, 1.2, 0.0, 0.0, 0.3, 0.0, 2.0,
                                  0.0, 0.0, 0.7, 0.0, 0.0, 0.9, 0.0, 0.1, 0.0};
  const std::vector<std::uint8_t> pipe = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1};
  const std::vector<std::uint8_t> status = {3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 4, 3, 3, 3, 3, 3, 3, 0, 3};
  const double untouched = -123.25;
  for (int n = 1; n <= int(flow.size()); n++) {
    std::vector<double> p(std::size_t(n), untouched), y(std::size_t(n), untouched);
    EXPECT_FALSE(HazenWilliamsBlock(flow.data(), r.data(), km.data(), pipe.data(), status.data(), hexp, rqtol,
                                    p.data(), y.data(), n));
    for (int k = 0; k < n; k++) {
      SCOPED_TRACE("link " + std::to_string(k) + " of " + std::to_string(n));
      if (!pipe[k]) {
        EXPECT_EQ(p[k], untouched);
        EXPECT_EQ(y[k], untouched);
        continue;
      }
      // A pipe taken alone gets the very bits the longer run gives it.
      double p1 = 0.0, y1 = 0.0;
      HazenWilliamsBlock(&flow[k], &r[k], &km[k], &pipe[k], &status[k], hexp, rqtol, &p1, &y1, 1);
      if (ExpectAloneAsInTheRun(p1, y1, p[k], y[k], status[k], flow[k])) continue;
      // So does the one-pipe form with the polynomial power, whatever
      // vector width the processor gives the pass.
      HWPipeCoeff(flow[k], r[k], km[k], hexp, rqtol, fastpow::Pow(std::fabs(flow[k]), hexp - 1.0), p1, y1);
      EXPECT_EQ(std::memcmp(&p1, &p[k], sizeof p1), 0) << p1 << " " << p[k];
      EXPECT_EQ(std::memcmp(&y1, &y[k], sizeof y1), 0) << y1 << " " << y[k];
      // And the head loss and gradient of the formula, from the library's pow.
      const double q = std::fabs(flow[k]);
      double hgrad = hexp * r[k] * std::pow(q, hexp - 1.0), hloss = hgrad * q / hexp;
      if (hgrad < rqtol) {
        hgrad = rqtol / hexp;
        hloss = hgrad * q;
      }
      hloss = std::copysign(hloss + km[k] * q * q, flow[k]);
      hgrad += 2.0 * km[k] * q;
      EXPECT_NEAR(p[k], 1.0 / hgrad, 1e-11 / hgrad);
      EXPECT_NEAR(y[k], hloss / hgrad, 1e-11 * std::fabs(hloss / hgrad));
    }
  }
  // A flow the polynomial power does not hold is left to the caller, but
  // only where it matters: an open pipe's, not a closed pipe's nor a pump's.
  const double nan = std::nan("");
  struct TCase {
    double Flow;
    std::uint8_t Pipe, Status;
    bool Outside;
  };
  for (const TCase c : {TCase{0.0, 1, 3, true}, TCase{nan, 1, 3, true}, TCase{1e200, 1, 3, true},
                        TCase{0.0, 1, 2, false}, TCase{nan, 0, 3, false}, TCase{1e-3, 1, 3, false}}) {
    for (int at : {0, 5, 9}) {
      std::vector<double> f(flow.begin(), flow.begin() + 10), p(10, 0.0), y(10, 0.0);
      std::vector<std::uint8_t> pp(pipe.begin(), pipe.begin() + 10), st(status.begin(), status.begin() + 10);
      f[at] = c.Flow;
      pp[at] = c.Pipe;
      st[at] = c.Status;
      EXPECT_EQ(HazenWilliamsBlock(f.data(), r.data(), km.data(), pp.data(), st.data(), hexp, rqtol, p.data(),
                                   y.data(), 10),
                c.Outside)
          << c.Flow << " at " << at;
    }
  }
}

// The engine's one-pipe Darcy-Weisbach form (DWPipeCoeffOf and
// FrictionFactor in HydCoeffs.cpp) above laminar flow where the polynomial
// power and logarithm hold, and in laminar flow.
void DarcyWeisbachOnePipe(double flow, double r, double km, double e37, double invS, double &p, double &y) {
  using namespace dwfriction;
  const double q = std::fabs(flow), w = q * invS;
  double hloss, hgrad;
  if (w <= A2) {
    const double rl = 16.0 * 3.14159265358979323846 * r / invS;
    hloss = flow * (rl + km * q);
    hgrad = rl + 2.0 * km * q;
  } else {
    const double y1 = A8 * fastpow::Pow(w, -0.9);
    const double y2 = e37 + y1;
    const double y3 = A9 * fastpow::Log(y2);
    const double d = 1.0 / (y2 * y3 * y3 * y3);
    const double dfdqq = 1.8 * A9 * y1 * d;
    const double r1 = y2 * y3 * d * r + km;
    hloss = r1 * q * flow;
    hgrad = 2.0 * r1 * q + dfdqq * r * q;
  }
  p = 1.0 / hgrad;
  y = hloss * p;
}

TEST(WaterEngineSolver, DarcyWeisbachPassGivesEveryPipeItsOwnCoefficients) {
  // Nineteen links of pipes 0.5 to 2 ft wide: laminar flow (none at all
  // included), turbulent flow of both directions with and without minor
  // loss, two flows between laminar and turbulent, one too large for the
  // polynomials, one not a number, a roughness too large for them, two
  // closed pipes and a pump and a valve whose values the pass must leave
  // alone. Every shorter run of them too, so that each lane and each tail
  // is taken.
  using namespace dwfriction;
  const double nan = std::nan("");
  const std::vector<double> flow = {0.8,  -0.3,  0.01, -0.025, 2.5, 1.0,  0.7, 0.0,  -0.005, 5.0,
                                    -nan, 1e200, 0.5,  -1.5,   0.2, 0.04, 0.2, -0.9, 0.015};
  const std::vector<double> diam = {1.0, 0.5, 1.0, 1.0, 2.0, 1.0, 1.0, 0.5, 1.0, 2.0,
                                    1.0, 1.0, 1.0, 0.5, 1.0, 1.5, 1.0, 1.0, 1.0};
  const std::vector<double> km = {0.0, 0.4, 0.0, 0.0, 1.2, 0.0, 0.0, 0.0, 0.3, 0.0,
                                  0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.9, 0.0, 0.2};
  const std::vector<std::uint8_t> pipe = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1};
  const std::vector<std::uint8_t> status = {3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 4, 3, 0, 3, 3};
  const std::size_t count = flow.size();
  std::vector<double> r(count), e37(count), invS(count);
  for (std::size_t k = 0; k < count; k++) {
    r[k] = 1000.0 / 2.0 / 32.2 / diam[k] / std::pow(3.14159265358979323846 * diam[k] * diam[k] / 4.0, 2);
    e37[k] = (k == 12 ? 1e160 : 0.0005) / diam[k] / 3.7;
    invS[k] = 1.0 / (1.1e-5 * diam[k]);
  }
  // Which open pipes the caller gets: between laminar and turbulent flow,
  // or with friction terms outside the polynomials' range.
  const std::vector<int> leftOfAll = {3, 10, 11, 12, 15};
  const double untouched = -123.25;
  for (int n = 1; n <= int(count); n++) {
    SCOPED_TRACE("run of " + std::to_string(n));
    std::vector<double> p(std::size_t(n), untouched), y(std::size_t(n), untouched);
    std::vector<int> left(std::size_t(n), -1);
    const int nleft = DarcyWeisbachBlock(flow.data(), r.data(), km.data(), e37.data(), invS.data(), pipe.data(),
                                         status.data(), p.data(), y.data(), left.data(), n);
    std::vector<int> expectedLeft;
    for (const int k : leftOfAll)
      if (k < n) expectedLeft.push_back(k);
    ASSERT_EQ(nleft, int(expectedLeft.size()));
    EXPECT_EQ(std::vector<int>(left.begin(), left.begin() + nleft), expectedLeft);
    for (int k = 0; k < n; k++) {
      SCOPED_TRACE("link " + std::to_string(k));
      const bool isLeft = std::find(expectedLeft.begin(), expectedLeft.end(), k) != expectedLeft.end();
      if (!pipe[k] || isLeft) {
        EXPECT_EQ(p[k], untouched);
        EXPECT_EQ(y[k], untouched);
        continue;
      }
      // A pipe taken alone gets the very bits the longer run gives it.
      double p1 = 0.0, y1 = 0.0;
      int left1 = -1;
      EXPECT_EQ(
          DarcyWeisbachBlock(&flow[k], &r[k], &km[k], &e37[k], &invS[k], &pipe[k], &status[k], &p1, &y1, &left1, 1), 0);
      if (ExpectAloneAsInTheRun(p1, y1, p[k], y[k], status[k], flow[k])) continue;
      // So does the one-pipe form, whatever vector width the processor
      // gives the pass.
      DarcyWeisbachOnePipe(flow[k], r[k], km[k], e37[k], invS[k], p1, y1);
      EXPECT_EQ(std::memcmp(&p1, &p[k], sizeof p1), 0) << p1 << " " << p[k];
      EXPECT_EQ(std::memcmp(&y1, &y[k], sizeof y1), 0) << y1 << " " << y[k];
      // And the head loss and gradient of the formulas, from the library's
      // pow and log10: Darcy-Weisbach, f = 64 / Re in laminar flow, else
      // Swamee-Jain's f = 0.25 / log10(e / 3.7d + 5.74 / Re^0.9)^2, and
      // the gradient with q df/dq.
      const double pi = 3.14159265358979323846;
      const double q = std::fabs(flow[k]), re = 4.0 * q * invS[k] / pi;
      double f, qdfdq;
      if (re <= 2000.0) {
        // f r q^2 = 16 pi r q / invS: linear in q, the gradient of which
        // counts it once.
        f = q == 0.0 ? 0.0 : 64.0 / re;
        qdfdq = -f;
      } else {
        ASSERT_GE(re, 4000.0);
        const double term = e37[k] + 5.74 / std::pow(re, 0.9), lg = std::log10(term);
        f = 0.25 / (lg * lg);
        qdfdq = -2.0 * f / lg * (-0.9 * 5.74 / std::pow(re, 0.9)) / (term * std::log(10.0));
      }
      double hloss = (f * r[k] + km[k]) * q * flow[k], hgrad = 2.0 * (f * r[k] + km[k]) * q + qdfdq * r[k] * q;
      if (q == 0.0) hgrad = 16.0 * pi * r[k] / invS[k];
      EXPECT_NEAR(p[k], 1.0 / hgrad, 1e-10 / hgrad);
      EXPECT_NEAR(y[k], hloss / hgrad, 1e-10 * std::fabs(hloss / hgrad));
    }
  }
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

TEST(WaterEngineSolver, ReservoirsAloneGiveTheirPipesTheFlowOfTheirHeads) {
  // No junction, so no row to solve: the pipe's flow comes from the two
  // fixed heads alone, over every step.
  const std::string text =
      "[RESERVOIRS]\n R1 82\n R2 100\n[PIPES]\n P1 R1 R2 1000 12 100\n[OPTIONS]\n Units GPM\n"
      "[TIMES]\n Duration 2:00\n[END]\n";
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENinitH(0), 0) << JoinedMessages(lib);
  // Hazen-Williams: 18 ft = 4.727 L q^1.852 / (C^1.852 d^4.871), L 1000 ft,
  // d 1 ft, C 100, q in ft3/s; 448.831 GPM to the ft3/s.
  const double q = 448.831 * std::pow(18.0 * std::pow(100.0, 1.852) / (4.727 * 1000.0), 1.0 / 1.852);
  int steps = 0, tstep = 0;
  do {
    int t = 0;
    ASSERT_LT(lib.ENrunH(&t), 100) << JoinedMessages(lib);
    double flow = 0.0, head[2] = {};
    ASSERT_EQ(lib.ENflow(&flow, 1, nullptr), 0);
    ASSERT_EQ(lib.ENhead(head, 2, nullptr), 0);
    EXPECT_NEAR(flow, -q, 1e-3 * q) << "at " << t << " s";
    EXPECT_EQ(head[0], 82.0);
    EXPECT_EQ(head[1], 100.0);
    ASSERT_EQ(lib.ENnextH(&tstep), 0);
    steps++;
  } while (tstep > 0);
  EXPECT_EQ(steps, 3);
}

}  // namespace
