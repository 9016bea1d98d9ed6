#include "app/LengthCommands.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/LayerTransform.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/ParamDialog.h"

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;

// The Elevation of the object an end is tied to; none for an untied end, a
// layer without the column or an empty (or "NAN") value.
std::optional<double> EndElevation(VGLayer *Node, qint64 ID) {
  if (!Node || Node->Sem()->IndexOf(ID) < 0)
    return std::nullopt;
  const int col = Node->Sem()->ColID(QStringLiteral("Elevation"));
  if (col == 0)
    return std::nullopt;
  QString text = Node->Sem()->Get(col, ID, -1).trimmed();
  if (text.isEmpty() || text == QLatin1String("NAN"))
    return std::nullopt;
  return StrToFloat(text.replace(QLatin1Char(','), QLatin1Char('.')));
}

// Writes the length text into Length and RLength; RLength only where it
// holds a value when OnlyFilled is set.
void WriteLength(VGLayer &L, qint64 ID, const QString &Text, bool OnlyFilled) {
  TMemTable &sem = *L.Sem();
  if (const int col = sem.ColID(QStringLiteral("Length")))
    sem.Put(col, ID, Text, 0);
  if (const int col = sem.ColID(QStringLiteral("RLength")))
    if (!OnlyFilled || !sem.Get(col, ID, -1).isEmpty())
      sem.Put(col, ID, Text, 0);
}

} // namespace

TLengthCommands::TLengthCommands(TMapContext &Map) : FMap(Map) {}

double TLengthCommands::PipeLength3D(VGLayer *Layer, qint64 ID) const {
  std::unique_ptr<TGeometry> g = Layer->GetGeom(ID, false);
  double plan = FMap.Render.Perim(*g);
  if (std::isnan(plan))
    plan = Layer->GetGeom(ID, false)->Perim();
  const std::optional<double> zF = EndElevation(Layer->MasterFLayer(ID), Layer->MasterFID(ID));
  if (!zF)
    return plan;
  const std::optional<double> zL = EndElevation(Layer->MasterLLayer(ID), Layer->MasterLID(ID));
  if (!zL)
    return plan;
  return std::sqrt(plan * plan + (*zL - *zF) * (*zL - *zF));
}

void TLengthCommands::LayerChanged(VGLayer *Layer, const QString &ID) {
  if (Hooks.InvalidateStatus)
    Hooks.InvalidateStatus();
  // An undo or redo puts the stored length back itself.
  if (!Hooks.AutoLen || !Hooks.AutoLen() || ID.isEmpty() || !Layer || Layer != FMap.PipeLayer ||
      History->Performing())
    return;
  const qint64 id = StrToInt64(ID);
  if (Layer->GeomPointCnt(id, true) < 1)
    return;
  WriteLength(*Layer, id, FloatToFixed(PipeLength3D(Layer, id), 2), true);
}

void TLengthCommands::RecalcLenActionExecute() {
  std::vector<VGLayer *> layers;
  int objects = 0, selected = 0;
  for (VGLayer *l : {FMap.PipeLayer, FMap.PumpLayer, FMap.ValvLayer})
    if (l) {
      layers.push_back(l);
      objects += l->Sem()->Count();
      selected += l->Sem()->SelCount();
    }
  if (objects == 0)
    return;
  const QString question = selected > 0
                               ? QStringLiteral("Пересчитать длину выделенных объектов: ") + QString::number(selected) +
                                     QLatin1Char('?')
                               : QStringLiteral("Пересчитать длину объектов без выделения: ") +
                                     QString::number(objects) + QLatin1Char('?');
  if (Prompt().Ask(question, TButtons::YesCancel) != TAnswer::Yes)
    return;
  TUndoTransaction step(QStringLiteral("Пересчет длины"));
  for (VGLayer *l : layers) {
    TMemTable &sem = *l->Sem();
    for (int i = 0; i < sem.Count(); ++i) {
      const qint64 id = sem.GetKey(i);
      if ((selected > 0 && !sem.IsMask(id, kSelected)) || l->GeomPointCnt(id, true) < 1)
        continue;
      WriteLength(*l, id, FloatToFixed(PipeLength3D(l, id), 2), false);
    }
  }
}

void TLengthCommands::ChooseProjectionActionExecute() {
  if (!Hooks.ChooseProjection)
    return;
  TAlphaRender &render = FMap.Render;
  const int old = render.Projection;
  const int code = Hooks.ChooseProjection(old);
  if (code == old)
    return;
  const bool convert = Prompt().Ask(QStringLiteral("Выполнить преобразование слоев?"), TButtons::YesNo) == TAnswer::Yes;
  std::vector<VGLayerBase *> layers;
  for (int i = 0; i < render.LayerCount(); ++i)
    layers.push_back(render.Record(i).Layer);
  if (convert && !ReprojectionSupported(old, code))
    // Every layer is checked before any is converted: a stop half-way would
    // leave the model in two projections.
    for (VGLayerBase *b : layers) {
      auto *l = dynamic_cast<VGLayer *>(b);
      bool points = false;
      for (int r = 0; l && r < l->Sem()->Count() && !points; ++r)
        points = l->GeomPointCnt(l->Sem()->GetKey(r), true) > 0;
      if (points) {
        Prompt().Message(TPromptKind::Error, QStringLiteral("Преобразование не реализовано: ") + l->Caption);
        return;
      }
    }
  const TFPoint offset{StrToFloatDefault(render.GlobalOfsX, 0), StrToFloatDefault(render.GlobalOfsY, 0)};
  // The model's code and offsets, and every layer's code, belong to the step
  // and to the journal with the layers' conversion, so that Undo and a replay
  // keep them in step.
  TUndoTransaction step(QStringLiteral("Выбор проекции"));
  render.SetProjectionAndOffsets(code, QStringLiteral("0"), QStringLiteral("0"), true);
  if (convert)
    for (VGLayerBase *b : layers)
      if (auto *l = dynamic_cast<VGLayer *>(b); l && !ReprojectLayer(*l, old, code, offset))
        throw ERvError(QStringLiteral("Преобразование не реализовано: ") + l->Caption);
}

void TLengthCommands::ChgGlobalOfsActionExecute() {
  TAlphaRender &render = FMap.Render;
  TParamRequest r;
  r.Caption = QStringLiteral("Изменить смещение ВСЕХ векторных слоев");
  for (const char *line : {"Name\tCaption\tType\tList", "OfsX\tДобавка X\tF", "OfsY\tДобавка Y\tF"})
    r.Struct.Add(QString::fromUtf8(line));
  r.Presets.Add(QStringLiteral("OfsX=") + render.GlobalOfsX);
  r.Presets.Add(QStringLiteral("OfsY=") + render.GlobalOfsY);
  TStringList values;
  if (!AskParams(r, values))
    return;
  // An edit of the model like any other: undone in one step and journalled.
  TUndoTransaction step(r.Caption);
  render.SetProjectionAndOffsets(render.Projection, values.Values(QStringLiteral("OfsX")),
                                 values.Values(QStringLiteral("OfsY")));
}
