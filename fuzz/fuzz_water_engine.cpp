// The water engine library reads any input text through its C entry point
// and runs a few hydraulic steps: a text either is refused with an error code
// or runs; nothing crashes, hangs or reads outside its buffers.

#include "FuzzKit.h"

#include "WaterEngine.h"

namespace {

void RunWater(const QByteArray &Text) {
  if (ENopenmem(Text.constData(), int(Text.size())) != 0) {
    ENclose();
    return;
  }
  if (ENopenH() == 0 && ENinitH(0) == 0) {
    int t = 0, step = 0;
    for (int k = 0; k < 5; ++k) {
      if (ENrunH(&t) != 0 || ENnextH(&step) != 0 || step <= 0)
        break;
    }
  }
  ENcloseH();
  ENclose();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 16384)
    return 0;
  RunWater(FuzzKit::Bytes(Data, Size));
  return 0;
}
