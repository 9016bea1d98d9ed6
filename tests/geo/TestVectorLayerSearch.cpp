#include "LayerTestKit.h"

#include "core/HashedStringList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::vector<qint64> Found(VGLayer &L, const TFExtent &Area, const TIntList *Exc = nullptr) {
  std::vector<qint64> ids;
  std::unique_ptr<TSearch> s;
  if (L.FindFirst(Area, s, Exc))
    do
      ids.push_back(s->ID());
    while (s->Next());
  EXPECT_FALSE(s); // the walk frees the cursor
  return ids;
}

THashedStringList Lines(std::initializer_list<qint64> Ids) {
  THashedStringList l;
  for (qint64 id : Ids)
    l.Add(QString::number(id));
  return l;
}

} // namespace

TEST(VGLayerSearch, AreaSearchTakesCandidatesByExtentAndDecidesExactly) {
  VGLayer l(QStringLiteral("L"), 3);
  const qint64 touching = l.NewGeom(*LineShape({{{-2, 0}, {0, 0.5}}}));    // MaxX on the area's MinX, reaching it
  const qint64 beside = l.NewGeom(*LineShape({{{-2, -1}, {-0.5, 0.5}}, {{-2, 3}, {0, 4}}})); // extent overlaps, shape not
  const qint64 crossing = l.NewGeom(*LineShape({{{-5, 0.5}, {5, 0.5}}}));  // no vertex inside
  const qint64 ring = l.NewGeom(*PolygonShape({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, -10}}));
  const qint64 far = l.NewGeom(*PointShape(50, 50));
  const TFExtent area{0, 0, 1, 1};
  EXPECT_EQ(Found(l, area), (std::vector<qint64>{touching, crossing, ring}));
  EXPECT_EQ(Found(l, TFExtent{49, 49, 51, 51}), std::vector<qint64>{far});
  EXPECT_TRUE(Found(l, TFExtent{20, 20, 30, 30}).empty());
  EXPECT_EQ(Found(l, TFExtent{-2, 3, -1, 3.5}), (std::vector<qint64>{beside, ring}));

  VGLayer other(QStringLiteral("O"), 1);
  TIntList exc;
  exc.AddObj(crossing, &l);
  exc.AddObj(ring, &other); // an id of another layer changes nothing
  EXPECT_EQ(Found(l, area, &exc), (std::vector<qint64>{touching, ring}));

  l.FastMode();
  EXPECT_EQ(Found(l, area), (std::vector<qint64>{touching, crossing, ring}));
}

// The area search against a plain scan over many random boxes and areas.
TEST(VGLayerSearch, IndexAgreesWithAPlainScan) {
  VGLayer l(QStringLiteral("L"), 1);
  quint32 seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 8) % 1000);
  };
  for (int i = 0; i < 400; ++i)
    l.NewGeom(*PointShape(next(), next()));
  for (int i = 0; i < 50; ++i) {
    const double x = next(), y = next();
    const TFExtent area{x, y, x + next() / 4, y + next() / 20};
    std::vector<qint64> expected;
    for (int row = 0; row < l.Sem()->Count(); ++row) {
      const TFPoint p = l.FirstPoint(l.Sem()->GetKey(row));
      if (p.X >= area.MinX && p.X <= area.MaxX && p.Y >= area.MinY && p.Y <= area.MaxY)
        expected.push_back(l.Sem()->GetKey(row));
    }
    EXPECT_EQ(Found(l, area), expected) << i;
  }
}

