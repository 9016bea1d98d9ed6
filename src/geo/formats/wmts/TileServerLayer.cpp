/*
 * Draws a map layer from square picture tiles that a server delivers by column, row and zoom.
 * Repaint converts the view to degrees; DrawTiles then picks a zoom and looks for each tile in
 * memory, then on disk, and otherwise passes its key to Request for the download workers. Drawing
 * never waits for the network: a finished download is a file that a later repaint finds. The
 * settings live as text in FParams, and code changing them must call PublishParams, or the workers
 * keep the former copy. ImportSettings starts the workers, so nothing is downloaded before it has
 * run.
 */
#include "geo/formats/wmts/TileServerLayer.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/LargeCanvas.h"
#include "geo/EarthProj.h"
#include "geo/LayerKinds.h"
#include "geo/RasterLayer.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QObject>
#include <QThread>

#include <cmath>
#include <numbers>

namespace {

constexpr int TileSize = 256;                    // pixels of a tile side
constexpr int MaxZoom = 30;                      // deepest zoom level tried
constexpr int MinZoom = 10;                      // shallower zooms cover whole regions: nothing is drawn
constexpr double SpanLimit = 3;                  // a repaint covers less than this many canvas widths and heights
constexpr double Eccentricity = 0.0818191908426; // WGS 84 first eccentricity
constexpr double MercatorHalf = 20037508.342789; // half the equator of spherical Mercator, metres
constexpr double MercatorRadius = 6378137;       // WGS 84 semi-major axis, metres
constexpr double MercatorScale = 53.5865938;     // tile pixels per metre at zoom 23

// The keys a tile-server settings list may carry besides "URL", "Opacity" and "Visible".
const char *const CopiedKeys[] = {"Timeout", "Format", "DebugLvl", "MemLimit", "Formula", "Cache", "Expiry"};

// Column 5, row 7 at zoom 12 gives the three numbers in that order. The same key serves the memory
// cache, the set of requested tiles and the queue, and SplitKey takes it apart in the worker.
QString TileKey(qint64 X, qint64 Y, int Z) {
  return QString::number(X) + QLatin1Char('\r') + QString::number(Y) + QLatin1Char('\r') + QString::number(Z);
}

// Fractional column and row of a point (degrees) at zoom Z; false when the
// point cannot be placed (a pole, say).
bool TileXY(double Lon, double Lat, int Z, int Formula, double &X, double &Y) {
  // The world is 2 to the power Z tiles wide and high; at zoom 10, longitude 0 gives 180 / 360 *
  // 1024 = column 512.
  const double n = std::ldexp(1.0, Z);
  const double phi = Lat * std::numbers::pi / 180;
  X = (Lon + 180) / 360 * n;
  // Spherical Mercator, with rows counted from the north. On the equator t is 1 and its logarithm
  // 0, so zoom 10 gives row 512. The negated test also turns NaN away.
  if (Formula == 0) {
    const double t = std::tan(phi) + 1 / std::cos(phi);
    if (!(t > 0))
      return false;
    Y = (1 - std::log(t) / std::numbers::pi) / 2 * n;
  } else {
    // Mercator on the ellipsoid: b corrects the spherical value a for the eccentricity.
    const double a = std::tan(phi / 2 + std::numbers::pi / 4);
    const double b =
        std::pow(std::tan(std::asin(Eccentricity * std::sin(phi)) / 2 + std::numbers::pi / 4), Eccentricity);
    if (!(a / b > 0))
      return false;
    // Metres from the northern edge become pixels at zoom 23, then pixels at zoom Z, then tiles.
    // On the equator at zoom 10 that is about 1073741824 / 8192 / 256 = 512, the same as in the
    // other formula; away from it the rows differ.
    Y = (MercatorHalf - MercatorRadius * std::log(a / b)) * MercatorScale / std::ldexp(1.0, 23 - Z) / TileSize;
  }
  return std::isfinite(X) && std::isfinite(Y);
}

QString PresetSetting(const char *Name) { return TSettings::Instance().Values(QLatin1String(Name)); }

// A template equal to the older preset of the configuration becomes the newer one.
QString UpdatePreset(const QString &URL) {
  // Both presets must be configured and the whole text must match; otherwise the address stays as
  // it is.
  const QString older = PresetSetting("WmtsPresetOld");
  const QString newer = PresetSetting("WmtsPresetNew");
  return !older.isEmpty() && !newer.isEmpty() && URL == older ? newer : URL;
}

} // namespace

