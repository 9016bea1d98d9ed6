// Raster layers on a full-HD canvas: a tile-server layer redrawn with every
// visible tile already decoded in memory (goal: under 16 ms, one frame), and
// the fast decode of a 4000 x 3000 map sheet (goal: under 40 ms).

#include "core/StringList.h"
#include "core/VORNVirtCanvas.h"
#include "geo/EarthProj.h"
#include "geo/formats/tiles/suJpegTurboUnit.h"
#include "geo/formats/wmts/VORNGisLayerWMTS.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int CanvasW = 1920, CanvasH = 1080; // pixels
constexpr int Zoom = 14;

double Lon(double X) { return X / std::ldexp(1.0, Zoom) * 360 - 180; }
double Lat(double Y) {
  return std::atan(std::sinh(std::numbers::pi * (1 - 2 * Y / std::ldexp(1.0, Zoom)))) * 180 / std::numbers::pi;
}

void BM_TileRepaintFromMemory(benchmark::State &State) {
  QTemporaryDir cache;
  // Columns 9000.3 .. 9009.3 and rows 6000.2 .. 6005.3: about 9 x 5 tiles of 256 pixels on the canvas.
  const double x1 = 9000.3, x2 = 9009.3, y1 = 6000.2, y2 = 6005.3;
  QImage tile(256, 256, QImage::Format_RGB32);
  for (int x = int(x1); x <= int(x2); ++x)
    for (int y = int(y1); y <= int(y2); ++y) {
      tile.fill(qRgb(x % 256, y % 256, 90));
      const QString dir = cache.path() + QStringLiteral("/%1/%2").arg(Zoom).arg(x);
      QDir().mkpath(dir);
      tile.save(dir + QStringLiteral("/%1.png").arg(y), "PNG");
    }
  VGLayerWMTS layer;
  TStringList settings;
  settings.SetText(QStringLiteral("URL=http://127.0.0.1:9/{ZOOM}/{X}/{Y}.png\nFormat=PNG\nVisible=-1\nCache=") +
                   cache.path() + QLatin1Char('/'));
  layer.ImportSettings(settings);
  TLgCanvas canvas(CanvasW, CanvasH, QImage::Format_ARGB32);
  canvas.InvertY = true;
  canvas.Projection = ProjectionCode(pkDegrees);
  const TFExtent view{Lon(x1), Lat(y2), Lon(x2), Lat(y1)};
  if (layer.Repaint(view, &canvas, nullptr) != 1 || layer.QueueCount() != 0) {
    State.SkipWithError("the tiles did not load from the cache");
    return;
  }
  for (auto _ : State)
    benchmark::DoNotOptimize(layer.Repaint(view, &canvas, nullptr));
  State.counters["tiles"] = layer.CachedCount();
}
BENCHMARK(BM_TileRepaintFromMemory)->Unit(benchmark::kMillisecond);

void BM_DecodeSheetFast(benchmark::State &State) {
  // A sheet with drawing on it, so that the coder has detail to carry.
  QImage sheet(4000, 3000, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  for (int i = 0; i < 3000; i += 37) {
    p.setPen(QColor::fromHsv(i % 360, 200, 150));
    p.drawLine(0, i, 4000, 3000 - i);
    p.drawEllipse(i, i / 2, 300, 200);
  }
  p.end();
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  sheet.save(&buffer, "JPG", 85);
  for (auto _ : State) {
    const QImage decoded = DecodeJpegToDIB(jpeg.constData(), std::size_t(jpeg.size()), false);
    benchmark::DoNotOptimize(decoded.constBits());
  }
  State.counters["MB"] = double(jpeg.size()) / 1e6;
}
BENCHMARK(BM_DecodeSheetFast)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
