#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite; exits
# non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/deps.sh"
"$here/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$here/../build" --output-on-failure --parallel "$(nproc)" --timeout 600
# The fuzz harnesses, built with clang, each over its corpus once.
"$here/fuzz.sh"
# Every test program again in that clang build, under the
# address and undefined-behaviour sanitizers.
"$here/sanitized-tests.sh"
