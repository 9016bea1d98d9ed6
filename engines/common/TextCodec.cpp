#include "TextCodec.h"

#include <cstdint>
#include <cstring>

namespace enginetext {

namespace {

// Code points of the bytes 0x80..0xBF of Windows-1251 (0x98 is unassigned
// and kept as its C1 control); 0xC0..0xFF are U+0410..U+044F.
const char16_t Cp1251High[64] = {
  0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
  0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
  0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
  0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
  0x0458, 0x0405, 0x0455, 0x0457};

unsigned CodePointOf(unsigned char c) {
  if (c < 0x80) return c;
  if (c >= 0xC0) return 0x410 + (c - 0xC0);
  return Cp1251High[c - 0x80];
}

// The Windows-1251 byte of a code point, or '?' where it has none.
char ByteOf(unsigned cp) {
  if (cp < 0x80) return char(cp);
  if (cp >= 0x410 && cp <= 0x44F) return char(0xC0 + (cp - 0x410));
  for (unsigned i = 0; i < 64; i++)
    if (Cp1251High[i] == cp) return char(0x80 + i);
  return '?';
}

}  // namespace

bool HasHighBytes(std::string_view text) {
  // Thirty-two bytes a step, their high bits gathered in one word.
  constexpr std::uint64_t High = 0x8080808080808080ULL;
  const char *p = text.data();
  std::size_t n = text.size();
  for (; n >= 32; p += 32, n -= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3]) & High) return true;
  }
  for (; n > 0; p++, n--)
    if (static_cast<unsigned char>(*p) >= 0x80) return true;
  return false;
}

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (unsigned char c : text) {
    const unsigned cp = CodePointOf(c);
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += char(c);
      i++;
      continue;
    }
    unsigned cp = 0;
    std::size_t len = 0;
    if ((c & 0xE0) == 0xC0) { cp = c & 0x1Fu; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0Fu; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07u; len = 4; }
    // A sequence cut short or broken gives one '?' and leaves the byte
    // that broke it to be read on its own: a mark after it stays.
    std::size_t k = 1;
    for (; len > 0 && k < len && i + k < n; k++) {
      const unsigned char b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if (len == 0 || k < len) {
      out += '?';
      i += len == 0 ? 1 : k;
      continue;
    }
    out += ByteOf(cp);
    i += len;
  }
  return out;
}

}  // namespace enginetext
