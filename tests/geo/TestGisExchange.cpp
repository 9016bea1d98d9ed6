// What we write, other tools read back: a layer with Cyrillic names and
// values, a polygon with a hole, two islands, an ellipse, a two-part line, a
// point and a multipoint exported to SHP and MIF and read by GDAL's ogrinfo
// with its default settings (no encoding option).

#include "GdalKit.h"
#include "LayerTestKit.h"
#include "TestData.h"

#include "core/StringList.h"
#include "geo/formats/mif/MifLayer.h"
#include "geo/formats/shp/ShapefileLayer.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

using TRings = std::vector<std::vector<TFPoint>>;

const char *const kNames[] = {"Квартал «Южный»", "Острова", "Колодец-эллипс", "Труба \"2\", две части", "Гидрант",
                              "Задвижки"};
const char *const kDiams[] = {"", "150.5", "300", "100", "50", "25"};

std::unique_ptr<TGeometry> Shape(int Type, const TRings &Parts) {
  auto g = std::make_unique<TGeometry>(0, nullptr, 0);
  g->ShapeType = Type;
  for (const auto &p : Parts)
    g->AddPart(p.data(), int(p.size()));
  g->FillExtent();
  return g;
}

class Exchange : public ::testing::Test {
protected:
  void SetUp() override {
    TMemTable &sem = *L.Sem();
    sem.AddCol(QStringLiteral("Имя"));
    sem.AddCol(QStringLiteral("Диаметр\r\nType=F"));
    // The outer ring counter-clockwise and the hole clockwise, both open: the
    // writer has to turn and close them.
    const std::unique_ptr<TGeometry> shapes[] = {
        Shape(5, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}}),
        Shape(5, {{{20, 20}, {21, 20}, {21, 21}}, {{30, 30}, {30, 31}, {31, 31}, {30, 30}}}),
        Shape(6, {{{40, 0}, {50, 6}}}),
        Shape(3, {{{0, 20}, {5, 25}}, {{6, 26}, {9, 20}, {10.25, 21.5}}}),
        Shape(1, {{{3.5, 4.5}}}),
        Shape(1, {{{60, 1}}, {{61, 2}}}),
    };
    for (int i = 0; i < 6; ++i) {
      const qint64 id = L.NewGeom(*shapes[i]);
      sem.Put(1, id, QString::fromUtf8(kNames[i]), 0);
      sem.Put(2, id, QString::fromLatin1(kDiams[i]), 0);
    }
    L.DefaultShapeType = 5;
    Dir = TestOutDir();
    for (const QString &f : QDir(Dir).entryList(QDir::Files))
      QFile::remove(Dir + QLatin1Char('/') + f);
  }

  // The feature's name and diameter as GDAL printed them (UTF-8).
  // (GdalKit keeps the printed field names byte for byte, as Latin-1 text.)
  static void ExpectValues(const TOgrFeature &F, const QString &NameField, const QString &DiamField, int Object) {
    const auto field = [&](const QString &Name) {
      const auto it = F.Values.find(QString::fromLatin1(Name.toUtf8()));
      return it == F.Values.end() ? QByteArray("<no field>") : it->second;
    };
    EXPECT_EQ(QString::fromUtf8(field(NameField)), QString::fromUtf8(kNames[Object])) << Object;
    const QByteArray diam = field(DiamField);
    if (kDiams[Object][0] == '\0')
      EXPECT_TRUE(diam == "(null)" || diam.isEmpty()) << diam.constData();
    else
      EXPECT_DOUBLE_EQ(diam.toDouble(), std::atof(kDiams[Object])) << Object;
  }

  // The hole polygon: one polygon of two closed rings; in a shapefile the
  // outer one clockwise and the hole counter-clockwise, in MIF as drawn.
  static void ExpectPolygonWithHole(const TOgrFeature &F, bool Oriented) {
    EXPECT_EQ(F.GeomKind, QStringLiteral("POLYGON"));
    ASSERT_EQ(F.Rings.size(), 2u);
    const TRings oriented = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}}};
    const TRings drawn = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}}};
    EXPECT_EQ(CompareRings(F.Rings, Oriented ? oriented : drawn), QString());
  }

  // The ellipse inside the box (40, 0)-(50, 6): a closed ring on it.
  static void ExpectEllipse(const TOgrFeature &F) {
    EXPECT_EQ(F.GeomKind, QStringLiteral("POLYGON"));
    ASSERT_EQ(F.Rings.size(), 1u);
    const auto &r = F.Rings[0];
    ASSERT_GE(r.size(), 20u);
    EXPECT_EQ(r.front(), r.back());
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const TFPoint &p : r) {
      // GDAL prints 15 digits; the points lie on the ellipse to that.
      EXPECT_NEAR(std::pow((p.X - 45) / 5, 2) + std::pow((p.Y - 3) / 3, 2), 1, 1e-9);
      minX = std::min(minX, p.X), maxX = std::max(maxX, p.X), minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
    // The polygon's vertices need not meet the box's sides exactly.
    EXPECT_NEAR(minX, 40, 0.01);
    EXPECT_NEAR(maxX, 50, 0.01);
    EXPECT_NEAR(minY, 0, 0.01);
    EXPECT_NEAR(maxY, 6, 0.01);
  }

  VGLayer L{QStringLiteral("Сети"), 5};
  QString Dir;
};

} // namespace

