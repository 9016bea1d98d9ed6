// Blocks of layer kinds kept as text: the names and captions they go by, which
// are those their layer classes give, and so the groups they land in.

#include "MapTestKit.h"

#include "map/KeptLayerBlock.h"

#include "geo/formats/pic/PictureLayer.h"
#include "geo/formats/sheets/SheetFolderLayer.h"
#include "geo/formats/wms/WmsLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include "TestData.h"

#include <QDir>
#include <QImage>

using namespace MapTest;

namespace {

struct TKeptCase {
  const char *Type;
  QStringList Lines;
  QString Name, Caption;
  const char *Group;
};

class KeptBlocks : public TModelFixture {};

} // namespace

TEST_F(KeptBlocks, GoByTheNamesOfTheirLayerClasses) {
  const QString type = QString(Item) + QStringLiteral("Type=");
  const TKeptCase cases[] = {
      // Web maps by caption, without the group their line 1 carries.
      {"VGLayerWMS", {Full("Satellite", "Схема OSM") + type + "VGLayerWMS", "URL=http://wms.example"},
       QStringLiteral("Схема OSM"), QStringLiteral("Схема OSM"), "Satellite"},
      // A tile server shows only the last part of a name that still holds a group.
      {"VGLayerWMTS", {Full("Satellite", "Model") + Sep + "Карта" + type + "VGLayerWMTS"},
       QStringLiteral("Model") + Sep + "Карта", QStringLiteral("Карта"), "Satellite"},
      // A tile folder by its path.
      {"VGTileLayer", {Full("Raster", "D:\\Листы\\") + type + "VGTileLayer", "Opacity=255"},
       QStringLiteral("D:\\Листы\\"), QStringLiteral("D:\\Листы\\"), "Raster"},
      // A picture by its file: it has no group in its name and lands in "Background".
      {"VGLayerPic", {Full("Raster", "plan.png") + "=План" + type + "VGLayerPic", "Filename=C:\\plan.png", "Opacity=1"},
       QStringLiteral("C:\\plan.png"), QStringLiteral("C:\\plan.png"), "Background"},
      // A picture block without its file line keeps the names of line 1.
      {"VGLayerPic", {Full("Raster", "plan.png") + "=План" + type + "VGLayerPic"}, Full("Raster", "plan.png"),
       QStringLiteral("План"), "Raster"},
      // A legend by its full name, with the caption after "=".
      {"TVGColorLegend", {Full("Legend", "CModel") + Sep + "Pipe=Легенда" + type + "TVGColorLegend"},
       Full("Legend", "CModel") + Sep + "Pipe", QStringLiteral("Легенда"), "Legend"},
  };
  for (const TKeptCase &c : cases) {
    SCOPED_TRACE(c.Lines.first().toStdString());
    TAlphaRender m;
    m.LoadGroups(StandardGroups());
    auto *kept = new VGKeptBlock(QString::fromLatin1(c.Type), c.Lines);
    ASSERT_TRUE(m.Add(kept));
    EXPECT_EQ(kept->Name, c.Name);
    EXPECT_EQ(kept->Caption, c.Caption);
    EXPECT_EQ(m.GetHierarhyLayer(m.GroupList().IndexOfName(QString::fromLatin1(c.Group)), 0), kept);
    EXPECT_EQ(kept->BlockLines(), c.Lines); // written back as read
  }
}

