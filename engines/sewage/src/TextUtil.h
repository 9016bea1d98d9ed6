#pragma once
// Word-level helpers of the sewage input reader.

#include "../../common/TextCodec.h"
#include "../../common/Words.h"

#include <string>
#include <string_view>
#include <vector>

namespace sewage {

// Equal words, ASCII letter case ignored.
bool SameWord(std::string_view a, std::string_view b);
// True when word begins with prefix, letter case ignored.
bool StartsWord(std::string_view word, std::string_view prefix);

// Lines, words and the Windows-1251 codec are those both engines share.
using enginetext::Cp1251ToUtf8;
using enginetext::HasHighBytes;
using enginetext::LineEnd;
using enginetext::SplitWords;
using enginetext::Utf8ToCp1251;

// A finite number; a comma counts as the decimal point.
bool ReadNumber(std::string_view word, double &value);

// Days since 1899-12-30 of a date month/day/year; false when unreadable.
bool ReadDate(std::string_view word, double &days);
// Seconds of a time of day h:mm[:ss] with an optional AM/PM, or decimal hours.
bool ReadTimeOfDay(std::string_view word, double &seconds);
// Seconds of a clock step: decimal hours, h:mm, h:mm:ss or d:h:mm:ss.
bool ReadClockStep(std::string_view word, double &seconds);

}  // namespace sewage
