// The WMS layer against a server of the test: GetMap addresses, the image
// received last and the one pending request, brightening, the capability
// walk and the layer choice, layer files, and destruction during a download.

#include "geo/formats/wms/WmsLayer.h"

#include "WebTestKit.h"

#include "TestData.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Prompt.h"
#include "core/TextCodec.h"
#include "core/LargeCanvas.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Layer files are 8-bit text.
QString WriteText(const QString &Name, const QString &Text) { return WriteTestFile(Name, StringToAnsi(Text)); }

// A visible layer asking Server, with extra parameter lines.
std::unique_ptr<VGLayerWMS> ServedLayer(const TWebServer &Server, const QStringList &Extra = {}) {
  // Extra follows the four fixed lines, so a test can add settings such as "MapBright=40" without
  // repeating the address. Base() holds the port the server really listens on, so the server must
  // be listening before the layer is made.
  auto layer = std::make_unique<VGLayerWMS>();
  TStringList params;
  params.Add(QStringLiteral("URL=") + Server.Base() + QStringLiteral("/wms"));
  params.Add(QStringLiteral("SERVICE=WMS"));
  params.Add(QStringLiteral("REQUEST=GetMap"));
  params.Add(QStringLiteral("FORMAT=image/png"));
  for (const QString &line : Extra)
    params.Add(line);
  layer->Name = QStringLiteral("Схема");
  layer->ImportSettings(params);
  layer->Visible = true;
  return layer;
}

// Parses only what follows the first '?'. Without a '?' indexOf gives -1, so mid(0) passes the
// whole text to the parser.
QString BBoxOf(const QString &Path) {
  return QUrlQuery(Path.mid(Path.indexOf(QLatin1Char('?')) + 1)).queryItemValue(QStringLiteral("BBOX"));
}

} // namespace

TEST(VGLayerWMS, BoundingBoxPutsLatitudeFirstUnlessReversed) {
  VGLayerWMS layer;
  const TFExtent view{10, 50, 11, 51};
  EXPECT_EQ(layer.BBoxText(view), QStringLiteral("50.00000000,10.00000000,51.00000000,11.00000000"));
  // Params is read at each call: the added line changes the next text without the settings being
  // imported again. The extent {10, 50, 11, 51} then comes out in its own order instead of as 50,
  // 10, 51, 11.
  layer.Params.Add(QStringLiteral("ReverseAxis=1"));
  EXPECT_EQ(layer.BBoxText(view), QStringLiteral("10.00000000,50.00000000,11.00000000,51.00000000"));
}

TEST(VGLayerWMS, GetMapAddressSendsTheFileLinesThenTheView) {
  // The section name becomes both Name and Caption. AllowSetup and MapBright steer the layer
  // itself and must not reach the server, so the address expected below lacks them. Nothing is
  // downloaded here, as only the address is built.
  const QString file =
      WriteText(QStringLiteral("plan.wms"), QStringLiteral("[Схема]\nURL=http://127.0.0.1:9/wms\n"
                                                           "SERVICE=WMS\nAllowSetup=1\nREQUEST=GetMap\n"
                                                           "FORMAT=image/png\nMapBright=3\n"));
  VGLayerWMS layer;
  EXPECT_EQ(layer.Open(file), QString());
  EXPECT_EQ(layer.Name, QStringLiteral("Схема"));
  EXPECT_EQ(layer.Caption, QStringLiteral("Схема"));
  // Each parameter is joined with a leading '&', the first one too, hence "?&". The file's lines
  // keep their order, and the size and box of the view follow them.
  EXPECT_EQ(layer.GetMapUrl({10, 50, 11, 51}, 640, 480),
            QStringLiteral("http://127.0.0.1:9/wms?&SERVICE=WMS&REQUEST=GetMap&FORMAT=image/png&WIDTH=640&HEIGHT=480"
                           "&BBOX=50.00000000,10.00000000,51.00000000,11.00000000"));
  // The request parameters stay in the settings, as the next save writes them.
  TStringList saved;
  layer.ExportSettings(saved);
  EXPECT_EQ(saved.Values(QStringLiteral("WIDTH")), QStringLiteral("640"));
  EXPECT_EQ(saved.Values(QStringLiteral("URL")), QStringLiteral("http://127.0.0.1:9/wms"));
}

