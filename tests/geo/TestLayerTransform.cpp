/*
 * Moves layers by TransformLayer (turn, scale, shift) and converts them by ReprojectLayer, then
 * compares the points and takes the changes back through the fixture's undo history. Lines whose
 * ends are tied to points of another layer run through both: a tied end follows its point, while
 * the line's own change reaches just the inner points.
 */
#include "LayerTestKit.h"

#include "geo/EarthProj.h"
#include "geo/LayerTransform.h"

#include <cmath>

namespace {

using TransformTest = THistoryFixture;

constexpr double kPi = 3.14159265358979323846;

} // namespace

TEST_F(TransformTest, TurnsScalesAndShifts) {
  auto l = UndoLayer(QStringLiteral("L=Слой"), 1);
  const qint64 a = l->NewGeom(*PointShape(1, 0));
  const qint64 b = l->NewGeom(*PointShape(1, 1));
  // The arguments are the angle, the two scales, the two shifts and the keep-ends flag. A quarter
  // turn takes (1, 0) to (0, 1).
  TransformLayer(*l, kPi / 2, 1, 1, 0, 0, false);
  // cos(pi/2) is 6e-17 in doubles: the turned point is exact within that.
  EXPECT_NEAR(l->FirstPoint(a).X, 0, 1e-15);
  EXPECT_NEAR(l->FirstPoint(a).Y, 1, 1e-15);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Преобразование Слой"));
  History->Undo();
  EXPECT_EQ(l->FirstPoint(a), (TFPoint{1, 0}));
  // Starts from the restored points: (1, 1) goes to (1*2 + 10, 1*3 + 20) = (12, 23) and (1, 0) to
  // (12, 20), which together give the extent below.
  TransformLayer(*l, 0, 2, 3, 10, 20, false);
  EXPECT_EQ(l->FirstPoint(b), (TFPoint{12, 23}));
  EXPECT_EQ(l->Extent(), (TFExtent{12, 20, 12, 23}));
}

// With the flag set, the first and last points of a line stay. A line of two points and a single
// point have nothing between their ends, so neither moves.
TEST_F(TransformTest, KeepEndsMovesOnlyInnerPoints) {
  auto l = UndoLayer(QStringLiteral("L"), 3);
  const qint64 two = l->NewGeom(*LineShape({{{0, 0}, {1, 0}}}));
  const qint64 three = l->NewGeom(*LineShape({{{0, 0}, {1, 1}, {2, 0}}}));
  const qint64 point = l->NewGeom(*PointShape(5, 5));
  TransformLayer(*l, 0, 1, 1, 100, 0, true);
  EXPECT_EQ(PointsOf(*l, two), (std::vector<TFPoint>{{0, 0}, {1, 0}}));
  EXPECT_EQ(PointsOf(*l, three), (std::vector<TFPoint>{{0, 0}, {101, 1}, {2, 0}}));
  EXPECT_EQ(PointsOf(*l, point), (std::vector<TFPoint>{{5, 5}}));
}

