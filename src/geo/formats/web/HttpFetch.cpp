/*
 * Runs one blocking GET at a time and turns whatever happens into a TFetchResult. Get checks the
 * address and the abort flag, starts the request and hands the reply to AwaitReply, which spins a
 * local event loop until the reply finishes or a size, time, abort or cancel condition cuts it
 * off. Get then sorts the outcome, and only a status from 200 to 299 without a network error
 * yields a body. The abort flag is set from other threads and never cleared, so an aborted fetch
 * refuses every later Get.
 */
#include "geo/formats/web/HttpFetch.h"

#include "core/Progress.h"
#include "core/Prompt.h"

#include <QEventLoop>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

const QString HttpUserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/49.0.2623.54 "
                   "Safari/537.36 OPR/36.0.2130.21 (Edition beta)");

namespace {

constexpr int AbortPollMs = 10;        // how soon an Abort from another thread takes effect, ms
constexpr int DefaultTimeoutMs = 3000; // read time-out when the caller gives none, ms

TFetchResult Failed(TFetchFailure Failure, const QString &Message, int Status = 0) {
  TFetchResult r;
  r.Failure = Failure;
  r.Message = Message;
  r.Status = Status;
  return r;
}

// Qt reports a rejected certificate as a handshake failure too, so both become Tls. A time-out or
// a refused connection falls to Other, which Fatal() leaves out.
TFetchFailure Classify(QNetworkReply::NetworkError Error) {
  switch (Error) {
  case QNetworkReply::HostNotFoundError:
    return TFetchFailure::HostNotFound;
  case QNetworkReply::SslHandshakeFailedError:
    return TFetchFailure::Tls;
  default:
    return TFetchFailure::Other;
  }
}

} // namespace

// Defined here because the header only declares QNetworkAccessManager, and the unique_ptr member
// needs the complete type to destroy it.
THttpFetch::THttpFetch() = default;
THttpFetch::~THttpFetch() = default;

TFetchResult THttpFetch::Get(const QString &Url, int TimeoutMs) {
  const QUrl url(Url, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return Failed(TFetchFailure::Other, QStringLiteral("Недопустимый адрес: ") + Url);
  if (FAborted.load())
    return Failed(TFetchFailure::Other, QStringLiteral("Загрузка прервана"));
  if (!FManager)
    FManager = std::make_unique<QNetworkAccessManager>();

  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, HttpUserAgent);
  // If Qt followed redirections itself, a 301 would not reach the status check below.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(TimeoutMs > 0 ? TimeoutMs : DefaultTimeoutMs);
  if (scheme == QLatin1String("https")) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
  }

  std::unique_ptr<QNetworkReply> reply(FManager->get(request));
  const TReplyWait wait = AwaitReply(*reply, MaxBodyBytes, Deadline, &FAborted,
                                     QStringLiteral("Запрос к серверу ") + url.host());
  // Stays 0 when no HTTP status arrived, for example when the name did not resolve.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  switch (wait) {
  case TReplyWait::TooLarge:
    return Failed(TFetchFailure::Other, QStringLiteral("Слишком большой ответ сервера"), status);
  case TReplyWait::Expired:
    return Failed(TFetchFailure::Other,
                  QStringLiteral("Сервер не передал ответ за %1 с").arg(Deadline / 1000.0), status);
  case TReplyWait::Aborted:
  case TReplyWait::Canceled:
    return Failed(TFetchFailure::Other, QStringLiteral("Загрузка прервана"), status);
  case TReplyWait::Finished:
    break;
  }
  if (status == 301)
    return Failed(TFetchFailure::Moved, QStringLiteral("301 Moved Permanently"), status);
  // Qt turns a status such as 404 into a reply error, so the message is Qt's own text; the range
  // check after it catches what Qt lets pass, such as 302.
  if (reply->error() != QNetworkReply::NoError)
    return Failed(Classify(reply->error()), reply->errorString(), status);
  if (status < 200 || status > 299)
    return Failed(TFetchFailure::Other, QStringLiteral("HTTP ") + QString::number(status), status);
  TFetchResult r;
  r.Failure = TFetchFailure::None;
  r.Status = status;
  r.Body = reply->readAll();
  return r;
}

TReplyWait AwaitReply(QNetworkReply &Reply, qint64 MaxBytes, int DeadlineMs, const std::atomic<bool> *Abort,
                      const QString &Text) {
  TReplyWait result = TReplyWait::Finished;
  // The first reason wins. It is stored before abort(), which itself makes the reply emit finished
  // and so quits the loop; a reply that already ended by itself keeps Finished.
  auto end = [&](TReplyWait Why) {
    if (result == TReplyWait::Finished && Reply.isRunning()) {
      result = Why;
      Reply.abort();
    }
  };
  const bool ui = OnUiThread();
  // The waiting window is shown only by a wait that found it hidden, and
  // hidden again by that wait alone.
  const bool showWindow = ui && Progress().IsHided();
  QEventLoop loop;
  QTimer poll, deadline;
  poll.setInterval(AbortPollMs);
  // Abort is a bare flag without a signal, so it has to be polled. The same tick refreshes the
  // waiting window, whose Show answers true to mean Cancel.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (Abort && Abort->load())
      end(TReplyWait::Aborted);
    else if (ui && (Progress().IsCanceled() || (showWindow && Progress().Show(Text, QString()))))
      end(TReplyWait::Canceled);
  });
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { end(TReplyWait::Expired); });
  QObject::connect(&Reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 Received, qint64) {
    if (Received > MaxBytes)
      end(TReplyWait::TooLarge);
  });
  QObject::connect(&Reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (showWindow)
    Progress().Show(Text, QString());
  poll.start();
  deadline.start(DeadlineMs);
  // A reply that finished before the connection above was made emits no second signal, and the
  // loop would then run until the deadline timer for nothing.
  if (!Reply.isFinished())
    loop.exec(ui ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  poll.stop();
  deadline.stop();
  if (showWindow)
    Progress().Hide();
  // The flag may be set after the last poll, just as the reply finishes; the caller still gets
  // Aborted.
  if (result == TReplyWait::Finished && Abort && Abort->load())
    result = TReplyWait::Aborted;
  return result;
}

QImage ReadPictureWithin(QIODevice &Source, const char *Format, int MaxSide, QString &Oversize) {
  Oversize.clear();
  QImageReader reader(&Source, Format);
  // The size comes from the header alone. A picture whose size cannot be read is answered as null
  // with Oversize empty, which callers take as unreadable; a side of exactly MaxSide is accepted.
  const QSize size = reader.size();
  if (!size.isValid())
    return QImage();
  if (size.width() > MaxSide || size.height() > MaxSide) {
    Oversize = QStringLiteral("размер изображения %1 × %2 точек больше допустимого (%3 × %3)")
              .arg(size.width())
              .arg(size.height())
              .arg(MaxSide);
    return QImage();
  }
  QImage image;
  // A failed read may leave a partly decoded picture, which is dropped here.
  return reader.read(&image) ? image : QImage();
}

TFetchFactory DefaultFetchFactory() {
  return [] { return std::unique_ptr<IHttpFetch>(std::make_unique<THttpFetch>()); };
}
