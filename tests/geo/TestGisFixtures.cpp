// Files as other GIS tools write them (made by GDAL's ogr2ogr or by hand,
// tests/data/gis): every file against what `ogrinfo -al` prints for it, with
// GDAL's default settings. Our objects in GDAL's order (KML: by name, since
// GDAL groups placemarks by folder), every attribute as text, the shape's
// kind and every coordinate; damaged files give an error list naming the
// file and the record or line, and keep every whole record around the damage.

#include "GdalKit.h"
#include "LayerTestKit.h"
#include "TestData.h"

#include "geo/formats/ImportLayer.h"
#include "geo/formats/dxf/DxfImport.h"
#include "geo/formats/mif/MifLayer.h"
#include "geo/formats/shp/ShapefileLayer.h"

#include <QFile>
#include <QFileInfo>

namespace {

enum class TFormat { Shp, Mif, Kml, Dxf };

struct TFixture {
  const char *File; // under tests/data/gis
  TFormat Format;
  std::vector<const char *> Problems; // each found in a line of the error list
  std::vector<int> NoShape;           // rows left without a shape: a bad record
  bool GdalReadsMore = false;         // GDAL reads records past a cut as well
};

void PrintTo(const TFixture &F, std::ostream *Os) { *Os << F.File; }

const TFixture kFixtures[] = {
    {"pipes_z_utf8.shp", TFormat::Shp, {"высоты (Z) и меры (M) фигур слой не хранит"}, {}},
    {"pipes_m_1251.shp", TFormat::Shp, {"меры (M) фигур слой не хранит"}, {}}, // ".cpg": ANSI 1251
    {"pipes_ldid.shp", TFormat::Shp, {}, {}},                               // no ".cpg", the language-driver byte
    {"parcels_zm.shp", TFormat::Shp, {"высоты (Z) и меры (M)"}, {}},
    {"hydrants_z.shp", TFormat::Shp, {"высоты (Z) и меры (M)"}, {}},
    {"valves_m.shp", TFormat::Shp, {"меры (M)"}, {}},
    {"broken_nan.shp", TFormat::Shp, {"меры (M)", "запись 2: координаты точки не числа"}, {1}},
    {"services_nulls.shp", TFormat::Shp, {}, {}},                           // null shapes keep their rows
    {"pipes_nodbf.shp", TFormat::Shp, {"нет файла атрибутов pipes_nodbf.dbf"}, {}},
    {"broken_parts.shp", TFormat::Shp, {"запись 2: 2 точек без частей"}, {1}},
    {"broken_cut.shp", TFormat::Shp, {"запись 3: длина"}, {}, true},
    {"notab.mif", TFormat::Mif, {}, {}},
    {"wells_gdal.kml", TFormat::Kml, {}, {}},
    {"nested.kml", TFormat::Kml, {}, {}},
    {"broken_text.dxf", TFormat::Dxf, {"строка 31: у TEXT нет координат", "строка 45: у INSERT нет координат"}, {1, 2}},
    {"broken_cut.dxf", TFormat::Dxf, {"строка 49: файл обрывается внутри POINT"}, {}},
};

std::unique_ptr<VGLayer> Read(const QString &Path, TFormat Format) {
  switch (Format) {
  case TFormat::Shp: {
    auto l = std::make_unique<VGLayerSHP>();
    EXPECT_EQ(l->Open(Path), QString());
    return l;
  }
  case TFormat::Mif: {
    auto l = std::make_unique<VGLayerMIF>();
    EXPECT_EQ(l->Open(Path), QString());
    return l;
  }
  case TFormat::Kml: {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return ImportKML(f.readAll(), Path);
  }
  case TFormat::Dxf: return ImportDXF(Path);
  }
  return nullptr;
}

QString Cell(VGLayer &L, int Row, const QString &Col) {
  const int c = L.Sem()->ColID(Col);
  return c > 0 ? L.Sem()->Get(c, L.Sem()->GetKey(Row), -1) : QString();
}

} // namespace

class GisFixtures : public ::testing::TestWithParam<TFixture> {};

TEST_P(GisFixtures, ReadAsGdalReadsThem) {
  const TFixture &fx = GetParam();
  // A copy, since GDAL may write beside what it reads.
  const QFileInfo source(TestDataDir() + QStringLiteral("/gis/") + QLatin1String(fx.File));
  for (const char *ext : {"shp", "shx", "dbf", "cpg", "mif", "mid", "kml", "dxf"}) {
    const QString from = source.path() + QLatin1Char('/') + source.completeBaseName() + QLatin1Char('.') + ext;
    if (QFile::exists(from))
      WriteTestFile(QFileInfo(from).fileName(), FileBytes(from));
  }
  const QString path = TestOutDir() + QLatin1Char('/') + source.fileName();
  const std::unique_ptr<VGLayer> layer = Read(path, fx.Format);
  ASSERT_NE(layer, nullptr);

  QStringList options;
  TOgrCompare how;
  if (fx.Format == TFormat::Kml) {
    options = {"--config", "GDAL_SKIP", "LIBKML"};
    how.Fields = {{"Name", "name"}, {"Description", "description"}, {"id", "id"}, {"diam_mm", "diam_mm"}};
  } else if (fx.Format == TFormat::Dxf) {
    options = {"--config", "DXF_INLINE_BLOCKS", "FALSE"};
    how.Fields = {{"Layer", "LAYER_NAME"}, {"Text", "LABEL"}, {"EntityHandle", "5"}};
  }
  const std::vector<TOgrFeature> ogr = OgrInfo(path, options);
  const int rows = layer->Sem()->Count();
  if (fx.GdalReadsMore)
    ASSERT_LT(size_t(rows), ogr.size());
  else
    ASSERT_EQ(size_t(rows), ogr.size());
  for (int row = 0; row < rows; ++row) {
    const TOgrFeature *f = &ogr[size_t(row)];
    if (fx.Format == TFormat::Kml) {
      f = nullptr;
      for (const TOgrFeature &o : ogr)
        if (QString::fromUtf8(o.Values.at(QStringLiteral("Name"))) == Cell(*layer, row, QStringLiteral("name")))
          f = &o;
      ASSERT_NE(f, nullptr) << row;
    }
    how.Shape = std::find(fx.NoShape.begin(), fx.NoShape.end(), row) == fx.NoShape.end();
    EXPECT_EQ(CompareObject(*layer, row, *f, how), QString());
    if (!how.Shape) {
      EXPECT_EQ(layer->GetGeom(layer->Sem()->GetKey(row), false)->PointCnt(), 0) << row;
    }
  }

  // Each problem once, each line naming the file.
  const QStringList lines = layer->LastErr.Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  EXPECT_EQ(lines.size(), int(fx.Problems.size())) << lines.join(QLatin1Char('\n')).toStdString();
  for (const char *p : fx.Problems)
    EXPECT_EQ(lines.filter(QString::fromUtf8(p)).size(), 1) << p << "\n" << lines.join(QLatin1Char('\n')).toStdString();
  for (const QString &line : lines)
    EXPECT_TRUE(line.contains(source.fileName())) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Gdal, GisFixtures, ::testing::ValuesIn(kFixtures), [](const auto &Info) {
  return QString::fromLatin1(Info.param.File).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
});
