#pragma once
// A PostgreSQL cluster of a test program's own, for the tests and the
// benchmarks that read measured data from a server.
//
// The cluster lives in a fresh folder: initdb and pg_ctl of the newest
// server found under /usr/lib/postgresql/*/bin, password logins only
// (scram-sha-256, the administrator's password handed to initdb in a file
// and made anew for every cluster), TCP on 127.0.0.1 at a free port and the
// socket in the cluster's own folder. The server refuses to run as root: a
// root process (a CI container) runs the server programs as the "postgres"
// account through runuser, in a folder that account owns.
//
// Stop (also run by the destructor) shuts the server down and removes the
// folder. A watcher process does the same when the test program ends
// without stopping it (a crash, a time-out kill), so no server outlives its
// program.
//
// ODBC: WriteOdbcIni makes the cluster folder the unixODBC system folder
// (ODBCSYSINI) with an odbcinst.ini naming psqlODBC and an odbc.ini of the
// given data sources, so nothing outside the test is read or changed.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class TPgCluster {
public:
  TPgCluster() = default;
  ~TPgCluster();
  TPgCluster(const TPgCluster &) = delete;
  TPgCluster &operator=(const TPgCluster &) = delete;

  // Makes and starts the cluster; false with the reason in Why. Missing()
  // tells whether the reason is that the server programs are not installed.
  bool Start(QString &Why);
  void Stop();
  bool Running() const { return FRunning; }
  bool Missing() const { return FMissing; }

  QString Host() const { return QStringLiteral("127.0.0.1"); }
  int Port() const { return FPort; }
  // The administrator's account and its password.
  QString Admin() const { return QStringLiteral("rivelo_admin"); }
  QString AdminPassword() const { return FPassword; }
  QString Folder() const { return FDir ? FDir->path() : QString(); }

  // A connection of the administrator to Database, added under Name.
  QSqlDatabase Connect(const QString &Name, const QString &Database = QStringLiteral("postgres")) const;

  // An ODBC data source of the cluster's server (or of another port).
  struct TDsn {
    QString Name, Database;
    int Port = 0;
  };
  // False with Why when psqlODBC is not installed (Missing() then holds).
  bool WriteOdbcIni(const std::vector<TDsn> &Sources, QString &Why);

  // A TCP port on 127.0.0.1 that nothing listens on just now.
  static int FreePort();
  // A random text of letters and digits.
  static QString RandomText(int Length);

private:
  // Runs a server program (as "postgres" when this process is root).
  bool Run(const QString &Program, const QStringList &Args, QString &Output) const;
  void Watch();

  std::unique_ptr<QTemporaryDir> FDir;
  QString FBin;
  QString FPassword;
  int FPort = 0;
  bool FRunning = false;
  bool FMissing = false;
  bool FAsPostgres = false;
};
