#!/usr/bin/env bash
# Installs what is missing, builds and starts the program (under a virtual
# display when there is none).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/deps.sh"
"$here/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$here/../build/src/Rivelo" "$@"
fi
exec "$here/../build/src/Rivelo" "$@"
