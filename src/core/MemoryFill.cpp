/*
 * Stores one value cell by cell; Dest must hold Count aligned quint32 cells.
 */
#include "core/MemoryFill.h"

void FillDWords(void *Dest, qint64 Count, quint32 Value) {
  auto *p = static_cast<quint32 *>(Dest);
  for (qint64 i = 0; i < Count; ++i)
    p[i] = Value;
}
