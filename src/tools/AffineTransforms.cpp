/*
 * Asks for rotation, stretch and shift in a parameter dialog and applies them to one vector layer
 * or to those of a whole model. Both entry points build the dialog with the same helper, parse its
 * answers with another and leave the geometry to TransformLayer, then flag the layer for
 * repainting. They differ in who decides about skipping end points: the user for one layer, the
 * layer's name for a model.
 */
#include "tools/AffineTransforms.h"

#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"
#include "geo/LayerTransform.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "map/MapModel.h"
#include "tools/ParamDialog.h"

#include <numbers>
#include <vector>

namespace {

// The rows of the transform dialog; SkipSide only for one layer.
TParamRequest TransformRequest(bool WithSkipSide) {
  TParamRequest r;
  r.Caption = QStringLiteral("Преобразование");
  r.Struct.Add(QStringLiteral("Name\tCaption\tType\tList"));
  const struct {
    const char *Name, *Caption, *Default;
  } rows[] = {{"Rotate", "Градусов против ч/с", "0"}, {"MultX", "Домножение X", "1"}, {"MultY", "Домножение Y", "1"},
              {"AddX", "Добавка X", "0"},           {"AddY", "Добавка Y", "0"}};
  // Each row adds a tab-separated field description and a Name=value preset. The presets are the
  // neutral values, factor 1 and shift 0. ReadTransform looks the answers up by these same names,
  // so the two must change together.
  for (const auto &row : rows) {
    r.Struct.Add(QLatin1String(row.Name) + QLatin1Char('\t') + QString::fromUtf8(row.Caption) +
                 QStringLiteral("\tF\t"));
    r.Presets.Add(QLatin1String(row.Name) + QLatin1Char('=') + QLatin1String(row.Default));
  }
  if (WithSkipSide) {
    r.Struct.Add(QStringLiteral("SkipSide\tПропуск крайних точек\tL\t0=нет") + QChar(0x1A) + QStringLiteral("1=да"));
    r.Presets.Add(QStringLiteral("SkipSide=0"));
  }
  return r;
}

// Angle is in radians, though the dialog asks for degrees: 90 becomes about 1.5708.
struct TTransform {
  double Angle, MultX, MultY, AddX, AddY;
};

TTransform ReadTransform(const TStringList &Values) {
  return {StrToFloat(Values.Values(QStringLiteral("Rotate"))) * std::numbers::pi / 180,
          StrToFloat(Values.Values(QStringLiteral("MultX"))), StrToFloat(Values.Values(QStringLiteral("MultY"))),
          StrToFloat(Values.Values(QStringLiteral("AddX"))), StrToFloat(Values.Values(QStringLiteral("AddY")))};
}

} // namespace

void TransformSelectedLayer(VGLayer *Layer) {
  if (!Layer)
    return;
  TStringList values;
  if (!AskParams(TransformRequest(true), values))
    return;
  const TTransform t = ReadTransform(values);
  const bool skipSide = values.Values(QStringLiteral("SkipSide")) == QLatin1String("1");
  TransformLayer(*Layer, t.Angle, t.MultX, t.MultY, t.AddX, t.AddY, skipSide);
  Layer->NeedToRepaint = true;
}

void TransformModel(TAlphaRender &Render) {
  // Opened before the early returns, so it spans the whole function, the dialog included.
  TUndoTransaction step(QStringLiteral("Преобразование модели"));
  // Doubles as the test of the model type: it stays empty for anything but Water and Heat, and the
  // function then ends before asking. Heat gets the three common node layers plus Shunt.
  QStringList nodes;
  if (Render.ModelType == QLatin1String("Water") || Render.ModelType == QLatin1String("Heat"))
    nodes = {Inp::Full("Model", "Junction"), Inp::Full("Model", "Reservoir"), Inp::Full("Model", "Tank")};
  if (Render.ModelType == QLatin1String("Heat"))
    nodes.append(Inp::Full("Model", "Shunt"));
  if (nodes.isEmpty())
    return;
  std::vector<VGLayer *> layers;
  for (int i = 0; i < Render.LayerCount(); ++i)
    if (auto *l = dynamic_cast<VGLayer *>(Render.Record(i).Layer))
      layers.push_back(l);
  TStringList values;
  if (!AskParams(TransformRequest(false), values))
    return;
  const TTransform t = ReadTransform(values);
  // The separator is part of the prefix, so a layer whose group name merely begins with "Model"
  // does not match.
  const QString modelGroup = QStringLiteral("Model") + QChar(0x08);
  for (VGLayer *l : layers) {
    if (!l->HaveGeom())
      continue;
    bool isNode = false;
    for (const QString &n : nodes)
      isNode = isNode || l->Name.compare(n, Qt::CaseInsensitive) == 0;
    // The model's links keep their ends on their nodes, which move themselves.
    const bool skipSide = !isNode && l->Name.startsWith(modelGroup, Qt::CaseInsensitive);
    TransformLayer(*l, t.Angle, t.MultX, t.MultY, t.AddX, t.AddY, skipSide);
    l->NeedToRepaint = true;
  }
}
