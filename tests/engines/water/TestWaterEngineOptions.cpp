// The program's own option keys and pump forms, each on a network small
// enough to know the answer: smoothed patterns, the head-dependent model
// (its switch, overdemand and exponent), the speed steps of a held pump,
// the pressure-hold dead band, pumps without check valves, the dry-run
// protection of pump inlets and a pump given by its head alone.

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

TEST(WaterEngineOptions, OverdemandAndTheEmitterExponentShapeHeadDependentDemands) {
  // Junction J needs 10 m. Above that it takes its base demand, or with
  // overdemand switched on follows the law further up; below it the demand
  // falls with the emitter exponent as the law's exponent.
  struct TCase { const char *Over, *Exponent; double Head; bool Above; double Power; };
  const TCase cases[] = {{"0", "0.5", 40.0, true, 0.0},  {"1", "0.5", 40.0, true, 0.5},
                         {"0", "0.5", 6.0, false, 0.5},  {"0", "0.75", 6.0, false, 0.75},
                         {"1", "0.75", 40.0, true, 0.75}};
  for (const TCase &c : cases) {
    const std::string text = "[JUNCTIONS]\n J 0 5\n[RESERVOIRS]\n R " + std::to_string(c.Head) +
                             "\n[PIPES]\n P R J 100 300 130\n[EMITTERS]\n J 10\n[OPTIONS]\n Units LPS\n"
                             " Emitter Exponent " + c.Exponent + "\n Overdemand " + c.Over + "\n[END]\nHDSM= 1\n";
    TEngineLib lib;
    ASSERT_LE(FirstStep(lib, text), 100) << JoinedMessages(lib);
    const double p = Value(lib, "J", 11), q = Value(lib, "J", 9);
    ASSERT_EQ(p > 10.0, c.Above) << p;
    const double expected = c.Power == 0.0 ? 5.0 : 5.0 * std::pow(p / 10.0, c.Power);
    EXPECT_NEAR(q, expected, 2e-3) << c.Over << " " << c.Exponent << " at " << p << " m";
  }
}

TEST(WaterEngineOptions, HdsmSwitchIsTheTextOne) {
  // "HDSM= 1" switches the head-dependent model on; any other text leaves
  // it off, and the emitter rows still carry required pressures.
  for (auto [value, on] : {std::pair{"1", true}, std::pair{"0", false}, std::pair{"", false},
                           std::pair{"Нет", false}}) {
    const std::string text = "[JUNCTIONS]\n J 0 5\n[RESERVOIRS]\n R 6\n[PIPES]\n P R J 100 300 130\n"
                             "[EMITTERS]\n J 10\n[OPTIONS]\n Units LPS\n[END]\nHDSM= " + std::string(value) + "\n";
    TEngineLib lib;
    ASSERT_LE(FirstStep(lib, text), 100) << value << JoinedMessages(lib);
    if (on) {
      EXPECT_LT(Value(lib, "J", 9), 4.0) << value;
    } else {
      EXPECT_NEAR(Value(lib, "J", 9), 5.0, 1e-9) << value;
    }
    EXPECT_EQ(Value(lib, "J", 3), 0.0) << "no emitter: " << value;
  }
}

// A reservoir at 30 m feeding junction J (10 L/s) through a pump whose
// curve is the single point 10 L/s at 10 m: at full speed J has about 40 m.
std::string HeldPump(const std::string &press, const std::string &options) {
  return "[JUNCTIONS]\n J 0 10\n[RESERVOIRS]\n R 30\n[PUMPS]\n U R J HEAD C\n[CURVES]\n C 10 10\n"
         "[OPTIONS]\n Units LPS\n" + options + "\n[PRESS]\n U J " + press + "\n[END]\n";
}

