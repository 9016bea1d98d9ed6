#include "geo/Geometry.h"

#include "core/Errors.h"
#include "FailureText.h"
#include "core/Object.h"
#include "core/IdList.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TFPoint P(double x, double y) { return TFPoint::Create(x, y); }

// Same doubles, NaN matching NaN (extents and points in expectations).
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }
::testing::AssertionResult SameExtent(const TFExtent &a, const TFExtent &b) {
  for (int i = 0; i < 4; ++i)
    if (!Same(a.Value(i), b.Value(i)))
      return ::testing::AssertionFailure() << "side " << i << ": " << a.Value(i) << " vs " << b.Value(i);
  return ::testing::AssertionSuccess();
}

// A free-standing shape of one part from a list of points, extent filled.
std::unique_ptr<TGeometry> Shape(int type, std::initializer_list<TFPoint> pts, qint64 id = 0) {
  auto g = std::make_unique<TGeometry>(type, nullptr, id);
  g->SetPartCnt(0);
  g->SetPointCnt(0);
  g->AddPart(pts.begin(), int(pts.size()));
  g->FillExtent();
  return g;
}

const QString kAccess = QStringLiteral("Ошибка обращения с геометрией");
const QString kTied = QStringLiteral("Объект уже имеет топологию");
const QString kNoTie = QStringLiteral("Объект не имеет запрашиваемой топологии");
const QString kMoves =
    QStringLiteral("Изменение топологии приводит к изменению геометрии. Сначала измените геометрию!");

} // namespace

// ---------------------------------------------------------------------------
// Points, segments, extents

TEST(GeomPoint, DistanceDifferenceAndNaNEquality) {
  EXPECT_DOUBLE_EQ(P(1, 2) - P(4, 6), 5.0);
  const TFPoint v = P(1, 2) & P(4, 6);
  EXPECT_EQ(v, P(-3, -4));
  EXPECT_FALSE(P(NaN, 0) == P(NaN, 0));
  EXPECT_TRUE(P(NaN, 0) != P(NaN, 0));
}

TEST(GeomLine, Projection) {
  struct Case {
    TFLine line;
    TFPoint point, expected;
  } cases[] = {
      {{P(0, 0), P(10, 0)}, P(5, 5), P(5, 0)},   // foot of the perpendicular
      {{P(0, 0), P(10, 0)}, P(-3, 1), P(0, 0)},  // before the start
      {{P(0, 0), P(10, 0)}, P(15, 1), P(10, 0)}, // past the end
      {{P(2, 2), P(2, 2)}, P(5, 5), P(2, 2)},    // zero length
      {{P(0, 0), P(10, 0)}, P(NaN, 1), P(10, 0)}, // distances compare equal: P1
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.line.Projection(c.point), c.expected) << c.point.X << "," << c.point.Y;
  const TFPoint none = TFLine{P(0, 0), P(Inf, 0)}.Projection(P(1, 1));
  EXPECT_TRUE(std::isnan(none.X) && std::isnan(none.Y));
  EXPECT_EQ((TFLine{P(0, 0), P(4, 2)}.Center()), P(2, 1));
}

TEST(GeomExtent, IntersectJoinAndEmptiness) {
  const TFExtent box{0, 0, 10, 10};
  EXPECT_TRUE(SameExtent(box.Intersect({5, 5, 20, 20}), {5, 5, 10, 10}));
  const TFExtent apart = box.Intersect({20, 20, 30, 30});
  EXPECT_TRUE(SameExtent(apart, {20, 20, 10, 10}));
  EXPECT_TRUE(apart.IsEmpty());
  EXPECT_TRUE(SameExtent(box.Intersect(TFExtent::Empty()), TFExtent::Empty()));

  EXPECT_TRUE(SameExtent(TFExtent::Empty().Join({1, 2, 3, 4}), {1, 2, 3, 4}));
  EXPECT_TRUE(SameExtent(TFExtent{NaN, 0, NaN, 5}.Join({1, 1, 2, 2}), {1, 0, 2, 5}));
  EXPECT_TRUE(SameExtent(TFExtent{0, 0, 1, 1}.Join({-1, 0.5, 0.5, 3}), {-1, 0, 1, 3}));

  EXPECT_FALSE((TFExtent{0, 0, 0, 0}).IsEmpty());
  EXPECT_FALSE((TFExtent{-Inf, -Inf, Inf, Inf}).IsEmpty());
  EXPECT_TRUE((TFExtent{0, NaN, 1, 1}).IsEmpty());
  EXPECT_FALSE(TFExtent::Empty() == TFExtent::Empty());
  EXPECT_TRUE((TFExtent{1, 2, 3, 4}) == (TFExtent{1, 2, 3, 4}));

  EXPECT_TRUE(SameExtent(TFExtent::Create(P(1, 1), 2).Expand(-1), {0, 0, 2, 2}));
  EXPECT_EQ((TFExtent{0, 0, 4, 2}).Center(), P(2, 1));
}

// ---------------------------------------------------------------------------
// Construction, access, editing

