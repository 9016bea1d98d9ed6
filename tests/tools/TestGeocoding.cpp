// Geocoding of a layer against the stand-in address service: addresses to
// points and back, the failures that stop a run, Cancel, and one undo step.

#include "../map/MapTestKit.h"
#include "AddressStubKit.h"
#include "FailureText.h"
#include "ToolsTestKit.h"

#include "core/SettingsStore.h"
#include "core/UndoHistory.h"
#include "geo/EarthProj.h"
#include "tools/FieldChoice.h"
#include "tools/Geocoding.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

using namespace MapTest;
using namespace AddressStub;

namespace {

// Geocodes a small layer through a local server and checks what the run writes: the DaData column,
// the point shapes, the report lines and the undo steps. Stub.Places is keyed by the exact text
// the service must be sent, so a change in how addresses are cleaned shows up as a missed key.
// Rows come from Subscriber, Run starts the tool, and DaData and the geometry calls read the
// outcome. Region and field chooser are shared outside the fixture, so SetUp sets them and
// TearDown resets them. The last test needs no fixture and checks the projection used for the
// points.
class GeoUtilsTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // certificates, while TearDown still runs.
    ASSERT_TRUE(TCerts::Get().Ok) << TCerts::Get().CA.Error().toStdString();
    ProgramSettings->SetValue(QStringLiteral("edRegion"), QStringLiteral("Самара"));
    M.LoadGroups(StandardGroups());
    // Address must stay the first column listed, because Subscriber writes it by the number 1.
    L = AddLayer(M, Full("Background", "Subscribers"), QStringLiteral("Абоненты"),
                 {QStringLiteral("Address=Адрес"), QStringLiteral("Vol")});
    // Both the layer and its table record undo; a run changes shapes as well as cells, and one
    // step has to take back the two together.
    L->SetCanUndo(true);
    L->Sem()->SetCanUndo(true);
    // The lambda captures this fixture and reads Chosen at call time, so a test can change the
    // answer between runs. It must not outlive the fixture, which is why TearDown clears it.
    FieldChooser() = [this](TMemTable &, const QStringList &Params) {
      ChooserParams = Params;
      return Chosen;
    };
    Stub.Places[QStringLiteral("Самара ул Ленина 1")] = {QStringLiteral("г Самара, ул Ленина, д 1"), "53.195873",
                                                         "50.100193"};
    Stub.Places[QStringLiteral("г Самара ул Мира 2")] = {QStringLiteral("г Самара, ул Мира, д 2"), "53.2",
                                                         "50.15"};
    // JSON nulls in place of latitude and longitude: the address is known but has no place, which
    // gives a report line and no point.
    Stub.Places[QStringLiteral("Самара ул Нигде")] = {QStringLiteral("г Самара, ул Нигде"), QJsonValue(),
                                                      QJsonValue()};
  }
  void TearDown() override {
    FieldChooser() = nullptr;
    ProgramSettings->SetValue(QStringLiteral("edRegion"), QString());
    TModelFixture::TearDown();
  }
  // An object without a shape, with an address.
  qint64 Subscriber(const QString &Address) {
    const qint64 id = L->Sem()->NextID();
    L->Sem()->Add(id);
    L->Sem()->Put(1, id, Address, 0);
    return id;
  }
  // A missing column gives a text of its own, so comparing with QString() proves that the column
  // exists and the cell is empty.
  QString DaData(qint64 ID) const {
    const int col = L->Sem()->ColID(QStringLiteral("DaData"));
    return col > 0 ? L->Sem()->Get(col, ID, -1) : QStringLiteral("<no column>");
  }
  // Flattens the report to text such as "@message=17", where "@" means that the line carries this
  // layer as its object. One comparison thus covers message, object id and layer.
  QStringList Run() {
    const std::unique_ptr<TStringList> lines = GeocodeTable(*L, Stub.Service);
    QStringList r;
    for (int i = 0; i < lines->Count(); ++i)
      r.append((lines->GetObject(i) == L ? QStringLiteral("@") : QString()) + lines->Get(i));
    return r;
  }

  TAlphaRender M;
  VGLayer *L = nullptr;
  TStub Stub;
  QStringList Chosen{QStringLiteral("Address=Адрес")};
  QStringList ChooserParams;
};

} // namespace

