// The layer tree and the object search over a model of 200 layers holding the
// project benchmark's 100,000 junctions and 100,000 pipes: rebuilding the tree
// (with the tree grid's visible rows and one paint), and a search for a text
// found in no value of the ten columns of either large layer.
#include "BenchMain.h"
#include "BenchProject.h"

#include "app/ObjectSearch.h"
#include "core/MappedLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/frames/FrameLayerList.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int Layers = 200;

struct TModel {
  TAlphaRender M;
  TModel() {
    const QString path = QDir::tempPath() + QStringLiteral("/rivelo_bench_layertree.darOdizo");
    BenchProject::WriteProject(path);
    TAnsiList text;
    text.LoadFromFile(path);
    const QString error = M.ImportTabBase(text, QDir::tempPath() + QLatin1Char('/'));
    if (!error.isEmpty())
      qFatal("%s", qPrintable(error));
    // The other layers are small tables of the background.
    for (int i = 0; M.LayerCount() < Layers; ++i) {
      auto *l = new VGLayer(QStringLiteral("Background") + BenchProject::Sep + QStringLiteral("L%1=Слой %1").arg(i), -1);
      l->Sem()->SetNextIDPtr(M.NextIDPtr());
      l->Sem()->AddCol(QStringLiteral("Name"));
      for (int r = 0; r < 10; ++r)
        l->Sem()->Put(1, l->Sem()->Add(l->Sem()->NextID()), QStringLiteral("Объект %1").arg(r), 0);
      l->Visible = true;
      if (!M.Add(l))
        qFatal("layer not added");
    }
    // Every layer is shown, so the search reads every table.
    for (int g = 0; g < M.GroupCount(-1); ++g)
      for (int j = 0; j < M.GroupCount(g); ++j) {
        VGLayerBase *l = M.GetHierarhyLayer(g, j);
        l->Visible = true;
        if (auto *v = dynamic_cast<VGLayer *>(l))
          Rows += v->Sem()->Count();
      }
  }
  qint64 Rows = 0;
};

TModel &Model() {
  static TModel m;
  return m;
}

void BM_SyncToRender(benchmark::State &state) {
  TModel &m = Model();
  TfrmLayerList f;
  f.resize(300, 1000);
  f.Init();
  for (auto _ : state)
    f.SyncToRender(&m.M);
  state.counters["layers"] = m.M.LayerCount();
}
BENCHMARK(BM_SyncToRender)->Unit(benchmark::kMillisecond);

void BM_SearchFoundNowhere(benchmark::State &state) {
  TModel &m = Model();
  for (auto _ : state) {
    const std::vector<TSearchHit> hits = SearchObjects(m.M, QStringLiteral("нигде нет"));
    if (!hits.empty())
      state.SkipWithError("the text was found");
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["rows"] = double(m.Rows);
}
BENCHMARK(BM_SearchFoundNowhere)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QApplication>(argc, argv); }
