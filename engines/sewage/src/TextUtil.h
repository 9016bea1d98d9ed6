#pragma once
// Word-level helpers of the sewage input reader.

#include <string>
#include <string_view>
#include <vector>

namespace sewage {

// Equal words, ASCII letter case ignored.
bool SameWord(std::string_view a, std::string_view b);
// True when word begins with prefix, letter case ignored.
bool StartsWord(std::string_view word, std::string_view prefix);

// Splits a line into words on runs of blanks and tabs; a word opening with
// a double quote runs to the closing quote (quotes dropped, an empty pair
// gives an empty word). A ';' outside quotes starts the comment.
void SplitWords(std::string_view line, std::vector<std::string> &words);

// A finite number; a comma counts as the decimal point.
bool ReadNumber(std::string_view word, double &value);

// Days since 1899-12-30 of a date month/day/year; false when unreadable.
bool ReadDate(std::string_view word, double &days);
// Seconds of a time of day h:mm[:ss] with an optional AM/PM, or decimal hours.
bool ReadTimeOfDay(std::string_view word, double &seconds);
// Seconds of a clock step: decimal hours, h:mm, h:mm:ss or d:h:mm:ss.
bool ReadClockStep(std::string_view word, double &seconds);

// The library's texts are UTF-8 inside and Windows-1251 for the caller.
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace sewage
