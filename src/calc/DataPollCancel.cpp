#include "calc/DataPollCancel.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {
using TClock = std::chrono::steady_clock;

// The driver's own handle of the kind TypeName, or null.
template <class T> T *DriverHandle(const QVariant &Handle, const char *TypeName) {
  if (!Handle.isValid() || std::strcmp(Handle.typeName(), TypeName) != 0)
    return nullptr;
  return *static_cast<T *const *>(Handle.constData());
}
} // namespace

struct TStatementGuard::TImpl {
  QString Driver;
  int TimeoutSec = 1;
  const std::atomic<bool> *Stop = nullptr;
  TClock::time_point Deadline;
  sqlite3 *Lite = nullptr;
  std::shared_ptr<PGcancel> Pg;
};

namespace {
// SQLite calls this every thousand steps of a statement; an answer other
// than 0 ends the statement with SQLITE_INTERRUPT.
int LiteProgress(void *P) {
  const auto *f = static_cast<const TStatementGuard::TImpl *>(P);
  return f->Stop->load() || TClock::now() > f->Deadline ? 1 : 0;
}
} // namespace

TStatementGuard::TStatementGuard(QSqlDatabase &Db, const QString &Driver, int TimeoutSec,
                                 const std::atomic<bool> &Stop)
    : F(std::make_unique<TImpl>()) {
  F->Driver = Driver;
  F->TimeoutSec = qMax(1, TimeoutSec);
  F->Stop = &Stop;
  F->Deadline = TClock::now() + std::chrono::seconds(F->TimeoutSec);
  const QVariant h = Db.driver() ? Db.driver()->handle() : QVariant();
  if (Driver == QLatin1String("QSQLITE")) {
    if ((F->Lite = DriverHandle<sqlite3>(h, "sqlite3*")))
      sqlite3_progress_handler(F->Lite, 1000, LiteProgress, F.get());
  } else if (Driver == QLatin1String("QPSQL")) {
    // The driver names the handle by the struct behind libpq's typedef.
    PGconn *c = DriverHandle<PGconn>(h, "pg_conn*");
    if (!c)
      c = DriverHandle<PGconn>(h, "PGconn*");
    if (c)
      if (PGcancel *pc = PQgetCancel(c))
        F->Pg = std::shared_ptr<PGcancel>(pc, PQfreeCancel);
  }
}

TStatementGuard::~TStatementGuard() {
  if (F->Lite)
    sqlite3_progress_handler(F->Lite, 0, nullptr, nullptr);
}

void TStatementGuard::Prepared(QSqlQuery &Query) {
  if (F->Driver != QLatin1String("QODBC") || !Query.result())
    return;
  const QVariant h = Query.result()->handle();
  // The ODBC driver hands its statement handle out as a plain pointer.
  if (!h.isValid() || h.metaType() != QMetaType::fromType<void *>())
    return;
  SQLHANDLE stmt = *static_cast<SQLHANDLE const *>(h.constData());
  if (stmt)
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(F->TimeoutSec)), 0);
}

std::function<void()> TStatementGuard::Canceller() const {
  if (!F->Pg)
    return {};
  // The cancel request is a connection of its own to the server, which may
  // be the very thing that hangs: it never runs on the caller's thread.
  return [pg = F->Pg] {
    std::thread([pg] {
      char why[256];
      PQcancel(pg.get(), why, int(sizeof why));
    }).detach();
  };
}
