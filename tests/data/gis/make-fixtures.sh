#!/usr/bin/env bash
# Remakes the GIS fixtures of this folder from the GeoJSON files beside it
# with GDAL's ogr2ogr (Debian gdal-bin 3.6.2), then damages copies of some on
# purpose. Run from this folder; python3 patches the bytes. The fixtures are
# committed: the tests never run this.
set -euo pipefail
cd "$(dirname "$0")"
wells=../oracle/gis/generated/wells.geojson
o2o() { ogr2ogr -overwrite "$@"; }
rm -f ./*.shp ./*.shx ./*.dbf ./*.cpg notab.mif notab.mid wells_gdal.kml

# Shapefiles of the Z and M kinds, in three ways of naming the code page.
o2o -f "ESRI Shapefile" pipes_z_utf8.shp pipes.geojson -lco ENCODING=UTF-8
o2o -f "ESRI Shapefile" pipes_m_1251.shp pipes.geojson -dim XYM -lco ENCODING=CP1251
printf 'ANSI 1251' >pipes_m_1251.cpg
o2o -f "ESRI Shapefile" pipes_ldid.shp pipes.geojson -dim XY -lco ENCODING=CP1251
rm pipes_ldid.cpg
o2o -f "ESRI Shapefile" parcels_zm.shp parcels.geojson -dim XYZM -lco ENCODING=UTF-8
o2o -f "ESRI Shapefile" hydrants_z.shp hydrants.geojson -lco ENCODING=UTF-8
o2o -f "ESRI Shapefile" valves_m.shp valves.geojson -dim XYM -lco ENCODING=UTF-8
# Null shapes between, and after, shaped records (features never drawn).
o2o -f "ESRI Shapefile" services_nulls.shp services.geojson -lco ENCODING=CP1251
rm -f ./*.prj

# Shapes whose attribute file was lost.
for f in shp shx; do cp "pipes_ldid.$f" "pipes_nodbf.$f"; done

# Damaged copies: a NaN point, a record with points but no part, a file cut
# inside its third record.
for f in shx dbf cpg; do cp "valves_m.$f" "broken_nan.$f"; done
for f in shx dbf; do cp "pipes_ldid.$f" "broken_parts.$f"; cp "pipes_ldid.$f" "broken_cut.$f"; done
python3 - <<'PY'
import struct
def records(data):
    at, out = 100, []
    while at + 8 <= len(data):
        length = struct.unpack('>i', data[at + 4:at + 8])[0] * 2
        out.append(at + 8)
        at += 8 + length
    return out
w = bytearray(open('valves_m.shp', 'rb').read())
struct.pack_into('<d', w, records(w)[1] + 4, float('nan'))
open('broken_nan.shp', 'wb').write(w)
p = bytearray(open('pipes_ldid.shp', 'rb').read())
open('broken_cut.shp', 'wb').write(p[:records(p)[2] + 30])
struct.pack_into('<i', p, records(p)[1] + 36, 0)
open('broken_parts.shp', 'wb').write(p)
for name in ('pipes_ldid.dbf', 'broken_parts.dbf', 'broken_cut.dbf'):
    with open(name, 'r+b') as d:
        d.seek(29); d.write(b'\xc9')
PY

# MIF/MID without a Delimiter line: the values TAB-separated, the first
# field of a line empty.
o2o -f "MapInfo File" notab.mif "$wells" -select name,diam_mm,id -lco ENCODING=CP1251
sed -i '/^Delimiter/d' notab.mif
python3 - <<'PY'
import csv
rows = list(csv.reader(open('notab.mid', encoding='cp1251')))
rows[1][0] = ''
open('notab.mid', 'w', encoding='cp1251', newline='\r\n').write('\n'.join('\t'.join(r) for r in rows) + '\n')
PY

# KML as GDAL writes it: Document, Folder, Placemark, extended data.
o2o -f KML wells_gdal.kml "$wells"
