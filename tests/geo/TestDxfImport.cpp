// DXF import: hand-made group streams for each entity rule, the samples'
// entity sections against ogrinfo, and the failures that keep what was read.

#include "GdalKit.h"
#include "LayerTestKit.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/TextCodec.h"
#include "core/Numbers.h"
#include "geo/formats/dxf/DxfImport.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

QString DxfSample(const QString &Name) { return OracleDataDir() + QStringLiteral("/gis/dxf/") + Name; }

// A file of the groups (code, value, code, value, ...), ending with EOF.
QString DxfFile(const QStringList &Groups, bool WithEof = true) {
  QString text;
  for (int i = 0; i + 1 < Groups.size(); i += 2)
    text += QStringLiteral("  %1\r\n%2\r\n").arg(Groups[i], Groups[i + 1]);
  if (WithEof)
    text += QStringLiteral("  0\r\nEOF\r\n");
  return WriteTestFile(QStringLiteral("t.dxf"), StringToAnsi(text));
}

// The distance from P to the polyline L.
double DistanceToLine(const TFPoint &P, const std::vector<TFPoint> &L) {
  double best = std::hypot(P.X - L[0].X, P.Y - L[0].Y);
  for (size_t i = 1; i < L.size(); ++i) {
    const double dx = L[i].X - L[i - 1].X, dy = L[i].Y - L[i - 1].Y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((P.X - L[i - 1].X) * dx + (P.Y - L[i - 1].Y) * dy) / len2, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(P.X - L[i - 1].X - t * dx, P.Y - L[i - 1].Y - t * dy));
  }
  return best;
}

QString Cell(VGLayer &L, int Row, const QString &Col) {
  const int c = L.Sem()->ColID(Col);
  return c > 0 ? L.Sem()->Get(c, L.Sem()->GetKey(Row), -1) : QStringLiteral("<no column>");
}

std::unique_ptr<TGeometry> Shape(VGLayer &L, int Row) { return L.GetGeom(L.Sem()->GetKey(Row), false); }

// The lines of a file's HEADER and ENTITIES sections as a file of their own,
// ended as a drawing ends, and the entity names in it (vertices and sequence
// ends belong to their polyline).
QString EntitiesSection(const QString &Path, QStringList &Names) {
  const QList<QByteArray> lines = FileBytes(Path).split('\n');
  QByteArray out;
  QByteArray section;
  for (int i = 0; i + 1 < lines.size(); i += 2) {
    const QByteArray code = lines[i].trimmed(), value = lines[i + 1].trimmed();
    if (code == "2" && (value == "ENTITIES" || value == "HEADER")) {
      section = value;
      out += "  0\nSECTION\n";
    }
    if (section.isEmpty())
      continue;
    out += lines[i] + '\n' + lines[i + 1] + '\n';
    if (code == "0" && value == "ENDSEC") {
      if (section == "ENTITIES")
        break;
      section.clear();
      continue;
    }
    if (section == "ENTITIES" && code == "0" && value != "VERTEX" && value != "SEQEND" && value != "ATTRIB")
      Names << QString::fromLatin1(value);
  }
  return WriteTestFile(QStringLiteral("entities.dxf"), out + "  0\nEOF\n");
}

} // namespace

