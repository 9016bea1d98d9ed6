#include "map/LinkStates.h"

#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

QString TLinkStates::Code(TAlphaRender &Model, const char *Layer, const char *Row) {
  VGLayer *layer = Model.GetLayer(QStringLiteral("Settings") + QChar(0x08) + QLatin1String(Layer));
  if (!layer)
    return QString();
  TMemTable *sem = layer->Sem();
  const int col = sem->ColID(QStringLiteral("Name"));
  if (col <= 0)
    return QString();
  // The table's own search: whole value, letter case ignored, first row first.
  qint64 id = 0;
  return sem->Find(col, QLatin1String(Row), id) ? QString::number(id) : QString();
}

TLinkStates TLinkStates::Of(TAlphaRender &Model) {
  TLinkStates s;
  s.OpenPipeValve = Code(Model, "WrValve", "Open");
  s.ClosedPipeValve = Code(Model, "WrValve", "Close");
  s.LinkClosed = Code(Model, "Status", "Closed");
  s.PipeCV = Code(Model, "Status", "CV");
  return s;
}
