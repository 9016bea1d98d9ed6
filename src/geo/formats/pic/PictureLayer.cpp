/*
 * Loads a picture into memory and stretches the visible part of it onto the canvas. Opening or
 * importing settings sets the placement rectangle, which Repaint matches against the view to find
 * the source and target rectangles. Settings must be imported after the picture is there, because
 * its size supplies the default placement.
 */
#include "geo/formats/pic/PictureLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/LargeCanvas.h"
#include "geo/LayerKinds.h"

#include <QImageReader>

VGLayerPic::VGLayerPic() : FPic(std::make_unique<QImage>()) { Visible = true; }

QString VGLayerPic::Open(const QString &FName) {
  QImageReader reader(FName);
  QImage image = reader.read();
  // Checked before any member changes, so a failed read leaves the previous picture, placement and
  // names intact.
  if (image.isNull())
    throw ERvError(QStringLiteral("Ошибка чтения %1 (%2)").arg(FName, reader.errorString()));
  *FPic = image.convertToFormat(QImage::Format_BGR888);
  FExtent = {0, 0, double(FPic->width()), double(FPic->height())};
  Name = FName;
  Caption = FName;
  return QString();
}

QImage *VGLayerPic::SetPic(std::unique_ptr<QImage> Bitmap) {
  // A null Bitmap becomes an empty image, so FPic is never null here; FExtent stays as it was.
  FPic = Bitmap ? std::move(Bitmap) : std::make_unique<QImage>();
  return FPic.get();
}

int VGLayerPic::Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *) {
  int result = -1;
  if (Visible && Canvas && FPic->width() > 0 && FPic->height() > 0) {
    if (!MinScale.isEmpty() && !MaxScale.isEmpty()) {
      const double lo = StrToFloat(MinScale);
      const double hi = StrToFloat(MaxScale);
      const double s = Canvas->Scale;
      // The upper bound is exclusive: with 100 and 500, scale 100 draws and 500 does not. Reversed
      // or equal bounds switch the check off.
      if (!(lo <= s && s < hi) && lo < hi)
        return -1;
    }
    QRect dest, source;
    if (MapPart(ViewPort, FExtent, Canvas->Width(), Canvas->Height(), Canvas->InvertY, FPic->width(),
                FPic->height(), dest, source)) {
      Canvas->SmoothStretch = true;
      Canvas->CopyRect(dest, *FPic, source);
      result = 1;
    }
  }
  NeedToRepaint = false;
  NeedToRebuild = true;
  return result;
}

void VGLayerPic::ExportSettings(TStringList &List) {
  List.Add(QStringLiteral("Filename=") + Name);
  ExportRasterSettings(List);
}

void VGLayerPic::ImportSettings(const TStringList &List) {
  ImportRasterSettings(List);
  // For a picture 640 wide, an unreadable MaxX gives 640.
  FExtent = {StrToFloatDefault(MinX, 0), StrToFloatDefault(MinY, 0), StrToFloatDefault(MaxX, FPic->width()),
             StrToFloatDefault(MaxY, FPic->height())};
}

void RegisterPicLayerKind(TLayerKinds &Kinds) {
  Kinds.Register(QStringLiteral("VGLayerPic"), TLayerBlock::Kept,
                 [](const QString &) { return std::make_unique<VGLayerPic>(); });
}