TEST(Geometry, NewShapesAndAccessErrors) {
  TObject layer;
  TGeometry line(3, &layer, 42);
  EXPECT_EQ(line.Layer(), &layer);
  EXPECT_EQ(line.ID(), 42);
  EXPECT_EQ(line.PartCnt(), 1);
  ASSERT_EQ(line.PointCnt(), 2);
  EXPECT_TRUE(std::isnan(line.GetPoint(1).X));
  EXPECT_TRUE(line.Extent.IsEmpty());

  TGeometry polygon(5, nullptr, 1);
  EXPECT_EQ(polygon.PartCnt(), 0);
  EXPECT_EQ(polygon.PointCnt(), 0);
  EXPECT_EQ(FailureOf([&] { polygon.FirstPoint(); }), kAccess);
  polygon.FillExtent();
  EXPECT_TRUE(SameExtent(polygon.Extent, {-Inf, -Inf, Inf, Inf}));

  TGeometry point(P(1, 2));
  EXPECT_EQ(point.ShapeType, 1);
  EXPECT_TRUE(SameExtent(point.Extent, {1, 2, 1, 2}));

  for (int bad : {-1, 2}) {
    try {
      line.GetPoint(bad);
      ADD_FAILURE() << "index " << bad << " accepted";
    } catch (const EAssertionFailed &e) {
      EXPECT_EQ(e.Text(), kAccess);
    }
  }
  EXPECT_THROW(line.SetPart(1, 0), EAssertionFailed);
  EXPECT_EQ(line.GetPartSize(0), 2);
  EXPECT_EQ(line.GetPartSize(1), -1);
}

TEST(Geometry, PartsPointsAndEdits) {
  auto g = Shape(3, {P(0, 0), P(1, 0), P(2, 0)});
  const TFPoint second[] = {P(5, 5), P(6, 5)};
  g->AddPart(second, 2);
  g->AddPart(second, 0); // nothing
  EXPECT_EQ(g->PartCnt(), 2);
  EXPECT_EQ(g->GetPart(1), 3);
  EXPECT_EQ(g->GetPartSize(1), 2);

  g->DelPoint(1);
  EXPECT_EQ(g->PointCnt(), 4);
  EXPECT_EQ(g->GetPart(1), 2);

  // Reversing a shape of two parts is refused and changes nothing.
  EXPECT_EQ(FailureOf([&] { g->Reverce(); }), QStringLiteral("Нет реализации TGeometry.Reverce"));
  EXPECT_EQ(g->GetPoint(0), P(0, 0));

  auto a = Shape(3, {P(0, 0), P(1, 0)});
  auto b = Shape(3, {P(1, 0), P(2, 0)});
  a->AddPoints(*b); // the shared point is not doubled
  ASSERT_EQ(a->PointCnt(), 3);
  EXPECT_EQ(a->LastPoint(), P(2, 0));
  a->AddPoints(*Shape(3, {P(9, 9)}));
  EXPECT_EQ(a->PointCnt(), 4);

  TObject layer;
  TGeometry copy(5, &layer, 4);
  a->AssignTo(copy);
  EXPECT_EQ(copy.ShapeType, 3);
  EXPECT_EQ(copy.PointCnt(), 4);
  EXPECT_EQ(copy.Layer(), &layer);
  EXPECT_EQ(copy.ID(), 4);
}

TEST(Geometry, JoinOrderOfEndTests) {
  struct Case {
    const char *name;
    std::initializer_list<TFPoint> a, b;
    double delta;
    bool joined;
    std::initializer_list<TFPoint> result;
  } cases[] = {
      {"first-first", {P(0, 0), P(1, 0)}, {P(0, 0), P(0, 1)}, 0.5, true, {P(1, 0), P(0, 0), P(0, 0), P(0, 1)}},
      {"last-last", {P(0, 0), P(1, 0)}, {P(2, 2), P(1, 0)}, 0.5, true, {P(0, 0), P(1, 0), P(1, 0), P(2, 2)}},
      {"first-last", {P(0, 0), P(1, 0)}, {P(3, 3), P(0, 0)}, 0.5, true, {P(1, 0), P(0, 0), P(0, 0), P(3, 3)}},
      {"last-first", {P(0, 0), P(1, 0)}, {P(1.1, 0), P(2, 0)}, 0.5, true, {P(0, 0), P(1, 0), P(1.1, 0), P(2, 0)}},
      {"none", {P(0, 0), P(1, 0)}, {P(5, 5), P(6, 6)}, 0.5, false, {P(0, 0), P(1, 0)}},
      {"delta 0", {P(0, 0), P(1, 0)}, {P(1, 0), P(2, 0)}, 0, false, {P(0, 0), P(1, 0)}},
  };
  for (const Case &c : cases) {
    auto a = Shape(3, c.a);
    auto b = Shape(3, c.b);
    EXPECT_EQ(a->Join(*b, c.delta), c.joined) << c.name;
    ASSERT_EQ(a->PointCnt(), int(c.result.size())) << c.name;
    int i = 0;
    for (const TFPoint &p : c.result)
      EXPECT_EQ(a->GetPoint(i++), p) << c.name << " point " << i - 1;
  }

  // A join that would reverse a shape of two parts is refused before either
  // shape changes.
  auto single = Shape(3, {P(0, 0), P(1, 0)});
  auto twoParts = Shape(3, {P(5, 5), P(6, 6)});
  const TFPoint more[] = {P(7, 7), P(1, 0)};
  twoParts->AddPart(more, 2); // last to last: the two-part shape would turn
  EXPECT_EQ(FailureOf([&] { single->Join(*twoParts, 0.5); }), QStringLiteral("Нет реализации TGeometry.Reverce"));
  EXPECT_EQ(single->PointCnt(), 2);
  EXPECT_EQ(single->GetPoint(0), P(0, 0));
  EXPECT_EQ(twoParts->GetPoint(0), P(5, 5));
  EXPECT_EQ(twoParts->PointCnt(), 4);
}

