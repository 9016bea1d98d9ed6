#include "core/HexBytes.h"

#include "core/Numbers.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The value of every byte as a hex digit, -1 for bytes that are none: a
// project holds millions of digits.
constexpr std::array<qint8, 256> kDigitValues = [] {
  std::array<qint8, 256> v{};
  for (int c = 0; c < 256; ++c)
    v[size_t(c)] = qint8(c >= '0' && c <= '9'   ? c - '0'
                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1);
  return v;
}();

int DigitValue(char C) { return kDigitValues[static_cast<unsigned char>(C)]; }

#ifdef __SSE2__
// The bytes of the hex digits in C (two per byte, either case) into the low
// half of the answer; Valid receives a bit per digit byte that is a hex digit.
__m128i DigitPairs(__m128i C, int &Valid) {
  // Bytes from 0x80 up compare as negative and so fall outside both ranges;
  // setting bit 5 turns 'A'..'F' into 'a'..'f' and no other byte into them.
  const __m128i lower = _mm_or_si128(C, _mm_set1_epi8(0x20));
  const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(C, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(C, _mm_set1_epi8('9' + 1)));
  const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
  Valid = _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter));
  const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, _mm_sub_epi8(C, _mm_set1_epi8('0'))),
                                     _mm_and_si128(isLetter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
  // In each 16-bit lane the first digit (the high half of the byte) is the
  // low byte and the second digit the high byte.
  const __m128i high = _mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), 4);
  const __m128i low = _mm_srli_epi16(value, 8);
  return _mm_packus_epi16(_mm_or_si128(high, low), _mm_setzero_si128());
}

// Eight bytes from sixteen digits; false when any of them is no hex digit
// (what Out then holds is of no use).
bool TakeSixteen(const char *Digits, unsigned char *Out) {
  int valid = 0;
  const __m128i bytes = DigitPairs(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Digits)), valid);
  if (valid != 0xFFFF)
    return false;
  _mm_storel_epi64(reinterpret_cast<__m128i *>(Out), bytes);
  return true;
}

// Four bytes from eight digits, as TakeSixteen: the counts of a shape.
bool TakeEight(const char *Digits, unsigned char *Out) {
  int valid = 0;
  const __m128i bytes = DigitPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(Digits)), valid);
  if ((valid & 0xFF) != 0xFF)
    return false;
  const int word = _mm_cvtsi128_si32(bytes);
  std::memcpy(Out, &word, 4);
  return true;
}
#endif

} // namespace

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

bool TakeHexBytes(THexCursor &Hex, void *Buf, int Len) {
  if (Len < 0 || Hex.Size() / 2 < Len)
    return false;
  auto *out = static_cast<unsigned char *>(Buf);
  int i = 0;
#ifdef __SSE2__
  // Sixteen digits (eight bytes) at a time: a coordinate is one such step.
  for (; i + 8 <= Len; i += 8)
    if (!TakeSixteen(Hex.At + 2 * i, out + i))
      return false;
  if (i + 4 <= Len) {
    if (!TakeEight(Hex.At + 2 * i, out + i))
      return false;
    i += 4;
  }
#endif
  for (; i < Len; ++i) {
    const int hi = DigitValue(Hex.At[2 * i]), lo = DigitValue(Hex.At[2 * i + 1]);
    if (hi < 0 || lo < 0)
      return false;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  Hex.At += 2 * qsizetype(Len);
  return true;
}
