// Polling of database devices into their caches (SQLite files made here),
// the checked query text and the hand-over with Init and Close.

#include "DeviceTestKit.h"

#include "calc/DataPollQuery.h"
#include "calc/SecretStore.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <cmath>
#include <functional>

using namespace CalcTest;

namespace {

double Day(int H, int N, int S) { return double(QDate(1899, 12, 30).daysTo(QDate(2026, 1, 5))) + (H * 3600 + N * 60 + S) / 86400.0; }

// Serves queued status calls until Cond holds; false after 20 s.
bool WaitFor(const std::function<bool()> &Cond) {
  QElapsedTimer t;
  t.start();
  while (!Cond()) {
    if (t.elapsed() > 20000)
      return false;
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return true;
}

class TPoll : public ::testing::Test {
public:
  QTemporaryDir Dir;
  std::unique_ptr<TMemTable> Tab = std::make_unique<TMemTable>();
  std::unique_ptr<TDataManager> DM = std::make_unique<TDataManager>();
  QStringList Status, Log;
  QString Writer;

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    AddDeviceColumns(*Tab);
    Writer = QStringLiteral("writer-%1").arg(quintptr(this));
    MakeDb(QStringLiteral("db"));
    Exec("create table x(a integer)");
    for (int dev = 1; dev <= 3; ++dev)
      for (int n = 0; n < 3; ++n)
        Exec(QStringLiteral("insert into meas values (%1, '2026-01-05 10:0%2:00', %3, 'a''b')").arg(dev).arg(n).arg(dev * 10 + n));
    Configure();
  }
  // A new store and an empty device table.
  void Renew() {
    DM = std::make_unique<TDataManager>();
    Tab = std::make_unique<TMemTable>();
    AddDeviceColumns(*Tab);
    Configure();
  }
  void Configure() {
    DM->PauseMs = 50;
    DM->ProjectDir = Dir.path();
    DM->Callback = [this](const QString &S) { Status << S; };
    DM->LogCallback = [this](const QString &S) { Log << S; };
  }
  void TearDown() override {
    DM.reset();
    QSqlDatabase::removeDatabase(Writer);
  }
  // A SQLite file Name.sqlite with the table meas and its data link Name.udl.
  void MakeDb(const QString &Name) {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Writer);
      db.setDatabaseName(Dir.filePath(Name + ".sqlite"));
      ASSERT_TRUE(db.open());
    }
    Exec("create table meas(dev integer, ts text, val real, tag text)");
    WriteUdl(Dir.filePath(Name + ".udl"), QStringLiteral("Provider=SQLite3;Data Source=") + Name + ".sqlite");
  }
  void Exec(const QString &Sql) {
    QSqlQuery q(QSqlDatabase::database(Writer));
    ASSERT_TRUE(q.exec(Sql)) << Sql.toStdString();
  }
  void Device(qint64 ID, const QString &Filter, std::vector<std::pair<const char *, QString>> More = {}) {
    std::vector<std::pair<const char *, QString>> cells = {{"TableName", "meas"}, {"TimeFld", "ts"}, {"ValFld", "val"},
                                                           {"Filter", Filter}, {"DTFormat", "yyyy-mm-dd hh:nn:ss"},
                                                           {"UDL", "db.udl"}};
    for (auto &c : More)
      for (auto &d : cells)
        if (qstrcmp(d.first, c.first) == 0)
          d.second = c.second;
    AddDevice(*Tab, ID, cells);
  }
  QString Init() { return DM->Init(Tab.get(), Dir.filePath("proj")); }
  bool Circles(int N) {
    return WaitFor([&] {
      return Status.count(QStringLiteral("Пауза в запросах")) + Status.count(QStringLiteral("Нет связи, ожидание")) >= N;
    });
  }
  QByteArray Bytes(int DevNo) {
    QFile f(DM->CacheFileName(DevNo));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(TPoll, CirclesFetchHistoryThenOnlyNewRows) {
  for (int dev = 1; dev <= 3; ++dev)
    Device(dev, QStringLiteral("dev = %1").arg(dev));
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(1));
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
  EXPECT_TRUE(Log.isEmpty());
}

