#include "core/HexBytes.h"

#include "core/Numbers.h"

QByteArray BytesToHexStr(const void *Data, int Len) {
  if (!Data || Len <= 0)
    return QByteArray();
  return QByteArray::fromRawData(static_cast<const char *>(Data), Len).toHex().toUpper();
}

void HexStrToBytes(QByteArray &Hex, void *Buf, int Len) {
  if (Hex.isEmpty() || Len < 0)
    return;
  const int pairs = static_cast<int>(Hex.size() / 2);
  if (pairs < Len)
    return;
  if (Len == 0)
    Len = pairs;
  auto *out = static_cast<unsigned char *>(Buf);
  const char *digits = Hex.constData();
  for (int i = 0; i < Len; ++i) {
    const int hi = HexDigitValue(static_cast<unsigned char>(digits[2 * i]));
    const int lo = HexDigitValue(static_cast<unsigned char>(digits[2 * i + 1]));
    if (hi < 0 || lo < 0)
      return;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  Hex.remove(0, 2 * Len);
}
