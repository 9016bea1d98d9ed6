#include "app/ProjectionChoice.h"

#include <gtest/gtest.h>

TEST(ProjChoice, OpensCodesIntoControls) {
  struct Case { int Code, Kind; bool Auto; int Zone; bool Panel; };
  const Case cases[] = {
      {767, 2, true, 0, true},   // automatic zone: field disabled, value untouched
      {519, 2, false, 7, true},
      {256, 1, false, 0, false},
      {0, 0, false, 0, false},
      {5 * 256 + 3, 3, false, 0, false},  // above the list: the last item
      {-256, -1, false, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Code);
    const TProjChoice p = TProjChoice::FromCode(c.Code);
    EXPECT_EQ(p.Kind, c.Kind);
    EXPECT_EQ(p.AutoZone, c.Auto);
    EXPECT_EQ(p.ZoneEditEnabled(), !c.Auto);
    EXPECT_EQ(p.Zone, c.Zone);
    EXPECT_EQ(p.ZonePanelVisible(), c.Panel);
  }
}

TEST(ProjChoice, ReadsBackCodes) {
  EXPECT_EQ(TProjChoice::FromCode(767).Code(767), 767);
  TProjChoice p = TProjChoice::FromCode(519);
  p.SelectKind(1);
  EXPECT_EQ(p.Code(519), 256);  // other kinds get zone 0
  // Back to the zone kind: the field keeps its last value and the tick.
  p.SelectKind(2);
  EXPECT_EQ(p.Code(519), 519);
  TProjChoice q = TProjChoice::FromCode(256);
  q.SelectKind(2);
  EXPECT_FALSE(q.AutoZone);
  EXPECT_EQ(q.Code(256), 512);
  EXPECT_EQ(TProjChoice::FromCode(-300).Code(-300), -300);  // no item selected
}