TEST(Geometry, ShapefileContentAndStreams) {
  auto g = Shape(3, {P(0, 0), P(1, 2), P(3, 1)});
  EXPECT_EQ(g->ExportLen(), 44 + 4 + 48);
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  g->ExportToStream(buf);
  const QByteArray bytes = buf.data();
  ASSERT_EQ(bytes.size(), g->ExportLen());
  auto i32 = [&](int at) { qint32 v; memcpy(&v, bytes.constData() + at, 4); return v; };
  auto f64 = [&](int at) { double v; memcpy(&v, bytes.constData() + at, 8); return v; };
  EXPECT_EQ(i32(0), 3);
  EXPECT_EQ(f64(4), 0.0);   // Xmin
  EXPECT_EQ(f64(28), 2.0);  // Ymax
  EXPECT_EQ(i32(36), 1);    // parts
  EXPECT_EQ(i32(40), 3);    // points
  EXPECT_EQ(i32(44), 0);    // first part start
  EXPECT_EQ(f64(48 + 16), 1.0);

  // The parts and points read back through the raw stream routines.
  TGeometry back(3, nullptr, 0);
  back.SetPartCnt(1);
  back.SetPointCnt(3);
  buf.seek(44);
  back.ReadParts(buf);
  back.ReadPoints(buf);
  EXPECT_EQ(back.GetPoint(2), P(3, 1));
  EXPECT_THROW(back.ReadPoints(buf), ERvError); // nothing left to read

  TGeometry pt(P(4, 5));
  EXPECT_EQ(pt.ExportLen(), 20);
  QBuffer pbuf;
  pbuf.open(QIODevice::WriteOnly);
  pt.ExportToStream(pbuf);
  EXPECT_EQ(pbuf.data().size(), 20);
}

// ---------------------------------------------------------------------------
// Ties

TEST(GeometryTies, EndsFollowTheirMastersAndFreeingEitherSideUnties) {
  auto junctionA = std::make_unique<TGeometry>(P(0, 0));
  auto junctionB = std::make_unique<TGeometry>(P(10, 0));
  auto pipe = Shape(3, {P(0, 0), P(5, 1), P(10, 0)}, 9);
  pipe->SetMaster(true, junctionA.get());
  pipe->SetMaster(false, junctionB.get());
  EXPECT_EQ(junctionA->GetSlaveCnt(), 1);

  junctionA->SetPoint(0, P(-1, -1));
  EXPECT_EQ(pipe->GetPoint(0), P(-1, -1));
  pipe->SetPoint(0, P(3, 3)); // writes the own point only
  EXPECT_EQ(junctionA->GetPoint(0), P(-1, -1));
  EXPECT_EQ(pipe->FirstPoint(), P(-1, -1));
  pipe->FillExtent();
  EXPECT_EQ(pipe->Extent.MinX, -1);

  // A copy takes the tied ends where the masters stand, and no ties.
  TGeometry copy(3, nullptr, 0);
  pipe->AssignTo(copy);
  EXPECT_EQ(copy.GetPoint(0), P(-1, -1));
  EXPECT_EQ(copy.GetPoint(2), P(10, 0));
  EXPECT_EQ(copy.GetMaster(true), nullptr);
  EXPECT_EQ(junctionA->GetSlaveCnt(), 1);

  // A master that loses its point leaves the tied end at its stored point.
  junctionB->SetPoint(0, P(12, 0));
  EXPECT_EQ(pipe->LastPoint(), P(12, 0));
  junctionB->ImportFromStr(QByteArray());
  EXPECT_EQ(pipe->LastPoint(), P(10, 0));

  // Freeing a master clears its slaves' ties; the stored point stays.
  junctionA.reset();
  EXPECT_EQ(pipe->MasterFID(), 0);
  EXPECT_EQ(pipe->GetPoint(0), P(3, 3));

  // Freeing a slave removes it from its master's list.
  pipe.reset();
  EXPECT_EQ(junctionB->GetSlaveCnt(), 0);
}

TEST(GeometryTies, RefusalsLeaveBothSidesUnchanged) {
  TObject layer;
  TGeometry master(1, &layer, 1);
  master.SetPoint(0, P(1, 1));
  TGeometry twoPoints(3, &layer, 2);
  auto line = Shape(3, {P(1, 1), P(2, 2)}, 3);

  EXPECT_EQ(FailureOf([&] { line->SetMaster(true, &twoPoints); }), kAccess);
  EXPECT_EQ(FailureOf([&] { line->SetMaster(true, line.get()); }), kAccess);
  line->SetMaster(true, &master);
  EXPECT_EQ(line->MasterFLayer(), &layer);
  EXPECT_EQ(line->MasterFID(), 1);
  EXPECT_EQ(FailureOf([&] { line->SetMaster(true, &master); }), kTied);
  EXPECT_EQ(master.GetSlaveCnt(), 1);

  TGeometry near(P(2 + 1e-12, 2));
  EXPECT_EQ(FailureOf([&] { line->SetMaster(false, &near); }), kMoves);
  EXPECT_EQ(near.GetSlaveCnt(), 0);
  EXPECT_EQ(line->MasterLID(), 0);

  EXPECT_EQ(FailureOf([&] { line->RemMaster(false); }), kNoTie);
  master.SetPoint(0, P(0, 1));
  line->RemMaster(true); // the end keeps the master's last position
  EXPECT_EQ(line->GetPoint(0), P(0, 1));
  EXPECT_EQ(master.GetSlaveCnt(), 0);
  EXPECT_EQ(line->MasterFID(), 0);
}

