#include "Words.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace enginetext {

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

}  // namespace enginetext
