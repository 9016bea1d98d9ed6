// Polling of measured data through each database driver: a SQLite file the
// test makes, and one PostgreSQL cluster of this program's own reached
// through QPSQL and through QODBC with psqlODBC. Every test here runs once
// per driver.

#include "DeviceTestKit.h"
#include "PgCluster.h"

#include "app/ProgramSecrets.h"
#include "calc/SecretStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>

#include <functional>

using namespace CalcTest;

namespace {

enum class TDrv { SQLite, PSQL, ODBC };

const char *DrvName(TDrv D) { return D == TDrv::SQLite ? "SQLite" : D == TDrv::PSQL ? "QPSQL" : "QODBC"; }

const QString kDb = QStringLiteral("rivelo");
const QString kReader = QStringLiteral("reader");

// The cluster of this program, started at its first use and stopped after
// the last test, also after failures.
class TClusterEnv : public ::testing::Environment {
public:
  static TClusterEnv *Self;
  TPgCluster Cluster;
  QString Why;
  QString ReaderPassword;
  bool Tried = false, Odbc = false;
  QString OdbcWhy;
  int LostPort = 0;

  bool Ready() {
    if (!Tried) {
      Tried = true;
      if (Cluster.Start(Why))
        Prepare();
    }
    return Cluster.Running() && Why.isEmpty();
  }
  void TearDown() override {
    QSqlDatabase::removeDatabase(QStringLiteral("cluster-admin"));
    Cluster.Stop();
  }

private:
  void Prepare() {
    ReaderPassword = TPgCluster::RandomText(20);
    {
      QSqlDatabase db = Cluster.Connect(QStringLiteral("cluster-admin"));
      QSqlQuery q(db);
      if (!db.isOpen() || !q.exec("create database " + kDb) ||
          !q.exec("create role " + kReader + " login password '" + ReaderPassword + "'"))
        Why = QStringLiteral("cluster set-up: ") + db.lastError().text() + q.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cluster-admin"));
    LostPort = TPgCluster::FreePort();
    Odbc = Cluster.WriteOdbcIni({{QStringLiteral("rivelo_pg"), kDb, 0},
                                 {QStringLiteral("rivelo_lost"), kDb, LostPort},
                                 {QStringLiteral("rivelo_other"), kDb, 0}},
                                OdbcWhy);
  }
};
TClusterEnv *TClusterEnv::Self =
    static_cast<TClusterEnv *>(::testing::AddGlobalTestEnvironment(new TClusterEnv));

double Day(int H, int N, int S) {
  return double(QDate(1899, 12, 30).daysTo(QDate(2026, 1, 5))) + (H * 3600 + N * 60 + S) / 86400.0;
}


class TDbPoll : public ::testing::TestWithParam<TDrv> {
public:
  QTemporaryDir Dir;
  std::unique_ptr<TMemTable> Tab;
  std::unique_ptr<TDataManager> DM;
  std::unique_ptr<TProgramSecrets> Secrets;
  QStringList Status, Log;
  QString Writer;
  TDrv Drv = GetParam();
  // Runs when the store announces its set-up, before polling starts.
  std::function<void()> OnSetUp;

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    if (Drv != TDrv::SQLite) {
      TClusterEnv &env = *TClusterEnv::Self;
      if (!env.Ready()) {
        if (env.Cluster.Missing())
          GTEST_SKIP() << env.Why.toStdString();
        FAIL() << env.Why.toStdString();
      }
      if (Drv == TDrv::ODBC && !env.Odbc) {
        if (env.Cluster.Missing())
          GTEST_SKIP() << env.OdbcWhy.toStdString();
        FAIL() << env.OdbcWhy.toStdString();
      }
    }
    Writer = QStringLiteral("writer-%1").arg(quintptr(this));
    if (Drv == TDrv::SQLite) {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Writer);
      db.setDatabaseName(Dir.filePath("db.sqlite"));
      ASSERT_TRUE(db.open());
      Exec("create table meas(dev integer, ts text, val real, tag text)");
    } else {
      ASSERT_TRUE(TClusterEnv::Self->Cluster.Connect(Writer, kDb).isOpen());
      Exec("drop view if exists w");
      Exec("drop table if exists meas, x");
      Exec("create table meas(dev integer, ts timestamp, val double precision, tag text)");
      Exec("grant select on meas to " + kReader);
    }
    Exec("create table x(a integer)");
    for (int dev = 1; dev <= 3; ++dev)
      for (int n = 0; n < 3; ++n)
        Exec(QStringLiteral("insert into meas values (%1, '2026-01-05 10:0%2:00', %3, 'a''b')").arg(dev).arg(n).arg(dev * 10 + n));
    WriteLink(QStringLiteral("db.udl"), false);
    Renew();
  }
  void TearDown() override {
    DM.reset();
    QSqlDatabase::removeDatabase(Writer);
  }
  // A new store with a secret file of its own and an empty device table.
  void Renew() {
    DM.reset();
    Secrets = std::make_unique<TProgramSecrets>(Dir.filePath("secrets-" + TPgCluster::RandomText(6)), false);
    if (Drv != TDrv::SQLite)
      for (bool lost : {false, true})
        Secrets->SetPassword(SecretKey(ServerOf(lost)), TClusterEnv::Self->ReaderPassword);
    DM = std::make_unique<TDataManager>();
    Tab = std::make_unique<TMemTable>();
    AddDeviceColumns(*Tab);
    DM->PauseMs = 50;
    DM->ProjectDir = Dir.path();
    DM->Secrets = Secrets.get();
    DM->Callback = [this](const QString &S) {
      if (S.isEmpty() && OnSetUp)
        OnSetUp();
      Status << S;
    };
    DM->LogCallback = [this](const QString &S) { Log << S; };
  }
  // The server a link of WriteLink opens, as the secret store keys it.
  TDataLink ServerOf(bool Lost, const QString &Host = QStringLiteral("127.0.0.1")) const {
    TDataLink l;
    l.User = kReader;
    if (Drv == TDrv::PSQL) {
      l.Driver = QStringLiteral("QPSQL");
      l.Host = Host;
      l.Port = Lost ? TClusterEnv::Self->LostPort : TClusterEnv::Self->Cluster.Port();
      l.Database = kDb;
    } else {
      l.Driver = QStringLiteral("QODBC");
      l.Database = Lost ? QStringLiteral("rivelo_lost") : QStringLiteral("rivelo_pg");
    }
    return l;
  }
  // The data link Name of the driver; Lost: one whose database cannot be reached.
  void WriteLink(const QString &Name, bool Lost, const QString &More = QString()) {
    QString init;
    switch (Drv) {
    case TDrv::SQLite: {
      const QString file = Lost ? QStringLiteral("lost.sqlite") : QStringLiteral("db.sqlite");
      if (Lost) {
        QFile::copy(Dir.filePath("db.sqlite"), Dir.filePath(file));
        // The file goes once the link has been read: the database is then out of reach.
        OnSetUp = [this, file] { QFile::remove(Dir.filePath(file)); };
      }
      init = QStringLiteral("Provider=SQLite3;Data Source=") + file;
      break;
    }
    case TDrv::PSQL:
      init = QStringLiteral("Provider=PostgreSQL OLE DB Provider;User ID=reader;Initial Catalog=rivelo;Data Source=127.0.0.1:%1")
                 .arg(Lost ? TClusterEnv::Self->LostPort : TClusterEnv::Self->Cluster.Port());
      break;
    case TDrv::ODBC:
      init = QStringLiteral("Provider=MSDASQL.1;User ID=reader;Data Source=") + (Lost ? "rivelo_lost" : "rivelo_pg");
      break;
    }
    WriteUdl(Dir.filePath(Name), init + More);
  }
  void Exec(const QString &Sql) {
    QSqlQuery q(QSqlDatabase::database(Writer));
    ASSERT_TRUE(q.exec(Sql)) << Sql.toStdString() << ": " << q.lastError().text().toStdString();
  }
  void Device(qint64 ID, const QString &Filter, const std::vector<std::pair<const char *, QString>> &More = {}) {
    AddDbDevice(*Tab, ID, Filter, More);
  }
  QString Init() { return DM->Init(Tab.get(), Dir.filePath("proj")); }
  bool Circles(int N) { return WaitCircles(Status, N); }
  QByteArray Bytes(int DevNo) {
    QFile f(DM->CacheFileName(DevNo));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Everything the store said: status lines, log lines and warnings.
  QString Said() const { return (Status + Log + DM->Warnings()).join('|'); }
};

TEST_P(TDbPoll, CirclesFetchHistoryThenOnlyNewRows) {
  for (int dev = 1; dev <= 3; ++dev)
    Device(dev, QStringLiteral("dev = %1").arg(dev));
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(1)) << Said().toStdString();
  EXPECT_EQ(Status.mid(0, 2), QStringList({QString(), QStringLiteral("Ожидание данных")}));
  EXPECT_TRUE(Status.contains(QStringLiteral("Круг: 1, датчик 3/3: 3"))) << Said().toStdString();
  for (int k = 0; k < 3; ++k) {
    const std::vector<std::pair<double, double>> want = {{Day(10, 0, 0), (k + 1) * 10.0},
                                                         {Day(10, 1, 0), (k + 1) * 10.0 + 1},
                                                         {Day(10, 2, 0), (k + 1) * 10.0 + 2}};
    const auto got = CacheOf(*DM, k);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, want[i].first, 1e-9); // a millisecond is 1.2e-8 day
      EXPECT_EQ(got[i].second, want[i].second);
    }
  }
  const QByteArray before = Bytes(0) + Bytes(1) + Bytes(2);
  ASSERT_TRUE(Circles(2));
  EXPECT_TRUE(Status.contains(QStringLiteral("Круг: 2, датчик 1/3: 0")));
  EXPECT_EQ(Bytes(0) + Bytes(1) + Bytes(2), before);

  Exec("insert into meas values (1, '2026-01-05 10:03:00', 7, '')");
  ASSERT_TRUE(WaitFor([&] { return CacheOf(*DM, 0).size() == 4; }));
  EXPECT_EQ(CacheOf(*DM, 0).back().second, 7);
  EXPECT_NEAR(DM->GetMaxMoment(0), Day(10, 3, 0), 1e-9);
  EXPECT_EQ(Bytes(1) + Bytes(2), before.mid(before.size() / 3));
  EXPECT_TRUE(Log.isEmpty()) << Said().toStdString();
}

