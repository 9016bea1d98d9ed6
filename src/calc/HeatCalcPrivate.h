#pragma once
// Cell reading shared by the sources of THeatCalc.

#include "calc/HeatCalc.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <QString>
#include <QStringList>

#include <cmath>

namespace HeatPrivate {

// A layer's full name: group, U+0008, name.
inline QString Full(const char *Group, const char *Name) {
  return QLatin1String(Group) + QChar(0x08) + QLatin1String(Name);
}

// A cell's text; empty when the table has no such column.
inline QString Cell(TMemTable &Sem, const char *Col, qint64 ID) {
  const int c = Sem.ColID(QLatin1String(Col));
  return c ? Sem.Get(c, ID, -1) : QString();
}
inline QString Cell(const VGLayer *L, const char *Col, qint64 ID) { return Cell(*L->Sem(), Col, ID); }

inline bool HasCol(const VGLayer *L, const char *Col) { return L->Sem()->ColID(QLatin1String(Col)) != 0; }

// The lines of a multi-line cell; no lines for an empty cell.
inline QStringList Lines(const QString &S) {
  QStringList l;
  for (QStringView v : TextLines::Split(S))
    l.append(v.toString());
  return l;
}

constexpr double NoFlow = 0.001; // m3/h: a smaller flow counts as none

inline bool Flows(double Q) { return std::fabs(Q) > NoFlow; }

// Adds a flow-weighted temperature to a sum; a sum without volume starts
// afresh, so a temperature set earlier without flow gives way to the flows.
inline void Accumulate(float &Temp, float &Vol, double Q, float T) {
  if (Vol == 0)
    Temp = 0;
  Temp += float(std::fabs(Q)) * T;
  Vol += float(std::fabs(Q));
}

// Turns a node's flow-weighted temperature sums into means where water came in.
inline void SumsToMeans(THeatNode &N) {
  if (N.FVol != 0)
    N.FTemp /= N.FVol;
  if (N.RVol != 0)
    N.RTemp /= N.RVol;
}

} // namespace HeatPrivate
