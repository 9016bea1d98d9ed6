/*
 * Keeps one process-wide progress pointer, read atomically on each call, with a do-nothing
 * fallback.
 */
#include "core/Progress.h"

#include <atomic>

namespace {
TNullProgress NullProgress;
std::atomic<TProgress *> Installed{nullptr};
} // namespace

TProgress &Progress() {
  TProgress *p = Installed.load();
  return p ? *p : NullProgress;
}

void SetProgress(TProgress *Value) { Installed.store(Value); }