TEST(VGLayerWMS, AFileWithOtherThanOneSectionIsRefused) {
  // Two sections and none at all: the cases on both sides of the single section a layer file must
  // have.
  for (const char *text : {"[A]\nURL=x\n[B]\nURL=y\n", ""}) {
    const QString file = WriteText(QStringLiteral("bad.wms"), QString::fromUtf8(text));
    VGLayerWMS layer;
    try {
      layer.Open(file);
      // Reached only when Open did not throw. ADD_FAILURE lets the loop go on to the other text.
      ADD_FAILURE() << "opened " << text;
    } catch (const std::exception &e) {
      EXPECT_EQ(FailureText(e), QStringLiteral("Error reading WMS-file: ") + file);
    }
  }
}

// The served picture reaches the canvas at the repaint after it arrived,
// brightened by "MapBright"; before that nothing is drawn.
TEST(VGLayerWMS, TheServedImageShowsBrightenedAtTheNextRepaint) {
  TWebServer server;
  // Blue 230, green 100, red 10.
  server.Handler = [](const QString &) { return TWebAnswer{200, PngBytes(64, 32, qRgb(10, 100, 230))}; };
  auto layer = ServedLayer(server, {QStringLiteral("MapBright=40")});
  int ready = 0;
  layer->ReadyCallback = [&](VGLayerBase *Sender) {
    EXPECT_EQ(Sender, layer.get());
    ++ready;
  };
  QImage image(64, 32, QImage::Format_ARGB32);
  image.fill(0);
  TLgCanvas canvas(image);
  canvas.InvertY = true;
  const TFExtent view{-1, -1, 1, 1}; // around the origin, where the empty placement (0, 0, 0, 0) lies
  // The first repaint has no image to draw and answers -1, but it starts the download. The extent
  // stays empty until the picture is in.
  EXPECT_EQ(layer->Repaint(view, &canvas, nullptr), -1);
  EXPECT_TRUE(layer->Extent().IsEmpty());
  // The callback runs from events pumped here, in the test's thread. ASSERT, because the checks
  // below need the image.
  ASSERT_TRUE(WaitFor([&] { return ready == 1; }));
  EXPECT_TRUE(layer->NeedToRepaint);
  EXPECT_EQ(layer->Extent(), view);
  EXPECT_EQ(layer->Repaint(view, &canvas, nullptr), 1);
  // The middle pixel: 10 + 40 = 50, 100 + 40 = 140, and 230 + 40 = 270 is cut to 255.
  EXPECT_EQ(image.pixel(32, 16), qRgb(50, 140, 255));
  EXPECT_EQ(server.Requests(), 1); // the view equals the image's: no new request
  // The server counts a request only while events run, so the count just above could miss one that
  // was sent a moment ago. Pumping gives such a request time to arrive before the count is taken
  // again.
  Pump(50);
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_EQ(server.Paths().first().left(9), QStringLiteral("/wms?&SER"));
}

// The change is added to each colour channel by itself and cut to 0..255. With +40, 250 gives 255
// and 5 gives 45; with -20, 10 and 5 both give 0 while 230 gives 210.
TEST(VGLayerWMS, BrighteningIsClampedBothWays) {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(10, 100, 230));
  image.setPixel(1, 0, qRgb(250, 5, 128));
  // Taken before the first call, since BrightenImage changes its image in place. QImage shares
  // pixels between copies until one is written, so the later checks on this copy also show that
  // brightening left it alone.
  QImage darker = image;
  BrightenImage(image, 40);
  EXPECT_EQ(image.pixel(0, 0), qRgb(50, 140, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgb(255, 45, 168));
  BrightenImage(darker, -20);
  EXPECT_EQ(darker.pixel(0, 0), qRgb(0, 80, 210));
  EXPECT_EQ(darker.pixel(1, 0), qRgb(230, 0, 108));
}

