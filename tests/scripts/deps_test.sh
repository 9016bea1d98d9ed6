#!/usr/bin/env bash
# Runs scripts/deps.sh with stand-ins for dpkg-query, apt-get, sudo and id on
# a PATH that holds nothing else (so nothing is installed and no real sudo is
# found) and checks the commands it runs: as root and as another user, with
# and without sudo, with nothing missing and with packages missing.
# Usage: deps_test.sh <scripts/deps.sh>
# The stand-ins' bodies are single-quoted: they expand when they run.
# shellcheck disable=SC2016
set -euo pipefail
deps=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The few real tools the script itself needs.
mkdir "$work/tools"
for tool in bash grep; do
  ln -s "$(command -v "$tool")" "$work/tools/$tool"
done

stand_in() { # name body
  printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$work/tools/$1"
  chmod +x "$work/tools/$1"
}
# Every stand-in writes its command line to $CALLS.
stand_in dpkg-query 'for p in $MISSING; do [ "$p" = "${!#}" ] && exit 1; done
echo -n "install ok installed"'
stand_in id '[ "$1" = -u ] || exit 2
echo "$FAKE_UID"'
stand_in apt-get 'echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >>"$CALLS"'
stand_in sudo 'echo "sudo $*" >>"$CALLS"
[ "$1" = -E ] && shift
exec "$@"'

failures=0
# case: name, uid, whether sudo exists, missing packages, expected exit
# status, expected calls (lines), a text the error output must hold (none
# when empty).
check() {
  local name=$1 uid=$2 sudo=$3 missing=$4 want_status=$5 want_calls=$6 want_err=$7
  local bin="$work/bin-$name"
  mkdir "$bin"
  for f in "$work"/tools/*; do
    [ "$sudo" = yes ] || [ "${f##*/}" != sudo ] || continue
    ln -s "$f" "$bin/${f##*/}"
  done
  local calls="$work/calls-$name" err="$work/err-$name" status=0
  : >"$calls"
  env -i PATH="$bin" CALLS="$calls" FAKE_UID="$uid" MISSING="$missing" \
    "$(command -v bash)" "$deps" >/dev/null 2>"$err" || status=$?
  local got_calls
  got_calls=$(cat "$calls")
  local err_ok=yes
  if [ -z "$want_err" ]; then
    [ ! -s "$err" ] || err_ok=no
  else
    grep -qF -- "$want_err" "$err" || err_ok=no
  fi
  if [ "$status" -ne "$want_status" ] || [ "$got_calls" != "$want_calls" ] || [ "$err_ok" = no ]; then
    echo "FAIL $name: exit status $status (expected $want_status)"
    echo "  calls:"; sed 's/^/    /' "$calls"
    echo "  expected calls:"; printf '%s\n' "$want_calls" | sed 's/^/    /'
    echo "  error output (expected: ${want_err:-none}):"; sed 's/^/    /' "$err"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

check root-nothing-missing 0 no "" 0 "" ""
check root-missing 0 no "ccache libgtest-dev" 0 \
  "apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get install -y -qq --no-install-recommends ccache libgtest-dev (DEBIAN_FRONTEND=noninteractive)" ""
check root-missing-with-sudo 0 yes "xvfb" 0 \
  "apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get install -y -qq --no-install-recommends xvfb (DEBIAN_FRONTEND=noninteractive)" ""
check user-nothing-missing 1000 no "" 0 "" ""
check user-missing-with-sudo 1000 yes "cmake xvfb" 0 \
  "sudo -E apt-get update -qq
apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
sudo -E apt-get install -y -qq --no-install-recommends cmake xvfb
apt-get install -y -qq --no-install-recommends cmake xvfb (DEBIAN_FRONTEND=noninteractive)" ""
check user-missing-without-sudo 1000 no "cmake xvfb" 1 "" \
  "Установите их от имени root (apt-get install cmake xvfb) или установите sudo."

((failures == 0)) || exit 1
echo "every case ran the expected commands"
