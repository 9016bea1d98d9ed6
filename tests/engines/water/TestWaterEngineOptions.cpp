// The program's own option keys and pump forms, each on a network small
// enough to know the answer: smoothed patterns, the overdemand of the
// head-dependent model, the shortest step, the pressure-hold dead band,
// pumps without check valves, the least speed of a held pump and a pump
// given by its head alone.

#include "EngineLib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Opens text, runs its first step (from ENinitH) and leaves the library
// there; returns the step's code.
int FirstStep(TEngineLib &lib, const std::string &text) {
  EXPECT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENinitH(0), 0);
  int t = 0;
  return lib.ENrunH(&t);
}

double Value(TEngineLib &lib, const char *id, int code) {
  int i = 0;
  lib.ENgetnodeindex(id, &i);
  return lib.ENGetNodeValue(i - 1, code);
}

double LinkFlow(TEngineLib &lib, const char *id) {
  int k = 0;
  lib.ENgetlinkindex(id, &k);
  return lib.ENGetLinkFlt(k - 1, 5);
}

TEST(WaterEngineOptions, SmoothPatternInterpolatesWithinAPeriod) {
  // Half-hour steps in hourly pattern periods: at 0:30 the demand is the
  // first multiplier held, or halfway to the second when smoothed.
  for (auto [smooth, expected] : {std::pair{"No", 10.0}, std::pair{"Yes", 15.0}}) {
    const std::string text =
        "[JUNCTIONS]\n J 0 10 D\n[RESERVOIRS]\n R 100\n[PIPES]\n P R J 100 200 100\n"
        "[PATTERNS]\n D 1 2 3\n[TIMES]\n Duration 2:00\n Hydraulic Timestep 0:30\n"
        " Pattern Timestep 1:00\n[OPTIONS]\n Units LPS\n SmoothPattern " + std::string(smooth) + "\n[END]\n";
    TEngineLib lib;
    ASSERT_LE(FirstStep(lib, text), 100);
    int tstep = 0;
    lib.ENnextH(&tstep);
    ASSERT_EQ(tstep, 1800);
    int t = 0;
    ASSERT_LE(lib.ENrunH(&t), 100);
    EXPECT_NEAR(Value(lib, "J", 9), expected, 1e-9) << smooth;
  }
}

TEST(WaterEngineOptions, OverdemandLetsDemandGrowAbovePressureRequired) {
  // Junction J needs 10 m and has about 40: without overdemand it takes its
  // base demand, with 20 % it takes 1.2 times it (the square-root law would
  // give twice).
  for (auto [over, expected] : {std::pair{"0", 5.0}, std::pair{"20", 6.0}}) {
    const std::string text =
        "[JUNCTIONS]\n J 0 5\n[RESERVOIRS]\n R 40\n[PIPES]\n P R J 100 300 130\n"
        "[EMITTERS]\n J 10\n[OPTIONS]\n Units LPS\n Overdemand " + std::string(over) + "\n[END]\nHDSM= 1\n";
    TEngineLib lib;
    ASSERT_LE(FirstStep(lib, text), 100) << JoinedMessages(lib);
    EXPECT_NEAR(Value(lib, "J", 9), expected, 1e-3) << over;
  }
}

TEST(WaterEngineOptions, MinStepFreqKeepsStepsLong) {
  // A small tank fills some minutes into the first hour; with a shortest
  // step of half the hydraulic step that step waits for the half hour.
  for (auto [freq, shortest] : {std::pair{"0", 0}, std::pair{"0.5", 1800}}) {
    const std::string text =
        "[JUNCTIONS]\n J 0 1\n[RESERVOIRS]\n R 30\n[TANKS]\n T 0 1 0 3 2 0\n"
        "[PIPES]\n P R J 100 200 100\n Q J T 100 200 100\n"
        "[TIMES]\n Duration 3:00\n[OPTIONS]\n Units LPS\n MinStepFreq " + std::string(freq) + "\n[END]\n";
    TEngineLib lib;
    ASSERT_LE(FirstStep(lib, text), 100);
    std::vector<int> steps;
    int tstep = 0;
    do {
      lib.ENnextH(&tstep);
      if (tstep > 0) {
        steps.push_back(tstep);
        int t = 0;
        ASSERT_LE(lib.ENrunH(&t), 100);
      }
    } while (tstep > 0);
    const int least = *std::min_element(steps.begin(), steps.end());
    if (shortest == 0) EXPECT_LT(least, 1800) << "the tank must fill within a short step";
    else EXPECT_GE(least, shortest);
  }
}

