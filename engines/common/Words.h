#pragma once
// Lines and words of the engines' input texts, read alike by both: a line
// ends at LF or CR, words are parted by blanks and tabs, a word opening with
// a double quote runs to the closing quote, and ';' starts a comment.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace enginetext {

// Splits a line into words, up to maxWords of them. The text after the
// first ';' is a comment and gives no words (a quoted word included, as
// the reference engines read it); a quote without its closing one runs to
// the end of the line, and an empty pair gives an empty word.
void SplitWords(std::string_view line, std::vector<std::string> &words,
                std::size_t maxWords = std::size_t(-1));

// The first LF or CR from p, or end.
const char *LineEnd(const char *p, const char *end);

}  // namespace enginetext