TEST(ImportDXF, EntityRules) {
  const std::unique_ptr<VGLayer> l = ImportDXF(DxfFile({
      "0", "LINE", "8", "Сети", "10", "0", "20", "0", "30", "12.5", "11", "10", "21", "5", "62", "3",      //
      "0", "TEXT", "8", "Надписи", "10", "1", "20", "2", "40", "2.5", "1", "Колодец 1",                    //
      "0", "LWPOLYLINE", "70", "1", "10", "0", "20", "0", "10", "1", "20", "0", "10", "1", "20", "1",       //
      "0", "LWPOLYLINE", "70", "0", "10", "0", "20", "0", "10", "1", "20", "1",                            //
      "0", "CIRCLE", "10", "0", "20", "0", "40", "1",                                                      //
      "0", "ARC", "10", "0", "20", "0", "40", "1", "50", "0", "51", "90",                                  //
      "0", "ARC", "10", "0", "20", "0", "40", "2", "50", "350", "51", "10",                                //
      "0", "POLYLINE", "8", "P", "70", "8", "0", "VERTEX", "10", "1", "20", "2", "0", "VERTEX", "10", "3", "20", "4",
      "0", "VERTEX", "10", "9", "20", "9", "70", "128", "0", "SEQEND",                                     //
      "0", "LAYER", "2", "ignored",                                                                        //
      "0", "INSERT", "2", "BLOCK1", "10", "7", "20", "8", "1001", "ADE"}));
  ASSERT_EQ(l->Sem()->Count(), 9);
  // Line with its layer, elevation and an extra group.
  EXPECT_EQ(Cell(*l, 0, "OBJ_TYPE"), QStringLiteral("LINE"));
  EXPECT_EQ(Cell(*l, 0, "LAYER_NAME"), QStringLiteral("Сети"));
  EXPECT_EQ(Cell(*l, 0, "ELEVATION"), QStringLiteral("12.5"));
  EXPECT_EQ(Cell(*l, 0, "62"), QStringLiteral("3"));
  EXPECT_EQ(PartsOf(*Shape(*l, 0)), (std::vector<std::vector<TFPoint>>{{{0, 0}, {10, 5}}}));
  // Text: its string, its point, its height in column "40".
  EXPECT_EQ(Cell(*l, 1, "LABEL"), QStringLiteral("Колодец 1"));
  EXPECT_EQ(Cell(*l, 1, "40"), QStringLiteral("2.5"));
  EXPECT_EQ(Cell(*l, 1, "62"), QString()); // the column exists, this entity has no value
  EXPECT_EQ(Shape(*l, 1)->GetPoint(0), (TFPoint{1, 2}));
  // Closed and open lightweight polylines are lines; the closed one ends at
  // its first vertex again.
  EXPECT_EQ(PartsOf(*Shape(*l, 2)), (std::vector<std::vector<TFPoint>>{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}));
  EXPECT_EQ(Shape(*l, 3)->ShapeType, 3);
  EXPECT_EQ(Shape(*l, 3)->PointCnt(), 2);
  // Circle: 90 vertices from the east point round to it, the 23rd near the north.
  const std::unique_ptr<TGeometry> circle = Shape(*l, 4);
  ASSERT_EQ(circle->PointCnt(), 90);
  EXPECT_NEAR(circle->GetPoint(0).X, 1, 1e-12);
  EXPECT_NEAR(circle->GetPoint(89).X, 1, 1e-12);
  EXPECT_NEAR(circle->GetPoint(89).Y, 0, 1e-12);
  EXPECT_NEAR(circle->GetPoint(22).X, 0, 0.02);
  EXPECT_NEAR(circle->GetPoint(22).Y, 1, 0.001);
  // Arcs: 0 to 90 degrees, and 350 through 0 to 10 degrees.
  EXPECT_EQ(Shape(*l, 5)->PointCnt(), 46);
  EXPECT_NEAR(Shape(*l, 5)->LastPoint().Y, 1, 1e-12);
  const std::unique_ptr<TGeometry> through = Shape(*l, 6);
  ASSERT_EQ(through->PointCnt(), 12);
  EXPECT_NEAR(through->FirstPoint().X, 2 * std::cos(-10 * M_PI / 180), 1e-12);
  EXPECT_NEAR(through->LastPoint().Y, 2 * std::sin(10 * M_PI / 180), 1e-12);
  // Polyline: the mesh face record adds no vertex; its flags go to ATTR.
  EXPECT_EQ(PartsOf(*Shape(*l, 7)), (std::vector<std::vector<TFPoint>>{{{1, 2}, {3, 4}}}));
  EXPECT_EQ(Cell(*l, 7, "ATTR"), QStringLiteral("8"));
  // Insert: its point; the block name in column "2"; the ADE marker not collected.
  EXPECT_EQ(Shape(*l, 8)->GetPoint(0), (TFPoint{7, 8}));
  EXPECT_EQ(Cell(*l, 8, "2"), QStringLiteral("BLOCK1"));
  EXPECT_EQ(Cell(*l, 8, "1001"), QStringLiteral("<no column>"));
  EXPECT_EQ(l->LastErr.Count(), 0);
}