// An unreachable database empties the status; the circle's end tells
// whether a later device was read after it.
TEST_F(TPoll, EndOfCircleTellsWhetherTheLastDatabaseAnswered) {
  struct TCase {
    int Unreachable; // 1-based device on the lost database
    const char *End;
  };
  for (const TCase c : {TCase{2, "Пауза в запросах"}, TCase{3, "Нет связи, ожидание"}}) {
    SCOPED_TRACE(c.Unreachable);
    Renew();
    MakeDb(QStringLiteral("lost"));
    for (int dev = 1; dev <= 3; ++dev)
      Device(dev, QStringLiteral("dev = %1").arg(dev), {{"UDL", dev == c.Unreachable ? "lost.udl" : "db.udl"}});
    // The store announces its set-up before polling starts: the database goes then.
    DM->Callback = [this](const QString &S) {
      if (S.isEmpty())
        QFile::remove(Dir.filePath("lost.sqlite"));
      Status << S;
    };
    Status.clear();
    ASSERT_EQ(Init(), QString());
    ASSERT_TRUE(Circles(1));
    EXPECT_EQ(Status.last(), QString::fromUtf8(c.End));
    EXPECT_FALSE(Status.join('|').contains(QStringLiteral("датчик %1/3").arg(c.Unreachable)));
  }
}

TEST_F(TPoll, OnlyManualDevicesNeverStartTheThread) {
  AddDevice(*Tab, 1, {{"Time", "1"}, {"DevValue", "2"}});
  ASSERT_EQ(Init(), QString());
  EXPECT_FALSE(DM->Polling());
}

// The format's precision brings the last minute's rows again; none is stored twice.
TEST_F(TPoll, FormatWithoutSecondsStoresNoMomentTwice) {
  Exec("insert into meas values (4, '2026-01-05 10:00:10', 1, '')");
  Exec("insert into meas values (4, '2026-01-05 10:00:20', 2, '')");
  Device(4, "dev = 4", {{"DTFormat", "yyyy-mm-dd hh:nn"}});
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(3));
  EXPECT_TRUE(Status.contains(QStringLiteral("Круг: 3, датчик 1/1: 0")));
  const auto c = CacheOf(*DM, 0);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NEAR(c[1].first, Day(10, 0, 20), 1e-9);
}

