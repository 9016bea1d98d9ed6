#pragma once
// TVGColorLegend: the on-map legend of a layer's colour scale: the stop values
// beside a vertical colour bar. Its settings add "LabelSize" (its font size).

#include "geo/LegendLayer.h"

class TVGColorLegend : public TVGLegend {
public:
  explicit TVGColorLegend(const QString &LayerName) : TVGLegend(LayerName, QLatin1Char('C')) {}

protected:
  QString RuleField(const VGLayer &Source) const override { return Source.ColorField; }
  int EntryCount(const VGLayer &Source) const override { return Source.Gradient.TableSize(); }
  QString EntryText(const VGLayer &Source, int I) const override;
  void DrawExtra(TLgCanvas &Canvas, const VGLayer &Source, const QRect &Box, int Fs) const override;
  void EditRule(VGLayer &Source, int Col) override;
  bool HasLabelSize() const override { return true; }
};
