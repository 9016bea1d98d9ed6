// The heat consumer: heat taken, return temperature, indoor temperature, hot
// water and the building's inertia.

#include "calc/HeatCalcConsumer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace HeatConsumer;

namespace {

// 32-bit float arithmetic over four iterations: a few ulps of 100.
constexpr float Tol = 1e-4f;

// NaN: not checked in that case.
constexpr float Any = std::numeric_limits<float>::quiet_NaN();

struct TCase {
  const char *Name;
  float Tout, Tsup, G, Qhw;
  bool Regulator;
  float R, RTol, P, TinOut; // expected
};

void ExpectIfSet(float Actual, float Expected, float Tolerance) {
  if (!std::isnan(Expected)) {
    EXPECT_NEAR(Actual, Expected, Tolerance);
  }
}

} // namespace

TEST(HeatConsumer, ConsumerHeatCases) {
  // HeatReq 1, NomAVG 80, Indoor 20, NominalTemp -30, Tcold 5; the room at 20.
  const TCase Cases[] = {
      // A large flow keeps the mean radiator temperature at the supply.
      {"large flow", -30, 70, 1e6f, 0, false, 70, 1e-4f, 50.0f / 60, Any},
      // Regulated on a mild day: exactly the demand, the target held.
      {"regulated", 0, 70, 1, 0, true, 69.6f, Tol, 0.4f, 20},
      // Regulated on a day warmer than the room: no heating at all, and the
      // water never comes back hotter than it came.
      {"regulated, warm day", 25, 70, 1, 0, true, 70, 0, 0, 20},
      // A trickle cools down to the indoor temperature.
      {"trickle", -30, 70, 1e-6f, 0, false, 20, Tol, Any, Any},
      // Hot water beyond what the water still carries: down to cold water.
      {"hot water short", -30, 70, 1e-6f, 1, false, 5, Tol, Any, Any},
      // Supply below the room: nothing is taken, the building drifts out.
      {"cold supply", -10, 18, 1, 0.5f, false, 18, 0, 0, -10},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    float Tin = 20, P = -99, Pdem = -99;
    const float R = ConsumerHeat(-30, 80, 20, 1, C.G, C.Tout, C.Tsup, Tin, P, Pdem, C.Qhw, 5, C.Regulator);
    EXPECT_NEAR(R, C.R, C.RTol);
    EXPECT_NEAR(Pdem, (20 - C.Tout) / 50, Tol);
    ExpectIfSet(P, C.P, 1e-3f);
    ExpectIfSet(Tin, C.TinOut, Tol);
  }
}

// Whatever the flow, the building takes no more heat than the water gives
// between supply and return. Where the water comes back at the room's
// temperature, the radiators at the mean of 70 and 20 would take 25/60 of
// the load: what the flow cannot give of that is the shortfall.
TEST(HeatConsumer, NeverMoreHeatThanTheWaterGives) {
  for (const auto &[G, Starved] : {std::pair{1e-6f, true}, {1e-3f, true}, {4e-3f, true}, {1e-2f, false},
                                   {1.0f, false}, {1e6f, false}}) {
    for (const float Qhw : {0.0f, 0.05f}) {
      SCOPED_TRACE(testing::Message() << "G " << G << ", hot water " << Qhw);
      float Tin = 20, P = 0, Pdem = 0, Short = -1;
      const float R = ConsumerHeat(-30, 80, 20, 1, G, -30, 70, Tin, P, Pdem, Qhw, 5, false, &Short);
      if (G < 1e3f) {
        EXPECT_NEAR(P, (70 - R) * G, 1e-6f + 1e-5f * P);
      }
      if (Starved) {
        EXPECT_NEAR(Short, 25.0f / 60 - 50 * G, 1e-5f);
        EXPECT_NEAR(R, Qhw > 0 ? std::max(20 - Qhw / G, 5.0f) : 20.0f, 1e-4f);
      } else {
        EXPECT_EQ(Short, 0);
      }
    }
  }
}

TEST(HeatConsumer, IndoorFollowsOutdoorPerNominalLine) {
  // Unregulated: the indoor temperature lies on the line from Tout at the
  // mean radiator temperature Tout to Indoor at NomAVG, scaled to NominalTemp.
  float Tin = 20, P = 0, Pdem = 0;
  ConsumerHeat(-30, 80, 20, 1, 1e6f, -30, 70, Tin, P, Pdem, 0, 5, false);
  EXPECT_NEAR(Tin, -30 + (70 + 30) * 50.0f / 110, 1e-3);
}

TEST(HeatConsumer, HotWaterWithinReach) {
  // 1 m3/s at 70 degrees after heating: 0.5 of hot water lowers it by 0.5 K.
  float Tin = 20, P = 0, Pdem = 0;
  const float R0 = ConsumerHeat(-30, 80, 20, 0, 1, -30, 70, Tin, P, Pdem, 0, 5, false);
  Tin = 20;
  const float R = ConsumerHeat(-30, 80, 20, 0, 1, -30, 70, Tin, P, Pdem, 0.5f, 5, false);
  EXPECT_NEAR(R, R0 - 0.5f, Tol);
  EXPECT_NEAR(P, 0.5f, Tol);
}

// A consumer that only draws hot water has no heating to scale by its
// nominal temperatures, so their coincidences (which the prerequisite check
// lists only for heated consumers) change nothing.
TEST(HeatConsumer, HotWaterOnlyIgnoresNominalTemperatures) {
  const std::pair<float, float> Nominals[] = {{80, -30}, {20, -30}, {80, 20}, {20, 20}}; // NomAVG, NominalTemp
  for (const auto &[NomAVG, NominalTemp] : Nominals) {
    SCOPED_TRACE(testing::Message() << "NomAVG " << NomAVG << ", NominalTemp " << NominalTemp);
    float Tin = 20, P = 0, Pdem = -1;
    const float R = ConsumerHeat(NominalTemp, NomAVG, 20, 0, 1, -10, 70, Tin, P, Pdem, 0.5f, 5, true);
    EXPECT_NEAR(R, 69.5f, Tol);
    EXPECT_NEAR(P, 0.5f, Tol);
    EXPECT_EQ(Pdem, 0);
    EXPECT_EQ(Tin, 20); // regulated: no demand is met, the target held
  }
}

TEST(HeatConsumer, IndoorInertia) {
  EXPECT_NEAR(IndoorInertia(10, 20, 3600, 3600), 15, Tol);
  EXPECT_NEAR(IndoorInertia(10, 20, 7200, 3600), 17.5f, Tol);
  EXPECT_EQ(IndoorInertia(10, 20, 0, 3600), 10);
}
