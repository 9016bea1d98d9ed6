#!/usr/bin/env bash
# Installs what is missing, builds and starts the program. Without a display
# it opens the sample network (or the project given) on a virtual display,
# runs the calculation, saves a picture of the window as
# build/rivelo-screenshot.png, prints its path and exits.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
"$here/deps.sh"
"$here/build.sh"
program="$root/build/src/Rivelo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

project="$(realpath "${1:-$root/res/samples/Net2.darOdizo}")"
picture="$root/build/rivelo-screenshot.png"
out="$root/build/rivelo-screenshot.out"
err="$root/build/rivelo-screenshot.err"
echo "Нет дисплея: программа открывает $project на виртуальном дисплее, выполняет \"Расчет\" и сохраняет снимок окна"
rm -f "$picture"
# The program takes the picture once the run has ended and quits, printing
# its caption, its layers, its main log, the run's status text and the
# number of records (src/main.cpp); the time limit only guards against a run
# that never ends.
code=0
env -u QT_QPA_PLATFORM RIVELO_SCREENSHOT="$picture" RIVELO_RUN=1 xvfb-run -a timeout 600 "$program" "$project" >"$out" 2>"$err" || code=$?
result="$(tail -n 2 "$out" | head -n 1)"
if [ "$code" -ne 0 ] || [ ! -s "$picture" ] || [ "$result" != "Расчет закончен" ]; then
  echo "Снимок рассчитанной сети не получен (код выхода $code, итог расчета: ${result:-нет})" >&2
  tail -n 20 "$out" "$err" >&2
  exit 1
fi
echo "$result"
echo "Снимок окна: $picture"