// Views changing while a download is held leave one pending request, for the
// last view; the views between are never asked for.
TEST(VGLayerWMS, ViewsDuringADownloadLeaveOnePendingRequest) {
  TWebServer server;
  server.Handler = [](const QString &) { return TWebAnswer{200, PngBytes(8, 8, qRgb(0, 200, 0))}; };
  server.Hold();
  auto layer = ServedLayer(server);
  int ready = 0;
  layer->ReadyCallback = [&](VGLayerBase *) { ++ready; };
  QImage image(8, 8, QImage::Format_ARGB32);
  TLgCanvas canvas(image);
  layer->Repaint({0, 0, 1, 1}, &canvas, nullptr);
  // Only when the server has the first request are the next views sure to come during a download.
  ASSERT_TRUE(WaitFor([&] { return server.Requests() == 1; }));
  for (double d : {1.0, 2.0, 3.0})
    layer->Repaint({d, d, d + 1, d + 1}, &canvas, nullptr);
  // Gives any request wrongly sent for the views in between time to show up in the count.
  Pump(50);
  EXPECT_EQ(server.Requests(), 1);
  server.Release();
  // Called before any event is pumped: Release has sent the first answer, but the layer has not
  // read it yet. Its next request can therefore reach the server only after this line, and is
  // held.
  server.Hold(); // the pending request waits in its turn
  ASSERT_TRUE(WaitFor([&] { return ready == 1 && server.Requests() == 2; }));
  server.Release();
  ASSERT_TRUE(WaitFor([&] { return ready == 2 && !layer->Busy(); }));
  // The second request is for the view starting at 3, the last one set; those at 1 and 2 were
  // replaced while they waited.
  EXPECT_EQ(BBoxOf(server.Paths()[1]), QStringLiteral("3.00000000,3.00000000,4.00000000,4.00000000"));
  EXPECT_EQ(layer->Extent(), (TFExtent{3, 3, 4, 4}));
  // Back to a view the running download already serves: nothing waits behind it.
  server.Hold();
  // The view at 5 is downloading when the view at 7 becomes the pending one. Returning to 5 must
  // drop 7, or a fourth request would follow the answer and the count at the end would be 4.
  layer->Repaint({5, 5, 6, 6}, &canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return server.Requests() == 3; }));
  layer->Repaint({7, 7, 8, 8}, &canvas, nullptr);
  layer->Repaint({5, 5, 6, 6}, &canvas, nullptr);
  server.Release();
  ASSERT_TRUE(WaitFor([&] { return ready == 3 && !layer->Busy(); }));
  Pump(50);
  EXPECT_EQ(server.Requests(), 3);
}

TEST(VGLayerWMS, FailedDownloadsAreCountedAndKeepTheOldImage) {
  TWebServer server;
  // The handler captures this by reference, so setting it later changes the answer to the next
  // request. The broken answer still has status 200: a body that is no image counts as a failure
  // just as well.
  bool broken = false;
  server.Handler = [&](const QString &) {
    return broken ? TWebAnswer{200, "not a png"} : TWebAnswer{200, PngBytes(4, 4, qRgb(1, 2, 3))};
  };
  auto layer = ServedLayer(server);
  QImage image(4, 4, QImage::Format_ARGB32);
  TLgCanvas canvas(image);
  layer->Repaint({0, 0, 1, 1}, &canvas, nullptr);
  // Waits for Busy to end too, so that the next view starts a download of its own.
  ASSERT_TRUE(WaitFor([&] { return layer->Extent() == TFExtent{0, 0, 1, 1} && !layer->Busy(); }));
  broken = true;
  layer->Repaint({0, 0, 2, 2}, &canvas, nullptr);
  ASSERT_TRUE(WaitFor([&] { return layer->ErrCount() == 1 && !layer->Busy(); }));
  // The extent still describes the image of the first view, not the view whose download failed.
  EXPECT_EQ(layer->Extent(), (TFExtent{0, 0, 1, 1}));
}

