// The tile-server layer against servers of the test on 127.0.0.1 to .3: the
// URL template and its workers, the disk cache and its checks, the requested
// set, failures that end a worker and those that do not, expiry, the memory
// limit, TLS, layer files, and destruction during a download.

#include "geo/formats/web/HttpFetch.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include "WebTestKit.h"

#include "TestData.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/TextCodec.h"
#include "core/LargeCanvas.h"
#include "geo/EarthProj.h"

#include <QDir>
#include <QUrl>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int CanvasSide = 256; // pixels

// Degrees of a spherical Mercator tile edge at zoom Z.
double Lon(double X, int Z) { return X / std::ldexp(1.0, Z) * 360 - 180; }
double Lat(double Y, int Z) {
  return std::atan(std::sinh(std::numbers::pi * (1 - 2 * Y / std::ldexp(1.0, Z)))) * 180 / std::numbers::pi;
}

// A view over columns 1000.5 .. 1002.2 and rows 1500.3 .. 1500.8 of zoom 12:
// three tiles in one row, chosen at zoom 12 on a 256-pixel canvas.
const TFExtent View{Lon(1000.5, 12), Lat(1500.8, 12), Lon(1002.2, 12), Lat(1500.3, 12)};
const QStringList ViewTiles{"/12/1000/1500.png", "/12/1001/1500.png", "/12/1002/1500.png"};

struct TTileCanvas {
  QImage Image{CanvasSide, CanvasSide, QImage::Format_ARGB32};
  TLgCanvas Canvas{Image};
  TTileCanvas() {
    Image.fill(0);
    Canvas.InvertY = true;
    Canvas.Projection = ProjectionCode(pkDegrees);
  }
};

// Every tile answers a PNG of Color.
TWebServer::THandler Tiles(QRgb Color) {
  return [Color](const QString &) { return TWebAnswer{200, PngBytes(256, 256, Color)}; };
}

class TileLayer : public ::testing::Test {
protected:
  QTemporaryDir Cache;
  TTileCanvas C;

  // A visible layer with its cache in Cache.
  std::unique_ptr<VGLayerWMTS> Layer(const QString &Url, const QStringList &Extra = {},
                                     TFetchFactory Fetch = DefaultFetchFactory()) {
    auto layer = std::make_unique<VGLayerWMTS>(nullptr, std::move(Fetch));
    TStringList settings;
    settings.Add(QStringLiteral("URL=") + Url);
    settings.Add(QStringLiteral("Format=PNG"));
    settings.Add(QStringLiteral("Cache=") + Cache.path() + QLatin1Char('/'));
    settings.Add(QStringLiteral("Visible=-1"));
    for (const QString &line : Extra)
      settings.Add(line);
    layer->Caption = QStringLiteral("Карта");
    layer->ImportSettings(settings);
    return layer;
  }
  QString CacheFile(const QString &TilePath) const { return Cache.path() + TilePath; }
  bool AllCached() const {
    return std::all_of(ViewTiles.begin(), ViewTiles.end(),
                       [&](const QString &T) { return QFile::exists(CacheFile(T)); });
  }
};

// A fetch that never reaches a resolver: every host is unknown.
class TUnknownHost : public IHttpFetch {
public:
  explicit TUnknownHost(std::atomic<int> &Calls) : FCalls(Calls) {}
  TFetchResult Get(const QString &, int) override {
    ++FCalls;
    TFetchResult r;
    r.Failure = TFetchFailure::HostNotFound;
    r.Message = QStringLiteral("Host not found");
    return r;
  }
  void Abort() override {}

private:
  std::atomic<int> &FCalls;
};

} // namespace

