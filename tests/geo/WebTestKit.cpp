/*
 * Runs a small web server on Qt events and makes the certificates and pictures it serves. Accept
 * takes connections, Serve gathers bytes until a request is whole and records it, and Answer asks
 * the handler, writes the reply and closes. Between the last two an answer may be held or delayed.
 * All of it happens in the caller's thread, so nothing moves unless WaitFor or Pump runs the
 * events. For HTTPS, TTestCA must issue a certificate first, and TTrustScope must be alive while
 * the client connects.
 */
#include "WebTestKit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

// A failed listen is not reported here; Listening() tells. The connection ends with FServer, which
// this object owns, so the captured this stays valid.
TWebServer::TWebServer(const QString &Address, quint16 Port) : FServer(std::make_unique<QTcpServer>()) {
  QObject::connect(FServer.get(), &QTcpServer::newConnection, [this] { Accept(); });
  FServer->listen(QHostAddress(Address), Port);
}

TWebServer::TWebServer(const QString &Address, const QSslCertificate &Cert, const QSslKey &Key) : FTls(true) {
  auto server = std::make_unique<QSslServer>();
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(Cert);
  tls.setPrivateKey(Key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
  server->setSslConfiguration(tls);
  server->setHandshakeTimeout(3000);
  // Everything above is set on the QSslServer itself, since FServer knows it only as a QTcpServer.
  FServer = std::move(server);
  // A TLS connection is handed over once its handshake is done, which newConnection does not announce.
  QObject::connect(FServer.get(), &QTcpServer::pendingConnectionAvailable, [this] { Accept(); });
  FServer->listen(QHostAddress(Address), 0);
}

// Held answers are dropped, not sent. The sockets are children of FServer and go with it.
TWebServer::~TWebServer() {
  FServer->close();
  FWaiting.clear();
}

quint16 TWebServer::Port() const { return FServer->serverPort(); }

bool TWebServer::Listening() const { return FServer->isListening(); }

QString TWebServer::Base() const {
  return (FTls ? QStringLiteral("https://") : QStringLiteral("http://")) + FServer->serverAddress().toString() +
         QLatin1Char(':') + QString::number(Port());
}

// Works on a copy, because an answer runs the test's handler, which may call Hold or Release and
// so change FWaiting. The answers go out in the order of their requests.
void TWebServer::Release() {
  FHeld = false;
  const auto waiting = FWaiting;
  FWaiting.clear();
  for (const auto &answer : waiting)
    answer();
}

void TWebServer::Accept() {
  // One signal may stand for several connections, so all that are waiting are taken.
  while (QTcpSocket *socket = FServer->nextPendingConnection()) {
    socket->setParent(FServer.get());
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that came before readyRead was connected raise no further signal; without this call
    // such a request could lie unread.
    if (socket->bytesAvailable() > 0)
      Serve(socket);
  }
}

// Runs once for each piece that arrives. The "head" property keeps all bytes so far, the body
// included, and parsing starts afresh each time until the request is whole. Nothing is recorded
// before that, and "served" limits a connection to one request.
void TWebServer::Serve(QTcpSocket *Socket) {
  QByteArray head = Socket->property("head").toByteArray() + Socket->readAll();
  Socket->setProperty("head", head);
  const qsizetype end = head.indexOf("\r\n\r\n");
  if (end < 0 || Socket->property("served").toBool())
    return;
  TWebRequest request;
  const QList<QByteArray> lines = head.left(end).split('\n');
  // "GET /wms?x HTTP/1.1" gives the method "GET" and the path "/wms?x", query included.
  const QList<QByteArray> first = lines.first().trimmed().split(' ');
  request.Method = first.value(0);
  request.Path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // The value as sent, blanks at its end included (a test may look for them).
    QByteArray line = lines[i];
    if (line.endsWith('\r'))
      line.chop(1);
    const qsizetype colon = line.indexOf(':');
    // Skips lines without a colon and lines with nothing before it.
    if (colon <= 0)
      continue;
    QByteArray value = line.mid(colon + 1);
    while (value.startsWith(' ') || value.startsWith('\t'))
      value.remove(0, 1);
    request.Headers.append({line.left(colon).trimmed(), value});
  }
  // The body follows the head; its length is announced.
  const qsizetype length = request.Header("Content-Length").toLongLong();
  // The 4 is the blank line's "\r\n\r\n". With end at 100 and a length of 20, it waits until 124
  // bytes are there.
  if (head.size() - (end + 4) < length)
    return;
  request.Body = head.mid(end + 4, length);
  Socket->setProperty("served", true);
  if (request.HasHeader("User-Agent"))
    FAgents.append(QString::fromLatin1(request.Header("User-Agent")));
  FPaths.append(request.Path);
  FRequests.append(request);
  ++FOpen;
  // The client may hang up while its answer is held or delayed. The pointer is then null and the
  // answer does nothing.
  QPointer<QTcpSocket> socket(Socket);
  auto answer = [this, socket, request] {
    if (socket)
      Answer(socket, request);
  };
  // Holding goes before DelayMs: a held answer goes out at Release without a further delay.
  if (FHeld)
    FWaiting.append(answer);
  else if (DelayMs > 0)
    QTimer::singleShot(DelayMs, FServer.get(), answer);
  else
    answer();
}