// A picture block whose file opens becomes a picture layer, placed by the
// block's texts, and is written back as the same block.
TEST_F(KeptBlocks, PictureBlockLoadsAsAPictureLayerAndSavesBack) {
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString file = TestOutDir() + QStringLiteral("/plan.png");
  ASSERT_TRUE(image.save(file));
  const QStringList block = {QStringLiteral("Raster") + Sep + file + QLatin1Char('=') + file + Item +
                                 QStringLiteral("Type=VGLayerPic"),
                             QStringLiteral("Filename=") + file,
                             QStringLiteral("Opacity=128"),
                             QStringLiteral("Visible=-1"),
                             QStringLiteral("MinScale="),
                             QStringLiteral("MaxScale=500"),
                             QStringLiteral("MinX=100"),
                             QStringLiteral("MinY=200"),
                             QStringLiteral("MaxX=140.5"),
                             QStringLiteral("MaxY=220")};
  QStringList lines = {QStringLiteral("Version=") + ProgramVersionText(), QStringLiteral("Type=Sewage"), QString()};
  for (const QString &g : StandardGroups())
    lines << g;
  lines << QString() << QString() << block;
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());
  EXPECT_TRUE(OwnWarnings(m).isEmpty());
  auto *pic = dynamic_cast<VGLayerPic *>(m.GetHierarhyLayer(m.GroupList().IndexOfName(QStringLiteral("Background")), 0));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->PicSize(), QSize(20, 10));
  EXPECT_EQ(pic->Extent(), (TFExtent{100, 200, 140.5, 220}));
  EXPECT_EQ(pic->Opacity, 128);
  const QStringList saved = Save(m);
  const qsizetype at = saved.indexOf(block.first());
  ASSERT_GE(at, 0);
  EXPECT_EQ(saved.mid(at, block.size()), block);
}

// A tile folder block whose folder holds sheets becomes a map-sheet layer in
// "Raster" and is written back as the same block; a folder without sheets
// keeps the block as text.
TEST_F(KeptBlocks, TileFolderBlockLoadsAsASheetLayerAndSavesBack) {
  const QString folder = TestOutDir() + QStringLiteral("/sheets/");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  QImage sheet(8, 8, QImage::Format_RGB32);
  sheet.fill(Qt::red);
  ASSERT_TRUE(sheet.save(folder + QStringLiteral("X1Y2.jpg")));
  const QStringList block = {QStringLiteral("Raster") + Sep + folder + Item + QStringLiteral("Type=VGTileLayer"),
                             QStringLiteral("Opacity=200"),   QStringLiteral("Visible=-1"),
                             QStringLiteral("MinScale="),     QStringLiteral("MaxScale="),
                             QStringLiteral("MinX=10"),       QStringLiteral("MinY="),
                             QStringLiteral("MaxX=20"),       QStringLiteral("MaxY=")};
  const QString missing = TestOutDir() + QStringLiteral("/nowhere/");
  const QStringList keptBlock = {QStringLiteral("Raster") + Sep + missing + Item + QStringLiteral("Type=VGTileLayer"),
                                 QStringLiteral("Opacity=1")};
  QStringList lines = {QStringLiteral("Version=") + ProgramVersionText(), QStringLiteral("Type=Sewage"), QString()};
  for (const QString &g : StandardGroups())
    lines << g;
  lines << QString() << QString() << block << QString() << keptBlock;
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());
  EXPECT_EQ(OwnWarnings(m).size(), 1); // the folder without sheets
  const int raster = m.GroupList().IndexOfName(QStringLiteral("Raster"));
  auto *tiles = dynamic_cast<VGTileLayer *>(m.GetHierarhyLayer(raster, 0));
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->Extent(), (TFExtent{10, 2, 20, 3}));
  EXPECT_EQ(tiles->Opacity, 200);
  EXPECT_NE(dynamic_cast<VGKeptBlock *>(m.GetHierarhyLayer(raster, 1)), nullptr);
  const QStringList saved = Save(m);
  for (const QStringList &b : {block, keptBlock}) {
    const qsizetype at = saved.indexOf(b.first());
    ASSERT_GE(at, 0);
    EXPECT_EQ(saved.mid(at, b.size()), b);
  }
}

