// Polling of a SQLite file made here: devices that never start it, query
// errors and failures; and the checked query text. The polling through each
// driver is tested in the dbpoll tests.

#include "DeviceTestKit.h"

#include "calc/DataPollQuery.h"
#include "core/Errors.h"
#include "core/LooseThreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>

#include <cmath>
#include <functional>

using namespace CalcTest;

namespace {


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
  void Device(qint64 ID, const QString &Filter, const std::vector<std::pair<const char *, QString>> &More = {}) {
    AddDbDevice(*Tab, ID, Filter, More);
  }
  QString Init() { return DM->Init(Tab.get(), Dir.filePath("proj")); }
  bool Circles(int N) { return WaitCircles(Status, N); }
};

TEST_F(TPoll, OnlyManualDevicesNeverStartTheThread) {
  AddDevice(*Tab, 1, {{"Time", "1"}, {"DevValue", "2"}});
  ASSERT_EQ(Init(), QString());
  EXPECT_FALSE(DM->Polling());
}

TEST_F(TPoll, QueryErrorsAreToldOnce) {
  Device(1, "nosuch = 1");
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(3));
  ASSERT_EQ(Log.size(), 1);
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Датчик «1»: база данных не выполнила запрос")));
  EXPECT_EQ(Status.count(Log[0]), 1);
}

// A database that holds the query shows as waiting for it, the failure
// names the device as the user named it in a Russian sentence with the
// driver's text, and the first answer after it says that polling is back.
TEST_F(TPoll, ALockedDatabaseIsShownWaitingAndItsRecoveryIsTold) {
  Tab->AddCol(QStringLiteral("Name"));
  Device(1, "dev = 1");
  ASSERT_TRUE(Tab->Put(Tab->ColID(QStringLiteral("Name")), 1, QStringLiteral("Насос 3, давление"), 0));
  DM->CommandTimeout = 1;
  Exec("begin exclusive");
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(WaitFor([&] { return !Log.isEmpty(); }));
  EXPECT_TRUE(Status.contains(QStringLiteral("Ожидание ответа базы данных: Датчик «Насос 3, давление»")))
      << Status.join('|').toStdString();
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Датчик «Насос 3, давление»: база данных не выполнила запрос, "
                                               "опрос повторится в следующем круге (")))
      << Log[0].toStdString();
  EXPECT_TRUE(Log[0].contains(QStringLiteral("locked"))) << Log[0].toStdString();
  Exec("commit");
  ASSERT_TRUE(WaitFor([&] {
    return Log.contains(QStringLiteral("Датчик «Насос 3, давление»: опрос возобновлен")) && CacheOf(*DM, 0).size() == 3;
  })) << Log.join('|').toStdString();
}

// A database file missing at set-up is no error of the set-up: the store
// warns, polls on, and reads the file on the circle after it is back.
TEST_F(TPoll, ADatabaseMissingAtSetUpIsReadOnceItIsBack) {
  ASSERT_TRUE(QFile::rename(Dir.filePath("db.sqlite"), Dir.filePath("away.sqlite")));
  Device(1, "dev = 1");
  ASSERT_EQ(Init(), QString());
  ASSERT_EQ(DM->Warnings().size(), 1);
  EXPECT_TRUE(DM->Warnings()[0].contains(QStringLiteral("файл базы данных не найден"))) << DM->Warnings()[0].toStdString();
  ASSERT_TRUE(Circles(2));
  EXPECT_EQ(Status.last(), QStringLiteral("Нет связи, ожидание"));
  EXPECT_EQ(Log.filter(QStringLiteral("Нет соединения: ")).size(), 1) << Log.join('|').toStdString();
  ASSERT_TRUE(QFile::rename(Dir.filePath("away.sqlite"), Dir.filePath("db.sqlite")));
  // The lines come through the event loop, after the cache the thread writes itself.
  ASSERT_TRUE(WaitFor([&] {
    return CacheOf(*DM, 0).size() == 3 && !Log.filter(QStringLiteral("Соединение восстановлено: ")).isEmpty();
  })) << Log.join('|').toStdString();
  EXPECT_EQ(Log.filter(QStringLiteral("Соединение восстановлено: ")).size(), 1) << Log.join('|').toStdString();
}

