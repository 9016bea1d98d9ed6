// Opening layer files into a model: unique names, the classes by extension,
// conversion into the model's projection, web map files drawn from a server
// of the test, and the errors passed on.

#include "MapTestKit.h"

#include "../geo/WebTestKit.h"
#include "core/TextCodec.h"
#include "core/LargeCanvas.h"
#include "geo/EarthProj.h"
#include "geo/formats/ImportLayer.h"
#include "geo/formats/pic/PictureLayer.h"
#include "geo/formats/wms/WmsLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using namespace MapTest;

namespace {

class OpenLayer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Load(M, TemplateLines("Empty.darOdizo")), QString());
    M.RefreshLayerList = [this](TAlphaRender *) { ++Refreshed; };
    M.LogHandler = [this](const QString &Msg) { Logged.append(Msg); };
    ASSERT_TRUE(Dir.isValid());
  }
  QString Write(const QString &Name, const QByteArray &Data) {
    QFile f(Dir.filePath(Name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
    return f.fileName();
  }

  TAlphaRender M;
  QTemporaryDir Dir;
  int Refreshed = 0;
  QStringList Logged;
};

TEST_F(OpenLayer, TheSameShapefileGetsNumberedNames) {
  const QString shp = TestDataDir() + QStringLiteral("/oracle/gis/generated/wells_gk7_cp1251.shp");
  QStringList names;
  for (int i = 0; i < 3; ++i) {
    VGLayerBase *l = M.OpenLayer(shp);
    ASSERT_NE(l, nullptr) << i;
    EXPECT_EQ(l->Caption, shp);
    names.append(l->Name);
  }
  EXPECT_EQ(names, (QStringList{shp, shp + QStringLiteral(" (1)"), shp + QStringLiteral(" (2)")}));
  EXPECT_NE(M.GetLayer(shp + QStringLiteral(" (2)")), nullptr);
  EXPECT_EQ(Refreshed, 3);
  EXPECT_TRUE(Logged.isEmpty());
}

// A file opened from a command that runs inside a redraw (its event
// pumping) waits for the redraw's end, and so may its twin opened next.
TEST_F(OpenLayer, FilesOpenedDuringARedrawGetNumberedNamesToo) {
  const QString shp = TestDataDir() + QStringLiteral("/oracle/gis/generated/wells_gk7_cp1251.shp");
  QImage image(20, 10, QImage::Format_RGB32);
  M.SetTarget(&image);
  M.SetScale(1);
  auto *busy = new VGLayer(QStringLiteral("busy=busy"), -1);
  busy->Visible = true;
  QStringList names;
  busy->CustomDraw = [&](VGLayer *, const TFExtent &, TLgCanvas *, TObject *) {
    for (int i = 0; i < 2; ++i)
      if (VGLayerBase *l = M.OpenLayer(shp))
        names.append(l->Name);
    return 1;
  };
  ASSERT_TRUE(M.Add(busy));
  M.Generate();
  busy->CustomDraw = nullptr;
  EXPECT_EQ(names, (QStringList{shp, shp + QStringLiteral(" (1)")}));
  VGLayerBase *found = nullptr;
  EXPECT_TRUE(M.GetLayer(shp + QStringLiteral(" (1)"), found));
}

TEST_F(OpenLayer, HeightTileNamesGiveTheCornerWithItsSigns) {
  const QByteArray zeros(kHgtTileBytes, '\0');
  M.Projection = ProjectionCode(pkGaussKruger, 7);
  QString error;
  auto *l = dynamic_cast<VGLayer *>(M.OpenLayer(Write(QStringLiteral("N55E037.hgt"), zeros), &error));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(error, QString());
  EXPECT_EQ(l->Caption, QStringLiteral("Высоты 37 55"));
  EXPECT_EQ(l->Projection, M.Projection);
  double e = 0, n = 0;
  WgsToGaussKruger(56, 37, e, n, 7); // the first node is the north-west corner
  const TFPoint p = l->FirstPoint(l->Sem()->GetKey(0));
  EXPECT_NEAR(p.X, e, 200);
  EXPECT_NEAR(p.Y, n, 200);

  // South and west count negative (a model in degrees keeps them as read).
  M.Projection = ProjectionCode(pkDegrees);
  l = dynamic_cast<VGLayer *>(M.OpenLayer(Write(QStringLiteral("s12w045.HGT"), zeros)));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Caption, QStringLiteral("Высоты -45 -12"));
  EXPECT_EQ(l->FirstPoint(l->Sem()->GetKey(0)), (TFPoint{-45, -11}));
}