// Capabilities over TLS from a server the test CA certified: the DOCTYPE of
// WMS 1.1.1 is accepted without fetching its DTD, the titles come in walk
// order, and the chooser's choice is stored as "Layers".
TEST(VGLayerWMS, SetupReadsTheCapabilitiesAndStoresTheChoice) {
  TTestCA ca(QStringLiteral("Rivelo test CA"));
  ASSERT_TRUE(ca.Ok()) << ca.Error().toStdString();
  QSslCertificate cert;
  QSslKey key;
  ASSERT_TRUE(ca.Issue(QStringLiteral("127.0.0.1"), cert, key));
  // Must come before the layer connects, and lasts to the end of the test, where the previous list
  // of authorities returns.
  const TTrustScope trust(ca.Cert());
  TWebServer server(QStringLiteral("127.0.0.1"), cert, key);
  // The DTD address points at this same server, so fetching it would leave a second entry in
  // Paths(), which is compared with a single path below.
  const QByteArray capabilities =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE WMT_MS_Capabilities SYSTEM \"" + server.Base().toLatin1() +
      "/dtd/capabilities_1_1_1.dtd\">\n"
      "<WMT_MS_Capabilities version=\"1.1.1\"><Service><Title>Сервис</Title></Service><Capability>"
      "<Layer><Title>Все</Title><Layer><Name>a</Name><Title>Дороги</Title></Layer>"
      "<Layer><Title>Реки</Title><Layer><Title>Каналы</Title></Layer></Layer></Layer>"
      "<Layer><Title>Дома</Title></Layer></Capability></WMT_MS_Capabilities>";
  server.Handler = [&](const QString &) { return TWebAnswer{200, capabilities}; };
  auto layer = ServedLayer(server, {QStringLiteral("Layers=2,5")});
  QStringList shown;
  QList<bool> shownTicks;
  // The chooser is shared by all layers, and this one captures locals of the test. It is set back
  // to nullptr at the end so that no later test calls it with dead references.
  VGLayerWMS::ChooseLayers() = [&](const QStringList &Titles, TStringList &Params) {
    shown = Titles;
    shownTicks = WmsTickedLayers(int(Titles.size()), Params.Values(QStringLiteral("Layers")));
    WmsStoreLayers({false, false, true, true, false}, Params);
  };
  EXPECT_TRUE(layer->Setup());
  // A layer comes before its children and the next sibling after them. The service's own title and
  // the Name "a" do not appear. The position in this list, counted from 1, is the number stored in
  // "Layers": "2,5" ticks "Дороги" and "Дома", and ticking the third and fourth stores "3,4".
  EXPECT_EQ(shown, (QStringList{"Все", "Дороги", "Реки", "Каналы", "Дома"}));
  EXPECT_EQ(shownTicks, (QList<bool>{false, true, false, false, true}));
  EXPECT_EQ(layer->Params.Values(QStringLiteral("Layers")), QStringLiteral("3,4"));
  EXPECT_EQ(server.Paths(), QStringList{"/wms?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetCapabilities"});
  EXPECT_EQ(layer->ErrCount(), 0);
  // Unticking every layer removes the line.
  VGLayerWMS::ChooseLayers() = [](const QStringList &Titles, TStringList &Params) {
    WmsStoreLayers(QList<bool>(Titles.size(), false), Params);
  };
  EXPECT_TRUE(layer->Setup());
  // -1 means that the line is gone, not left with an empty value.
  EXPECT_EQ(layer->Params.IndexOfName(QStringLiteral("Layers")), -1);
  VGLayerWMS::ChooseLayers() = nullptr;
}

