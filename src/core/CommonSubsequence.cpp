/*
 * Scores the likeness of two texts with a table over their tails, kept in memory the caller lends.
 */
#include "core/CommonSubsequence.h"

#include "core/Errors.h"

#include <algorithm>
#include <cstring>

qint32 LcsLength(const QString &S1, const QString &S2, int PrefixLen, qint32 *Work, qint64 WorkHigh) {
  if (PrefixLen > 0 && QStringView(S1).left(PrefixLen) != QStringView(S2).left(PrefixLen))
    return 0;
  if (S1.isEmpty() || S2.isEmpty())
    return 0;
  const qint64 l1 = S1.size(), l2 = S2.size();
  const qint64 cells = (l1 + 1) * (l2 + 1);
  // WorkHigh is the last index, so the capacity is one more.
  if (WorkHigh + 1 < cells)
    RV_ASSERT_FAIL(QStringLiteral("Требуется больше памяти"));
  std::memset(Work, 0, static_cast<size_t>(cells) * sizeof(qint32));
  auto cell = [&](qint64 i, qint64 j) -> qint32 & { return Work[(l1 + 1) * j + i]; };
  // Each cell needs its right and lower neighbours, so both loops run downwards; "abc" and "ac"
  // give 2.
  for (qint64 i = l1 - 1; i >= 0; --i)
    for (qint64 j = l2 - 1; j >= 0; --j)
      cell(i, j) = S1[i] == S2[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
  return cell(0, 0);
}
