#!/usr/bin/env bash
# Builds the test programs in build-fuzz/ (clang, address and
# undefined-behaviour sanitizers) and runs their tests there: a use of freed
# memory, an overflow or undefined arithmetic anywhere a test goes (a file
# read, a drawing, an import, a run, a chart, the polling thread's end) fails
# its test. Extra arguments go to ctest (e.g. -R <regex>).
set -euo pipefail
cd "$(dirname "$0")/.."
# Every program with its tests listed one by one (the polling program against
# a database server of its own runs under the ordinary build only).
programs=(core_tests engine_common_tests geo_tests map_tests inp_tests calc_tests tools_tests app_tests start_tests
  ui_tests ui_frames_tests water_engine_tests water_engine_allocation_tests sewage_engine_tests)
./scripts/clang-build.sh "${programs[@]}"
export QT_QPA_PLATFORM=offscreen
# Leaks are left out: the C++ runtime linked into the engine library keeps
# its pool for exceptions to the end, which the leak check reports (72 KB,
# once per program that ran the engine) as a failure of every such test.
# strndup is not checked: the X keyboard library hands it unterminated
# buffers with a length, which the check reads past (the windows started on
# Xvfb by the recovery tests).
export ASAN_OPTIONS=detect_leaks=0:intercept_strndup=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
labels=$(IFS='|'; echo "^(${programs[*]})\$")
# The random kills run dozens of sessions within two minutes, a budget an
# instrumented program does not keep; the recovery tests cover its road.
ctest --test-dir build-fuzz -L "$labels" -E '^RandomKills\.' --output-on-failure --parallel "${RIVELO_JOBS:-$(nproc)}" --timeout 600 "$@"
