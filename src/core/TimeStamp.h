#pragma once
// Time stamps of a steady clock, for measuring how long work takes (drawing,
// loading); never for the time of day.

#include <QtGlobal>

// Steady clock in nanoseconds, and its ticks per second.
qint64 ReadTimeStamp();
qint64 CpuFrequency();
