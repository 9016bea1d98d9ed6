// Demand from addresses on a model of 100,000 junctions:
//  - ReplaceDemandFromAddresses with 100,000 address objects, as one undo
//    step: every junction on a grid of pipes serves one address, a third of
//    the addresses are written differently from the junction's and a tenth
//    match none, so all three passes work;
//  - the demand window's list over 300,000 demand lines (three per
//    junction): filling it as the window opens, and sorting it by volume.
#include "BenchMain.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/DemandFormCore.h"
#include "tools/DemandLines.h"
#include "tools/ParamDialog.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int Side = 317;      // junctions per side: about 100,000
constexpr double Spacing = 10; // metres between neighbouring junctions

QString LayerName(const char *Group, const char *Name, const char *Caption) {
  return QLatin1String(Group) + QChar(0x08) + QLatin1String(Name) + QLatin1Char('=') + QString::fromUtf8(Caption);
}

TGeometry Line(TFPoint A, TFPoint B) {
  const TFPoint pts[2] = {A, B};
  return TGeometry(3, nullptr, 0, pts, 2);
}

QString Street(int I) { return QStringLiteral("г Самара, ул Улица %1, д %2").arg(I / 50).arg(I % 50 + 1); }

struct TDemandModel {
  TAlphaRender Render{TAlphaRender::TRole::Temporary};
  VGLayer *Junctions = nullptr, *Pipes = nullptr, *Patterns = nullptr, *Addresses = nullptr;

  TDemandModel() {
    History->SetEnabled(false);
    Render.LoadGroups({QStringLiteral("Model=Модель"), QStringLiteral("Table=Таблицы"),
                       QStringLiteral("Background=Подложка")});
    Render.ModelType = QStringLiteral("Water");
    Junctions = new VGLayer(LayerName("Model", "Junction", "Узлы"), 1);
    Pipes = new VGLayer(LayerName("Model", "Pipe", "Трубы"), 3);
    Patterns = new VGLayer(LayerName("Table", "DPattern", "Графики"), 0);
    Addresses = new VGLayer(LayerName("Background", "Addr", "Абоненты"), 1);
    for (VGLayer *l : {Junctions, Pipes, Patterns, Addresses}) {
      l->Sem()->SetNextIDPtr(Render.NextIDPtr());
      Render.Add(l);
    }
    for (const char *c : {"Name", "Pattern", "Demand", "Addr"})
      Junctions->Sem()->AddCol(QLatin1String(c));
    Patterns->Sem()->AddCol(QStringLiteral("Name"));
    for (const char *c : {"DaData", "Vol"})
      Addresses->Sem()->AddCol(QLatin1String(c));
    for (int p = 1; p <= 3; ++p) {
      Patterns->Sem()->Add(p);
      Patterns->Sem()->Put(1, p, QStringLiteral("График %1").arg(p), 0);
    }
    std::vector<qint64> nodes;
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x < Side; ++x) {
        const int i = int(nodes.size());
        const qint64 id = Junctions->NewGeom(TGeometry(TFPoint{x * Spacing, y * Spacing}));
        nodes.push_back(id);
        TMemTable &s = *Junctions->Sem();
        s.Put(1, id, QStringLiteral("J%1").arg(i), 0);
        s.Put(2, id, QStringLiteral("1\r\n2\r\n3\r\n"), 0);
        s.Put(3, id, QStringLiteral("%1\r\n%2\r\n%3\r\n").arg(i % 97).arg(i % 13 + 0.5).arg(i % 7 * 2), 0);
        s.Put(4, id, Street(i), 0);
        // The address object: most at the junction's own address, some
        // spelled otherwise, some matching nothing (then found by place).
        const qint64 a = Addresses->NewGeom(TGeometry(TFPoint{x * Spacing + 3, y * Spacing + 4}));
        const QString daData = i % 10 == 0   ? QStringLiteral("пос Неизвестный %1").arg(i)
                               : i % 3 == 0 ? Street(i).remove(QLatin1Char(',')).remove(QStringLiteral("г "))
                                            : Street(i);
        Addresses->Sem()->Put(1, a, daData, 0);
        Addresses->Sem()->Put(2, a, QString::number(i % 40 + 1), 0);
      }
    // Pipes along the rows and down the first column: most junctions are
    // passed through, the row ends are dead ends.
    auto pipe = [&](int A, int B) {
      const qint64 id = Pipes->NewGeom(Line(Junctions->FirstPoint(nodes[size_t(A)]),
                                            Junctions->FirstPoint(nodes[size_t(B)])));
      Pipes->SetMaster(id, true, Junctions, nodes[size_t(A)]);
      Pipes->SetMaster(id, false, Junctions, nodes[size_t(B)]);
    };
    for (int y = 0; y < Side; ++y)
      for (int x = 0; x + 1 < Side; ++x)
        pipe(y * Side + x, y * Side + x + 1);
    for (int y = 0; y + 1 < Side; ++y)
      pipe(y * Side, (y + 1) * Side);
    // The map has searched the junctions before a user runs a command: the
    // layer's extent index is built once here, not inside the first run.
    double dist = 0;
    Junctions->FindNearest(TGeometry(TFPoint{0, 0}), Spacing, dist, TExclusion());
    for (VGLayer *l : {Junctions, Pipes, Patterns, Addresses}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
    History->SetEnabled(true);
  }
};

TDemandModel &Model() {
  static TDemandModel m;
  return m;
}

void BM_ReplaceDemandFromAddresses(benchmark::State &State) {
  TDemandModel &m = Model();
  m.Render.CurrentLayer = m.Addresses;
  ParamDialog() = [](const TParamRequest &, TStringList &Result) {
    Result.Add(QStringLiteral("LUValue=2"));
    return true;
  };
  History->Clear();
  for (auto _ : State) {
    {
      TUndoTransaction step(QStringLiteral("Заменить потребление"));
      benchmark::DoNotOptimize(ReplaceDemandFromAddresses(m.Render));
    }
    State.PauseTiming();
    History->Undo();
    History->Clear();
    State.ResumeTiming();
  }
  ParamDialog() = nullptr;
  m.Render.CurrentLayer = nullptr;
  State.counters["junctions"] = double(m.Junctions->Sem()->Count());
  State.counters["addresses"] = double(m.Addresses->Sem()->Count());
}
BENCHMARK(BM_ReplaceDemandFromAddresses)->Unit(benchmark::kMillisecond);

void BM_DemandWindowFillAndSort(benchmark::State &State) {
  TDemandModel &m = Model();
  for (auto _ : State) {
    TDemandFormCore core;
    if (!core.Bind(m.Render))
      State.SkipWithError("no demand columns");
    core.Fill();
    core.SortBy(3);
    State.counters["rows"] = double(core.RowCount());
  }
}
BENCHMARK(BM_DemandWindowFillAndSort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QGuiApplication>(argc, argv); }
