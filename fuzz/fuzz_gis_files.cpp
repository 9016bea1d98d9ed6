// Readers of GIS files made by other tools: any MIF/MID pair, DXF drawing or
// KML document either is read (whole or in part, with its problems noted) or
// refused with a message; nothing crashes or hangs.
// Input: one mode byte (0: MIF with its MID after the first NUL byte, 1: DXF,
// 2: KML), then the file.

#include "FuzzKit.h"

#include "core/Errors.h"
#include "geo/formats/ImportLayer.h"
#include "geo/formats/dxf/DxfImport.h"
#include "geo/formats/mif/MifLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size < 1 || Size > 32768)
    return 0;
  const QByteArray body = FuzzKit::Bytes(Data + 1, Size - 1);
  try {
    switch (Data[0] % 3) {
    case 0: {
      const qsizetype nul = body.indexOf('\0');
      FuzzKit::WriteScratch(QStringLiteral("f.mif"), nul < 0 ? body : body.left(nul));
      FuzzKit::WriteScratch(QStringLiteral("f.mid"), nul < 0 ? QByteArray() : body.mid(nul + 1));
      VGLayerMIF layer;
      layer.Open(FuzzKit::ScratchDir() + QStringLiteral("/f.mif"));
      break;
    }
    case 1:
      ImportDXF(FuzzKit::WriteScratch(QStringLiteral("f.dxf"), body));
      break;
    default:
      ImportKML(body, QStringLiteral("f.kml"));
      break;
    }
  } catch (const std::exception &) {
  }
  return 0;
}
