#pragma once
// Cell reading shared by the sources of THeatCalc.

#include "core/TextLines.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"

#include <QString>
#include <QStringList>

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

} // namespace HeatPrivate
