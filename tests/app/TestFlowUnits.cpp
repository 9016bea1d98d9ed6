// The engine's flow unit words and what one unit is in SI.

#include "app/FlowUnits.h"

#include <gtest/gtest.h>

TEST(FlowUnits, EveryEngineWordKnowsItsSystemAndSize) {
  const struct {
    const char *Word;
    bool US;
    double CubicMetresPerSecond;
  } cases[] = {
      {"CFS", true, 0.0283168466}, {"gpm", true, 6.30901964e-5}, {"MGD", true, 0.0438126364},
      {"IMGD", true, 0.0526167824}, {"AFD", true, 0.0142764102}, {"LPS", false, 1e-3},
      {"LPM", false, 1.66666667e-5}, {"MLD", false, 0.0115740741}, {"CMH", false, 2.77777778e-4},
      {"CMD", false, 1.15740741e-5}, {"CMS", false, 1.0}, {"furlongs", false, 2.77777778e-4}, // unknown: the program's CMH
  };
  for (const auto &c : cases) {
    const TFlowUnits u = FlowUnitsOf(QString::fromLatin1(c.Word));
    EXPECT_EQ(u.US, c.US) << c.Word;
    // The constants above are written with nine significant digits.
    EXPECT_NEAR(u.CubicMetresPerSecond, c.CubicMetresPerSecond, 1e-8 * c.CubicMetresPerSecond) << c.Word;
  }
  EXPECT_DOUBLE_EQ(FlowUnitsOf(QStringLiteral("GPM")).DiameterMetres(12), 0.3048);
  EXPECT_DOUBLE_EQ(FlowUnitsOf(QStringLiteral("LPS")).DiameterMetres(300), 0.3);
}
