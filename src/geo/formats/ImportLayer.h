#pragma once
// Importers of files into new vector layers in geographic degrees (projection
// code 256): KML placemarks and tracks (kml/), SRTM height tiles (hgt/).

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
class VGLayer;

// The point placemarks and the tracks of a KML document that stand in
// kml/Folder/Document/Placemark: a point object per coordinate (Z as text,
// the placemark's name on the first object after it) and one polyline per
// track. The document is read as it stands: a document type declaration is
// refused and nothing is fetched. A document that cannot be read, or that
// gives no object, raises ERvError naming FileName. The caller owns the layer.
std::unique_ptr<VGLayer> ImportKML(const QByteArray &Data, const QString &FileName);

// Bytes of an SRTM tile: 1201 x 1201 signed 16-bit big-endian heights.
inline constexpr qint64 kHgtTileBytes = 2884802;

// One point object per node of the tile whose south-west corner is (Lon,
// Lat), row after row from the north, with its height in the column Height
// (empty for a void). A stream of another size is refused, naming FileName
// and the size. The caller owns the layer.
std::unique_ptr<VGLayer> ImportHGT(QIODevice &Stream, int Lon, int Lat, const QString &FileName);
