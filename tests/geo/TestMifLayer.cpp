// MIF/MID layer and writers: the samples against ogrinfo (with the shapes this
// reader makes differently asserted), a table of hand-made files, and the
// writers' output read back by our reader and by GDAL.

#include "GdalKit.h"
#include "LayerTestKit.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/Progress.h"
#include "core/StringList.h"
#include "geo/formats/FormatFiles.h"
#include "geo/formats/mif/MifLayer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QString MifSample(const QString &Name) { return OracleDataDir() + QStringLiteral("/gis/mif/") + Name; }

TStringList Lines(const QString &Text) {
  TStringList l;
  l.SetText(Text);
  return l;
}

QString Header(const QString &Columns, const QString &Delimiter = QStringLiteral(",")) {
  return QStringLiteral("Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \"%1\"\n%2\nData\n").arg(Delimiter, Columns);
}

QStringList Column(VGLayer &L, int Col) {
  QStringList v;
  for (int r = 0; r < L.Sem()->Count(); ++r)
    v << L.Sem()->Get(Col, L.Sem()->GetKey(r), -1);
  return v;
}

std::vector<std::vector<TFPoint>> Parts(VGLayer &L, int Row) {
  const std::unique_ptr<TGeometry> g = L.GetGeom(L.Sem()->GetKey(Row), true);
  return g ? PartsOf(*g) : std::vector<std::vector<TFPoint>>{};
}

// Presses Cancel at the first percentage it is shown.
class TCancelingProgress : public TNullProgress {
public:
  bool Percent(int) override { return true; }
};

} // namespace

// ---- samples ----

class MifSamples : public ::testing::TestWithParam<const char *> {};

TEST_P(MifSamples, ReadAsGdalReadsThem) {
  const QString path = MifSample(QString::fromLatin1(GetParam()));
  VGLayerMIF layer;
  ASSERT_EQ(layer.Open(path), QString());
  EXPECT_EQ(layer.Name, path);
  EXPECT_EQ(CompareWithOgr(layer, OgrInfo(path), TOgrText::Utf8), QString());
}

INSTANTIATE_TEST_SUITE_P(Gdal, MifSamples,
                         ::testing::Values("small.mif", "utf8.mif", "win1251.mif", "multilinemid.mif"));

