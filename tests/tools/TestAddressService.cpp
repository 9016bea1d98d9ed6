// The address service's client: what a request carries, how it fails, and
// the readers of the replies.

#include "AddressStubKit.h"
#include "FailureText.h"
#include "ToolsTestKit.h"

#include "geo/formats/web/HttpFetch.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace AddressStub;

// A plain text search for the key would stop at the forged pair inside the source string or at the
// nested object, so the reply puts both ahead of the real value.
TEST(DaDataReaders, JsonValue) {
  const QString reply = QStringLiteral(
      R"([{"source": "\"result\": \"подделка\"", "metro": {"result": "вложенный"}, "result": "г Самара, \"Дом\" 5",)"
      R"( "geo_lat": null, "geo_lon": 50.1, "qc": "0"}])");
  // In an array, elements that are no objects or lack the key are passed over and the first one
  // that has it wins: 1 and {"x": "a"} are skipped, "b" is taken, "c" is not reached.
  const struct {
    QString Text;
    const char *Key;
    const char *Value;
  } cases[] = {
      {reply, "result", "г Самара, \"Дом\" 5"}, // neither the key inside a string nor the nested one counts
      {reply, "geo_lat", ""},                   // null
      {reply, "geo_lon", ""},                   // a number
      {reply, "qc", "0"},
      {reply, "absent", ""},
      {QStringLiteral(R"({"result": "Ω ü"})"), "result", "Ω ü"}, // a document that is one object
      {QStringLiteral(R"([1, {"x": "a"}, {"result": "b"}, {"result": "c"}])"), "result", "b"},
      {QStringLiteral(R"({"result": "оборван)"), "result", ""}, // no JSON
      {QString(), "result", ""},
  };
  // Null, a number, an absent key and broken JSON all come back as the same empty string, so a
  // caller cannot tell them apart by the value.
  for (const auto &c : cases)
    EXPECT_EQ(JsonValue(c.Text, QLatin1String(c.Key)), QString::fromUtf8(c.Value)) << c.Text.toStdString();
}