void TWebServer::Answer(QTcpSocket *Socket, const TWebRequest &Request) {
  --FOpen;
  // The handler is asked now, not when the request arrived, so a held request gets what the
  // handler says at its release. Without a handler the reply is 200 with an empty body.
  const TWebAnswer a = RequestHandler ? RequestHandler(Request) : Handler ? Handler(Request.Path) : TWebAnswer{};
  QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.Status) + " X\r\n";
  if (a.Status == 301)
    reply += "Location: http://127.0.0.1:1/\r\n";
  reply += "Content-Type: " + a.ContentType + "\r\nContent-Length: " + QByteArray::number(a.Body.size()) +
           "\r\nConnection: close\r\n\r\n";
  if (TrickleMs <= 0) {
    // disconnectFromHost sends what is still buffered before it closes, so the reply is not cut
    // short.
    Socket->write(reply + a.Body);
    Socket->disconnectFromHost();
    return;
  }
  // A server that keeps the connection alive without ever finishing.
  Socket->write(reply);
  // A child of the socket, so it stops when the client goes away.
  auto *timer = new QTimer(Socket);
  // Shared, because the count must outlive this call and the lambda cannot change its own copies.
  auto sent = std::make_shared<qsizetype>(0);
  const QByteArray body = a.Body;
  QObject::connect(timer, &QTimer::timeout, Socket, [Socket, timer, sent, body] {
    // Checked before sending: a body of 3 bytes goes out on the first three ticks, and the fourth
    // closes the connection.
    if (*sent >= body.size()) {
      timer->stop();
      Socket->disconnectFromHost();
      return;
    }
    Socket->write(body.mid((*sent)++, 1));
  });
  timer->start(TrickleMs);
}

QByteArray TWebRequest::Header(const QByteArray &Name) const {
  for (const auto &[name, value] : Headers)
    if (name.compare(Name, Qt::CaseInsensitive) == 0)
      return value;
  return QByteArray();
}

