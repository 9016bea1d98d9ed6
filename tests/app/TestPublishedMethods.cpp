/*
 * Installs a set of published functions and looks them up by name in the tables for getters,
 * putters, drawing, erasing and editors. The member a function is assigned to decides its table,
 * and installing replaces what the tables held. The tables are shared, so the test ends by
 * installing an empty set.
 */
#include "app/PublishedMethods.h"

#include <gtest/gtest.h>

namespace {

TEST(PublishedMethods, EachNameLandsOnlyInTheTableOfItsKind) {
  TPublishedMethods m;
  m.GetWJuncCalcData = [](TMemTable *, const QString &, qint64, int) { return QStringLiteral("1"); };
  m.SetCoord = [](TMemTable *, const QString &, qint64, const QString &) {};
  m.CustomDrawGrid = [](VGLayer *, const TFExtent &, TLgCanvas *, TObject *) { return 0; };
  m.ReinitDevs = [](const QString &) {};
  m.EditTankVol = [](VGLayer *) { return true; };
  TMemTable::Getters().Register("Stale", [](TMemTable *, const QString &, qint64, int) { return QString(); });
  InstallPublishedMethods(m);

  // The name is given in small letters on purpose of the check: lookup ignores case.
  EXPECT_TRUE(TMemTable::Getters().Find("getwjunccalcdata"));
  EXPECT_TRUE(TMemTable::Putters().Find("SetCoord"));
  EXPECT_TRUE(TAlphaRender::DrawMethods().Find("CustomDrawGrid"));
  EXPECT_TRUE(TAlphaRender::EraseMethods().Find("ReinitDevs"));
  EXPECT_TRUE(EditorMethods().Find("EditTankVol"));

  for (const char *name : {"GetWJuncCalcData", "SetCoord", "ReinitDevs", "EditTankVol"})
    EXPECT_FALSE(TAlphaRender::DrawMethods().Find(name)) << name;
  for (const char *name : {"GetWJuncCalcData", "CustomDrawGrid", "SetCoord", "EditTankVol"})
    EXPECT_FALSE(TAlphaRender::EraseMethods().Find(name)) << name;
  EXPECT_FALSE(TMemTable::Getters().Find("SetCoord"));
  EXPECT_FALSE(EditorMethods().Find("GetWJuncCalcData"));
  // What was there before is gone; a name without a function stays unbound.
  EXPECT_FALSE(TMemTable::Getters().Find("Stale"));
  EXPECT_FALSE(TMemTable::Getters().Find("GetWPipeCalcData"));
  EXPECT_FALSE(TMemTable::Getters().Find("ShowMessage"));

  // A default set has no functions, so the getter bound above must vanish as well.
  InstallPublishedMethods(TPublishedMethods());
  EXPECT_FALSE(TMemTable::Getters().Find("GetWJuncCalcData"));
}

} // namespace