TEST_F(Exchange, ShapefilesOnePerKindReadBackWhole) {
  std::vector<int> rows = {0, 1, 2, 3, 4, 5};
  const QStringList written = SaveLayerShapefiles(L, Dir + QStringLiteral("/nets.shp"), rows);
  EXPECT_EQ(written, (QStringList{Dir + "/nets.shp", Dir + "/nets_point.shp", Dir + "/nets_line.shp", Dir + "/nets_multipoint.shp"}));
  for (const QString &shp : written)
    for (const char *ext : {".shx", ".dbf", ".cpg"})
      EXPECT_TRUE(QFile::exists(QFileInfo(shp).path() + QLatin1Char('/') + QFileInfo(shp).completeBaseName() + QLatin1String(ext)))
          << shp.toStdString() << ext;
  EXPECT_EQ(FileBytes(Dir + QStringLiteral("/nets.cpg")), QByteArray("CP1251"));

  // dBASE field names are upper case.
  const QString name = QStringLiteral("ИМЯ"), diam = QStringLiteral("ДИАМЕТР");
  const std::vector<TOgrFeature> polygons = OgrInfo(Dir + QStringLiteral("/nets.shp"));
  ASSERT_EQ(polygons.size(), 3u);
  ExpectPolygonWithHole(polygons[0], true);
  EXPECT_EQ(polygons[1].GeomKind, QStringLiteral("MULTIPOLYGON"));
  EXPECT_EQ(CompareRings(polygons[1].Rings, {{{20, 20}, {21, 21}, {21, 20}, {20, 20}}, {{30, 30}, {30, 31}, {31, 31}, {30, 30}}}),
            QString());
  ExpectEllipse(polygons[2]);
  for (int i = 0; i < 3; ++i)
    ExpectValues(polygons[size_t(i)], name, diam, i);

  const std::vector<TOgrFeature> lines = OgrInfo(Dir + QStringLiteral("/nets_line.shp"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].GeomKind, QStringLiteral("MULTILINESTRING"));
  EXPECT_EQ(CompareRings(lines[0].Rings, {{{0, 20}, {5, 25}}, {{6, 26}, {9, 20}, {10.25, 21.5}}}), QString());
  ExpectValues(lines[0], name, diam, 3);

  const std::vector<TOgrFeature> points = OgrInfo(Dir + QStringLiteral("/nets_point.shp"));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].GeomKind, QStringLiteral("POINT"));
  EXPECT_EQ(CompareRings(points[0].Rings, {{{3.5, 4.5}}}), QString());
  ExpectValues(points[0], name, diam, 4);

  const std::vector<TOgrFeature> multi = OgrInfo(Dir + QStringLiteral("/nets_multipoint.shp"));
  ASSERT_EQ(multi.size(), 1u);
  EXPECT_EQ(multi[0].GeomKind, QStringLiteral("MULTIPOINT"));
  EXPECT_EQ(CompareRings(multi[0].Rings, {{{60, 1}}, {{61, 2}}}), QString());
  ExpectValues(multi[0], name, diam, 5);
}