// An unreachable database empties the status; the circle's end tells
// whether a later device was read after it.
TEST_P(TDbPoll, EndOfCircleTellsWhetherTheLastDatabaseAnswered) {
  struct TCase {
    int Unreachable; // 1-based device on the lost database
    const char *End;
  };
  for (const TCase c : {TCase{2, "Пауза в запросах"}, TCase{3, "Нет связи, ожидание"}}) {
    SCOPED_TRACE(c.Unreachable);
    Renew();
    WriteLink(QStringLiteral("lost.udl"), true);
    for (int dev = 1; dev <= 3; ++dev)
      Device(dev, QStringLiteral("dev = %1").arg(dev), {{"UDL", dev == c.Unreachable ? "lost.udl" : "db.udl"}});
    Status.clear();
    ASSERT_EQ(Init(), QString());
    ASSERT_TRUE(Circles(1));
    EXPECT_EQ(Status.last(), QString::fromUtf8(c.End));
    EXPECT_FALSE(Status.join('|').contains(QStringLiteral("датчик %1/3").arg(c.Unreachable)));
    EXPECT_EQ(Status.filter(QStringLiteral("Круг: 1, датчик 1/3: ")).size(), 1);
  }
}

// The format's precision brings the last minute's rows again; none is stored twice.
TEST_P(TDbPoll, FormatWithoutSecondsStoresNoMomentTwice) {
  Exec("insert into meas values (4, '2026-01-05 10:00:10', 1, '')");
  Exec("insert into meas values (4, '2026-01-05 10:00:20', 2, '')");
  Device(4, "dev = 4", {{"DTFormat", "yyyy-mm-dd hh:nn"}});
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(3));
  EXPECT_TRUE(Status.contains(QStringLiteral("Круг: 3, датчик 1/1: 0"))) << Said().toStdString();
  const auto c = CacheOf(*DM, 0);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NEAR(c[1].first, Day(10, 0, 20), 1e-9);
}