// Tells a missing header from one sent with an empty value, which Header answers alike.
bool TWebRequest::HasHeader(const QByteArray &Name) const {
  for (const auto &h : Headers)
    if (h.first.compare(Name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool WaitFor(const std::function<bool()> &Done, int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  // Done is asked before the deadline, so a condition already met succeeds even with a time-out of
  // 0.
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns at once when nothing is pending; the pause keeps the loop from
    // spinning.
    QThread::msleep(1);
  }
  return true;
}

void Pump(int Ms) {
  (void)WaitFor([] { return false; }, Ms);
}

// ---------------------------------------------------------------------------

TTestCA::TTestCA(const QString &CommonName) {
  if (!FDir.isValid()) {
    FError = QStringLiteral("no temporary folder");
    return;
  }
  // The key is left without a pass phrase, as openssl would otherwise ask for one and wait. The CA
  // extensions let clients accept certificates signed with it.
  FOk = Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), FDir.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"),
             FDir.filePath(QStringLiteral("ca.crt")), QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=") + CommonName, QStringLiteral("-addext"),
             QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
  if (FOk) {
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(FDir.filePath(QStringLiteral("ca.crt")));
    // The command's success is not enough: the certificate must also load.
    FOk = !certs.isEmpty();
    if (FOk)
      FCert = certs.first();
  }
}

// Needs openssl on the search path. False when it cannot start, takes over 20 seconds, crashes or
// exits with an error; FError then takes what it wrote to its error output.
bool TTestCA::Run(const QStringList &Args) {
  QProcess p;
  p.setWorkingDirectory(FDir.path());
  p.start(QStringLiteral("openssl"), Args);
  if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    FError = QString::fromLocal8Bit(p.readAllStandardError());
    return false;
  }
  return true;
}

bool TTestCA::Issue(const QString &Host, QSslCertificate &Cert, QSslKey &Key) {
  // Serves as both file name and certificate serial, so certificates of one CA differ: the first
  // call makes srv1.key with serial 1. A failed call uses up its number too.
  const QString n = QString::number(++FSerial);
  const QString key = FDir.filePath(QStringLiteral("srv") + n + QStringLiteral(".key"));
  const QString csr = FDir.filePath(QStringLiteral("srv") + n + QStringLiteral(".csr"));
  const QString crt = FDir.filePath(QStringLiteral("srv") + n + QStringLiteral(".crt"));
  const QString ext = FDir.filePath(QStringLiteral("srv") + n + QStringLiteral(".ext"));
  QFile e(ext);
  if (!e.open(QIODevice::WriteOnly))
    return false;
  // Clients compare the address they connect to with this entry, so Host must be an IP address,
  // not a name.
  e.write("subjectAltName=IP:" + Host.toLatin1() + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  e.close();
  // The order matters: the first command writes the key and the request, which the second signs
  // with the CA's key.
  if (!Run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
            QStringLiteral("-out"), csr, QStringLiteral("-subj"), QStringLiteral("/CN=") + Host}) ||
      !Run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
            FDir.filePath(QStringLiteral("ca.crt")), QStringLiteral("-CAkey"), FDir.filePath(QStringLiteral("ca.key")),
            QStringLiteral("-set_serial"), n, QStringLiteral("-out"), crt, QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-extfile"), ext}))
    return false;
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(crt);
  QFile k(key);
  if (certs.isEmpty() || !k.open(QIODevice::ReadOnly))
    return false;
  // Cert is set before the key is checked, so the caller may use the pair only when the answer is
  // true.
  Cert = certs.first();
  Key = QSslKey(k.readAll(), QSsl::Ec);
  return !Key.isNull();
}

TTrustScope::TTrustScope(const QSslCertificate &CA) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  FWas = tls.caCertificates();
  tls.addCaCertificate(CA);
  QSslConfiguration::setDefaultConfiguration(tls);
}

// Starts from the present configuration and puts back only the list of authorities, so other
// settings changed meanwhile stay. Nested scopes must end in reverse order.
TTrustScope::~TTrustScope() {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(FWas);
  QSslConfiguration::setDefaultConfiguration(tls);
}

// PNG keeps colours exactly, so tests can compare pixels for equality. The format has no alpha
// channel, so the alpha in Color is ignored.
QByteArray PngBytes(int W, int H, QRgb Color) {
  QImage image(W, H, QImage::Format_RGB32);
  image.fill(Color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}
