// The sewer engine library reads any input text through its C entry point
// and runs a few routing steps: a text either is refused with an error code
// or runs; nothing crashes, hangs or reads outside its buffers.

#include "FuzzKit.h"

#include "SewageEngine.h"

namespace {

void Quiet(const char *) {}

void RunSewage(const QByteArray &Text) {
  ENSetWriteCB(Quiet);
  if (swmm_openmem(Text.constData(), int(Text.size())) == 0 && swmm_start(0) == 0) {
    double elapsed = 0;
    for (int k = 0; k < 5; ++k)
      if (swmm_step(&elapsed) != 0 || elapsed <= 0)
        break;
  }
  swmm_end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 16384)
    return 0;
  RunSewage(FuzzKit::Bytes(Data, Size));
  return 0;
}
