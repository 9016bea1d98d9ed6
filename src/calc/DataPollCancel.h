#pragma once
// What the Qt SQL drivers leave out for the polling: a bound on a running
// statement of every driver, and a way to end it from another thread.
//
// - PostgreSQL: the server's statement_timeout bounds a statement; a
//   cancel request (libpq's own, made for use from another thread) ends it.
// - SQLite: the library calls back while it works; the call ends the
//   statement once its time is up or when told to stop.
// - ODBC: the statement's query time-out, and SQLCancel, which the ODBC
//   interface allows from another thread.
//
// A TStatementGuard lives on the polling thread around one statement; its
// Cancel may be called from any thread while the guard lives.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QSqlDatabase;
class QSqlQuery;

class TStatementGuard {
public:
  // Stop: set by whoever abandons the polling; read while SQLite works.
  // TimeoutSec: the longest a statement may run (at least 1).
  TStatementGuard(QSqlDatabase &Db, const QString &Driver, int TimeoutSec, const std::atomic<bool> &Stop);
  ~TStatementGuard();
  TStatementGuard(const TStatementGuard &) = delete;
  TStatementGuard &operator=(const TStatementGuard &) = delete;

  // After a successful prepare, before exec: binds the time-out to the
  // statement where the driver keeps it per statement (ODBC).
  void Prepared(QSqlQuery &Query);
  // Ends the connection's statement under way; may be kept and called from
  // any thread, also after the guard and its connection are gone. It never
  // waits for the server: a cancel request that must reach one is sent from
  // a thread of its own. Empty where the stop flag alone does it (SQLite) or
  // the driver offers nothing safe (ODBC: its query time-out bounds it).
  std::function<void()> Canceller() const;

  struct TImpl;

private:
  std::unique_ptr<TImpl> F;
};