TEST(TileTemplate, ServerLettersGiveWorkersAndHosts) {
  const struct {
    const char *Url;
    int Workers;
    int ID;
    const char *Expanded;
  } cases[] = {
      {"http://127.0.0.[123]:81/{ZOOM}/{X}/{Y}.png", 3, 2, "http://127.0.0.2:81/12/5/7.png"},
      {"http://127.0.0.[123]:81/{ZOOM}/{X}/{Y}.png", 3, 3, "http://127.0.0.3:81/12/5/7.png"},
      {"http://h/{X}-{Y}/{ZOOM}/{X}", 1, 1, "http://h/5-7/12/5"},
      {"http://h[]/{ZOOM}", 1, 1, "http://h/12"}, // an empty group names no server
      {"http://h/]a[", 1, 1, "http://h/]a["},     // no group: "]" comes first
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Url);
    EXPECT_EQ(TileWorkerCount(QLatin1String(c.Url)), c.Workers);
    EXPECT_EQ(ExpandTileURL(QLatin1String(c.Url), QStringLiteral("12"), QStringLiteral("5"), QStringLiteral("7"), c.ID),
              QLatin1String(c.Expanded));
  }
  EXPECT_THROW(ExpandTileURL(QStringLiteral("http://[ab]/"), "1", "2", "3", 3), EAssertionFailed);
}

TEST(TileTemplate, TheCacheStaysInsideItsFolder) {
  VGLayerWMTS layer;
  layer.Caption = QStringLiteral("../../etc/Карта:1");
  const QString root = layer.CacheRoot();
  EXPECT_TRUE(root.endsWith(QStringLiteral("/WMTS/_.._etc_Карта_1"))) << root.toStdString();
  EXPECT_EQ(SafePathComponent(QStringLiteral("..")), QStringLiteral("layer"));
  TStringList settings;
  settings.Add(QStringLiteral("URL=http://127.0.0.1:9/{ZOOM}/{X}/{Y}"));
  settings.Add(QStringLiteral("Format=JPG"));
  settings.Add(QStringLiteral("Cache=/tmp/tiles/"));
  layer.ImportSettings(settings);
  EXPECT_EQ(layer.TilePath(12, 5, 7), QStringLiteral("/tmp/tiles/12/5/7.jpg"));
  EXPECT_EQ(layer.TilePath(12, -5, 7), QString());
  // A folder of another system is not taken as a relative path.
  VGLayerWMTS windows;
  windows.Caption = QStringLiteral("Карта");
  settings.Put(2, QStringLiteral("Cache=C:\\Program Files\\WMTS\\Карта\\"));
  windows.ImportSettings(settings);
  EXPECT_TRUE(QDir::isAbsolutePath(windows.CacheRoot()));
  EXPECT_TRUE(windows.CacheRoot().endsWith(QStringLiteral("/WMTS/Карта")));
}

TEST(TileTemplate, AFileWithOtherThanOneSectionIsRefused) {
  const QString file = WriteTestFile(QStringLiteral("two.wmts"), StringToAnsi(QStringLiteral("[A]\nURL=x\n[B]\n")));
  VGLayerWMTS layer;
  try {
    layer.Open(file);
    ADD_FAILURE();
  } catch (const std::exception &e) {
    EXPECT_EQ(FailureText(e), QStringLiteral("Ошибка чтения WMTS-файла: ") + file);
  }
  const QString good = WriteTestFile(QStringLiteral("one.wmts"),
                                     StringToAnsi(QStringLiteral("[Карта]\nURL=http://a[xy]/{ZOOM}\nOpacity=90\n")));
  EXPECT_EQ(layer.Open(good), QString());
  EXPECT_EQ(layer.Caption, QStringLiteral("Карта"));
  EXPECT_EQ(layer.Opacity, 90);
  EXPECT_EQ(layer.WorkerCount(), 2);
}

