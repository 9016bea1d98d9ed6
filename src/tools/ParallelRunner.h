#pragma once
// RunParallel: one worker procedure on one thread per processor while the
// user-interface thread waits in 100 ms slices, showing the progress
// ("Сопоставление" and the percent of Total, or the bare counter when Total
// is 0) and letting the user cancel.
//
// The workers share a position counter and a stop flag (both atomic, both
// starting at 0 and false for each run) and the caller's data. A worker takes
// the next item by incrementing the counter and stops when the stop flag is
// set or the position it took lies past the last item; the runner reads the
// counter only for the progress. Workers run at idle priority, so that the
// machine stays responsive; they must not touch the model or any window.
//
// Every worker has ended when RunParallel returns, whatever the way out. A
// failure a worker raises is raised again on the calling thread after that.

#include <atomic>

using TThreadExtProc = void (*)(std::atomic<int> *NextPos, std::atomic<bool> *Terminated, void *UserInfo, int CPU);

// Workers are capped at this many, whatever the processor count.
constexpr int kMaxParallelWorkers = 64;

// The processor count the runner uses: the system's, unless a test set one
// (0 goes back to the system's).
int ParallelProcessorCount();
void SetParallelProcessorCount(int Count);

// Runs Proc on min(processors, MaxThreads when above 0) workers, CPU 0 ..
// n - 1. Answers n when all ended on their own, 0 after Cancel, -1 for a
// null Proc (nothing started).
int RunParallel(TThreadExtProc Proc, void *UserInfo, int MaxThreads, int Total);
