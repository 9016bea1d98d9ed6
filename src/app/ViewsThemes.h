#pragma once
// TViewsThemes: named map views and layer themes kept as rows of two settings
// layers of the model, so that they travel with the project file.
//
// Settings:MapView holds a view per row in the columns MinX, MinY, MaxX, MaxY
// (real numbers with "." as decimal separator). Settings:LayerSettings holds a
// theme per row: LayerName lists full layer names one per line, SettingsText
// as many lines, line i the settings text of layer i with every CR LF turned
// into U+0008. Row 0 of each is the view and the theme saved with the project.
// The named-record frames of the views and themes call these as their store
// and restore events; the project file code calls them with row 0.

#include <QtGlobal>

#include <functional>

class TAlphaRender;
class VGLayer;

class TViewsThemes {
public:
  explicit TViewsThemes(TAlphaRender &Model) : FModel(Model) {}

  // Rebuilds the layer tree after a theme was restored; may be unset.
  std::function<void()> SyncLayerTree;

  // Writes the current view extent into row ID (undo step "Сохранение
  // просмотра"); nothing unless Layer has the four columns and a row 0, nor
  // for a map without an extent (no scale yet).
  void SaveMapViews(VGLayer *Layer, qint64 ID);
  // Fits the view exactly to row ID's extent when all four values are given;
  // bounds beyond ±1e10 are clamped. Nothing unless Layer has the four
  // columns and a row 0. A malformed number raises ERvError. True when the
  // view was fitted.
  bool RestoreMapViews(VGLayer *Layer, qint64 ID);
  // Writes every layer's settings, in group and layer order, into row ID
  // (undo step "Сохранение темы"); nothing without the two columns. A row
  // that does not exist takes no values.
  void SaveThemes(VGLayer *Layer, qint64 ID);
  // Hands each named layer that still exists its settings line (never to
  // Overlay:Current object), then rebuilds the layer tree and the map. The
  // overlay layers end visible in every case.
  void RestoreThemes(VGLayer *Layer, qint64 ID);

private:
  TAlphaRender &FModel;
};
