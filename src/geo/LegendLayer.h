#pragma once
// TVGLegend: the common part of the on-map legends, small framed boxes on the
// map picture that explain how a vector layer is drawn (TVGColorLegend lists
// the stops of its colour scale, TVGDrawLegend its line widths by value).
// A legend is a layer of its own in the group "Legend", placed in pixels of
// the map picture, not in map coordinates. Its Name is "Legend", U+0008, "C"
// or "D", then the source layer's full name; the source is looked up through
// the map model (ILayerSource, the Repaint's Render) every time the legend is
// drawn or set up, so the legend never holds it.
//
// The box size is measured while drawing: a legend settles to its width in
// two redraws (NeedToRepaint stays set until the width drawn is the width
// measured). Every failure inside a legend's operations leaves as an
// assertion failure "Необработанное исключение: " and the caught text.

#include "geo/VectorLayer.h"

#include <QRect>

#include <functional>

class ILayerSource;

class TVGLegend : public VGLayer {
public:
  // Editors of the source's drawing rule, installed by the user interface.
  using TGradientEditor = std::function<void(TGradient &Gradient, TMemTable *Sem, int Col)>;
  using TWidthListEditor = std::function<void(TStringList &Widths)>;
  static TGradientEditor &GradientEditor();
  static TWidthListEditor &WidthListEditor();

  // Kind: 'C' colour or 'D' width legend (the letter after "Legend", U+0008).
  TVGLegend(const QString &LayerName, QChar Kind);

  void Move(int DX, int DY);
  QRect GetRect() const { return QRect(FLeft, FTop, FWidth, FHeight); }
  // Adds "Name=Caption", U+001A, "Type=" and the class name.
  void ExportToText(TStringList *Text);
  void ImportSettings(const TStringList &List) override;
  void ExportSettings(TStringList &List) override;
  // Draws the box; -1 when nothing was drawn (no map model, no source, no
  // numeric rule column or an empty rule), 1 otherwise.
  int Repaint(const TFExtent &LViewPort, TLgCanvas *LCanvas, TObject *LRender) override;
  // Edits the source layer's rule in its dialog; both layers are redrawn.
  void SetupExt(TObject *LRender);

protected:
  // The source layer and its rule column when everything the legend needs is there.
  struct TSource {
    VGLayer *Layer = nullptr;
    int Col = 0;
  };
  TSource FindSource(TObject *LRender) const;
  // The rule column's name of a source and the number of its entries.
  virtual QString RuleField(const VGLayer &Source) const = 0;
  virtual int EntryCount(const VGLayer &Source) const = 0;
  // The text of entry I; the sample drawn beside it (Row: the entry's text cell).
  virtual QString EntryText(const VGLayer &Source, int I) const = 0;
  virtual void DrawSample(TLgCanvas &Canvas, const VGLayer &Source, int I, const QRect &Row) const;
  // Whatever is drawn after the entries (the colour bar).
  virtual void DrawExtra(TLgCanvas &Canvas, const VGLayer &Source, const QRect &Box, int Fs) const;
  virtual void EditRule(VGLayer &Source, int Col) = 0;
  virtual bool HasLabelSize() const { return false; }

private:
  QString Prefix() const;

  qint32 FLeft = 0;
  qint32 FTop = 0;
  qint32 FWidth = 0;
  qint32 FHeight = 0;
  QChar FKind;
};
