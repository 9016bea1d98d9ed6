#pragma once
// TVGDrawLegend: the on-map legend of a layer's width table: each value with a
// sample line of its width (a dot for a point layer).

#include "geo/LegendLayer.h"

class TVGDrawLegend : public TVGLegend {
public:
  explicit TVGDrawLegend(const QString &LayerName) : TVGLegend(LayerName, QLatin1Char('D')) {}

protected:
  QString RuleField(const VGLayer &Source) const override { return Source.WidthField; }
  int EntryCount(const VGLayer &Source) const override { return Source.FWidthSize.Count(); }
  QString EntryText(const VGLayer &Source, int I) const override { return Source.FWidthSize.Names(I); }
  void DrawSample(TLgCanvas &Canvas, const VGLayer &Source, int I, const QRect &Row) const override;
  void EditRule(VGLayer &Source, int Col) override;
};
