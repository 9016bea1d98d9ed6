/*
 * Supplies the colour-scale parts of a legend from the layer's gradient: stop values with two
 * decimals, a vertical bar, and a hand-over to the gradient editor if one is set.
 */
#include "geo/ColorLegend.h"

#include "core/Numbers.h"

QString TVGColorLegend::EntryText(const VGLayer &Source, int I) const {
  double V = 0;
  TBGR24 C;
  Source.Gradient.GetTable(I, V, C);
  return FloatToFixed(V, 2);
}

void TVGColorLegend::DrawExtra(TLgCanvas &Canvas, const VGLayer &Source, const QRect &Box, int Fs) const {
  // With Fs 10 the bar starts 42 below the box top.
  const int Top = Box.top() + 4 * Fs + 2;
  const int Bottom = Box.top() + Box.height() - 5;
  if (Bottom <= Top)
    return;
  const QRect Bar(Box.left() + 5, Top, 10, Bottom - Top);
  Source.Gradient.DrawVert(Canvas, &Bar);
}

void TVGColorLegend::EditRule(VGLayer &Source, int Col) {
  if (GradientEditor())
    GradientEditor()(Source.Gradient, Source.Sem(), Col);
}