TEST(WaterEngineOptions, PressRowPatternGivesThePressures) {
  // A pattern's multipliers are the pressures to hold, whatever the row's
  // pressure; without a pattern the row's pressure holds.
  for (const char *row : {"31", "0 P", "25 P"}) {
    const std::string text = HeldPump(row, "[PATTERNS]\n P 31");
    TEngineLib lib;
    ASSERT_EQ(FirstStep(lib, text), 0) << row << JoinedMessages(lib);
    EXPECT_NEAR(Value(lib, "J", 11), 31.0, 0.01) << row;
    EXPECT_DOUBLE_EQ(lib.GetPumpVal(0, 0), 31.0) << row;
  }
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

TEST(WaterEngineOptions, MinStepFreqPutsAHeldPumpOnSpeedSteps) {
  // 31 m need a speed of about 0.57: in steps of 0.05 (or 5 %) the pump
  // runs at 0.55 and the pressure comes out a little lower; it is not
  // reported as falling short.
  struct TCase { const char *Step; double Speed; };
  for (const TCase &c : {TCase{"0", 0.0}, TCase{"0.05", 0.55}, TCase{"5", 0.55}, TCase{"0.25", 0.5}}) {
    TEngineLib lib;
    ASSERT_EQ(FirstStep(lib, HeldPump("31", std::string(" MinStepFreq ") + c.Step)), 0) << JoinedMessages(lib);
    const double speed = lib.ENGetLinkFlt(0, 0), press = Value(lib, "J", 11);
    if (c.Speed == 0.0) {
      EXPECT_NEAR(speed, 0.57, 0.01);
      EXPECT_NEAR(press, 31.0, 0.01);
      EXPECT_EQ(lib.ENGetLinkChar(0, 1), 4);  // regulating
    } else {
      EXPECT_NEAR(speed, c.Speed, 1e-12) << c.Step;
      EXPECT_LT(press, 31.0 - 0.1) << c.Step;
      EXPECT_EQ(lib.ENGetLinkChar(0, 1), 3) << c.Step;  // open at its step
    }
  }
}

TEST(WaterEngineOptions, PumpMinInpStopsAPumpWhoseInletRunsDry) {
  // Pump U draws from junction S, fed from reservoir A through a long pipe;
  // junction J also hangs on reservoir B. Running, U pulls S down; with a
  // least inlet pressure above what S keeps, U stands for the step
  // (temporarily closed) and J is fed from B. A pump drawing straight from
  // a reservoir is never stopped.
  auto text = [](const std::string &inlet, const std::string &least) {
    return "[JUNCTIONS]\n S 0 0\n J 0 5\n[RESERVOIRS]\n A 20\n B 25\n[PUMPS]\n U " + inlet +
           " J HEAD C\n[CURVES]\n C 10 10\n[PIPES]\n P A S 1000 150 100\n Q J B 2000 80 100\n"
           "[OPTIONS]\n Units LPS\n PumpMinInp " + least + "\n[END]\n";
  };
  double running = 0.0;
  {
    TEngineLib free;  // one loaded library at a time
    ASSERT_EQ(FirstStep(free, text("S", "0")), 0) << JoinedMessages(free);
    running = Value(free, "S", 11);
    ASSERT_GT(LinkFlow(free, "U"), 5.0);
  }
  ASSERT_LT(running, 19.0);
  ASSERT_GT(running, 5.0);
  struct TCase { const char *Inlet; double Least; bool Stopped; };
  for (const TCase &c : {TCase{"S", running - 1.0, false}, TCase{"S", running + 1.0, true},
                         TCase{"A", 50.0, false}}) {
    TEngineLib lib;
    const int code = FirstStep(lib, text(c.Inlet, std::to_string(c.Least)));
    int u = 0;
    lib.ENgetlinkindex("U", &u);
    if (c.Stopped) {
      EXPECT_EQ(code, 4);
      EXPECT_EQ(lib.ENGetLinkChar(u - 1, 1), 1);
      EXPECT_EQ(LinkFlow(lib, "U"), 0.0);
      EXPECT_NEAR(Value(lib, "S", 11), 20.0, 1e-3);
      EXPECT_LT(LinkFlow(lib, "Q"), -1.0);  // J is fed from B
      EXPECT_NE(JoinedMessages(lib).find("«U» остановлен: давление на входе в узле «S»"), std::string::npos)
          << JoinedMessages(lib);
    } else {
      EXPECT_EQ(code, 0) << c.Inlet << " " << JoinedMessages(lib);
      EXPECT_EQ(lib.ENGetLinkChar(u - 1, 1), 3) << c.Inlet;
      EXPECT_GT(LinkFlow(lib, "U"), 5.0) << c.Inlet;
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