// One dialog shared by all layers of this kind; until one is installed, Setup does nothing and
// returns true.
VGLayerWMTS::TPropertyDialog &VGLayerWMTS::PropertyDialog() {
  static TPropertyDialog dialog;
  return dialog;
}

// FNotifier belongs to the thread that constructs the layer, so ReadyCallback for downloads runs
// there. Projection is set to degrees because TileXY takes longitude and latitude.
VGLayerWMTS::VGLayerWMTS(TNotifyEvent Callback, TFetchFactory Fetch)
    : ReadyCallback(std::move(Callback)), FFetchFactory(std::move(Fetch)), FNotifier(std::make_unique<QObject>()) {
  Projection = ProjectionCode(pkDegrees);
  Opacity = 255;
}

// The layer reports no bounds of its own, whatever its settings are.
TFExtent VGLayerWMTS::Extent() { return TFExtent::Empty(); }

// ---------------------------------------------------------------------------
// Settings

void VGLayerWMTS::ImportSettings(const TStringList &List) {
  AssertGuard(__FILE__, __LINE__, [&] {
    // An address already present wins over the list's, so a later import changes the other
    // settings but not the server.
    if (FParams.Values(QStringLiteral("URL")).isEmpty())
      if (const QString url = List.Values(QStringLiteral("URL")); !url.isEmpty())
        FParams.SetValue(QStringLiteral("URL"), UpdatePreset(url));
    if (const QString v = List.Values(QStringLiteral("Opacity")); !v.isEmpty())
      Opacity = OpacityFromText(v);
    if (const QString v = List.Values(QStringLiteral("Visible")); !v.isEmpty())
      Visible = StrToBool(v);
    // Copied in the list's order, so that a block read and written again keeps its lines.
    for (int i = 0; i < List.Count(); ++i) {
      // Names match in any case but are stored in the spelling of CopiedKeys. An empty value
      // leaves the present setting alone.
      const QString name = List.Names(i);
      const QString value = List.ValueFromIndex(i);
      for (const char *key : CopiedKeys)
        if (!value.isEmpty() && name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
          FParams.SetValue(QLatin1String(key), value);
    }
    // The workers get their settings before they start. They are started once, so later imports
    // keep the threads and the server list of the first.
    PublishParams();
    if (FWorkers.empty())
      StartWorkers();
  });
}

// Appends to List without clearing it. Opacity and Visible come from the fields, which hold the
// values in use; true is written as -1.
void VGLayerWMTS::ExportSettings(TStringList &List) {
  List.AddStrings(FParams);
  List.Add(QStringLiteral("Opacity=") + QString::number(Opacity));
  List.Add(QStringLiteral("Visible=") + (Visible ? QStringLiteral("-1") : QStringLiteral("0")));
}

QString VGLayerWMTS::Open(const QString &FName) {
  AssertGuard(__FILE__, __LINE__, [&] {
    const QString path = QFileInfo(FName).absoluteFilePath();
    const TIniFile ini(path);
    TStringList sections;
    ini.ReadSections(sections);
    if (sections.Count() != 1)
      throw ERvError(QStringLiteral("Ошибка чтения WMTS-файла: ") + path);
    // Caption has to be set before the import, because PublishParams derives the default cache
    // folder from it.
    Name = FName;
    Caption = sections[0];
    TStringList lines;
    ini.ReadSectionValues(sections[0], lines);
    ImportSettings(lines);
  });
  return QString();
}

void VGLayerWMTS::LoadInfo(const QString &Sect, const TIniFile &Ini) {
  TStringList lines;
  Ini.ReadSectionValues(Sect, lines);
  // Going backwards makes the first of several equal names win: "Expiry=3" followed by "Expiry=7"
  // leaves 3. A known name keeps its place and spelling in FParams; lines without a name are
  // passed over.
  for (int i = lines.Count() - 1; i >= 0; --i) {
    const QString name = lines.Names(i);
    if (name.isEmpty())
      continue;
    if (const int at = FParams.IndexOfName(name); at >= 0)
      FParams.Put(at, FParams.Names(at) + QLatin1Char('=') + lines.ValueFromIndex(i));
    else
      FParams.Add(lines[i]);
  }
  if (const QString v = FParams.Values(QStringLiteral("Visible")); !v.isEmpty())
    Visible = StrToBool(v);
  PublishParams();
}

void VGLayerWMTS::SaveInfo(const QString &Sect, TIniFile &Ini) {
  // Erasing first keeps names no longer in FParams from surviving in the section.
  Ini.EraseSection(Sect);
  for (int i = 0; i < FParams.Count(); ++i)
    if (!FParams.Names(i).isEmpty())
      Ini.WriteString(Sect, FParams.Names(i), FParams.ValueFromIndex(i));
  // Written last, so the field overrides any "Visible" line that came from FParams.
  Ini.WriteBool(Sect, QStringLiteral("Visible"), Visible);
}

bool VGLayerWMTS::Setup() {
  const TPropertyDialog &dialog = PropertyDialog();
  if (!dialog)
    return true;
  // The dialog gets a tab-separated table whose first row holds the column titles, and returns its
  // values by the names in the first column.
  TStringList table;
  table.Add(QStringLiteral("Name\tCaption\tType\tValue"));
  auto row = [&](const char *Name, const char *Caption, const char *Type, const QString &Value) {
    table.Add(QLatin1String(Name) + QLatin1Char('\t') + QString::fromUtf8(Caption) + QLatin1Char('\t') +
              QLatin1String(Type) + QLatin1Char('\t') + Value);
  };
  row("Timeout", "Ожидание (мс)", "N", FParams.Values(QStringLiteral("Timeout")));
  row("Opacity", "Проявка (Rivelo)", "N", QString::number(Opacity));
  row("MemLimit", "Огр.памяти", "N", FParams.Values(QStringLiteral("MemLimit")));
  row("DebugLvl", "Отладка", "N", FParams.Values(QStringLiteral("DebugLvl")));
  // Shows the folder in use, even if it is the default one. When the dialog hands it back, it
  // becomes the explicit setting and no longer follows Caption.
  row("Cache", "Каталог кэша", "C", CacheRoot());
  row("Expiry", "Годность (дней)", "N", FParams.Values(QStringLiteral("Expiry")));
  TStringList values;
  if (dialog(QStringLiteral("Настройка слоя"), table, values))
    ApplySetup(values);
  return true;
}

void VGLayerWMTS::ApplySetup(const TStringList &Values) {
  NeedToRebuild = true;
  // All six are overwritten, so a value missing from Values does not keep its former text.
  for (const char *key : {"Timeout", "Opacity", "MemLimit", "DebugLvl", "Cache", "Expiry"})
    FParams.SetValue(QLatin1String(key), Values.Values(QLatin1String(key)));
  // Clamping comes before the cast to eight bits: 300 becomes 255, where the cast alone would give
  // 44. An empty text leaves Opacity unchanged.
  if (const QString v = Values.Values(QStringLiteral("Opacity")); !v.isEmpty())
    Opacity = quint8(std::clamp(StrToIntDefault(v, 255), 0, 255));
  PublishParams();
  if (ReadyCallback)
    ReadyCallback(this);
}

// ---------------------------------------------------------------------------
// Drawing

int VGLayerWMTS::Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *) {
  if (!Visible || !Canvas)
    return -1;
  const TInDrawGuard inDraw(*this);
  return AssertGuard(__FILE__, __LINE__, [&] {
    const TFExtent v{ViewPort.MinX + OfsX, ViewPort.MinY + OfsY, ViewPort.MaxX + OfsX, ViewPort.MaxY + OfsY};
    // The range includes its lower end and excludes its upper one: with 1000 and 5000, a scale of
    // 1000 draws and 5000 does not. If the lower bound is not below the upper, no limit applies.
    if (!MinScale.isEmpty() && !MaxScale.isEmpty()) {
      const double lo = StrToFloat(MinScale);
      const double hi = StrToFloat(MaxScale);
      const double s = Canvas->Scale;
      if (!(lo <= s && s < hi) && lo < hi)
        return -1;
    }
    TFExtent degrees;
    double angle = 0;
    if (v.IsEmpty() || !ReprojectExtent(v, Canvas->Projection, Projection, degrees, angle))
      return -1;
    Angle = angle;
    // Stays -1 unless DrawTiles puts at least one tile on the canvas; tiles merely requested do
    // not count.
    int result = -1;
    DrawTiles(*Canvas, degrees, result);
    return result;
  });
}