TEST_P(TDbPoll, InjectionsAreRefusedAndLiteralsAreData) {
  Exec("insert into meas values (5, '2026-01-05 11:00:00', 5, 'x''); drop table x; --')");
  Device(1, "dev = 1");
  Device(2, "1=1; DROP TABLE x");
  Device(3, "dev = 3", {{"TableName", "meas; delete from meas"}});
  Device(4, "tag = 'x''); drop table x; --'");
  ASSERT_EQ(Init(), QString());
  ASSERT_EQ(DM->Warnings().size(), 2);
  EXPECT_TRUE(DM->Warnings()[0].startsWith(QStringLiteral("2, Filter, ")));
  EXPECT_TRUE(DM->Warnings()[1].startsWith(QStringLiteral("3, TableName, ")));
  ASSERT_TRUE(Circles(2));
  EXPECT_EQ(CacheOf(*DM, 0).size(), 3u);
  EXPECT_TRUE(CacheOf(*DM, 1).empty());
  EXPECT_TRUE(CacheOf(*DM, 2).empty());
  ASSERT_EQ(CacheOf(*DM, 3).size(), 1u);
  EXPECT_EQ(CacheOf(*DM, 3)[0].second, 5);
  QSqlQuery q(QSqlDatabase::database(Writer));
  EXPECT_TRUE(q.exec("select count(*) from x"));
  ASSERT_TRUE(q.exec("select count(*) from meas") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 10);
}