// A MIF file without its MID file opens with its objects as GDAL reads them,
// without columns; a lost MID of declared columns is noted once, naming both
// files. GDAL keeps the declared fields with no value set: ogrinfo prints
// none, so the comparison holds for the objects and their shapes.
TEST(MifLayer, WithoutMidFileTheObjectsOpen) {
  const struct {
    const char *Name;
    bool Noted; // columns declared, so values are lost
  } cases[] = {{"nomid.mif", false}, {"proj_34.mif", true}, {"small.mif", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = WriteTestFile(QLatin1String(c.Name), FileBytes(MifSample(QLatin1String(c.Name))));
    QFile::remove(SiblingFile(path, QStringLiteral(".mid")));
    VGLayerMIF layer;
    ASSERT_EQ(layer.Open(path), QString());
    EXPECT_EQ(layer.Sem()->ColCnt(false), 0);
    EXPECT_GT(layer.Sem()->Count(), 0);
    EXPECT_EQ(CompareWithOgr(layer, OgrInfo(path), TOgrText::Utf8), QString());
    if (c.Noted) {
      ASSERT_EQ(layer.LastErr.Count(), 1);
      const QString mid = QString::fromLatin1(c.Name).replace(QStringLiteral(".mif"), QStringLiteral(".mid"));
      EXPECT_TRUE(layer.LastErr[0].contains(path) && layer.LastErr[0].contains(mid)) << layer.LastErr[0].toStdString();
    } else {
      EXPECT_EQ(layer.LastErr.Count(), 0) << layer.LastErr.Text().toStdString();
    }
  }
  // A MID that is there but cannot be read (here a folder of that name) is still an error.
  const QString path = WriteTestFile(QStringLiteral("unreadable.mif"), FileBytes(MifSample(QStringLiteral("small.mif"))));
  ASSERT_TRUE(QDir().mkpath(SiblingFile(path, QStringLiteral(".mid"))));
  VGLayerMIF layer;
  EXPECT_THROW(layer.Open(path), ERvError);
}

// This GDAL refuses the file (its LargeInt and DateTime columns); our reader takes it.
TEST(MifLayer, AllFieldTypes) {
  VGLayerMIF layer;
  ASSERT_EQ(layer.Open(MifSample(QStringLiteral("all_possible_fields.mif"))), QString());
  ASSERT_EQ(layer.Sem()->Count(), 2);
  ASSERT_EQ(layer.Sem()->ColCnt(false), 10);
  const qint64 id = layer.Sem()->GetKey(1);
  const char *expected[] = {"test", "120", "12345", "123456789012345", "12.34", "12.34", "20221231", "235900000", "20220323145600000", "F"};
  for (int c = 0; c < 10; ++c)
    EXPECT_EQ(layer.Sem()->Get(c + 1, id, -1), QLatin1String(expected[c])) << c;
}

TEST(MifLayer, GeneratedSampleAsGdalReadsIt) {
  const QString path = OracleDataDir() + QStringLiteral("/gis/generated/wells_gk7_cp1251.mif");
  VGLayerMIF layer;
  ASSERT_EQ(layer.Open(path), QString());
  EXPECT_EQ(CompareWithOgr(layer, OgrInfo(path), TOgrText::Utf8), QString());
}

TEST(MifLayer, AllGeometriesWithTheDifferencesFromGdal) {
  const QString path = MifSample(QStringLiteral("all_geoms.mif"));
  TStringList mif; // the sample comes without MID file
  mif.LoadFromFile(path);
  VGLayerMIF layer;
  ASSERT_EQ(layer.OpenMem(mif, TStringList(), path), QString());
  const std::vector<TOgrFeature> ogr = OgrInfo(path);
  ASSERT_EQ(ogr.size(), 16u);
  // Every statement is an object, in GDAL's order.
  ASSERT_EQ(layer.Sem()->Count(), 16);
  for (int same : {0, 1, 2, 3, 4, 5, 6, 13, 14})
    EXPECT_EQ(CompareObject(layer, same, ogr[size_t(same)], TOgrText::Utf8), QString()) << same;
  // The rectangle: its four corners, not closed, starting at the first corner.
  EXPECT_EQ(Parts(layer, 7), (std::vector<std::vector<TFPoint>>{{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}}));
  EXPECT_EQ(CompareRings(Parts(layer, 7), {std::vector<TFPoint>(ogr[7].Rings[0].begin(), ogr[7].Rings[0].end() - 1)}),
            QStringLiteral("part 0 (4 points) not found")); // GDAL goes round the other way
  // The round rectangle: a polygon filling the same box, its corners rounded.
  const std::unique_ptr<TGeometry> round = layer.GetGeom(layer.Sem()->GetKey(8), false);
  EXPECT_EQ(round->ShapeType, 5);
  EXPECT_EQ(round->Extent, (TFExtent{-1, -1, 1, 1}));
  EXPECT_EQ(ogr[8].GeomKind, QStringLiteral("POLYGON"));
  const auto roundParts = Parts(layer, 8);
  ASSERT_EQ(roundParts.size(), 1u);
  for (const TFPoint &p : roundParts[0])
    EXPECT_LE(std::hypot(std::max(std::abs(p.X) - 0.5, 0.0), std::max(std::abs(p.Y) - 0.5, 0.0)), 0.5 + 1e-12);
  // The ellipse keeps the corners of its box (GDAL draws the curve).
  const std::unique_ptr<TGeometry> ellipse = layer.GetGeom(layer.Sem()->GetKey(9), false);
  EXPECT_EQ(ellipse->ShapeType, 6);
  EXPECT_EQ(Parts(layer, 9), (std::vector<std::vector<TFPoint>>{{{-1, -1}, {1, 1}}}));
  // Both arcs, the angles on their own line or on the box's: the whole
  // circle, from and to GDAL's ends, every chord within 1 % of the radius.
  for (int arc : {10, 11}) {
    const auto parts = Parts(layer, arc);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_GE(parts[0].size(), 23u);
    for (const TFPoint &p : parts[0])
      EXPECT_NEAR(std::hypot(p.X, p.Y), 1, 1e-12);
    const auto &theirs = ogr[size_t(arc)].Rings[0];
    for (const auto &[a, b] : {std::pair{parts[0].front(), theirs.front()}, std::pair{parts[0].back(), theirs.back()}}) {
      EXPECT_NEAR(a.X, b.X, 1e-12);
      EXPECT_NEAR(a.Y, b.Y, 1e-12);
    }
  }
  // The text stands at the first corner of its box; GDAL gives another point.
  EXPECT_EQ(Parts(layer, 12), (std::vector<std::vector<TFPoint>>{{{0, 1}}}));
  EXPECT_EQ(ogr[12].GeomKind, QStringLiteral("POINT"));
  // The collection is one object without geometry.
  EXPECT_EQ(layer.GetGeom(layer.Sem()->GetKey(15), false)->ShapeType, 0);
  EXPECT_EQ(ogr[15].GeomKind, QStringLiteral("GEOMETRYCOLLECTION"));
}

// ---- hand-made files ----

TEST(MifLayer, ReadingCases) {
  const struct {
    const char *Name;
    QString Mif;
    QString Mid;
    QString Result;
    QStringList Columns;        // names
    std::vector<QStringList> Values; // per column
    std::vector<std::vector<std::vector<TFPoint>>> Shapes;
  } cases[] = {
      {"semicolon delimiter, quoted semicolon", Header("Columns 2\nA Char(5)\nB Integer", ";") + "Point 1 2\n",
       "\"x;y\";5\n", "", {"A", "B"}, {{"x;y"}, {"5"}}, {{{{1, 2}}}}},
      {"TAB delimiter", Header("Columns 2\nA Char(5)\nB Char(5)", "\t") + "Point 1 2\n", "a\tb\n", "",
       {"A", "B"}, {{"a"}, {"b"}}, {{{{1, 2}}}}},
      {"no Delimiter line: TAB, a leading empty field kept",
       "Version 300\nColumns 2\nA Char(5)\nB Integer\nData\nPoint 1 2\nPoint 3 4\n", "\t7\n \"a b\"\t\n", "",
       {"A", "B"}, {{"", "a b"}, {"7", ""}}, {{{{1, 2}}}, {{{3, 4}}}}},
      {"doubled quotes and missing fields", Header("Columns 2\nA Char(9)\nB Char(5)") + "NONE\nNONE\n",
       "\"say \"\"hi\"\" \"\"x\"\"\",\"b\",\"extra\"\n\"only\"\n", "", {"A", "B"},
       {{"say \"hi\" \"x\"", "only"}, {"b", ""}}, {{}, {}}},
      {"names made unique", Header("Columns 4\nName Char(5)\nName Char(5)\nname Char(5)\nA=Cap Char(3)"), "", "",
       {"Name", "Name_", "name__", "A"}, {{}, {}, {}, {}}, {}},
      {"rectangle and multiple polyline",
       Header("Columns 0") + "RECT 0 0 10 5\nPLINE MULTIPLE 2\n3\n0 0\n1 1\n2 2\n2\n5 5\n6 6\n  Pen (1,2,0)\n", "", "", {}, {},
       {{{{0, 0}, {0, 5}, {10, 5}, {10, 0}}}, {{{0, 0}, {1, 1}, {2, 2}}, {{5, 5}, {6, 6}}}}},
      {"region, count on the next line, text string on its line",
       Header("Columns 0") + "Region 1\n4\n0 0\n0 1\n1 1\n0 0\nPline\n2\n1 2\n3 4\nText \"multiple words\"\n7 8 9 10\n"
                             "  Font (\"Arial\",0,0,0)\nText\n\"on its own line\"\n5 6 7 8\n",
       "", "", {}, {}, {{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}, {{{1, 2}, {3, 4}}}, {{{7, 8}}}, {{{5, 6}}}}},
      {"every statement an object: the values stay aligned",
       Header("Columns 1\nA Char(3)") + "Collection 2\n  Region 1\n  3\n  0 0\n  1 1\n  0 0\n  Pen (1,2,0)\n  Pline 2\n  0 0\n  1 1\n"
                                        "Arc 0 0 2 2\n0 90\nMultipoint 2\n1 1\n2 2\nPoint 3 4\n",
       "\"c\"\n\"a\"\n\"m\"\n\"p\"\n", "", {"A"}, {{"c", "a", "m", "p"}}, {}},
      {"no Data line", "Version 300\nColumns 1\nA Char(3)\n", "\"v\"\n", "EOF before data", {"A"}, {{"v"}}, {}},
      {"fewer declarations than announced", "Version 300\nColumns 3\nA Char(3)\n", "", "EOF before data", {"A"}, {{}}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    VGLayerMIF layer;
    ASSERT_EQ(layer.OpenMem(Lines(c.Mif), Lines(c.Mid), QStringLiteral("t.mif")), c.Result);
    QStringList names;
    for (int col = 1; col <= layer.Sem()->ColCnt(false); ++col)
      names << layer.Sem()->ColName(col);
    EXPECT_EQ(names, c.Columns);
    for (size_t col = 0; col < c.Values.size(); ++col)
      if (!c.Values[col].isEmpty()) {
        EXPECT_EQ(Column(layer, int(col) + 1), c.Values[col]) << col;
      }
    if (!c.Shapes.empty()) {
      ASSERT_EQ(layer.Sem()->Count(), int(c.Shapes.size()));
      for (size_t r = 0; r < c.Shapes.size(); ++r)
        EXPECT_EQ(Parts(layer, int(r)), c.Shapes[r]) << r;
    }
  }
}

// A column count past the declarations: the reading is refused as before,
// without taking the objects' lines (the same statement over and over) for
// columns at the Data line; and in a file with no Data line, each repetition
// of a declared name gets one underscore more without trying every shorter
// name again.
TEST(MifLayer, AColumnCountPastTheDeclarations) {
  constexpr int kPens = 1000;
  QString pens;
  for (int i = 0; i < kPens; ++i)
    pens += QStringLiteral("Pen (1,2,0)\n");
  const QString head = QStringLiteral("Version 300\nDelimiter \",\"\nColumns 100000\nA Char(5)\npen Char(5)\n");
  {
    VGLayerMIF layer;
    ASSERT_EQ(layer.OpenMem(Lines(head + "Data\nPoint 1 2\n" + pens), Lines("\"a\",\"b\"\n"), QStringLiteral("t.mif")),
              QStringLiteral("EOF before data"));
    EXPECT_EQ(layer.Sem()->ColCnt(false), 2);
  }
  VGLayerMIF layer;
  ASSERT_EQ(layer.OpenMem(Lines(head + pens), Lines("\"a\"\n"), QStringLiteral("t.mif")), QStringLiteral("EOF before data"));
  TMemTable &sem = *layer.Sem();
  ASSERT_EQ(sem.ColCnt(false), kPens + 2);
  EXPECT_EQ(sem.ColName(1), QStringLiteral("A"));
  EXPECT_EQ(sem.ColName(2), QStringLiteral("pen"));
  // "pen" is taken, letter case ignored: the first "Pen" is "Pen_".
  EXPECT_EQ(sem.ColName(3), QStringLiteral("Pen_"));
  EXPECT_EQ(sem.ColName(kPens + 2), QStringLiteral("Pen") + QString(kPens, QLatin1Char('_')));
}

TEST(MifLayer, DeclaredTypes) {
  VGLayerMIF layer;
  ASSERT_EQ(layer.OpenMem(Lines(Header("Columns 4\nDiam DECIMAL(10,2)\nCode Char(8)\nN Integer\nOk Logical") + "NONE\nNONE\n"),
                          Lines("12.5,\"a\",3,\"T\"\n\"7\",\"b\",\"4\",\"F\"\n"), QStringLiteral("t.mif")),
            QString());
  TMemTable &sem = *layer.Sem();
  EXPECT_EQ(sem.GetType(1), QStringLiteral("FLOAT"));
  EXPECT_EQ(sem.MaxDec(1), 2);
  EXPECT_EQ(sem.GetType(2), QStringLiteral("C"));
  EXPECT_EQ(sem.GetType(3), QStringLiteral("FLOAT"));
  EXPECT_EQ(sem.GetType(4), QStringLiteral("?"));
  EXPECT_EQ(Column(layer, 1), (QStringList{"12.5", "7"}));
  EXPECT_EQ(Column(layer, 3), (QStringList{"3", "4"}));
}

TEST(MifLayer, RefusalsAndFailures) {
  {
    VGLayerMIF layer;
    layer.NewGeom(TGeometry(TFPoint{0, 0}));
    EXPECT_EQ(layer.OpenMem(Lines(Header("Columns 0") + "Point 1 2\n"), Lines(""), QString()),
              QStringLiteral("Layer must be empty"));
  }
  {
    TCancelingProgress cancel;
    SetProgress(&cancel);
    VGLayerMIF layer;
    const QString result = layer.OpenMem(Lines(Header("Columns 0") + "Point 1 2\n"), Lines(""), QString());
    SetProgress(nullptr);
    EXPECT_EQ(result, QStringLiteral("Canceled by user"));
  }
  // Counts beyond the lines left and texts that are no numbers name the file and the line.
  const struct {
    QString Mif;
    const char *Expected;
  } failures[] = {
      {Header("Columns 0") + "PLINE 2147483647\n0 0\n", "строка 6"},
      {Header("Columns 0") + "Region 1\n99999999\n0 0\n", "строка 7"},
      {Header("Columns 0") + "Point 1 2\nPoint x 2\n", "строка 7: координата X"},
      {Header("Columns 0") + "Line 1 2 3\n", "координата Y"},
      {Header("Columns 0") + "Pline 2 pieces\n", "строка 6"},
  };
  for (const auto &f : failures) {
    VGLayerMIF layer;
    try {
      layer.OpenMem(Lines(f.Mif), Lines(""), QStringLiteral("t.mif"));
      ADD_FAILURE() << "read " << f.Mif.toStdString();
    } catch (const ERvError &e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("t.mif")) && e.Message().contains(QString::fromUtf8(f.Expected)))
          << e.Message().toStdString();
    }
  }
  VGLayerMIF layer;
  try {
    layer.OpenMem(Lines(Header("Columns 1\nN Integer") + "NONE\n"), Lines("abc\n"), QStringLiteral("t.mif"));
    ADD_FAILURE() << "a text in an integer column";
  } catch (const ERvError &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("t.mid")) && e.Message().contains(QStringLiteral("строка 1")) &&
                e.Message().contains(QStringLiteral("поле N")))
        << e.Message().toStdString();
  }
}

