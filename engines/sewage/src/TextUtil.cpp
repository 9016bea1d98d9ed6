/*
 * Turns single words of the input text into numbers, dates and times, and compares keywords
 * without regard to case. Decimal values pass through ReadNumber, which both time readers reach by
 * way of the colon splitter, so a comma works as the decimal point there too. Dates have their own
 * whole-number scanner and borrow only the word comparison, for month names. Nothing is kept
 * between calls; success is the returned bool and the result goes into the reference argument.
 */
#include "TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace sewage {

namespace {

// The cast matters: toupper is undefined for a negative char, which bytes above 127 become where
// char is signed.
char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// Splits at ':' into numbers; false when a part is empty or not a number.
bool ReadParts(std::string_view word, std::vector<double> &parts) {
  parts.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = word.find(':', start);
    // Without another colon the count is npos, which takes the rest of the word. A trailing colon,
    // as in "6:", leaves an empty last part and fails.
    const std::string_view part = word.substr(start, colon == std::string_view::npos ? colon : colon - start);
    double v = 0;
    if (part.empty() || !ReadNumber(part, v) || v < 0) return false;
    parts.push_back(v);
    if (colon == std::string_view::npos) return true;
    start = colon + 1;
  }
}

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool StartsWord(std::string_view word, std::string_view prefix) {
  // The length test comes first because substr would otherwise return a shorter piece. An empty
  // prefix matches every word.
  return word.size() >= prefix.size() && SameWord(word.substr(0, prefix.size()), prefix);
}

bool ReadNumber(std::string_view word, double &value) {
  if (word.empty() || word.size() > 64) return false;
  std::string text(word);
  for (char &c : text)
    if (c == ',') c = '.';
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole word must be consumed, so "12m" and "1,2,3" fail, and so does a value that overflows
  // to infinity. The output is left untouched on failure.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ReadDate(std::string_view word, double &days) {
  // Read as the reference engine scans it: a number, any one character, a
  // number, any one character, a number; the month may instead be its first
  // three letters ("Jul-28-2024"). The text must hold a "/" or a "-";
  // whatever follows the year is not read.
  if (word.find('/') == std::string_view::npos && word.find('-') == std::string_view::npos) return false;
  std::size_t at = 0;
  // A whole number with an optional sign; a long one is out of every range.
  const auto number = [&](int &value) {
    std::size_t i = at;
    const bool minus = i < word.size() && word[i] == '-';
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) i++;
    const std::size_t first = i;
    long v = 0;
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); i++)
      if (v < 1000000) v = v * 10 + (word[i] - '0');
    if (i == first) return false;
    value = int(minus ? -v : v);
    // The position moves only on success, so a failed number leaves it where it was.
    at = i;
    return true;
  };
  const auto separator = [&] { return at < word.size() ? (at++, true) : false; };
  int parts[3] = {0, 0, 0};
  bool read = number(parts[0]) && separator() && number(parts[1]);
  if (!read) {
    static constexpr const char *Months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    parts[0] = 0;
    for (int i = 0; i < 12 && word.size() >= 3; i++)
      if (SameWord(word.substr(0, 3), Months[i])) parts[0] = i + 1;
    // The numeric attempt may have moved the position, so it is set afresh just past the month
    // letters.
    at = std::min<std::size_t>(3, word.size());
    read = parts[0] > 0 && separator() && number(parts[1]);
  }
  if (!read || !separator() || !number(parts[2])) return false;
  const int m = parts[0], d = parts[1], y = parts[2];
  static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is checked before it indexes MonthDays; the order of these tests matters.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > MonthDays[m - 1] + (m == 2 && leap)) return false;
  // Days from 1899-12-30 by the civil-calendar count of days.
  const int yy = y - (m <= 2);
  const int era = yy / 400;
  const int yoe = yy - era * 400;
  // Years are counted from March so that a leap day falls last: March 1 gives 0, February 29 gives
  // 365.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long civil = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
  // 1970-01-01 gives civil 0 and so 25569.
  days = double(civil + 25569);
  return true;
}

bool ReadTimeOfDay(std::string_view word, double &seconds) {
  std::string text(word);
  double shift = 0;
  bool pm = false, am = false;
  if (text.size() > 2) {
    const std::string tail = text.substr(text.size() - 2);
    pm = SameWord(tail, "PM");
    am = SameWord(tail, "AM");
    if (pm || am) {
      text.resize(text.size() - 2);
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
  }
  std::vector<double> parts;
  if (!ReadParts(text, parts) || parts.size() > 3) return false;
  if (parts.size() == 1) {
    seconds = parts[0] * 3600.0;
  } else {
    seconds = parts[0] * 3600.0 + parts[1] * 60.0 + (parts.size() == 3 ? parts[2] : 0.0);
  }
  if (am || pm) {
    if (parts[0] > 12) return false;
    // Hour 12 counts as hour 0 of its half day: 12:30 AM is 45000 - 43200 = 1800 s, while 12:30 PM
    // stays 45000 s.
    if (parts[0] == 12) shift -= 12 * 3600.0;
    if (pm) shift += 12 * 3600.0;
  }
  seconds += shift;
  // 24:00 passes as 86400 s.
  return seconds >= 0 && seconds < 86400.0 + 1e-9;
}

bool ReadClockStep(std::string_view word, double &seconds) {
  std::vector<double> parts;
  if (!ReadParts(word, parts) || parts.size() > 4) return false;
  if (parts.size() == 1) {
    seconds = std::round(parts[0] * 3600.0);
    return true;
  }
  // h:mm, h:mm:ss, d:h:mm:ss.
  static constexpr double Scale[] = {86400.0, 3600.0, 60.0, 1.0};
  seconds = 0;
  const std::size_t first = parts.size() == 4 ? 0 : 1;
  // Each part is cut to a whole number, so "0:7.5" gives 420 s. Two or three parts start at the
  // hours scale, four at days: "1:2:30:0" gives 95400 s.
  for (std::size_t i = 0; i < parts.size(); i++) seconds += std::floor(parts[i]) * Scale[first + i];
  return true;
}

}  // namespace sewage