// A reservoir at 30 m feeding junction J (10 L/s) through a pump whose
// curve is the single point 10 L/s at 10 m: at full speed J has about 40 m.
std::string HeldPump(const std::string &press, const std::string &options) {
  return "[JUNCTIONS]\n J 0 10\n[RESERVOIRS]\n R 30\n[PUMPS]\n U R J HEAD C\n[CURVES]\n C 10 10\n"
         "[OPTIONS]\n Units LPS\n" + options + "\n[PRESS]\n U J " + press + "\n[END]\n";
}

TEST(WaterEngineOptions, PrecPressIsTheToleranceOfAHeldPressure) {
  // 40.3 m asked for, 40 reached at full speed: a shortfall of 0.3 m is
  // reported with a band of 0.1 m and passed with a band of 0.5 m.
  for (auto [band, code] : {std::pair{"0.1", 4}, std::pair{"0.5", 0}}) {
    TEngineLib lib;
    EXPECT_EQ(FirstStep(lib, HeldPump("40.3", std::string(" PrecPress ") + band)), code) << band;
    EXPECT_NEAR(Value(lib, "J", 11), 40.0, 0.01);
    EXPECT_EQ(lib.ENGetLinkChar(0, 1), 3);  // open at full speed, not regulating
    EXPECT_EQ(JoinedMessages(lib).find("не держит давление") != std::string::npos, code == 4);
  }
}

TEST(WaterEngineOptions, PumpMinInpIsTheLeastSpeedOfAHeldPump) {
  // 31 m need a speed of about 0.57; a least speed of 0.7 (or 70 %) runs
  // the pump faster and the pressure comes out higher.
  struct TCase { const char *Min; bool Limited; };
  for (const TCase &c : {TCase{"0", false}, TCase{"0.7", true}, TCase{"70", true}}) {
    TEngineLib lib;
    ASSERT_LE(FirstStep(lib, HeldPump("31", std::string(" PumpMinInp ") + c.Min)), 100);
    const double speed = lib.ENGetLinkFlt(0, 0), press = Value(lib, "J", 11);
    if (c.Limited) {
      EXPECT_DOUBLE_EQ(speed, 0.7) << c.Min;
      EXPECT_GT(press, 31.1) << c.Min;
    } else {
      EXPECT_NEAR(speed, 0.57, 0.01);
      EXPECT_NEAR(press, 31.0, 0.01);
    }
  }
}

TEST(WaterEngineOptions, AllowPumpRevLetsWaterBackThroughAPump) {
  // Reservoir B stands 50 m above A, more than the pump's shutoff head.
  for (auto [allow, reverse] : {std::pair{"No", false}, std::pair{"Yes", true}}) {
    const std::string text =
        "[JUNCTIONS]\n J 0 0\n[RESERVOIRS]\n A 50\n B 100\n[PUMPS]\n U A J HEAD C\n[CURVES]\n C 10 10\n"
        "[PIPES]\n P J B 500 150 120\n[OPTIONS]\n Units LPS\n ALLOWPUMPREV " + std::string(allow) + "\n[END]\n";
    TEngineLib lib;
    ASSERT_LE(FirstStep(lib, text), 100) << JoinedMessages(lib);
    if (reverse) {
      EXPECT_LT(LinkFlow(lib, "U"), -1.0);
      EXPECT_EQ(lib.ENGetLinkChar(1, 1), 3);
    } else {
      EXPECT_EQ(LinkFlow(lib, "U"), 0.0);
      EXPECT_LE(lib.ENGetLinkChar(1, 1), 2);
    }
  }
}