// A value that is no number, or a moment far outside any measuring (a text
// such as "1e300" read as a day number), costs only its own row: it is told
// once per device, never becomes the last moment, and the rows after it and
// the other devices go on being polled, also after a new set-up.
TEST_F(TPoll, BrokenRowsAreSkippedAndToldOncePerDevice) {
  Exec("insert into meas values (6, '2026-01-05 12:00:00', 'abc', '')");
  Exec("insert into meas values (6, '1e300', 5, '')");
  Exec("insert into meas values (6, '1800-01-01 00:00:00', 5, '')");
  Exec("insert into meas values (6, '2026-01-05 12:05:00', 7, '')");
  Device(6, "dev = 6");
  Device(2, "dev = 2");
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(3));
  ASSERT_EQ(Log.size(), 1) << Log.join('\n').toStdString();
  EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Датчик «6»: пропущены строки")));
  EXPECT_TRUE(Log[0].endsWith(QStringLiteral(": 3")));
  for (int setup = 0; setup < 2; ++setup) {
    SCOPED_TRACE(setup);
    if (setup == 1) { // the program started again on the same caches
      Log.clear();
      ASSERT_EQ(Init(), QString());
      ASSERT_TRUE(Circles(3));
      EXPECT_TRUE(Log.isEmpty()) << Log.join('\n').toStdString();
    }
    EXPECT_TRUE(DM->Polling());
    const auto six = CacheOf(*DM, 0);
    ASSERT_EQ(six.size(), 1u);
    EXPECT_EQ(six[0].second, 7);
    EXPECT_EQ(DM->Device(0).LastMoment, six[0].first);
    EXPECT_EQ(CacheOf(*DM, 1).size(), 3u);
  }
}

// A value the database holds as infinite, or as a text the number reader
// takes for one, is no measurement: it would make every average of the
// device infinite or NaN.
TEST_F(TPoll, NonFiniteValuesAreBrokenRows) {
  Exec("insert into meas values (7, '2026-01-05 12:00:00', 9e999, '')");
  Exec("insert into meas values (7, '2026-01-05 12:01:00', -9e999, '')");
  Exec("insert into meas values (7, '2026-01-05 12:02:00', 'nan', '')");
  Exec("insert into meas values (7, '2026-01-05 12:03:00', 'inf', '')");
  Exec("insert into meas values (7, '2026-01-05 12:05:00', 7, '')");
  Device(7, "dev = 7");
  ASSERT_EQ(Init(), QString());
  ASSERT_TRUE(Circles(2));
  const auto seven = CacheOf(*DM, 0);
  ASSERT_EQ(seven.size(), 1u);
  EXPECT_EQ(seven[0].second, 7);
  ASSERT_EQ(Log.size(), 1) << Log.join('\n').toStdString();
  EXPECT_TRUE(Log[0].endsWith(QStringLiteral(": 4"))) << Log[0].toStdString();
}

// The threads of this process, as the system counts them.
int ProcessThreads() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// A connect cannot be cut short: set-ups repeated against a server that takes
// the connection and never answers leave the one connect that waits, and the
// polling of the last set-up, not a waiting connect per set-up.
TEST_F(TPoll, RepeatedSetUpsAgainstASilentServerLeaveOneConnect) {
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
    GTEST_SKIP() << "no PostgreSQL driver";
  QTcpServer silent; // the system takes connections on its behalf; it never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  WriteServerUdl(Dir.filePath("silent.udl"), silent.serverPort());
  DM->CommandTimeout = 120;
  Device(1, "dev = 1", {{"UDL", "silent.udl"}});
  const int before = ProcessThreads();
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Init(), QString());
    QThread::msleep(20); // the polling reaches its connect
    DM->Close();
  }
  ASSERT_EQ(Init(), QString());
  // The pollings let go while they waited for the connect end at once.
  EXPECT_TRUE(WaitFor([] { return RunningLooseThreads() == 1; })) << RunningLooseThreads();
  // A thread that has let go is gone from the system a moment later (longer
  // on a loaded machine); fifty kept threads would never get there.
  EXPECT_TRUE(WaitFor([&] { return ProcessThreads() - before <= 2; })) << ProcessThreads() - before;
  EXPECT_TRUE(DM->Polling());
}