// The stream writer keeps one file: the other kinds become null shapes in
// their places, each kind listed once.
TEST_F(Exchange, OneShapefileListsWhatItLeftOut) {
  const QString path = Dir + QStringLiteral("/one.shp");
  QStringList leftOut;
  {
    QFile shp(path), shx(Dir + QStringLiteral("/one.shx")), dbf(Dir + QStringLiteral("/one.dbf"));
    ASSERT_TRUE(shp.open(QIODevice::ReadWrite) && shx.open(QIODevice::ReadWrite) && dbf.open(QIODevice::ReadWrite));
    leftOut = SaveStreamWithIndex(L, shp, &shx);
    L.Sem()->SaveToDBF(dbf);
  }
  ASSERT_EQ(leftOut.size(), 3) << leftOut.join(QLatin1Char('\n')).toStdString();
  const qint64 pointId = L.Sem()->GetKey(4);
  EXPECT_TRUE(leftOut.join(QLatin1Char('\n')).contains(QStringLiteral("точки (1), записаны без фигуры, id: %1").arg(pointId)))
      << leftOut.join(QLatin1Char('\n')).toStdString();
  // The language-driver byte alone tells GDAL the code page.
  const std::vector<TOgrFeature> ogr = OgrInfo(path);
  ASSERT_EQ(ogr.size(), 6u);
  ExpectPolygonWithHole(ogr[0], true);
  ExpectEllipse(ogr[2]);
  for (int i = 0; i < 6; ++i) {
    ExpectValues(ogr[size_t(i)], QStringLiteral("ИМЯ"), QStringLiteral("ДИАМЕТР"), i);
    if (i >= 3) {
      EXPECT_TRUE(ogr[size_t(i)].GeomKind.isEmpty()) << i;
    }
  }
}

TEST_F(Exchange, MifReadsBackWhole) {
  TStringList mif, mid;
  ASSERT_EQ(ExportLayerMIF(L, mif, mid), QString());
  const QString path = Dir + QStringLiteral("/nets.mif");
  mif.SaveToFile(path);
  mid.SaveToFile(Dir + QStringLiteral("/nets.mid"));
  const std::vector<TOgrFeature> ogr = OgrInfo(path);
  ASSERT_EQ(ogr.size(), 6u);
  ExpectPolygonWithHole(ogr[0], false);
  EXPECT_EQ(ogr[1].GeomKind, QStringLiteral("MULTIPOLYGON"));
  EXPECT_EQ(ogr[1].Rings.size(), 2u);
  ExpectEllipse(ogr[2]);
  EXPECT_EQ(ogr[3].GeomKind, QStringLiteral("MULTILINESTRING"));
  EXPECT_EQ(CompareRings(ogr[3].Rings, {{{0, 20}, {5, 25}}, {{6, 26}, {9, 20}, {10.25, 21.5}}}), QString());
  EXPECT_EQ(CompareRings(ogr[4].Rings, {{{3.5, 4.5}}}), QString());
  EXPECT_EQ(ogr[5].GeomKind, QStringLiteral("MULTIPOINT"));
  EXPECT_EQ(CompareRings(ogr[5].Rings, {{{60, 1}}, {{61, 2}}}), QString());
  for (int i = 0; i < 6; ++i)
    ExpectValues(ogr[size_t(i)], QStringLiteral("Имя"), QStringLiteral("Диаметр"), i);
  // Our reader gives the ellipse and the two parts back as they were.
  VGLayerMIF again;
  ASSERT_EQ(again.Open(path), QString());
  for (int row : {0, 2, 3, 5})
    EXPECT_EQ(PartsOf(*again.GetGeom(again.Sem()->GetKey(row), false)), PartsOf(*L.GetGeom(L.Sem()->GetKey(row), false))) << row;
  EXPECT_EQ(again.GetGeom(again.Sem()->GetKey(2), false)->ShapeType, 6);
}
