#!/usr/bin/env bash
# Runs include_direction.sh on a small made-up repository: every planted
# wrong include is reported with its place, the allowed ones are not, and the
# same tree without the wrong includes passes.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/include_direction.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

put() { # file lines...
  mkdir -p "$(dirname "$work/$1")"
  printf '%s\n' "${@:2}" >"$work/$1"
}

# A stand-in Qt include root.
for h in QtWidgets/QWidget QtWidgets/QDialog QtWidgets/QMainWindow QtWidgets/QApplication \
  QtWidgets/qwidget.h QtCore/QString QtCore/qglobal.h QtGui/QImage; do
  put "qt/$h" ''
done

# Allowed: each library includes its own folder and those below it; widgets
# in ui and main.cpp; an engine includes its own files, engines/common and the
# standard library.
put repo/src/core/A.h '#pragma once' '#include <QString>'
put repo/src/core/A.cpp '#include "core/A.h"' '#include "A.h"' '#include <map>'
put repo/src/geo/B.h '#include "core/A.h"'
put repo/src/inp/X.h '#include "map/Ok.h"'
put repo/src/map/Ok.h '#include "geo/B.h"' '#include "../core/A.h"' '#include <QImage>' '#include <map>'
put repo/src/ui/W.h '#include <QMainWindow>' '#include "map/Ok.h"' '#include "inp/X.h"'
put repo/src/main.cpp '#include <QApplication>' '#include "ui/W.h"'
put repo/engines/e/include/E.h '#include <vector>'
put repo/engines/e/src/H.cpp '#include "H.h"' '#include "../include/E.h"' '#include <cmath>' '#include "../../common/C.h"'
put repo/engines/e/src/H.h '#pragma once'
put repo/engines/common/C.h '#pragma once' '#include <string>'
put repo/engines/common/C.cpp '#include "C.h"' '#include "./C.h"'
out=$("$check" "$work/repo" "$work/qt")
echo "$out"
[ "$out" = "includes follow the dependency direction" ] || { echo "FAIL: a clean tree is refused"; exit 1; }

# Planted: one line per wrong include, as the check must report it.
put repo/src/core/Bad.cpp '#include "core/A.h"' '#include "map/Ok.h"'
put repo/src/geo/Bad.h '#pragma once' '#include "../ui/W.h"'
put repo/src/geo/Bad.cpp '  #  include <inp/X.h>'
put repo/src/map/Bad.cpp '#include <QWidget>'
put repo/src/core/Bad2.cpp '#include <QtWidgets/QDialog>' '#include <qwidget.h>'
put repo/src/core/Bad3.cpp '#include "core/../map/Ok.h"' '#include <core/./../geo/B.h>' '#include "core/../core/A.h"'
put repo/engines/e/src/Bad.cpp '#include <QString>' '#include <qglobal.h>' '#include "../../../src/core/A.h"' \
  '#include "../../f/src/F.h"'
put repo/engines/f/src/F.h '#pragma once'
put repo/engines/common/Bad.cpp '#include "../e/src/H.h"' '#include <QString>' '#include "../../src/core/A.h"'
mkdir -p "$work/repo/src/extra"
expected=(
  'engines/e/src/Bad.cpp:1: an engine includes no Qt: <QString>'
  'engines/e/src/Bad.cpp:2: an engine includes no Qt: <qglobal.h>'
  'engines/e/src/Bad.cpp:3: an engine includes nothing outside engines/e and engines/common: "../../../src/core/A.h"'
  'engines/e/src/Bad.cpp:4: an engine includes nothing outside engines/e and engines/common: "../../f/src/F.h"'
  'engines/common/Bad.cpp:1: engines/common includes nothing outside its own folder: "../e/src/H.h"'
  'engines/common/Bad.cpp:2: an engine includes no Qt: <QString>'
  'engines/common/Bad.cpp:3: engines/common includes nothing outside its own folder: "../../src/core/A.h"'
  'src/core/Bad.cpp:2: core may not include map, which lies above it (core < geo < map < inp < calc < tools < app < ui): "map/Ok.h"'
  'src/core/Bad2.cpp:1: widgets live only in src/ui: <QtWidgets/QDialog>'
  'src/core/Bad2.cpp:2: widgets live only in src/ui: <qwidget.h>'
  'src/core/Bad3.cpp:1: core may not include map, which lies above it (core < geo < map < inp < calc < tools < app < ui): "core/../map/Ok.h"'
  'src/core/Bad3.cpp:2: core may not include geo, which lies above it (core < geo < map < inp < calc < tools < app < ui): <core/./../geo/B.h>'
  'src/geo/Bad.cpp:1: geo may not include inp, which lies above it (core < geo < map < inp < calc < tools < app < ui): <inp/X.h>'
  'src/geo/Bad.h:2: geo may not include ui, which lies above it (core < geo < map < inp < calc < tools < app < ui): "../ui/W.h"'
  'src/map/Bad.cpp:1: widgets live only in src/ui: <QWidget>'
  'src/extra: a folder missing from the order core < geo < map < inp < calc < tools < app < ui in tests/scripts/include_direction.sh'
  '16 fault(s) against the dependency direction'
)
status=0
out=$("$check" "$work/repo" "$work/qt") || status=$?
echo "$out"
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status, not 1"; exit 1; }
diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$out" | sort) ||
  { echo "FAIL: the report differs from the planted includes (< expected, > reported)"; exit 1; }
echo "every planted include reported"
