// DXF import: hand-made group streams for each entity rule, the samples'
// entity sections against ogrinfo, and the failures that keep what was read.

#include "GdalKit.h"
#include "LayerTestKit.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/TextCodec.h"
#include "core/VMisc.h"
#include "geo/formats/dxf/ImportDXFUnit.h"

#include <QFileInfo>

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

QString Cell(VGLayer &L, int Row, const QString &Col) {
  const int c = L.Sem()->ColID(Col);
  return c > 0 ? L.Sem()->Get(c, L.Sem()->GetKey(Row), -1) : QStringLiteral("<no column>");
}

std::unique_ptr<TGeometry> Shape(VGLayer &L, int Row) { return L.GetGeom(L.Sem()->GetKey(Row), false); }

// The lines of a file's ENTITIES section as a file of their own, and the
// entity names in it (vertices and sequence ends belong to their polyline).
QString EntitiesSection(const QString &Path, QStringList &Names) {
  const QList<QByteArray> lines = FileBytes(Path).split('\n');
  QByteArray out;
  bool inside = false;
  for (int i = 0; i + 1 < lines.size(); i += 2) {
    const QByteArray code = lines[i].trimmed(), value = lines[i + 1].trimmed();
    if (code == "2" && value == "ENTITIES") {
      inside = true;
      continue;
    }
    if (inside && code == "0" && value == "ENDSEC")
      break;
    if (!inside)
      continue;
    out += lines[i] + '\n' + lines[i + 1] + '\n';
    if (code == "0" && value != "VERTEX" && value != "SEQEND" && value != "ATTRIB")
      Names << QString::fromLatin1(value);
  }
  return WriteTestFile(QStringLiteral("entities.dxf"), out);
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
  // Closed and open lightweight polylines.
  EXPECT_EQ(Shape(*l, 2)->ShapeType, 3);
  EXPECT_EQ(Shape(*l, 2)->PointCnt(), 3);
  EXPECT_EQ(Shape(*l, 3)->ShapeType, 6);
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

TEST(ImportDXF, FailureKeepsWhatWasReadAndSaysWhere) {
  const std::unique_ptr<VGLayer> l = ImportDXF(DxfFile(
      {"0", "POINT", "10", "1", "20", "2", "0", "POINT", "10", "3", "x5", "4", "0", "POINT", "10", "5", "20", "6"}));
  EXPECT_EQ(l->Sem()->Count(), 1);
  ASSERT_EQ(l->LastErr.Count(), 1);
  EXPECT_TRUE(l->LastErr[0].contains(QStringLiteral("строка 11"))) << l->LastErr[0].toStdString();
  // Without the end marker the file is read to its end.
  EXPECT_EQ(ImportDXF(DxfFile({"0", "POINT", "10", "1", "20", "2"}, false))->Sem()->Count(), 1);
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
  const QString path = DxfSample(QString::fromLatin1(GetParam()));
  QStringList names;
  const QString section = EntitiesSection(path, names);
  // GDAL decodes the texts as this reader does, so that texts compare as they are.
  std::vector<TOgrFeature> ogr;
  for (TOgrFeature &f : OgrInfo(path, {"--config", "DXF_INLINE_BLOCKS", "FALSE", "--config", "DXF_ENCODING", "CP1251"}))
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
    if (kind == QLatin1String("TEXT"))
      EXPECT_EQ(Cell(*l, row, "LABEL"), QString::fromUtf8(f->Values.at(QStringLiteral("Text"))));
    const std::unique_ptr<TGeometry> g = Shape(*l, row);
    auto has = [&](const char *Code) { const QString v = Cell(*l, row, Code); return v != QStringLiteral("<no column>") && !v.isEmpty(); };
    if (kind == QLatin1String("CIRCLE") || kind == QLatin1String("ARC")) {
      // Our own vertices by the count rule; GDAL draws the same ends, perhaps the other way round.
      EXPECT_TRUE(g->PointCnt() == 12 || g->PointCnt() == 23 || g->PointCnt() == 46 || g->PointCnt() == 90) << g->PointCnt();
      const TFPoint a = f->Rings[0].front(), b = f->Rings[0].back();
      auto same = [](TFPoint P, TFPoint Q) { return SameCoordinate(P.X, Q.X) && SameCoordinate(P.Y, Q.Y); };
      auto near = [](TFPoint P, TFPoint Q) { return std::abs(P.X - Q.X) < 1e-9 * std::max(1.0, std::abs(P.X)) && std::abs(P.Y - Q.Y) < 1e-9 * std::max(1.0, std::abs(P.Y)); };
      EXPECT_TRUE((same(g->FirstPoint(), a) || near(g->FirstPoint(), a)) && (same(g->LastPoint(), b) || near(g->LastPoint(), b)) ||
                  (near(g->FirstPoint(), b) && near(g->LastPoint(), a)));
    } else if (kind == QLatin1String("POLYLINE") && (StrToIntDefault(Cell(*l, row, "ATTR"), 0) & 64)) {
      EXPECT_EQ(g->PointCnt(), 0); // a polyface mesh: its vertices are face records, none is taken
    } else if (!has("42") && !has("230") && kind != QLatin1String("SOLID")) {
      std::vector<std::vector<TFPoint>> theirs = f->Rings;
      // GDAL closes a closed polyline with its first vertex again.
      if (g->ShapeType == 3 && theirs.size() == 1 && theirs[0].size() == size_t(g->PointCnt()) + 1)
        theirs[0].pop_back();
      EXPECT_EQ(CompareRings(PartsOf(*g), theirs), QString());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Gdal, DxfSamples,
                         ::testing::Values("assorted.dxf", "3d.dxf", "block-basepoint.dxf", "circle.dxf",
                                           "closed_polyline_with_bulge.dxf", "insert_only.dxf", "text-fancy.dxf",
                                           "utf-8.dxf", "LWPOLYLINE-OCS.dxf", "polyline_smooth.dxf"));