// Escaped markup inside data is text and opens no element, while entities in the value itself are
// decoded. An element that is never closed gives an empty string, not the text read so far.
TEST(DaDataReaders, XmlValue) {
  const struct {
    const char *Text;
    const char *Value;
  } cases[] = {
      {"<r><s><value>первый</value></s><s><value>второй</value></s></r>", "первый"},
      {"<r></value><value>x</value></r>", ""}, // the closing tag first
      {"<r><value kind=\"a\">с атрибутом</value></r>", "с атрибутом"},
      {"<r><data>&lt;value&gt;нет&lt;/value&gt;</data><value>да &amp; ещё</value></r>", "да & ещё"},
      {"<r><other/></r>", ""},
      {"<r><value>без конца", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(XmlValue(QString::fromUtf8(c.Text), QStringLiteral("value")), QString::fromUtf8(c.Value)) << c.Text;
}

TEST(DaDataReaders, DecodeUtf8Cyrillic) {
  // Puts each UTF-8 byte into a character of its own, the form the decoder takes. A narrow string
  // literal would not do, as QString would decode it on the way in.
  auto bytes = [](std::initializer_list<char16_t> Codes) {
    QString s;
    for (char16_t c : Codes)
      s += QChar(c);
    return s;
  };
  // The pair D0 90 joins as (0x10 << 6) | 0x10 = 0x410, and D1 8F below as (0x11 << 6) | 0x0F =
  // 0x44F.
  EXPECT_EQ(DecodeUtf8Cyrillic(bytes({0xD0, 0x90})), QStringLiteral("А"));
  EXPECT_EQ(DecodeUtf8Cyrillic(bytes({0xD1, 0x8F})), QStringLiteral("я"));
  EXPECT_EQ(DecodeUtf8Cyrillic(bytes({'a', 0xD0, 0x9C, 0xD0, 0xB8, 'b'})), QStringLiteral("aМиb"));
  EXPECT_EQ(DecodeUtf8Cyrillic(bytes({'x', 0xD1})), bytes({'x', 0xD1})); // a lone lead byte at the end
  EXPECT_EQ(DecodeUtf8Cyrillic(QStringLiteral("plain text")), QStringLiteral("plain text"));
}

namespace {

class DaDataClientTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so a machine where the certificates
  // cannot be made reports that instead of misleading connection errors.
  void SetUp() override { ASSERT_TRUE(TCerts::Get().Ok) << TCerts::Get().CA.Error().toStdString(); }
};

} // namespace

// Whatever the address holds, the body is a JSON array of it; the keys go in
// their headers only.
TEST_F(DaDataClientTest, CleanRequestCarriesTheAddressAndTheKeys) {
  TStub stub;
  // Only this address has a place; for the other three the stub answers with the source alone,
  // which still counts as a successful reply.
  stub.Places[QStringLiteral("ул Ленина 1")] = {QStringLiteral("г Самара, ул Ленина, д 1"), "53.2", "50.1"};
  // Quotes, a backslash, control characters and letters outside Cyrillic each break a body that is
  // pasted together without JSON escaping.
  const QString addresses[] = {QStringLiteral("ул Ленина 1"), QStringLiteral("Дом \"Бета\" \\ 2"),
                               QStringLiteral("Дом\tТри\r\nстрока"), QStringLiteral("Straße № 5")};
  for (const QString &a : addresses) {
    // Starts with a stale text to show that a successful call clears it.
    QString error = QStringLiteral("old");
    const QString reply = CleanAddress(a, error, stub.Service);
    EXPECT_EQ(error, QString());
    EXPECT_FALSE(reply.isEmpty());
  }
  // Sent() parses each body back, so equality here shows that the escaping loses nothing.
  EXPECT_EQ(stub.Sent(), QStringList(std::begin(addresses), std::end(addresses)));
  ASSERT_EQ(stub.Server.Received().size(), 4);
  for (const TWebRequest &r : stub.Server.Received()) {
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, QStringLiteral("/api/v1/clean/address"));
    EXPECT_EQ(r.Header("Authorization"), QStringLiteral("Token ключ-123").toUtf8());
    EXPECT_EQ(r.Header("X-Secret"), QStringLiteral("секрет-456").toUtf8());
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("Accept"), "application/json");
    QJsonParseError e;
    const QJsonDocument body = QJsonDocument::fromJson(r.Body, &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << r.Body.toStdString();
    EXPECT_TRUE(body.isArray() && body.array().size() == 1);
  }
  QString error;
  const QString reply = CleanAddress(addresses[0], error, stub.Service);
  EXPECT_EQ(JsonValue(reply, QStringLiteral("result")), QStringLiteral("г Самара, ул Ленина, д 1"));

  // Keys are read at each request; empty ones are sent empty.
  stub.Keys.Values.clear();
  // The service holds a pointer to the stub's store, so clearing the store is seen by the very
  // next request.
  CleanAddress(addresses[0], error, stub.Service);
  EXPECT_EQ(stub.Server.Received().last().Header("Authorization"), "Token ");
  EXPECT_TRUE(stub.Server.Received().last().HasHeader("X-Secret"));
  EXPECT_EQ(stub.Server.Received().last().Header("X-Secret"), "");
}

TEST_F(DaDataClientTest, GeolocateRequestAsksForXmlAndFailsAloud) {
  TStub stub;
  // The point is X = longitude, Y = latitude, but the query names latitude first. Both are rounded
  // to six decimals: 50.123456789 becomes 50.123457.
  const QString reply = GeolocateAddress({50.123456789, 53.987654321}, stub.Service);
  EXPECT_EQ(XmlValue(reply, QStringLiteral("value")), QStringLiteral("Точка 53.987654 50.123457"));
  ASSERT_EQ(stub.Server.Received().size(), 1);
  const TWebRequest &r = stub.Server.Received().first();
  EXPECT_EQ(r.Method, "GET");
  EXPECT_EQ(r.Path, QStringLiteral("/suggestions/api/4_1/rs/geolocate/address?lat=53.987654&lon=50.123457"
                                   "&count=20&radius_meters=200"));
  EXPECT_EQ(r.Header("Authorization"), QStringLiteral("Token ключ-123").toUtf8());
  EXPECT_EQ(r.Header("User-Agent"), HttpUserAgent.toLatin1());
  EXPECT_FALSE(r.HasHeader("X-Secret"));
  EXPECT_FALSE(r.HasHeader("Accept"));

  // There is no error parameter here, so unlike CleanAddress a bad status leaves the call as a
  // failure, whose text is caught.
  stub.Status = 500;
  const QString failure = FailureOf([&] { GeolocateAddress({50, 53}, stub.Service); });
  EXPECT_TRUE(failure.startsWith(QStringLiteral("HTTP 500"))) << failure.toStdString();
}

