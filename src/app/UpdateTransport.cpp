/*
 * Fetches one HTTPS address and blocks until the body is complete or a limit ends the wait. Get
 * checks the address, sets up the request, waits in AwaitReply under a byte limit and a deadline,
 * and then sorts the outcome into the failure kinds of TUpdateReply. The checks after the wait go
 * from the wait's own verdict to the network error, the HTTP status and finally the body's size,
 * so the body is read only after the others have passed.
 */
#include "app/UpdateTransport.h"

#include "geo/formats/web/HttpFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <limits>

namespace {

// Qt numbers the failures below the proxy range (1..199) as those of the
// connection itself; content and protocol failures come after.
constexpr int FirstContentError = 200;

// Body stays empty in a failed reply, so no partial download reaches the caller.
TUpdateReply Failed(TUpdateReply::TFailure Failure, const QString &Message) {
  TUpdateReply r;
  r.Failure = Failure;
  r.Message = Message;
  return r;
}

} // namespace

TUpdateTransport::TUpdateTransport(QList<QSslCertificate> Authorities)
    : FAuthorities(std::move(Authorities)), FManager(std::make_unique<QNetworkAccessManager>()) {}

// Defined here because deleting the manager needs its full type, which the header only
// forward-declares.
TUpdateTransport::~TUpdateTransport() = default;

int TUpdateTransport::DeadlineMs(qint64 MaxBytes) const {
  // With the default base, a limit of 1 MiB gives 30000 + 1048576 * 1000 / 65536 = 46000 ms.
  const qint64 ms = BaseDeadline + MaxBytes * 1000 / MinBytesPerSecond;
  // The sum is 64-bit; a very large limit is capped at the int maximum instead of wrapping to a
  // negative time.
  return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

TUpdateReply TUpdateTransport::Get(const QUrl &Url, qint64 MaxBytes) {
  using F = TUpdateReply::TFailure;
  if (!Url.isValid() || Url.scheme() != QLatin1String("https") || Url.host().isEmpty() || !Url.userInfo().isEmpty())
    return Failed(F::Connection, QStringLiteral("Недопустимый адрес: ") + Url.toString());

  QNetworkRequest request(Url);
  // NoLessSafe refuses a step from https down to http; the address starts
  // as https, so every hop stays https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(MaxRedirects);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setTransferTimeout(TransferTimeoutMs);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // A given list replaces the default authorities for this request and does not add to them.
  if (!FAuthorities.isEmpty())
    tls.setCaCertificates(FAuthorities);
  request.setSslConfiguration(tls);

  std::unique_ptr<QNetworkReply> reply(FManager->get(request));
  const TReplyWait wait = AwaitReply(*reply, MaxBytes, DeadlineMs(MaxBytes), nullptr,
                                     QStringLiteral("Загрузка ") + Url.fileName());
  if (wait == TReplyWait::TooLarge)
    return Failed(F::TooLong, QStringLiteral("Файл длиннее заявленного: ") + Url.toString());
  if (wait == TReplyWait::Expired)
    return Failed(F::Connection, QStringLiteral("Сервер обновлений не передал файл вовремя: ") + Url.toString());
  if (wait != TReplyWait::Finished)
    return Failed(F::Connection, QStringLiteral("Загрузка прервана"));
  const QNetworkReply::NetworkError error = reply->error();
  // For example, HostNotFoundError (3) becomes Connection, while ContentNotFoundError (203)
  // becomes Answer.
  if (error != QNetworkReply::NoError)
    return Failed(int(error) < FirstContentError ? F::Connection : F::Answer, reply->errorString());
  // A reply without a status attribute reads as 0 and is refused by the range test.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status < 200 || status > 299)
    return Failed(F::Answer, QStringLiteral("HTTP ") + QString::number(status));
  TUpdateReply r;
  r.Body = reply->readAll();
  // A body of exactly MaxBytes passes; one byte more fails.
  if (r.Body.size() > MaxBytes)
    return Failed(F::TooLong, QStringLiteral("Файл длиннее заявленного: ") + Url.toString());
  // A new TUpdateReply starts out as a Connection failure, so success has to be set explicitly.
  r.Failure = F::None;
  return r;
}
