#pragma once
// The longest common subsequence of two texts, by which copying data between
// layers by key matches keys that are spelt alike.

#include <QString>
#include <QtGlobal>

// Length of the longest common subsequence; 0 when the first PrefixLen
// characters differ. Work (cells 0..WorkHigh, owned by the caller) needs
// (len1 + 1) * (len2 + 1) cells, else the assertion "Требуется больше памяти".
qint32 LcsLength(const QString &S1, const QString &S2, int PrefixLen, qint32 *Work, qint64 WorkHigh);