TEST(GeometryTies, TransferMasterAndSlave) {
  TGeometry oldNode(P(0, 0)), newNode(P(0, 0)), elsewhere(P(1, 0));
  auto loop = Shape(3, {P(0, 0), P(1, 1), P(0, 0)});
  loop->SetMaster(true, &oldNode);
  loop->SetMaster(false, &oldNode); // both ends on one node: listed twice
  EXPECT_EQ(oldNode.GetSlaveCnt(), 2);

  EXPECT_EQ(FailureOf([&] { oldNode.TransferMaster(elsewhere); }), kMoves);
  oldNode.TransferMaster(newNode);
  EXPECT_EQ(oldNode.GetSlaveCnt(), 0);
  EXPECT_EQ(newNode.GetSlaveCnt(), 2);
  EXPECT_EQ(loop->GetMaster(true), &newNode);
  EXPECT_EQ(loop->GetMaster(false), &newNode);
  EXPECT_EQ(FailureOf([&] { oldNode.TransferMaster(newNode); }), kTied);

  auto copy = Shape(3, {P(0, 0), P(1, 1), P(0, 0)});
  auto other = Shape(3, {P(0, 0), P(2, 2), P(0, 0)});
  EXPECT_EQ(FailureOf([&] { loop->TransferSlave(*other); }), kMoves); // extents differ
  loop->TransferSlave(*copy);
  EXPECT_EQ(loop->GetMaster(true), nullptr);
  EXPECT_EQ(copy->GetMaster(true), &newNode);
  EXPECT_EQ(copy->GetMaster(false), &newNode);
  EXPECT_EQ(newNode.GetSlave(0), copy.get());
  EXPECT_EQ(newNode.GetSlave(1), copy.get());
  EXPECT_EQ(FailureOf([&] { other->TransferSlave(*copy); }), kTied);

  // The pipe tied to a freed node was handed over: freeing the copy empties it.
  copy.reset();
  EXPECT_EQ(newNode.GetSlaveCnt(), 0);
}

// ---------------------------------------------------------------------------
// Predicates and measures

namespace {

// Square 0..10 with a square hole 2..3 (both rings closed).
std::unique_ptr<TGeometry> SquareWithHole() {
  auto g = Shape(5, {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)});
  const TFPoint hole[] = {P(2, 2), P(2, 3), P(3, 3), P(3, 2), P(2, 2)};
  g->AddPart(hole, 5);
  g->FillExtent();
  return g;
}

} // namespace

TEST(GeometryMeasures, SegmentCrossings) {
  const TFLine a{P(0, 0), P(10, 10)}, b{P(0, 10), P(10, 0)};
  EXPECT_TRUE(TGeometry::LineIntersect(a, b));
  EXPECT_TRUE(TGeometry::LineIntersect(a, {P(10, 10), P(20, 0)}));         // shared end (closed segments)
  EXPECT_FALSE(TGeometry::LineIntersect(a, {P(1, 0), P(11, 10)}));         // parallel
  EXPECT_FALSE(TGeometry::LineIntersect(a, {P(5, 5), P(20, 20)}));         // collinear overlap
  EXPECT_FALSE(TGeometry::LineIntersect(a, {P(0, 10), P(Inf, 0)}));        // infinite end
  EXPECT_FALSE(TGeometry::LineIntersect(a, {P(6, 0), P(10, 0)}));          // apart

  TFPoint hit;
  ASSERT_TRUE(TGeometry::LineCross({P(0, 0), P(4, 0)}, {P(1, -1), P(1, 3)}, &hit));
  EXPECT_EQ(hit, P(1, 0));
  // The crossing lies a quarter along the first segment and half along the
  // second: the point is placed by the first.
  ASSERT_TRUE(TGeometry::LineCross({P(0, 0), P(4, 0)}, {P(1, -1), P(1, 1)}, &hit));
  EXPECT_EQ(hit, P(1, 0));

  TFPoint out;
  EXPECT_TRUE(TGeometry::LineIntersection(P(0, 0), P(5, 0), P(5, 0), P(5, 5), out));
  EXPECT_EQ(out, P(5, 0));
  EXPECT_TRUE(TGeometry::LineIntersection(P(0, 0), P(5, 0), P(7, 7), P(0, 0), out));
  EXPECT_EQ(out, P(0, 0));
  EXPECT_TRUE(TGeometry::LineIntersection(P(0, 0), P(4, 4), P(0, 4), P(4, 0), out));
  EXPECT_EQ(out, P(2, 2));
  EXPECT_FALSE(TGeometry::LineIntersection(P(0, 0), P(4, 0), P(2, 0), P(2, 5), out)); // touches mid-segment
}

