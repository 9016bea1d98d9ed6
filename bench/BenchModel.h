#pragma once
// Layers of the group "Model" for the benchmarks that build their models in
// memory: visible, sharing the model's id counter, with the columns given.

#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QStringList>

namespace BenchModel {

inline QString Full(const char *Name) { return QStringLiteral("Model") + QChar(0x08) + QLatin1String(Name); }

// The layer is owned by M.
inline VGLayer *AddLayer(TAlphaRender &M, const char *Name, const QStringList &Columns) {
  auto *l = new VGLayer(Full(Name) + QLatin1Char('=') + QLatin1String(Name), -1);
  l->Sem()->SetNextIDPtr(M.NextIDPtr());
  for (const QString &c : Columns)
    l->Sem()->AddCol(c);
  l->Visible = true;
  M.Add(l);
  return l;
}

} // namespace BenchModel
