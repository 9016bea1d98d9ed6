// The HTTP layer of the web maps against servers of the test itself: the
// answers and failures it tells apart, no redirection followed, TLS checked
// against the trusted CA and the host name, and an abort from another thread.

#include "geo/formats/web/HttpFetch.h"

#include "core/Progress.h"

#include "WebTestKit.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

TEST(HttpFetch, SortsAnswersIntoBodiesAndFailures) {
  TWebServer server;
  server.Handler = [](const QString &Path) {
    if (Path == QLatin1String("/moved"))
      return TWebAnswer{301, "gone"};
    if (Path == QLatin1String("/missing"))
      return TWebAnswer{404, "no"};
    if (Path == QLatin1String("/error"))
      return TWebAnswer{500, "no"};
    return TWebAnswer{200, "body of " + Path.toLatin1()};
  };
  const struct {
    QString Url;
    TFetchFailure Failure;
    int Status;
    QByteArray Body;
  } cases[] = {
      {server.Base() + "/a?x=1", TFetchFailure::None, 200, "body of /a?x=1"},
      {server.Base() + "/moved", TFetchFailure::Moved, 301, ""}, // not followed: one request
      {server.Base() + "/missing", TFetchFailure::Other, 404, ""},
      {server.Base() + "/error", TFetchFailure::Other, 500, ""},
      // Addresses a layer file could carry that must not reach the disk or anything else.
      {"file:///etc/hostname", TFetchFailure::Other, 0, ""},
      {"ftp://127.0.0.1/x", TFetchFailure::Other, 0, ""},
      {"http:///nohost", TFetchFailure::Other, 0, ""},
      // A port where nobody listens.
      {"http://127.0.0.1:1/", TFetchFailure::Other, 0, ""},
  };
  THttpFetch fetch;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Url.toStdString());
    const TFetchResult r = fetch.Get(c.Url, 2000);
    EXPECT_EQ(r.Failure, c.Failure) << r.Message.toStdString();
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Body, c.Body);
  }
  EXPECT_EQ(server.Paths(), (QStringList{"/a?x=1", "/moved", "/missing", "/error"}));
  ASSERT_FALSE(server.UserAgents().isEmpty());
  for (const QString &agent : server.UserAgents())
    EXPECT_EQ(agent, HttpUserAgent);
}

// A server that keeps silent longer than the read time-out.
TEST(HttpFetch, ASilentServerTimesOut) {
  TWebServer server;
  server.DelayMs = 2000;
  THttpFetch fetch;
  const TFetchResult r = fetch.Get(server.Base() + "/slow", 200);
  EXPECT_EQ(r.Failure, TFetchFailure::Other);
  EXPECT_FALSE(r.Fatal());
}

// The progress window as a request on the user-interface thread uses it:
// shown by the wait, cancelled from the Cancel-th poll on.
class TWaitWindow : public TNullProgress {
public:
  explicit TWaitWindow(int Cancel) : FCancel(Cancel) { SetProgress(this); }
  ~TWaitWindow() override { SetProgress(nullptr); }
  bool Show(const QString &S, const QString &, bool) override {
    Hided = false;
    Texts << S;
    return false;
  }
  bool IsCanceled() const override { return FCancel > 0 && ++FPolls >= FCancel; }
  bool IsHided() const override { return Hided; }
  void Hide() override { Hided = true; }
  bool Hided = true;
  QStringList Texts;

private:
  int FCancel;
  mutable int FPolls = 0;
};

