/*
 * Runs a throwaway PostgreSQL server on the loopback address, in a temporary folder of its own.
 * Start prepares the folder, creates the cluster with a random password and starts the server on a
 * free port; Connect and WriteOdbcIni use that port and folder, so they come after it. The server
 * programs are launched through Run, which changes to the postgres account when the tests run as
 * root. Stop ends the server and deletes the folder, and a detached shell script does so if the
 * program goes away first.
 */
#include "PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QVersionNumber>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The bin folder of the newest installed server holding initdb and pg_ctl.
QString ServerBin() {
  // Folder names are compared as versions, not as text, so 16 ranks above 9.6. An empty result
  // means that no folder holds both programs.
  QString best;
  QVersionNumber bestVersion;
  const QDir root(QStringLiteral("/usr/lib/postgresql"));
  for (const QString &v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString bin = root.filePath(v + QStringLiteral("/bin"));
    if (!QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() ||
        !QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
      continue;
    const QVersionNumber n = QVersionNumber::fromString(v);
    if (best.isEmpty() || n > bestVersion) {
      best = bin;
      bestVersion = n;
    }
  }
  return best;
}

// Makes one shell word of any text: a quote inside closes the quoting, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
QString ShellQuote(const QString &S) {
  QString q = S;
  q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool WriteText(const QString &Path, const QString &Text) {
  QFile f(Path);
  // The flush brings out errors that buffering would hide, such as a full disk. An empty text
  // counts as written.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Text.toUtf8()) >= 0 && f.flush();
}

} // namespace

TPgCluster::~TPgCluster() { Stop(); }

QString TPgCluster::RandomText(int Length) {
  // Letters and digits only, so the password needs no escaping; look-alikes such as l, I, O, 0 and
  // 1 are left out. The size less one keeps the terminating zero out of the draw.
  static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString s;
  for (int i = 0; i < Length; ++i)
    s += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof(kChars) - 1))]);
  return s;
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads; 0 is
// returned on failure. The socket is closed before the server starts, so another program may take
// the port meanwhile, which is why Start makes several attempts.
int TPgCluster::FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof(a);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

bool TPgCluster::Run(const QString &Program, const QStringList &Args, QString &Output) const {
  QProcess p;
  p.setWorkingDirectory(Folder());
  p.setProcessChannelMode(QProcess::MergedChannels);
  const QString exe = FBin + QLatin1Char('/') + Program;
  if (FAsPostgres) {
    // The search covers just these folders and not PATH, which may lack the sbin ones.
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    p.start(runuser, QStringList{"-u", "postgres", "--", exe} + Args);
  } else {
    p.start(exe, Args);
  }
  // Two minutes outlast the 60 seconds pg_ctl is given to wait, so pg_ctl can report its own
  // timeout first.
  const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  Output = QString::fromLocal8Bit(p.readAll()).trimmed();
  // A program that could not start prints nothing, so the process error stands in. A silent
  // success gets such a text too: judge by the result, not by Output.
  if (Output.isEmpty())
    Output = p.errorString();
  return ok;
}

// Any earlier cluster is stopped first. On failure Why holds the reason, and FMissing is set only
// when the server programs are not installed, so a caller can tell that case from a real failure.
bool TPgCluster::Start(QString &Why) {
  Stop();
  FMissing = false;
  FBin = ServerBin();
  if (FBin.isEmpty()) {
    FMissing = true;
    Why = QStringLiteral("PostgreSQL server programs (initdb, pg_ctl) are not installed");
    return false;
  }
  // PostgreSQL refuses to run as root, so root hands the work to the postgres account.
  FAsPostgres = ::geteuid() == 0;
  // The postgres account must reach the folder: a root's TMPDIR may be closed to it.
  const QString base = FAsPostgres ? QStringLiteral("/tmp") : QDir::tempPath();
  FDir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/rivelo-pg-XXXXXX"));
  if (!FDir->isValid()) {
    Why = QStringLiteral("no cluster folder: ") + FDir->errorString();
    return false;
  }
  FPassword = RandomText(24);
  const QString pwFile = FDir->filePath(QStringLiteral("pw"));
  const QString sock = FDir->filePath(QStringLiteral("sock"));
  const QString data = FDir->filePath(QStringLiteral("data"));
  if (!WriteText(pwFile, FPassword + QLatin1Char('\n')) || !QDir().mkpath(sock)) {
    Why = QStringLiteral("cannot prepare the cluster folder");
    return false;
  }
  QFile::setPermissions(pwFile, QFile::ReadOwner | QFile::WriteOwner);
  if (FAsPostgres) {
    const passwd *pw = ::getpwnam("postgres");
    if (!pw) {
      Why = QStringLiteral("running as root, but there is no postgres account to run the server");
      return false;
    }
    // The data folder is not in the list because it does not exist yet: initdb creates it under
    // the same account.
    for (const QString &p : {Folder(), pwFile, sock})
      if (::chown(QFile::encodeName(p).constData(), pw->pw_uid, pw->pw_gid) != 0) {
        Why = QStringLiteral("cannot give the cluster folder to the postgres account");
        return false;
      }
  }
  QString out;
  if (!Run(QStringLiteral("initdb"),
           {"-D", data, "-U", Admin(), "--pwfile=" + pwFile, "--auth=scram-sha-256", "-E", "UTF8", "--locale=C",
            "--no-sync"},
           out)) {
    Why = QStringLiteral("initdb failed: ") + out;
    return false;
  }
  // The cluster now knows the password, and FPassword keeps it for Connect, so the file has no
  // further use.
  QFile::remove(pwFile);
  for (int attempt = 0; attempt < 3 && !FRunning; ++attempt) {
    FPort = FreePort();
    // The data need not survive a crash, so the settings that guard against one are turned off for
    // speed. The socket goes into the cluster's own folder.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                           "-c synchronous_commit=off -c full_page_writes=off -c max_connections=50")
                                .arg(FPort)
                                .arg(sock);
    FRunning = Run(QStringLiteral("pg_ctl"),
                   {"-D", data, "-l", FDir->filePath(QStringLiteral("log")), "-w", "-t", "60", "-o", options, "start"},
                   out);
  }
  if (!FRunning) {
    QFile log(FDir->filePath(QStringLiteral("log")));
    Why = QStringLiteral("pg_ctl start failed: ") + out +
          (log.open(QIODevice::ReadOnly) ? QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll()) : QString());
    return false;
  }
  Watch();
  return true;
}

