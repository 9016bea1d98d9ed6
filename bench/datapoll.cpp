// Measured-data polling from a PostgreSQL cluster of the benchmark's own:
// 1,000 devices in one table meas(dev, ts, val) indexed on (dev, ts).
// FirstCircle: every cache empty, a day of one-minute rows per device
// (1.44 million rows) in one circle. SteadyCircle: one new row per device,
// the circle that follows (the set-up that starts it included).
// CloseInPause: Close, and the store's end, while the thread pauses. Real
// time: the work runs on the store's own thread.

#include "BenchMain.h"
#include "PgCluster.h"

#include "calc/DataManager.h"
#include "calc/SecretStore.h"
#include "core/AttributeTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kDevices = 1000;
constexpr int kMinutes = 1440;

class TOneSecret : public TSecretStore {
public:
  QString Pw;
  std::optional<QString> Password(const QString &) const override { return Pw; }
  void SetPassword(const QString &, const QString &) override {}
  std::optional<QString> AskPassword(const QString &, const QString &) override { return std::nullopt; }
};

// The cluster with its table, the data link and the device table.
struct TBench {
  TPgCluster Cluster;
  QTemporaryDir Dir;
  TOneSecret Secret;
  TMemTable Table;
  QString Error;
  int NextMinute = kMinutes;

  TBench() {
    if (!Cluster.Start(Error))
      return;
    Secret.Pw = TPgCluster::RandomText(20);
    {
      QSqlDatabase admin = Cluster.Connect(QStringLiteral("admin"));
      QSqlQuery q(admin);
      if (!q.exec("create database bench") ||
          !q.exec("create role reader login password '" + Secret.Pw + "'"))
        Error = q.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    const char *const setup[] = {
        "create table meas(dev integer, ts timestamp, val double precision)",
        "insert into meas select d, timestamp '2026-01-05' + m * interval '1 minute', d + m * 0.001 "
        "from generate_series(1, 1000) d, generate_series(0, 1439) m",
        "create index meas_dev_ts on meas(dev, ts)", "analyze meas", "grant select on meas to reader"};
    for (const char *sql : setup)
      if (Error.isEmpty())
        Exec(QString::fromLatin1(sql));
    WriteLink();
    for (const char *c : {"TableName", "TimeFld", "ValFld", "Filter", "DTFormat", "UDL", "Mult", "Delta", "LimitMin",
                          "LimitMax", "DeltaDev", "Time", "DevValue"})
      Table.AddCol(QString::fromLatin1(c));
    for (int d = 1; d <= kDevices; ++d) {
      Table.Add(d);
      const std::pair<const char *, QString> cells[] = {
          {"TableName", "meas"}, {"TimeFld", "ts"}, {"ValFld", "val"}, {"Filter", QStringLiteral("dev = %1").arg(d)},
          {"DTFormat", "yyyy-mm-dd hh:nn:ss"}, {"UDL", "bench.udl"}};
      for (const auto &[col, text] : cells)
        Table.Put(Table.ColID(QLatin1String(col)), d, text, -1);
    }
  }
  ~TBench() { QSqlDatabase::removeDatabase(QStringLiteral("writer")); }

  void Exec(const QString &Sql) {
    if (!QSqlDatabase::contains(QStringLiteral("writer")))
      Cluster.Connect(QStringLiteral("writer"), QStringLiteral("bench"));
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("writer")));
    if (!q.exec(Sql))
      Error = Sql + QStringLiteral(": ") + q.lastError().text();
  }
  void WriteLink() {
    QFile f(Dir.filePath("bench.udl"));
    f.open(QIODevice::WriteOnly);
    const QString text =
        QStringLiteral("[oledb]\r\nProvider=PostgreSQL OLE DB Provider;User ID=reader;Initial Catalog=bench;"
                       "Data Source=127.0.0.1:%1\r\n")
            .arg(Cluster.Port());
    f.write("\xFF\xFE", 2);
    f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  }
  // A store on the device table; the thread pauses for an hour between circles.
  std::unique_ptr<TDataManager> Store() {
    auto dm = std::make_unique<TDataManager>();
    dm->ProjectDir = Dir.path();
    dm->Secrets = &Secret;
    dm->PauseMs = 3600000;
    dm->LogCallback = [this](const QString &S) { Error = S; };
    return dm;
  }
  QString Init(TDataManager &DM) { return DM.Init(&Table, Dir.filePath("proj")); }
  void RemoveCaches() {
    for (const QString &f : QDir(Dir.path()).entryList({"proj.SCADA*"}, QDir::Files))
      QFile::remove(Dir.filePath(f));
  }
  qint64 CachedRows() const {
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(Dir.path()).entryInfoList({"proj.SCADA*"}, QDir::Files))
      bytes += f.size();
    return bytes / 16;
  }
};

