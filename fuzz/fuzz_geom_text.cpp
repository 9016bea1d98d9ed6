// Geometry text reader: whatever the text, reading either fails with a
// message or gives a geometry that writes back to the same text, and that a
// layer stores and hands out with a sound extent.
// Input: one mode byte, then the text (even mode byte: the bytes as hex
// digits, the way the writer produces them; odd: the bytes as they are).

#include "FuzzKit.h"

#include "core/Errors.h"
#include "core/HexBytes.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size < 1 || Size > 4096)
    return 0;
  const QByteArray body = FuzzKit::Bytes(Data + 1, Size - 1);
  const QByteArray text = (Data[0] & 1) ? body : BytesToHexStr(body.constData(), int(body.size()));
  TGeometry g(0, nullptr, 0);
  try {
    g.ImportFromStr(text);
  } catch (const ERvError &) {
    return 0;
  }
  if (g.PointCnt() > 0) {
    TGeometry again(0, nullptr, 0);
    again.ImportFromStr(g.ExportToStr());
    FuzzKit::Check(again.ExportToStr() == g.ExportToStr(), "geometry text round trip");
  }
  VGLayer layer(QStringLiteral("F"), 3);
  qint64 id = -1;
  try {
    id = layer.NewGeom(g);
  } catch (const ERvError &) {
    return 0;
  }
  const std::unique_ptr<TGeometry> copy = layer.GetGeom(id, true);
  FuzzKit::Check(copy != nullptr, "stored geometry handed out");
  FuzzKit::Check(copy->CheckExtent(), "stored geometry passes its extent check");
  return 0;
}
