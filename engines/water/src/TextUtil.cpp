#include "TextUtil.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

bool MatchWord(std::string_view word, std::string_view keyword) {
  if (keyword.empty() || word.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); i++)
    if (Upper(word[i]) != Upper(keyword[i])) return false;
  return true;
}

namespace {

// A plain decimal of at most 15 digits (sign, digits, one point or comma),
// the form of nearly every number of a network's text: its digits make an
// exact integer and dividing it by an exact power of ten rounds once, to
// the same value the general conversion gives. False for anything else.
bool PlainDecimal(std::string_view word, double &value) {
  static constexpr double Pow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char *p = word.data(), *end = p + word.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::int64_t m = 0;
  int digits = 0, fraction = -1;
  for (; p < end; p++) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return false;
      m = m * 10 + (c - '0');
      if (fraction >= 0) fraction++;
    } else if ((c == '.' || c == ',') && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  double v = double(m);
  if (fraction > 0) v /= Pow10[fraction];
  value = negative ? -v : v;
  return true;
}

}  // namespace

bool GetFloat(std::string_view word, double &value) {
  if (word.empty() || word.size() > 64) return false;
  if (double v = 0.0; PlainDecimal(word, v)) {
    const double a = std::fabs(v);
    if (a > MaxInputMagnitude || (a > 0.0 && a < 1.0 / MaxInputMagnitude)) return false;
    value = v;
    return true;
  }
  char buf[65] = {};
  std::size_t n = 0;
  bool dot = false;
  for (char c : word) {
    if (c == ',' ) c = '.';
    if (c == '.') {
      if (dot) return false;
      dot = true;
    }
    buf[n++] = c;
  }
  const char *first = buf, *last = buf + n;
  if (*first == '+') first++;
  if (first == last) return false;
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
  // No quantity of a water network comes near these magnitudes; taking
  // them would only carry an overflow into the solution.
  const double a = std::fabs(v);
  if (a > MaxInputMagnitude || (a > 0.0 && a < 1.0 / MaxInputMagnitude)) return false;
  value = v;
  return true;
}

namespace {

#if !defined(__SSE2__)
// Blank, tab, CR and LF as one test: most characters fail the first half.
constexpr std::uint64_t BlankMask = (1ULL << ' ') | (1ULL << '\t') | (1ULL << '\r') | (1ULL << '\n');
bool Blank(unsigned char c) { return c <= ' ' && ((BlankMask >> c) & 1U); }
#endif

// Which of the 16 characters from p are blanks, as bits (bit i: p[i]);
// places at or past end count as blanks.
unsigned BlankBits(const char *p, const char *end) {
#if defined(__SSE2__)
  __m128i v;
  if (end - p >= 16) {
    v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  } else {
    char tail[16];
    std::memset(tail, ' ', sizeof tail);
    std::memcpy(tail, p, std::size_t(end - p));
    v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tail));
  }
  const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
  return unsigned(_mm_movemask_epi8(m));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; i++)
    if (p + i >= end || Blank(static_cast<unsigned char>(p[i]))) bits |= 1U << i;
  return bits;
#endif
}

// The first character from p that is not a blank, or end.
const char *SkipBlanks(const char *p, const char *end) {
  for (; p < end; p += 16)
    if (const unsigned word = ~BlankBits(p, end) & 0xFFFFU) return p + std::countr_zero(word);
  return end;
}

// The first blank from p, or end.
const char *WordEnd(const char *p, const char *end) {
  for (; p < end; p += 16)
    if (const unsigned blanks = BlankBits(p, end)) return std::min(p + std::countr_zero(blanks), end);
  return end;
}

}  // namespace

const char *LineEnd(const char *p, const char *end) {
#if defined(__SSE2__)
  // Sixteen characters a step; the tail one by one, so that no byte past
  // the text is touched.
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if (const unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)))))
      return p + std::countr_zero(m);
  }
#endif
  for (; p < end; p++)
    if (*p == '\n' || *p == '\r') return p;
  return end;
}

void SplitWords(std::string_view line, std::vector<std::string> &words, std::size_t maxWords) {
  words.clear();
  const std::size_t semi = line.find(';');
  if (semi != std::string_view::npos) line = line.substr(0, semi);
  // Blanks and words are found sixteen characters at a time (the columns
  // of a network file are mostly padding).
  const char *p = line.data(), *end = p + line.size();
  while (words.size() < maxWords) {
    p = SkipBlanks(p, end);
    if (p == end) break;
    if (*p == '"') {
      const char *q = static_cast<const char *>(std::memchr(p + 1, '"', std::size_t(end - p - 1)));
      if (!q) q = end;
      words.emplace_back(p + 1, q);
      p = q < end ? q + 1 : end;
    } else {
      const char *q = WordEnd(p, end);
      words.emplace_back(p, q);
      p = q;
    }
  }
}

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

double HoursOf(std::string_view time, std::string_view units) {
  double y[3] = {0.0, 0.0, 0.0};
  int n = 0;
  std::size_t start = 0;
  while (start <= time.size()) {
    std::size_t colon = time.find(':', start);
    std::string_view part = time.substr(start, colon == std::string_view::npos ? std::string_view::npos
                                                                              : colon - start);
    if (n >= 3 || !GetFloat(part, y[n])) return -1.0;
    n++;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (n == 1) {
    if (units.empty()) return y[0];
    if (MatchWord(units, "SEC")) return y[0] / 3600.0;
    if (MatchWord(units, "MIN")) return y[0] / 60.0;
    if (MatchWord(units, "HOU")) return y[0];
    if (MatchWord(units, "DAY")) return y[0] * 24.0;
  }
  if (n > 1) y[0] = y[0] + y[1] / 60.0 + y[2] / 3600.0;
  if (units.empty()) return y[0];
  if (MatchWord(units, "AM")) {
    if (y[0] >= 13.0) return -1.0;
    return y[0] >= 12.0 ? y[0] - 12.0 : y[0];
  }
  if (MatchWord(units, "PM")) {
    if (y[0] >= 13.0) return -1.0;
    return y[0] >= 12.0 ? y[0] : y[0] + 12.0;
  }
  return -1.0;
}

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
}  // namespace

std::string Cp1251ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (unsigned char c : s) {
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

std::string Utf8ToCp1251(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80) { out += char(c); i++; continue; }
    unsigned cp = 0;
    int len = 0;
    if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { out += '?'; i++; continue; }
    if (i + len > s.size()) { out += '?'; break; }
    for (int k = 1; k < len; k++) cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
    i += len;
    char b = '?';
    for (unsigned x = 0x80; x <= 0xFF; x++)
      if (CodePointOf((unsigned char)x) == cp) { b = char(x); break; }
    out += b;
  }
  return out;
}