void VGLayerWMTS::DrawTiles(TLgCanvas &Canvas, const TFExtent &V, int &Result) {
  const int W = Canvas.Width(), H = Canvas.Height();
  const QString formulaText = FParams.Values(QStringLiteral("Formula"));
  const int formula = StrToInt(formulaText.isEmpty() ? QStringLiteral("0") : formulaText);
  int zoom = -1;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Takes the first zoom at which the whole tiles between the corners exceed the canvas in width
  // or height, so tiles are normally shrunk rather than enlarged. With W 1000, a column difference
  // of 4 is enough, as 4 * 256 = 1024. The corner coordinates of that zoom stay in x1 to y2 for
  // the rest of the method.
  for (int z = 0; z <= MaxZoom && zoom < 0; ++z) {
    // Rows grow southwards, so the top left corner pairs MinX with MaxY.
    if (!TileXY(V.MinX, V.MaxY, z, formula, x1, y1) || !TileXY(V.MaxX, V.MinY, z, formula, x2, y2))
      continue;
    if ((TruncToInt64(x2) - TruncToInt64(x1)) * TileSize > W ||
        (y1 >= 0 && y2 >= 0 && (TruncToInt64(y2) - TruncToInt64(y1)) * TileSize > H))
      zoom = z;
  }
  // Also covers the case of no zoom found, where zoom is still -1. The span limit bounds the
  // number of tiles in one repaint.
  if (zoom < MinZoom || std::abs(x2 - x1) * TileSize >= SpanLimit * W || std::abs(y2 - y1) * TileSize >= SpanLimit * H)
    return;
  const QString memLimit = FParams.Values(QStringLiteral("MemLimit"));
  const int limit = StrToInt(memLimit.isEmpty() ? QStringLiteral("1000") : memLimit);
  const qint64 spanX = RoundToInt64((x2 - x1) * TileSize), spanY = RoundToInt64((y2 - y1) * TileSize);
  // A view that barely crosses a tile edge has no tile size.
  if (spanX <= 0 || spanY <= 0)
    return;
  // Size of a tile on the canvas. For W 1000 and a view 4.5 tiles wide, spanX is 1152 and sx about
  // 222.2; with x1 = 700.25, ox below becomes -56.
  const double sx = double(TileSize) * W / double(spanX), sy = double(TileSize) * H / double(spanY);
  // The first tile is Trunc(x1), so its offset is the signed fraction: west of
  // the antimeridian (or north of the last row) x1 is negative and tile 0
  // starts to the right of the canvas's edge.
  const double ox = -RoundHalfEven(Frac(x1) * sx), oy = -RoundHalfEven(Frac(y1) * sy);
  const QString format = FParams.Values(QStringLiteral("Format"));
  const qint64 tiles = qint64(1) << zoom;
  const qint64 cx = TruncToInt64(x1), cy = TruncToInt64(y1);
  for (qint64 j = 0; j <= TruncToInt64(y2) - cy; ++j)
    for (qint64 k = 0; k <= TruncToInt64(x2) - cx; ++k) {
      const qint64 x = cx + k, y = cy + j;
      if (x < 0 || y < 0 || x >= tiles || y >= tiles)
        continue; // beyond the edge of the world: no such tile
      const QString key = TileKey(x, y, zoom);
      // The right edge uses the same expression as the left edge of the next column, so rounding
      // leaves neither gap nor overlap between neighbours.
      const int left = RoundToInt32(ox + double(k) * sx), right = RoundToInt32(ox + double(k + 1) * sx);
      const int top = RoundToInt32(oy + double(j) * sy), bottom = RoundToInt32(oy + double(j + 1) * sy);
      const QRect rect(left, top, right - left, bottom - top);
      // A remembered tile is drawn without a look at the disk, so its age is not checked here.
      if (const auto hit = FMemCache.constFind(key); hit != FMemCache.constEnd()) {
        Canvas.StretchDraw(rect, *hit);
        Result = 1;
        continue;
      }
      const QString path = TilePath(zoom, int(x), int(y));
      if (path.isEmpty())
        continue; // no cache: neither drawn nor requested
      // An expired file is treated like a missing one: it is not drawn, and the tile is requested.
      if (QFileInfo::exists(path) && !TileFileExpired(path)) {
        // The request has been answered; forgetting the key lets the tile be requested again once
        // its file expires or is removed.
        FReqAll.remove(key);
        if (format == QLatin1String("PNG") || format == QLatin1String("JPG")) {
          const bool png = format == QLatin1String("PNG");
          QFile file(path);
          QString oversize;
          const QImage image =
              file.open(QIODevice::ReadOnly) ? ReadPictureWithin(file, png ? "PNG" : "JPG", MaxTileSide, oversize) : QImage();
          if (!image.isNull()) {
            Canvas.StretchDraw(rect, image);
            Result = 1;
            Remember(key, image, limit);
            continue;
          }
          ++FErrCount;
          file.close();
          if (!oversize.isEmpty()) {
            // A tile claiming a huge picture is never decoded; it is told once
            // and thrown away, so the server is asked again later.
            Warn(QStringLiteral("тайл %1 отклонен: %2").arg(path, oversize));
            QFile::remove(path);
            continue;
          }
          // An unreadable JPG file stays in place and falls through to Request at once, so a new
          // download can replace it.
          if (png) {
            // A broken tile is thrown away and fetched at the next repaint.
            QFile::remove(path);
            continue;
          }
        } else {
          continue; // stored, but no decoder for it
        }
      }
      Request(key);
    }
  // Any text in "DebugLvl" turns the counters on, even "0".
  if (!FParams.Values(QStringLiteral("DebugLvl")).isEmpty()) {
    const int h = Canvas.TextHeight(QStringLiteral("E"));
    Canvas.TextOut(0, 0, QStringLiteral("Request count: ") + QString::number(FReqCount.load()));
    Canvas.TextOut(0, h, QStringLiteral("Error count: ") + QString::number(FErrCount.load()));
    Canvas.TextOut(0, 3 * h, QStringLiteral("Cached: ") + QString::number(FMemCache.size()));
  }
  // The early returns above leave both flags as they were.
  NeedToRepaint = false;
  NeedToRebuild = true;
}