TEST(VGLayerWMS, CapabilityFailuresAreCountedSilently) {
  const struct {
    const char *Why;
    QByteArray Document;
  } cases[] = {
      {"not XML", "<a><b></a>"},
      {"a layer without title", "<WMT_MS_Capabilities><Layer><Name>x</Name></Layer></WMT_MS_Capabilities>"},
      // An entity that would expand without bound.
      {"entity expansion", "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">"
                           "<!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">"
                           "<!ENTITY z \"&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;&y;\">]>"
                           "<a><Layer><Title>&z;&z;&z;&z;&z;&z;&z;&z;&z;&z;</Title></Layer></a>"},
  };
  // The trace names the case in a failure message, as the three share one check.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_THROW(WmsLayerTitles(c.Document), ERvError);
  }
  TWebServer server;
  server.Handler = [](const QString &) { return TWebAnswer{404, ""}; };
  auto layer = ServedLayer(server);
  bool chooserShown = false;
  VGLayerWMS::ChooseLayers() = [&](const QStringList &, TStringList &) { chooserShown = true; };
  // Setup answers true although the download failed; the failure shows only in ErrCount, and the
  // chooser is not called.
  EXPECT_TRUE(layer->Setup());
  EXPECT_FALSE(chooserShown);
  EXPECT_EQ(layer->ErrCount(), 1);
  VGLayerWMS::ChooseLayers() = nullptr;
}

TEST(VGLayerWMS, ALayerThatForbidsSetupSaysSoAndKeepsItsLayers) {
  TNullPrompt prompt;
  // Collects the messages in place of a dialog. The prompt is a local, so it is taken out again
  // right after Setup.
  SetPrompt(&prompt);
  VGLayerWMS layer;
  layer.Params.SetText(QStringLiteral("URL=http://127.0.0.1:9/\nAllowSetup=0\nLayers=1"));
  EXPECT_FALSE(layer.Setup());
  SetPrompt(nullptr);
  EXPECT_EQ(prompt.Messages, QStringList{QStringLiteral("Запрещена настройка свойств данного слоя")});
  TIniFile ini(TestOutDir() + QStringLiteral("/wms.ini"));
  ini.WriteString(QStringLiteral("S"), QStringLiteral("Layers"), QStringLiteral("7"));
  // With AllowSetup=0 the stored "7" is ignored and the layer keeps "1". Once AllowSetup is 1, the
  // same call takes the "7".
  layer.LoadInfo(QStringLiteral("S"), ini);
  EXPECT_EQ(layer.Params.Values(QStringLiteral("Layers")), QStringLiteral("1"));
  layer.Params.SetValue(QStringLiteral("AllowSetup"), QStringLiteral("1"));
  layer.LoadInfo(QStringLiteral("S"), ini);
  EXPECT_EQ(layer.Params.Values(QStringLiteral("Layers")), QStringLiteral("7"));
}

// Destroying the layer while the server holds its answer returns within the
// layer's time-out, and nothing is delivered afterwards.
TEST(VGLayerWMS, DestroyingDuringADownloadReturnsAndDeliversNothing) {
  // The server and the counter live outside the block, so both are still valid if something
  // arrives after the layer is gone.
  TWebServer server;
  server.Handler = [](const QString &) { return TWebAnswer{200, PngBytes(4, 4, qRgb(1, 2, 3))}; };
  server.Hold();
  int ready = 0;
  {
    auto layer = ServedLayer(server, {QStringLiteral("GetMapTimeout=500")});
    layer->ReadyCallback = [&](VGLayerBase *) { ++ready; };
    QImage image(4, 4, QImage::Format_ARGB32);
    TLgCanvas canvas(image);
    layer->Repaint({0, 0, 1, 1}, &canvas, nullptr);
    // Makes sure that the destructor meets a request already at the server, not one still being
    // sent.
    ASSERT_TRUE(WaitFor([&] { return server.Requests() == 1; }));
    QElapsedTimer clock;
    clock.start();
    // The server answers only from this thread and is held, so the destructor cannot count on a
    // reply to end the download.
    layer.reset();
    // A bound against hanging, far above the layer's time-out of 500 ms.
    EXPECT_LT(clock.elapsed(), 5000);
  }
  server.Release();
  // A late delivery would need events to run, so they are pumped before the counter is checked.
  Pump(100);
  EXPECT_EQ(ready, 0);
}
