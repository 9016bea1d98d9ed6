#include "calc/CalcThread.h"

#include "calc/CalcLog.h"
#include "core/Errors.h"
#include "core/DateTimeFormat.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QMetaObject>

#include <exception>

TCalcThread::TCalcThread() { FBenchmark.start(); }

TCalcThread::~TCalcThread() {
  // A run is freed only after its thread has ended; wait in case an owner
  // frees it early, so the body never runs on a freed object.
  if (isRunning()) {
    StopReq = true;
    wait();
  }
}

void TCalcThread::SetFreeOnTerminate(bool Value) {
  if (Value)
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
  else
    disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TCalcThread::OnMainThread(const std::function<void()> &Call) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    Call();
    return;
  }
  // A handler's failure must not cross the event loop: it comes back to
  // the worker, which logs it and ends the run.
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      app,
      [&] {
        try {
          Call();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure)
    std::rethrow_exception(failure);
}

void TCalcThread::ReportProgress() {
  if (ExtUpdate) {
    const int code = Code, count = RunDataCount;
    const QString minutes = Minutes;
    OnMainThread([&] { ExtUpdate(code, minutes, count); });
  }
  ++RunDataCount;
}

void TCalcThread::ReportRecord(QIODevice &Stream) {
  if (auto *file = dynamic_cast<QFileDevice *>(&Stream); file && !file->flush())
    throw ERvError(QStringLiteral("Ошибка записи файла расчета: ") + file->errorString());
  ReportProgress();
}

void TCalcThread::ReportEnd() {
  if (FEndReported)
    return;
  FEndReported = true;
  if (ExtFinish) {
    const qint64 secs = FBenchmark.elapsed() / 1000;
    const QString text = QStringLiteral("Время расчета ") + SecondsToTimeText(qint32(qMin<qint64>(secs, 0x7FFFFFFF)), true);
    OnMainThread([&] { ExtFinish(text); });
  }
}

void TCalcThread::Log(const QString &Line) {
  if (EngineLog)
    EngineLog->Add(Line);
}

void TCalcThread::run() {
  try {
    Execute();
  } catch (const std::exception &e) {
    Failed = true;
    Log(FailureText(e));
  } catch (...) {
    Failed = true;
    Log(QStringLiteral("Неизвестная ошибка расчета"));
  }
  try {
    ReportEnd();
  } catch (...) {
    // The end handler's own failure must not escape the thread.
  }
}
