#pragma once
// Local HTTP and HTTPS servers for the web-map and address-service tests.
// Each server listens on a loopback address of its own (127.0.0.1, .2, .3) on
// a free port, in the test's thread: the test pumps events while it waits
// (WaitFor). A server records the requests it got (method, path, headers and
// body), can hold its answers until released, delay them, or answer with any
// status and body. HTTPS servers present a certificate made at run time by
// the openssl command, signed by a test CA.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QRgb>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

struct TWebAnswer {
  int Status = 200;
  QByteArray Body;
  QByteArray ContentType = "application/octet-stream";
};

// One request as the server read it.
struct TWebRequest {
  QByteArray Method;
  QString Path;
  QList<std::pair<QByteArray, QByteArray>> Headers; // as sent, in order
  QByteArray Body;
  // The value of the first header of that name (any letter case); empty when none.
  QByteArray Header(const QByteArray &Name) const;
  bool HasHeader(const QByteArray &Name) const;
};

class TWebServer {
public:
  using THandler = std::function<TWebAnswer(const QString &Path)>;
  using TRequestHandler = std::function<TWebAnswer(const TWebRequest &Request)>;

  // Plain HTTP on Address and Port (0: a free port).
  explicit TWebServer(const QString &Address = QStringLiteral("127.0.0.1"), quint16 Port = 0);
  // HTTPS with the given certificate and key.
  TWebServer(const QString &Address, const QSslCertificate &Cert, const QSslKey &Key);
  ~TWebServer();

  quint16 Port() const;
  bool Listening() const;
  // "http://127.0.0.1:PORT" (or https).
  QString Base() const;

  THandler Handler; // answers 200 with an empty body when unset
  TRequestHandler RequestHandler; // when set, answers in place of Handler
  int DelayMs = 0;  // every answer waits this long
  int TrickleMs = 0; // when set, the body goes out one byte per TrickleMs
  // While held, answers wait for Release.
  void Hold() { FHeld = true; }
  void Release();

  int Requests() const { return int(FPaths.size()); }
  QStringList Paths() const { return FPaths; }
  QStringList UserAgents() const { return FAgents; }
  const QList<TWebRequest> &Received() const { return FRequests; }
  int Open() const { return FOpen; } // connections not yet answered

private:
  void Accept();
  void Serve(QTcpSocket *Socket);
  void Answer(QTcpSocket *Socket, const TWebRequest &Request);

  std::unique_ptr<QTcpServer> FServer;
  bool FTls = false;
  bool FHeld = false;
  QList<std::function<void()>> FWaiting;
  QStringList FPaths;
  QStringList FAgents;
  QList<TWebRequest> FRequests;
  int FOpen = 0;
};

// Pumps events until Done answers true or TimeoutMs passed; answers Done().
bool WaitFor(const std::function<bool()> &Done, int TimeoutMs = 10000);
// Pumps events for Ms milliseconds.
void Pump(int Ms);

// A CA and server certificates made with the openssl command in a temporary folder.
class TTestCA {
public:
  // CommonName names the CA.
  explicit TTestCA(const QString &CommonName);
  bool Ok() const { return FOk; }
  QString Error() const { return FError; }
  const QSslCertificate &Cert() const { return FCert; }
  // A server certificate for the IP address Host, signed by this CA.
  bool Issue(const QString &Host, QSslCertificate &Cert, QSslKey &Key);

private:
  bool Run(const QStringList &Args);
  QTemporaryDir FDir;
  QSslCertificate FCert;
  bool FOk = false;
  QString FError;
  int FSerial = 0;
};

// Trusts CA's certificate in the process's default TLS configuration for the
// scope (the program itself never changes it).
class TTrustScope {
public:
  explicit TTrustScope(const QSslCertificate &CA);
  ~TTrustScope();

private:
  QList<QSslCertificate> FWas;
};

// A PNG image of W x H pixels filled with Color.
QByteArray PngBytes(int W, int H, QRgb Color);