TEST(GeometryMeasures, SelfIntersection) {
  EXPECT_TRUE(Shape(3, {P(0, 0), P(4, 4), P(4, 0), P(0, 4)})->InternalIntersection()); // bow tie
  EXPECT_FALSE(Shape(3, {P(0, 0), P(4, 0), P(4, 4), P(0, 4)})->InternalIntersection());
  EXPECT_TRUE(Shape(5, {P(0, 0), P(4, 0), P(4, 4), P(0, 0)})->InternalIntersection()); // closed ring
  // Crossings between different parts do not count.
  auto twoParts = Shape(3, {P(0, 0), P(4, 4)});
  const TFPoint other[] = {P(0, 4), P(4, 0)};
  twoParts->AddPart(other, 2);
  EXPECT_FALSE(twoParts->InternalIntersection());
}

TEST(GeometryMeasures, PointInPolygonAndInsideTests) {
  auto holed = SquareWithHole();
  struct Case {
    TFPoint p;
    bool inside;
  } cases[] = {{P(5, 5), true}, {P(2.5, 2.5), false}, {P(15, 5), false}, {P(5, 11), false}, {P(9.9, 0.1), true}};
  for (const Case &c : cases)
    EXPECT_EQ(holed->IsPointInside(c.p), c.inside) << c.p.X << "," << c.p.Y;

  // A concave U: its notch is outside.
  auto u = Shape(5, {P(0, 0), P(6, 0), P(6, 6), P(4, 6), P(4, 2), P(2, 2), P(2, 6), P(0, 6), P(0, 0)});
  EXPECT_FALSE(u->IsPointInside(P(3, 4)));
  EXPECT_TRUE(u->IsPointInside(P(1, 4)));

  auto inner = Shape(3, {P(5, 5), P(6, 6)});
  auto crossing = Shape(3, {P(5, 5), P(20, 5)});
  EXPECT_TRUE(holed->IsGeomInside(inner.get()));
  EXPECT_FALSE(holed->IsGeomInside(crossing.get()));
  EXPECT_TRUE(holed->IsGeomInside(nullptr));
  EXPECT_FALSE(inner->IsGeomInside(nullptr)); // only polygons hold shapes
  EXPECT_TRUE(holed->IsGeomTouched(crossing.get()));
  EXPECT_FALSE(holed->IsGeomTouched(nullptr));
}

// A ray through a vertex meets the two sides that share it, yet crosses the
// boundary once (or not at all, where both sides lie on one side of it).
TEST(GeometryMeasures, PointInPolygonOnTheLevelOfAVertex) {
  auto diamond = Shape(5, {P(0, 5), P(5, 0), P(10, 5), P(5, 10), P(0, 5)});
  auto ell = Shape(5, {P(0, 0), P(10, 0), P(10, 5), P(5, 5), P(5, 10), P(0, 10), P(0, 0)});
  auto notch = Shape(5, {P(0, 0), P(10, 0), P(10, 10), P(8, 10), P(7, 5), P(6, 10), P(0, 10), P(0, 0)});
  struct Case {
    const TGeometry *g;
    TFPoint p;
    bool inside;
  } cases[] = {
      {diamond.get(), P(2, 5), true},  {diamond.get(), P(5, 5), true},  {diamond.get(), P(1, 1), false},
      {ell.get(), P(2, 5), true},      {ell.get(), P(7, 7), false},     {ell.get(), P(2, 8), true},
      {notch.get(), P(2, 5), true},    {notch.get(), P(9, 5), true},    {notch.get(), P(7, 8), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.g->IsPointInside(c.p), c.inside) << c.p.X << "," << c.p.Y;
  // The same on a polygon with a hole: the level of the hole's corners.
  EXPECT_TRUE(SquareWithHole()->IsPointInside(P(1, 2)));
  EXPECT_TRUE(SquareWithHole()->IsPointInside(P(1, 3)));
  // A box inside the diamond is found by its centre.
  EXPECT_TRUE(diamond->InExtent({1.5, 4.5, 2.5, 5.5}));
}

TEST(GeometryMeasures, AreaPerimeterCentreAndConvexity) {
  EXPECT_DOUBLE_EQ(SquareWithHole()->Square(), 101.0); // every ring counts positive
  auto big = Shape(5, {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)});
  const TFPoint hole[] = {P(1, 1), P(1, 6), P(3, 6), P(3, 1), P(1, 1)};
  big->AddPart(hole, 5);
  EXPECT_DOUBLE_EQ(big->Square(), 110.0);

  auto ccw = Shape(5, {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)});
  EXPECT_DOUBLE_EQ(ccw->SignSquare(0, 5), 100.0);
  EXPECT_DOUBLE_EQ(Shape(5, {P(0, 0), P(0, 10), P(10, 10), P(10, 0)})->SignSquare(0, 4), -100.0);
  EXPECT_DOUBLE_EQ(ccw->Perim(), 40.0);
  EXPECT_DOUBLE_EQ(Shape(5, {P(0, 0), P(10, 0), P(10, 10), P(0, 10)})->Perim(), 30.0); // no closing side
  auto twoParts = Shape(3, {P(0, 0), P(3, 0)});
  const TFPoint far[] = {P(100, 0), P(100, 4)};
  twoParts->AddPart(far, 2);
  EXPECT_DOUBLE_EQ(twoParts->Perim(), 7.0); // no segment between parts

  // The repeated closing point counts twice in the mean.
  EXPECT_EQ(Shape(5, {P(0, 0), P(4, 0), P(4, 4), P(0, 0)})->MassCenter(), P(2, 1));
  EXPECT_TRUE(std::isnan(TGeometry(5, nullptr, 0).MassCenter().X));

  EXPECT_EQ(Shape(5, {P(0, 0), P(4, 0), P(4, 4), P(0, 4)})->ConvexSquare(0, 4), -1);
  // The notch corner (2, 1) of an arrow head turns against the ring.
  EXPECT_EQ(Shape(5, {P(0, 0), P(2, 1), P(4, 0), P(2, 4)})->ConvexSquare(0, 4), 1);
}

