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
    Odbc = Cluster.WriteOdbcIni({{QStringLiteral("rivelo_pg"), kDb, 0}, {QStringLiteral("rivelo_lost"), kDb, LostPort}},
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
      for (const char *udl : {"db.udl", "lost.udl"})
        Secrets->SetPassword(SecretKey(Dir.filePath(udl)), TClusterEnv::Self->ReaderPassword);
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
  EXPECT_TRUE(Status.contains(QStringLiteral("Круг: 1, датчик 3/3: 3")));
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
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Датчик 1: ошибка запроса: "))) << Log[0].toStdString();
  QSqlQuery q(QSqlDatabase::database(Writer));
  ASSERT_TRUE(q.exec("select count(*) from x") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
}

// A query running past CommandTimeout is ended by the server and told once.
TEST_P(TDbPoll, SlowQueriesEndAtTheCommandTimeout) {
  if (Drv != TDrv::PSQL)
    GTEST_SKIP() << "only the PostgreSQL driver takes a statement time-out";
  Exec("create or replace view w as select * from meas where pg_sleep(2) is not null");
  Exec("grant select on w to " + kReader);
  DM->CommandTimeout = 1;
  Device(1, "dev = 1", {{"TableName", "w"}});
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(1));
  EXPECT_TRUE(CacheOf(*DM, 0).empty());
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].contains(QStringLiteral("statement timeout"))) << Log[0].toStdString();
}

TEST_P(TDbPoll, CloseAndTerminationDoNotWaitForThePause) {
  Device(1, "dev = 1");
  DM->PauseMs = 600000;
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(1));
  QElapsedTimer t;
  t.start();
  DM->Close();
  // The pause lasts ten minutes: returning at all shows the hand-over was taken in it.
  EXPECT_LT(t.elapsed(), 60000);
  EXPECT_EQ(DM->Count(), 0);

  Tab = std::make_unique<TMemTable>();
  AddDeviceColumns(*Tab);
  Device(2, "dev = 2");
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(WaitFor([&] { return CacheOf(*DM, 0).size() == 3; }));
  ASSERT_TRUE(Circles(2));
  t.restart();
  DM.reset();
  EXPECT_LT(t.elapsed(), 60000);
}

// A link naming a user finds its password in the secret store's private
// file, or asks once and stores the answer; a password a link file carries
// serves its connection and is never copied. No text holds one.
TEST_P(TDbPoll, PasswordsComeFromTheSecretFileAndAreNeverShown) {
  const QString secretFile = Dir.filePath("program.secrets");
  const QString pw = Drv == TDrv::SQLite ? QStringLiteral("s3cr3t-pw") : TClusterEnv::Self->ReaderPassword;
  {
    TProgramSecrets writer(secretFile, false);
    writer.SetPassword(SecretKey(Dir.filePath("db.udl")), pw);
  }
  // Only its owner may read it.
  EXPECT_EQ(QFile::permissions(secretFile) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  WriteLink(QStringLiteral("db.udl"), false, Drv == TDrv::SQLite ? QStringLiteral(";User ID=reader") : QString());
  WriteLink(QStringLiteral("asked.udl"), false, Drv == TDrv::SQLite ? QStringLiteral(";User ID=reader") : QString());
  WriteLink(QStringLiteral("clear.udl"), false, QStringLiteral(";Password=") + pw);
  Renew();
  Secrets = std::make_unique<TProgramSecrets>(secretFile, false);
  QStringList asked;
  Secrets->Asker = [&](const QString &User, const QString &) -> std::optional<QString> {
    asked << User;
    return pw;
  };
  DM->Secrets = Secrets.get();
  Device(1, "dev = 1");
  Device(2, "dev = 2", {{"UDL", "asked.udl"}});
  Device(3, "dev = 3", {{"UDL", "clear.udl"}});
  ASSERT_EQ(Init(), QString());
  ASSERT_EQ(Init(), QString());
  EXPECT_EQ(asked, QStringList{kReader});
  EXPECT_EQ(TProgramSecrets(secretFile, false).Password(SecretKey(Dir.filePath("asked.udl"))), pw);
  EXPECT_FALSE(TProgramSecrets(secretFile, false).Password(SecretKey(Dir.filePath("clear.udl"))));
  ASSERT_TRUE(Circles(2));
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(CacheOf(*DM, k).size(), 3u) << k << Said().toStdString();
  EXPECT_EQ(DM->Warnings().filter(QStringLiteral("открытом виде")).size(), 1);
  EXPECT_FALSE(Said().contains(pw));
}

INSTANTIATE_TEST_SUITE_P(Drivers, TDbPoll, ::testing::Values(TDrv::SQLite, TDrv::PSQL, TDrv::ODBC),
                         [](const ::testing::TestParamInfo<TDrv> &I) { return std::string(DrvName(I.param)); });

} // namespace