// A sheet layer the user renamed in the layer tree is still found at the
// next opening: its block names the folder, not the caption.
TEST_F(KeptBlocks, RenamedSheetLayerOpensAgainFromItsFolder) {
  const QString folder = TestOutDir() + QStringLiteral("/renamed-sheets/");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  QImage sheet(8, 8, QImage::Format_RGB32);
  sheet.fill(Qt::blue);
  ASSERT_TRUE(sheet.save(folder + QStringLiteral("X1Y2.jpg")));
  QStringList lines = {QStringLiteral("Version=") + ProgramVersionText(), QStringLiteral("Type=Sewage"), QString()};
  for (const QString &g : StandardGroups())
    lines << g;
  lines << QString() << QString()
        << QStringList{QStringLiteral("Raster") + Sep + folder + Item + QStringLiteral("Type=VGTileLayer"),
                       QStringLiteral("Opacity=200")};
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());
  const int raster = m.GroupList().IndexOfName(QStringLiteral("Raster"));
  auto *tiles = dynamic_cast<VGTileLayer *>(m.GetHierarhyLayer(raster, 0));
  ASSERT_NE(tiles, nullptr);
  tiles->Caption = QStringLiteral("Планшеты / север");
  TAlphaRender again;
  ASSERT_EQ(Load(again, Save(m)), QString());
  EXPECT_TRUE(OwnWarnings(again).isEmpty());
  ASSERT_EQ(again.GroupCount(raster), 1);
  auto *back = dynamic_cast<VGTileLayer *>(again.GetHierarhyLayer(raster, 0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name, folder);
  EXPECT_EQ(back->Opacity, 200);
}

// Web map and tile-server blocks become their layers in "Satellite" and are
// written back as the same blocks; the tile layer takes the model's offsets.
TEST_F(KeptBlocks, WebMapBlocksLoadAsTheirLayersAndSaveBack) {
  const QString cache = TestOutDir() + QStringLiteral("/tiles/");
  const QString type = QString(Item) + QStringLiteral("Type=");
  const QStringList wmsBlock = {Full("Satellite", "Схема OSM") + type + "VGLayerWMS",
                                QStringLiteral("URL=http://127.0.0.1:9/wms"), QStringLiteral("SERVICE=WMS"),
                                QStringLiteral("Layers=1,2")};
  const QStringList wmtsBlock = {Full("Satellite", "Карта") + type + "VGLayerWMTS",
                                 QStringLiteral("URL=http://127.0.0.[12]:9/{ZOOM}/{X}/{Y}.png"),
                                 QStringLiteral("Format=PNG"),
                                 QStringLiteral("Cache=") + cache,
                                 QStringLiteral("Expiry=3"),
                                 QStringLiteral("Opacity=200"),
                                 QStringLiteral("Visible=-1")};
  QStringList lines = {QStringLiteral("Version=") + ProgramVersionText(), QStringLiteral("Type=Sewage"),
                       QStringLiteral("OfsX=1.5"), QStringLiteral("OfsY=-2"), QString()};
  for (const QString &g : StandardGroups())
    lines << g;
  lines << QString() << QString() << wmsBlock << QString() << wmtsBlock;
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());
  EXPECT_TRUE(OwnWarnings(m).isEmpty());
  const int satellite = m.GroupList().IndexOfName(QStringLiteral("Satellite"));
  auto *wms = dynamic_cast<VGLayerWMS *>(m.GetHierarhyLayer(satellite, 0));
  auto *wmts = dynamic_cast<VGLayerWMTS *>(m.GetHierarhyLayer(satellite, 1));
  ASSERT_NE(wms, nullptr);
  ASSERT_NE(wmts, nullptr);
  EXPECT_EQ(wms->Caption, QStringLiteral("Схема OSM"));
  EXPECT_EQ(wms->Params.Values(QStringLiteral("Layers")), QStringLiteral("1,2"));
  EXPECT_EQ(wmts->Caption, QStringLiteral("Карта"));
  EXPECT_EQ(wmts->Opacity, 200);
  EXPECT_EQ(wmts->WorkerCount(), 2);
  EXPECT_EQ(wmts->CacheRoot() + QLatin1Char('/'), cache);
  EXPECT_EQ(wmts->OfsX, 1.5);
  EXPECT_EQ(wmts->OfsY, -2);
  const QStringList saved = Save(m);
  for (const QStringList &b : {wmsBlock, wmtsBlock}) {
    const qsizetype at = saved.indexOf(b.first());
    ASSERT_GE(at, 0) << b.first().toStdString();
    EXPECT_EQ(saved.mid(at, b.size()), b);
  }
}