// The polling's sessions only read: a view whose reading writes (through a
// function its reader may run) fails, although the account may write.
TEST_P(TDbPoll, SessionsAreReadOnly) {
  if (Drv == TDrv::SQLite)
    GTEST_SKIP() << "a SQLite file has no account; it is opened read-only";
  Exec("grant insert, select on x to " + kReader);
  Exec("create or replace function rivelo_write() returns integer volatile language sql as "
       "'insert into x values (1); select 1'");
  Exec("create or replace view w as select * from meas where rivelo_write() = 1");
  Exec("grant select on w to " + kReader);
  Device(1, "dev = 1", {{"TableName", "w"}});
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(1));
  EXPECT_TRUE(CacheOf(*DM, 0).empty());
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Датчик «1»: база данных не выполнила запрос"))) << Log[0].toStdString();
  QSqlQuery q(QSqlDatabase::database(Writer));
  ASSERT_TRUE(q.exec("select count(*) from x") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
}

// A query running past CommandTimeout is ended and told once, whatever the driver.
TEST_P(TDbPoll, SlowQueriesEndAtTheCommandTimeout) {
  if (Drv == TDrv::SQLite) {
    Exec("create view w as with recursive c(n) as (select 1 union all select n + 1 from c where n < 2000000000) "
         "select 1 as dev, '2026-01-05 10:00:00' as ts, n as val from c where n < 0");
  } else {
    Exec("create or replace view w as select * from meas where pg_sleep(2) is not null");
    Exec("grant select on w to " + kReader);
  }
  DM->CommandTimeout = 1;
  Device(1, "dev = 1", {{"TableName", "w"}});
  QElapsedTimer t;
  t.start();
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(1));
  EXPECT_LT(t.elapsed(), 10000);
  EXPECT_TRUE(CacheOf(*DM, 0).empty());
  ASSERT_EQ(Log.size(), 1) << Said().toStdString();
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Датчик «1»: база данных не выполнила запрос"))) << Log[0].toStdString();
}

TEST_P(TDbPoll, CloseAndTerminationDoNotWaitForThePause) {
  Device(1, "dev = 1");
  DM->PauseMs = 600000;
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(1));
  QElapsedTimer t;
  t.start();
  DM->Close();
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_EQ(DM->Count(), 0);

  Tab = std::make_unique<TMemTable>();
  AddDeviceColumns(*Tab);
  Device(2, "dev = 2");
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(WaitFor([&] { return CacheOf(*DM, 0).size() == 3; }));
  ASSERT_TRUE(Circles(2));
  t.restart();
  DM.reset();
  EXPECT_LT(t.elapsed(), 1000);
}

