/*
 * Sends two kinds of request to an address web service and reads single values out of JSON, XML or
 * byte-wise text. Both requests go through one blocking helper that checks the URL, sends, waits
 * and folds each outcome into a body or an error text. The two callers differ in how they report
 * it: one fills its Error parameter, the other throws, except after a cancel. Nothing is kept
 * between calls, as the network manager and the secrets are fetched anew for each request. The
 * readers work on plain text and don't depend on the requests.
 */
#include "tools/AddressService.h"

#include "calc/SecretStore.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "geo/formats/web/HttpFetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>
#include <QXmlStreamReader>

#include <memory>
#include <optional>

namespace {

// The service answers a few kilobytes; anything near this is no answer of it.
constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024; // bytes

// A header value from the secret store. Never null: the toolkit drops a
// header whose value is null, and an empty key is still sent, empty.
QByteArray Secret(const TDaDataService &Service, const char *Key) {
  QByteArray value =
      Service.Secrets ? Service.Secrets->Password(QLatin1String(Key)).value_or(QString()).toUtf8() : QByteArray();
  return value.isNull() ? QByteArray("") : value;
}

// Body counts only while Error is empty. A cancel sets both Canceled and Error, so a caller that
// treats it apart from a failure has to test Canceled first.
struct TExchange {
  QByteArray Body;
  QString Error;    // empty on success
  bool Canceled = false;
};

// One request to Base + PathAndQuery: POST when Body is given, else GET.
// Only the headers the caller names are added to the toolkit's own.
TExchange Exchange(const TDaDataService &Service, const QString &Base, const QString &PathAndQuery,
                   const QList<std::pair<QByteArray, QByteArray>> &Headers, const QByteArray *Body) {
  TExchange r;
  const QUrl url(Base + PathAndQuery);
  if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      url.host().isEmpty()) {
    // The keys never travel in the clear.
    r.Error = QStringLiteral("Адрес сервиса адресов должен начинаться с https://");
    return r;
  }
  QNetworkRequest request(url);
  // A redirect ends here as an ordinary 3xx reply, which the status check turns into an error, so
  // the key headers are never resent to another host.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // Qt's transfer timeout counts time without traffic, so a server that trickles bytes could keep
  // it from firing. The same limit is therefore also given to AwaitReply below.
  request.setTransferTimeout(Service.DeadlineMs);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  for (const auto &[name, value] : Headers)
    request.setRawHeader(name, value);

  QNetworkAccessManager manager;
  // Credentials are sent only as the caller's headers, never through a
  // prompt the toolkit might raise for a 401.
  manager.setAutoDeleteReplies(false);
  // The pointer owns the reply, which is why automatic deletion is off. Being declared after the
  // manager, it is destroyed before it.
  std::unique_ptr<QNetworkReply> reply(Body ? manager.post(request, *Body) : manager.get(request));
  const TReplyWait wait =
      AwaitReply(*reply, kMaxReplyBytes, Service.DeadlineMs, nullptr, QStringLiteral("Запрос к сервису адресов"));
  // Stays 0 when no HTTP status line arrived, for example after a failed connection.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  switch (wait) {
  case TReplyWait::Expired:
    // Dividing by 1000.0 keeps fractions: 30000 ms reads as 30, 1500 ms as 1.5.
    r.Error = QStringLiteral("Сервис адресов не ответил за %1 с").arg(Service.DeadlineMs / 1000.0);
    return r;
  case TReplyWait::TooLarge:
    r.Error = QStringLiteral("Слишком большой ответ сервиса адресов");
    return r;
  case TReplyWait::Aborted:
  case TReplyWait::Canceled:
    r.Canceled = true;
    r.Error = QStringLiteral("Запрос прерван");
    return r;
  case TReplyWait::Finished:
    break;
  }
  // Tested before the network error, so that a 404 reads as "HTTP 404" with its reason and not as
  // Qt's longer text. A 301 needs this test too, since Qt reports no error for a redirection it
  // was told not to follow.
  if (status != 0 && (status < 200 || status > 299)) {
    r.Error = QStringLiteral("HTTP ") + QString::number(status);
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!reason.isEmpty())
      r.Error += QLatin1Char(' ') + reason;
    return r;
  }
  // Reached with status 0 or 2xx: the connection or the TLS handshake failed, or the transfer
  // broke off after a good status.
  if (reply->error() != QNetworkReply::NoError) {
    r.Error = reply->errorString();
    return r;
  }
  r.Body = reply->readAll();
  return r;
}

} // namespace