TEST(GeometryMeasures, AreaOfSmallRingFarFromOrigin) {
  // A 0.3 m chamber at Gauss-Kruger and Mercator coordinates: the products of
  // whole coordinates would lose the area in rounding.
  const TFPoint corners[] = {P(7413344.62, 6181699.09), P(31506066.35, 9000000.7), P(20037508.3, -7473460.43)};
  for (const TFPoint &c : corners) {
    auto ring = Shape(5, {c, P(c.X + 0.3, c.Y), P(c.X + 0.3, c.Y + 0.3), P(c.X, c.Y + 0.3), c});
    EXPECT_NEAR(ring->Square(), 0.09, 1e-6) << c.X;
    EXPECT_NEAR(ring->SignSquare(0, 5), 0.09, 1e-6) << c.X;
  }
}

TEST(GeometryMeasures, InExtent) {
  auto line = Shape(3, {P(0, 0), P(10, 10)});
  EXPECT_TRUE(line->InExtent({4, 4, 6, 6}));      // a vertex-free pass through the box
  EXPECT_TRUE(line->InExtent({-1, -1, 1, 1}));    // a vertex inside
  EXPECT_FALSE(line->InExtent({6, 0, 9, 3}));     // within the line's box, off the line
  EXPECT_FALSE(line->InExtent({20, 20, 30, 30})); // boxes apart
  EXPECT_FALSE(line->InExtent({5, 0, 5, 3}));     // degenerate box, no vertex in it

  auto square = Shape(5, {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)});
  EXPECT_TRUE(square->InExtent({4, 4, 6, 6}));     // the box lies inside the polygon
  EXPECT_FALSE(Shape(3, {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)})->InExtent({4, 4, 6, 6}));

  TGeometry empty(5, nullptr, 0);
  empty.FillExtent();
  EXPECT_FALSE(empty.InExtent({0, 0, 1, 1}));
}

TEST(GeometryMeasures, Distances) {
  auto square = Shape(5, {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)});
  TGeometry inside(P(5, 3));
  TFPoint at;
  EXPECT_DOUBLE_EQ(inside.MinDistance(*square, &at), -3.0);
  EXPECT_EQ(at, P(5, 0));
  EXPECT_DOUBLE_EQ(square->MinDistance(inside), -3.0);
  TGeometry outside(P(5, -2));
  EXPECT_DOUBLE_EQ(outside.MinDistance(*square), 2.0);

  auto a = Shape(3, {P(0, 0), P(10, 10)});
  auto b = Shape(3, {P(0, 10), P(10, 0)});
  EXPECT_EQ(a->MinDistance(*b, &at), 0.0);
  EXPECT_EQ(at, P(5, 5));

  auto low = Shape(3, {P(0, 0), P(10, 0)});
  auto high = Shape(3, {P(2, 3), P(4, 5)});
  EXPECT_DOUBLE_EQ(low->MinDistance(*high, &at), 3.0);
  EXPECT_EQ(at, P(2, 0)); // the foot on this shape
  EXPECT_DOUBLE_EQ(high->MinDistance(*low, &at), 3.0);
  EXPECT_EQ(at, P(2, 0)); // the foot on the other shape

  // One-way and two-way largest distances.
  EXPECT_DOUBLE_EQ(high->DistanceTo(*low), 5.0);
  EXPECT_DOUBLE_EQ(low->DistanceTo(*high), std::sqrt(61.0)); // (10, 0) to the end (4, 5)
  EXPECT_DOUBLE_EQ(low->MaxDistance(*high), std::sqrt(61.0));
  EXPECT_DOUBLE_EQ(high->MaxDistance(*low), std::sqrt(61.0));
  TGeometry pt(P(5, 4));
  EXPECT_DOUBLE_EQ(pt.MaxDistance(*low), 4.0);
  EXPECT_DOUBLE_EQ(low->MaxDistance(pt), 4.0);
  EXPECT_DOUBLE_EQ(pt.MaxDistance(TGeometry(P(8, 0))), 5.0);
  EXPECT_DOUBLE_EQ(low->DistanceTo(pt), std::sqrt(25.0 + 16.0)); // farthest end to the point

  EXPECT_TRUE(std::isnan(pt.MinDistance(TGeometry(5, nullptr, 0))));
}

