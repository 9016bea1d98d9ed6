#pragma once
// Word-level helpers of the input reader.

#include "../../common/TextCodec.h"
#include "../../common/Words.h"

#include <string>
#include <string_view>
#include <vector>

// Lines, words and the Windows-1251 codec are those both engines share.
using enginetext::Cp1251ToUtf8;
using enginetext::HasHighBytes;
using enginetext::LineEnd;
using enginetext::SplitWords;
using enginetext::Utf8ToCp1251;

// True when word begins with keyword, letter case ignored (ASCII letters);
// the input's keywords may be written in full or abbreviated to the prefix.
bool MatchWord(std::string_view word, std::string_view keyword);

// Largest magnitude of a number in the input (and the inverse of the
// smallest one other than zero).
constexpr double MaxInputMagnitude = 1.0e12;

// Reads a finite number within MaxInputMagnitude; a comma is taken as the
// decimal point.
bool GetFloat(std::string_view word, double &value);

// Time in hours from a value and an optional unit or AM/PM word; -1 if bad.
double HoursOf(std::string_view time, std::string_view units);