// Every way the exchange fails ends as a failure text, never holding a key,
// and the keys never leave over plain http or to a server not trusted.
TEST_F(DaDataClientTest, Failures) {
  TCerts &certs = TCerts::Get();
  // Must outlive the loop: its trust scope lets the servers with the good certificate get past the
  // handshake, and its store supplies the keys.
  TStub stub;
  // Each of these two has one thing wrong: here the host matches but the issuer is unknown; below
  // the issuer is trusted but the certificate names 127.0.0.2.
  TWebServer stranger(QStringLiteral("127.0.0.1"), certs.Stranger, certs.StrangerKey);
  TWebServer wrongHost(QStringLiteral("127.0.0.1"), certs.WrongHost, certs.WrongHostKey);
  TWebServer plain;
  TWebServer slow(QStringLiteral("127.0.0.1"), certs.Good, certs.GoodKey);
  // Longer than both the 600 ms deadline and the 2500 ms limit checked below, so waiting for the
  // answer would fail the test.
  slow.DelayMs = 3000;
  TWebServer trickle(QStringLiteral("127.0.0.1"), certs.Good, certs.GoodKey);
  // Data keeps arriving, so the deadline has to cover the whole exchange and not just a silence.
  trickle.TrickleMs = 50;
  trickle.Handler = [](const QString &) { return TWebAnswer{200, QByteArray(200, 'x')}; };
  TWebServer refused(QStringLiteral("127.0.0.1"), certs.Good, certs.GoodKey);
  refused.Handler = [](const QString &) { return TWebAnswer{401, "{}"}; };
  const struct {
    const char *Name;
    TWebServer *Server;
    QString Base;
    bool Reached; // the request came to the server
  } cases[] = {
      {"a certificate of another CA", &stranger, stranger.Base(), false},
      {"a certificate for another host", &wrongHost, wrongHost.Base(), false},
      {"plain http", &plain, plain.Base(), false},
      {"a 401", &refused, refused.Base(), true},
      {"a silent server", &slow, slow.Base(), true},
      {"a trickling server", &trickle, trickle.Base(), true},
      {"no https at all", &plain, QStringLiteral("ftp://127.0.0.1"), false},
  };
  // The copy still points at the stub's keys; only its deadline and base address change.
  TDaDataService service = stub.Service;
  service.DeadlineMs = 600;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    service.CleanBase = c.Base;
    // Counted anew for each case, since the plain server serves two of them.
    const int before = c.Server->Requests();
    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_EQ(CleanAddress(QStringLiteral("ул Ленина 1"), error, service), QString());
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(error.isEmpty());
    for (const auto &[key, value] : stub.Keys.Values)
      EXPECT_FALSE(error.contains(value)) << error.toStdString();
    EXPECT_EQ(c.Server->Requests() > before, c.Reached) << error.toStdString();
  }
  EXPECT_TRUE(plain.Received().isEmpty());
}

TEST_F(DaDataClientTest, CancelEndsAHeldRequestAtOnce) {
  TStub stub;
  stub.Server.Hold();
  ToolsTest::TFakeProgress progress;
  // The timer fires only if the client runs an event loop while it waits.
  QTimer::singleShot(200, [&] { progress.Canceled = true; });
  QElapsedTimer clock;
  clock.start();
  QString error;
  EXPECT_EQ(CleanAddress(QStringLiteral("ул Ленина 1"), error, stub.Service), QString());
  EXPECT_EQ(error, QStringLiteral("Запрос прерван"));
  // Well below the stub's 5000 ms deadline, so it was the cancel that ended the wait.
  EXPECT_LT(clock.elapsed(), 2000);
  // The progress is still cancelled, so this call returns empty too, without throwing.
  EXPECT_EQ(GeolocateAddress({50, 53}, stub.Service), QString()) << "a cancelled request is no failure";
  stub.Server.Release();
}