TEST(WaterEngineOptions, PumpWithOnlyAHeadValueAddsThatHead) {
  // The program writes a pump's stored head ahead of its keywords; without
  // a curve the pump adds that head at any flow (times its speed squared).
  for (auto [speed, gain] : {std::pair{"1", 25.0}, std::pair{"0.8", 16.0}}) {
    const std::string text =
        "[JUNCTIONS]\n J 0 10\n[RESERVOIRS]\n R 30\n[PUMPS]\n U R J 25   Speed " + std::string(speed) +
        "\n[OPTIONS]\n Units LPS\n[END]\nHDSM= 0\n";
    TEngineLib lib;
    ASSERT_EQ(FirstStep(lib, text), 0) << JoinedMessages(lib);
    EXPECT_NEAR(Value(lib, "J", 10), 30.0 + gain, 1e-3) << speed;
    EXPECT_EQ(lib.ENGetPumpInt(0, 1), 4);  // constant head
  }
}

TEST(WaterEngineOptions, HeldPumpWithoutCurveIsLimitedByItsHeadValue) {
  // A held pump without curve adds what the pressure needs; given a head
  // value, no more than that.
  struct TCase { const char *Head; double Press; int Code; };
  for (const TCase &c : {TCase{"", 50.0, 0}, TCase{"15", 45.0, 4}}) {
    const std::string text = "[JUNCTIONS]\n J 0 10\n[RESERVOIRS]\n R 30\n[PUMPS]\n U R J " + std::string(c.Head) +
                             "\n[PRESS]\n U J 50\n[OPTIONS]\n Units LPS\n[END]\nHDSM= 0\n";
    TEngineLib lib;
    EXPECT_EQ(FirstStep(lib, text), c.Code) << c.Head;
    EXPECT_NEAR(Value(lib, "J", 11), c.Press, 0.01) << c.Head;
  }
}

TEST(WaterEngineOptions, HeldJunctionOutOfReachIsGivenUp) {
  // The junction to hold hangs on another reservoir: the pump cannot move
  // it and runs on its curve at full speed; the step still converges.
  const std::string text =
      "[JUNCTIONS]\n J1 0 10\n J2 0 5\n J3 0 1\n[RESERVOIRS]\n R1 30\n R2 35\n[PUMPS]\n U R1 J1 HEAD C\n"
      "[CURVES]\n C 10 10\n[PIPES]\n P1 J1 J2 200 150 120\n P2 R2 J3 100 150 120\n"
      "[PRESS]\n U J3 40\n[OPTIONS]\n Units LPS\n[END]\n";
  TEngineLib lib;
  EXPECT_EQ(FirstStep(lib, text), 4) << JoinedMessages(lib);
  EXPECT_NE(JoinedMessages(lib).find("не держит давление в узле «J3»"), std::string::npos) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENGetLinkChar(2, 1), 3);
  EXPECT_DOUBLE_EQ(lib.ENGetLinkFlt(2, 0), 1.0);
  EXPECT_NEAR(LinkFlow(lib, "U"), 15.0, 1e-3);
}

TEST(WaterEngineOptions, UnknownKeysAreWarnings) {
  TEngineLib lib;
  const std::string text =
      "[JUNCTIONS]\n J 0 10\n[RESERVOIRS]\n R 30\n[PIPES]\n P R J 100 200 100\n"
      "[OPTIONS]\n Units LPS\n NewKey 5\n LonelyKey\n Trials 50\n[END]\n";
  ASSERT_EQ(FirstStep(lib, text), 0);
  const std::string all = JoinedMessages(lib);
  EXPECT_NE(all.find("Предупреждение: неизвестный параметр «NewKey» пропущен (строка 9"), std::string::npos) << all;
  EXPECT_NE(all.find("«LonelyKey»"), std::string::npos) << all;
  EXPECT_EQ(all.find("Ошибка"), std::string::npos) << all;
}

}  // namespace