TEST_F(GeoUtilsTest, AddressesBecomePoints) {
  // The quotes and outer spaces are there to be removed: with the region in front, this is sent as
  // "Самара ул Ленина 1".
  const qint64 lenina = Subscriber(QStringLiteral(" ул \"Ленина\" 1 "));
  const qint64 mira = Subscriber(QStringLiteral("г Самара ул Мира 2"));
  const qint64 nowhere = Subscriber(QStringLiteral("ул Нигде"));
  const qint64 placed = AddPoint(L, 7, 7);
  L->Sem()->Put(1, placed, QStringLiteral("ул Ленина 1"), 0);
  // Nothing is left of this address after cleaning, so it must cause neither a request nor a
  // report line.
  const qint64 blank = Subscriber(QStringLiteral(" , "));
  // Drops the steps made by adding rows, so that the undo count at the end covers the runs alone.
  History->Clear();

  // An empty choice is how the chooser reports Cancel.
  Chosen.clear();
  EXPECT_TRUE(Run().isEmpty());
  EXPECT_EQ(L->Sem()->ColID(QStringLiteral("DaData")), 0) << "Cancel changes nothing";
  EXPECT_FALSE(History->CanUndo());
  Chosen = {QStringLiteral("Address=Адрес")};

  EXPECT_EQ(Run(), QStringList{"@Нет координат адреса: Самара ул Нигде=" + QString::number(nowhere)});
  EXPECT_EQ(ChooserParams, (QStringList{"OnlyOne", "AllowChar"}));
  // The region goes before an address that lacks it; the object with a point is never sent.
  EXPECT_EQ(Stub.Sent(), (QStringList{"Самара ул Ленина 1", "г Самара ул Мира 2", "Самара ул Нигде"}));
  EXPECT_EQ(DaData(lenina), QStringLiteral("г Самара, ул Ленина, д 1"));
  EXPECT_EQ(DaData(nowhere), QString());
  EXPECT_EQ(L->GeomPointCnt(nowhere, true), -1);
  EXPECT_EQ(DaData(blank), QString());
  EXPECT_EQ(ToolsTest::PointText(*L, placed), QStringLiteral("7 7"));

  // The point lies in the longitude's zone, easting before northing.
  const TFPoint p = L->GetGeom(lenina, false)->GetPoint(0);
  double e = 0, n = 0;
  // The same function and numbers as the expected conversion, so the comparison can be exact.
  // Longitude 50.1 lies in the six-degree zone 9 (48 to 54), and the easting carries that zone in
  // its millions.
  WgsToGaussKruger(53.195873, 50.100193, e, n, GaussKrugerZone(50.100193));
  EXPECT_EQ(p.X, e);
  EXPECT_EQ(p.Y, n);
  EXPECT_EQ(int(p.X / 1e6), GaussKrugerZone(50.100193));
  EXPECT_NEAR(p.Y, 5.9e6, 0.1e6); // 53° north
  EXPECT_EQ(L->GetGeom(mira, false)->PointCnt(), 1);

  // Done objects cost no request: a second run sends nothing.
  const int sent = Stub.Server.Requests();
  // The row without coordinates still has no shape, so it is asked and reported again; the rows
  // that got points are passed over.
  EXPECT_EQ(Run(), QStringList{"@Нет координат адреса: Самара ул Нигде=" + QString::number(nowhere)});
  EXPECT_EQ(Stub.Server.Requests(), sent + 1) << "only the address without coordinates is asked again";

  // One Undo per run: the last run, then the first with its column and points.
  History->Undo();
  // The first Undo takes back the second run, which placed nothing but still made a step, so the
  // results of the first run must remain.
  EXPECT_EQ(DaData(lenina), QStringLiteral("г Самара, ул Ленина, д 1"));
  History->Undo();
  EXPECT_EQ(L->Sem()->ColID(QStringLiteral("DaData")), 0);
  for (qint64 id : {lenina, mira})
    EXPECT_LT(L->GeomPointCnt(id, true), 1);
  EXPECT_EQ(ToolsTest::PointText(*L, placed), QStringLiteral("7 7"));
  EXPECT_FALSE(History->CanUndo());
}

