#pragma once
// Filling a run of 32-bit cells with one value.

#include <QtGlobal>

// Writes Value into Count consecutive 32-bit cells (nothing for Count <= 0).
void FillDWords(void *Dest, qint64 Count, quint32 Value);
