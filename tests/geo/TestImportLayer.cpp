// KML and SRTM height import: the placemark layout that is read, tracks, the
// refused declarations, and a generated height tile.

#include "GdalKit.h"
#include "LayerTestKit.h"
#include "TestData.h"

#include "core/Errors.h"
#include "geo/formats/ImportLayer.h"

#include <QBuffer>

namespace {

QByteArray Kml(const QString &Body) {
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n") +
          Body + QStringLiteral("</kml>\n"))
      .toUtf8();
}

// An empty name leaves out the name element altogether instead of writing an empty one. Both
// strings go in as raw markup, and the closing newline keeps each placemark on its own line as
// long as its content has no line breaks.
QString Placemark(const QString &Name, const QString &Inner) {
  return QStringLiteral("<Placemark>%1%2</Placemark>\n")
      .arg(Name.isEmpty() ? QString() : QStringLiteral("<name>%1</name>").arg(Name), Inner);
}

// The text is inserted untouched, so that callers can try out separators and unreadable numbers.
QString PointAt(const QString &Coordinates) {
  return QStringLiteral("<Point><coordinates>%1</coordinates></Point>").arg(Coordinates);
}

QString InFolder(const QString &Placemarks) {
  return QStringLiteral("<Folder><Document>\n%1</Document></Folder>\n").arg(Placemarks);
}

// The column number goes to Get unchecked, so name only columns the layer has. A null and an empty
// QString compare equal, so an expected "" also matches a null one.
QString Cell(VGLayer &L, int Row, const char *Col) {
  return L.Sem()->Get(L.Sem()->ColID(QLatin1String(Col)), L.Sem()->GetKey(Row), -1);
}

} // namespace

TEST(ImportKML, PointPlacemarksWithTheirNames) {
  // The four points differ in their separators: commas, commas with spaces around them, and only
  // white space, where "37.4\t55.4 110" must give X 37.4, Y 55.4 and height 110.
  const QByteArray data =
      Kml(InFolder(Placemark("Колодец", PointAt("37.61,55.75,140")) + Placemark("Второй", PointAt(" 37.5 , 55.5 , 120 ")) +
                   Placemark("", PointAt("\n   37.4\t55.4 110\n  ")) + Placemark("Без высоты", PointAt("37,55"))));
  const std::unique_ptr<VGLayer> l = ImportKML(data, QStringLiteral("t.kml"));
  EXPECT_EQ(l->Projection, 256);
  ASSERT_EQ(l->Sem()->Count(), 4);
  // The list is compared whole, so the order of the columns counts too. The description and time
  // columns are there although no placemark in this document fills them.
  EXPECT_EQ(l->Sem()->ColList(), QStringLiteral("Z=Высота\r\nname=Название\r\ndescription=Описание\r\nwhen=Время\r\n"));
  const struct {
    TFPoint P;
    const char *Z;
    const char *Name;
  } expected[] = {{{37.61, 55.75}, "140", "Колодец"},
                  {{37.5, 55.5}, "120", "Второй"},
                  {{37.4, 55.4}, "110", ""},
                  {{37, 55}, "", "Без высоты"}}; // two numbers are a point too
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(l->GetGeom(l->Sem()->GetKey(r), false)->GetPoint(0), expected[r].P) << r;
    EXPECT_EQ(Cell(*l, r, "Z"), QLatin1String(expected[r].Z)) << r;
    EXPECT_EQ(Cell(*l, r, "name"), QString::fromUtf8(expected[r].Name)) << r;
  }
}

