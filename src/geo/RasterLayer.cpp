/*
 * Keeps a raster layer's map rectangle as numbers and as texts, carries it to and from the
 * settings, and works out which part of a picture goes where on the canvas. SetExtent is the one
 * place here that changes the numbers; it also rewrites the texts and saves them. LoadInfo and
 * ApplySetup go through it, whereas ImportRasterSettings changes only the texts and leaves FExtent
 * alone.
 */
#include "geo/RasterLayer.h"

#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/StringList.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QString Fixed2(double V) { return FloatToFixed(V, 2); }

bool HasSize(const TFExtent &E) {
  return std::isfinite(E.Width()) && std::isfinite(E.Height()) && E.Width() > 0 && E.Height() > 0;
}

} // namespace

quint8 OpacityFromText(const QString &Text) {
  // Clamped while still 64 bits wide: 300 gives 255, where a bare cast to a byte would give 44.
  return static_cast<quint8>(std::clamp<qint64>(StrToInt64(Text), 0, 255));
}

VGLayerRaster::TSetupDialog &VGLayerRaster::SetupDialog() {
  static TSetupDialog dialog;
  return dialog;
}

bool VGLayerRaster::Setup() {
  const TSetupDialog &dialog = SetupDialog();
  return dialog ? dialog(*this) : false;
}

void VGLayerRaster::SetExtent(const TFExtent &Value) {
  FExtent = Value;
  MinX = Fixed2(Value.MinX);
  MinY = Fixed2(Value.MinY);
  MaxX = Fixed2(Value.MaxX);
  MaxY = Fixed2(Value.MaxY);
  SaveInfo(Name, nullptr);
}

// A caller that passes Ini writes the file out itself; UpdateFile is called only for the file
// opened here.
void VGLayerRaster::SaveInfo(const QString &Sect, TIniFile *Ini) {
  std::unique_ptr<TIniFile> own;
  if (!Ini) {
    own = std::make_unique<TIniFile>(SettingsIniPath());
    Ini = own.get();
  }
  Ini->WriteString(Sect, QStringLiteral("MinX"), MinX);
  Ini->WriteString(Sect, QStringLiteral("MinY"), MinY);
  Ini->WriteString(Sect, QStringLiteral("MaxX"), MaxX);
  Ini->WriteString(Sect, QStringLiteral("MaxY"), MaxY);
  if (own)
    own->UpdateFile();
}

void VGLayerRaster::LoadInfo(const QString &Sect, const TIniFile &Ini) {
  MinX = Ini.ReadString(Sect, QStringLiteral("MinX"), MinX);
  MinY = Ini.ReadString(Sect, QStringLiteral("MinY"), MinY);
  MaxX = Ini.ReadString(Sect, QStringLiteral("MaxX"), MaxX);
  MaxY = Ini.ReadString(Sect, QStringLiteral("MaxY"), MaxY);
  TFExtent e;
  // One bad text stops the chain and the half-filled e is dropped, though the four texts already
  // hold what was read. On success SetExtent reformats them, so "7" becomes "7.00", and saves them
  // under the layer's Name, whatever Sect was.
  if (TryStrToFloat(MinX, e.MinX) && TryStrToFloat(MinY, e.MinY) && TryStrToFloat(MaxX, e.MaxX) &&
      TryStrToFloat(MaxY, e.MaxY))
    SetExtent(e);
}

void VGLayerRaster::ApplySetup(const QString &MinScaleText, const QString &MaxScaleText, const QString &MinXText,
                               const QString &MinYText, const QString &MaxXText, const QString &MaxYText,
                               const QString &OpacityText) {
  MinScale = MinScaleText;
  MaxScale = MaxScaleText;
  SetExtent({StrToFloat(MinXText), StrToFloat(MinYText), StrToFloat(MaxXText), StrToFloat(MaxYText)});
  // Must follow SetExtent, which has just overwritten these texts: a typed "7" stays "7" here,
  // while the settings file got "7.00".
  MinX = MinXText;
  MinY = MinYText;
  MaxX = MaxXText;
  MaxY = MaxYText;
  Opacity = OpacityFromText(OpacityText);
}

