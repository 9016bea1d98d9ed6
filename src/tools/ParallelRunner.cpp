#include "tools/ParallelRunner.h"

#include "core/Progress.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> GProcessorCount{0};

constexpr int kSliceMs = 100; // the wait between two looks at the progress

// The workers of one run. Whatever way the run ends, the destructor stops
// and joins every worker still running, so nothing outlives the counter and
// the flag they point at.
class TWorkers {
public:
  ~TWorkers() {
    Terminated.store(true);
    for (auto &t : Threads)
      t->wait();
  }

  void Start(TThreadExtProc Proc, void *UserInfo, int Count) {
    // Started from the last to the first, as the workers take their items
    // from the shared counter in any order anyway.
    Threads.resize(size_t(Count));
    for (int cpu = Count - 1; cpu >= 0; --cpu) {
      Threads[size_t(cpu)].reset(QThread::create([this, Proc, UserInfo, cpu] {
        try {
          Proc(&NextPos, &Terminated, UserInfo, cpu);
        } catch (...) {
          const std::lock_guard<std::mutex> lock(FailureLock);
          if (!Failure)
            Failure = std::current_exception();
        }
      }));
      Threads[size_t(cpu)]->start(QThread::IdlePriority);
    }
  }

  // Waits up to one slice for all; true when all have ended.
  bool WaitSlice() {
    QDeadlineTimer slice(kSliceMs);
    bool all = true;
    for (auto &t : Threads)
      all = t->wait(slice) && all;
    return all;
  }

  void StopAndJoin() {
    Terminated.store(true);
    for (auto &t : Threads)
      t->wait();
  }

  void RethrowFailure() {
    if (Failure)
      std::rethrow_exception(Failure);
  }

  std::atomic<int> NextPos{0};
  std::atomic<bool> Terminated{false};

private:
  std::vector<std::unique_ptr<QThread>> Threads;
  std::mutex FailureLock;
  std::exception_ptr Failure;
};

} // namespace

int ParallelProcessorCount() {
  const int set = GProcessorCount.load();
  if (set > 0)
    return set;
  return std::max(1, int(std::thread::hardware_concurrency()));
}

void SetParallelProcessorCount(int Count) { GProcessorCount.store(std::max(0, Count)); }

int RunParallel(TThreadExtProc Proc, void *UserInfo, int MaxThreads, int Total) {
  if (!Proc)
    return -1;
  int n = ParallelProcessorCount();
  if (MaxThreads > 0 && MaxThreads < n)
    n = MaxThreads;
  n = std::min(n, kMaxParallelWorkers);
  THideProgress hide;
  TWorkers workers;
  workers.Start(Proc, UserInfo, n);
  Progress().Show(QStringLiteral("0%"), QStringLiteral("Сопоставление"));
  while (!workers.WaitSlice()) {
    const qint64 pos = workers.NextPos.load();
    const QString text = Total > 0 ? QString::number(pos * 100 / Total) + QLatin1Char('%') : QString::number(pos);
    if (Progress().Show(text, QStringLiteral(":")) || Progress().IsCanceled()) {
      workers.StopAndJoin();
      workers.RethrowFailure();
      return 0;
    }
  }
  workers.RethrowFailure();
  return n;
}
