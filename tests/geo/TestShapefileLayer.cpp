// Shapefile layer: the samples read as GDAL reads them (with the differences
// this reader makes on purpose asserted), hand-made files for the attribute
// conversions and the damaged counts, and the writer read back by GDAL.

#include "GdalKit.h"
#include "LayerTestKit.h"
#include "TestData.h"

#include "core/Errors.h"
#include "geo/formats/shp/ShapefileLayer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <limits>

namespace {

QString ShpSample(const QString &Name) { return OracleDataDir() + QStringLiteral("/gis/shp/") + Name; }

// ---- hand-made files ----

QByteArray Le32(qint32 V) {
  QByteArray b(4, '\0');
  qToLittleEndian<qint32>(V, b.data());
  return b;
}
QByteArray Be32(qint32 V) {
  QByteArray b(4, '\0');
  qToBigEndian<qint32>(V, b.data());
  return b;
}
QByteArray Le64f(double V) {
  QByteArray b(8, '\0');
  qToLittleEndian<double>(V, b.data());
  return b;
}

QByteArray NullContent() { return Le32(0); }
QByteArray PointContent(double X, double Y) { return Le32(1) + Le64f(X) + Le64f(Y); }
QByteArray PolyContent(int Type, const std::vector<std::vector<TFPoint>> &Parts) {
  QByteArray c = Le32(Type) + QByteArray(32, '\0');
  int points = 0;
  QByteArray starts, xy;
  for (const auto &p : Parts) {
    starts += Le32(points);
    for (const TFPoint &pt : p)
      xy += Le64f(pt.X) + Le64f(pt.Y);
    points += int(p.size());
  }
  return c + Le32(int(Parts.size())) + Le32(points) + starts + xy;
}

QByteArray ShpFile(int Type, const std::vector<QByteArray> &Contents) {
  QByteArray records;
  for (size_t i = 0; i < Contents.size(); ++i)
    records += Be32(int(i) + 1) + Be32(int(Contents[i].size() / 2)) + Contents[i];
  QByteArray h(100, '\0');
  qToBigEndian<qint32>(9994, h.data());
  qToBigEndian<qint32>(int((100 + records.size()) / 2), h.data() + 24);
  qToLittleEndian<qint32>(1000, h.data() + 28);
  qToLittleEndian<qint32>(Type, h.data() + 32);
  return h + records;
}

struct TDbfFieldDef {
  const char *Name;
  char Type;
  int Width;
  int Decimal;
};

QByteArray DbfFile(const std::vector<TDbfFieldDef> &Fields, const std::vector<std::vector<QByteArray>> &Records) {
  int recordLength = 1;
  QByteArray descriptors;
  for (const TDbfFieldDef &f : Fields) {
    QByteArray d(32, '\0');
    std::memcpy(d.data(), f.Name, std::strlen(f.Name));
    d[11] = f.Type;
    d[16] = char(f.Width);
    d[17] = char(f.Decimal);
    descriptors += d;
    recordLength += f.Width;
  }
  QByteArray h(32, '\0');
  h[0] = 3;
  qToLittleEndian<quint32>(quint32(Records.size()), h.data() + 4);
  qToLittleEndian<quint16>(quint16(32 * (Fields.size() + 1) + 1), h.data() + 8);
  qToLittleEndian<quint16>(quint16(recordLength), h.data() + 10);
  QByteArray body;
  for (const auto &r : Records) {
    body += ' ';
    for (size_t i = 0; i < Fields.size(); ++i)
      body += r[i].leftJustified(Fields[i].Width, ' ', true);
  }
  return h + descriptors + '\x0D' + body + '\x1A';
}

QString OpenBytes(VGLayerSHP &L, QByteArray Shp, QByteArray Dbf) {
  QBuffer s(&Shp), d(&Dbf);
  s.open(QIODevice::ReadOnly);
  d.open(QIODevice::ReadOnly);
  return L.OpenStream(s, d, QStringLiteral("t.shp"));
}

QStringList Column(VGLayer &L, int Col) {
  QStringList v;
  for (int r = 0; r < L.Sem()->Count(); ++r)
    v << L.Sem()->Get(Col, L.Sem()->GetKey(r), -1);
  return v;
}

} // namespace