TEST_F(OpenLayer, KmlArrivesInTheModelsGaussKrugerCoordinates) {
  M.Projection = ProjectionCode(pkGaussKruger, 7);
  const QString kml = Write(QStringLiteral("w.kml"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                            "<Folder><Document><Placemark><name>A</name><Point><coordinates>37.61,55.75,140"
                            "</coordinates></Point></Placemark></Document></Folder></kml>\n");
  auto *l = dynamic_cast<VGLayer *>(M.OpenLayer(kml));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Name, kml);
  EXPECT_EQ(l->Projection, M.Projection);
  double e = 0, n = 0;
  WgsToGaussKruger(55.75, 37.61, e, n, 7);
  const TFPoint p = l->FirstPoint(l->Sem()->GetKey(0));
  EXPECT_NEAR(p.X, e, 200);
  EXPECT_NEAR(p.Y, n, 200);
}

TEST_F(OpenLayer, PicturesOpenOnlyAsJpeg) {
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(Dir.filePath(QStringLiteral("a.jpg")), "JPG"));
  ASSERT_TRUE(img.save(Dir.filePath(QStringLiteral("a.png")), "PNG"));
  ASSERT_TRUE(QFile::copy(Dir.filePath(QStringLiteral("a.jpg")), Dir.filePath(QStringLiteral("b.jpeg"))));
  EXPECT_NE(dynamic_cast<VGLayerPic *>(M.OpenLayer(Dir.filePath(QStringLiteral("a.jpg")))), nullptr);
  EXPECT_EQ(M.OpenLayer(Dir.filePath(QStringLiteral("a.png"))), nullptr);
  EXPECT_EQ(M.OpenLayer(Dir.filePath(QStringLiteral("b.jpeg"))), nullptr);
  EXPECT_EQ(M.OpenLayer(QString()), nullptr);
  EXPECT_EQ(Refreshed, 3); // not for the empty name
}