// A statement that runs for half a minute, or a server that takes the
// connection and never answers, holds neither set-up nor closing: the
// polling is let go at once, its statement ended where the driver allows,
// and a new set-up polls at once beside it.
TEST_P(TDbPoll, ClosingNeverWaitsForTheDatabase) {
  if (Drv == TDrv::SQLite) {
    // A view that counts for long enough: SQLite ends it at the time-out.
    Exec("create view w as with recursive c(n) as (select 1 union all select n + 1 from c where n < 2000000000) "
         "select 1 as dev, '2026-01-05 10:00:00' as ts, n as val from c where n < 0");
  } else {
    Exec("create or replace view w as select * from meas where pg_sleep(30) is not null");
    Exec("grant select on w to " + kReader);
  }
  DM->CommandTimeout = Drv == TDrv::ODBC ? 3 : 60;
  Device(1, "dev = 1", {{"TableName", "w"}});
  ASSERT_EQ(Init(), QString());
  QThread::msleep(500); // the statement is under way
  QElapsedTimer t;
  t.start();
  DM->Close();
  EXPECT_LT(t.elapsed(), 1000);
  if (Drv != TDrv::SQLite) {
    // The statement let go does not run on: PostgreSQL takes the cancel at
    // once, ODBC ends it at its time-out.
    auto running = [&] {
      QSqlQuery q(QSqlDatabase::database(Writer));
      return q.exec("select count(*) from pg_stat_activity where state = 'active' and query like '%from w %' "
                    "and pid <> pg_backend_pid()") && q.next() ? q.value(0).toInt() : -1;
    };
    EXPECT_TRUE(WaitFor([&] { return running() == 0; })) << running();
  }

  // A new set-up polls while the old statement may still be ending.
  Tab = std::make_unique<TMemTable>();
  AddDeviceColumns(*Tab);
  Device(2, "dev = 2");
  t.restart();
  ASSERT_EQ(Init(), QString());
  EXPECT_LT(t.elapsed(), 1000);
  ASSERT_TRUE(WaitFor([&] { return CacheOf(*DM, 0).size() == 3; })) << Said().toStdString();
  // Nothing of the work let go reaches the store's lines.
  EXPECT_FALSE(Said().contains(QStringLiteral("Датчик 1"))) << Said().toStdString();
}

TEST_P(TDbPoll, ASilentServerHoldsNothing) {
  if (Drv != TDrv::PSQL)
    GTEST_SKIP() << "a server address is given only to the PostgreSQL driver here";
  QTcpServer silent; // the system takes connections on its behalf; it never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  WriteServerUdl(Dir.filePath("silent.udl"), silent.serverPort());
  DM->CommandTimeout = 120;
  Device(1, "dev = 1", {{"UDL", "silent.udl"}});
  QElapsedTimer t;
  t.start();
  ASSERT_EQ(Init(), QString());
  QThread::msleep(300);
  DM->Close();
  ASSERT_EQ(Init(), QString());
  DM.reset();
  EXPECT_LT(t.elapsed(), 1300);
}

// A password holding ";" and "}" reaches the ODBC driver whole.
TEST_P(TDbPoll, OdbcPasswordsAreQuoted) {
  if (Drv != TDrv::ODBC)
    GTEST_SKIP() << "only ODBC joins the password into a connection string";
  const QString pw = QStringLiteral("a;b}c{d=e");
  Exec("drop role if exists semi");
  Exec("create role semi login password '" + pw + "'");
  Exec("grant select on meas to semi");
  WriteUdl(Dir.filePath("semi.udl"), QStringLiteral("Provider=MSDASQL.1;User ID=semi;Data Source=rivelo_pg"));
  Secrets->SetPassword(SecretKey(ReadDataLink(QStringLiteral("semi.udl"), Dir.path())), pw);
  Device(1, "dev = 1", {{"UDL", "semi.udl"}});
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(WaitFor([&] { return CacheOf(*DM, 0).size() == 3; })) << Said().toStdString();
  DM.reset();
  Exec("drop owned by semi");
  Exec("drop role semi");
}

// A failed login is told once, naming server and user, never the password.
TEST_P(TDbPoll, FailedLoginIsToldWithoutThePassword) {
  if (Drv == TDrv::SQLite)
    GTEST_SKIP() << "a SQLite file takes no login";
  const QString wrong = QStringLiteral("wrong-") + TPgCluster::RandomText(8);
  Secrets->SetPassword(SecretKey(ServerOf(false)), wrong);
  Device(1, "dev = 1");
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(3));
  const QStringList told = Log.filter(QStringLiteral("Нет соединения: "));
  ASSERT_EQ(told.size(), 1) << Said().toStdString();
  EXPECT_TRUE(told[0].contains(QStringLiteral("пользователь reader")));
  EXPECT_TRUE(told[0].contains(ServerText(ReadDataLink(QStringLiteral("db.udl"), Dir.path()))));
  EXPECT_FALSE(Said().contains(wrong));
}