// Curves, object coordinate systems and text codes as drawn.
TEST(ImportDXF, GeometryAsDrawn) {
  const std::unique_ptr<VGLayer> l = ImportDXF(DxfFile({
      // a half circle from (0,0) to (2,0), counter-clockwise: through (1,-1)
      "0", "LWPOLYLINE", "70", "0", "10", "0", "20", "0", "42", "1", "10", "2", "20", "0",
      // a closed square whose closing side, running south, bulges to its right
      "0", "LWPOLYLINE", "70", "1", "10", "0", "20", "0", "10", "1", "20", "0", "10", "1", "20", "1", "10", "0", "20", "1",
      "42", "0.5",
      // a plain polyline bulging clockwise: through (1,1)
      "0", "POLYLINE", "70", "0", "0", "VERTEX", "10", "0", "20", "0", "42", "-1", "0", "VERTEX", "10", "2", "20", "0",
      "0", "SEQEND",
      // a circle seen from below: its centre mirrored in X
      "0", "CIRCLE", "10", "5", "20", "1", "40", "2", "210", "0", "220", "0", "230", "-1",
      // a text in a system whose Z is the world's X (the arbitrary-axis rule)
      "0", "TEXT", "10", "3", "20", "4", "30", "7", "210", "1", "220", "0", "230", "0", "1", "%%d45 %%P0.5 %%c100 100%%% \\U+0416",
      // a 3D polyline stands in world coordinates whatever its extrusion
      "0", "POLYLINE", "70", "8", "210", "0", "220", "0", "230", "-1", "0", "VERTEX", "10", "1", "20", "2", "0", "VERTEX",
      "10", "3", "20", "4", "0", "SEQEND"}));
  ASSERT_EQ(l->Sem()->Count(), 6);
  // Every arc vertex on its circle; the chords within 1 % of the radius.
  auto onCircle = [](const std::vector<TFPoint> &P, TFPoint C, double R) {
    for (size_t i = 0; i < P.size(); ++i) {
      EXPECT_NEAR(std::hypot(P[i].X - C.X, P[i].Y - C.Y), R, 1e-12) << i;
      if (i > 0) {
        const TFPoint m{(P[i].X + P[i - 1].X) / 2, (P[i].Y + P[i - 1].Y) / 2};
        EXPECT_LT(R - std::hypot(m.X - C.X, m.Y - C.Y), 0.01 * R) << i;
      }
    }
  };
  const auto half = PartsOf(*Shape(*l, 0))[0];
  onCircle(half, {1, 0}, 1);
  EXPECT_EQ(half.front(), (TFPoint{0, 0}));
  EXPECT_EQ(half.back(), (TFPoint{2, 0}));
  EXPECT_LT(std::min_element(half.begin(), half.end(), [](TFPoint A, TFPoint B) { return A.Y < B.Y; })->Y, -0.99);
  const auto square = PartsOf(*Shape(*l, 1))[0];
  EXPECT_EQ(square.front(), square.back());
  EXPECT_EQ((std::vector<TFPoint>(square.begin(), square.begin() + 4)), (std::vector<TFPoint>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  for (size_t i = 4; i + 1 < square.size(); ++i)
    EXPECT_LT(square[i].X, 0) << i; // the closing arc bulges to the west
  const auto clockwise = PartsOf(*Shape(*l, 2))[0];
  onCircle(clockwise, {1, 0}, 1);
  EXPECT_GT(std::max_element(clockwise.begin(), clockwise.end(), [](TFPoint A, TFPoint B) { return A.Y < B.Y; })->Y, 0.99);
  onCircle(PartsOf(*Shape(*l, 3))[0], {-5, 1}, 2);
  EXPECT_EQ(Shape(*l, 4)->GetPoint(0), (TFPoint{7, 3}));
  EXPECT_EQ(Cell(*l, 4, "LABEL"), QStringLiteral("°45 ±0.5 ⌀100 100% Ж"));
  EXPECT_EQ(PartsOf(*Shape(*l, 5)), (std::vector<std::vector<TFPoint>>{{{1, 2}, {3, 4}}}));
  EXPECT_EQ(l->LastErr.Count(), 0) << l->LastErr.Text().toStdString();
}

// An entity without coordinates keeps its values with an empty shape; a file
// cut short keeps what is whole and drops the entity it cuts (with its half
// layer name); a failure keeps what was read before it. The list names the
// file and the line each time.
TEST(ImportDXF, ReadsPastBadEntitiesAndSaysWhere) {
  const QString path = DxfFile({"0", "POINT", "8", "A", "10", "1", "20", "2",     // lines 1-8
                                "0", "TEXT", "8", "B", "10", "3", "1", "без Y",   // lines 9-16
                                "0", "INSERT", "8", "C", "2", "BLOCK1",           // lines 17-22
                                "0", "LINE", "8", "D", "10", "0", "20", "abc", "11", "1", "21", "1", // lines 23-34
                                "0", "POINT", "8", "E", "10", "5", "20", "6"});
  const std::unique_ptr<VGLayer> l = ImportDXF(path);
  ASSERT_EQ(l->Sem()->Count(), 5);
  EXPECT_EQ(Cell(*l, 1, "LABEL"), QStringLiteral("без Y"));
  EXPECT_EQ(Cell(*l, 2, "2"), QStringLiteral("BLOCK1"));
  for (int row : {1, 2, 3})
    EXPECT_EQ(Shape(*l, row)->PointCnt(), 0) << row;
  EXPECT_EQ(Shape(*l, 4)->GetPoint(0), (TFPoint{5, 6}));
  ASSERT_EQ(l->LastErr.Count(), 3) << l->LastErr.Text().toStdString();
  for (const auto &[i, line] : {std::pair{0, 9}, std::pair{1, 17}, std::pair{2, 23}})
    EXPECT_TRUE(l->LastErr[i].startsWith(QStringLiteral("Файл %1, строка %2: ").arg(path).arg(line))) << l->LastErr[i].toStdString();

  // Cut inside the third entity's layer name, then inside a polyline's vertices.
  for (const auto &[groups, whole] :
       {std::pair{QStringList{"0", "POINT", "8", "A", "10", "1", "20", "2", "0", "LINE", "10", "0", "20", "0", "11", "1", "21", "1",
                              "0", "POINT", "10", "5", "20", "6", "8", "Колодцы"},
                  2},
        std::pair{QStringList{"0", "POINT", "10", "1", "20", "2", "0", "POLYLINE", "8", "P", "0", "VERTEX", "10", "1", "20", "2"}, 1}}) {
    QByteArray bytes = FileBytes(DxfFile(groups, false));
    bytes.chop(5); // the last value loses its end, its line end included
    const QString cut = WriteTestFile(QStringLiteral("cut.dxf"), bytes);
    const std::unique_ptr<VGLayer> c = ImportDXF(cut);
    EXPECT_EQ(c->Sem()->Count(), whole);
    ASSERT_EQ(c->LastErr.Count(), 1);
    EXPECT_TRUE(c->LastErr[0].contains(QStringLiteral("обрывается"))) << c->LastErr[0].toStdString();
    for (int row = 0; row < c->Sem()->Count(); ++row)
      EXPECT_FALSE(Cell(*c, row, "LAYER_NAME").startsWith(QStringLiteral("Кол")));
  }

  // A drawing without its end marker, ended after a whole section: all is
  // read, and the list says the end was missing.
  const std::unique_ptr<VGLayer> open = ImportDXF(DxfFile({"0", "POINT", "10", "1", "20", "2", "0", "ENDSEC"}, false));
  EXPECT_EQ(open->Sem()->Count(), 1);
  ASSERT_EQ(open->LastErr.Count(), 1);
  EXPECT_TRUE(open->LastErr[0].contains(QStringLiteral("нет конца чертежа")));

  // A group code that is no number ends the reading; what came before stays.
  const std::unique_ptr<VGLayer> f = ImportDXF(DxfFile(
      {"0", "POINT", "10", "1", "20", "2", "0", "POINT", "10", "3", "x5", "4", "0", "POINT", "10", "5", "20", "6"}));
  EXPECT_EQ(f->Sem()->Count(), 1);
  ASSERT_EQ(f->LastErr.Count(), 1);
  EXPECT_TRUE(f->LastErr[0].contains(QStringLiteral("строка 11"))) << f->LastErr[0].toStdString();
}

TEST(ImportDXF, NothingToImportIsAnError) {
  const struct {
    QString Path;
    const char *Expected;
  } cases[] = {
      {DxfFile({"0", "SECTION", "2", "ENTITIES", "0", "ENDSEC"}), "нет объектов"},
      {DxfSample(QStringLiteral("bin_dxf_r2000.dxf")), "строка 1"},
      {DxfSample(QStringLiteral("hatch.dxf")), "нет объектов"}, // hatches only
      {DxfSample(QStringLiteral("missing.dxf")), "missing.dxf"},
  };
  for (const auto &c : cases) {
    try {
      ImportDXF(c.Path);
      ADD_FAILURE() << c.Path.toStdString();
    } catch (const ERvError &e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Expected)) && e.Message().contains(QFileInfo(c.Path).fileName()))
          << e.Message().toStdString();
    }
  }
}

