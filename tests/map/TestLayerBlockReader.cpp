// Layer blocks of the project file read into layers: cells, shapes, ties,
// object references, kinds and the undo state around a load.

#include "MapTestKit.h"

#include "geo/ColorLegend.h"

#include "FailureText.h"
#include "map/KeptLayerBlock.h"

#include <QDir>

#include <limits>

using namespace MapTest;

namespace {

// Sewage models: their completion only adds layers and columns, so the blocks read stay as they are.
QStringList Header(const QString &Projection = QStringLiteral("0")) {
  // Elements 1 and 2 are replaced by index, so WaterHeader() must give at least three lines with
  // the type and projection in those places. Projection is passed as the text to write, for
  // example "512".
  QStringList l = WaterHeader();
  l[1] = QStringLiteral("Type=Sewage");
  l[2] = QStringLiteral("Projection=") + Projection;
  return l;
}

// The text goes in as the field after the last declared column of an object line; for a tied line,
// the text of Ties() follows it directly with no tab between.
QString Hex(const TGeometry &G) { return QString::fromLatin1(G.ExportToStr()); }

// The geometry is emptied of points and parts first, so AddPart supplies its single part and the
// counts written out match Points.
QString Line(const std::vector<TFPoint> &Points) {
  TGeometry g(3, nullptr, 0);
  g.SetPointCnt(0);
  g.SetPartCnt(0);
  g.AddPart(Points.data(), int(Points.size()));
  return Hex(g);
}

// The tie block of a geometry text: keys and ids of both ends, little-endian.
QString Ties(quint64 FKey, qint64 FID, quint64 LKey, qint64 LID) {
  // Each value gives 16 uppercase hex digits, low byte first, so the whole block is 64 characters.
  // Key 0x10 becomes "1000000000000000" here, while the Addr= parameter of a block writes the same
  // key high digit first, as "0000000000000010". A pair of zeros stands for an end without a tie.
  QString s;
  // The order of the four values is the stored order: first-end key and id, then last-end key and
  // id. Swapping them would tie the wrong ends.
  for (quint64 v : {FKey, quint64(FID), LKey, quint64(LID)})
    for (int b = 0; b < 8; ++b)
      s += QStringLiteral("%1").arg((v >> (8 * b)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
  return s;
}

// Holds just the first line of the block, so each test appends the object lines it needs. Its key
// 0x10 is the one that Ties() calls and reference texts in the tests below point at; changing it
// breaks them.
const QString kJunctions = Head(Full("Model", "Junction"), QStringLiteral("Узлы"), {"Addr=0000000000000010"}) +
                           QStringLiteral("\tName=Имя");

// GoogleTest builds a new fixture object for each test, so M starts fresh every time, but a test
// that loads more than once reuses the same model.
class LayerBlocks : public TModelFixture {
protected:
  TAlphaRender M;
};

} // namespace

// Object 1 stops before column C and has no shape, object 2 is complete, and object 3 carries
// multi-item cells. None of this counts as an error, so Load must return an empty text.
TEST_F(LayerBlocks, ShortObjectLinesLeaveCellsEmptyAndShapesEmpty) {
  const QStringList lines = Header() << QString()
                                     << Head(Full("Model", "Well"), QStringLiteral("Колодцы")) +
                                            QStringLiteral("\tA=А\tB=Б\tC=В")
                                     << QStringLiteral("1\tx\ty") << QStringLiteral("2\ta\tb\tc\t") + Hex(TGeometry(TFPoint{1, 2}))
                                     << QStringLiteral("3\ta") + Item + QStringLiteral("b") + Item + QStringLiteral("\t") + Item;
  EXPECT_EQ(Load(M, lines), QString());
  VGLayer *w = M.GetLayer(Full("Model", "Well"));
  ASSERT_NE(w, nullptr);
  TMemTable *s = w->Sem();
  // Get takes the column first and the object id second. A, B and C are columns 1, 2 and 3, so
  // this reads B of object 1.
  EXPECT_EQ(s->Get(2, 1, -1), QStringLiteral("y"));
  EXPECT_EQ(s->Get(3, 1, -1), QString());
  // Each U+001A in the file ends an item and becomes a CR LF in the cell, the last one included,
  // so two items give two line ends.
  EXPECT_EQ(s->Get(1, 3, -1), QStringLiteral("a\r\nb\r\n"));
  EXPECT_EQ(s->Get(2, 3, -1), QString()); // a lone U+001A is one empty item
  const std::unique_ptr<TGeometry> none = w->GetGeom(1, true);
  ASSERT_NE(none, nullptr); // every object of a layer with shapes has one ...
  EXPECT_EQ(none->ShapeType, 0);
  EXPECT_EQ(none->PointCnt(), 0); // ... if only an empty one
  EXPECT_EQ(w->FirstPoint(2).Y, 2);
  EXPECT_EQ(w->DefaultShapeType, 1);
  EXPECT_FALSE(w->Visible); // until stored settings say otherwise
  EXPECT_EQ(w->Projection, 0);
}

// Object 2 has a shape text that is not hexadecimal and object 3 one cut to 40 characters. Object
// 4 has an empty shape field, which is not damage and must stay out of the count. Such damage goes
// to the warnings and leaves the text returned by Load empty.
TEST_F(LayerBlocks, DamagedShapesAreReportedAndTheObjectsKept) {
  const QStringList lines = Header() << QString()
                                     << Head(Full("Model", "Well"), QStringLiteral("Колодцы")) + QStringLiteral("\tName=Имя")
                                     << QStringLiteral("1\ta\t") + Hex(TGeometry(TFPoint{1, 2}))
                                     << QStringLiteral("2\tb\tZZ01")
                                     << QStringLiteral("3\tc\t") + Hex(TGeometry(TFPoint{3, 4})).left(40) // cut short
                                     << QStringLiteral("4\td\t");
  EXPECT_EQ(Load(M, lines), QString());
  VGLayer *w = M.GetLayer(Full("Model", "Well"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Sem()->Count(), 4);
  EXPECT_EQ(w->Sem()->Get(1, 3, -1), QStringLiteral("c"));
  EXPECT_EQ(w->GetGeom(2, false)->PointCnt(), 0);
  EXPECT_EQ(w->GetGeom(3, false)->PointCnt(), 0);
  // Both failures share one message, so they fold into one line that lists the places and then the
  // total of 2.
  EXPECT_EQ(OwnWarnings(M), QStringList{QStringLiteral("Не прочитана геометрия объекта. Слой \"Колодцы\": "
                                                             "объект 2, объект 3 (всего: 2)")});
}

// Found by fuzzing the project reader: a shape with a NaN coordinate was
// read, and every GetGeom of it asked "Ошибка EXTENT". It is reported with
// its reason and the object kept with an empty shape.
TEST_F(LayerBlocks, ShapesWithNonFiniteCoordinatesAreRefused) {
  const QStringList lines = Header() << QString()
                                     << Head(Full("Model", "Well"), QStringLiteral("Колодцы")) + QStringLiteral("\tName=Имя")
                                     << QStringLiteral("1\ta\t") + Hex(TGeometry(TFPoint{1, 2}))
                                     << QStringLiteral("2\tb\t") +
                                            Hex(TGeometry(TFPoint{std::numeric_limits<double>::quiet_NaN(), 4}));
  EXPECT_EQ(Load(M, lines), QString());
  VGLayer *w = M.GetLayer(Full("Model", "Well"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Sem()->Count(), 2);
  EXPECT_EQ(w->GetGeom(2, false)->PointCnt(), 0);
  // The reason follows the place after a colon, and a warning that occurred once carries no total.
  EXPECT_EQ(OwnWarnings(M), QStringList{QStringLiteral("Не прочитана геометрия объекта. Слой \"Колодцы\": "
                                                             "объект 2: Координата геометрии не является конечным "
                                                             "числом")});
}

// Three pipes cover a good tie, an unknown layer key and an unknown node id. A failed tie is
// reported in the text that Load returns, unlike damaged shapes, and the pipe itself is kept with
// its stored geometry.
TEST_F(LayerBlocks, TiesAreMadeToNodesOfEarlierBlocks) {
  const QStringList lines =
      Header() << QString() << kJunctions << QStringLiteral("1\tJ1\t") + Hex(TGeometry(TFPoint{0, 0}))
               << QStringLiteral("2\tJ2\t") + Hex(TGeometry(TFPoint{100, 0})) << QString()
               << Head(Full("Model", "Pipe"), QStringLiteral("Трубы"), {"Addr=0000000000000020"}) + QStringLiteral("\tName=Имя")
               // Tied at the first end only; the stored first vertex lies a little off the node.
               << QStringLiteral("5\tP1\t") + Line({{0.25, 0}, {50, 50}}) + Ties(0x10, 1, 0, 0)
               // The last end names a layer key that the file does not hold.
               << QStringLiteral("6\tP2\t") + Line({{100, 0}, {70, 70}}) + Ties(0x10, 2, 0xDEAD, 1)
               // A node id the layer lacks.
               << QStringLiteral("7\tP3\t") + Line({{100, 0}, {80, 80}}) + Ties(0x10, 99, 0, 0);
  // Object 5 is absent from the text because its last end is stored as zeros, which means no tie
  // rather than a broken one.
  EXPECT_EQ(Load(M, lines), QStringLiteral("Ошибка загрузки слоя Трубы. Сбой установки связи объекта 6\r\n"
                                           ". Сбой установки связи объекта 7\r\n"));
  VGLayer *j = M.GetLayer(Full("Model", "Junction"));
  VGLayer *p = M.GetLayer(Full("Model", "Pipe"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->MasterFLayer(5), j);
  EXPECT_EQ(p->MasterFID(5), 1);
  EXPECT_EQ(p->MasterLLayer(5), nullptr);
  EXPECT_EQ(p->FirstPoint(5).X, 0); // moved onto the node
  // The first end of pipe 6 names an existing node, yet it is left untied as well: a failure at
  // one end drops the ties of both.
  EXPECT_EQ(p->MasterFLayer(6), nullptr); // untied, as stored
  EXPECT_EQ(p->FirstPoint(6).X, 100);
  EXPECT_EQ(p->LastPoint(6).Y, 70);
  EXPECT_EQ(p->MasterFLayer(7), nullptr);
  // Moving the node has to move the pipe end too, which shows that the loaded tie works and is
  // more than a stored id.
  j->SetGeom(1, TGeometry(TFPoint{-5, -5}));
  EXPECT_EQ(p->FirstPoint(5).X, -5);
}

// A reference is 32 hex digits, the layer key in the first 16 and the object id in the last 16.
// The four texts cover an existing object, an object the layer lacks (0x63 is id 99), a layer
// whose block comes later in the file, and a key that no block has.
TEST_F(LayerBlocks, ObjectReferencesAreTranslatedToTheLoadedLayers) {
  const QString toJ1 = QStringLiteral("00000000000000100000000000000001");
  const QString toMissing = QStringLiteral("00000000000000100000000000000063");
  const QString toLater = QStringLiteral("00000000000000300000000000000001");
  const QString toNowhere = QStringLiteral("00000000000000500000000000000001");
  const QStringList lines =
      Header() << QString() << kJunctions << QStringLiteral("1\tJ1\t") + Hex(TGeometry(TFPoint{0, 0})) << QString()
               << Head(Full("Model", "Label"), QStringLiteral("Метки")) + QStringLiteral("\tObj=Объект") + Item + "Type=OBJ"
               << QStringLiteral("8\t") + toJ1 + Item + toMissing << QStringLiteral("9\t") + toLater + Item + toNowhere
               << QStringLiteral("10\t") + toMissing << QString()
               << Head(Full("Model", "Later"), QStringLiteral("Позже"), {"Addr=0000000000000030"}) + QStringLiteral("\tName=Имя")
               << QStringLiteral("1\tx");
  EXPECT_EQ(Load(M, lines), QString());
  VGLayer *labels = M.GetLayer(Full("Model", "Label"));
  ASSERT_NE(labels, nullptr);
  TMemTable *s = labels->Sem();
  // The expected text is built from the loaded layer, because a stored key is replaced by that of
  // the layer in memory and toJ1 need not match it.
  const QString live = TAlphaRender::EncodeObj(M.GetLayer(Full("Model", "Junction")), 1);
  // The reference to the missing object is blanked but its item stays, so the cell still has two
  // line ends and later items would keep their positions.
  EXPECT_EQ(s->Get(1, 8, -1), live + QStringLiteral("\r\n\r\n"));
  // A block further down the file is read by then; a key the file lacks stays as written.
  EXPECT_EQ(s->Get(1, 9, -1), TAlphaRender::EncodeObj(M.GetLayer(Full("Model", "Later")), 1) + QStringLiteral("\r\n") +
                                  toNowhere + QStringLiteral("\r\n"));
  // Here the missing reference was the entire cell, without an item separator, so nothing remains,
  // not even a line end.
  EXPECT_EQ(s->Get(1, 10, -1), QString());
  EXPECT_TRUE(s->Translated);
  // The warnings give row positions counted from 0, not object ids: objects 8, 9 and 10 are rows
  // 0, 1 and 2. A missing object in a known layer and an unknown layer key have separate messages.
  EXPECT_EQ(OwnWarnings(M),
            (QStringList{QStringLiteral("Ссылка на отсутствующий объект удалена. Слой \"Метки\": запись 0, запись 2 (всего: 2)"),
                         QStringLiteral("Некорректная ссылка. Слой \"Метки\": запись 1")}));
}

// Covers the parameters that stand on the first line of a block. The model has projection 512, so
// a layer that took the default can be told from one that states its own.
TEST_F(LayerBlocks, KindsAndDefaultsOfLine1) {
  const QStringList lines =
      Header(QStringLiteral("512")) << QString() << Head(Full("Model", "Shp"), QStringLiteral("Из файла"), {"Type=VGLayerSHP", "Projection=0"})
                                    << QString() << Head(Full("Model", "Plain"), QStringLiteral("Простой"))
                                    << QString()
                                    << Head(Full("Model", "Tab"), QStringLiteral("Таблица"),
                                            {"Edit=" + Full("Edit", "Tab"), "NOGEOM", "OnErase=ReinitDevs", "Draw=Nothing"})
                                    << QString()
                                    << Head(Full("Legend", "CModel") + Sep + "Tab", QStringLiteral("Легенда"),
                                            {"Addr=0000000000000040", "Type=TVGColorLegend", "Projection=0", "Edit=",
                                             "OnErase="});
  EXPECT_EQ(Load(M, lines), QString());
  VGLayer *shp = M.GetLayer(Full("Model", "Shp"));
  ASSERT_NE(shp, nullptr);
  // The stored kind VGLayerSHP is read as a plain VGLayer. Its explicit Projection=0 must survive
  // as a real value and not be taken for an absent one, which would give 512.
  EXPECT_EQ(shp->ClassName(), QStringLiteral("VGLayer"));
  EXPECT_EQ(shp->Projection, 0);
  EXPECT_EQ(M.GetLayer(Full("Model", "Plain"))->Projection, 512); // the model's
  VGLayer *tab = M.GetLayer(Full("Model", "Tab"));
  EXPECT_TRUE(tab->NoGeom);
  EXPECT_EQ(tab->Editor, Full("Edit", "Tab"));
  EXPECT_EQ(tab->OnErase, QStringLiteral("ReinitDevs"));
  EXPECT_EQ(tab->CustomDrawMethod, QStringLiteral("Nothing"));
  // The Draw= parameter fills in the method name but does not switch custom drawing on.
  EXPECT_FALSE(tab->CustomDraw);
  VGLayerBase *legend = nullptr;
  ASSERT_TRUE(M.GetLayer(Full("Legend", "CModel") + Sep + "Tab", legend));
  EXPECT_NE(dynamic_cast<TVGColorLegend *>(legend), nullptr);
  EXPECT_EQ(legend->Caption, QStringLiteral("Легенда"));
  // Written back as read, with its own key.
  const QStringList saved = Save(M);
  // QStringList::indexOf needs the expression to match the whole string, hence the trailing ".*".
  // The line cannot be looked up by its full text yet, since its key is known only from the loaded
  // layer.
  const qsizetype at = saved.indexOf(QRegularExpression(QStringLiteral("^Legend\x08.*")));
  ASSERT_GE(at, 0);
  // Addr= carries the handle of the layer in memory as 16 uppercase hex digits, not the 0x40 that
  // was read. The empty Edit= and OnErase= must be written too, in the order they had.
  EXPECT_EQ(saved[at], Head(Full("Legend", "CModel") + Sep + "Tab", QStringLiteral("Легенда"),
                            {"Addr=" + QStringLiteral("%1").arg(legend->Handle(), 16, 16, QLatin1Char('0')).toUpper(),
                             "Type=TVGColorLegend", "Projection=0", "Edit=", "OnErase="}));
  // value() gives an empty string past the end of the list, so this also holds when the legend is
  // the last line saved.
  EXPECT_EQ(saved.value(at + 1), QString()); // no object lines
}

// In memory a cell of a FILE column holds the absolute path; the relative form exists only in the
// file and is worked out again on each save. An empty cell stays empty and is not turned into the
// project folder.
TEST_F(LayerBlocks, FilePathsAreRelativeToTheProjectFolder) {
  // Kept to check that resolving the paths leaves the current directory of the process as it was.
  const QString cwd = QDir::currentPath();
  QStringList lines = Header() << QString()
                               << Head(Full("Model", "Doc"), QStringLiteral("Документы")) +
                                      QStringLiteral("\tPath=Файл") + Item + "Type=FILE"
                               << QStringLiteral("1\t..\\maps\\plan.png") << QStringLiteral("2\tsame.txt")
                               << QStringLiteral("3\t");
  // Paths in the Windows absolute forms name no file of this system: kept as written.
  const QStringList windows = {QStringLiteral("D:\\Архив\\район3.pdf"), QStringLiteral("D:/Архив/район3.pdf"),
                               QStringLiteral("\\\\server\\share\\паспорт.pdf"), QStringLiteral("//server/share/a.pdf"),
                               QStringLiteral("\\Архив\\корень.pdf"), QStringLiteral("d:план.pdf")};
  // The ids run from 10 to 15, clear of the three objects above, and the later checks find each
  // path again by 10 + i.
  for (qsizetype i = 0; i < windows.size(); ++i)
    lines << QStringLiteral("%1\t").arg(10 + i) + windows[i];
  EXPECT_EQ(Load(M, lines, QStringLiteral("/data/projects/city/")), QString());
  EXPECT_EQ(QDir::currentPath(), cwd);
  TMemTable *s = M.GetLayer(Full("Model", "Doc"))->Sem();
  // The folder /data/projects/city/ joined with ..\maps\plan.png gives this path.
  // fromNativeSeparators lets the same comparison hold on Windows, where the cell may use
  // backslashes.
  EXPECT_EQ(QDir::fromNativeSeparators(s->Get(1, 1, -1)), QStringLiteral("/data/projects/maps/plan.png"));
  EXPECT_EQ(QDir::fromNativeSeparators(s->Get(1, 2, -1)), QStringLiteral("/data/projects/city/same.txt"));
  EXPECT_EQ(s->Get(1, 3, -1), QString());
  const QStringList saved = Save(M, nullptr, QStringLiteral("/data/projects/city/"));
  EXPECT_TRUE(saved.contains(QStringLiteral("1\t..\\maps\\plan.png")));
  EXPECT_TRUE(saved.contains(QStringLiteral("2\tsame.txt")));
  // With another target folder the same cell gets a new relative path: from /data/other/ it goes
  // up one level and down into projects\city.
  const QStringList elsewhere = Save(M, nullptr, QStringLiteral("/data/other/"));
  EXPECT_TRUE(elsewhere.contains(QStringLiteral("2\t..\\projects\\city\\same.txt")));
  for (qsizetype i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(s->Get(1, 10 + i, -1), windows[i]);
    for (const QStringList *file : {&saved, &elsewhere})
      EXPECT_TRUE(file->contains(QStringLiteral("%1\t").arg(10 + i) + windows[i])) << windows[i].toStdString();
  }
}

// PKTable= on a column names the master table it links to. The three loads cover a column of the
// wrong type, a missing master table, and a layer in the "Table" group. The last load has no
// curves block either, so it would fail like the second if the link were attempted.
TEST_F(LayerBlocks, MasterTablesOfTheModelLayers) {
  const QString pumps = Head(Full("Model", "Pump"), QStringLiteral("Насосы")) + QStringLiteral("\tCurve=Кривая") +
                        Item + "Type=C" + Item + "PKTable=" + Full("Table", "QHCurve");
  const QString curves = Head(Full("Table", "QHCurve"), QStringLiteral("Кривые")) + QStringLiteral("\tName=Имя");
  // A link on a column that is not of type N is refused at once, and reading goes on.
  EXPECT_EQ(Load(M, Header() << QString() << curves << QStringLiteral("1\tQ1") << QString() << pumps
                             << QStringLiteral("1\t")),
            QString());
  ASSERT_NE(M.GetLayer(Full("Model", "Pump")), nullptr);
  // The refused link is a warning only: Load returns an empty text and the Pump layer is there.
  EXPECT_EQ(OwnWarnings(M),
            QStringList{QStringLiteral("Слой Насосы, ошибка  установки мастер-таблицы для поля Curve\r\n"
                                       "Тип FK-поля должен быть целочисленным")});
  // A master table that does not exist fails the load after the layers are read.
  EXPECT_EQ(FailureOf([&] { Load(M, Header() << QString() << pumps << QStringLiteral("1\t")); }),
            QStringLiteral("Не найдена мастер-таблица Table#QHCurve для подчиненной Model#Pump"));
  EXPECT_NE(M.GetLayer(Full("Model", "Pump")), nullptr);
  // A link of a layer outside the model is not made by the load.
  EXPECT_EQ(Load(M, Header() << QString() << QString(pumps).replace(Full("Model", "Pump"), Full("Table", "Pump"))
                             << QStringLiteral("1\t")),
            QString());
}

// Both states are tried because a load that simply switched the history on or off at its end would
// pass with one of them. The loop ends with the history enabled for the part that follows.
TEST_F(LayerBlocks, TheUndoHistoryIsLeftAsTheUserSetIt) {
  const QStringList lines = Header() << QString() << kJunctions << QStringLiteral("1\tJ1");
  for (bool enabled : {false, true}) {
    History->SetEnabled(enabled);
    EXPECT_EQ(Load(M, lines), QString());
    EXPECT_EQ(History->Enabled(), enabled);
  }
  // A second model read for a comparison leaves the edited model's history alone.
  History->StartTransaction(QStringLiteral("правка"));
  // A bracket without edits still leaves an undo step here, which gives the second load something
  // it could wrongly clear.
  History->StopTransaction(QStringLiteral("правка"));
  TAlphaRender other(TAlphaRender::TRole::Temporary);
  EXPECT_EQ(Load(other, lines), QString());
  EXPECT_TRUE(History->CanUndo());
  EXPECT_NE(other.GetLayer(Full("Model", "Junction")), nullptr);
}
