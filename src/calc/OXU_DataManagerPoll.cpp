// Measured-data store: the polling thread and its hand-over with Init/Close.

#include "calc/OXU_DataManager.h"
#include "calc/OXU_DataManagerPrivate.h"
#include "calc/SecretStore.h"

#include "core/DateTimeFormat.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <map>
#include <set>

// The store's thread; its body is the store's Execute.
class TPollThread : public QThread {
public:
  explicit TPollThread(TDataManager *Owner) : FOwner(Owner) {}

protected:
  void run() override { FOwner->Execute(); }

private:
  TDataManager *FOwner;
};

namespace {
constexpr int kStepMs = 10; // hand-over and termination checks while waiting

// Connection options that keep the session read-only and bound its queries.
void SetUpConnection(QSqlDatabase &Db, const TDataLink &Link, int TimeoutSec, const TSecretStore *Secrets) {
  const QString t = QString::number(qMax(1, TimeoutSec));
  if (Link.Driver == QLatin1String("QSQLITE")) {
    Db.setDatabaseName(Link.Database);
    Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=") + t + QStringLiteral("000"));
    return;
  }
  Db.setDatabaseName(Link.Database);
  Db.setUserName(Link.User);
  if (Link.HasPassword)
    Db.setPassword(ReadDataLinkPassword(Link.FileName));
  else if (const std::optional<QString> pw = Secrets ? Secrets->Password(SecretKey(Link.FileName)) : std::nullopt)
    Db.setPassword(*pw);
  if (Link.Driver == QLatin1String("QPSQL")) {
    Db.setHostName(Link.Host);
    if (Link.Port > 0)
      Db.setPort(Link.Port);
    Db.setConnectOptions(QStringLiteral("connect_timeout=") + t +
                         QStringLiteral(";options='-c default_transaction_read_only=on -c statement_timeout=") + t +
                         QStringLiteral("000'"));
  } else {
    Db.setConnectOptions(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY;SQL_ATTR_LOGIN_TIMEOUT=") + t +
                         QStringLiteral(";SQL_ATTR_CONNECTION_TIMEOUT=") + t);
  }
}
// Some ODBC drivers (psqlODBC among them) accept the read-only access mode
// and still let the session write; the standard statement closes that gap
// where the server knows it. A server that refuses it keeps the mode alone.
void MakeSessionReadOnly(QSqlDatabase &Db, const TDataLink &Link) {
  if (Link.Driver != QLatin1String("QODBC"))
    return;
  QSqlQuery q(Db);
  q.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
}
} // namespace

TDataManager::TDataManager() : FStatusTarget(std::make_unique<QObject>()) {}

TDataManager::~TDataManager() {
  if (FThread) {
    FThread->requestInterruption();
    FThread->wait();
  }
  ClearDevices();
}

bool TDataManager::Terminating() const { return FThread && FThread->isInterruptionRequested(); }

void TDataManager::StartPolling() {
  if (Executed)
    return;
  if (FThread)
    FThread->wait(); // a body that ended after a failure: its thread is finishing
  FThread = std::make_unique<TPollThread>(this);
  Executed = true;
  FThread->start();
}

void TDataManager::Hold() {
  if (!Executed)
    return;
  StopReq = TStopReq::WaitThread;
  // Status calls are queued, so the thread never waits for this thread.
  while (StopReq == TStopReq::WaitThread && Executed)
    QThread::msleep(kStepMs);
}

void TDataManager::Release() { StopReq = TStopReq::None; }

bool TDataManager::HandOver(const std::function<void()> &DropConnections) {
  if (StopReq != TStopReq::WaitThread)
    return false;
  // The connections belong to this thread and to the links being replaced.
  DropConnections();
  StopReq = TStopReq::Paused;
  while (StopReq == TStopReq::Paused && !Terminating())
    QThread::msleep(kStepMs);
  return true;
}

void TDataManager::SendStatus(const QString &Text) {
  QMetaObject::invokeMethod(FStatusTarget.get(), [this, Text] {
    if (Callback && !Terminating())
      RV_GUARD(Callback(Text););
  }, Qt::QueuedConnection);
}

void TDataManager::SendLog(const QString &Text) {
  QMetaObject::invokeMethod(FStatusTarget.get(), [this, Text] {
    if (LogCallback)
      LogCallback(Text);
  }, Qt::QueuedConnection);
}

