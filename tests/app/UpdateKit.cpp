/*
 * Builds the server's working folder, starts the child process and then talks to it only through
 * files. The constructor writes the TLS pair and the signing pair, launches the script and reads
 * the chosen port from its output. Put and Publish write straight into the folder being served, so
 * new content shows up without a restart, and TakeRequests reads the log that the child appends
 * to. Failures are recorded in FError, which nothing here clears, so a test can check Ok() after
 * several calls.
 */
#include "UpdateKit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// Serves argv[1] over TLS (certificate argv[2], key argv[3]) on a free
// loopback port, prints the port, and appends each path asked for to argv[4].
// It ends by itself when the test that started it is gone, even by a crash.
const char *const ServerScript = R"(
import functools, http.server, os, ssl, sys, threading, time
root, cert, key, log = sys.argv[1:5]
parent = os.getppid()
def orphaned():
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)
threading.Thread(target=orphaned, daemon=True).start()
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def log_request(self, *args):
        with open(log, 'a') as f:
            f.write(self.path + '\n')
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=root))
tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
tls.load_cert_chain(cert, key)
server.socket = tls.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// Creates missing parent folders, so a name with subfolders works. The result of mkpath is not
// looked at because a missing folder makes open fail; a short write also gives false.
bool WriteBytes(const QString &Path, const QByteArray &Bytes) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile f(Path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

} // namespace

TUpdateServerKit::TUpdateServerKit() {
  QSslCertificate cert;
  QSslKey key;
  if (!FDir.isValid() || !FCA.Ok() || !FCA.Issue(QStringLiteral("127.0.0.1"), cert, key)) {
    FError = QStringLiteral("test certificates: ") + FCA.Error();
    return;
  }
  const QString certPath = FDir.filePath(QStringLiteral("server.crt"));
  const QString keyPath = FDir.filePath(QStringLiteral("server.key"));
  const QString signKey = FDir.filePath(QStringLiteral("sign.key"));
  const QString signPub = FDir.filePath(QStringLiteral("sign.pub"));
  // The order matters: the second openssl call derives the public half from the sign.key that the
  // first one writes, and || stops at the first failure.
  if (!WriteBytes(certPath, cert.toPem()) || !WriteBytes(keyPath, key.toPem()) ||
      !Openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                QStringLiteral("-out"), signKey}) ||
      !Openssl({QStringLiteral("pkey"), QStringLiteral("-in"), signKey, QStringLiteral("-pubout"),
                QStringLiteral("-out"), signPub}))
    return;
  FPublicKey = FileBytesOf(signPub);
  QDir().mkpath(Folder());
  // The system's interpreter first: a version manager's shim in PATH can
  // take seconds to start.
  const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                               : QStringLiteral("python3");
  // What follows the script text arrives as sys.argv[1] to [4]: root, certificate, key, log. The
  // root is www, one level above Folder(), so request paths begin with /Rivelo/.
  FServer.start(python, {QStringLiteral("-c"), QString::fromUtf8(ServerScript),
                                            FDir.filePath(QStringLiteral("www")), certPath, keyPath,
                                            FDir.filePath(QStringLiteral("requests.log"))});
  // The script prints the port only after its socket is bound and wrapped in TLS, so readable
  // output means clients may connect.
  if (!FServer.waitForStarted(10000) || !FServer.waitForReadyRead(10000)) {
    FError = QStringLiteral("python3 server: ") + QString::fromLocal8Bit(FServer.readAllStandardError());
    return;
  }
  // toUInt gives 0 for text that is not a number, and a bound port is not 0, so 0 marks failure.
  FPort = quint16(FServer.readLine().trimmed().toUInt());
  if (FPort == 0)
    FError = QStringLiteral("python3 server gave no port");
}

// Runs before the members are destroyed, so the child has been killed and waited for before FDir
// removes the folder it serves from.
TUpdateServerKit::~TUpdateServerKit() {
  if (FServer.state() != QProcess::NotRunning) {
    FServer.kill();
    FServer.waitForFinished(5000);
  }
}

// A file that cannot be opened reads as empty; TakeRequests relies on this when no request has
// created the log yet.
QByteArray TUpdateServerKit::FileBytesOf(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TUpdateServerKit::Server() const { return QStringLiteral("127.0.0.1:") + QString::number(FPort); }

QString TUpdateServerKit::Line(const QString &Name, const QByteArray &Body, const QString &Modify) {
  // A three-byte Body gives "size=3". The last three values go in through one arg call, so a
  // percent sign in Name is not taken for a placeholder.
  return QStringLiteral("type=file;size=%1;modify=%2;sha256=%3; %4")
      .arg(Body.size())
      .arg(Modify, QString::fromLatin1(QCryptographicHash::hash(Body, QCryptographicHash::Sha256).toHex()), Name);
}

void TUpdateServerKit::Put(const QString &Name, const QByteArray &Body) {
  if (!WriteBytes(Folder() + QLatin1Char('/') + Name, Body))
    FError = QStringLiteral("cannot write ") + Name;
}

void TUpdateServerKit::Publish(const QStringList &Lines, const QStringList &Description, bool Sign) {
  QByteArray listing;
  for (const QString &l : Lines)
    listing += l.toUtf8() + "\r\n";
  Put(QStringLiteral("update.list"), listing);
  // Removed first, so an unsigned publish after a signed one does not leave the old signature
  // beside the new listing.
  QFile::remove(Folder() + QStringLiteral("/update.list.sig"));
  if (Sign)
    Put(QStringLiteral("update.list.sig"), this->Sign(listing));
  // Joined, not terminated: "a=1" and "b=2" give one CR LF between them and none at the end,
  // unlike the listing, where each entry ends with one.
  Put(QStringLiteral("update.ver"), Description.join(QStringLiteral("\r\n")).toUtf8());
}

QByteArray TUpdateServerKit::Sign(const QByteArray &Bytes) {
  const QByteArray pem = FileBytesOf(FDir.filePath(QStringLiteral("sign.key")));
  // The BIO reads pem's buffer in place, so pem is declared first and outlives it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // An Ed25519 signature has 64 bytes; length goes in as the room available and comes back as the
  // size written.
  QByteArray signature(64, '\0');
  size_t length = size_t(signature.size());
  // Ed25519 takes no separate digest, hence the null digest argument, and signs the whole message
  // in one call.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                     reinterpret_cast<const unsigned char *>(Bytes.constData()), size_t(Bytes.size())) != 1) {
    FError = QStringLiteral("cannot sign the listing");
    return QByteArray();
  }
  signature.resize(qsizetype(length));
  return signature;
}

QStringList TUpdateServerKit::TakeRequests() {
  const QString log = FDir.filePath(QStringLiteral("requests.log"));
  const QStringList paths = QString::fromUtf8(FileBytesOf(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The script reopens the log for each request, so after the removal the next request starts a
  // new file.
  QFile::remove(log);
  return paths;
}

bool TUpdateServerKit::Openssl(const QStringList &Args) {
  QProcess p;
  p.start(QStringLiteral("openssl"), Args);
  // waitForFinished is also false when openssl cannot be started, so a missing program fails here
  // too.
  if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    FError = QStringLiteral("openssl: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return false;
  }
  return true;
}
