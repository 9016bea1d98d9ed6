// A program that ends while its measured-data polling is under way: one
// store polls a SQLite view that counts for minutes, another waits on a
// server that takes the connection and never answers. Both are closed with
// their work under way and the program ends through EndProcess, as the
// program does. It prints the number of polling threads left running, or
// "skip" when the PostgreSQL driver is missing; exit code 1 on a failed
// set-up. It works in the folder its caller names (the caller removes it:
// the quick end skips every destructor, a temporary folder's included).

#include "../DeviceTestKit.h"

#include "core/LooseThreads.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QDir>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace CalcTest;

namespace {

std::unique_ptr<TDataManager> Polling(const QDir &Dir, TMemTable &Table, const QString &Stem) {
  auto dm = std::make_unique<TDataManager>();
  dm->ProjectDir = Dir.path();
  dm->CommandTimeout = 60;
  dm->PauseMs = 50;
  if (!dm->Init(&Table, Dir.filePath(Stem)).isEmpty() || !dm->Polling())
    return nullptr;
  return dm;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
    std::printf("skip\n");
    return 0;
  }
  if (argc < 2)
    return 1;
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.exists())
    return 1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    db.setDatabaseName(dir.filePath("db.sqlite"));
    QSqlQuery q(db);
    if (!db.open() ||
        !q.exec("create view w as with recursive c(n) as (select 1 union all select n + 1 from c where n < 2000000000) "
                "select 1 as dev, '2026-01-05 10:00:00' as ts, n as val from c where n < 0"))
      return 1;
  }
  QSqlDatabase::removeDatabase(QStringLiteral("writer"));
  WriteUdl(dir.filePath("db.udl"), QStringLiteral("Provider=SQLite3;Data Source=db.sqlite"));
  QTcpServer silent; // the system takes connections on its behalf; it never answers
  if (!silent.listen(QHostAddress::LocalHost))
    return 1;
  WriteServerUdl(dir.filePath("silent.udl"), silent.serverPort());

  TMemTable statement, connect;
  AddDeviceColumns(statement);
  AddDbDevice(statement, 1, QStringLiteral("dev = 1"), {{"TableName", "w"}});
  AddDeviceColumns(connect);
  AddDbDevice(connect, 2, QStringLiteral("dev = 1"), {{"UDL", "silent.udl"}});
  std::unique_ptr<TDataManager> counting = Polling(dir, statement, QStringLiteral("a"));
  std::unique_ptr<TDataManager> waiting = Polling(dir, connect, QStringLiteral("b"));
  if (!counting || !waiting)
    return 1;
  QThread::msleep(500); // the statement runs, the connect waits
  counting.reset();
  waiting->Close();
  waiting.reset();
  std::printf("%d\n", RunningLooseThreads());
  std::fflush(stdout);
  return EndProcess(0);
}
