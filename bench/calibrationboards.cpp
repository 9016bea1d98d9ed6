// The calibration boards redrawn at every pan: 1,000 boards of five entries
// spread over a 1920 x 1080 view, drawn into a cleared layer image as the
// map's redraw does. The values have one decimal, as the boards show them.
#include "BenchMain.h"
#include "BenchModel.h"

#include "core/AttributeTable.h"
#include "core/LargeCanvas.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/CalibrationBoards.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

constexpr int Boards = 1000, Rows = 5, Width = 1920, Height = 1080;

using BenchModel::AddLayer;
using BenchModel::Full;

// Calibr rows carry the values and CalGrid objects the positions; a board reaches its entries
// through the ids listed in its Cal cell.
struct TBoards {
  TAlphaRender M;
  VGLayer *Entries = nullptr, *Grid = nullptr;
  TBoards() {
    M.LoadGroups({QStringLiteral("Model=Модель")});
    Entries = AddLayer(M, "Calibr", {"Field", "CalcRes", "NearVal", "AbsDelta", "RelDelta"});
    Grid = AddLayer(M, "CalGrid", {"Capt", QStringLiteral("Cal\r\nPKTable=") + Full("Calibr"), "Width", "Width2", "Width3"});
    TMemTable &e = *Entries->Sem(), &g = *Grid->Sem();
    // The fixed seed repeats the same values and places from run to run, which keeps timings
    // comparable.
    std::mt19937 rnd(11);
    std::uniform_real_distribution<double> value(20, 60), x(-Width / 2.0, Width / 2.0), y(-Height / 2.0, Height / 2.0);
    for (int b = 0; b < Boards; ++b) {
      QString capt, cal;
      for (int r = 0; r < Rows; ++r) {
        // Entries are made before their board because its Cal cell needs their ids.
        const qint64 id = e.NextID();
        e.Add(id);
        e.Put(e.ColID("Field"), id, r % 2 ? QStringLiteral("ResFlow") : QStringLiteral("ResPress"), 0);
        e.Put(e.ColID("CalcRes"), id, QString::number(value(rnd), 'f', 1), 0);
        e.Put(e.ColID("NearVal"), id, QString::number(value(rnd), 'f', 1), 0);
        // Capt and Cal are parallel lists with one line per entry: the second line of both belongs
        // to r = 1.
        capt += QStringLiteral("Точка %1\r\n").arg(r + 1);
        cal += QString::number(id) + QStringLiteral("\r\n");
      }
      const qint64 id = Grid->NewGeom(TGeometry(TFPoint{x(rnd), y(rnd)}));
      g.Put(g.ColID("Capt"), id, capt, 0);
      g.Put(g.ColID("Cal"), id, cal, 0);
    }
  }
};

void BM_RedrawBoards(benchmark::State &State) {
  // Built at the first call, outside the timed loop and after main has made the application
  // object; later calls reuse it.
  static TBoards boards;
  QImage image(Width, Height, QImage::Format_ARGB32);
  int drawn = 0;
  for (auto _ : State) {
    TLgCanvas canvas(image);
    // All iterations share one image, so without this each redraw would land on top of the last.
    canvas.Clear(0);
    canvas.InvertY = true;
    // The view is centred on the origin like the random positions, x from -960 to 960, so no
    // board's point falls outside it.
    drawn += DrawCalibrationCallouts(boards.Grid, TFExtent{-Width / 2.0, -Height / 2.0, Width / 2.0, Height / 2.0},
                                     &canvas, boards.M) == 1;
  }
  // A redraw adds one only when the call returns 1, so a single failed redraw makes the totals
  // differ.
  if (drawn != State.iterations())
    State.SkipWithError("the boards were not drawn");
  State.counters["boards"] = Boards;
}
BENCHMARK(BM_RedrawBoards)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QGuiApplication>(argc, argv); }
