#include "core/TimeStamp.h"

#include <chrono>

qint64 ReadTimeStamp() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

qint64 CpuFrequency() {
  // ReadTimeStamp counts nanoseconds of a steady clock.
  return 1000000000;
}
