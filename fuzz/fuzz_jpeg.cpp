// The JPEG decode of map sheets, whose files come from scanners and other
// tools: any stream either decodes or is refused with a message, nothing
// crashes or hangs, and a fast decode shared out in bands between threads
// gives the very bytes one decompressor gives, damaged streams included.
// Input: one mode byte (0: the careful decode, 1: the fast one, 2: bands),
// for bands a count byte (0 to 3 bands besides the first) and each band's
// first row as 2 big-endian bytes, then the stream.

#include "FuzzKit.h"

#include "core/Errors.h"
#include "geo/formats/sheets/JpegDecode.h"

#include <QImage>

#include <optional>
#include <vector>

namespace {

// The picture, or nothing when the stream is refused; Starts places bands.
std::optional<QImage> Decode(const QByteArray &Body, bool Quality, const std::vector<int> *Starts) {
  try {
    return Starts ? DecodeJpegInBands(Body.constData(), std::size_t(Body.size()), *Starts)
                  : DecodeJpegToDIB(Body.constData(), std::size_t(Body.size()), Quality);
  } catch (const ERvError &) {
    return std::nullopt;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size < 1 || Size > 65536)
    return 0;
  const int mode = Data[0] % 3;
  if (mode < 2) {
    if (const std::optional<QImage> image = Decode(FuzzKit::Bytes(Data + 1, Size - 1), mode == 0, nullptr))
      FuzzKit::Check(image->format() == QImage::Format_BGR888, "a decoded picture in another format");
    return 0;
  }
  if (Size < 2)
    return 0;
  const std::size_t count = Data[1] % 4;
  if (Size < 2 + 2 * count)
    return 0;
  std::vector<int> starts;
  for (std::size_t i = 0; i < count; ++i)
    starts.push_back(Data[2 + 2 * i] << 8 | Data[3 + 2 * i]);
  const QByteArray body = FuzzKit::Bytes(Data + 2 + 2 * count, Size - 2 - 2 * count);
  const std::optional<QImage> single = Decode(body, false, nullptr);
  const std::optional<QImage> banded = Decode(body, false, &starts);
  FuzzKit::Check(single.has_value() == banded.has_value(), "bands refuse what one decompressor takes, or back");
  if (single)
    FuzzKit::Check(*single == *banded, "bands give other bytes than one decompressor");
  return 0;
}
