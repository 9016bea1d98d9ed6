// Measured-data store: the polling thread and its hand-over with Init/Close.

#include "calc/DataManager.h"
#include "calc/DataManagerPrivate.h"
#include "calc/DataPollCancel.h"
#include "calc/SecretStore.h"

#include "core/AttributeTable.h"
#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/LooseThreads.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <map>
#include <set>

// What one polling thread works on: a copy of the set-up it started from,
// and the link to the store it drops when it is abandoned.
struct TPollWork {
  struct TItem {
    int DevNo;
    qint64 ID;
    int Con;
    TPollQuery Query;
    QString Name; // as the user named the device; its id when unnamed
  };
  std::vector<TItem> Items;
  std::vector<TDataLink> Links;
  int Timeout = 1;  // seconds a connection or statement may take
  int PauseMs = 0;  // between circles
  TSecretStore *Secrets = nullptr;
  QString Stem;     // of the thread's connection names

  // Guards Store and Cancel. The thread holds it only between statements;
  // abandoning takes it, clears Store and cancels.
  QMutex Guard;
  TDataManager *Store = nullptr;
  std::function<void()> Cancel; // of the statement under way
  std::atomic<bool> Stop{false};
  std::atomic<bool> Running{false};
  // True while the thread is in a call that neither the stop flag nor a
  // cancel ends: a connect, and a statement of a driver without a cancel.
  std::atomic<bool> Held{false};
};

// The thread of one polling work. It owns nothing of the store.
class TPollThread : public QThread {
public:
  explicit TPollThread(std::shared_ptr<TPollWork> Work) : FWork(std::move(Work)) {}

protected:
  void run() override { TDataManager::Execute(FWork); }

private:
  std::shared_ptr<TPollWork> FWork;
};

namespace {
constexpr int kStepMs = 10;       // stop checks while pausing
constexpr int kTurnWaitMs = 1000; // a connect waits this long for another one to the same server
constexpr int kJoinMs = 3000;     // the end of a store waits this long for a cancelled statement

// One connect at a time per server, whichever polling makes it. A connect
// cannot be cut short: a polling let go while its connect waits out a silent
// server keeps its turn until the connect returns, and a newer polling skips
// that server meanwhile instead of piling up connects of its own.
class TConnectTurns {
public:
  // Takes the turn of Key, waiting up to WaitMs for the connect holding it
  // (less when Stop is set); false when it is still held.
  bool Take(const QString &Key, const std::atomic<bool> &Stop, int WaitMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      {
        QMutexLocker l(&FLock);
        if (FBusy.insert(Key).second)
          return true;
      }
      if (Stop || waited.elapsed() >= WaitMs)
        return false;
      QThread::msleep(kStepMs);
    }
  }
  void Give(const QString &Key) {
    QMutexLocker l(&FLock);
    FBusy.erase(Key);
  }

private:
  QMutex FLock;
  std::set<QString> FBusy;
};
// Never destroyed: a thread let go may use it after the static destructors.
TConnectTurns &ConnectTurns() {
  static auto *turns = new TConnectTurns;
  return *turns;
}

// Opens Db, one connect per server at a time (see TConnectTurns). False when
// it did not open; Busy: because another connect to the server still runs.
bool OpenInTurn(TPollWork &W, QSqlDatabase &Db, const TDataLink &Link, bool &Busy) {
  const QString key = SecretKey(Link);
  Busy = !ConnectTurns().Take(key, W.Stop, kTurnWaitMs);
  if (Busy)
    return false;
  if (W.Stop) {
    ConnectTurns().Give(key);
    return false;
  }
  W.Held = true;
  const bool open = Db.open();
  W.Held = false;
  ConnectTurns().Give(key);
  return open;
}

