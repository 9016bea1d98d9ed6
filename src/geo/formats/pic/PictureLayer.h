#pragma once
// VGLayerPic: one picture held in memory (24 bits per pixel) and stretched
// into its placement rectangle. It is made by opening a picture file (BMP,
// PNG, JPEG, GIF), by a project block "VGLayerPic" (the file is opened, then
// the block's lines applied), or by a command that paints a bitmap itself and
// hands it over with SetPic while it keeps painting into it.

#include "geo/RasterLayer.h"

#include <QImage>
#include <QSize>

#include <memory>

class VGLayerPic : public VGLayerRaster {
public:
  VGLayerPic();

  // Loads the picture; the placement becomes (0, 0, width, height) in pixels
  // and Name and Caption the file name. A file the loader cannot read raises
  // "Ошибка чтения" with the loader's reason.
  QString Open(const QString &FName) override;
  // The layer takes Bitmap as its picture (the one held before is freed) and
  // answers it: the caller may keep drawing into it while the layer lives,
  // and the next Repaint shows what it holds then.
  QImage *SetPic(std::unique_ptr<QImage> Bitmap);
  QSize PicSize() const { return FPic->size(); }

  // Draws the part of the picture in the view: 1 when drawn, else -1. A
  // canvas scale outside MinScale..MaxScale (both set, lo < hi) answers -1
  // without touching the redraw flags.
  int Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *Render) override;

  // "Filename", "Opacity", "Visible", "MinScale", "MaxScale", "MinX".."MaxY".
  void ExportSettings(TStringList &List) override;
  // Reads them (not "Filename": the file is opened before); an empty text
  // leaves the field, coordinate texts that do not read give the whole
  // picture at the origin.
  void ImportSettings(const TStringList &List) override;

private:
  std::unique_ptr<QImage> FPic;
};

void RegisterPicLayerKind(class TLayerKinds &Kinds);
