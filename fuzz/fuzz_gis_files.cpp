// Readers of GIS files made by other tools: any MIF/MID pair, DXF drawing,
// KML document or shapefile either is read (whole or in part, with its
// problems noted) or refused with a message; nothing crashes or hangs, and
// the layer read answers its extent and area searches, however far or
// strange its coordinates.
// Input: one mode byte (0: MIF with its MID after the first NUL byte, 1: DXF,
// 2: KML, 3: shapefile: the length n of the ".shp" as 4 little-endian bytes,
// n bytes of ".shp", and the ".dbf" after them; without ".dbf" bytes the
// shapes are read without their table), then the file.

#include "FuzzKit.h"

#include "core/Errors.h"
#include "core/IdSearch.h"
#include "geo/formats/ImportLayer.h"
#include "geo/formats/dxf/DxfImport.h"
#include "geo/formats/mif/MifLayer.h"
#include "geo/formats/shp/ShapefileLayer.h"

#include <QFile>
#include <QtEndian>

#include <memory>

namespace {

std::unique_ptr<VGLayer> ReadShapefile(const QByteArray &Body) {
  const quint32 declared = Body.size() >= 4 ? qFromLittleEndian<quint32>(Body.constData()) : 0;
  const QByteArray rest = Body.mid(4);
  const qsizetype n = qsizetype(std::min<quint64>(declared, quint64(rest.size())));
  const QString shp = FuzzKit::WriteScratch(QStringLiteral("f.shp"), rest.left(n));
  const QString dbf = FuzzKit::ScratchDir() + QStringLiteral("/f.dbf");
  if (n < rest.size())
    FuzzKit::WriteScratch(QStringLiteral("f.dbf"), rest.mid(n));
  else
    QFile::remove(dbf);
  auto layer = std::make_unique<VGLayerSHP>();
  layer->Open(shp);
  return layer;
}

// What the map asks of every layer it draws: its extent, and the objects in
// that extent and in an area around its first object.
void Search(VGLayer &Layer) {
  const TFExtent all = Layer.Extent();
  std::unique_ptr<TSearch> s;
  if (Layer.FindFirst(all, s, TExclusion()))
    while (s->Next()) {
    }
  if (Layer.Sem()->Count() > 0)
    if (const std::unique_ptr<TGeometry> g = Layer.GetGeom(Layer.Sem()->GetKey(0), false); g && g->PointCnt() > 0) {
      const TFPoint p = g->GetPoint(0);
      if (Layer.FindFirst(TFExtent{p.X - 1, p.Y - 1, p.X + 1, p.Y + 1}, s, TExclusion()))
        while (s->Next()) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size < 1 || Size > 32768)
    return 0;
  const QByteArray body = FuzzKit::Bytes(Data + 1, Size - 1);
  try {
    std::unique_ptr<VGLayer> layer;
    switch (Data[0] % 4) {
    case 0: {
      const qsizetype nul = body.indexOf('\0');
      FuzzKit::WriteScratch(QStringLiteral("f.mif"), nul < 0 ? body : body.left(nul));
      FuzzKit::WriteScratch(QStringLiteral("f.mid"), nul < 0 ? QByteArray() : body.mid(nul + 1));
      auto mif = std::make_unique<VGLayerMIF>();
      mif->Open(FuzzKit::ScratchDir() + QStringLiteral("/f.mif"));
      layer = std::move(mif);
      break;
    }
    case 1:
      layer = ImportDXF(FuzzKit::WriteScratch(QStringLiteral("f.dxf"), body));
      break;
    case 2:
      layer = ImportKML(body, QStringLiteral("f.kml"));
      break;
    default:
      layer = ReadShapefile(body);
      break;
    }
    if (layer)
      Search(*layer);
  } catch (const std::exception &) {
  }
  return 0;
}