// ---- the samples against ogrinfo ----

class ShpSamples : public ::testing::TestWithParam<const char *> {};

TEST_P(ShpSamples, ReadAsGdalReadsThem) {
  const QString name = QString::fromLatin1(GetParam());
  // A copy, because GDAL may make a missing index beside the file it reads.
  const QString dir = TestOutDir();
  const QString src = OracleDataDir() + QStringLiteral("/gis/") + name;
  const QFileInfo fi(src);
  for (const QFileInfo &part : QDir(fi.path()).entryInfoList({fi.completeBaseName() + QStringLiteral(".*")})) {
    QFile::remove(dir + QLatin1Char('/') + part.fileName());
    ASSERT_TRUE(QFile::copy(part.filePath(), dir + QLatin1Char('/') + part.fileName()));
  }
  const QString path = dir + QLatin1Char('/') + fi.fileName();
  VGLayerSHP layer;
  ASSERT_EQ(layer.Open(path), QString());
  QStringList options = {"--config", "SHAPE_ENCODING", ""};
  if (!QFile::exists(dir + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".shx")))
    options << "--config" << "SHAPE_RESTORE_SHX" << "YES"; // GDAL needs the index we do not read
  const std::vector<TOgrFeature> ogr = OgrInfo(path, options);
  EXPECT_EQ(CompareWithOgr(layer, ogr), QString());
  // Bytes after the file length of the header are noted, the layer kept.
  EXPECT_EQ(layer.LastErr.Count() > 0, name.contains(QStringLiteral("corrupt_too_long"))) << layer.LastErr.Text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Gdal, ShpSamples,
                         ::testing::Values("shp/CoHI_GCS12.shp", "shp/Stacks.shp", "shp/corrupt_too_long.shp",
                                           "shp/empty.shp", "shp/gjline.shp", "shp/gjmultipoly.shp", "shp/gjpoint.shp",
                                           "shp/latin1.shp", "shp/poly.shp", "generated/wells_gk7_cp1251.shp"));

TEST(ShpLayer, RefusedSample) {
  VGLayerSHP layer;
  EXPECT_EQ(layer.Open(ShpSample(QStringLiteral("multipatch.shp"))), QStringLiteral("Unsupported shape type"));
  EXPECT_EQ(layer.Sem()->Count(), 0);
}

// Shapes whose ".dbf" was lost open without columns, the loss noted once
// naming both files; an attribute file that is there but cannot be opened
// (here a folder of that name) still fails the opening.
TEST(ShpLayer, WithoutAttributeFileTheShapesOpen) {
  for (const char *name : {"testpointzm.shp", "buggypoint.shp"}) {
    SCOPED_TRACE(name);
    const QString path = WriteTestFile(QLatin1String(name), FileBytes(ShpSample(QLatin1String(name))));
    WriteTestFile(QString::fromLatin1(name).replace(QStringLiteral(".shp"), QStringLiteral(".shx")),
                  FileBytes(ShpSample(QString::fromLatin1(name).replace(QStringLiteral(".shp"), QStringLiteral(".shx")))));
    VGLayerSHP layer;
    ASSERT_EQ(layer.Open(path), QString());
    EXPECT_EQ(layer.Sem()->ColCnt(false), 0);
    ASSERT_EQ(layer.Sem()->Count(), 1);
    const QString dbf = QString::fromLatin1(name).replace(QStringLiteral(".shp"), QStringLiteral(".dbf"));
    EXPECT_EQ(layer.LastErr.Text().count(dbf), 1) << layer.LastErr.Text().toStdString();
    if (QLatin1String(name) == QLatin1String("testpointzm.shp")) {
      EXPECT_EQ(CompareWithOgr(layer, OgrInfo(path)), QString());
    } else {
      // GDAL trusts the index's record size (26 bytes, more than the file
      // holds) and gives no shape; the record itself is a whole point.
      EXPECT_EQ(layer.GetGeom(layer.Sem()->GetKey(0), false)->GetPoint(0), (TFPoint{500000, 4000000}));
    }
  }
  const QString path = WriteTestFile(QStringLiteral("folder.shp"), FileBytes(ShpSample(QStringLiteral("poly.shp"))));
  ASSERT_TRUE(QDir().mkpath(TestOutDir() + QStringLiteral("/folder.dbf")));
  VGLayerSHP layer;
  EXPECT_THROW(layer.Open(path), ERvError);
}