TEST(ImportKML, GdalReadsTheSameFixture) {
  // GDAL needs a file on disk while ImportKML takes bytes, so one array feeds both and the two
  // results can be compared.
  const QByteArray data = Kml(InFolder(Placemark("Kolodec", PointAt("37.61,55.75,140"))));
  const QString path = WriteTestFile(QStringLiteral("point.kml"), data);
  const std::vector<TOgrFeature> ogr = OgrInfo(path);
  ASSERT_EQ(ogr.size(), 1u);
  EXPECT_EQ(ogr[0].Values.at(QStringLiteral("Name")), QByteArray("Kolodec"));
  const std::unique_ptr<VGLayer> l = ImportKML(data, path);
  EXPECT_EQ(CompareRings(PartsOf(*l->GetGeom(l->Sem()->GetKey(0), false)), ogr[0].Rings), QString());
  EXPECT_EQ(Cell(*l, 0, "name"), QStringLiteral("Kolodec"));
}

TEST(ImportKML, TrackGivesPointsAndOnePolyline) {
  const std::unique_ptr<VGLayer> l = ImportKML(
      Kml(InFolder(Placemark("Обход", "<gx:MultiTrack><gx:Track><when>2026-01-01</when>"
                                      "<gx:coord>37.1 55.1 100</gx:coord><gx:coord>37.2 55.2 101</gx:coord>"
                                      "<gx:coord>37.3 55.3 102</gx:coord></gx:Track></gx:MultiTrack>"))),
      QStringLiteral("t.kml"));
  // Three coordinates give three rows, and the line through them adds a fourth, which comes last
  // at key index 3. The single time for three coordinates must not cost any of them.
  ASSERT_EQ(l->Sem()->Count(), 4);
  EXPECT_EQ(Cell(*l, 0, "name"), QStringLiteral("Обход"));
  // The placemark's name goes to the first row of the track and is not repeated on the second.
  EXPECT_EQ(Cell(*l, 1, "name"), QString());
  const std::unique_ptr<TGeometry> track = l->GetGeom(l->Sem()->GetKey(3), false);
  EXPECT_EQ(track->ShapeType, 3);
  EXPECT_EQ(PartsOf(*track), (std::vector<std::vector<TFPoint>>{{{37.1, 55.1}, {37.2, 55.2}, {37.3, 55.3}}}));
}