TEST_F(TPoll, InjectionsAreRefusedAndLiteralsAreData) {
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

TEST_F(TPoll, CloseAndTerminationDoNotWaitForThePause) {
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

  TMemTable second;
  AddDeviceColumns(second);
  AddDevice(second, 2, {{"TableName", "meas"}, {"TimeFld", "ts"}, {"ValFld", "val"}, {"Filter", "dev = 2"},
                        {"DTFormat", "yyyy-mm-dd hh:nn:ss"}, {"UDL", "db.udl"}});
  ASSERT_EQ(DM->Init(&second, Dir.filePath("proj")), QString());
  ASSERT_TRUE(WaitFor([&] { return CacheOf(*DM, 0).size() == 3; }));
  ASSERT_TRUE(Circles(2));
  t.restart();
  DM.reset();
  EXPECT_LT(t.elapsed(), 60000);
}

TEST_F(TPoll, QueryErrorsAreToldOnceAndFailuresStopPollingUntilNextInit) {
  Device(1, "nosuch = 1");
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(3));
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Датчик 1: ошибка запроса: ")));
  EXPECT_EQ(Status.count(Log[0]), 1);

  Exec("insert into meas values (6, '2026-01-05 12:00:00', 'abc', '')");
  Tab = std::make_unique<TMemTable>();
  AddDeviceColumns(*Tab);
  Device(6, "dev = 6");
  Log.clear();
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(WaitFor([&] { return !DM->Polling(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Опрос данных остановлен: ")));

  Exec("update meas set val = 6 where dev = 6");
  ASSERT_EQ(Init(), QString());
  EXPECT_TRUE(DM->Polling());
  ASSERT_TRUE(WaitFor([&] { return CacheOf(*DM, 0).size() == 1; }));
}

// A store in memory that answers every question with its Answer.
class TMemSecrets : public TSecretStore {
public:
  std::optional<QString> Password(const QString &Key) const override {
    return Stored.contains(Key) ? std::optional<QString>(Stored.value(Key)) : std::nullopt;
  }
  void SetPassword(const QString &Key, const QString &Pw) override { Stored.insert(Key, Pw); }
  std::optional<QString> AskPassword(const QString &User, const QString &) override {
    Asked << User;
    return QStringLiteral("s3cr3t-pw");
  }
  QHash<QString, QString> Stored;
  QStringList Asked;
};

TEST_F(TPoll, PasswordsAreAskedOnceAndNeverShown) {
  WriteUdl(Dir.filePath("user.udl"), "Provider=SQLite3;User ID=reader;Data Source=db.sqlite");
  WriteUdl(Dir.filePath("clear.udl"), "Provider=SQLite3;Password=f1le-pw;Data Source=db.sqlite");
  Device(1, "dev = 1", {{"UDL", "user.udl"}});
  Device(2, "dev = 2", {{"UDL", "clear.udl"}});
  Device(3, "no such column = 1", {{"UDL", "user.udl"}});
  TMemSecrets secrets;
  DM->Secrets = &secrets;
  ASSERT_EQ(Init(), QString());
  ASSERT_EQ(Init(), QString());
  EXPECT_EQ(secrets.Asked, QStringList{QStringLiteral("reader")});
  EXPECT_EQ(secrets.Stored.value(QFileInfo(Dir.filePath("user.udl")).canonicalFilePath()), QStringLiteral("s3cr3t-pw"));
  ASSERT_TRUE(Circles(2));
  EXPECT_EQ(CacheOf(*DM, 0).size(), 3u);
  EXPECT_EQ(CacheOf(*DM, 1).size(), 3u);
  EXPECT_EQ(DM->Warnings().filter(QStringLiteral("открытом виде")).size(), 1);
  const QString said = (Status + Log + DM->Warnings()).join('|');
  EXPECT_FALSE(said.contains(QStringLiteral("s3cr3t-pw")));
  EXPECT_FALSE(said.contains(QStringLiteral("f1le-pw")));
}

// ---- the query text ----

TEST(PollQuery, NamesAreCheckedOrRefused) {
  struct TCase {
    const char *Name, *Driver;
    bool Ok;
  };
  const TCase cases[] = {
    {"meas", "QSQLITE", true},       {"архив.замеры_1", "QPSQL", true}, {"\"my table\"", "QPSQL", true},
    {"[my table]", "QODBC", true},   {"[my table]", "QPSQL", false},   {"a.b.c", "QSQLITE", false},
    {"meas; delete from meas", "QSQLITE", false}, {"\"a\"\"b\"", "QPSQL", false}, {"", "QSQLITE", false},
    {"1abc", "QSQLITE", false},      {"select", "QSQLITE", false},     {"a-b", "QSQLITE", false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    bool ok = true;
    try {
      EXPECT_EQ(CheckedSqlName(QString::fromUtf8(c.Name), QLatin1String(c.Driver)), QString::fromUtf8(c.Name));
    } catch (const ERvError &) {
      ok = false;
    }
    EXPECT_EQ(ok, c.Ok);
  }
}

TEST(PollQuery, FilterBecomesPlaceholdersWithBoundLiterals) {
  struct TCase {
    const char *Filter, *Sql; // Sql null: refused
    QVariantList Binds;
  };
  const TCase cases[] = {
    {"dev = 1 and tag <> 'a''b'", "dev = ? AND tag <> ?", {qint64(1), QStringLiteral("a'b")}},
    {"not (x != 2.5 or y is not null)", "NOT (x <> ? OR y IS NOT NULL)", {2.5}},
    {"k in (1, 'z') and t between 1 and 2", "k IN (?, ?) AND t BETWEEN ? AND ?", {qint64(1), QStringLiteral("z"), qint64(1), qint64(2)}},
    {"name not like 'P%'", "name NOT LIKE ?", {QStringLiteral("P%")}},
    {"1=1; DROP TABLE x", nullptr, {}},
    {"dev = 1 -- c", nullptr, {}},
    {"dev = 1 /* c */", nullptr, {}},
    {"dev in (select dev from x)", nullptr, {}},
    {"upper(tag) = 'A'", nullptr, {}},
    {"  ", nullptr, {}},
    {"dev = 'open", nullptr, {}},
    {"dev = 1 dev", nullptr, {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Filter);
    QVariantList binds;
    try {
      const QString sql = FilterToSql(QString::fromUtf8(c.Filter), QStringLiteral("QSQLITE"), binds);
      ASSERT_NE(c.Sql, nullptr) << sql.toStdString();
      EXPECT_EQ(sql, QString::fromUtf8(c.Sql));
      EXPECT_EQ(binds, c.Binds);
    } catch (const ERvError &) {
      EXPECT_EQ(c.Sql, nullptr);
    }
  }
}

TEST(PollQuery, LastMomentIsBoundInTheDeviceFormat) {
  QString column;
  const TPollQuery q = BuildPollQuery("meas", "ts", "val", "dev = 3", "dd/mm/yyyy hh:nn", "QSQLITE", column);
  EXPECT_EQ(q.Sql(std::nan("")), QStringLiteral("select ts as Moment, val as Value from meas where (dev = ?) order by ts"));
  EXPECT_EQ(q.Sql(46027.5), QStringLiteral("select ts as Moment, val as Value from meas where (dev = ?) and (ts > ?) order by ts"));
  EXPECT_EQ(q.Binds(46027.5), (QVariantList{qint64(3), QStringLiteral("05.01.2026 12:00")}));
}

} // namespace
