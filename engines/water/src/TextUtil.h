#pragma once
// Word-level helpers of the input reader.

#include <string>
#include <string_view>
#include <vector>

// True when word begins with keyword, letter case ignored (ASCII letters);
// the input's keywords may be written in full or abbreviated to the prefix.
bool MatchWord(std::string_view word, std::string_view keyword);

// Largest magnitude of a number in the input (and the inverse of the
// smallest one other than zero).
constexpr double MaxInputMagnitude = 1.0e12;

// Reads a finite number within MaxInputMagnitude; a comma is taken as the
// decimal point.
bool GetFloat(std::string_view word, double &value);

// Splits a line into words on runs of blanks and tabs, up to maxWords
// words; a word opening with a double quote runs to the closing quote. The
// text after ';' is a comment and gives no words.
void SplitWords(std::string_view line, std::vector<std::string> &words,
                std::size_t maxWords = std::size_t(-1));

// The first LF or CR from p, or end.
const char *LineEnd(const char *p, const char *end);

// Time in hours from a value and an optional unit or AM/PM word; -1 if bad.
double HoursOf(std::string_view time, std::string_view units);

// Whether the text holds any byte outside 7-bit ASCII.
bool HasHighBytes(std::string_view text);

// The caller's 8-bit texts are Windows-1251; the engine keeps UTF-8 inside.
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view text);