// Placemarks at any depth, with or without the prefix, with every kind of
// geometry; each kind of a placemark one object with the placemark's texts.
TEST(ImportKML, PlacemarksAnywhereWithEveryGeometry) {
  // White space separates whole vertices in a line, unlike in the point texts above: "37.1,55.1
  // 37.2,55.2,5" is two vertices, and the 5 is a height that does not become part of the shape.
  const QByteArray data =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><kml:Document><kml:Folder><kml:Folder>\n"
      "<kml:Placemark><kml:name>Труба</kml:name><kml:description>ПЭ 110</kml:description>\n"
      "<kml:ExtendedData><kml:Data name=\"diam\"><kml:value>110</kml:value></kml:Data></kml:ExtendedData>\n"
      "<kml:LineString><kml:coordinates>37.1,55.1 37.2,55.2,5</kml:coordinates></kml:LineString></kml:Placemark>\n"
      "</kml:Folder></kml:Folder>\n"
      "<kml:Placemark><kml:name>Квартал</kml:name><kml:Polygon>"
      "<kml:outerBoundaryIs><kml:LinearRing><kml:coordinates>0,0 4,0 4,4 0,4 0,0</kml:coordinates></kml:LinearRing></kml:outerBoundaryIs>"
      "<kml:innerBoundaryIs><kml:LinearRing><kml:coordinates>1,1 2,1 2,2 1,1</kml:coordinates></kml:LinearRing></kml:innerBoundaryIs>"
      "</kml:Polygon></kml:Placemark>\n"
      "<kml:Placemark><kml:name>Узел</kml:name><kml:MultiGeometry><kml:Point><kml:coordinates>5,5</kml:coordinates></kml:Point>"
      "<kml:Point><kml:coordinates>6,6,7</kml:coordinates></kml:Point>"
      "<kml:LineString><kml:coordinates>5,5 6,6</kml:coordinates></kml:LineString></kml:MultiGeometry></kml:Placemark>\n"
      "<kml:Placemark><kml:name>Без фигуры</kml:name></kml:Placemark>\n"
      "</kml:Document></kml:kml>\n";
  const std::unique_ptr<VGLayer> l = ImportKML(data, QStringLiteral("t.kml"));
  // Four placemarks give five rows, because the last but one holds two points and a line: the
  // points merge into one object of two parts and the line becomes another, both with the same
  // name.
  ASSERT_EQ(l->Sem()->Count(), 5);
  // Rows follow document order. A polygon keeps its closing vertex, and its hole is the second
  // part; a placemark without geometry still gets a row, with shape type 0 and no parts.
  const struct {
    int Type;
    std::vector<std::vector<TFPoint>> Parts;
    const char *Name;
  } expected[] = {
      {3, {{{37.1, 55.1}, {37.2, 55.2}}}, "Труба"},
      {5, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}}, "Квартал"},
      {1, {{{5, 5}}, {{6, 6}}}, "Узел"},
      {3, {{{5, 5}, {6, 6}}}, "Узел"},
      {0, {}, "Без фигуры"},
  };
  for (int r = 0; r < 5; ++r) {
    const std::unique_ptr<TGeometry> g = l->GetGeom(l->Sem()->GetKey(r), false);
    EXPECT_EQ(g->ShapeType, expected[r].Type) << r;
    EXPECT_EQ(PartsOf(*g), expected[r].Parts) << r;
    EXPECT_EQ(Cell(*l, r, "name"), QString::fromUtf8(expected[r].Name)) << r;
  }
  EXPECT_EQ(Cell(*l, 0, "description"), QStringLiteral("ПЭ 110"));
  EXPECT_EQ(Cell(*l, 0, "diam"), QStringLiteral("110"));
  // Row 2 joins two points, of which only the second has a height (7), and its height cell stays
  // empty.
  EXPECT_EQ(Cell(*l, 2, "Z"), QString());
  EXPECT_EQ(l->LastErr.Count(), 0);
}

// Coordinates that do not read are named with their line; a document cut
// short keeps the placemarks it finished.
TEST(ImportKML, ReadsPastBadCoordinatesAndACut) {
  const QByteArray data = Kml(InFolder(Placemark("a", PointAt("1,2")) + Placemark("b", PointAt("x,y")) + Placemark("c", PointAt("3,4"))));
  const std::unique_ptr<VGLayer> l = ImportKML(data, QStringLiteral("t.kml"));
  // The placemark with unreadable coordinates keeps its row and loses only its shape, so the rows
  // after it do not shift.
  ASSERT_EQ(l->Sem()->Count(), 3);
  EXPECT_EQ(l->GetGeom(l->Sem()->GetKey(1), false)->PointCnt(), 0);
  ASSERT_EQ(l->LastErr.Count(), 1);
  EXPECT_TRUE(l->LastErr[0].startsWith(QStringLiteral("Файл t.kml, строка 5: "))) << l->LastErr[0].toStdString();
  // The cut falls inside the closing tag of the third name, so "a" and "b" are finished and "c" is
  // not.
  const std::unique_ptr<VGLayer> cut = ImportKML(data.left(data.indexOf("<Placemark><name>c")) + "<Placemark><name>c</na",
                                                 QStringLiteral("t.kml"));
  EXPECT_EQ(cut->Sem()->Count(), 2);
  // The first entry is still the bad coordinates of "b"; the cut adds the second.
  ASSERT_EQ(cut->LastErr.Count(), 2);
  EXPECT_TRUE(cut->LastErr[1].contains(QStringLiteral("t.kml"))) << cut->LastErr[1].toStdString();
}