void TPgCluster::Watch() {
  // Ends the server once this program is gone, unless Stop removed the
  // folder before.
  const QString data = FDir->filePath(QStringLiteral("data"));
  // An immediate stop skips the orderly shutdown, since the folder is deleted right after.
  QString stop = ShellQuote(FBin + QStringLiteral("/pg_ctl")) + QStringLiteral(" -D ") + ShellQuote(data) +
                 QStringLiteral(" -m immediate stop");
  if (FAsPostgres)
    stop = QStringLiteral("runuser -u postgres -- ") + stop;
  // kill -0 sends no signal and only tests that the process exists, once a second. The loop also
  // ends when the data folder disappears, and then nothing is left to do. The last three values
  // are filled in by one call, so a percent sign in a path is not taken for a placeholder.
  const QString script = QStringLiteral("while kill -0 %1 2>/dev/null && [ -d %2 ]; do sleep 1; done; "
                                        "if [ -d %2 ]; then %3; rm -rf %4; fi")
                             .arg(QCoreApplication::applicationPid())
                             .arg(ShellQuote(data), stop, ShellQuote(Folder()));
  QProcess w;
  w.setProgram(QStringLiteral("/bin/sh"));
  w.setArguments({"-c", script});
  // With the null device the script does not hold this program's output open, which would keep a
  // reader of that output waiting after the program ends.
  w.setStandardInputFile(QProcess::nullDevice());
  w.setStandardOutputFile(QProcess::nullDevice());
  w.setStandardErrorFile(QProcess::nullDevice());
  w.startDetached();
}

void TPgCluster::Stop() {
  // A start that timed out may still have left a server behind: its pid
  // file tells, and the folder must not go while it runs.
  const QString data = FDir ? FDir->filePath(QStringLiteral("data")) : QString();
  if (FRunning || (FDir && QFileInfo::exists(data + QStringLiteral("/postmaster.pid")))) {
    QString out;
    // Fast mode disconnects clients instead of waiting for them, and -w returns once the server is
    // down. This must come before the folder is reset, as pg_ctl needs the data in it.
    Run(QStringLiteral("pg_ctl"), {"-D", data, "-m", "fast", "-w", "stop"}, out);
    FRunning = false;
  }
  FDir.reset();
}

// The connection is returned even when opening fails, so the caller must check isOpen. A name
// already in use replaces the earlier connection.
QSqlDatabase TPgCluster::Connect(const QString &Name, const QString &Database) const {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Name);
  db.setHostName(Host());
  db.setPort(FPort);
  db.setDatabaseName(Database);
  db.setUserName(Admin());
  db.setPassword(FPassword);
  db.open();
  return db;
}

bool TPgCluster::WriteOdbcIni(const std::vector<TDsn> &Sources, QString &Why) {
  QString driver;
  for (const char *dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
                          "/usr/lib64", "/usr/local/lib"})
    if (QFileInfo(QString::fromLatin1(dir) + QStringLiteral("/psqlodbcw.so")).isFile()) {
      driver = QString::fromLatin1(dir) + QStringLiteral("/psqlodbcw.so");
      break;
    }
  if (driver.isEmpty()) {
    FMissing = true;
    Why = QStringLiteral("psqlODBC (psqlodbcw.so) is not installed");
    return false;
  }
  QString odbc;
  // A source with port 0 gets the cluster's port; any other number is written as given, so a
  // source can point elsewhere.
  for (const TDsn &s : Sources)
    odbc += QStringLiteral("[%1]\nDriver=RiveloPg\nServername=%2\nPort=%3\nDatabase=%4\nSSLmode=disable\n\n")
                .arg(s.Name, Host())
                .arg(s.Port ? s.Port : FPort)
                .arg(s.Database);
  // The section name must match the Driver entry written for each source above, as that is how the
  // driver manager finds the library.
  const QString inst = QStringLiteral("[RiveloPg]\nDescription=psqlODBC\nDriver=%1\nSetup=%1\n").arg(driver);
  if (!WriteText(FDir->filePath(QStringLiteral("odbcinst.ini")), inst) ||
      !WriteText(FDir->filePath(QStringLiteral("odbc.ini")), odbc)) {
    Why = QStringLiteral("cannot write the ODBC files");
    return false;
  }
  // The first variable names the folder that holds odbcinst.ini, the second the odbc.ini file
  // itself. Both apply to the whole process and to programs it starts later.
  qputenv("ODBCSYSINI", QFile::encodeName(Folder()));
  qputenv("ODBCINI", QFile::encodeName(FDir->filePath(QStringLiteral("odbc.ini"))));
  return true;
}
