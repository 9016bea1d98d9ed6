/*
 * Puts the colour and width legends of one layer on the map. For each kind it tests whether the
 * layer is drawn by such a rule, then looks the legend up in the model by a name built from the
 * layer's, and only when that fails creates and adds one. Repeated calls therefore reuse the same
 * legends.
 */
#include "app/LayerLegends.h"

#include "core/AttributeTable.h"
#include "geo/ColorLegend.h"
#include "geo/VectorLayer.h"
#include "geo/WidthLegend.h"
#include "map/MapModel.h"

#include <memory>

TLegendsShown ShowLayerLegends(TAlphaRender &Model, VGLayer &Layer) {
  TLegendsShown shown;
  if (dynamic_cast<TVGLegend *>(&Layer))
    return shown;
  TMemTable &sem = *Layer.Sem();
  const auto numeric = [&sem](const QString &Field) {
    const int col = Field.isEmpty() ? 0 : sem.ColID(Field);
    sem.LastErr.clear();
    return col > 0 && sem.IsNum(col);
  };
  const auto show = [&](QChar Kind, const QString &Suffix, auto Make) -> VGLayer * {
    // For a layer named Pipes the colour legend is "Legend", character 8, then "CPipes"; the kind
    // letter keeps the two legends of one layer apart.
    const QString name = QStringLiteral("Legend") + QChar(0x08) + Kind + Layer.Name;
    if (VGLayer *legend = Model.GetLayer(name)) {
      legend->Visible = true;
      legend->NeedToRepaint = true;
      return legend;
    }
    std::unique_ptr<VGLayer> legend = Make(name + QLatin1Char('=') + Layer.Caption + Suffix);
    legend->Visible = true;
    legend->NeedToRepaint = true;
    // The model takes ownership only on success: after a refused Add the legend is freed here and
    // not counted.
    if (!Model.Add(legend.get()))
      return nullptr;
    ++shown.Added;
    return legend.release();
  };
  if (Layer.Gradient.TableSize() > 0 && numeric(Layer.ColorField))
    shown.Color = show(QLatin1Char('C'), QStringLiteral(" цвет"),
                       [](const QString &Text) { return std::make_unique<TVGColorLegend>(Text); });
  if (Layer.FWidthSize.Count() > 0 && numeric(Layer.WidthField))
    show(QLatin1Char('D'), QStringLiteral(" ширина"),
         [](const QString &Text) { return std::make_unique<TVGDrawLegend>(Text); });
  return shown;
}