// The region is put in front unless the address already contains it, even at the end as in the
// second case. An empty region still leaves its separating space, hence the leading blank in the
// third.
TEST_F(GeoUtilsTest, RegionRules) {
  const struct {
    const char *Region, *Address, *Sent;
  } cases[] = {
      {"Самара", "ул Ленина 1", "Самара ул Ленина 1"},
      {"Самара", "Ленина 1 Самара", "Ленина 1 Самара"},
      {"", "ул Ленина 1", " ул Ленина 1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Address);
    ProgramSettings->SetValue(QStringLiteral("edRegion"), QString::fromUtf8(c.Region));
    Subscriber(QString::fromUtf8(c.Address));
    Run();
    // Rows of earlier cases stay in the layer and may be sent again, so the request of the newest
    // row is looked for at the end.
    EXPECT_EQ(Stub.Sent().last(), QString::fromUtf8(c.Sent));
  }
}

// A failure stops the run at its object with two lines that say which and
// why; what the run wrote before stays.
TEST_F(GeoUtilsTest, AFailureStopsTheRun) {
  TCerts &certs = TCerts::Get();
  // This row is geocoded while the service works, to show later that failing runs leave finished
  // rows alone.
  const qint64 first = Subscriber(QStringLiteral("ул Ленина 1"));
  ASSERT_TRUE(Run().isEmpty());
  const qint64 second = Subscriber(QStringLiteral("ул Мира 2"));
  const qint64 third = Subscriber(QStringLiteral("ул Мира 3"));
  TWebServer stranger(QStringLiteral("127.0.0.1"), certs.Stranger, certs.StrangerKey);
  TWebServer wrongHost(QStringLiteral("127.0.0.1"), certs.WrongHost, certs.WrongHostKey);
  TWebServer plain;
  TWebServer refused(QStringLiteral("127.0.0.1"), certs.Good, certs.GoodKey);
  refused.Handler = [](const QString &) { return TWebAnswer{401, "{}"}; };
  TWebServer late(QStringLiteral("127.0.0.1"), certs.Good, certs.GoodKey);
  // Six times the 500 ms deadline set below, so the client gives up well before the answer.
  late.DelayMs = 3000;
  const TWebServer *servers[] = {&stranger, &wrongHost, &plain, &refused, &late};
  Stub.Service.DeadlineMs = 500;
  for (const TWebServer *s : servers) {
    SCOPED_TRACE(s->Base().toStdString());
    Stub.Service.CleanBase = s->Base();
    const QStringList lines = Run();
    ASSERT_EQ(lines.size(), 2);
    // The report names the second row; the third, also without a shape, must not be tried after
    // it.
    EXPECT_EQ(lines[0], "@Нет данных по адресу: Самара ул Мира 2=" + QString::number(second));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Текст ошибки: ")));
    EXPECT_GT(lines[1].size(), QStringLiteral("Текст ошибки: ").size());
    // The error text is shown to the user and must not repeat the service's credentials.
    EXPECT_FALSE(lines[1].contains(QStringLiteral("ключ-123")) || lines[1].contains(QStringLiteral("секрет-456")));
    // The first three servers fail before a request is counted; the other two receive one each and
    // then refuse it or answer late.
    EXPECT_EQ(s->Requests(), s == &refused || s == &late ? 1 : 0) << "stopped at the first failure";
    EXPECT_EQ(DaData(first), QStringLiteral("г Самара, ул Ленина, д 1"));
    EXPECT_EQ(L->GetGeom(first, false)->PointCnt(), 1);
    EXPECT_EQ(DaData(third), QString());
    const_cast<TWebServer *>(s)->Release();
  }
}

// A reply with a place off the globe (±1e308, a latitude past the pole) is
// outside input: that address is listed and skipped, and the run goes on.
TEST_F(GeoUtilsTest, AReplyOffTheGlobeIsListedAndTheRunGoesOn) {
  // Coordinates are kept as text because the report quotes them as received. Two are absurdly
  // large, and two lie just past the limits of 90 and 180 degrees.
  const struct {
    const char *Address, *Lat, *Lon;
  } hostile[] = {{"ул Далеко 1", "1e308", "50.1"}, {"ул Далеко 2", "53.2", "-1e308"}, {"ул Далеко 3", "-91", "50.1"},
                 {"ул Далеко 4", "53.2", "180.5"}};
  QStringList expected;
  std::vector<qint64> skipped;
  for (const auto &h : hostile) {
    const QString sent = QStringLiteral("Самара ") + QString::fromUtf8(h.Address);
    Stub.Places[sent] = {sent, QString::fromLatin1(h.Lat), QString::fromLatin1(h.Lon)};
    skipped.push_back(Subscriber(QString::fromUtf8(h.Address)));
    // The three-text arg fills %1 to %3 in one pass, and the second arg then puts the id into %4.
    expected << QStringLiteral("@Неверные координаты адреса: %1 (широта %2, долгота %3)=%4")
                    .arg(sent, QLatin1String(h.Lat), QLatin1String(h.Lon))
                    .arg(skipped.back());
  }
  // Added after the four bad rows, so its point proves that the run got past all of them.
  const qint64 lenina = Subscriber(QStringLiteral("ул Ленина 1"));
  EXPECT_EQ(Run(), expected);
  for (qint64 id : skipped) {
    EXPECT_EQ(DaData(id), QString());
    EXPECT_LT(L->GeomPointCnt(id, true), 1);
  }
  EXPECT_EQ(L->GetGeom(lenina, false)->PointCnt(), 1);
}

TEST_F(GeoUtilsTest, CancelDuringAHeldReplyEndsTheRun) {
  const qint64 first = Subscriber(QStringLiteral("ул Ленина 1"));
  ASSERT_TRUE(Run().isEmpty());
  Subscriber(QStringLiteral("ул Мира 2"));
  Stub.Server.Hold();
  ToolsTest::TFakeProgress progress;
  // The timer can fire only if the run handles events while it waits for the held reply; a
  // blocking wait would never see the cancel.
  QTimer::singleShot(300, [&] { progress.Canceled = true; });
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(Run().isEmpty()) << "the user's own stop needs no report";
  // Cancel comes at 300 ms; the wide margin allows for slow machines yet still catches a run that
  // waits on.
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_TRUE(progress.Hidden);
  EXPECT_EQ(DaData(first), QStringLiteral("г Самара, ул Ленина, д 1"));
  Stub.Server.Release();
}

TEST_F(GeoUtilsTest, PlacesBecomeAddresses) {
  std::vector<qint64> ids;
  for (int i = 0; i < 10; ++i)
    ids.push_back(Subscriber(QStringLiteral("ул Ленина 1")));
  ASSERT_TRUE(Run().isEmpty());
  // Two of ten placed rows are selected, and only these may be sent.
  L->Sem()->SetMask(ids[2], TTag::kMaskSelected);
  L->Sem()->SetMask(ids[7], TTag::kMaskSelected);
  History->Clear();
  ReverseGeocode(*L, Stub.Service);
  int asked = 0;
  // The server's list also holds the requests of the forward run, so the reverse ones are picked
  // out by path.
  for (const TWebRequest &r : Stub.Server.Received())
    if (r.Path.startsWith(QStringLiteral("/suggestions/")))
      ++asked;
  EXPECT_EQ(asked, 2);
  const int col = L->Sem()->ColID(QStringLiteral("GeoAddr"));
  ASSERT_GT(col, 0);
  for (int i = 0; i < 10; ++i) {
    const QString addr = L->Sem()->Get(col, ids[size_t(i)], -1);
    if (i != 2 && i != 7) {
      EXPECT_EQ(addr, QString());
      continue;
    }
    // The stub answers the point it was asked for: the place the service gave.
    const QStringList words = addr.split(QLatin1Char(' '));
    // The answer is one word, then latitude and longitude. The tolerance of 1e-5 degrees, about a
    // metre, leaves room for the way through the projected point and back.
    ASSERT_EQ(words.size(), 3) << addr.toStdString();
    EXPECT_NEAR(words[1].toDouble(), 53.195873, 1e-5);
    EXPECT_NEAR(words[2].toDouble(), 50.100193, 1e-5);
  }
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Адреса слоя"));
  History->Undo();
  EXPECT_EQ(L->Sem()->ColID(QStringLiteral("GeoAddr")), 0);

  // A failed request reaches the caller; the objects done before keep their addresses.
  L->Sem()->SetMask(ids[8], TTag::kMaskSelected);
  int answered = 0;
  // The first request succeeds and the second gets 503, so row 2 receives its address and row 7
  // meets the failure.
  Stub.Server.RequestHandler = [&answered](const TWebRequest &) {
    return ++answered > 1 ? TWebAnswer{503, "busy"} : TWebAnswer{200, "<r><value>Первый</value></r>"};
  };
  const QString failure = FailureOf([&] { ReverseGeocode(*L, Stub.Service); });
  EXPECT_TRUE(failure.startsWith(QStringLiteral("HTTP 503"))) << failure.toStdString();
  const int again = L->Sem()->ColID(QStringLiteral("GeoAddr"));
  ASSERT_GT(again, 0);
  EXPECT_EQ(L->Sem()->Get(again, ids[2], -1), QStringLiteral("Первый"));
  EXPECT_EQ(L->Sem()->Get(again, ids[7], -1), QString());
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Адреса слоя")) << "closed on the failure";
}

TEST(GeoPlaces, GaussKrugerBackToWgs) {
  // Places over the zones in use; the way back must undo the datum shift too.
  const TFPoint places[] = {{37.6173, 55.7558}, {50.1002, 53.1959}, {30.3141, 59.9386}, {131.8869, 43.1155}};
  for (const TFPoint &wgs : places) {
    TFPoint gk;
    // The conversion takes latitude before longitude, while TFPoint holds longitude in X, hence Y
    // before X here.
    WgsToGaussKruger(wgs.Y, wgs.X, gk.X, gk.Y, GaussKrugerZone(wgs.X));
    const TFPoint back = GaussKrugerToWgs(gk);
    EXPECT_NEAR(back.X, wgs.X, 1e-6); // about 10 cm
    EXPECT_NEAR(back.Y, wgs.Y, 1e-6);
    double lat = 0, lon = 0;
    int zone = -1;
    GaussKrugerInverse(gk.X, gk.Y, lat, lon, zone);
    // Without this check the round trip would also pass if both directions left the shift out. The
    // limit of 5e-4 degrees is about 55 m along a meridian.
    EXPECT_GT(std::hypot(lat - wgs.Y, lon - wgs.X), 5e-4) << "the datum shift is a real distance";
  }
}
