#pragma once
// Importers of files into new vector layers in geographic degrees (projection
// code 256): KML placemarks and tracks (kml/), SRTM height tiles (hgt/).

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
class VGLayer;

// The placemarks of a KML document, wherever they stand (in Documents and
// Folders at any depth, with or without the "kml:" prefix): a placemark's
// points (two or three numbers; several as one object of several points),
// its lines and its polygons (outer and inner rings) become one object of
// each kind it holds, whatever MultiGeometry wraps them, carrying its name,
// description and extended data (a column per data name) and the third
// number of its first point in Z; a placemark without geometry becomes an
// object without a shape. A track gives a point object per position (the
// first carrying the texts) and one polyline. The document is read as it
// stands: a document type declaration is refused and nothing is fetched.
// Coordinates that do not read are named with their line in LastErr; a
// document cut short keeps the placemarks it finished. A document that
// cannot be read, or that gives no object, raises ERvError naming FileName.
// The caller owns the layer.
std::unique_ptr<VGLayer> ImportKML(const QByteArray &Data, const QString &FileName);

// Bytes of an SRTM tile: 1201 x 1201 signed 16-bit big-endian heights.
inline constexpr qint64 kHgtTileBytes = 2884802;

// One point object per node of the tile whose south-west corner is (Lon,
// Lat), row after row from the north, with its height in the column Height
// (empty for a void). A stream of another size is refused, naming FileName
// and the size. The caller owns the layer.
std::unique_ptr<VGLayer> ImportHGT(QIODevice &Stream, int Lon, int Lat, const QString &FileName);