// Objects of every size, moved, deleted and added while the index is kept,
// and a layer grown far past the size its index was first made for: every
// area search still agrees with a plain scan of the shapes, and the extent
// with their union.
TEST(VGLayerSearch, KeptIndexAgreesWithAPlainScanAfterEdits) {
  VGLayer l(QStringLiteral("L"), 3);
  quint32 seed = 777;
  auto next = [&](double Range) {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 8) % 100000) / 100000 * Range;
  };
  auto shape = [&](int Kind) {
    const double x = next(1000), y = next(1000);
    switch (Kind % 4) {
    case 0:
      return PointShape(x, y);
    case 1:
      return LineShape({{{x, y}, {x + next(10), y + next(10)}}});
    case 2: // crosses much of the layer
      return LineShape({{{x, y}, {x - 600 + next(300), y + 400 - next(800)}, {x + next(5), y}}});
    default: // far away and huge
      return LineShape({{{x * 1e6, y}, {-x * 1e6, y + 1}}});
    }
  };
  auto check = [&](const char *Stage) {
    TFExtent all = TFExtent::Empty();
    for (int row = 0; row < l.Sem()->Count(); ++row) {
      auto g = l.GetGeom(l.Sem()->GetKey(row), true);
      if (g && g->PointCnt() > 0)
        all = all.Join(g->Extent);
    }
    EXPECT_EQ(l.Extent(), all) << Stage;
    for (int i = 0; i < 40; ++i) {
      const double x = next(1100) - 50, y = next(1100) - 50, w = i % 10 == 0 ? 2000 : next(60);
      const TFExtent area = i == 0 ? TFExtent{-1e12, -1e12, 1e12, 1e12} // the whole layer
                                   : TFExtent{x, y, x + w, y + (i % 3 == 0 ? 0 : w / 2)};
      std::vector<qint64> expected;
      for (int row = 0; row < l.Sem()->Count(); ++row) {
        auto g = l.GetGeom(l.Sem()->GetKey(row), true);
        if (g && g->InExtent(area))
          expected.push_back(l.Sem()->GetKey(row));
      }
      ASSERT_EQ(Found(l, area), expected) << Stage << " " << i;
    }
  };
  std::vector<qint64> ids;
  for (int i = 0; i < 300; ++i)
    ids.push_back(l.NewGeom(*shape(i)));
  check("built");
  for (int i = 0; i < 300; i += 3)
    l.SetGeom(ids[size_t(i)], *shape(i + 1));
  for (int i = 1; i < 300; i += 7)
    EXPECT_EQ(l.DelGeom(ids[size_t(i)]), QString());
  l.SetGeom(ids[0], TGeometry(0, nullptr, 0)); // a shape without points meets nothing
  check("edited");
  for (int i = 0; i < 3000; ++i)
    l.NewGeom(*shape(i));
  check("grown");
}

// Exclusions are checked per hit, from a short list, a long unhashed list of
// this and other layers' ids, or a test of the id.
TEST(VGLayerSearch, ExclusionsOfEveryForm) {
  VGLayer l(QStringLiteral("L"), 1), other(QStringLiteral("O"), 1);
  std::vector<qint64> ids;
  for (int i = 0; i < 50; ++i)
    ids.push_back(l.NewGeom(*PointShape(i, 0)));
  const TFExtent area{9.5, -1, 12.5, 1}; // ids[10..12]
  TIntList longList;
  for (int i = 0; i < 50; ++i)
    longList.AddObj(ids[size_t(i)], i == 11 ? static_cast<TObject *>(&other) : &l);
  EXPECT_EQ(Found(l, area, &longList), std::vector<qint64>{ids[11]});
  std::unique_ptr<TSearch> s;
  ASSERT_TRUE(l.FindFirst(area, s, [&](qint64 ID) { return ID != ids[12]; }));
  EXPECT_EQ(s->ID(), ids[12]);
  EXPECT_EQ(s->Count(), 1);
  double d = 0;
  EXPECT_EQ(l.FindClosest(*PointShape(11, 0), 5, d, [&](qint64 ID) { return ID == ids[11]; }), ids[10]);
  EXPECT_EQ(d, 1);
}

TEST(VGLayerSearch, ExtentOfTheLayer) {
  VGLayer l(QStringLiteral("L"), 1);
  EXPECT_TRUE(std::isnan(l.Extent().MinX));
  l.NewGeom(*PointShape(3, 4));
  EXPECT_EQ(l.Extent(), (TFExtent{3, 4, 3, 4}));
  TGeometry empty(0, nullptr, 0);
  l.NewGeom(empty); // its infinite bounds widen nothing
  EXPECT_EQ(l.Extent(), (TFExtent{3, 4, 3, 4}));
  l.NewGeom(*LineShape({{{-1, 10}, {2, 2}}}));
  EXPECT_EQ(l.Extent(), (TFExtent{-1, 2, 3, 10}));
  // An object that lies nowhere widens nothing and is met by no search, even
  // the widest; a layer of such objects alone has no extent.
  const qint64 nowhere = l.NewGeom(*PointShape(NoPlace().X, NoPlace().Y));
  EXPECT_EQ(l.Extent(), (TFExtent{-1, 2, 3, 10}));
  const double big = std::numeric_limits<double>::max();
  const std::vector<qint64> all = Found(l, TFExtent{-big, -big, big, big});
  EXPECT_EQ(std::count(all.begin(), all.end(), nowhere), 0);
  EXPECT_EQ(all.size(), 2u);
  VGLayer lost(QStringLiteral("Lost"), 1);
  lost.NewGeom(*PointShape(NoPlace().X, NoPlace().Y));
  EXPECT_TRUE(std::isnan(lost.Extent().MinX));
}