// A link naming a user finds its password in the secret store's private
// file under the server it opens, or asks once, naming that server, and
// stores the answer; no text holds a password.
TEST_P(TDbPoll, PasswordsAreKeptPerServerAndNeverShown) {
  const QString secretFile = Dir.filePath("program.secrets");
  const QString pw = Drv == TDrv::SQLite ? QStringLiteral("s3cr3t-pw") : TClusterEnv::Self->ReaderPassword;
  const QString user = Drv == TDrv::SQLite ? QStringLiteral(";User ID=reader") : QString();
  WriteLink(QStringLiteral("db.udl"), false, user);
  // The same database under another server name: a server of its own.
  QString other;
  switch (Drv) {
  case TDrv::SQLite:
    QFile::copy(Dir.filePath("db.sqlite"), Dir.filePath("other.sqlite"));
    other = QStringLiteral("Provider=SQLite3;User ID=reader;Data Source=other.sqlite");
    break;
  case TDrv::PSQL:
    other = QStringLiteral("Provider=PostgreSQL OLE DB Provider;User ID=reader;Initial Catalog=rivelo;Data Source=localhost:%1")
                .arg(TClusterEnv::Self->Cluster.Port());
    break;
  case TDrv::ODBC:
    other = QStringLiteral("Provider=MSDASQL.1;User ID=reader;Data Source=rivelo_other");
    break;
  }
  WriteUdl(Dir.filePath("asked.udl"), other);
  const TDataLink dbLink = ReadDataLink(QStringLiteral("db.udl"), Dir.path());
  const TDataLink askedLink = ReadDataLink(QStringLiteral("asked.udl"), Dir.path());
  ASSERT_NE(SecretKey(dbLink), SecretKey(askedLink));
  {
    TProgramSecrets writer(secretFile, false);
    writer.SetPassword(SecretKey(dbLink), pw);
  }
  // Only its owner may read it.
  EXPECT_EQ(QFile::permissions(secretFile) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  Renew();
  Secrets = std::make_unique<TProgramSecrets>(secretFile, false);
  QStringList asked;
  Secrets->Asker = [&](const QString &User, const QString &Server) -> std::optional<QString> {
    asked << User + QLatin1Char('@') + Server;
    return pw;
  };
  DM->Secrets = Secrets.get();
  Device(1, "dev = 1");
  Device(2, "dev = 2", {{"UDL", "asked.udl"}});
  ASSERT_EQ(Init(), QString());
  ASSERT_EQ(Init(), QString());
  ASSERT_EQ(asked, QStringList{kReader + QLatin1Char('@') + ServerText(askedLink)});
  EXPECT_TRUE(asked[0].contains(QStringLiteral("asked.udl")));
  if (Drv == TDrv::PSQL) {
    EXPECT_TRUE(asked[0].contains(QStringLiteral("сервер localhost:%1").arg(TClusterEnv::Self->Cluster.Port())));
  }
  EXPECT_EQ(TProgramSecrets(secretFile, false).Password(SecretKey(askedLink)), pw);
  ASSERT_TRUE(Circles(2));
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(CacheOf(*DM, k).size(), 3u) << k << Said().toStdString();
  EXPECT_FALSE(Said().contains(pw));
}

// A password a link file carries serves its connection, is warned of, and is
// never copied into the store.
TEST_P(TDbPoll, PasswordInTheLinkFileServesAndIsNotKept) {
  const QString pw = Drv == TDrv::SQLite ? QStringLiteral("s3cr3t-pw") : TClusterEnv::Self->ReaderPassword;
  WriteLink(QStringLiteral("clear.udl"), false, QStringLiteral(";Password=") + pw);
  const QString secretFile = Dir.filePath("clear.secrets");
  Renew();
  Secrets = std::make_unique<TProgramSecrets>(secretFile, false);
  DM->Secrets = Secrets.get();
  Device(3, "dev = 3", {{"UDL", "clear.udl"}});
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(2));
  EXPECT_EQ(CacheOf(*DM, 0).size(), 3u) << Said().toStdString();
  EXPECT_EQ(DM->Warnings().filter(QStringLiteral("открытом виде")).size(), 1);
  EXPECT_FALSE(TProgramSecrets(secretFile, false).Password(SecretKey(ReadDataLink(QStringLiteral("clear.udl"), Dir.path()))));
  EXPECT_FALSE(Said().contains(pw));
}

INSTANTIATE_TEST_SUITE_P(Drivers, TDbPoll, ::testing::Values(TDrv::SQLite, TDrv::PSQL, TDrv::ODBC),
                         [](const ::testing::TestParamInfo<TDrv> &I) { return std::string(DrvName(I.param)); });

} // namespace