TEST(ImportKML, RefusedDocuments) {
  const struct {
    QByteArray Data;
    const char *Expected;
  } cases[] = {
      {Kml("<Document><name>no placemarks</name></Document>"), "нет объектов"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE kml [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n<kml><Folder><Document>"
       "<Placemark><name>&e;</name><Point><coordinates>1,2,3</coordinates></Point></Placemark></Document></Folder></kml>",
       "строка 2"},
      {Kml(InFolder("<Placemark><name>x</name>")), "t.kml"},
  };
  for (const auto &c : cases) {
    try {
      ImportKML(c.Data, QStringLiteral("t.kml"));
      // Reached only when the import returns without throwing, which is itself the failure.
      ADD_FAILURE() << c.Data.constData();
    } catch (const ERvError &e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Expected)) && e.Message().contains(QStringLiteral("t.kml")))
          << e.Message().toStdString();
    }
  }
}

TEST(ImportHGT, GeneratedTile) {
  QByteArray tile(kHgtTileBytes, '\0');
  // Each height takes two bytes, high byte first. Values below 100 fit in the low byte, so the
  // high one stays 0; bytes 10 and 11, for example, hold sample 5 with height 5.
  for (qsizetype i = 0; i < tile.size(); i += 2)
    tile[i + 1] = char(i / 2 % 100); // heights 0..99 along the file
  // 0xFF38 is 65336 unsigned, and 65336 - 65536 = -200, so this sample fails if the sign is lost
  // or the bytes are swapped.
  tile[0] = char(0xFF);
  tile[1] = char(0x38); // -200
  tile[tile.size() - 2] = char(0x80);
  tile[tile.size() - 1] = 0; // a void
  // The buffer reads straight from the array, so the samples are set before it is opened.
  QBuffer b(&tile);
  b.open(QIODevice::ReadOnly);
  const std::unique_ptr<VGLayer> l = ImportHGT(b, 37, 55, QStringLiteral("N55E037.hgt"));
  // A reference into the layer's own table, valid only while the layer lives.
  TMemTable &sem = *l->Sem();
  ASSERT_EQ(sem.Count(), 1201 * 1201);
  EXPECT_EQ(l->Projection, 256);
  // 37 and 55 name the south-west corner, but the file starts at the north-west one: the first
  // sample is at (37, 56) and the last at (38, 55).
  EXPECT_EQ(l->GetGeom(sem.GetKey(0), false)->GetPoint(0), (TFPoint{37, 56}));
  EXPECT_EQ(l->GetGeom(sem.GetKey(sem.Count() - 1), false)->GetPoint(0), (TFPoint{38, 55}));
  // Sample 1201 starts the second row, one step further south. 1201 samples span one degree in
  // 1200 steps, so its latitude is 56 - 1/1200.
  EXPECT_EQ(l->GetGeom(sem.GetKey(1201), false)->GetPoint(0), (TFPoint{37, 55 + 1199.0 / 1200}));
  EXPECT_EQ(sem.Get(1, sem.GetKey(0), -1), QStringLiteral("-200"));
  EXPECT_EQ(sem.Get(1, sem.GetKey(5), -1), QStringLiteral("5"));
  // A void keeps its row and its point, and only the height is empty; the count above therefore
  // includes it.
  EXPECT_EQ(sem.Get(1, sem.GetKey(sem.Count() - 1), -1), QString());
  EXPECT_EQ(sem.GetType(1), QStringLiteral("F"));
}

TEST(ImportHGT, OtherSizesAreRefused) {
  // The length is even, so it holds 500 whole samples and only the total size is wrong.
  QByteArray shortTile(1000, '\0');
  QBuffer b(&shortTile);
  b.open(QIODevice::ReadOnly);
  try {
    ImportHGT(b, 37, 55, QStringLiteral("N55E037.hgt"));
    ADD_FAILURE() << "a short tile was read";
  } catch (const ERvError &e) {
    // The message must give both the file's name and the size that was found.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("N55E037.hgt")) && e.Message().contains(QStringLiteral("1000")))
        << e.Message().toStdString();
  }
}
