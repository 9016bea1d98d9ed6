#include "TextUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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