// A program closing its polling while a statement runs and while a silent
// server holds a connect ends at once and cleanly (no sanitizer report in an
// instrumented build): the statement is cancelled and its thread joined, the
// connect's thread let go, and no static destructor runs under it.
TEST(PollEnd, TheProgramEndsWhileAStatementRunsAndAConnectWaits) {
  QProcess probe;
  QElapsedTimer t;
  t.start();
  QTemporaryDir dir; // the probe's quick end would leave its own behind
  ASSERT_TRUE(dir.isValid());
  probe.start(QStringLiteral(RIVELO_POLL_END_PROBE), {dir.path()});
  ASSERT_TRUE(probe.waitForFinished(60000));
  const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
  const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
  if (out == QLatin1String("skip"))
    GTEST_SKIP() << "no PostgreSQL driver";
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << err.toStdString();
  EXPECT_EQ(probe.exitCode(), 0) << err.toStdString();
  EXPECT_EQ(out, QStringLiteral("1")) << "polling threads left running";
  EXPECT_FALSE(err.contains(QStringLiteral("Sanitizer")) || err.contains(QStringLiteral("runtime error")))
      << err.toStdString();
  // Neither the statement nor the connect (60 s each) was waited out.
  EXPECT_LT(t.elapsed(), 30000);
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
    {"[a;b]", "QODBC", false},       {"\"a;b\"", "QPSQL", false},       {"\"a\x01b\"", "QPSQL", false},
    {"\"a\tb\"", "QPSQL", false},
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
    // A question mark inside a quoted name is part of the name, not a value.
    {"\"a?\" = 1", "\"a?\" = ?", {qint64(1)}},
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

// A project file may carry any Filter: nesting and length are bounded before
// the parser descends, and characters a driver could cut at are refused.
TEST(PollQuery, DeepLongOrControlFiltersAreRefused) {
  auto nested = [](int Depth) {
    return QString(Depth, QLatin1Char('(')) + QStringLiteral("dev = 1") + QString(Depth, QLatin1Char(')'));
  };
  QString nots;
  for (int i = 0; i < 65; ++i)
    nots += QStringLiteral("not ");
  struct TCase {
    QString Filter;
    const char *Refusal; // null: accepted
  };
  const TCase cases[] = {
    {nested(64), nullptr},
    {nested(65), "условие отбора вложено глубже 64 уровней"},
    {nested(20000), "условие отбора длиннее 4000 знаков"},
    {QStringLiteral("(((((") + QString(3990, QLatin1Char('(')), "условие отбора вложено глубже 64 уровней"},
    {nots + QStringLiteral("dev = 1"), "условие отбора вложено глубже 64 уровней"},
    {QStringLiteral("tag = 'a") + QChar(0) + QStringLiteral("b'"), "управляющий или неполный знак в условии отбора"},
    {QStringLiteral("tag = 'a\tb'"), "управляющий или неполный знак в условии отбора"},
    {QStringLiteral("tag = '") + QChar(0xD800) + QStringLiteral("'"), "управляющий или неполный знак в условии отбора"},
    {QStringLiteral("tag = '") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("'"), nullptr},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Filter.left(40).toStdString());
    QVariantList binds;
    QString refusal;
    try {
      FilterToSql(c.Filter, QStringLiteral("QPSQL"), binds);
    } catch (const ERvError &e) {
      refusal = e.Message();
    }
    EXPECT_EQ(refusal, c.Refusal ? QString::fromUtf8(c.Refusal) : QString());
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