TBench &Bench() {
  static TBench b;
  return b;
}

// Waits until the store's circle number passes From, serving its status lines.
bool WaitCircle(TDataManager &DM, int From) {
  while (DM.Circle <= From) {
    if (!DM.Polling())
      return false;
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  QCoreApplication::processEvents();
  return true;
}

void BM_FirstCircle(benchmark::State &State) {
  TBench &b = Bench();
  if (!b.Error.isEmpty()) {
    State.SkipWithError(qPrintable(b.Error));
    return;
  }
  for (auto _ : State) {
    State.PauseTiming();
    b.RemoveCaches();
    auto dm = b.Store();
    State.ResumeTiming();
    const QString error = b.Init(*dm);
    if (!error.isEmpty() || !WaitCircle(*dm, 1)) {
      State.SkipWithError(qPrintable(error.isEmpty() ? b.Error : error));
      return;
    }
    State.PauseTiming();
    dm.reset();
    State.ResumeTiming();
  }
  const qint64 rows = b.CachedRows();
  if (rows != qint64(kDevices) * kMinutes)
    State.SkipWithError("the caches do not hold every row");
  State.counters["rows"] = double(rows);
  State.counters["rows_per_s"] = benchmark::Counter(double(rows) * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstCircle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SteadyCircle(benchmark::State &State) {
  TBench &b = Bench();
  if (!b.Error.isEmpty()) {
    State.SkipWithError(qPrintable(b.Error));
    return;
  }
  auto dm = b.Store();
  if (b.CachedRows() != qint64(kDevices) * (b.NextMinute)) {
    b.RemoveCaches();
    b.Init(*dm);
    WaitCircle(*dm, 1);
  }
  for (auto _ : State) {
    State.PauseTiming();
    b.Exec(QStringLiteral("insert into meas select d, timestamp '2026-01-05' + %1 * interval '1 minute', d "
                          "from generate_series(1, 1000) d")
               .arg(b.NextMinute++));
    const int circle = dm->Circle;
    State.ResumeTiming();
    // A new set-up takes the thread out of its pause into the next circle.
    const QString error = b.Init(*dm);
    if (!error.isEmpty() || !WaitCircle(*dm, circle)) {
      State.SkipWithError(qPrintable(error.isEmpty() ? b.Error : error));
      return;
    }
  }
  if (b.CachedRows() != qint64(kDevices) * b.NextMinute)
    State.SkipWithError("the caches do not hold every row");
}
BENCHMARK(BM_SteadyCircle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Close and the store's end while the thread pauses between circles: both
// take the thread's hand-over within one of its waiting steps.
void BM_CloseInPause(benchmark::State &State) {
  TBench &b = Bench();
  if (!b.Error.isEmpty()) {
    State.SkipWithError(qPrintable(b.Error));
    return;
  }
  const bool destroy = State.range(0) != 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto dm = b.Store();
    const int circle = dm->Circle;
    b.Init(*dm);
    WaitCircle(*dm, circle);
    State.ResumeTiming();
    if (destroy)
      dm.reset();
    else
      dm->Close();
    State.PauseTiming();
    dm.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_CloseInPause)->ArgName("destroy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