// A server that sends one byte at a time never lets the read time-out fire;
// the whole request still ends at its deadline, or at once when the user
// cancels in the waiting window.
TEST(HttpFetch, ATricklingServerEndsAtTheDeadlineOrAtCancel) {
  for (int cancel : {0, 20}) {
    SCOPED_TRACE(cancel);
    TWebServer server;
    server.TrickleMs = 100;
    server.Handler = [](const QString &) { return TWebAnswer{200, QByteArray(1000, 'x')}; };
    TWaitWindow window(cancel);
    THttpFetch fetch;
    fetch.Deadline = 1500;
    QElapsedTimer t;
    t.start();
    const TFetchResult r = fetch.Get(server.Base() + "/trickle", 1000);
    EXPECT_LT(t.elapsed(), cancel ? 1400 : 6000);
    EXPECT_EQ(r.Failure, TFetchFailure::Other);
    EXPECT_EQ(r.Message, cancel ? QStringLiteral("Загрузка прервана") : QStringLiteral("Сервер не передал ответ за 1.5 с"));
    ASSERT_FALSE(window.Texts.isEmpty());
    EXPECT_EQ(window.Texts[0], QStringLiteral("Запрос к серверу 127.0.0.1"));
    EXPECT_TRUE(window.Hided);
  }
}

TEST(HttpFetch, TlsNeedsATrustedCertificateForTheHost) {
  TTestCA trusted(QStringLiteral("Rivelo test CA"));
  TTestCA stranger(QStringLiteral("Stranger CA"));
  ASSERT_TRUE(trusted.Ok()) << trusted.Error().toStdString();
  ASSERT_TRUE(stranger.Ok()) << stranger.Error().toStdString();
  QSslCertificate good, foreign, otherHost;
  QSslKey goodKey, foreignKey, otherHostKey;
  ASSERT_TRUE(trusted.Issue(QStringLiteral("127.0.0.1"), good, goodKey));
  ASSERT_TRUE(stranger.Issue(QStringLiteral("127.0.0.1"), foreign, foreignKey));
  ASSERT_TRUE(trusted.Issue(QStringLiteral("127.0.0.2"), otherHost, otherHostKey));
  const TTrustScope trust(trusted.Cert());

  const struct {
    const char *Why;
    const QSslCertificate &Cert;
    const QSslKey &Key;
    TFetchFailure Failure;
  } cases[] = {
      {"certified by the trusted CA", good, goodKey, TFetchFailure::None},
      {"certified by another CA", foreign, foreignKey, TFetchFailure::Tls},
      {"certified for another host", otherHost, otherHostKey, TFetchFailure::Tls},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Why);
    TWebServer server(QStringLiteral("127.0.0.1"), c.Cert, c.Key);
    server.Handler = [](const QString &) { return TWebAnswer{200, "secret"}; };
    THttpFetch fetch;
    const TFetchResult r = fetch.Get(server.Base() + "/t", 3000);
    EXPECT_EQ(r.Failure, c.Failure) << r.Message.toStdString();
    EXPECT_EQ(r.Body, c.Failure == TFetchFailure::None ? QByteArray("secret") : QByteArray());
    if (c.Failure != TFetchFailure::None) {
      EXPECT_TRUE(r.Fatal());
    }
  }
}

// A worker blocked in a download is freed by an abort from the user-interface thread.
TEST(HttpFetch, AbortEndsADownloadInAnotherThread) {
  TWebServer server;
  server.Hold();
  THttpFetch *shared = nullptr;
  std::atomic<bool> started{false};
  TFetchResult result;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    THttpFetch fetch;
    shared = &fetch;
    started = true;
    result = fetch.Get(server.Base() + "/held", 60000);
    // Later requests are refused at once.
    const TFetchResult again = fetch.Get(server.Base() + "/again", 60000);
    EXPECT_EQ(again.Failure, TFetchFailure::Other);
  }));
  worker->start();
  ASSERT_TRUE(WaitFor([&] { return server.Requests() == 1; }));
  ASSERT_TRUE(started);
  shared->Abort();
  EXPECT_TRUE(WaitFor([&] { return worker->isFinished(); }, 3000));
  worker->wait();
  EXPECT_EQ(result.Failure, TFetchFailure::Other);
  EXPECT_EQ(server.Requests(), 1);
  server.Release();
}