QString CleanAddress(const QString &Address, QString &Error, const TDaDataService &Service) {
  Error.clear();
  // A JSON writer, so that a quote, a TAB or a line break stays inside the string.
  const QByteArray body = QJsonDocument(QJsonArray{Address}).toJson(QJsonDocument::Compact);
  const TExchange r = Exchange(Service, Service.CleanBase, QStringLiteral("/api/v1/clean/address"),
                               {{"Content-Type", "application/json"},
                                {"Accept", "application/json"},
                                {"Content-Encoding", "UTF-8"},
                                {"Authorization", "Token " + Secret(Service, "edDaDataKey")},
                                {"X-Secret", Secret(Service, "edDaDataSecret")}},
                               &body);
  // A cancel needs no branch of its own here, because Exchange gives it an error text as well.
  if (!r.Error.isEmpty()) {
    Error = r.Error;
    return QString();
  }
  return QString::fromUtf8(r.Body);
}

QString GeolocateAddress(const TFPoint &P, const TDaDataService &Service) {
  // Y goes to lat and X to lon; swapping them would ask about another place. Six decimals of a
  // degree of latitude are about 0.1 m.
  const QString query = QStringLiteral("/suggestions/api/4_1/rs/geolocate/address?lat=") + FloatToFixed(P.Y, 6) +
                        QStringLiteral("&lon=") + FloatToFixed(P.X, 6) +
                        QStringLiteral("&count=20&radius_meters=200");
  // No Accept header: the service then answers in XML.
  const TExchange r = Exchange(Service, Service.SuggestBase, query,
                               {{"User-Agent", HttpUserAgent.toLatin1()},
                                {"Authorization", "Token " + Secret(Service, "edDaDataKey")},
                                {"Content-Type", "text/xml; charset=cp1251"}},
                               nullptr);
  // Must come before the error test, or a cancel would be thrown as a failure.
  if (r.Canceled)
    return QString();
  if (!r.Error.isEmpty())
    throw ERvError(r.Error);
  return QString::fromUtf8(r.Body);
}

QString JsonValue(const QString &Text, const QString &Key) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError)
    return QString();
  // Tells a missing key (nullopt, the search goes on) from a value that is no string (empty, the
  // search ends). With Key "a", [{"b":1},{"a":null},{"a":"x"}] gives empty, taken from the second
  // object.
  auto valueIn = [&Key](const QJsonObject &O) -> std::optional<QString> {
    const auto it = O.constFind(Key);
    if (it == O.constEnd())
      return std::nullopt;
    return it->isString() ? it->toString() : QString();
  };
  if (doc.isObject())
    return valueIn(doc.object()).value_or(QString());
  for (const QJsonValue &item : doc.array())
    if (item.isObject())
      if (const std::optional<QString> v = valueIn(item.toObject()))
        return *v;
  return QString();
}

QString XmlValue(const QString &Text, const QString &Tag) {
  QXmlStreamReader xml(Text);
  // A syntax error also makes atEnd true, so malformed text ends the loop.
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == Tag) {
      // Text of nested elements is joined in: <a>x<b>y</b></a> gives "xy" for a. Reading stops at
      // the closing tag, so errors after it do not matter.
      const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      return xml.hasError() ? QString() : value;
    }
  }
  return QString();
}

QString DecodeUtf8Cyrillic(const QString &S) {
  QString out;
  out.reserve(S.size());
  for (qsizetype i = 0; i < S.size(); ++i) {
    const char16_t c = S[i].unicode();
    if ((c == 0xD0 || c == 0xD1) && i + 1 < S.size()) {
      // The offsets are the lead byte's share of the code less the 0x80 mark of the second byte:
      // 0x400 - 0x80 and 0x440 - 0x80. So D0 9F gives 0x41F and D1 80 gives 0x440.
      out += QChar(char16_t(S[i + 1].unicode() + (c == 0xD0 ? 0x380 : 0x3C0)));
      ++i;
    } else {
      out += S[i];
    }
  }
  return out;
}
