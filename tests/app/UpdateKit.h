#pragma once
// A loopback update server for the program-update tests and benchmark:
// python3's http.server wrapped in TLS, run as a child process on 127.0.0.1
// and a free port, serving a folder of its own. The kit makes a CA, the
// server's certificate and an Ed25519 signing key with the openssl command,
// publishes files with a signed listing and a description, and ends the
// server when it goes. Every path the server was asked for is recorded.

#include "../geo/WebTestKit.h"

#include <QByteArray>
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TUpdateServerKit {
public:
  TUpdateServerKit();
  ~TUpdateServerKit();
  bool Ok() const { return FError.isEmpty(); }
  QString Error() const { return FError; }

  // "127.0.0.1:PORT", the value of UpdateServer.
  QString Server() const;
  // The signing key's public half (PEM) and the CA to trust.
  QByteArray PublicKey() const { return FPublicKey; }
  QList<QSslCertificate> Authorities() const { return {FCA.Cert()}; }

  // A listing line for Body: type=file, its size, Modify (14 digits) and
  // SHA-256, then Name.
  static QString Line(const QString &Name, const QByteArray &Body, const QString &Modify);
  // Puts the file Name (a path below the server folder "Rivelo/") with Body.
  void Put(const QString &Name, const QByteArray &Body);
  // The bytes the server holds as Name.
  QByteArray Served(const QString &Name) const { return FileBytesOf(Folder() + QLatin1Char('/') + Name); }
  // Publishes the listing Lines (CR LF ends), signed unless Sign is false, and
  // the description lines "name=size" (update.ver).
  void Publish(const QStringList &Lines, const QStringList &Description, bool Sign = true);
  // Signs Bytes with the kit's key: 64 raw bytes, empty on failure.
  QByteArray Sign(const QByteArray &Bytes);

  // The paths asked for since the last call.
  QStringList TakeRequests();

private:
  bool Openssl(const QStringList &Args);
  static QByteArray FileBytesOf(const QString &Path);
  QString Folder() const { return FDir.filePath(QStringLiteral("www/Rivelo")); }

  QTemporaryDir FDir;
  TTestCA FCA{QStringLiteral("Rivelo update test CA")};
  QProcess FServer;
  QByteArray FPublicKey;
  quint16 FPort = 0;
  QString FError;
};