TEST_F(OpenLayer, FailuresAndPartReadsReachTheCallerAndTheLog) {
  QString error;
  EXPECT_EQ(M.OpenLayer(Dir.filePath(QStringLiteral("missing.shp")), &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  ASSERT_EQ(Logged.size(), 1);
  EXPECT_TRUE(Logged[0].contains(error));

  // A MIF whose data ends early still gives a layer, with the reason.
  Write(QStringLiteral("p.mid"), "");
  const QString mif = Write(QStringLiteral("p.mif"), "Version 300\r\nCharset \"WindowsCyrillic\"\r\nColumns 1\r\n  Name Char(10)\r\n");
  VGLayerBase *l = M.OpenLayer(mif, &error);
  EXPECT_NE(l, nullptr);
  EXPECT_EQ(error, QStringLiteral("EOF before data"));
  EXPECT_EQ(Logged.size(), 2);

  // What a reader went on past reaches the log, a line each.
  const QString shp = TestDataDir() + QStringLiteral("/gis/broken_nan.shp");
  l = M.OpenLayer(shp, &error);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(error, QString());
  ASSERT_EQ(Logged.size(), 4);
  EXPECT_TRUE(Logged[2].contains(QStringLiteral("меры (M)")) && Logged[2].contains(shp)) << Logged[2].toStdString();
  EXPECT_TRUE(Logged[3].contains(QStringLiteral("запись 2")) && Logged[3].contains(shp)) << Logged[3].toStdString();

  const QString empty = Dir.filePath(QStringLiteral("sheets")) + QLatin1Char('/');
  ASSERT_TRUE(QDir().mkpath(empty));
  EXPECT_EQ(M.OpenLayer(empty, &error), nullptr);
  EXPECT_EQ(error, QStringLiteral("Пустой набор изображений"));
}

// A ".wms" file (any letter case) becomes a WMS layer of "Satellite" named
// by its section; the model's next redraw asks the server for the view and
// the one after shows the picture.
TEST_F(OpenLayer, AWmsFileDrawsWhatTheServerRendersForTheView) {
  TWebServer server;
  server.Handler = [](const QString &) { return TWebAnswer{200, PngBytes(64, 32, qRgb(200, 0, 0))}; };
  const QString file = Write(QStringLiteral("plan.wms"),
                             StringToAnsi(QStringLiteral("[Схема]\nURL=") + server.Base() +
                                          QStringLiteral("/wms\nSERVICE=WMS\nREQUEST=GetMap\nFORMAT=image/png\n")));
  auto *wms = dynamic_cast<VGLayerWMS *>(M.OpenLayer(file));
  ASSERT_NE(wms, nullptr);
  EXPECT_EQ(wms->Name, QStringLiteral("Схема"));
  EXPECT_EQ(wms->Caption, QStringLiteral("Схема"));
  const int satellite = M.GroupList().IndexOfName(QStringLiteral("Satellite"));
  ASSERT_GE(satellite, 0);
  EXPECT_EQ(M.GetHierarhyLayer(satellite, M.GroupCount(satellite) - 1), wms);
  EXPECT_EQ(Refreshed, 1);

  QImage target(64, 32, QImage::Format_RGB32);
  M.SetTarget(&target);
  M.SetScale(16);
  M.SetViewPoint({10, 50});
  wms->Visible = true;
  M.Generate();
  ASSERT_TRUE(WaitFor([&] { return !wms->Extent().IsEmpty(); }));
  ASSERT_EQ(server.Requests(), 1);
  EXPECT_TRUE(server.Paths()[0].contains(QStringLiteral("&WIDTH=64&HEIGHT=32&BBOX="))) << server.Paths()[0].toStdString();
  EXPECT_EQ(wms->Extent(), M.GetViewPort());
  M.Generate();
  int at = -1;
  for (int i = 0; i < M.LayerCount(); ++i)
    if (M.Record(i).Layer == wms)
      at = i;
  ASSERT_GE(at, 0);
  ASSERT_TRUE(M.Record(at).IsReady);
  EXPECT_EQ(qRed(M.Record(at).ReadyBitmap.pixel(32, 16)), 200);
  EXPECT_EQ(server.Requests(), 1); // the view did not change

  // The same file again gets a numbered name; a file of two sections gives no layer.
  ASSERT_NE(M.OpenLayer(file), nullptr);
  VGLayerBase *second = nullptr;
  EXPECT_TRUE(M.GetLayer(QStringLiteral("Схема (1)"), second));
  const QString bad = Write(QStringLiteral("two.WMS"), "[A]\nURL=x\n[B]\nURL=y\n");
  QString error;
  EXPECT_EQ(M.OpenLayer(bad, &error), nullptr);
  EXPECT_EQ(error, QStringLiteral("Error reading WMS-file: ") + bad);
  EXPECT_EQ(Refreshed, 3);
}

// A ".WMTS" file becomes a tile layer of "Satellite" shifted by the model's
// offsets (0 where the model has none), with its workers running.
TEST_F(OpenLayer, ATileServerFileTakesTheModelsOffsets) {
  TWebServer server;
  server.Handler = [](const QString &) { return TWebAnswer{200, PngBytes(256, 256, qRgb(0, 0, 200))}; };
  QTemporaryDir cache;
  const QString file = Write(
      QStringLiteral("tiles.WMTS"),
      StringToAnsi(QStringLiteral("[Карта]\nURL=") + server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png\nFormat=PNG\nCache=") +
                   cache.path() + QStringLiteral("/\nVisible=-1\n")));
  M.GlobalOfsX = QStringLiteral("0.25");
  M.GlobalOfsY.clear();
  auto *tiles = dynamic_cast<VGLayerWMTS *>(M.OpenLayer(file));
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->Name, file);
  EXPECT_EQ(tiles->Caption, QStringLiteral("Карта"));
  EXPECT_EQ(tiles->OfsX, 0.25);
  EXPECT_EQ(tiles->OfsY, 0);
  EXPECT_EQ(tiles->WorkerCount(), 1);
  const int satellite = M.GroupList().IndexOfName(QStringLiteral("Satellite"));
  EXPECT_EQ(M.GetHierarhyLayer(satellite, M.GroupCount(satellite) - 1), tiles);

  // Columns 1000.5 .. 1001.5 and rows 1500.3 .. 1500.8 of zoom 12 once shifted.
  const auto lon = [](double X) { return X / 4096 * 360 - 180; };
  const auto lat = [](double Y) { return std::atan(std::sinh(std::numbers::pi * (1 - 2 * Y / 4096))) * 180 / std::numbers::pi; };
  const TFExtent view{lon(1000.5) - 0.25, lat(1500.8), lon(1001.5) - 0.25, lat(1500.3)};
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(0);
  TLgCanvas canvas(image);
  canvas.InvertY = true;
  canvas.Projection = ProjectionCode(pkDegrees);
  EXPECT_EQ(tiles->Repaint(view, &canvas, &M), -1);
  ASSERT_TRUE(WaitFor([&] { return server.Requests() == 2 && tiles->NeedToRepaint; }));
  QStringList paths = server.Paths();
  paths.sort();
  EXPECT_EQ(paths, (QStringList{QStringLiteral("/12/1000/1500.png"), QStringLiteral("/12/1001/1500.png")}));
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(cache.filePath(QStringLiteral("12/1001/1500.png"))) &&
                                   QFile::exists(cache.filePath(QStringLiteral("12/1000/1500.png"))); }));
  EXPECT_EQ(tiles->Repaint(view, &canvas, &M), 1);
  EXPECT_EQ(qBlue(image.pixel(100, 100)), 200);

  // Saved with the project (under its caption), it comes back as the same tile layer.
  TAlphaRender again;
  ASSERT_EQ(Load(again, Save(M)), QString());
  VGLayerBase *back = nullptr;
  ASSERT_TRUE(again.GetLayer(QStringLiteral("Карта"), back));
  auto *reread = dynamic_cast<VGLayerWMTS *>(back);
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->Caption, QStringLiteral("Карта"));
  EXPECT_EQ(reread->Params().Values(QStringLiteral("URL")), tiles->Params().Values(QStringLiteral("URL")));
  EXPECT_EQ(reread->OfsX, 0.25);
}

} // namespace
