// Attribute table: a table of 200,000 rows and 10 columns filled cell by cell
// with AddStr (the way table text and imports fill it), then 200,000 reads and
// 200,000 writes at random rows. The values look like a model's: names, real
// numbers and integers. Peak memory is the process's resident peak (run one
// benchmark per process to read it for that benchmark alone).
#include "core/AttributeTable.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>
#include <vector>

namespace {

constexpr int Rows = 200000;
constexpr int Cols = 10;

const char *const Definitions[Cols] = {
    "Name=Имя",           "Node1=Начало\r\nType=N", "Node2=Конец\r\nType=N", "Length=Длина\r\nType=FLOAT",
    "Diam=Диаметр\r\nType=FLOAT", "Rough=Шероховатость\r\nType=FLOAT", "Material=Материал", "Year=Год\r\nType=N",
    "Flow=Расход\r\nType=FLOAT", "Note=Примечание"};

QString Value(int Row, int Col) {
  switch (Col) {
  case 0: return QStringLiteral("Труба %1").arg(Row);
  case 1: return QString::number(Row);
  case 2: return QString::number(Row + 1);
  case 6: return Row % 3 ? QStringLiteral("Сталь") : QStringLiteral("Полиэтилен");
  case 7: return QString::number(1950 + Row % 70);
  case 9: return Row % 10 ? QString() : QStringLiteral("проверить");
  default: return QString::number(Row * 0.37 + Col, 'f', 3);
  }
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Texts of the first PoolRows rows, reused cyclically, so that making them is
// not timed and does not weigh on the memory figure.
constexpr int PoolRows = 4096;

const std::vector<QString> &Pool() {
  static const std::vector<QString> pool = [] {
    std::vector<QString> p;
    for (int row = 0; row < PoolRows; ++row)
      for (int col = 0; col < Cols; ++col)
        p.push_back(Value(row, col));
    return p;
  }();
  return pool;
}

const QString &PoolValue(int Row, int Col) { return Pool()[size_t(Row % PoolRows) * Cols + size_t(Col)]; }

void Fill(TMemTable &T) {
  for (const char *d : Definitions)
    T.AddCol(QString::fromUtf8(d));
  for (int row = 0; row < Rows; ++row)
    for (int col = 0; col < Cols; ++col)
      T.AddStr(col + 1, PoolValue(row, col));
}

void FillByAddStr(benchmark::State &state) {
  Pool();
  for (auto _ : state) {
    TMemTable t;
    Fill(t);
    benchmark::DoNotOptimize(t.Count());
  }
  state.SetItemsProcessed(state.iterations() * Rows * Cols);
  state.counters["peak_MB"] = PeakMegabytes();
}

void GetAndPut(benchmark::State &state) {
  TMemTable t;
  Fill(t);
  std::mt19937 random(99);
  std::vector<qint64> ids(Rows);
  std::vector<int> cols(Rows);
  for (int i = 0; i < Rows; ++i) {
    ids[size_t(i)] = t.GetKey(int(random() % Rows));
    cols[size_t(i)] = int(random() % Cols) + 1;
  }
  for (auto _ : state) {
    qint64 length = 0;
    for (int i = 0; i < Rows; ++i)
      length += t.Get(cols[size_t(i)], ids[size_t(i)], -1).size();
    for (int i = 0; i < Rows; ++i)
      t.Put(cols[size_t(i)], ids[size_t(i)], PoolValue(i + 7, cols[size_t(i)] - 1), 0);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * Rows * 2);
  state.counters["peak_MB"] = PeakMegabytes();
}

// Grouping of the filled table by a column of distinct names (column 1) and by
// one of two materials (column 7), after a share of rows were deleted and
// added again so that the ids no longer follow the row order.
void GroupBy(benchmark::State &state) {
  TMemTable t;
  Fill(t);
  std::mt19937 random(7);
  for (int i = 0; i < Rows / 10; ++i) {
    t.DelRow(t.GetKey(int(random() % unsigned(t.Count()))), -1, -1, false);
    for (int col = 0; col < Cols; ++col)
      t.AddStr(col + 1, PoolValue(i, col));
  }
  for (int pos = 0; pos < t.Count(); ++pos)
    t.Put(1, t.GetKey(pos), QString::number(pos), 0);
  const QString field = QString::fromUtf8(Definitions[state.range(0) - 1]);
  for (auto _ : state)
    benchmark::DoNotOptimize(t.GroupBy(field));
  state.counters["groups"] = t.GroupCount(-1);
}

// Checked deletions: 2,000 rows of a table are deleted with the foreign-key
// check while a linked number column of 200,000 rows refers to other rows of
// it, so that every check looks through the column and finds nothing. With
// Arg 1 one cell of the referencing column holds two lines, so that single
// lines of multi-line texts must be looked at as well.
void CheckedDeletions(benchmark::State &state) {
  constexpr int Deleted = 2000;
  constexpr qint64 FirstReferred = 1000000;
  constexpr int Referred = 1000;
  TMemTable master;
  master.Name = QStringLiteral("Узлы");
  for (qint64 id = 0; id < Referred; ++id)
    master.Add(FirstReferred + id);
  TMemTable detail;
  detail.Name = QStringLiteral("Трубы");
  detail.AddCol(QStringLiteral("Node=Узел\r\nType=N"));
  for (int row = 0; row < Rows; ++row)
    detail.AddStr(1, QString::number(FirstReferred + row % Referred));
  if (state.range(0) == 1)
    detail.Put(1, detail.GetKey(0), QStringLiteral("%1\r\n%2").arg(FirstReferred).arg(FirstReferred + 1), 0);
  detail.AddPK(1, &master);
  for (auto _ : state) {
    state.PauseTiming();
    for (qint64 id = 1; id <= Deleted; ++id)
      master.Add(id);
    state.ResumeTiming();
    for (qint64 id = 1; id <= Deleted; ++id)
      master.DelRow(id, -1, -1, true);
  }
  state.SetItemsProcessed(state.iterations() * Deleted);
}

} // namespace

BENCHMARK(CheckedDeletions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GroupBy)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FillByAddStr)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GetAndPut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