// Three servers, one per letter: every tile of the view is asked for once,
// lands in the cache under its numbers and shows at the next repaint.
TEST_F(TileLayer, TilesLandInTheCacheAndShowAtTheNextRepaint) {
  TWebServer one(QStringLiteral("127.0.0.1"));
  TWebServer two(QStringLiteral("127.0.0.2"), one.Port()), three(QStringLiteral("127.0.0.3"), one.Port());
  ASSERT_TRUE(two.Listening() && three.Listening());
  for (TWebServer *s : {&one, &two, &three})
    s->Handler = Tiles(qRgb(200, 0, 0));
  auto layer = Layer(QStringLiteral("http://127.0.0.[123]:%1/{ZOOM}/{X}/{Y}.png").arg(one.Port()));
  EXPECT_EQ(layer->WorkerCount(), 3);
  int ready = 0;
  layer->ReadyCallback = [&](VGLayerBase *) { ++ready; };
  EXPECT_EQ(layer->Repaint(View, &C.Canvas, nullptr), -1); // nothing held yet
  EXPECT_FALSE(layer->NeedToRepaint);
  ASSERT_TRUE(WaitFor([&] { return ready == 3 && AllCached(); }));
  EXPECT_TRUE(layer->NeedToRepaint);
  QStringList asked = one.Paths() + two.Paths() + three.Paths();
  asked.sort();
  EXPECT_EQ(asked, ViewTiles);
  for (TWebServer *s : {&one, &two, &three})
    for (const QString &agent : s->UserAgents())
      EXPECT_EQ(agent, HttpUserAgent);
  EXPECT_EQ(layer->Repaint(View, &C.Canvas, nullptr), 1);
  EXPECT_EQ(C.Image.pixel(CanvasSide / 2, CanvasSide / 2), qRgb(200, 0, 0));
  EXPECT_EQ(layer->CachedCount(), 3);
  EXPECT_EQ(layer->ReqCount(), 3);
  EXPECT_EQ(layer->ErrCount(), 0);
  C.Image.save(TestOutDir() + QStringLiteral("/tiles.png"));
}

TEST_F(TileLayer, TwoRepaintsBeforeATileArrivesAskForItOnce) {
  TWebServer server;
  server.Handler = Tiles(qRgb(0, 0, 200));
  server.Hold();
  auto layer = Layer(server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"));
  layer->Repaint(View, &C.Canvas, nullptr);
  layer->Repaint(View, &C.Canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return server.Requests() == 1; }));
  EXPECT_EQ(layer->QueueCount(), 2); // the one worker serves one tile at a time
  while (!AllCached() && WaitFor([&] { return server.Open() > 0; }, 2000))
    server.Release(), server.Hold();
  ASSERT_TRUE(WaitFor([&] { return AllCached(); }));
  layer->Repaint(View, &C.Canvas, nullptr);
  Pump(50);
  QStringList asked = server.Paths();
  asked.sort();
  EXPECT_EQ(asked, ViewTiles);
}

// A 404 loses one tile and the worker goes on; a 301, like a TLS failure or
// an unknown host, ends the worker; nothing is stored for a failed tile.
// An address naming thousands of servers gets a few threads, which take the
// servers in turn for the requests of one shared queue.
TEST_F(TileLayer, ManyServersShareAFewThreads) {
  TWebServer server;
  server.Handler = Tiles(qRgb(7, 8, 9));
  QString letters;
  for (int i = 0; i < 3000; ++i)
    letters += QChar(0x4E00 + i);
  auto layer = Layer(server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png?s=[") + letters + QLatin1Char(']'));
  EXPECT_EQ(layer->WorkerCount(), VGLayerWMTS::MaxWorkers);
  layer->Repaint(View, &C.Canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return server.Requests() == 3 && layer->QueueCount() == 0; }));
  QStringList servers;
  for (const QString &path : server.Paths())
    servers << QUrl::fromPercentEncoding(path.section(QStringLiteral("?s="), 1).toLatin1());
  servers.sort();
  EXPECT_EQ(servers, (QStringList{QString(QChar(0x4E00)), QString(QChar(0x4E01)), QString(QChar(0x4E02))}));
}

