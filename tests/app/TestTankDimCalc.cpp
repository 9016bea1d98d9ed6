// The tank calculator: which field is recomputed and what it becomes.
#include "app/TankDimCalc.h"

#include "PropTreeKit.h"

using namespace PropTreeTest;

namespace {

using TTexts = std::array<QString, 3>;

// The texts stand in the order diameter, maximum level, volume. The entered field is not the
// target even when it is blank itself, as in the second case. Among the other two, the last one
// without a number is recomputed, and "x" counts as no number. When both hold numbers, an entered
// diameter or level gives the volume, and an entered volume gives the diameter.
TEST(TankDimCalc, TargetOfEachEnteredField) {
  struct TCase {
    TTankField Entered;
    TTexts Texts;
    TTankField Dest;
  };
  const TCase cases[] = {
      {TTankField::Diam, {"10", "5", ""}, TTankField::Vol},
      {TTankField::Vol, {"10", "", ""}, TTankField::MaxLev},
      {TTankField::Vol, {"", "", "1"}, TTankField::MaxLev}, // the last field without a number wins
      {TTankField::Vol, {"10", "5", "1"}, TTankField::Diam},
      {TTankField::MaxLev, {"10", "5", "1"}, TTankField::Vol},
      {TTankField::Diam, {"", "x", "1"}, TTankField::MaxLev},
  };
  for (const TCase &t : cases)
    EXPECT_EQ(TankTarget(t.Entered, t.Texts), t.Dest) << int(t.Entered) << " " << t.Texts[1].toStdString();
}

// The tank is an upright cylinder, so the volume is pi/4 x D x D x H: 10 and 5 give 392.70, and
// 100 at diameter 10 gives the level 100 / 78.54 = 1.27. A decimal comma is read like a point. A
// zero divisor or a missing number gives nullopt.
TEST(TankDimCalc, Results) {
  struct TCase {
    TTankField Dest;
    TTexts Texts;
    std::optional<QString> Result;
  };
  const TCase cases[] = {
      {TTankField::Vol, {"10", "5", ""}, QStringLiteral("392.70")},
      {TTankField::MaxLev, {"10", "", "100"}, QStringLiteral("1.27")},
      {TTankField::Diam, {"", "5", "392.7"}, QStringLiteral("10.00")},
      {TTankField::Vol, {"1,5", "2", ""}, QStringLiteral("3.53")},
      {TTankField::MaxLev, {"0", "", "100"}, std::nullopt},
      {TTankField::Diam, {"", "0", "100"}, std::nullopt},
      {TTankField::Vol, {"10", "", ""}, std::nullopt},
      {TTankField::Vol, {"a", "5", ""}, std::nullopt},
      // A negative volume has no diameter, and a result past the largest
      // number is none either: neither may reach a field as "NAN" or "INF".
      {TTankField::Diam, {"", "5", "-100"}, std::nullopt},
      {TTankField::MaxLev, {"1e-200", "", "1e300"}, std::nullopt},
      {TTankField::Vol, {"1e200", "1e200", ""}, std::nullopt},
  };
  for (const TCase &t : cases)
    EXPECT_EQ(TankResult(t.Dest, t.Texts), t.Result) << t.Texts[0].toStdString() << " " << int(t.Dest);
}

TEST(TankDimCalc, EditorMethodWritesBothSizes) {
  TAlphaRender m;
  m.LoadGroups(StandardGroups());
  VGLayer *tanks = AddLayer(m, Full("Model", "Tank"), QStringLiteral("Резервуары"),
                            {QStringLiteral("Diameter\r\nType=F"), QStringLiteral("MaxLevel\r\nType=F")});
  const qint64 t = AddPoint(tanks, 0, 0);
  tanks->Sem()->Put(1, t, QStringLiteral("10"), 0);
  tanks->Sem()->Put(2, t, QStringLiteral("5"), 0);
  // The editor works on the layer's current object, so the row must be chosen before the call.
  tanks->CurrentID = t;
  QStringList seen;
  EXPECT_TRUE(EditTankVol(tanks, [&](QString &D, QString &H) {
    seen = {D, H};
    D = QStringLiteral("12");
    H = QStringLiteral("4.5");
  }));
  EXPECT_EQ(seen, (QStringList{"10", "5"}));
  EXPECT_EQ(tanks->Sem()->Get(1, t, -1), QStringLiteral("12"));
  EXPECT_EQ(tanks->Sem()->Get(2, t, -1), QStringLiteral("4.5"));
  VGLayer *plain = AddLayer(m, Full("Model", "Plain"), QStringLiteral("Без размеров"), {QStringLiteral("Name")});
  // A layer without the two size columns returns false before the callback runs, so seen keeps its
  // two entries.
  EXPECT_FALSE(EditTankVol(plain, [&](QString &, QString &) { seen.clear(); }));
  EXPECT_EQ(seen.size(), 2);
}

} // namespace