// Called only after a miss in the cache, so each key stands once in FMemOrder. The oldest entry
// goes first, regardless of use.
void VGLayerWMTS::Remember(const QString &Key, const QImage &Image, int Limit) {
  FMemCache.insert(Key, Image);
  FMemOrder.push_back(Key);
  // A limit of 0 drops the picture again at once. A negative one is raised to 0, or the loop would
  // run on with an empty list.
  while (int(FMemOrder.size()) > std::max(Limit, 0)) {
    FMemCache.remove(FMemOrder.front());
    FMemOrder.pop_front();
  }
}

void VGLayerWMTS::Request(const QString &Key) {
  // Keeps repeated repaints from queuing the same tile again. Without workers the key is not
  // noted, so it can still be requested after they start.
  if (FReqAll.contains(Key) || FWorkers.empty())
    return;
  FReqAll.insert(Key);
  {
    // Only the queue is shared with the workers; FReqAll is used outside the lock and must stay
    // with the drawing thread.
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.append(Key);
  }
  FWake.notify_one();
}

void RegisterWmtsLayerKind(TLayerKinds &Kinds) {
  // The factory ignores its text argument and makes a layer without a callback, which has no
  // workers until settings are imported.
  Kinds.Register(QStringLiteral("VGLayerWMTS"), TLayerBlock::Kept,
                 [](const QString &) { return std::make_unique<VGLayerWMTS>(); });
}
