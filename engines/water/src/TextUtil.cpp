#include "TextUtil.h"

#include <charconv>
#include <cmath>

namespace {
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

bool MatchWord(std::string_view word, std::string_view keyword) {
  if (keyword.empty() || word.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); i++)
    if (Upper(word[i]) != Upper(keyword[i])) return false;
  return true;
}

bool GetFloat(std::string_view word, double &value) {
  if (word.empty() || word.size() > 64) return false;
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
  value = v;
  return true;
}

void SplitWords(std::string_view line, std::vector<std::string> &words, std::string &comment) {
  words.clear();
  comment.clear();
  const std::size_t semi = line.find(';');
  if (semi != std::string_view::npos) {
    std::string_view c = line.substr(semi + 1);
    while (!c.empty() && (c.back() == '\r' || c.back() == '\n')) c.remove_suffix(1);
    comment.assign(c);
    line = line.substr(0, semi);
  }
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < n) {
    while (i < n && blank(line[i])) i++;
    if (i >= n) break;
    if (line[i] == '"') {
      std::size_t j = line.find('"', i + 1);
      if (j == std::string_view::npos) j = n;
      words.emplace_back(line.substr(i + 1, j - i - 1));
      i = j + 1;
    } else {
      std::size_t j = i;
      while (j < n && !blank(line[j])) j++;
      words.emplace_back(line.substr(i, j - i));
      i = j;
    }
  }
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
    if (cp >= 0x410 && cp <= 0x44F) out += char(0xC0 + (cp - 0x410));
    else if (cp == 0x401) out += char(0xA8);
    else if (cp == 0x451) out += char(0xB8);
    else if (cp == 0x2116) out += char(0xB9);
    else if (cp == 0xAB) out += char(0xAB);
    else if (cp == 0xBB) out += char(0xBB);
    else if (cp == 0x2014 || cp == 0x2013) out += '-';
    else out += '?';
  }
  return out;
}
