// The run-thread base: progress and end on the user-interface thread, one
// end on every path, the failure's text logged first, freeing itself.

#include "CalcTestKit.h"
#include "FailureText.h"

#include "calc/CalcLog.h"
#include "calc/CalcThread.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

namespace {

// Takes Steps progress steps and then ends twice. The base passes each step's count on before
// raising it, so three steps give the handler 0, 1 and 2 and leave RunDataCount at 3.
class TProbeRun : public TCalcThread {
public:
  bool Fail = false;
  int Steps = 3;
  std::vector<bool> OnUiThread;

protected:
  void Execute() override {
    for (int i = 0; i < Steps && !StopReq; ++i)
      ReportProgress();
    // The throw leaves Execute before either ReportEnd, so the single end a failing run gives has
    // to come from the base class.
    if (Fail)
      throw ERvError(QStringLiteral("Сбой шага"));
    ReportEnd();
    ReportEnd(); // a second call is ignored
  }
};

void WaitFor(QThread &T) {
  // The handlers run on this thread, so its events must be handled while the run goes on; a bare
  // wait() would hold them back.
  while (!T.isFinished())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  T.wait();
}

TEST(CalcThread, ProgressAndEndOnTheUiThread) {
  TProbeRun run;
  std::vector<int> counts;
  int ends = 0;
  QThread *ui = QThread::currentThread();
  run.ExtUpdate = [&](int, const QString &, int Count) {
    counts.push_back(Count);
    EXPECT_EQ(QThread::currentThread(), ui);
  };
  run.ExtFinish = [&](const QString &Text) {
    ++ends;
    EXPECT_EQ(QThread::currentThread(), ui);
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Время расчета 0:00:0"))) << Text.toStdString();
  };
  run.start();
  WaitFor(run);
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(run.RunDataCount, 3);
  EXPECT_EQ(ends, 1);
}

TEST(CalcThread, FailureLoggedThenOneEnd) {
  TProbeRun run;
  TCalcLog log;
  run.Fail = true;
  run.EngineLog = &log;
  // Starting at -1 tells a handler that was never called from one that found the log still empty
  // (0).
  int ends = 0, linesAtEnd = -1;
  run.ExtFinish = [&](const QString &) {
    ++ends;
    linesAtEnd = log.Count();
  };
  run.start();
  WaitFor(run);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(linesAtEnd, 1);
  EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("Сбой шага")});
}

TEST(CalcThread, FreesItselfAtItsEnd) {
  auto *run = new TProbeRun;
  QPointer<TProbeRun> watch(run);
  run->SetFreeOnTerminate(true);
  run->start();
  QElapsedTimer t;
  t.start();
  while (watch && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents alone does not carry out deferred deletes, so they are sent here by hand; the
    // ten-second bound turns a run that is never freed into a failure, not a hang.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(watch.isNull());
}

} // namespace