// ---- hand-made files ----

// A multipoint keeps every point, each a part of its own; a multipatch file
// is refused whole, since no record of it could be carried.
TEST(ShpLayer, MultipointsAreReadMultipatchesRefused) {
  QByteArray mp = Le32(8) + Le64f(1) + Le64f(2) + Le64f(5) + Le64f(6) + Le32(2) + Le64f(1) + Le64f(2) + Le64f(5) + Le64f(6);
  VGLayerSHP layer;
  ASSERT_EQ(OpenBytes(layer, ShpFile(8, {mp}), DbfFile({{"N", 'C', 2, 0}}, {{"a"}})), QString());
  EXPECT_EQ(layer.DefaultShapeType, 1);
  const auto g = layer.GetGeom(layer.Sem()->GetKey(0), false);
  EXPECT_EQ(g->ShapeType, 1);
  EXPECT_EQ(CompareRings(PartsOf(*g), {{{1, 2}}, {{5, 6}}}), QString());
  EXPECT_EQ(OpenBytes(layer, ShpFile(31, {}), DbfFile({}, {})), QStringLiteral("Unsupported shape type"));
  EXPECT_EQ(layer.Sem()->Count(), 0);
}

// A null shape keeps its object, without a shape, so every row keeps its own
// attribute record; written back it is a null shape again.
TEST(ShpLayer, NullShapeKeepsItsRowAndIsWrittenBack) {
  VGLayerSHP layer;
  const std::vector<TFPoint> ring = {{0, 0}, {0, 1}, {1, 1}, {0, 0}};
  const QByteArray shp = ShpFile(5, {NullContent(), PolyContent(5, {ring}), NullContent(), PolyContent(5, {ring, ring})});
  // A fifth record without shape is dropped.
  const QByteArray dbf = DbfFile({{"NAME", 'C', 5, 0}}, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}});
  ASSERT_EQ(OpenBytes(layer, shp, dbf), QString());
  EXPECT_EQ(Column(layer, 1), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(layer.DefaultShapeType, 5);
  const int points[] = {0, 4, 0, 8};
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(layer.GetGeom(layer.Sem()->GetKey(row), false)->PointCnt(), points[row]) << row;
  EXPECT_EQ(layer.LastErr.Count(), 0);

  QByteArray shpOut, dbfOut;
  QBuffer s(&shpOut), d(&dbfOut);
  s.open(QIODevice::ReadWrite);
  d.open(QIODevice::ReadWrite);
  ASSERT_EQ(layer.SaveStream(s, d), QString());
  EXPECT_EQ(qFromLittleEndian<qint32>(shpOut.constData() + 32), 5);
  EXPECT_EQ(qFromBigEndian<qint32>(shpOut.constData() + 104), 2) << "a null shape is 4 bytes, 2 words";
  EXPECT_EQ(qFromLittleEndian<qint32>(shpOut.constData() + 108), 0);
  VGLayerSHP again;
  ASSERT_EQ(OpenBytes(again, shpOut, dbfOut), QString());
  EXPECT_EQ(Column(again, 1), Column(layer, 1));
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(again.GetGeom(again.Sem()->GetKey(row), false)->PointCnt(), points[row]) << row;
}