// Coordinates up to the largest doubles, and boxes of denormal size, are
// filed in cells of their own: the layer's extent and each object's own area
// find it, before and after the index is rebuilt and after edits.
TEST(VGLayerSearch, FarAndTinyCoordinatesAreFiledAndFound) {
  const double big = std::numeric_limits<double>::max();
  const struct {
    const char *Name;
    std::vector<TFPoint> Points;
    TFExtent Extent;
  } cases[] = {
      {"far", {{1e308, 0}, {1.7e308, 1}, {-1.7e308, -1e308}, {1, 2}, {big, big}}, {-1.7e308, -1e308, big, big}},
      {"all far one side", {{1e308, 1e308}, {1.7e308, 1.5e308}}, {1e308, 1e308, 1.7e308, 1.5e308}},
      {"tiny", {{0, 0}, {1e-320, 1e-320}, {3e-320, 0}}, {0, 0, 3e-320, 1e-320}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    VGLayer l(QStringLiteral("L"), 1);
    std::vector<qint64> ids;
    for (const TFPoint &p : c.Points)
      ids.push_back(l.NewGeom(*PointShape(p.X, p.Y)));
    // A line whose box is wider than a double holds.
    const qint64 wide = l.NewGeom(*LineShape({{{-big, 0}, {big, 0}}}));
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(l.Extent(), (TFExtent{-big, std::min(c.Extent.MinY, 0.0), big, std::max(c.Extent.MaxY, 0.0)}));
      EXPECT_EQ(Found(l, l.Extent()).size(), ids.size() + 1);
      for (size_t i = 0; i < ids.size(); ++i) {
        const TFPoint p = c.Points[i];
        std::vector<qint64> hit = Found(l, TFExtent{p.X, p.Y, p.X, p.Y});
        std::erase(hit, wide);
        EXPECT_EQ(hit, std::vector<qint64>{ids[i]}) << i;
      }
      l.FastMode(); // the second pass on an index built at once
    }
    ASSERT_EQ(l.DelGeom(wide), QString());
    EXPECT_EQ(l.Extent(), c.Extent);
    ASSERT_EQ(l.DelGeom(ids[0]), QString());
    EXPECT_TRUE(Found(l, TFExtent{c.Points[0].X, c.Points[0].Y, c.Points[0].X, c.Points[0].Y}).empty());
  }
}

TEST(VGLayerSearch, FirstWalksEveryRow) {
  VGLayer l(QStringLiteral("L"), 1);
  std::unique_ptr<TSearch> s;
  EXPECT_FALSE(l.First(s));
  EXPECT_TRUE(s); // an empty cursor stays
  const qint64 a = l.NewGeom(*PointShape(0, 0));
  l.Sem()->Add(40); // a row without geometry is listed too
  ASSERT_TRUE(l.First(s));
  EXPECT_EQ(s->ID(), a);
  ASSERT_TRUE(s->Next());
  EXPECT_EQ(s->ID(), 40);
  EXPECT_FALSE(s->Next());

  VGLayer table(QStringLiteral("T"), 0);
  const int col = table.Sem()->AddCol(QStringLiteral("Name"));
  table.Sem()->AddStr(col, QStringLiteral("x"));
  table.Sem()->TIntList::Clear(); // values without ids
  EXPECT_EQ(FailureOf([&] { table.First(s); }), QStringLiteral("Попытка использования поиска в табличном слое"));
}

TEST(VGLayerSearch, NearestAndClosest) {
  VGLayer l(QStringLiteral("L"), 3);
  const qint64 near = l.NewGeom(*LineShape({{{0, 1}, {10, 1}}}));
  const qint64 nearer = l.NewGeom(*LineShape({{{0, 0.5}, {10, 0.5}}}));
  const qint64 same = l.NewGeom(*LineShape({{{0, 0}, {10, 0}}}));
  auto probe = LineShape({{{0, 0}, {10, 0}}});
  double d = 0;
  EXPECT_EQ(l.FindNearest(*probe, 0, d, nullptr), -1);
  EXPECT_TRUE(std::isnan(d));
  EXPECT_EQ(l.FindNearest(*probe, 5, d, nullptr), same);
  EXPECT_EQ(d, 0);
  TIntList exc;
  exc.AddObj(same, &l);
  EXPECT_EQ(l.FindNearest(*probe, 5, d, &exc), nearer);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(l.FindNearest(*probe, 0.5, d, &exc), -1); // only distances below the radius count
  EXPECT_EQ(l.FindClosest(*probe, 0, d, nullptr), same);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(l.FindClosest(*probe, 1, d, &exc), nearer);
  EXPECT_EQ(l.FindClosest(*probe, -1, d, nullptr), -1);
  (void)near;
}

