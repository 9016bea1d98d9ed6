// Shapefile reading speed: a generated file of 1,000,000 five-point
// polylines with 5 attributes opened with VGLayerSHP, against GDAL reading
// the same file into memory (ogr2ogr to its Memory driver, run as a program;
// its CPU column is only the wait, its wall time the whole run).
//
// Figures (Release build, 2026-12-14, wall time per iteration, 3 repetitions
// one after the other on a shared 8-core machine at load 16 to 19):
//   BM_OpenShapefile   1.6 s (1.4 to 1.8 s)
//   BM_Ogr2OgrMemory   11.3 s (9.7 to 12.1 s), GDAL 3.6.2
#include "BenchMain.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "geo/formats/shp/ShapefileLayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int Features = 1000000;

// The file, written once by our writer into a folder that lives for the run.
const QString &SampleFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString shp = dir.path() + QStringLiteral("/pipes.shp");
    VGLayer layer(QStringLiteral("Pipes"), 3);
    TMemTable &sem = *layer.Sem();
    for (const char *c : {"Name", "Diam\r\nType=F", "Len\r\nType=F", "Material", "Year\r\nType=N"})
      sem.AddCol(QLatin1String(c));
    layer.FastMode();
    TGeometry g(0, nullptr, 0);
    g.ShapeType = 3;
    for (int i = 0; i < Features; ++i) {
      const double x = (i % 1000) * 10.0, y = (i / 1000) * 10.0;
      const TFPoint pts[5] = {{x, y}, {x + 2, y + 1}, {x + 4, y + 3}, {x + 6, y + 2}, {x + 8, y + 4}};
      g.SetPartCnt(0);
      g.SetPointCnt(0);
      g.AddPart(pts, 5);
      g.FillExtent();
      const qint64 id = layer.NewGeom(g);
      sem.Put(1, id, QStringLiteral("Труба %1").arg(i), 0);
      sem.Put(2, id, QString::number(100 + i % 7 * 50), 0);
      sem.Put(3, id, QString::number(8.25 + i % 13), 0);
      sem.Put(4, id, i % 2 ? QStringLiteral("Сталь") : QStringLiteral("ПЭ"), 0);
      sem.Put(5, id, QString::number(1960 + i % 60), 0);
    }
    QFile s(shp), x(dir.path() + QStringLiteral("/pipes.shx")), d(dir.path() + QStringLiteral("/pipes.dbf"));
    if (!s.open(QIODevice::ReadWrite | QIODevice::Truncate) || !x.open(QIODevice::ReadWrite | QIODevice::Truncate) ||
        !d.open(QIODevice::ReadWrite | QIODevice::Truncate))
      std::abort();
    SaveStreamWithIndex(layer, s, &x);
    sem.SaveToDBF(d);
    return shp;
  }();
  return path;
}

void BM_OpenShapefile(benchmark::State &State) {
  const QString path = SampleFile();
  for (auto _ : State) {
    VGLayerSHP layer;
    if (!layer.Open(path).isEmpty() || layer.Sem()->Count() != Features)
      State.SkipWithError("the file did not read");
  }
}
BENCHMARK(BM_OpenShapefile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ogr2OgrMemory(benchmark::State &State) {
  const QString path = SampleFile();
  for (auto _ : State) {
    // The path is our own temporary file; nothing from outside reaches the command.
    const QByteArray command = "ogr2ogr -f Memory mem \"" + path.toLocal8Bit() + "\"";
    if (std::system(command.constData()) != 0)
      State.SkipWithError("ogr2ogr failed or is missing");
  }
}
BENCHMARK(BM_Ogr2OgrMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
