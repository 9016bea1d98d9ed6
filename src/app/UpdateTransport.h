#pragma once
// The update's only way to the server: blocking HTTPS GETs made in the
// calling (user-interface) thread. The peer's certificate and host name are
// verified against the trusted authorities, no TLS error is ever ignored, a
// redirection is followed only to another https address, a transfer that
// stalls for 10 s ends, a whole transfer ends after DeadlineMs however the
// server trickles, the progress window's Cancel ends it, and a body longer
// than the caller's limit is cut off as soon as it passes it. No login is
// sent.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

struct TUpdateReply {
  enum class TFailure {
    None,       // the whole body arrived with a success status
    Connection, // no answer: refused, unresolved, timed out, TLS refused
    Answer,     // the server answered, but not with the body (status, redirect)
    TooLong     // the body passed the limit
  };
  TFailure Failure = TFailure::Connection;
  QByteArray Body;
  QString Message;
  bool Ok() const { return Failure == TFailure::None; }
};

class TUpdateTransport {
public:
  static constexpr int TransferTimeoutMs = 10000; // longest stall of a transfer, ms
  static constexpr int MaxRedirects = 5;
  // A whole transfer may take BaseDeadlineMs plus the time its largest body
  // takes at MinBytesPerSecond.
  static constexpr int BaseDeadlineMs = 30000;
  static constexpr qint64 MinBytesPerSecond = 64 * 1024;
  int BaseDeadline = BaseDeadlineMs;
  int DeadlineMs(qint64 MaxBytes) const;

  // Authorities: the certificates trusted for the server; empty trusts the
  // system's own store.
  explicit TUpdateTransport(QList<QSslCertificate> Authorities = {});
  ~TUpdateTransport();

  // GET Url (https only; any other scheme fails as a connection). A body of
  // more than MaxBytes bytes fails as TooLong.
  TUpdateReply Get(const QUrl &Url, qint64 MaxBytes);

private:
  QList<QSslCertificate> FAuthorities;
  std::unique_ptr<QNetworkAccessManager> FManager;
};