void VGLayerRaster::ExportRasterSettings(TStringList &List) const {
  List.Add(QStringLiteral("Opacity=") + QString::number(Opacity));
  List.Add(QStringLiteral("Visible=") + (Visible ? QStringLiteral("-1") : QStringLiteral("0")));
  List.Add(QStringLiteral("MinScale=") + MinScale);
  List.Add(QStringLiteral("MaxScale=") + MaxScale);
  List.Add(QStringLiteral("MinX=") + MinX);
  List.Add(QStringLiteral("MinY=") + MinY);
  List.Add(QStringLiteral("MaxX=") + MaxX);
  List.Add(QStringLiteral("MaxY=") + MaxY);
}

void VGLayerRaster::ImportRasterSettings(const TStringList &List) {
  // An empty value counts as absent and keeps the field, so a list with only some of the lines
  // changes only those settings.
  auto take = [&](const char *Key, QString &Field) {
    const QString v = List.Values(QLatin1String(Key));
    if (!v.isEmpty())
      Field = v;
  };
  if (const QString v = List.Values(QStringLiteral("Opacity")); !v.isEmpty())
    Opacity = OpacityFromText(v);
  if (const QString v = List.Values(QStringLiteral("Visible")); !v.isEmpty())
    Visible = StrToBool(v);
  take("MinScale", MinScale);
  take("MaxScale", MaxScale);
  take("MinX", MinX);
  take("MaxX", MaxX);
  take("MinY", MinY);
  take("MaxY", MaxY);
}

bool VGLayerRaster::MapPart(const TFExtent &V, const TFExtent &E, int CanvasW, int CanvasH, bool InvertY,
                            int PicW, int PicH, QRect &Dest, QRect &Source) {
  if (!HasSize(V) || !HasSize(E) || PicW <= 0 || PicH <= 0)
    return false;
  const TFExtent I = V.Intersect(E);
  // Written as !(x > 0) so that a NaN is refused too; rectangles that merely touch have no area to
  // draw.
  if (I.IsEmpty() || !(I.Width() > 0) || !(I.Height() > 0))
    return false;
  auto col = [&](double X) { return (X - V.MinX) / V.Width() * CanvasW; };
  auto row = [&](double Y) {
    const double r = (Y - V.MinY) / V.Height() * CanvasH;
    return InvertY ? CanvasH - 1 - r : r;
  };
  auto picCol = [&](double X) { return (X - E.MinX) / E.Width() * PicW; };
  auto picRow = [&](double Y) { return PicH - (Y - E.MinY) / E.Height() * PicH; };
  // Edges are rounded, not sizes, so two pictures sharing a map edge meet at the same pixel.
  // Example: view 0..100 and placement 50..150 on both axes, canvas 200 x 200, picture 400 x 400,
  // InvertY set. Columns run 100 to 200 and rows -1 to 99, taken from picture columns 0 to 200 and
  // rows 200 to 400.
  const int dl = RoundToInt32(col(I.MinX)), dr = RoundToInt32(col(I.MaxX));
  const int dt = RoundToInt32(row(I.MaxY)), db = RoundToInt32(row(I.MinY));
  const int sl = RoundToInt32(picCol(I.MinX)), sr = RoundToInt32(picCol(I.MaxX));
  const int st = RoundToInt32(picRow(I.MaxY)), sb = RoundToInt32(picRow(I.MinY));
  Dest = QRect(dl, dt, dr - dl, db - dt);
  Source = QRect(sl, st, sr - sl, sb - st);
  // Without InvertY the height of Dest is negative, which is the mirrored case, so Dest need only
  // be non-zero. A part that rounds to no pixels answers false with both rectangles already
  // overwritten.
  return Dest.width() != 0 && Dest.height() != 0 && Source.width() > 0 && Source.height() > 0;
}
