#include "app/ModelClipboard.h"

#include "app/ActionList.h"
#include "app/Clipboard.h"
#include "app/KeepCurrent.h"
#include "core/LineBreakEscapes.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <memory>
#include <vector>

namespace {

const QChar kItem(0x001A);
const QString kCRLF = QStringLiteral("\r\n");

QString Full(const char *Group, const char *Name) {
  return QString::fromLatin1(Group) + QChar(0x08) + QString::fromLatin1(Name);
}

QString Hex(quint64 V) { return QString::number(V, 16).toUpper(); }

// Whether the object lies wholly inside Area (every vertex inside it); an
// object without geometry counts as inside, and only a polygon has an inside.
bool Inside(const VGLayer &Layer, qint64 ID, const TGeometry *Area) {
  if (!Area)
    return true;
  const std::unique_ptr<TGeometry> g = Layer.GetGeom(ID, true);
  if (!g || g->PointCnt() == 0)
    return true;
  if (Area->ShapeType != 5)
    return false;
  for (int i = 0; i < g->PointCnt(); ++i)
    if (!Area->IsPointInside(g->GetPoint(i)))
      return false;
  return true;
}

void AppendBlock(QString &Text, VGLayer &Layer, const TGeometry *Area, const TPropertyText &PropertyText) {
  TMemTable &sem = *Layer.Sem();
  std::vector<QString> columns;
  Text += Layer.Name + kItem + QStringLiteral("Addr=") + Hex(quint64(Layer.Handle()));
  for (int c = 1; c <= sem.ColCnt(false); ++c) {
    if (sem.IsVirtGet(c))
      continue;
    columns.push_back(sem.ColName(c));
    Text += QLatin1Char('\t') + columns.back();
  }
  Text += kCRLF;
  bool anySelected = false;
  for (int i = 0; i < sem.Count() && !anySelected; ++i)
    anySelected = sem.GetTag(i) & TTag::kMaskSelected;
  const TKeepCurrent keep(Layer);
  const qsizetype start = Text.size();
  constexpr int kSample = 64; // rows written before the rest are reserved for
  for (int i = 0; i < sem.Count(); ++i) {
    // A large layer's text is reserved at once, as long as its first rows
    // make it, instead of growing the whole text over and over.
    if (i == kSample)
      Text.reserve(Text.size() + (Text.size() - start) / kSample * (sem.Count() - kSample) * 11 / 10);
    const qint64 id = sem.GetKey(i);
    if (anySelected && !(sem.GetTag(i) & TTag::kMaskSelected))
      continue;
    if (!Inside(Layer, id, Area))
      continue;
    Layer.CurrentID = id;
    Text += Hex(quint64(id));
    for (const QString &c : columns) {
      Text += QLatin1Char('\t');
      const QString value = PropertyText(c, &Layer);
      // Most values hold no line break: they are appended as they are.
      if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        Text += EscapeLineBreaks(value);
      else
        Text += value;
    }
    Text += QLatin1Char('\t');
    Layer.AppendGeom(id, Text);
    Text += kCRLF;
  }
  Text += kCRLF;
}

} // namespace

QString ModelClipboardText(TAlphaRender &Model, const TPropertyText &PropertyText) {
  VGLayer *selection = Model.GetLayer(Full("Overlay", "Selection"));
  if (!selection)
    return QString();
  std::unique_ptr<TGeometry> area;
  if (selection->Sem()->Count() > 0)
    area = selection->GetGeom(selection->Sem()->GetKey(0), true);
  QString text = QStringLiteral("Rivelo layers") + kCRLF;
  if (!IsWaterModel(Model.ModelType))
    return text;
  for (const char *name : {"Junction", "Tank", "Reservoir", "Pipe", "Pump", "Valve"})
    if (VGLayer *l = Model.GetLayer(Full("Model", name)))
      AppendBlock(text, *l, area.get(), PropertyText);
  return text;
}

void CopyModelToBuffer(TAlphaRender &Model, const TPropertyText &PropertyText) {
  const QString text = ModelClipboardText(Model, PropertyText);
  if (!text.isEmpty())
    Clipboard().SetText(text);
}