// A file of null shapes only (header type 0, as the writer makes it for a
// layer of objects without shape) is a valid file: it opens with its rows,
// also when written by our own writer.
TEST(ShpLayer, FileOfNullShapesOpens) {
  VGLayerSHP layer;
  const QByteArray dbf = DbfFile({{"NAME", 'C', 5, 0}}, {{"a"}, {"b"}});
  ASSERT_EQ(OpenBytes(layer, ShpFile(0, {NullContent(), NullContent()}), dbf), QString());
  EXPECT_EQ(Column(layer, 1), (QStringList{"a", "b"}));
  EXPECT_EQ(layer.DefaultShapeType, 0);

  VGLayer table(QStringLiteral("t"), 0);
  table.Sem()->AddCol(QStringLiteral("Имя"));
  TGeometry none(0, nullptr, 0);
  none.SetPartCnt(0);
  none.SetPointCnt(0);
  for (const char *name : {"Колодец", "Насос"})
    table.Sem()->Put(1, table.NewGeom(none), QString::fromUtf8(name), 0);
  const QString path = TestOutDir() + QStringLiteral("/table.shp");
  ASSERT_EQ(SaveLayerShapefiles(table, path, {0, 1}), QStringList{path});
  EXPECT_EQ(OgrInfo(path).size(), 2u);
  VGLayerSHP again;
  ASSERT_EQ(again.Open(path), QString());
  EXPECT_EQ(Column(again, 1), (QStringList{"Колодец", "Насос"}));
}

TEST(ShpLayer, ShortAttributeFileKeepsTheShapes) {
  VGLayerSHP layer;
  QByteArray dbf = DbfFile({{"NAME", 'C', 5, 0}}, {{"a"}, {"b"}});
  dbf.chop(4); // the end marker and the last bytes of record 2
  ASSERT_EQ(OpenBytes(layer, ShpFile(1, {PointContent(1, 2), PointContent(3, 4)}), dbf), QString());
  EXPECT_EQ(Column(layer, 1), (QStringList{"a", ""}));
  EXPECT_EQ(layer.LastErr.Text().trimmed(), QStringLiteral("Unexpected end of file"));
}

