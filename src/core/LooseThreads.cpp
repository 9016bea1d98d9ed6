/*
 * Keeps the threads let go in one list under a lock; Reap deletes the finished ones whenever a
 * thread is added, counted or waited for.
 */
#include "core/LooseThreads.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// Never destroyed: a thread let go may outlive every static object.
QMutex &Lock() {
  static auto *lock = new QMutex;
  return *lock;
}
std::vector<QThread *> &Threads() {
  static auto *threads = new std::vector<QThread *>;
  return *threads;
}
// Deletes the finished threads; the number left running. Under Lock.
int Reap() {
  auto &v = Threads();
  for (auto it = v.begin(); it != v.end();)
    if ((*it)->isFinished()) {
      (*it)->wait();
      delete *it;
      it = v.erase(it);
    } else {
      ++it;
    }
  return int(v.size());
}
} // namespace

void LetThreadGo(QThread *Thread) {
  QMutexLocker l(&Lock());
  Reap();
  Threads().push_back(Thread);
}

int RunningLooseThreads() {
  QMutexLocker l(&Lock());
  return Reap();
}

bool WaitLooseThreads(int BoundMs) {
  const QDeadlineTimer deadline(BoundMs);
  QMutexLocker l(&Lock());
  // One deadline serves all threads: of 2000 ms, a first wait of 1500 leaves 500 for the rest. The
  // lock stays held, so LetThreadGo blocks meanwhile.
  for (QThread *t : Threads())
    t->wait(deadline);
  return Reap() == 0;
}

int EndProcess(int Status, int BoundMs) {
  if (WaitLooseThreads(BoundMs))
    return Status;
  // _Exit writes out no stdio buffers, so they are flushed first.
  std::fflush(nullptr);
  std::_Exit(Status);
}
