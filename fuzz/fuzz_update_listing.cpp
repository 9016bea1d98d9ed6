// The update's texts: any listing and description parse or fail with a
// message. (Only a listing with a valid signature is ever parsed; this is
// the reader's second line of defence.) Input: the listing, then after the
// first NUL byte the description.

#include "FuzzKit.h"

#include "app/UpdateListing.h"
#include "core/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  const QByteArray bytes = FuzzKit::Bytes(Data, Size);
  const qsizetype nul = bytes.indexOf('\0');
  try {
    const QList<TUpdateEntry> entries = ParseUpdateListing(nul < 0 ? bytes : bytes.left(nul));
    const qint64 sequence = ListingSequence(entries);
    FuzzKit::Check(sequence >= 0, "a listing's number is never negative");
    for (const TUpdateEntry &e : entries)
      if (SafeUpdateName(e.Name))
        FuzzKit::Check(!e.Name.contains(QLatin1Char('/')) && e.Name != QLatin1String(".."), "safe names stay in the folder");
    ParseUpdateDescription(nul < 0 ? QByteArray() : bytes.mid(nul + 1));
  } catch (const ERvError &) {
  }
  return 0;
}