TEST(GeometryMeasures, LongestSegmentAndNearestVertex) {
  auto g = Shape(3, {P(5, 0), P(0, 0), P(0, 7), P(0, 0)});
  TFPoint s = P(-1, -1), f = P(-1, -1);
  g->GetMaxPart(s, f);
  EXPECT_EQ(s, P(0, 7)); // equal X: S is the later point
  EXPECT_EQ(f, P(0, 0));
  auto h = Shape(3, {P(9, 0), P(0, 0)});
  h->GetMaxPart(s, f);
  EXPECT_EQ(s, P(0, 0)); // the end with the smaller X
  TGeometry single(P(1, 1));
  single.GetMaxPart(s, f);
  EXPECT_EQ(s, P(0, 0)); // unchanged

  EXPECT_EQ(g->NearestVertex(P(0.1, 0.1), 1), 1); // the first of equal ones
  EXPECT_EQ(g->NearestVertex(P(0, 6), 1), 2);
  EXPECT_EQ(g->NearestVertex(P(3, 3), 1), -1);
}

// ---------------------------------------------------------------------------
// Slave lists and geometry text

TEST(GeometryTies, SlaveList) {
  TObject pipes, valves;
  TGeometry node(P(0, 0));
  TGeometry loop(3, &pipes, 1), outgoing(3, &pipes, 2), incoming(3, &valves, 2);
  loop.SetPoint(0, P(0, 0));
  loop.SetPoint(1, P(0, 0));
  outgoing.SetPoint(0, P(0, 0));
  outgoing.SetPoint(1, P(5, 0));
  incoming.SetPoint(0, P(5, 0));
  incoming.SetPoint(1, P(0, 0));
  loop.SetMaster(true, &node);
  loop.SetMaster(false, &node);
  outgoing.SetMaster(true, &node);
  incoming.SetMaster(false, &node);

  const bool first = true, last = false;
  EXPECT_EQ(node.GetSlaveList(nullptr, nullptr), 4); // one per tied end
  EXPECT_EQ(node.GetSlaveList(nullptr, &first), 3);
  EXPECT_EQ(node.GetSlaveList(nullptr, &last), 3);

  TIntList list;
  EXPECT_EQ(node.GetSlaveList(&list, nullptr), 3); // the loop once; id 2 in two layers twice
  ASSERT_EQ(list.Count(), 3);
  EXPECT_GE(list.IndexOf(2, qint64(reinterpret_cast<quintptr>(&valves))), 0);
  EXPECT_EQ(list.ObjByKey(1), &pipes);
  EXPECT_EQ(node.GetSlaveList(&list, &first), 0); // all there already
  TIntList lastOnly;
  EXPECT_EQ(node.GetSlaveList(&lastOnly, &last), 2);
}

TEST(GeometryText, PointExampleAndEmptyText) {
  TGeometry point(P(1, 2));
  EXPECT_EQ(point.ExportToStr(),
            QByteArray("01000000" "01000000" "01000000" "000000000000F03F" "0000000000000040"));

  TGeometry none(5, nullptr, 0);
  EXPECT_EQ(none.ExportToStr(), QByteArray());
  QString appended = QStringLiteral("x");
  none.AppendStr(appended);
  EXPECT_EQ(appended, QStringLiteral("x"));
  auto g = Shape(3, {P(1, 1), P(2, 2)});
  g->ImportFromStr(QByteArray());
  EXPECT_EQ(g->PartCnt(), 0);
  EXPECT_EQ(g->PointCnt(), 0);
  EXPECT_EQ(g->ExportToStr(), QByteArray());
}

TEST(GeometryText, RoundTripOfPartsAndTieBlock) {
  auto line = Shape(3, {P(0, 0), P(1.5, -2)});
  const TFPoint more[] = {P(7, 7), P(8, 9), P(10, 0.25)};
  line->AddPart(more, 3);
  const QByteArray text = line->ExportToStr();
  // type, part count, one extra part start, point count, five points.
  EXPECT_EQ(text.size(), 2 * (4 + 4 + 4 + 4 + 5 * 16));
  EXPECT_EQ(text.mid(16, 8), QByteArray("02000000"));

  TGeometry back(1, nullptr, 0);
  quint64 fl = 9, ll = 9;
  qint64 fid = 9, lid = 9;
  back.ImportFromStr(text, &fl, &fid, &ll, &lid);
  EXPECT_EQ(back.ExportToStr(), text);
  EXPECT_EQ(back.ShapeType, 3);
  EXPECT_EQ(back.GetPartSize(1), 3);
  EXPECT_EQ(back.Extent.MaxY, 9);
  EXPECT_EQ(fl, 0u); // no tie block: four zeros
  EXPECT_EQ(fid, 0);
  EXPECT_EQ(ll, 0u);
  EXPECT_EQ(lid, 0);

  // A pipe tied at its last vertex only: the block names that master by its
  // layer's handle, the untied end by zeros.
  TObject junctions;
  TGeometry junction(1, &junctions, 77);
  junction.SetPoint(0, P(10, 0.25));
  line->SetMaster(false, &junction);
  junction.SetPoint(0, P(11, 1)); // the text keeps the pipe's own point
  const QByteArray tied = line->ExportToStr();
  EXPECT_EQ(tied.size(), text.size() + 64);
  EXPECT_TRUE(tied.startsWith(text));
  // Writers of many lines append the same text to a line they build.
  QString written = QStringLiteral("7\t");
  line->AppendStr(written);
  EXPECT_EQ(written, QStringLiteral("7\t") + QString::fromLatin1(tied));
  back.ImportFromStr(tied, &fl, &fid, &ll, &lid);
  EXPECT_EQ(fl, 0u);
  EXPECT_EQ(fid, 0);
  EXPECT_EQ(ll, junctions.Handle());
  EXPECT_EQ(ObjectByHandle(ll), &junctions);
  EXPECT_EQ(lid, 77);
  EXPECT_EQ(back.LastPoint(), P(10, 0.25));
  EXPECT_EQ(back.GetMaster(false), nullptr); // making ties is the caller's business

  // Without the four pointers the block is ignored.
  TGeometry plain(1, nullptr, 0);
  plain.ImportFromStr(tied);
  EXPECT_EQ(plain.ExportToStr(), text);

  // A damaged block gives the values before the damage and zeros after it,
  // never a value half read.
  QByteArray damaged = tied;
  damaged[text.size() + 32 + 2] = 'Z'; // in the last master's layer
  fl = ll = 9;
  fid = lid = 9;
  back.ImportFromStr(damaged, &fl, &fid, &ll, &lid);
  EXPECT_EQ(fl, 0u);
  EXPECT_EQ(fid, 0);
  EXPECT_EQ(ll, 0u);
  EXPECT_EQ(lid, 0);
}