TEST(MifLayer, DeclaredCharsetDecodesTheTexts) {
  const QByteArray word = QStringLiteral("Труба").toUtf8();
  EXPECT_EQ(MifText(word, "UTF-8"), QStringLiteral("Труба"));
  EXPECT_EQ(MifText("\xD2\xF0\xF3\xE1\xE0", "WindowsCyrillic"), QStringLiteral("Труба"));
  EXPECT_EQ(MifText("\xD2\xF0\xF3\xE1\xE0", ""), QStringLiteral("Труба")); // Windows-1251 by default
  EXPECT_EQ(MifText("caf\xE9", "WindowsLatin1"), QStringLiteral("café"));
  EXPECT_EQ(MifText("\xEF\xBB\xBF" + word, "WindowsCyrillic"), QStringLiteral("Труба")); // the mark wins
}

// ---- writers ----

namespace {

std::unique_ptr<VGLayer> PipeLayer(const QString &Name, double Width, const QStringList &Names) {
  auto l = std::make_unique<VGLayer>(Name, 3);
  l->Sem()->AddCol(QStringLiteral("Name"));
  for (int i = 0; i < Names.size(); ++i) {
    const qint64 id = l->NewGeom(*LineShape({{{0.1 * i, 0.1}, {0.1 * i + Width, 0.3}}}));
    l->Sem()->Put(1, id, Names[i], 0);
  }
  l->Visible = true;
  return l;
}

QStringList ListLines(const TStringList &L) {
  QStringList r;
  for (int i = 0; i < L.Count(); ++i)
    r << L[i];
  return r;
}

} // namespace

