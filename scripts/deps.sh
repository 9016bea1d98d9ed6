#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite qt6-translations-l10n
  libqt6sql6-psql libqt6sql6-odbc postgresql unixodbc odbc-postgresql
  libpq-dev libsqlite3-dev unixodbc-dev
  libgtest-dev libgmock-dev libbenchmark-dev qtkeychain-qt6-dev
  zlib1g-dev libssl-dev libeigen3-dev libjpeg62-turbo-dev openssl python3
  xvfb xauth fonts-dejavu-core
  gdal-bin proj-bin
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

# Root installs directly (a container often has no sudo); anyone else needs sudo.
run=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    run=(sudo -E)
  else
    echo "Не хватает пакетов: ${missing[*]}" >&2
    echo "Установите их от имени root (apt-get install ${missing[*]}) или установите sudo." >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
