#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang into build-fuzz/ (every
# library instrumented) and runs each harness over its corpus once; given a
# number of seconds, fuzzes each harness that long instead, from a copy of its
# corpus, and prints the number of runs. Exits non-zero on any finding. An
# input that takes more than 2 GB of memory or more than a minute is a
# finding too.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-0}
./scripts/clang-build.sh fuzz_targets
export QT_QPA_PLATFORM=offscreen
limits=(-rss_limit_mb=2048 -timeout=60)
status=0
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  corpus=fuzz/corpus/${name#fuzz_}
  # Inputs as large as the harness takes (the import takes whole networks).
  max_len=()
  [ "$name" = fuzz_inp_import ] && max_len=(-max_len=1048576)
  if [ "$seconds" -eq 0 ]; then
    # -runs=0: every input of the corpus once, nothing new.
    if ! "build-fuzz/fuzz/$name" -runs=0 "${limits[@]}" "${max_len[@]}" "$corpus" >"build-fuzz/$name.log" 2>&1; then
      echo "$name: finding on its corpus" >&2
      tail -30 "build-fuzz/$name.log" >&2
      status=1
    else
      echo "$name: corpus passes"
    fi
  else
    work=build-fuzz/corpus/${name#fuzz_}
    mkdir -p "$work"
    cp -n "$corpus"/* "$work"/ 2>/dev/null || true
    if ! "build-fuzz/fuzz/$name" -max_total_time="$seconds" "${limits[@]}" "${max_len[@]}" \
      -artifact_prefix="build-fuzz/$name-" "$work" >"build-fuzz/$name.log" 2>&1; then
      echo "$name: finding, see build-fuzz/$name.log" >&2
      status=1
    fi
    runs=$(grep -Eo 'Done [0-9]+ runs' "build-fuzz/$name.log" | tail -1 || true)
    echo "$name: ${runs:-no summary}"
  fi
done
exit $status