TEST(GeometryText, DamagedTextLeavesTheShapeUntouched) {
  auto line = Shape(3, {P(0, 0), P(1, 1)});
  const QByteArray good = line->ExportToStr();
  QByteArray badDigit = good;
  badDigit[40] = 'G';
  QByteArray hugePoints = good; // point count 0x7FFFFFFF with two points present
  hugePoints.replace(16, 8, "FFFFFF7F");
  QByteArray hugeParts = good; // part count 0x40000000 without part starts
  hugeParts.replace(8, 8, "00000040");
  QByteArray negative = good;
  negative.replace(16, 8, "FFFFFFFF");
  auto two = Shape(3, {P(0, 0), P(1, 1)});
  const TFPoint more[] = {P(2, 2)};
  two->AddPart(more, 1);
  QByteArray startPastEnd = two->ExportToStr();
  startPastEnd.replace(16, 8, "05000000"); // second part starts at point 5 of 3

  const QByteArray cases[] = {good.left(good.size() - 2), good.left(6), badDigit, hugePoints, hugeParts,
                              negative, startPastEnd};
  for (const QByteArray &text : cases) {
    TGeometry target(P(4, 4));
    target.ImportFromStr(text);
    EXPECT_EQ(target.ShapeType, 1) << text.constData();
    EXPECT_EQ(target.PointCnt(), 1) << text.constData();
    EXPECT_EQ(target.GetPoint(0), P(4, 4)) << text.constData();
  }
}

// Digits are read eight or sixteen at a time: digits of either case read
// alike, and a byte next to the digit ranges anywhere among them, in a count
// or a coordinate, refuses the text as a bad digit read alone does.
TEST(GeometryText, EveryDigitOfACoordinateIsChecked) {
  const auto line = Shape(3, {P(-1.25, 1e300), P(3.5, -7)});
  const QByteArray good = line->ExportToStr();
  TGeometry lower(0, nullptr, 0);
  lower.ImportFromStr(good.toLower());
  EXPECT_EQ(lower.ExportToStr(), good);

  const char bad[] = {'/', ':', '@', 'G', '`', 'g', ' ', '\0', char(0xB0), char(0xC1)};
  for (int at = 0; at < good.size(); ++at)
    for (const char b : bad) {
      QByteArray text = good;
      text[at] = b;
      TGeometry target(P(4, 4));
      target.ImportFromStr(text);
      EXPECT_EQ(target.PointCnt(), 1) << at << ' ' << int(b);
      EXPECT_EQ(target.GetPoint(0), P(4, 4)) << at << ' ' << int(b);
    }
}

// Found by fuzzing the geometry text: a point with a NaN coordinate was read,
// and its extent never passed the check again.
TEST(GeometryText, NonFiniteCoordinateIsRefusedAndLeavesTheShapeUntouched) {
  const QByteArray head = "01000000"   // shape type 1
                          "01000000"   // one part
                          "01000000";  // one point
  const QByteArray y = "0000000000000000";
  const QByteArray xs[] = {"000000000000F87F",  // NaN
                           "000000000000F07F",  // +infinity
                           "000000000000F0FF"}; // -infinity
  for (const QByteArray &x : xs) {
    TGeometry target(P(4, 4));
    EXPECT_EQ(FailureOf([&] { target.ImportFromStr(head + x + y); }),
              QStringLiteral("Координата геометрии не является конечным числом"))
        << x.constData();
    EXPECT_EQ(target.PointCnt(), 1);
    EXPECT_EQ(target.GetPoint(0), P(4, 4));
  }
  TGeometry fine(0, nullptr, 0);
  fine.ImportFromStr(head + "0000000000002440" + y); // 10.0
  EXPECT_EQ(fine.GetPoint(0), P(10, 0));
}
