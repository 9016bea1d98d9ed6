/*
 * Turns a square grid of big-endian 16-bit heights into a layer of points, one per node, with the
 * height in a single column. The tile is read whole, then walked once.
 */
#include "geo/formats/ImportLayer.h"

#include "core/Errors.h"
#include "core/Progress.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <QIODevice>
#include <QtEndian>

namespace {

constexpr int kSide = 1201;           // nodes per row and per column
constexpr qint16 kVoid = -32768;      // no height measured

} // namespace

std::unique_ptr<VGLayer> ImportHGT(QIODevice &Stream, int Lon, int Lat, const QString &FileName) {
  // The loop below takes 2 × 1201 × 1201 bytes with no bounds check, so a wrong size must stop
  // here.
  if (Stream.size() != kHgtTileBytes)
    throw ERvError(QStringLiteral("Файл %1 не является тайлом высот: %2 байт вместо %3")
                       .arg(FileName)
                       .arg(Stream.size())
                       .arg(kHgtTileBytes));
  QByteArray data(kHgtTileBytes, '\0');
  if (!Stream.seek(0) || Stream.read(data.data(), kHgtTileBytes) != kHgtTileBytes)
    throw ERvError(QStringLiteral("Файл %1 не прочитан: %2").arg(FileName, Stream.errorString()));
  auto layer = std::make_unique<VGLayer>(QString(), -1);
  layer->Projection = 256;
  layer->FastMode();
  TMemTable &sem = *layer->Sem();
  const int height = sem.AddCol(QStringLiteral("Height=Высота\r\nType=F"));
  const char *value = data.constData();
  // Rows run from north to south: for Lon 37, Lat 55 the first point is (37, 56), the last (38,
  // 55).
  for (int r = kSide - 1; r >= 0; --r) {
    Progress().Percent((kSide - 1 - r) * 100 / (kSide - 1));
    for (int c = 0; c < kSide; ++c, value += 2) {
      layer->NewGeom(TGeometry(TFPoint{Lon + double(c) / (kSide - 1), Lat + double(r) / (kSide - 1)}));
      const qint16 h = qFromBigEndian<qint16>(value);
      // A void still adds a blank: AddStr names no object, so a skipped node would shift later
      // heights.
      sem.AddStr(height, h == kVoid ? QString() : QString::number(h));
    }
  }
  return layer;
}