void TDataManager::Execute() {
  const int timeout = CommandTimeout;
  const QString stem = QStringLiteral("rivelo-poll-%1-").arg(quintptr(this), 0, 16);
  std::map<int, QString> cons;        // connection number -> connection name
  std::map<qint64, QString> lastError; // device id -> its last reported error
  std::set<qint64> toldSkipped;        // devices whose broken rows were reported
  auto drop = [&] {
    for (const auto &[i, name] : cons)
      QSqlDatabase::removeDatabase(name);
    cons.clear();
  };
  std::vector<std::pair<double, double>> pairs;
  LastStatus = QStringLiteral("Ожидание данных");
  SendStatus(LastStatus);
  try {
    while (!Terminating()) {
      bool held = false;
      const int n = Count();
      for (int k = 0; k < n && !Terminating() && !(held = HandOver(drop)); ++k) {
        const TDevState &d = Dev[std::size_t(k)];
        if (d.Con < 0 || !FQuery[std::size_t(k)])
          continue;
        auto con = cons.find(d.Con);
        if (con == cons.end()) {
          const QString name = stem + QString::number(d.Con);
          QSqlDatabase db = QSqlDatabase::addDatabase(ConList[std::size_t(d.Con)].Driver, name);
          SetUpConnection(db, ConList[std::size_t(d.Con)], timeout, Secrets);
          con = cons.emplace(d.Con, name).first;
        }
        {
          QSqlDatabase db = QSqlDatabase::database(con->second, false);
          if (!db.isOpen()) {
            if (!db.open()) {
              LastStatus.clear();
              continue;
            }
            MakeSessionReadOnly(db, ConList[std::size_t(d.Con)]);
          }
        }
        int skipped = 0;
        const QString error = PollDevice(k, con->second, pairs, skipped);
        if (skipped > 0 && toldSkipped.insert(d.ID).second) {
          const QString line = QStringLiteral("Датчик ") + QString::number(d.ID) +
                               QStringLiteral(": пропущены строки, момент которых не число или лежит вне 1900–2200 "
                                              "годов, или значение не число: ") +
                               QString::number(skipped);
          SendStatus(line);
          SendLog(line);
        }
        if (!error.isEmpty()) {
          QString &known = lastError[d.ID];
          if (known != error) {
            known = error;
            const QString line = QStringLiteral("Датчик ") + QString::number(d.ID) +
                                 QStringLiteral(": ошибка запроса: ") + error;
            SendStatus(line);
            SendLog(line);
          }
          continue;
        }
        lastError.erase(d.ID);
        LastStatus = QStringLiteral("Круг: ") + QString::number(Circle) + QStringLiteral(", датчик ") +
                     QString::number(k + 1) + QLatin1Char('/') + QString::number(n) + QStringLiteral(": ") +
                     QString::number(pairs.size());
        if (!pairs.empty())
          AppendCache(k, pairs);
        SendStatus(LastStatus);
      }
      if (held || Terminating())
        continue;
      ++Circle;
      LastStatus = LastStatus.isEmpty() ? QStringLiteral("Нет связи, ожидание") : QStringLiteral("Пауза в запросах");
      SendStatus(LastStatus);
      QElapsedTimer pause;
      pause.start();
      while (pause.elapsed() < PauseMs && !Terminating() && !HandOver(drop))
        QThread::msleep(kStepMs);
      HandOver(drop);
    }
  } catch (const std::exception &e) {
    const QString line = QStringLiteral("Опрос данных остановлен: ") + FailureText(e);
    SendStatus(line);
    SendLog(line);
  }
  drop();
  Executed = false;
}

namespace {
// Moments a measuring system can mean: day numbers of the years 1900 to 2200.
// A row outside them (a text such as "1e300", a zero date) is a broken row,
// not a moment after which nothing may follow.
bool SaneMoment(double Moment) {
  static const double first = double(QDate(1899, 12, 30).daysTo(QDate(1900, 1, 1)));
  static const double end = double(QDate(1899, 12, 30).daysTo(QDate(2201, 1, 1)));
  return Moment >= first && Moment < end;
}
} // namespace

QString TDataManager::PollDevice(int K, const QString &Connection, std::vector<std::pair<double, double>> &Pairs,
                                 int &Skipped) {
  const TDevState &d = Dev[std::size_t(K)];
  Pairs.clear();
  Skipped = 0;
  QSqlDatabase db = QSqlDatabase::database(Connection, false);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  const double last = d.LastMoment;
  const TPollQuery &pq = *FQuery[std::size_t(K)];
  QString error;
  // A statement that did not prepare is never executed: the driver would send
  // whatever half of it it kept.
  if (!q.prepare(pq.Sql(last))) {
    error = q.lastError().text();
  } else {
    for (const QVariant &v : pq.Binds(last))
      q.addBindValue(v);
    if (!q.exec())
      error = q.lastError().text();
  }
  if (error.isEmpty()) {
    double after = last;
    while (q.next()) {
      const QVariant m = q.value(0), v = q.value(1);
      if (m.isNull() || v.isNull())
        continue;
      const double moment = MomentFromVariant(m, pq.DTFormat);
      bool ok = false;
      const double value = v.toDouble(&ok);
      // One broken row costs only itself: the rows after it are still read.
      if (!SaneMoment(moment) || !ok) {
        ++Skipped;
        continue;
      }
      // Rows the format's precision brings again, and any row out of
      // order, would break the cache's ascending order.
      if (!std::isnan(after) && !(moment > after))
        continue;
      Pairs.emplace_back(moment, value);
      after = moment;
    }
  }
  if (!error.isEmpty())
    db.close(); // the next circle connects anew
  return error;
}

void TDataManager::AppendCache(int K, const std::vector<std::pair<double, double>> &Pairs) {
  QByteArray bytes(qsizetype(Pairs.size()) * TCacheReader::RecSize, Qt::Uninitialized);
  char *p = bytes.data();
  for (const auto &[moment, value] : Pairs) {
    qToLittleEndian(moment, p);
    qToLittleEndian(value, p + 8);
    p += TCacheReader::RecSize;
  }
  TDevState &d = Dev[std::size_t(K)];
  QMutexLocker lock(d.Lock.get());
  d.LastLock = QStringLiteral("Execute");
  QFile f(CacheFileName(K));
  const bool ok = f.open(QIODevice::ReadWrite | QIODevice::Append) && f.write(bytes) == bytes.size();
  const QString why = f.errorString();
  f.close();
  if (ok) {
    if (std::isnan(d.FirstMoment))
      d.FirstMoment = Pairs.front().first;
    d.LastMoment = Pairs.back().first;
  }
  d.LastLock.clear();
  if (!ok)
    throw ERvError(QStringLiteral("запись в файл ") + f.fileName() + QStringLiteral(": ") + why);
}
