#include "app/StatusCodes.h"

#include "app/MainContext.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {

QString Code(TAlphaRender &Model, const char *Layer, const char *Row) {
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

} // namespace

QString TStatusCodes::GetCodeOpenPipeValve(TAlphaRender &Model) { return Code(Model, "WrValve", "Open"); }
QString TStatusCodes::GetCodeClosedPipeValve(TAlphaRender &Model) { return Code(Model, "WrValve", "Close"); }
QString TStatusCodes::GetCodeLinkClosed(TAlphaRender &Model) { return Code(Model, "Status", "Closed"); }
QString TStatusCodes::GetCodePipeCV(TAlphaRender &Model) { return Code(Model, "Status", "CV"); }

void TStatusCodes::Fill(TAlphaRender &Model, TMainContext &Context) {
  Context.Code_OpenPipeValve = GetCodeOpenPipeValve(Model);
  Context.Code_ClosedPipeValve = GetCodeClosedPipeValve(Model);
  Context.Code_LinkClosed = GetCodeLinkClosed(Model);
  Context.Code_PipeCV = GetCodePipeCV(Model);
}
