#pragma once
// VGLayerRaster: the base of the layers that show pictures placed on the map
// by a rectangle in map units (a picture, a folder of map sheets). It keeps
// the rectangle twice: as numbers for drawing and as the four texts that the
// settings file, the project file and the set-up dialog carry. The texts are
// not re-derived from the numbers: what the user typed stays as typed.

#include "geo/LayerBase.h"

#include <QRect>

#include <functional>

class QImage;

class VGLayerRaster : public VGLayerBase {
public:
  // The set-up dialog ("Настройка растрового слоя"), installed by the user
  // interface; without one Setup answers false.
  using TSetupDialog = std::function<bool(VGLayerRaster &Layer)>;
  static TSetupDialog &SetupDialog();

  TFExtent Extent() override { return FExtent; }
  bool Setup() override;

  // Stores the placement, sets the four texts to it with 2 decimals and
  // records them in the settings file in the section named after the layer.
  void SetExtent(const TFExtent &Value);
  // "MinX", "MinY", "MaxX", "MaxY" in section Sect; a null Ini opens the
  // settings file for the call.
  void SaveInfo(const QString &Sect, TIniFile *Ini);
  // Reads the four texts (current texts as defaults) and places the layer by
  // them; texts that are not numbers leave the placement as it was.
  void LoadInfo(const QString &Sect, const TIniFile &Ini);
  // What the set-up dialog does after OK, with the typed texts: scale texts,
  // placement (strict numbers, "." separator), texts as typed, opacity.
  void ApplySetup(const QString &MinScaleText, const QString &MaxScaleText, const QString &MinXText,
                  const QString &MinYText, const QString &MaxXText, const QString &MaxYText,
                  const QString &OpacityText);

  QString MinX;
  QString MinY;
  QString MaxX;
  QString MaxY;

  // Maps the part of Placement that ViewPort shows onto the canvas: Dest in
  // canvas pixels (top row first, mirrored when the canvas's rows grow with
  // map Y) and Source in a picture of PicW x PicH pixels whose row 0 is its
  // north edge. False when nothing is to be drawn: no overlap, or a view or
  // placement without width or height (that would divide by zero).
  static bool MapPart(const TFExtent &ViewPort, const TFExtent &Placement, int CanvasW, int CanvasH,
                      bool InvertY, int PicW, int PicH, QRect &Dest, QRect &Source);

protected:
  // The settings lines shared by every raster layer: "Opacity", "Visible",
  // "MinScale", "MaxScale", the four texts.
  void ExportRasterSettings(TStringList &List) const;
  // Reads the same lines, each only when not empty; raises for an opacity or
  // Boolean text that does not convert. Opacity is clamped to 0..255.
  void ImportRasterSettings(const TStringList &List);

  TFExtent FExtent;
};

// Opacity text as a whole number clamped to 0..255; raises for text that is
// not a whole number.
quint8 OpacityFromText(const QString &Text);
