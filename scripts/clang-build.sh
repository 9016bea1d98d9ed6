#!/usr/bin/env bash
# Configures build-fuzz/ with clang, every library built with the address and
# undefined-behaviour sanitizers and libFuzzer's coverage, and builds the
# targets given. The fuzz harnesses and the sanitized test programs share
# this one folder, so the libraries are compiled once for both.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DRIVELO_FUZZ=ON -DRIVELO_TESTS=ON -DRIVELO_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$@" --parallel "${RIVELO_JOBS:-$(nproc)}"
