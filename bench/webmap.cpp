// Raster layers on a full-HD canvas: a tile-server layer redrawn with every
// visible tile already decoded in memory (goal: under 16 ms, one frame), and
// the fast decode of a 4000 x 3000 map sheet (goal: under 40 ms).

#include "core/StringList.h"
#include "core/LargeCanvas.h"
#include "geo/EarthProj.h"
#include "geo/formats/sheets/JpegDecode.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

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

// A scanned map sheet as the layer meets it: paper tone with scanner noise,
// woods and water, contour lines, roads, a grid and dense lettering, saved at
// quality 80 with 4:2:0 chroma (about 2.8 MB). Flat noise at high quality
// would cost the entropy decoder far more than any real sheet.
QImage MapSheet(int W, int H) {
  QImage sheet(W, H, QImage::Format_RGB32);
  sheet.fill(QColor(246, 242, 228));
  std::mt19937 rnd(16); // fixed, so every run decodes the same picture
  const auto r = [&](int n) { return int(rnd() % unsigned(n)); };
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 40; ++i) {
    QPainterPath area;
    const int cx = r(W), cy = r(H), rad = 80 + r(400);
    for (int k = 0; k < 12; ++k) {
      const double a = k * 2 * std::numbers::pi / 12, d = rad * (0.6 + r(40) / 100.0);
      const QPointF pt(cx + d * std::cos(a), cy + d * std::sin(a));
      k ? area.lineTo(pt) : area.moveTo(pt);
    }
    area.closeSubpath();
    p.fillPath(area, i % 3 ? QColor(206, 228, 190) : QColor(190, 218, 240));
  }
  p.setPen(QPen(QColor(180, 120, 70), 1.5));
  for (int i = 0; i < 300; ++i) {
    QPainterPath contour;
    int x = r(W), y = r(H);
    contour.moveTo(x, y);
    for (int k = 0; k < 30; ++k) {
      x += r(81) - 40;
      y += r(81) - 40;
      contour.lineTo(x, y);
    }
    p.drawPath(contour);
  }
  for (int i = 0; i < 25; ++i) {
    const QLineF road(r(W), r(H), r(W), r(H));
    p.setPen(QPen(Qt::black, 7));
    p.drawLine(road);
    p.setPen(QPen(i % 2 ? QColor(250, 200, 80) : QColor(230, 80, 60), 4));
    p.drawLine(road);
  }
  p.setPen(QPen(QColor(40, 40, 40), 1));
  for (int x = 0; x < W; x += 400)
    p.drawLine(x, 0, x, H);
  for (int y = 0; y < H; y += 400)
    p.drawLine(0, y, W, y);
  // Lettering without fonts: words of short slanted strokes.
  p.setPen(QPen(Qt::black, 1.2));
  for (int i = 0; i < 2500; ++i) {
    int x = r(W);
    const int y = r(H);
    for (int c = 0, n = 4 + r(10); c < n; ++c, x += 9)
      p.drawLine(x + r(3), y + r(4), x + 3 + r(4), y + 12 - r(4));
  }
  p.end();
  for (int y = 0; y < H; ++y) {
    auto *px = reinterpret_cast<QRgb *>(sheet.scanLine(y));
    for (int x = 0; x < W; ++x) {
      const int n = r(9) - 4;
      px[x] = qRgb(std::clamp(qRed(px[x]) + n, 0, 255), std::clamp(qGreen(px[x]) + n, 0, 255),
                   std::clamp(qBlue(px[x]) + n, 0, 255));
    }
  }
  return sheet;
}

// Every decode gets fresh memory, as each sheet the layer keeps does.
void BM_DecodeSheetFast(benchmark::State &State) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  MapSheet(4000, 3000).save(&buffer, "JPG", 80);
  for (auto _ : State) {
    const QImage decoded = DecodeJpegToDIB(jpeg.constData(), std::size_t(jpeg.size()), false);
    benchmark::DoNotOptimize(decoded.constBits());
  }
  State.counters["MB"] = double(jpeg.size()) / 1e6;
}
// Wall time: the decode shares a large sheet out to threads of its own.
BENCHMARK(BM_DecodeSheetFast)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
