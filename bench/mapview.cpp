// The map view's redraw: a model from the water template with 100,000
// junctions on a grid and 100,000 pipes tied to them, drawn into a
// 1920 x 1080 picture. Each iteration moves the view (Pan by 40 pixels, back
// and forth) or changes the scale (SetScale by 1.25, in and out), then
// Generate redraws the changed layers and composes the finished image.
// Two views: the whole network on screen, and a district of it (about
// 2,000 objects of each kind in view).
#include "BenchMain.h"
#include "core/MappedLines.h"
#include "core/TextCodec.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Junctions = 100000;
constexpr int Columns = 316;  // junctions per row of the grid
constexpr double Spacing = 10; // map units between neighbours

QString Full(const char *Name) { return QStringLiteral("Model") + QChar(0x08) + QLatin1String(Name); }

// The model and its target picture, made once for every benchmark.
struct TScene {
  std::unique_ptr<TAlphaRender> Render = std::make_unique<TAlphaRender>(TAlphaRender::TRole::Temporary);
  QImage Target{1920, 1080, QImage::Format_ARGB32};

  TScene() {
    History->SetEnabled(false);
    QFile f(QStringLiteral(RIVELO_WATER_TEMPLATE));
    if (!f.open(QIODevice::ReadOnly))
      throw std::runtime_error("no water template");
    TAnsiList text;
    text.SetText(f.readAll());
    Render->ImportTabBase(text, QString());
    VGLayer *junc = Render->GetLayer(Full("Junction"));
    VGLayer *pipe = Render->GetLayer(Full("Pipe"));
    junc->Visible = true;
    pipe->Visible = true;
    std::vector<qint64> ids(Junctions);
    for (int i = 0; i < Junctions; ++i)
      ids[size_t(i)] = junc->NewGeom(TGeometry(TFPoint{(i % Columns) * Spacing, (i / Columns) * Spacing}));
    // A chain along each row, and a link down to the next row where the
    // chain breaks, until there are as many pipes as junctions.
    int pipes = 0;
    for (int i = 1; i < Junctions && pipes < Junctions; ++i)
      for (int from : {i - 1, i - Columns}) {
        if (from < 0 || (from == i - 1 && i % Columns == 0) || (from == i - Columns && i % 3 != 0))
          continue;
        TGeometry g(3, nullptr, 0);
        g.SetPointCnt(0);
        g.SetPartCnt(0);
        const TFPoint pts[] = {junc->FirstPoint(ids[size_t(from)]), junc->FirstPoint(ids[size_t(i)])};
        g.AddPart(pts, 2);
        const qint64 p = pipe->NewGeom(g);
        pipe->SetMaster(p, true, junc, ids[size_t(from)]);
        pipe->SetMaster(p, false, junc, ids[size_t(i)]);
        if (++pipes == Junctions)
          break;
      }
    Render->InvertY = true;
    Render->SetTarget(&Target);
    History->SetEnabled(true);
  }

  // The whole network, or a square of 40 x 40 junctions around its middle.
  void View(bool Whole) {
    Render->FullExtent();
    if (!Whole) {
      const TFPoint c{Columns * Spacing / 2, Junctions / Columns * Spacing / 2};
      Render->FitBounds({c.X - 20 * Spacing, c.Y - 20 * Spacing, c.X + 20 * Spacing, c.Y + 20 * Spacing}, true);
    }
    Render->Rebuild();
    Render->Generate();
  }
};

TScene &Scene() {
  static TScene scene;
  return scene;
}

void BM_Pan(benchmark::State &State) {
  TScene &s = Scene();
  s.View(State.range(0) != 0);
  int step = 40;
  for (auto _ : State) {
    s.Render->Pan(step, 0);
    s.Render->Generate();
    step = -step;
  }
  State.counters["objects"] = 2.0 * Junctions;
}

void BM_Zoom(benchmark::State &State) {
  TScene &s = Scene();
  s.View(State.range(0) != 0);
  double mult = 1.25;
  for (auto _ : State) {
    s.Render->SetScale(s.Render->Scale() * mult);
    s.Render->Generate();
    mult = 1 / mult;
  }
}

BENCHMARK(BM_Pan)->ArgName("whole")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom)->ArgName("whole")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QGuiApplication>(argc, argv); }
