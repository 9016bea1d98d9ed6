#!/usr/bin/env bash
# Fails when a source includes what its folder may not see:
# - a library in src/<dir> includes only its own folder and the folders below
#   it in the order core < geo < map < inp < calc < tools < app < ui;
# - widget headers appear only in src/ui and in the program's src/main.cpp;
# - an engine (engines/<name>) includes no Qt at all and nothing outside its
#   own folder but engines/common, what the engines share (which itself
#   includes nothing outside its own folder).
# Usage: include_direction.sh <repository> <Qt include root>
# (the Qt include root is the folder holding QtCore/, QtWidgets/, ...).
set -uo pipefail

order=(core geo map inp calc tools app ui)
repo=$(cd "$1" && pwd) || exit 2
qt_root=$2

if [ ! -d "$qt_root/QtWidgets" ]; then
  echo "no QtWidgets headers under $qt_root" >&2
  exit 2
fi
declare -A widget_header=()
for f in "$qt_root"/QtWidgets/*; do
  widget_header[${f##*/}]=1
done

declare -A level=()
for i in "${!order[@]}"; do
  level[${order[$i]}]=$i
done
order_text=${order[*]}
order_text=${order_text// / < }

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

is_widget_header() {
  [[ $1 =~ ^QtWidgets(/|$) ]] || [ -n "${widget_header[$1]:-}" ]
}

is_qt_header() {
  [[ $1 =~ ^Qt[A-Za-z]*(/|$) ]] && return 0
  [[ $1 =~ ^Q[A-Za-z0-9_]*$ ]] && return 0
  [[ $1 =~ ^q[a-z0-9_]*\.h$ ]] && compgen -G "$qt_root/Qt*/$1" >/dev/null
}

# Sets target to the repository path an include names, as the compiler
# finds it: relative to the including file when such a file exists there,
# else under src/ for a path that starts with one of its folders; "." and
# ".." are resolved, so that "core/../map/X.h" names src/map/X.h. Empty for a
# header found elsewhere (Qt, the standard library, another package).
resolve() { # file kind path
  local dir=${1%/*}
  target=''
  if [ "$2" = '"' ] && [ -e "$dir/$3" ]; then
    target=$dir/$3
  elif [[ $3 == */* ]] && [ -d "$repo/src/${3%%/*}" ]; then
    target=$repo/src/$3
  else
    return
  fi
  if [[ $target == *..* || $target == */./* ]]; then
    target=$(realpath -m "$target")
  fi
  target=${target#"$repo"/}
}

for dir in "$repo"/src/*/; do
  dir=${dir%/}
  dir=${dir##*/}
  [ -n "${level[$dir]:-}" ] || fault "src/$dir: a folder missing from the order $order_text in tests/scripts/include_direction.sh"
done

include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'
while IFS=: read -r file number line; do
  [[ $line =~ $include_line ]] || continue
  kind=${BASH_REMATCH[1]}
  path=${BASH_REMATCH[2]}
  shown="$kind$path${kind/</>}"
  rel=${file#"$repo"/}
  resolve "$file" "$kind" "$path"

  case $rel in
    engines/*/*)
      engine=${rel#engines/}
      engine=${engine%%/*}
      if is_qt_header "$path"; then
        fault "$rel:$number: an engine includes no Qt: $shown"
      elif [ -n "$target" ] && [ "$engine" = common ] && [[ $target != engines/common/* ]]; then
        fault "$rel:$number: engines/common includes nothing outside its own folder: $shown"
      elif [ -n "$target" ] && [[ $target != engines/$engine/* && $target != engines/common/* ]]; then
        fault "$rel:$number: an engine includes nothing outside engines/$engine and engines/common: $shown"
      fi
      ;;
    src/main.cpp) ;;
    src/*/*)
      owner=${rel#src/}
      owner=${owner%%/*}
      if [ "$owner" != ui ] && is_widget_header "$path"; then
        fault "$rel:$number: widgets live only in src/ui: $shown"
      fi
      if [[ $target == src/*/* ]] && [ -n "${level[$owner]:-}" ]; then
        seen=${target#src/}
        seen=${seen%%/*}
        if [ -n "${level[$seen]:-}" ] && ((level[$seen] > level[$owner])); then
          fault "$rel:$number: $owner may not include $seen, which lies above it ($order_text): $shown"
        fi
      fi
      ;;
    *)
      is_widget_header "$path" && fault "$rel:$number: widgets live only in src/ui: $shown"
      ;;
  esac
done < <(grep -r -n -E '^[[:space:]]*#[[:space:]]*include' \
  --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' --include='*.cpp' \
  "$repo/src" "$repo/engines" 2>/dev/null | sort -t: -k1,1 -k2,2n)

if ((faults)); then
  echo "$faults fault(s) against the dependency direction"
  exit 1
fi
echo "includes follow the dependency direction"