// A point inside a polygon lies at a negative distance from it, the farther
// from its border the lower; so of two polygons holding the point the one
// whose border lies farther wins, whichever row comes first.
TEST(VGLayerSearch, NearestOfPolygonsHoldingThePoint) {
  VGLayer l(QStringLiteral("L"), 5);
  const qint64 inner = l.NewGeom(*PolygonShape({{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}}));
  const qint64 outer = l.NewGeom(*PolygonShape({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}));
  TGeometry probe(TFPoint{50, 50});
  double d = 0;
  EXPECT_EQ(l.FindNearest(probe, 5, d, nullptr), outer);
  EXPECT_EQ(d, -50);
  TIntList exc;
  exc.AddObj(outer, &l);
  EXPECT_EQ(l.FindNearest(probe, 5, d, &exc), inner);
  EXPECT_EQ(d, -10);
}

TEST(VGLayerSearch, DistanceToAShapeSkipsTheStepBetweenParts) {
  VGLayer l(QStringLiteral("L"), 3);
  const qint64 id = l.NewGeom(*LineShape({{{0, 0}, {10, 0}}, {{100, 0}, {110, 0}, {110, 10}}}));
  const struct {
    TFPoint Probe;
    double Distance;
    TFPoint Nearest;
    qint64 Vertex;
  } cases[] = {
      {{55, 0}, 45, {10, 0}, 0},      // the gap is no segment
      {{112, 5}, 2, {110, 5}, 3},     // second segment of the second part
      {{5, -3}, 3, {5, 0}, 0},
  };
  for (const auto &c : cases) {
    TFPoint p = c.Probe;
    qint64 vertex = id;
    EXPECT_DOUBLE_EQ(l.Distance2Shape(p, vertex), c.Distance) << c.Probe.X;
    EXPECT_EQ(p, c.Nearest) << c.Probe.X;
    EXPECT_EQ(vertex, c.Vertex) << c.Probe.X;
  }
  const qint64 point = l.NewGeom(*PointShape(3, 4));
  TFPoint origin{0, 0};
  qint64 which = point;
  EXPECT_EQ(l.Distance2Shape(origin, which), 5);
  EXPECT_EQ(which, point);
}

TEST(VGLayerSearch, ObjectsOnTheEndsOfOtherObjects) {
  VGLayer junctions(QStringLiteral("J"), 1), pipes(QStringLiteral("P"), 3);
  const qint64 j9 = 9, j10 = 10, big = qint64(1) << 40;
  junctions.NewGeom(*PointShape(0, 0), &j9);
  junctions.NewGeom(*PointShape(10, 0), &j10);
  junctions.NewGeom(*PointShape(5, 5)); // on the line, not on an end
  pipes.NewGeom(*LineShape({{{0, 0}, {5, 5}, {10, 0}}}), &big);
  const THashedStringList twice = Lines({big, big});
  EXPECT_EQ(junctions.ConnectedList(&pipes, twice, nullptr, nullptr), QStringLiteral("10\r\n9\r\n"));
  const THashedStringList exclude = Lines({10}), include = Lines({10});
  EXPECT_EQ(junctions.ConnectedList(&pipes, twice, &exclude, nullptr), QStringLiteral("9\r\n"));
  EXPECT_EQ(junctions.ConnectedList(&pipes, twice, nullptr, &include), QStringLiteral("10\r\n"));

  TIntList src, dst, exc;
  src.AddObj(big, &pipes);
  exc.AddObj(j9, &pipes); // same id, another layer: not excluded
  junctions.ConnectedTo(src, dst, &exc);
  ASSERT_EQ(dst.Count(), 2);
  EXPECT_EQ(dst.GetKey(0), j9);
  EXPECT_EQ(dst.GetKey(1), j10);
  EXPECT_EQ(dst.GetObj(1), &junctions);
  exc.AddObj(j10, &junctions);
  TIntList dst2;
  junctions.ConnectedTo(src, dst2, &exc);
  ASSERT_EQ(dst2.Count(), 1);
  EXPECT_EQ(dst2.GetKey(0), j9);
}
