// The parallel runner: worker counts, progress texts, Cancel and the join.

#include "ToolsTestKit.h"

#include "tools/ParallelRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace ToolsTest;

namespace {

// Runs a worker function through RunParallel and checks the answer, the worker numbers, the
// progress texts and the handling of Cancel and exceptions. The workers of a run share one TJob,
// passed as the untyped user pointer. They add their CPU number under Lock and count items and
// their own end in atomics, while Items and PerItem are set before the run and only read during
// it. The tests read the job once RunParallel has returned.
struct TJob {
  std::mutex Lock;
  std::set<int> CPUs;
  int Items = 0;
  std::chrono::milliseconds PerItem{0};
  std::atomic<int> Done{0};
  std::atomic<int> Ended{0}; // workers that returned
};

// Takes items until none is left or the run is stopped; records its CPU.
void Worker(std::atomic<int> *NextPos, std::atomic<bool> *Terminated, void *UserInfo, int CPU) {
  auto &job = *static_cast<TJob *>(UserInfo);
  {
    const std::lock_guard<std::mutex> lock(job.Lock);
    job.CPUs.insert(CPU);
  }
  // fetch_add gives the value before the increment, so with 4 items the workers get 0 to 3 and one
  // that gets 4 or more leaves. A stop is noticed only between items: the one being slept on is
  // still counted in Done.
  while (!Terminated->load() && NextPos->fetch_add(1) < job.Items) {
    std::this_thread::sleep_for(job.PerItem);
    ++job.Done;
  }
  ++job.Ended;
}

class ParallelRunnerTest : public ::testing::Test {
protected:
  void TearDown() override { SetParallelProcessorCount(0); }
  TFakeProgress Progress;
};

} // namespace

TEST_F(ParallelRunnerTest, OneWorkerPerProcessorCappedByMaxThreads) {
  const struct {
    int Processors, MaxThreads;
    // A cap of 0 sets no limit, so {3, 0} runs three workers; a cap above the processor count, as
    // in {3, 5}, adds none.
    std::set<int> CPUs;
  } cases[] = {{1, 0, {0}}, {8, 2, {0, 1}}, {3, 0, {0, 1, 2}}, {3, 5, {0, 1, 2}}};
  for (const auto &c : cases) {
    SetParallelProcessorCount(c.Processors);
    TJob job;
    job.Items = 40;
    EXPECT_EQ(RunParallel(Worker, &job, c.MaxThreads, job.Items), int(c.CPUs.size()));
    EXPECT_EQ(job.CPUs, c.CPUs);
    EXPECT_EQ(job.Done, 40);
  }
  EXPECT_EQ(RunParallel(nullptr, nullptr, 0, 0), -1);
  // The refused call without a worker must not touch the progress: one Hide per case and no more.
  EXPECT_EQ(Progress.Hides, int(std::size(cases)));
}

TEST_F(ParallelRunnerTest, ProgressShowsThePercentOrTheBareCounter) {
  SetParallelProcessorCount(1);
  TJob quick;
  quick.Items = 10;
  RunParallel(Worker, &quick, 0, 10);
  // A quick run shows its start at 0 %; on a loaded machine its thread may
  // outlast a look or two, each a percent as well.
  ASSERT_FALSE(Progress.Shown.isEmpty());
  EXPECT_EQ(Progress.Shown.first(), QStringLiteral("Сопоставление|0%"));
  for (const QString &shown : Progress.Shown)
    EXPECT_TRUE(shown.endsWith(QLatin1Char('%'))) << shown.toStdString();

  Progress.Shown.clear();
  TJob slow;
  slow.Items = 4;
  slow.PerItem = std::chrono::milliseconds(80);
  RunParallel(Worker, &slow, 0, 0);
  // One worker needs at least 320 ms for 4 items of 80 ms, long enough for a second show while it
  // runs.
  ASSERT_GE(Progress.Shown.size(), 2);
  for (qsizetype i = 1; i < Progress.Shown.size(); ++i) {
    const QString msg = Progress.Shown[i].section(QLatin1Char('|'), 1);
    EXPECT_EQ(Progress.Shown[i].section(QLatin1Char('|'), 0, 0), QStringLiteral("Сопоставление"));
    bool number = false;
    msg.toInt(&number);
    EXPECT_TRUE(number) << msg.toStdString();
  }

  Progress.Shown.clear();
  TJob percent;
  percent.Items = 4;
  percent.PerItem = std::chrono::milliseconds(80);
  RunParallel(Worker, &percent, 0, 4);
  ASSERT_GE(Progress.Shown.size(), 2);
  EXPECT_TRUE(Progress.Shown.last().endsWith(QLatin1Char('%')));
}

TEST_F(ParallelRunnerTest, CancelAnswersZeroAfterEveryWorkerEnded) {
  SetParallelProcessorCount(2);
  int shows = 0;
  Progress.CancelWhen = [&shows](const QString &, const QString &) { return ++shows > 1; }; // at the first slice
  TJob job;
  job.Items = 1000;
  job.PerItem = std::chrono::milliseconds(300);
  EXPECT_EQ(RunParallel(Worker, &job, 0, 1000), 0);
  EXPECT_EQ(job.Ended, 2); // both were still sleeping when Cancel came
  // Two items of 300 ms for each of the two workers is the margin for a loaded machine.
  EXPECT_LE(job.Done, 4);
  EXPECT_TRUE(Progress.Hidden);
}

TEST_F(ParallelRunnerTest, AWorkersFailureReachesTheCaller) {
  SetParallelProcessorCount(2);
  auto failing = [](std::atomic<int> *, std::atomic<bool> *, void *, int CPU) {
    if (CPU == 1)
      throw std::runtime_error("сбой");
  };
  EXPECT_THROW(RunParallel(failing, nullptr, 0, 0), std::runtime_error);
}