// Connection options that keep the session read-only and bound its queries.
void SetUpConnection(QSqlDatabase &Db, const TDataLink &Link, int TimeoutSec, const TSecretStore *Secrets) {
  const QString t = QString::number(qMax(1, TimeoutSec));
  if (Link.Driver == QLatin1String("QSQLITE")) {
    Db.setDatabaseName(Link.Database);
    Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=") + t + QStringLiteral("000"));
    return;
  }
  Db.setDatabaseName(Link.Database);
  QString password;
  if (Link.HasPassword)
    password = ReadDataLinkPassword(Link.FileName);
  else if (const std::optional<QString> pw = Secrets ? Secrets->Password(SecretKey(Link)) : std::nullopt)
    password = *pw;
  if (Link.Driver == QLatin1String("QPSQL")) {
    Db.setUserName(Link.User);
    Db.setPassword(password);
    Db.setHostName(Link.Host);
    if (Link.Port > 0)
      Db.setPort(Link.Port);
    Db.setConnectOptions(QStringLiteral("connect_timeout=") + t +
                         QStringLiteral(";options='-c default_transaction_read_only=on -c statement_timeout=") + t +
                         QStringLiteral("000'"));
  } else {
    // The driver joins user and password into its connection string as they
    // are: a ";" would end the value and let the rest name other attributes
    // (a driver library among them). The password is quoted; a user name
    // that would need it was refused with the link.
    Db.setUserName(Link.User);
    Db.setPassword(OdbcQuotedValue(password));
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

// Moments a measuring system can mean: day numbers of the years 1900 to 2200.
// A row outside them (a text such as "1e300", a zero date) is a broken row,
// not a moment after which nothing may follow.
bool SaneMoment(double Moment) {
  static const double first = double(QDate(1899, 12, 30).daysTo(QDate(1900, 1, 1)));
  static const double end = double(QDate(1899, 12, 30).daysTo(QDate(2201, 1, 1)));
  return Moment >= first && Moment < end;
}

// Reads the rows of Item after Last on the open connection; answers the
// query's error text, empty on success. Skipped: rows left out as broken (a
// moment that is no number or lies outside the years 1900 to 2200, a value
// that is no finite number).
QString PollDevice(TPollWork &W, const TPollWork::TItem &Item, QSqlDatabase &Db, double Last,
                   std::vector<std::pair<double, double>> &Pairs, int &Skipped) {
  Pairs.clear();
  Skipped = 0;
  QSqlQuery q(Db);
  q.setForwardOnly(true);
  const TPollQuery &pq = Item.Query;
  TStatementGuard guard(Db, W.Links[std::size_t(Item.Con)].Driver, W.Timeout, W.Stop);
  {
    QMutexLocker l(&W.Guard);
    W.Cancel = guard.Canceller();
  }
  struct TForget {
    TPollWork &W;
    ~TForget() {
      QMutexLocker l(&W.Guard);
      W.Cancel = nullptr;
    }
  } forget{W};
  QString error;
  // A statement that did not prepare is never executed: the driver would send
  // whatever half of it it kept.
  if (!q.prepare(pq.Sql(Last))) {
    error = q.lastError().text();
  } else {
    guard.Prepared(q);
    for (const QVariant &v : pq.Binds(Last))
      q.addBindValue(v);
    // ODBC offers no cancel from here: its query time-out alone ends it.
    W.Held = W.Links[std::size_t(Item.Con)].Driver == QLatin1String("QODBC");
    if (!q.exec())
      error = q.lastError().text();
    W.Held = false;
  }
  if (error.isEmpty()) {
    double after = Last;
    while (q.next() && !W.Stop) {
      const QVariant m = q.value(0), v = q.value(1);
      if (m.isNull() || v.isNull())
        continue;
      const double moment = MomentFromVariant(m, pq.DTFormat);
      bool ok = false;
      const double value = v.toDouble(&ok);
      // One broken row costs only itself: the rows after it are still read.
      // An infinite value (or a "nan" text the reader takes) is no reading:
      // cached, it would make every average of the device infinite or NaN.
      if (!SaneMoment(moment) || !ok || !std::isfinite(value)) {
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
  return error;
}
} // namespace

TDataManager::TDataManager() : FStatusTarget(std::make_unique<QObject>()) {}

TDataManager::~TDataManager() {
  Abandon(kJoinMs);
  ClearDevices();
}

bool TDataManager::Polling() const { return FWork && FWork->Running; }

void TDataManager::Abandon(int WaitMs) {
  if (!FWork)
    return;
  {
    QMutexLocker l(&FWork->Guard);
    FWork->Store = nullptr;
    FWork->Stop = true;
    if (FWork->Cancel)
      FWork->Cancel();
  }
  // Stopped and cancelled, the thread ends within a step: it is joined unless
  // a connect (or a statement nothing cancels) holds it, or WaitMs is up.
  QElapsedTimer waited;
  waited.start();
  while (!FThread->isFinished() && !FWork->Held && waited.elapsed() < WaitMs)
    FThread->wait(kStepMs);
  if (FThread->isFinished())
    FThread->wait();
  else
    LetThreadGo(FThread.release());
  FThread.reset();
  FWork.reset();
}

void TDataManager::StartPolling() {
  Abandon();
  auto w = std::make_shared<TPollWork>();
  const int nameCol = Table ? Table->ColID(QStringLiteral("Name")) : 0;
  for (int k = 0; k < Count(); ++k)
    if (const TDevState &d = Dev[std::size_t(k)]; d.Con >= 0 && FQuery[std::size_t(k)]) {
      QString name = nameCol > 0 ? Table->Get(nameCol, d.ID, -1).trimmed() : QString();
      if (name.isEmpty())
        name = QString::number(d.ID);
      w->Items.push_back({k, d.ID, d.Con, *FQuery[std::size_t(k)], name});
    }
  if (w->Items.empty())
    return;
  w->Links = ConList;
  w->Timeout = qMax(1, CommandTimeout);
  w->PauseMs = PauseMs;
  w->Secrets = Secrets;
  static std::atomic<quint64> serial{0};
  w->Stem = QStringLiteral("rivelo-poll-%1-").arg(++serial);
  w->Store = this;
  w->Running = true;
  FThread = std::make_unique<TPollThread>(w);
  FWork = w;
  FThread->start();
}

bool TDataManager::Say(TPollWork &W, const QString &Text, bool Log) {
  QMutexLocker l(&W.Guard);
  TDataManager *store = W.Store;
  if (!store)
    return false;
  const TPollWork *work = &W;
  QMetaObject::invokeMethod(store->FStatusTarget.get(), [store, Text, Log, work] {
    // A line of a work let go meanwhile stays unsaid.
    if (store->FWork.get() != work)
      return;
    if (Log) {
      if (store->LogCallback)
        store->LogCallback(Text);
    } else if (store->Callback) {
      RV_GUARD(store->Callback(Text););
    }
  }, Qt::QueuedConnection);
  return true;
}

void TDataManager::Execute(const std::shared_ptr<TPollWork> &Work) {
  TPollWork &W = *Work;
  std::map<int, QString> cons;          // connection number -> connection name
  std::map<qint64, QString> lastError;  // device id -> its last reported error
  std::set<qint64> toldSkipped;         // devices whose broken rows were reported
  std::map<int, QString> lastLogin;     // connection number -> its last failure told
  auto drop = [&] {
    for (const auto &[i, name] : cons) {
      QSqlDatabase::database(name, false).close();
      QSqlDatabase::removeDatabase(name);
    }
    cons.clear();
  };
  auto say = [&](const QString &Text, bool AlsoLog) {
    if (!Say(W, Text, false))
      W.Stop = true;
    if (AlsoLog)
      Say(W, Text, true);
  };
  std::vector<std::pair<double, double>> pairs;
  QString last = QStringLiteral("Ожидание данных");
  say(last, false);
  try {
    while (!W.Stop) {
      const int n = int(W.Items.size());
      for (int k = 0; k < n && !W.Stop; ++k) {
        const TPollWork::TItem &item = W.Items[std::size_t(k)];
        const TDataLink &link = W.Links[std::size_t(item.Con)];
        auto con = cons.find(item.Con);
        if (con == cons.end()) {
          const QString name = W.Stem + QString::number(item.Con);
          QSqlDatabase db = QSqlDatabase::addDatabase(link.Driver, name);
          con = cons.emplace(item.Con, name).first;
          // The secret store belongs to the store's owner: read only while
          // this work is not let go.
          QMutexLocker l(&W.Guard);
          if (!W.Store)
            break;
          SetUpConnection(db, link, W.Timeout, W.Secrets);
        }
        QSqlDatabase db = QSqlDatabase::database(con->second, false);
        if (!db.isOpen()) {
          bool busy = false;
          if (!OpenInTurn(W, db, link, busy)) {
            last.clear();
            if (busy || W.Stop)
              continue;
            // Told once per connection until it opens; the server and the
            // user are named, the password never (not even inside a
            // driver's message).
            QString why = db.lastError().text();
            if (!db.password().isEmpty())
              why.replace(db.password(), QStringLiteral("***"));
            const QString line = QStringLiteral("Нет соединения: ") + ServerText(link) +
                                 (link.User.isEmpty() ? QString() : QStringLiteral(", пользователь ") + link.User) +
                                 QStringLiteral(": ") + why;
            QString &known = lastLogin[item.Con];
            if (known != line) {
              known = line;
              say(line, true);
            }
            continue;
          }
          // A source that was out of reach is back: said once, like its loss.
          if (lastLogin.erase(item.Con) > 0)
            say(QStringLiteral("Соединение восстановлено: ") + ServerText(link), true);
          MakeSessionReadOnly(db, link);
        }
        double lastMoment = std::nan("");
        {
          QMutexLocker l(&W.Guard);
          if (!W.Store)
            break;
          lastMoment = W.Store->Dev[std::size_t(item.DevNo)].LastMoment;
        }
        // A database that holds the query (a lock, a busy server) shows as
        // waiting, with the seconds the status counts, until it answers.
        const QString device = QStringLiteral("Датчик «") + item.Name + QStringLiteral("»");
        say(QStringLiteral("Ожидание ответа базы данных: ") + device, false);
        int skipped = 0;
        const QString error = PollDevice(W, item, db, lastMoment, pairs, skipped);
        if (W.Stop)
          break;
        if (skipped > 0 && toldSkipped.insert(item.ID).second)
          say(device +
                  QStringLiteral(": пропущены строки, момент которых не число или лежит вне 1900–2200 "
                                 "годов, или значение не число: ") +
                  QString::number(skipped),
              true);
        if (!error.isEmpty()) {
          db.close(); // the next circle connects anew
          QString &known = lastError[item.ID];
          if (known != error) {
            known = error;
            say(device + QStringLiteral(": база данных не выполнила запрос, опрос повторится в следующем круге (") +
                    error + QLatin1Char(')'),
                true);
          }
          continue;
        }
        if (lastError.erase(item.ID) > 0)
          say(device + QStringLiteral(": опрос возобновлен"), true);
        {
          QMutexLocker l(&W.Guard);
          if (!W.Store)
            break;
          last = QStringLiteral("Круг: ") + QString::number(W.Store->Circle) + QStringLiteral(", датчик ") +
                 QString::number(k + 1) + QLatin1Char('/') + QString::number(n) + QStringLiteral(": ") +
                 QString::number(pairs.size());
          if (!pairs.empty())
            W.Store->AppendCache(item.DevNo, pairs);
        }
        say(last, false);
      }
      if (W.Stop)
        break;
      {
        QMutexLocker l(&W.Guard);
        if (!W.Store)
          break;
        ++W.Store->Circle;
      }
      last = last.isEmpty() ? QStringLiteral("Нет связи, ожидание") : QStringLiteral("Пауза в запросах");
      say(last, false);
      QElapsedTimer pause;
      pause.start();
      while (pause.elapsed() < W.PauseMs && !W.Stop)
        QThread::msleep(kStepMs);
    }
  } catch (const std::exception &e) {
    say(QStringLiteral("Опрос данных остановлен: ") + FailureText(e), true);
  }
  drop();
  W.Running = false;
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
