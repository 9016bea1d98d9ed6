// Property tree speed: showing one object of a 100,000-row junction layer
// through a 60-line structure table (ten headings of five fields each),
// with BeforeInit, InitStruct and one paint of the frame at 400 x 1000, as a
// click on the map or in the layer tree does.
#include "BenchMain.h"
#include "core/TreeModel.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "ui/TreeGrid.h"
#include "ui/frames/FrameTreePropEdit.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 100000;
constexpr int Columns = 10;

struct TModel {
  VGLayer Junctions{QStringLiteral("Model\bJunction=Узлы"), 1};
  VGLayer Editor{QStringLiteral("Edit\bJunction=Редактор узла"), -1};
  TModel() {
    TMemTable &t = *Junctions.Sem();
    for (int c = 1; c <= Columns; ++c)
      t.AddCol(QStringLiteral("C%1=Столбец %1\r\nType=%2").arg(c).arg(c % 2 ? QStringLiteral("F") : QStringLiteral("C")));
    for (int i = 0; i < Rows; ++i) {
      const qint64 id = Junctions.NewGeom(TGeometry(TFPoint{double(i), double(i)}));
      for (int c = 1; c <= Columns; ++c)
        t.Put(c, id, c % 2 ? QString::number(i % 997) + QStringLiteral(".25") : QStringLiteral("узел %1").arg(i), 0);
    }
    TMemTable &s = *Editor.Sem();
    for (const char *c : {"Field", "Field2", "Parent", "Group", "Required", "Hint", "EditMethod"})
      s.AddCol(QLatin1String(c));
    // Ten headings, each with five fields below it (one naming no column).
    for (int h = 0; h < 10; ++h) {
      const qint64 head = s.Add(h * 10 + 1);
      s.Put(6, head, QStringLiteral("Раздел %1").arg(h), 0);
      for (int k = 1; k <= 5; ++k) {
        const qint64 id = s.Add(h * 10 + 1 + k);
        s.Put(1, id, k == 5 ? QStringLiteral("Nope") : QStringLiteral("C%1").arg((h + k) % Columns + 1), 0);
        s.Put(3, id, QString::number(head), 0);
        s.Put(6, id, QStringLiteral("Подсказка %1").arg(id), 0);
      }
    }
  }
};

// InitStruct ends with the rebuild of the view, which paints it once. With
// Expanded the headings are opened and painted again, all 60 lines shown.
void ShowObjects(benchmark::State &state, bool Expanded) {
  static TModel m;
  TfrmTreePropEdit f;
  f.resize(400, 1000);
  f.Init();
  f.OnGetText = [](const QString &F, VGLayer *L) {
    const int c = L->Sem()->ColID(F);
    return c > 0 ? L->Sem()->Get(c, L->CurrentID, -1) : QString();
  };
  f.show();
  qint64 at = 0;
  for (auto _ : state) {
    m.Junctions.CurrentID = m.Junctions.Sem()->GetKey(int(at++ * 7919 % Rows));
    f.BeforeInit();
    f.InitStruct(m.Editor.Sem(), &m.Junctions, nullptr, nullptr);
    if (Expanded) {
      f.TreeView->RootNode()->ExpandAll();
      f.TreeView->RebuildView();
    }
  }
}
void BM_ShowObject(benchmark::State &state) { ShowObjects(state, false); }
void BM_ShowObjectExpanded(benchmark::State &state) { ShowObjects(state, true); }
BENCHMARK(BM_ShowObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowObjectExpanded)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QApplication>(argc, argv); }