TEST_F(TransformTest, TiedModelMovesAsOneUndoStep) {
  auto junctions = UndoLayer(QStringLiteral("J"), 1);
  auto pipes = UndoLayer(QStringLiteral("P"), 3);
  const qint64 j1 = junctions->NewGeom(*PointShape(0, 0));
  const qint64 j2 = junctions->NewGeom(*PointShape(10, 0));
  const qint64 p = pipes->NewGeom(*LineShape({{{0, 0}, {5, 5}, {10, 0}}}));
  pipes->SetMaster(p, true, junctions.get(), j1);
  pipes->SetMaster(p, false, junctions.get(), j2);
  // Drops the steps that built the model, so the two undos at the end must empty the history.
  History->Clear();
  TransformLayer(*junctions, 0, 1, 1, 1, 2, false);
  // Shifting the junctions by (1, 2) carries both tied ends along; the inner point (5, 5) belongs
  // to the pipe and stays.
  EXPECT_EQ(PointsOf(*pipes, p), (std::vector<TFPoint>{{1, 2}, {5, 5}, {11, 2}}));
  EXPECT_EQ(pipes->MasterLID(p), j2);
  // The reverse case: the inner point moves by 10 to (5, 15), while the ends stay on their
  // junctions.
  TransformLayer(*pipes, 0, 1, 1, 0, 10, false);
  EXPECT_EQ(PointsOf(*pipes, p), (std::vector<TFPoint>{{1, 2}, {5, 15}, {11, 2}}));
  History->Undo();
  History->Undo();
  EXPECT_EQ(PointsOf(*pipes, p), (std::vector<TFPoint>{{0, 0}, {5, 5}, {10, 0}}));
  EXPECT_EQ(pipes->MasterFLayer(p), junctions.get());
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(TransformTest, AMissingGeometryFailsWithTheTransactionClosed) {
  auto l = UndoLayer(QStringLiteral("L=Слой"), 1);
  const qint64 a = l->NewGeom(*PointShape(1, 1));
  // Rows 99 and 100 are added to the table directly; 99 then gets a geometry and 100 stays without
  // one, which makes the transform fail part way.
  l->Sem()->Add(99);
  l->SetGeom(99, *PointShape(2, 2));
  l->Sem()->Add(100); // no geometry at all
  History->Clear();
  EXPECT_EQ(FailureOf([&] { TransformLayer(*l, 0, 1, 1, 5, 0, false); }),
            QStringLiteral("Попытка получения несуществующей геометрии"));
  // The point handled before the failure keeps its shift, from (1, 1) to (6, 1). The partial
  // change is still a single undo step, so one Undo restores it and leaves the history empty.
  EXPECT_EQ(l->FirstPoint(a), (TFPoint{6, 1}));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Преобразование Слой")); // closed
  History->Undo();
  EXPECT_EQ(l->FirstPoint(a), (TFPoint{1, 1}));
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(TransformTest, ReprojectsBetweenDegreesAndGaussKruger) {
  auto l = UndoLayer(QStringLiteral("L"), 1);
  l->Projection = ProjectionCode(pkDegrees);
  const qint64 id = l->NewGeom(*PointShape(37.62, 55.75));
  const int anyZone = ProjectionCode(pkGaussKruger, GaussKrugerAnyZone);
  ASSERT_TRUE(ReprojectLayer(*l, ProjectionCode(pkDegrees), anyZone, {0, 0}));
  double e = 0, n = 0;
  // Latitude comes first here, while a point holds longitude in X. Longitude 37.62 lies in the
  // six-degree zone 7 (36 to 42), so the easting starts with 7, as the range check below expects.
  WgsToGaussKruger(55.75, 37.62, e, n, 7);
  EXPECT_EQ(l->FirstPoint(id), (TFPoint{e, n}));
  EXPECT_GE(e, 7e6);
  EXPECT_LT(e, 8e6);
  // The layer keeps the any-zone code it was asked for, not the zone found for the point.
  EXPECT_EQ(l->Projection, anyZone);
  History->Undo();
  EXPECT_EQ(l->FirstPoint(id), (TFPoint{37.62, 55.75}));
  EXPECT_EQ(l->Projection, ProjectionCode(pkDegrees)); // the code comes back too

  // The offset is added before converting.
  ASSERT_TRUE(ReprojectLayer(*l, ProjectionCode(pkDegrees), anyZone, {0.01, 0}));
  // The offset of 0.01 goes to the longitude: 37.62 + 0.01 = 37.63, with the latitude unchanged.
  WgsToGaussKruger(55.75, 37.63, e, n, 7);
  EXPECT_EQ(l->FirstPoint(id), (TFPoint{e, n}));

  VGLayer gk(QStringLiteral("GK"), 1);
  const qint64 g = gk.NewGeom(*PointShape(7413344.62, 6181699.09));
  ASSERT_TRUE(ReprojectLayer(gk, ProjectionCode(pkGaussKruger, 7), ProjectionCode(pkDegrees), {0, 0}));
  // SK-42 degrees (no datum shift back): within a hundredth of a degree.
  EXPECT_NEAR(gk.FirstPoint(g).X, 37.62, 0.01);
  EXPECT_NEAR(gk.FirstPoint(g).Y, 55.75, 0.01);
}

TEST_F(TransformTest, UnsupportedPairsAndLayersWithNothingToConvert) {
  auto l = UndoLayer(QStringLiteral("L"), 1);
  const qint64 id = l->NewGeom(*PointShape(5, 5));
  // Projection code 0 has no conversion to degrees: the call returns false and leaves both the
  // points and the code as they were.
  EXPECT_FALSE(ReprojectLayer(*l, 0, ProjectionCode(pkDegrees), {0, 0}));
  EXPECT_EQ(l->Projection, 0);
  EXPECT_EQ(l->FirstPoint(id), (TFPoint{5, 5}));

  VGLayer bare(QStringLiteral("B"), 1);
  // A row without geometry leaves nothing to convert, so the same pair of codes now succeeds and
  // just sets the new code.
  bare.Sem()->Add(1);
  EXPECT_TRUE(ReprojectLayer(bare, 0, ProjectionCode(pkDegrees), {0, 0}));
  EXPECT_EQ(bare.Projection, ProjectionCode(pkDegrees));
}

TEST_F(TransformTest, TiedEndsAreLeftToTheirPoints) {
  auto junctions = UndoLayer(QStringLiteral("J"), 1);
  auto pipes = UndoLayer(QStringLiteral("P"), 3);
  const qint64 j1 = junctions->NewGeom(*PointShape(37.6, 55.7));
  const qint64 j2 = junctions->NewGeom(*PointShape(37.7, 55.8));
  const qint64 p = pipes->NewGeom(*LineShape({{{37.6, 55.7}, {37.65, 55.75}, {37.7, 55.8}}}));
  pipes->SetMaster(p, true, junctions.get(), j1);
  pipes->SetMaster(p, false, junctions.get(), j2);
  // Converts the pipes first: the inner point becomes Mercator while the tied ends stay in
  // degrees, so the line mixes both units until the junctions are converted too.
  ASSERT_TRUE(ReprojectLayer(*pipes, ProjectionCode(pkDegrees), ProjectionCode(pkMercator), {0, 0}));
  double x = 37.65, y = 55.75;
  // MercatorForward replaces its arguments with the result, so x and y are the expected inner
  // point.
  MercatorForward(x, y);
  EXPECT_EQ(PointsOf(*pipes, p), (std::vector<TFPoint>{{37.6, 55.7}, {x, y}, {37.7, 55.8}}));
  ASSERT_TRUE(ReprojectLayer(*junctions, ProjectionCode(pkDegrees), ProjectionCode(pkMercator), {0, 0}));
  double fx = 37.6, fy = 55.7;
  MercatorForward(fx, fy);
  // Converting the junctions brought the tied end along, and the tie itself still names j1.
  EXPECT_EQ(pipes->FirstPoint(p), (TFPoint{fx, fy}));
  EXPECT_EQ(pipes->MasterFID(p), j1);
}