TEST_F(TileLayer, OnlyFatalFailuresEndAWorker) {
  TWebServer server;
  server.Handler = [](const QString &Path) {
    if (Path == QLatin1String("/12/1001/1500.png"))
      return TWebAnswer{404, "missing"};
    return TWebAnswer{200, PngBytes(256, 256, qRgb(0, 90, 0))};
  };
  auto layer = Layer(server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"));
  layer->Repaint(View, &C.Canvas, nullptr);
  // A served tile is counted by the server before its worker has written it to the cache.
  ASSERT_TRUE(WaitFor([&] {
    return server.Requests() == 3 && layer->QueueCount() == 0 && layer->ErrCount() == 1 &&
           QFile::exists(CacheFile(ViewTiles[0])) && QFile::exists(CacheFile(ViewTiles[2]));
  }));
  Pump(50);
  EXPECT_EQ(layer->WorkersAlive(), 1);
  EXPECT_FALSE(QFile::exists(CacheFile(ViewTiles[1])));
  // The lost tile is not asked for again while the layer lives.
  layer->Repaint(View, &C.Canvas, nullptr);
  Pump(50);
  EXPECT_EQ(server.Requests(), 3);

  TWebServer moved;
  moved.Handler = [](const QString &) { return TWebAnswer{301, ""}; };
  QDir(Cache.path()).removeRecursively();
  auto ended = Layer(moved.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"));
  ended->Repaint(View, &C.Canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return ended->WorkersAlive() == 0; }));
  EXPECT_EQ(moved.Requests(), 1);
  EXPECT_EQ(ended->QueueCount(), 2); // the rest wait for nobody
  EXPECT_FALSE(QDir(Cache.path() + QStringLiteral("/12")).exists());

  std::atomic<int> calls{0};
  auto unknown = Layer(QStringLiteral("http://[abc].tiles.invalid/{ZOOM}/{X}/{Y}.png"), {},
                       [&] { return std::unique_ptr<IHttpFetch>(std::make_unique<TUnknownHost>(calls)); });
  for (int i = 0; i < 40 && unknown->WorkersAlive() > 0; ++i) {
    // Keys go to workers at random: views three tiles apart keep every list filling.
    const double d = i * (View.MaxX - View.MinX) * 2;
    unknown->Repaint({View.MinX + d, View.MinY, View.MaxX + d, View.MaxY}, &C.Canvas, nullptr);
    Pump(20);
  }
  ASSERT_TRUE(WaitFor([&] { return unknown->WorkersAlive() == 0; }));
  EXPECT_EQ(calls.load(), 3); // one request per worker
  EXPECT_EQ(unknown->ErrCount(), 3);
}

TEST_F(TileLayer, ACertificateOfAnotherCAEndsTheWorkerAndTheTrustedOneServes) {
  TTestCA trusted(QStringLiteral("Rivelo test CA")), stranger(QStringLiteral("Stranger CA"));
  ASSERT_TRUE(trusted.Ok() && stranger.Ok()) << trusted.Error().toStdString();
  QSslCertificate good, bad;
  QSslKey goodKey, badKey;
  ASSERT_TRUE(trusted.Issue(QStringLiteral("127.0.0.1"), good, goodKey));
  ASSERT_TRUE(stranger.Issue(QStringLiteral("127.0.0.1"), bad, badKey));
  const TTrustScope trust(trusted.Cert());

  TWebServer foreign(QStringLiteral("127.0.0.1"), bad, badKey);
  foreign.Handler = Tiles(qRgb(9, 9, 9));
  auto refused = Layer(foreign.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"));
  refused->Repaint(View, &C.Canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return refused->WorkersAlive() == 0; }));
  EXPECT_EQ(refused->ErrCount(), 1);
  EXPECT_EQ(foreign.Requests(), 0); // the request never left the handshake
  EXPECT_FALSE(QDir(Cache.path() + QStringLiteral("/12")).exists());

  TWebServer secure(QStringLiteral("127.0.0.1"), good, goodKey);
  secure.Handler = Tiles(qRgb(0, 120, 0));
  auto served = Layer(secure.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"));
  served->Repaint(View, &C.Canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return AllCached(); }));
  EXPECT_EQ(served->WorkersAlive(), 1);
}