TEST(ShpLayer, SecondFieldOfTheSameNameIsRenamed) {
  VGLayerSHP layer;
  ASSERT_EQ(OpenBytes(layer, ShpFile(1, {PointContent(1, 2)}), DbfFile({{"NAME", 'C', 3, 0}, {"NAME", 'C', 3, 0}}, {{"x", "y"}})),
            QString());
  ASSERT_EQ(layer.Sem()->ColCnt(false), 2);
  EXPECT_EQ(layer.Sem()->ColName(1), QStringLiteral("NAME"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Renamed\\d{1,3}\\(NAME\\)$")).match(layer.Sem()->ColName(2)).hasMatch())
      << layer.Sem()->ColName(2).toStdString();
  EXPECT_EQ(Column(layer, 2), QStringList{"y"});
}

TEST(ShpLayer, NumberFieldsAreConverted) {
  const struct {
    char Type;
    int Decimal;
    std::vector<QByteArray> Raw;
    QStringList Stored;
    const char *ColumnType;
  } cases[] = {
      {'N', 2, {"   12.5"}, {"12.50"}, "F"},
      {'N', 0, {"12.5", "13.5", "-2.5"}, {"12", "14", "-2"}, "F"}, // halves to the even neighbour
      {'N', 0, {"7", "NAN", "8.4"}, {"7", "NAN", "8.4"}, "C"},   // from NAN on the texts stay as written
      {'N', 0, {"", "3"}, {"", "3"}, "F"},
      {'N', 2, {"**********", "3"}, {"", "3.00"}, "F"}, // an empty number as other tools write it
      {'F', 3, {"1.5", "*********"}, {"1.50000000", ""}, "F"},
      {'N', 0, {"7", "abc", "8"}, {"7", "abc", "8"}, "C"}, // a text is no 0
  };
  for (const auto &c : cases) {
    std::vector<QByteArray> shapes;
    std::vector<std::vector<QByteArray>> records;
    for (const QByteArray &r : c.Raw) {
      shapes.push_back(PointContent(0, 0));
      records.push_back({r});
    }
    VGLayerSHP layer;
    ASSERT_EQ(OpenBytes(layer, ShpFile(1, shapes), DbfFile({{"V", c.Type, 10, c.Decimal}}, records)), QString());
    EXPECT_EQ(Column(layer, 1), c.Stored) << c.Type << c.Decimal << c.Raw[0].constData();
    EXPECT_EQ(layer.Sem()->GetType(1), QLatin1String(c.ColumnType)) << c.Raw[0].constData();
  }
  // A text in a float field: the value stays as written and the list says where.
  VGLayerSHP layer;
  ASSERT_EQ(OpenBytes(layer, ShpFile(1, {PointContent(0, 0), PointContent(1, 1)}),
                      DbfFile({{"DIAM", 'F', 10, 3}}, {{"abc"}, {"2"}})),
            QString());
  EXPECT_EQ(Column(layer, 1), (QStringList{"abc", "2"}));
  EXPECT_TRUE(layer.LastErr.Text().contains(QStringLiteral("запись 1, поле DIAM"))) << layer.LastErr.Text().toStdString();
}

// Counts from the file are checked against its bytes before anything is made;
// a record that does not hold together keeps its object and values with an
// empty shape, and the records after it are read.
TEST(ShpLayer, DamagedRecordsKeepTheirObjectsAndTheRestIsRead) {
  const std::vector<TFPoint> line = {{0, 0}, {1, 1}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto withCounts = [&](qint32 Parts, qint32 Points, qint32 Start) {
    QByteArray c = PolyContent(3, {line});
    qToLittleEndian<qint32>(Parts, c.data() + 36);
    qToLittleEndian<qint32>(Points, c.data() + 40);
    qToLittleEndian<qint32>(Start, c.data() + 44);
    return c;
  };
  // Each record with what its line must say after "запись 2: ".
  const std::pair<QByteArray, const char *> damaged[] = {
      {withCounts(1, 0x7FFFFFFF, 0), "1 частей и 2147483647 точек не помещаются в 80 байт"},
      {withCounts(0x7FFFFFFF, 2, 0), "2147483647 частей и 2 точек не помещаются"},
      {withCounts(-1, 2, 0), "отрицательное число частей (-1)"},
      {withCounts(0, 2, 0), "2 точек без частей"}, // fits its bytes: the fault is the missing part
      {withCounts(2, 0, 0), "2 частей без точек"},
      {withCounts(1, 2, 5), "начало части 1: 5"},
      {withCounts(1, 2, 1), "начало части 1: 1"},
      {PolyContent(3, {{{0, 0}, {nan, 1}}}), "координаты точек не числа"},
      {PointContent(nan, 2), "координаты точки не числа"},
      {Le32(31) + QByteArray(40, '\0'), "тип фигуры 31 не поддерживается"},
      {QByteArray(2, '\0'), "нет типа фигуры"},
  };
  for (const auto &[bad, message] : damaged) {
    VGLayerSHP layer;
    const QByteArray whole = PolyContent(3, {line});
    ASSERT_EQ(OpenBytes(layer, ShpFile(3, {whole, bad, whole}), DbfFile({{"NAME", 'C', 3, 0}}, {{"a"}, {"b"}, {"c"}})),
              QString())
        << bad.toHex().constData();
    EXPECT_EQ(Column(layer, 1), (QStringList{"a", "b", "c"}));
    const auto g = layer.GetGeom(layer.Sem()->GetKey(1), false);
    EXPECT_EQ(g->PointCnt(), 0) << bad.toHex().constData();
    EXPECT_EQ(layer.GetGeom(layer.Sem()->GetKey(2), false)->PointCnt(), 2);
    ASSERT_EQ(layer.LastErr.Count(), 1) << layer.LastErr.Text().toStdString();
    EXPECT_TRUE(layer.LastErr[0].startsWith(QStringLiteral("Файл t.shp, запись 2: ") + QString::fromUtf8(message)))
        << layer.LastErr[0].toStdString();
  }
}

// A file cut inside a record, or a record length beyond the file, keeps the
// records before it and says where the reading ended.
TEST(ShpLayer, CutFileKeepsTheWholeRecords) {
  const QByteArray rec = PolyContent(3, {{{0, 0}, {1, 1}}});
  QByteArray longRecord = ShpFile(3, {rec, rec, rec});
  qToBigEndian<qint32>(0x7FFFFFFF, longRecord.data() + 100 + 2 * (8 + rec.size()) + 4);
  const QByteArray dbf = DbfFile({{"NAME", 'C', 3, 0}}, {{"a"}, {"b"}, {"c"}});
  for (const QByteArray &shp : {ShpFile(3, {rec, rec, rec}).chopped(10), longRecord}) {
    VGLayerSHP layer;
    ASSERT_EQ(OpenBytes(layer, shp, dbf), QString());
    EXPECT_EQ(Column(layer, 1), (QStringList{"a", "b"}));
    EXPECT_TRUE(layer.LastErr.Text().contains(QStringLiteral("Файл t.shp, запись 3: "))) << layer.LastErr.Text().toStdString();
  }
}

// ---- writing ----

class ShpWriter : public ::testing::Test {
protected:
  void SetUp() override {
    L.Sem()->AddCol(QStringLiteral("Name"));
    L.Sem()->AddCol(QStringLiteral("Diam\r\nType=F"));
    const std::unique_ptr<TGeometry> shapes[] = {LineShape({{{0, 0}, {1, 1}}}), LineShape({{{1, 1}, {2, 3}, {4, 5}}}),
                                                 LineShape({{{5, 5}, {6, 7}}, {{8, 8}, {9, 9.5}}})};
    const char *names[] = {"Труба 1", "Труба \"2\"", "Труба 3"};
    for (int i = 0; i < 3; ++i) {
      const qint64 id = L.NewGeom(*shapes[i]);
      L.Sem()->Put(1, id, QString::fromUtf8(names[i]), 0);
      L.Sem()->Put(2, id, QString::number(100 * (i + 1) + 0.25), 0);
    }
    L.DefaultShapeType = 3;
  }
  VGLayer L{QStringLiteral("Pipes"), 3};
};

TEST_F(ShpWriter, SelectionWritesItsRowsWithTheirNumbersAndAnIndex) {
  L.AddMask(L.Sem()->GetKey(1), 0x20);
  L.AddMask(L.Sem()->GetKey(2), 0x20);
  QByteArray shp, shx;
  QBuffer s(&shp), x(&shx);
  s.open(QIODevice::ReadWrite);
  x.open(QIODevice::ReadWrite);
  SaveStreamWithIndex(L, s, &x);
  // Records: 8 header bytes and 44 + 4 x parts + 16 x points content bytes.
  const int rec2 = 44 + 4 + 16 * 3, rec3 = 44 + 8 + 16 * 4;
  EXPECT_EQ(qFromBigEndian<qint32>(shx.constData() + 24), 58);
  EXPECT_EQ(shx.size(), 116);
  EXPECT_EQ(qFromBigEndian<qint32>(shp.constData() + 24) * 2, shp.size());
  EXPECT_EQ(shp.size(), 100 + 8 + rec2 + 8 + rec3);
  EXPECT_EQ(qFromBigEndian<qint32>(shp.constData() + 100), 2);
  EXPECT_EQ(qFromBigEndian<qint32>(shp.constData() + 100 + 8 + rec2), 3);
  EXPECT_EQ(qFromBigEndian<qint32>(shx.constData() + 100), 50);
  EXPECT_EQ(qFromBigEndian<qint32>(shx.constData() + 104), rec2 / 2);
  EXPECT_EQ(qFromBigEndian<qint32>(shx.constData() + 108), (100 + 8 + rec2) / 2);
  EXPECT_EQ(qFromLittleEndian<qint32>(shp.constData() + 32), 3);
}

TEST(ShpWriterSizes, PointAndTwoPointLineRecords) {
  for (const auto &[shape, words] : {std::pair{PointShape(1, 2), 10}, std::pair{LineShape({{{0, 0}, {1, 1}}}), 40}}) {
    VGLayer l(QStringLiteral("L"), shape->ShapeType);
    l.NewGeom(*shape);
    QByteArray shp;
    QBuffer s(&shp);
    s.open(QIODevice::ReadWrite);
    SaveStreamWithIndex(l, s, nullptr);
    EXPECT_EQ(qFromBigEndian<qint32>(shp.constData() + 104), words);
  }
}

TEST_F(ShpWriter, GdalReadsTheWrittenFilesBack) {
  const QString path = TestOutDir() + QStringLiteral("/pipes.shp");
  {
    QFile shp(path), shx(TestOutDir() + QStringLiteral("/pipes.shx")), dbf(TestOutDir() + QStringLiteral("/pipes.dbf"));
    ASSERT_TRUE(shp.open(QIODevice::ReadWrite | QIODevice::Truncate) && shx.open(QIODevice::ReadWrite | QIODevice::Truncate) &&
                dbf.open(QIODevice::ReadWrite | QIODevice::Truncate));
    SaveStreamWithIndex(L, shp, &shx);
    L.Sem()->SaveToDBF(dbf);
  }
  const std::vector<TOgrFeature> ogr = OgrInfo(path, {"--config", "SHAPE_ENCODING", ""});
  EXPECT_EQ(CompareWithOgr(L, ogr), QString());
  // And our reader gives the same again.
  VGLayerSHP again;
  ASSERT_EQ(again.Open(path), QString());
  EXPECT_EQ(CompareWithOgr(again, ogr), QString());
}

TEST(ShpWriterSave, SavedLayerReadsBackAsTheSample) {
  VGLayerSHP layer;
  ASSERT_EQ(layer.Open(ShpSample(QStringLiteral("poly.shp"))), QString());
  const QString path = TestOutDir() + QStringLiteral("/poly.shp");
  ASSERT_EQ(layer.Save(path), QString());
  // With its index and code page beside it, GDAL reads it without a setting.
  EXPECT_EQ(CompareWithOgr(layer, OgrInfo(path), TOgrText::Utf8), QString());
  VGLayerSHP again;
  ASSERT_EQ(again.Open(path), QString());
  EXPECT_EQ(CompareWithOgr(again, OgrInfo(ShpSample(QStringLiteral("poly.shp")), {"--config", "SHAPE_ENCODING", ""})),
            QString());
}

// A file of GDAL's with null shapes between and after drawn ones: saved, its
// records are null where they were, and GDAL and our reader read it as the
// original.
TEST(ShpWriterSave, NullShapesSaveBackAsTheyWereRead) {
  const QString original = TestDataDir() + QStringLiteral("/gis/services_nulls.shp");
  VGLayerSHP layer;
  ASSERT_EQ(layer.Open(original), QString());
  ASSERT_EQ(layer.Sem()->Count(), 7);
  const QString path = TestOutDir() + QStringLiteral("/services.shp");
  ASSERT_EQ(layer.Save(path), QString());
  const QByteArray shp = FileBytes(path);
  std::vector<qint32> types;
  for (qsizetype at = 100; at + 12 <= shp.size(); at += 8 + 2 * qsizetype(qFromBigEndian<qint32>(shp.constData() + at + 4)))
    types.push_back(qFromLittleEndian<qint32>(shp.constData() + at + 8));
  EXPECT_EQ(types, (std::vector<qint32>{3, 0, 3, 0, 0, 3, 0}));
  const std::vector<TOgrFeature> ogr = OgrInfo(original);
  EXPECT_EQ(CompareWithOgr(layer, OgrInfo(path), TOgrText::Utf8), QString());
  VGLayerSHP again;
  ASSERT_EQ(again.Open(path), QString());
  EXPECT_EQ(CompareWithOgr(again, ogr, TOgrText::Utf8), QString());
}
