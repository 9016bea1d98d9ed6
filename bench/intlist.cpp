// Id list: adding and looking up N distinct ids in a sorted and in a hashed
// list. Ids are spread over the 64-bit range (not equal to their positions),
// so lookups go through the binary search or the 1024 fixed buckets and show
// how each grows with N.
#include "core/IdList.h"
#include "core/IdSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<qint64> DistinctKeys(int n) {
  std::mt19937_64 gen(12345);
  std::vector<qint64> keys(static_cast<size_t>(n));
  for (qint64 &k : keys)
    k = static_cast<qint64>(gen() >> 1) | 0x100000; // never a small position
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::vector<qint64> Shuffled(std::vector<qint64> keys) {
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(777));
  return keys;
}

// Fills a sorted list in ascending order (the order ids are made in).
void SortedAdd(benchmark::State &state) {
  const auto keys = DistinctKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TIntList l;
    l.SetSorted(true);
    for (qint64 k : keys)
      l.Add(k, k);
    benchmark::DoNotOptimize(l.Count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void HashedAdd(benchmark::State &state) {
  const auto keys = Shuffled(DistinctKeys(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    TIntList l;
    l.SetKeyHashed(true);
    for (qint64 k : keys)
      l.Add(k, k);
    benchmark::DoNotOptimize(l.Count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

// Looks every id up once, in random order.
void IndexOf(benchmark::State &state, bool hashed) {
  const auto keys = DistinctKeys(static_cast<int>(state.range(0)));
  TIntList l;
  hashed ? l.SetKeyHashed(true) : l.SetSorted(true);
  for (qint64 k : hashed ? Shuffled(keys) : keys)
    l.Add(k, k);
  const auto lookups = Shuffled(keys);
  for (auto _ : state) {
    int64_t found = 0;
    for (qint64 k : lookups)
      found += l.IndexOf(k) >= 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookups.size()));
}

void SortedIndexOf(benchmark::State &state) { IndexOf(state, false); }
void HashedIndexOf(benchmark::State &state) { IndexOf(state, true); }

// Deletes every id of an id set in random order, as deleting a whole
// selection of a layer does (the last row fills each freed position).
void TagDelete(benchmark::State &state) {
  const auto keys = DistinctKeys(static_cast<int>(state.range(0)));
  const auto order = Shuffled(keys);
  for (auto _ : state) {
    state.PauseTiming();
    TTag t;
    for (qint64 k : keys)
      t.Add(k);
    state.ResumeTiming();
    for (qint64 k : order)
      t.Del(k);
    benchmark::DoNotOptimize(t.Count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

} // namespace

BENCHMARK(SortedAdd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(HashedAdd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortedIndexOf)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(HashedIndexOf)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(TagDelete)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