// A cached tile that does not decode is deleted and fetched at the next repaint.
TEST_F(TileLayer, ACorruptCachedTileIsDeletedAndFetchedAgain) {
  TWebServer server;
  server.Handler = Tiles(qRgb(1, 2, 3));
  auto layer = Layer(server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"));
  for (const QString &tile : ViewTiles) {
    QDir().mkpath(QFileInfo(CacheFile(tile)).path());
    QFile f(CacheFile(tile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tile == ViewTiles[0] ? QByteArray("broken") : PngBytes(256, 256, qRgb(1, 2, 3)));
  }
  EXPECT_EQ(layer->Repaint(View, &C.Canvas, nullptr), 1);
  EXPECT_FALSE(QFile::exists(CacheFile(ViewTiles[0])));
  Pump(50);
  EXPECT_EQ(server.Requests(), 0);
  layer->Repaint(View, &C.Canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(CacheFile(ViewTiles[0])); }));
  EXPECT_EQ(server.Paths(), QStringList{ViewTiles[0]});
}

// A cached tile whose header claims a picture beyond the limit is never
// decoded: it is told once, deleted, and asked for again at the next repaint.
TEST_F(TileLayer, ATileClaimingAHugePictureIsRefusedUndecoded) {
  TWebServer server;
  server.Handler = Tiles(qRgb(1, 2, 3));
  auto layer = Layer(server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"));
  for (const QString &tile : ViewTiles) {
    QDir().mkpath(QFileInfo(CacheFile(tile)).path());
    QFile f(CacheFile(tile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A picture of one colour packs into a few hundred bytes whatever its size.
    f.write(tile == ViewTiles[0] ? PngBytes(MaxTileSide + 1, 2, qRgb(1, 2, 3)) : PngBytes(256, 256, qRgb(1, 2, 3)));
  }
  EXPECT_EQ(layer->Repaint(View, &C.Canvas, nullptr), 1);
  EXPECT_FALSE(QFile::exists(CacheFile(ViewTiles[0])));
  const QStringList warned = layer->TakeWarnings();
  ASSERT_EQ(warned.size(), 1);
  EXPECT_TRUE(warned[0].contains(QStringLiteral("4097 × 2 точек больше допустимого (4096 × 4096)")))
      << warned[0].toStdString();
  EXPECT_TRUE(layer->TakeWarnings().isEmpty());
  layer->Repaint(View, &C.Canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(CacheFile(ViewTiles[0])); }));
}

// "Expiry" 2: a tile dated three days back is not shown and is asked for once.
TEST_F(TileLayer, AnExpiredTileIsFetchedOnce) {
  TWebServer server;
  server.Handler = Tiles(qRgb(4, 5, 6));
  server.Hold();
  auto layer = Layer(server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"), {QStringLiteral("Expiry=2")});
  for (const QString &tile : ViewTiles) {
    QDir().mkpath(QFileInfo(CacheFile(tile)).path());
    QFile f(CacheFile(tile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PngBytes(256, 256, qRgb(4, 5, 6)));
    f.close();
    if (tile == ViewTiles[2]) {
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
    }
  }
  EXPECT_TRUE(layer->TileFileExpired(CacheFile(ViewTiles[2])));
  EXPECT_FALSE(layer->TileFileExpired(CacheFile(ViewTiles[0])));
  layer->Repaint(View, &C.Canvas, nullptr);
  layer->Repaint(View, &C.Canvas, nullptr);
  EXPECT_EQ(layer->CachedCount(), 2); // the expired tile is not shown
  ASSERT_TRUE(WaitFor([&] { return server.Requests() == 1; }));
  server.Release();
  ASSERT_TRUE(WaitFor([&] { return !layer->TileFileExpired(CacheFile(ViewTiles[2])); }));
  layer->Repaint(View, &C.Canvas, nullptr);
  Pump(50);
  EXPECT_EQ(server.Paths(), QStringList{ViewTiles[2]});
  EXPECT_EQ(layer->CachedCount(), 3);
}

TEST_F(TileLayer, AMemoryLimitOfOneStillDrawsEveryTile) {
  for (const QString &tile : ViewTiles) {
    QDir().mkpath(QFileInfo(CacheFile(tile)).path());
    QFile f(CacheFile(tile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PngBytes(256, 256, qRgb(0, 0, 255)));
  }
  auto layer = Layer(QStringLiteral("http://127.0.0.1:9/{ZOOM}/{X}/{Y}.png"), {QStringLiteral("MemLimit=1")});
  EXPECT_EQ(layer->Repaint(View, &C.Canvas, nullptr), 1);
  EXPECT_EQ(layer->CachedCount(), 1);
  for (int x : {2, CanvasSide / 2, CanvasSide - 3})
    EXPECT_EQ(C.Image.pixel(x, CanvasSide / 2), qRgb(0, 0, 255)) << x;
  EXPECT_EQ(layer->QueueCount(), 0);
}

// A view reaching west of the antimeridian (columns -0.3 .. 2.2 of zoom 12):
// column 0 starts 0.3 of a tile right of the canvas's left edge, and the strip
// beyond the edge of the world stays empty.
TEST_F(TileLayer, TilesWestOfTheEdgeOfTheWorldKeepTheirPlace) {
  const QRgb colors[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
  for (int x = 0; x < 3; ++x) {
    const QString tile = QStringLiteral("/12/%1/1500.png").arg(x);
    QDir().mkpath(QFileInfo(CacheFile(tile)).path());
    QFile f(CacheFile(tile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PngBytes(256, 256, colors[x]));
  }
  auto layer = Layer(QStringLiteral("http://127.0.0.1:9/{ZOOM}/{X}/{Y}.png"));
  const TFExtent west{Lon(-0.3, 12), Lat(1500.8, 12), Lon(2.2, 12), Lat(1500.3, 12)};
  EXPECT_EQ(layer->Repaint(west, &C.Canvas, nullptr), 1);
  // 2.5 tiles over 256 pixels: a tile is 102.4 pixels wide and column 0 starts at 31.
  const struct {
    int X;
    QRgb Color;
  } probes[] = {{10, 0}, {40, colors[0]}, {120, colors[0]}, {145, colors[1]}, {245, colors[2]}};
  for (const auto &p : probes)
    EXPECT_EQ(C.Image.pixel(p.X, CanvasSide / 2), p.Color) << p.X;
}

// Views the layer does not draw: a whole region (a zoom below 10), one in
// local metres, one outside the scale range, and a hidden layer.
TEST_F(TileLayer, ViewsItDoesNotDrawRequestNothing) {
  TWebServer server;
  auto layer = Layer(server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"));
  EXPECT_EQ(layer->Repaint({30, 50, 40, 60}, &C.Canvas, nullptr), -1);
  C.Canvas.Projection = ProjectionCode(pkLocal);
  EXPECT_EQ(layer->Repaint(View, &C.Canvas, nullptr), -1);
  C.Canvas.Projection = ProjectionCode(pkDegrees);
  layer->MinScale = QStringLiteral("10");
  layer->MaxScale = QStringLiteral("20");
  EXPECT_EQ(layer->Repaint(View, &C.Canvas, nullptr), -1);
  layer->MinScale.clear();
  layer->Visible = false;
  EXPECT_EQ(layer->Repaint(View, &C.Canvas, nullptr), -1);
  Pump(50);
  EXPECT_EQ(layer->QueueCount(), 0);
  EXPECT_EQ(server.Requests(), 0);
}

TEST_F(TileLayer, SettingsTravelThroughTheParameters) {
  auto layer = Layer(QStringLiteral("http://127.0.0.1:9/{ZOOM}/{X}/{Y}.png"),
                     {QStringLiteral("Opacity=300"), QStringLiteral("Expiry=")});
  EXPECT_EQ(layer->Opacity, 255); // clamped
  TStringList saved;
  layer->ExportSettings(saved);
  EXPECT_EQ(saved.Text(), QStringLiteral("URL=http://127.0.0.1:9/{ZOOM}/{X}/{Y}.png\r\nFormat=PNG\r\nCache=") +
                              Cache.path() + QStringLiteral("/\r\nOpacity=255\r\nVisible=-1\r\n"));
  TStringList values;
  values.SetText(QStringLiteral("Timeout=100\nOpacity=-5\nMemLimit=7\nDebugLvl=1\nCache=") + Cache.path() +
                 QStringLiteral("/x\nExpiry=3"));
  int ready = 0;
  layer->ReadyCallback = [&](VGLayerBase *) { ++ready; };
  layer->ApplySetup(values);
  EXPECT_EQ(layer->Opacity, 0);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(layer->Params().Values(QStringLiteral("MemLimit")), QStringLiteral("7"));
  EXPECT_EQ(layer->CacheRoot(), Cache.path() + QStringLiteral("/x"));
}

// Destroying the layer while the server holds a tile returns within the
// layer's time-out and writes nothing afterwards.
TEST_F(TileLayer, DestroyingDuringADownloadReturnsAndWritesNothing) {
  TWebServer server;
  server.Handler = Tiles(qRgb(7, 7, 7));
  server.Hold();
  int ready = 0;
  {
    auto layer = Layer(server.Base() + QStringLiteral("/{ZOOM}/{X}/{Y}.png"), {QStringLiteral("Timeout=500")});
    layer->ReadyCallback = [&](VGLayerBase *) { ++ready; };
    layer->Repaint(View, &C.Canvas, nullptr);
    ASSERT_TRUE(WaitFor([&] { return server.Requests() == 1; }));
    QElapsedTimer clock;
    clock.start();
    layer.reset();
    // A bound against hanging, far above the layer's time-out of 500 ms.
    EXPECT_LT(clock.elapsed(), 5000);
  }
  server.Release();
  Pump(100);
  EXPECT_EQ(ready, 0);
  EXPECT_FALSE(QDir(Cache.path() + QStringLiteral("/12")).exists());
}

// The older preset template of the configuration is replaced by the newer one
// on import; any other template stays as it is.
TEST(TileTemplate, TheOlderPresetBecomesTheNewerOne) {
  TSettings &settings = TSettings::Instance();
  settings.SetValue(QStringLiteral("WmtsPresetOld"), QStringLiteral("https://127.0.0.[12]:9/old?x={X}&y={Y}&z={ZOOM}"));
  settings.SetValue(QStringLiteral("WmtsPresetNew"),
                    QStringLiteral("https://127.0.0.[123]:9/new?x={X}&y={Y}&z={ZOOM}"));
  for (const auto &[given, kept] :
       {std::pair{"https://127.0.0.[12]:9/old?x={X}&y={Y}&z={ZOOM}",
                  "https://127.0.0.[123]:9/new?x={X}&y={Y}&z={ZOOM}"},
        std::pair{"https://127.0.0.1:9/other/{ZOOM}", "https://127.0.0.1:9/other/{ZOOM}"}}) {
    VGLayerWMTS layer;
    TStringList list;
    list.Add(QStringLiteral("URL=") + QLatin1String(given));
    layer.ImportSettings(list);
    EXPECT_EQ(layer.Params().Values(QStringLiteral("URL")), QLatin1String(kept));
  }
  settings.SetValue(QStringLiteral("WmtsPresetOld"), QString());
  settings.SetValue(QStringLiteral("WmtsPresetNew"), QString());
}
