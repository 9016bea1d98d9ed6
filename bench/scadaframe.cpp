// The device series frame over one year of one-minute values (525,600
// points) in a 1920 x 1080 window: Init from the cache, Init followed by one
// paint, and the hint lookup of a mouse move.
#include "BenchMain.h"
#include "calc/DataManager.h"
#include "core/AttributeTable.h"
#include "ui/frames/MeasuredChartFrame.h"

#include <QApplication>
#include <QChartView>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// 365 days of 1,440 minutes. 2024 has 366, so the series stops before day 45657, the last day of
// the year.
constexpr int Minutes = 525600;
constexpr double FirstDay = 45292;  // 1 January 2024

// Dir and Table are declared before DM, so they are destroyed after it.
struct TStore {
  QTemporaryDir Dir;
  TMemTable Table;
  TDataManager DM;
  TStore() {
    for (const char *c : {"TableName", "TimeFld", "ValFld", "Filter", "DTFormat", "UDL", "Mult", "Delta", "LimitMin",
                          "LimitMax", "DeltaDev", "Time\r\nMultyRow=True", "DevValue\r\nMultyRow=True", "Ref", "Field"})
      Table.AddCol(QString::fromLatin1(c));
    Table.Add(100);
    Table.Put(Table.ColID(QStringLiteral("UDL")), 100, QStringLiteral("absent.udl"), -1);
    const QString mask = Dir.filePath(QStringLiteral("p"));
    // One record is 16 bytes, a time and a value as little-endian doubles. The buffer starts
    // uninitialised, so the loop has to fill both halves of every record.
    QByteArray b(Minutes * 16, Qt::Uninitialized);
    for (int i = 0; i < Minutes; ++i) {
      // Dividing by 1440.0 keeps the fraction of the day: i = 720 gives 45292.5, noon of the first
      // day.
      qToLittleEndian(FirstDay + i / 1440.0, b.data() + i * 16);
      // A slow wave with a sawtooth of 0 to 6 on top, so values stay between 30 and 76 and
      // neighbouring points differ.
      qToLittleEndian(50 + 20 * std::sin(i / 300.0) + (i % 7), b.data() + i * 16 + 8);
    }
    // The number in the suffix is the ID of the row added above.
    QFile f(mask + QStringLiteral(".SCADA100"));
    f.open(QIODevice::WriteOnly);
    f.write(b);
    f.close();
    DM.Init(&Table, mask);
  }
};

TStore &Store() {
  static TStore s;
  return s;
}

struct TWindow {
  TfrmSCADA F;
  TWindow() {
    Store();  // the cache is written outside the timing
    F.resize(1920, 1080);
    F.show();
  }
  // 366 days reach past the last point, so the whole series falls inside the range.
  void Init() { F.Init(&Store().DM, 0, FirstDay, FirstDay + 366); }
};

void BM_Init(benchmark::State &state) {
  TWindow w;
  for (auto _ : state) w.Init();
  state.counters["points"] = double(w.F.Points().Count());
}
BENCHMARK(BM_Init)->Unit(benchmark::kMillisecond);

void BM_InitAndPaint(benchmark::State &state) {
  TWindow w;
  for (auto _ : state) {
    w.Init();
    // Grabbing renders the chart at once, without waiting for the event loop.
    benchmark::DoNotOptimize(w.F.Chart->grab());
  }
}
BENCHMARK(BM_InitAndPaint)->Unit(benchmark::kMillisecond);

void BM_Hint(benchmark::State &state) {
  TWindow w;
  w.Init();
  // Taken after Init, which sets the range shown.
  const QPoint p = w.F.ToPixel(FirstDay + 200, 50).toPoint();
  int x = 0;
  for (auto _ : state) {
    w.F.ChartMouseMove(p + QPoint(x, 0));
    // Offsets run from 0 to 49 and start again, so successive moves land on different pixels.
    x = (x + 1) % 50;
  }
}
BENCHMARK(BM_Hint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return RunBenchmarks<QApplication>(argc, argv); }