TEST(MifWriter, CoordinateSystemByExtent) {
  for (const auto &[width, line] : {std::pair{0.5, QStringLiteral("CoordSys Earth Projection 1, 104")},
                                    std::pair{3.0, QStringLiteral("CoordSys NonEarth Units \"m\" Bounds (0.00, 0.10) (3.00, 0.40)")}}) {
    const std::unique_ptr<VGLayer> l = PipeLayer(QStringLiteral("P"), width, {"a"});
    l->NewGeom(TGeometry(TFPoint{0, 0.4}));
    TStringList mif, mid;
    ASSERT_EQ(ExportLayerMIF(*l, mif, mid), QString());
    EXPECT_EQ(mif[3], line);
  }
}

TEST(MifWriter, LayerStatementsAndValues) {
  VGLayer l(QStringLiteral("Areas"), 5);
  l.Sem()->AddCol(QStringLiteral("Two words"));
  auto g = LineShape({{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, {{1, 1}, {1, 2}, {2, 1}, {1, 1}}});
  g->ShapeType = 5;
  const qint64 id = l.NewGeom(*g);
  l.Sem()->Put(1, id, QStringLiteral("a \"b\"\r\nc"), 0);
  TStringList mif, mid;
  ASSERT_EQ(ExportLayerMIF(l, mif, mid), QString());
  const QStringList lines = ListLines(mif);
  EXPECT_EQ(lines.mid(0, 3), (QStringList{"Version 300", "Charset \"WindowsCyrillic\"", "Delimiter \",\""}));
  EXPECT_EQ(lines.mid(4, 3), (QStringList{"Columns 1", "Two_words Char(8)", "Data"}));
  EXPECT_EQ(lines[7], QStringLiteral("REGION 2"));
  EXPECT_EQ(lines[8], QStringLiteral("5"));
  EXPECT_EQ(lines[9], QStringLiteral("0.00000000000000 0.00000000000000"));
  EXPECT_EQ(lines[14], QStringLiteral("4"));
  EXPECT_EQ(lines.size(), 19);
  EXPECT_EQ(ListLines(mid), QStringList{"\"a \"\"b\"\"  c\""});
  // Our reader gives the values and the rings back.
  VGLayerMIF again;
  ASSERT_EQ(again.OpenMem(mif, mid, QStringLiteral("t.mif")), QString());
  EXPECT_EQ(Column(again, 1), QStringList{"a \"b\"  c"});
  EXPECT_EQ(Parts(again, 0), PartsOf(*g));
}

TEST(MifWriter, SelectionAndUnsupportedShapes) {
  const std::unique_ptr<VGLayer> l = PipeLayer(QStringLiteral("P"), 1, {"a", "b", "c"});
  l->AddMask(l->Sem()->GetKey(1), 0x20);
  TStringList mif, mid;
  ASSERT_EQ(ExportLayerMIF(*l, mif, mid), QString());
  EXPECT_EQ(ListLines(mid), QStringList{"\"b\""});
  auto odd = LineShape({{{0, 0}, {1, 1}}});
  odd->ShapeType = 4; // a shape type no writer knows
  l->NewGeom(*odd);
  l->RemMask(l->Sem()->GetKey(1), 0x20);
  TStringList mif2, mid2;
  EXPECT_EQ(ExportLayerMIF(*l, mif2, mid2), QStringLiteral("Unsupported shape type"));
  EXPECT_EQ(mid2.Count(), 3);
}

TEST(MifWriter, GdalReadsTheLayerExport) {
  const std::unique_ptr<VGLayer> l = PipeLayer(QStringLiteral("P"), 1, {"Труба 1", "Труба \"2\""});
  TStringList mif, mid;
  ASSERT_EQ(ExportLayerMIF(*l, mif, mid), QString());
  const QString path = TestOutDir() + QStringLiteral("/pipes.mif");
  mif.SaveToFile(path);
  mid.SaveToFile(TestOutDir() + QStringLiteral("/pipes.mid"));
  EXPECT_EQ(CompareWithOgr(*l, OgrInfo(path), TOgrText::Utf8), QString());
}

TEST(MifWriter, RenderExportCombinesTheVisibleLayers) {
  const std::unique_ptr<VGLayer> a = PipeLayer(QStringLiteral("Model\x08" "A=A"), 0.5, {"1234567", "x"});
  const std::unique_ptr<VGLayer> b = PipeLayer(QStringLiteral("Model\x08" "B=B"), 0.5, {"123456789012"});
  b->Sem()->AddCol(QStringLiteral("Diam"));
  b->Sem()->Put(2, b->Sem()->GetKey(0), QStringLiteral("100"), 0);
  const std::unique_ptr<VGLayer> hidden = PipeLayer(QStringLiteral("Model\x08" "H=H"), 0.5, {"hidden"});
  hidden->Sem()->AddCol(QStringLiteral("Secret"));
  hidden->Visible = false;
  TStringList layers;
  for (VGLayer *l : {a.get(), hidden.get(), b.get()})
    layers.AddObject(l->Name + QLatin1Char('=') + l->Caption, l);
  const QString path = TestOutDir() + QStringLiteral("/all.mif");
  ExportRenderMIF(path, layers);
  TStringList mif, mid;
  mif.LoadFromFile(path);
  mid.LoadFromFile(TestOutDir() + QStringLiteral("/all.mid"));
  EXPECT_EQ(ListLines(mif).mid(3, 5),
            (QStringList{"CoordSys Earth Projection 1, 104", "Columns 2", "Name=Name Char(12)", "Diam=Diam Char(3)", "Data"}));
  EXPECT_EQ(ListLines(mid), (QStringList{"\"1234567\",\"\"", "\"x\",\"\"", "\"123456789012\",\"100\""}));
  // GDAL reads three objects with the coordinates as written.
  const std::vector<TOgrFeature> ogr = OgrInfo(path);
  ASSERT_EQ(ogr.size(), 3u);
  EXPECT_EQ(CompareRings(PartsOf(*b->GetGeom(b->Sem()->GetKey(0), false)), ogr[2].Rings), QString());
  EXPECT_EQ(ogr[2].Values.at(QStringLiteral("Diam=Diam")), QByteArray("100"));
  // So does our reader, with the declared names made unique on their part before "=".
  VGLayerMIF again;
  ASSERT_EQ(again.Open(path), QString());
  EXPECT_EQ(again.Sem()->Count(), 3);
  EXPECT_EQ(Column(again, 1), (QStringList{"1234567", "x", "123456789012"}));

  // An object without geometry stops the export, and no file is written.
  a->NewGeom(TGeometry(0, nullptr, 0));
  const QString other = TestOutDir() + QStringLiteral("/none.mif");
  try {
    ExportRenderMIF(other, layers);
    ADD_FAILURE() << "exported an object without geometry";
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ERR_unsup_shape"));
  }
  EXPECT_FALSE(QFile::exists(other));
}

TEST(MifWriter, DeclaredColumnsStayOneWord) {
  // White space, commas, parentheses and quotes in a column line split its
  // declaration: GDAL then refuses the whole file. Captions of model columns
  // hold blanks and commas as a rule.
  const std::unique_ptr<VGLayer> l = PipeLayer(QStringLiteral("Model\x08" "A=A"), 0.5, {"x"});
  l->Sem()->AddCol(QStringLiteral("D=Диаметр трубы, мм"));
  l->Sem()->AddCol(QStringLiteral("Q=Расход (\"л/с\")\tфакт"));
  l->Sem()->Put(2, l->Sem()->GetKey(0), QStringLiteral("100"), 0);
  l->Sem()->Put(3, l->Sem()->GetKey(0), QStringLiteral("2.5"), 0);
  TStringList layers;
  layers.AddObject(l->Name + QLatin1Char('=') + l->Caption, l.get());
  const QString all = TestOutDir() + QStringLiteral("/all.mif");
  ExportRenderMIF(all, layers);
  TStringList mif;
  mif.LoadFromFile(all);
  EXPECT_EQ(ListLines(mif).mid(5, 3), (QStringList{"Name=Name Char(1)", "D=Диаметр_трубы__мм Char(3)", "Q=Расход___л/с___факт Char(3)"}));
  const std::vector<TOgrFeature> ogr = OgrInfo(all);
  ASSERT_EQ(ogr.size(), 1u);
  EXPECT_EQ(ogr[0].Values.at(QString::fromLatin1(QStringLiteral("D=Диаметр_трубы__мм").toUtf8())), QByteArray("100"));
  VGLayerMIF again;
  ASSERT_EQ(again.Open(all), QString());
  EXPECT_EQ(again.Sem()->ColCapt(2), QStringLiteral("Диаметр_трубы__мм"));
  EXPECT_EQ(again.Sem()->GetType(2), again.Sem()->GetType(1)); // a text column like the others
  EXPECT_EQ(Column(again, 3), QStringList{"2.5"});

  // The layer writer declares bare names the same way.
  VGLayer named(QStringLiteral("N"), 1);
  named.Sem()->AddCol(QStringLiteral("Расход, л/с"));
  named.Sem()->Put(1, named.NewGeom(TGeometry(TFPoint{0.1, 0.2})), QStringLiteral("7"), 0);
  TStringList lmif, lmid;
  ASSERT_EQ(ExportLayerMIF(named, lmif, lmid), QString());
  EXPECT_EQ(lmif[5], QStringLiteral("Расход__л/с Char(1)"));
  const QString one = TestOutDir() + QStringLiteral("/one.mif");
  lmif.SaveToFile(one);
  lmid.SaveToFile(TestOutDir() + QStringLiteral("/one.mid"));
  ASSERT_EQ(OgrInfo(one).size(), 1u);
}
