#pragma once
// TCalcThread: the worker thread of a calculation run (water, sewage, heat).
//
// The main window creates a run, sets it up on its own thread and starts it.
// Progress and the end are handed to the user-interface thread and the
// worker waits until they return, so a handler may read the run's state. The
// end is reported exactly once on every path: finished, stopped or failed
// (a failure's text goes to the calculation log first). The main window stops
// a run only by setting StopReq. With FreeOnTerminate the run deletes itself
// once its thread has ended.

#include <QElapsedTimer>
#include <QIODevice>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class TCalcLog;

class TCalcThread : public QThread {
public:
  // (Code: 0 hydraulics, 1 quality passes; Minutes: the step's time text;
  // RunDataCount: the number of progress calls before this one).
  using TUpdate = std::function<void(int Code, const QString &Minutes, int RunDataCount)>;
  using TFinish = std::function<void(const QString &Text)>;

  TCalcThread();
  ~TCalcThread() override;

  // Deletes the run on the user-interface thread after its thread has ended.
  void SetFreeOnTerminate(bool Value);

  std::atomic<bool> StopReq{false};
  // The run ended on a failure: an engine error or a raised one (its text is
  // in the calculation log). Read by the end handler, after the last step.
  bool Failed = false;
  int Code = 0;
  QString Minutes;
  int RunDataCount = 0;
  // The calculation log shared with the main window (not owned); may be null.
  TCalcLog *EngineLog = nullptr;
  TUpdate ExtUpdate;
  TFinish ExtFinish;

protected:
  // The run's work; may raise: the text is logged and the end reported.
  virtual void Execute() = 0;
  // Progress: ExtUpdate on the user-interface thread, then RunDataCount + 1.
  void ReportProgress();
  // Progress for a record just written to Stream. The window reads reported
  // records through a handle of its own while the run goes on, so the record
  // leaves the writer's buffer first; a failed flush raises the write error.
  void ReportRecord(QIODevice &Stream);
  // The end ("Время расчета " and the elapsed time), at most once.
  void ReportEnd();
  // Adds a line to the calculation log when there is one.
  void Log(const QString &Line);

private:
  void run() final;
  // Runs Call on the thread of the application object and waits for it.
  static void OnMainThread(const std::function<void()> &Call);

  QElapsedTimer FBenchmark;
  bool FEndReported = false;
};
