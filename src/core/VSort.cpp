/*
 * Feeds the shared positional quicksort with a comparison and a swap for each kind of data. The
 * two index sorts exchange only entries of the caller's index, which must already hold valid
 * positions, while the numeric sort exchanges the lines themselves.
 */
#include "core/VSort.h"

#include "core/Numbers.h"
#include "core/StringList.h"

#include <QString>

void SortIndexArray(const void *Data, int Count, int ElementSize, qint32 *Index, TLessFunc Less) {
  const auto *base = static_cast<const char *>(Data);
  // Goes through Index anew on each call, so it follows earlier swaps.
  auto record = [&](int i) { return base + qsizetype(ElementSize) * Index[i]; };
  QuickSortPositions(
      Count, [&](int a, int b) { return Less(record(a), record(b)); },
      [&](int a, int b) { std::swap(Index[a], Index[b]); });
}

void SortIndexStrings(const TStringList &List, qint32 *Index, TLessStrings Less) {
  QuickSortPositions(
      List.Count(), [&](int a, int b) { return Less(List, Index[a], Index[b]); },
      [&](int a, int b) { std::swap(Index[a], Index[b]); });
}

void SortNumericStrings(TStringList &List) {
  QuickSortPositions(
      List.Count(), [&](int a, int b) { return StrToFloat(List[a]) < StrToFloat(List[b]); },
      [&](int a, int b) {
        // The copy keeps line a alive while the first Put overwrites it.
        const QString s = List[a];
        List.Put(a, List[b]);
        List.Put(b, s);
      });
}

bool LessDouble(const void *A, const void *B) {
  return *static_cast<const double *>(A) < *static_cast<const double *>(B);
}

bool LessText(const void *A, const void *B) {
  return QString::compare(*static_cast<const QString *>(A), *static_cast<const QString *>(B), Qt::CaseSensitive) < 0;
}
