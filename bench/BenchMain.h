#pragma once
// The one start-up of the benchmark programs that need a Qt application
// object. Those that draw get the offscreen platform, so they run without a
// display as the tests do.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <type_traits>

template <class TApp> int RunBenchmarks(int argc, char **argv) {
  if constexpr (!std::is_same_v<TApp, QCoreApplication>)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
