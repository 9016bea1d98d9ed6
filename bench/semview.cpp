// Attribute-table editor speed over 200,000 rows and 10 columns, one of them
// calculated, in a 1920 x 1080 window: one repaint after scrolling a page (to
// the grabbed image), a header click sorting a numeric column, and Init.
#include "BenchMain.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "ui/frames/SemView.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 200000;

struct TLayer {
  VGLayer L{QStringLiteral("Big=Большой"), 1};
  TLayer() {
    // The name has to match Method= of the calculated column below. Its text is built from the row
    // ID, and the fill loop stores nothing for that column.
    TMemTable::Getters().Register(QStringLiteral("BenchCalc"), [](TMemTable *, const QString &, qint64 ID, int) {
      return QStringLiteral("Объект %1").arg(ID);
    });
    TMemTable &t = *L.Sem();
    // Odd columns get type F and even ones type C, so column 1 is numeric.
    for (int c = 1; c <= 9; ++c)
      t.SetWidth(t.AddCol(QStringLiteral("C%1=Столбец %1\rType=%2").arg(c).arg(c % 2 ? QStringLiteral("F")
                                                                                         : QStringLiteral("C"))),
                 150);
    t.SetWidth(t.AddCol(QStringLiteral("Calc=Расчётный\r\nMethod=BenchCalc")), 150);
    for (int i = 0; i < Rows; ++i) {
      const qint64 id = L.NewGeom(TGeometry(TFPoint{double(i), double(i)}));
      // The product modulo 10007 scatters the numbers: rows 1 and 2 get 7919.5 and 5831.5. Each
      // value recurs about 20 times, so a sort meets ties. At 200,000 rows the product still fits
      // an int; beyond about 271,000 it would overflow.
      for (int c = 1; c <= 9; ++c)
        t.Put(c, id, c % 2 ? QString::number((i * 7919) % 10007) + QStringLiteral(".5") : QStringLiteral("текст %1").arg(i),
              0);
    }
  }
};

// Built on the first call and shared by all benchmarks of the process, so filling the rows is paid
// once.
TLayer &Data() {
  static TLayer d;
  return d;
}

struct TWindow {
  QPointer<TfmSemView> W = new TfmSemView;
  TWindow() {
    W->resize(1920, 1080);
    W->Init(&Data().L, true, nullptr);
  }
  // The QPointer turns null if the widget is destroyed elsewhere, and deleting null does nothing.
  ~TWindow() { delete W.data(); }
};

void BM_RepaintAfterPageScroll(benchmark::State &state) {
  TWindow w;
  QScrollBar *bar = w.W->StringGrid->verticalScrollBar();
  for (auto _ : state) {
    // Wraps near the end: with a maximum of 1000 and a page of 40, 980 goes to 20. The rows must
    // overflow the window, as a maximum of 0 would divide by zero.
    bar->setValue((bar->value() + bar->pageStep()) % bar->maximum());
    benchmark::DoNotOptimize(w.W->StringGrid->viewport()->grab());
  }
}
BENCHMARK(BM_RepaintAfterPageScroll)->Unit(benchmark::kMillisecond);

// One window serves all iterations, so each click starts from the state the previous one left.
void BM_HeaderSortNumeric(benchmark::State &state) {
  TWindow w;
  for (auto _ : state)
    w.W->HeaderClick(1);
}
BENCHMARK(BM_HeaderSortNumeric)->Unit(benchmark::kMillisecond);

// The constructor has already called Init once, so the loop times repeated calls on a filled
// window.
void BM_Init(benchmark::State &state) {
  TWindow w;
  for (auto _ : state)
    w.W->Init(&Data().L, true, nullptr);
}
BENCHMARK(BM_Init)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QApplication>(argc, argv); }