class DxfSamples : public ::testing::TestWithParam<const char *> {};

TEST_P(DxfSamples, EntitiesAsGdalReadsThem) {
  const QString path = TestDataDir() + QLatin1Char('/') + QString::fromLatin1(GetParam());
  QStringList names;
  const QString section = EntitiesSection(path, names);
  // Both readers take the code page from the header.
  std::vector<TOgrFeature> ogr;
  for (TOgrFeature &f : OgrInfo(path, {"--config", "DXF_INLINE_BLOCKS", "FALSE"}))
    if (f.Layer == QLatin1String("entities"))
      ogr.push_back(f);
  const std::unique_ptr<VGLayer> l = ImportDXF(section);
  const QStringList read = {"POINT", "INSERT", "TEXT", "LINE", "SOLID", "LWPOLYLINE", "POLYLINE", "CIRCLE", "ARC"};
  QStringList ours;
  for (const QString &n : names)
    if (read.contains(n))
      ours << n;
  ASSERT_EQ(l->Sem()->Count(), ours.size()) << names.join(QLatin1Char(' ')).toStdString();
  for (int row = 0; row < ours.size(); ++row) {
    const QString kind = ours[row];
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(kind).arg(row).toStdString());
    EXPECT_EQ(Cell(*l, row, "OBJ_TYPE"), kind);
    // GDAL's feature of the same entity: by its handle, or by its place when
    // GDAL made one feature per entity.
    const TOgrFeature *f = nullptr;
    const QString handle = Cell(*l, row, "5");
    for (const TOgrFeature &o : ogr)
      if (!handle.isEmpty() && o.Values.count(QStringLiteral("EntityHandle")) &&
          QString::fromUtf8(o.Values.at(QStringLiteral("EntityHandle"))) == handle)
        f = &o;
    if (!f && ogr.size() == size_t(names.size()))
      f = &ogr[size_t(names.indexOf(kind, row))];
    ASSERT_NE(f, nullptr) << "no GDAL feature for handle " << handle.toStdString();
    EXPECT_EQ(Cell(*l, row, "LAYER_NAME"), QString::fromUtf8(f->Values.at(QStringLiteral("Layer"))));
    if (kind == QLatin1String("TEXT")) {
      EXPECT_EQ(Cell(*l, row, "LABEL"), QString::fromUtf8(f->Values.at(QStringLiteral("Text"))));
    }
    const std::unique_ptr<TGeometry> g = Shape(*l, row);
    auto has = [&](const char *Code) { const QString v = Cell(*l, row, Code); return v != QStringLiteral("<no column>") && !v.isEmpty(); };
    if (kind == QLatin1String("CIRCLE") || kind == QLatin1String("ARC")) {
      // Our own vertices by the count rule; GDAL draws the same ends, perhaps the other way round.
      EXPECT_TRUE(g->PointCnt() == 12 || g->PointCnt() == 23 || g->PointCnt() == 46 || g->PointCnt() == 90) << g->PointCnt();
      const TFPoint a = f->Rings[0].front(), b = f->Rings[0].back();
      auto same = [](TFPoint P, TFPoint Q) { return SameCoordinate(P.X, Q.X) && SameCoordinate(P.Y, Q.Y); };
      auto near = [](TFPoint P, TFPoint Q) { return std::abs(P.X - Q.X) < 1e-9 * std::max(1.0, std::abs(P.X)) && std::abs(P.Y - Q.Y) < 1e-9 * std::max(1.0, std::abs(P.Y)); };
      EXPECT_TRUE(((same(g->FirstPoint(), a) || near(g->FirstPoint(), a)) && (same(g->LastPoint(), b) || near(g->LastPoint(), b))) ||
                  (near(g->FirstPoint(), b) && near(g->LastPoint(), a)));
    } else if (kind == QLatin1String("POLYLINE") && (StrToIntDefault(Cell(*l, row, "ATTR"), 0) & 64)) {
      EXPECT_EQ(g->PointCnt(), 0); // a polyface mesh: its vertices are face records, none is taken
    } else if (has("42") && kind.endsWith(QLatin1String("POLYLINE"))) {
      // Bulges: both readers draw the same arcs with their own vertices; each
      // one's vertices lie on the other's line within the chord error.
      ASSERT_EQ(f->Rings.size(), 1u);
      const std::vector<TFPoint> ours = PartsOf(*g)[0], &theirs = f->Rings[0];
      const double size = std::max(g->Extent.Width(), g->Extent.Height());
      EXPECT_LT(DistanceToLine(ours.front(), {theirs.front()}) + DistanceToLine(ours.back(), {theirs.back()}), 1e-9 * size);
      for (const TFPoint &p : ours)
        EXPECT_LT(DistanceToLine(p, theirs), 0.01 * size);
      for (const TFPoint &p : theirs)
        EXPECT_LT(DistanceToLine(p, ours), 0.01 * size);
    } else if (kind != QLatin1String("SOLID")) {
      EXPECT_EQ(CompareRings(PartsOf(*g), f->Rings), QString());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Gdal, DxfSamples,
                         ::testing::Values("oracle/gis/dxf/assorted.dxf", "oracle/gis/dxf/3d.dxf",
                                           "oracle/gis/dxf/block-basepoint.dxf", "oracle/gis/dxf/circle.dxf",
                                           "oracle/gis/dxf/closed_polyline_with_bulge.dxf", "oracle/gis/dxf/insert_only.dxf",
                                           "oracle/gis/dxf/text-fancy.dxf", "oracle/gis/dxf/utf-8.dxf",
                                           "oracle/gis/dxf/LWPOLYLINE-OCS.dxf", "oracle/gis/dxf/polyline_smooth.dxf",
                                           "gis/drawn.dxf"));
