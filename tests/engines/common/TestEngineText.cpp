// The codec and the word splitting both engines use: every Windows-1251
// byte goes to UTF-8 and back unchanged, a broken sequence costs one '?'
// and not the character after it, and lines split into words as the
// reference engines read them.

#include "../../../engines/common/TextCodec.h"
#include "../../../engines/common/Words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace enginetext;

TEST(EngineText, EveryWindows1251ByteGoesThereAndBack) {
  std::string all;
  for (int c = 1; c < 256; c++) all += char(c);
  EXPECT_TRUE(HasHighBytes(all));
  EXPECT_FALSE(HasHighBytes(all.substr(0, 127)));
  const std::string utf8 = Cp1251ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1251(utf8), all);
  // Letters of the code page as their code points: "УзелА", "Ёё", "№".
  EXPECT_EQ(Cp1251ToUtf8("\xD3\xE7\xE5\xEB\xC0"), "УзелА");
  EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9"), "Ёё№");
}

TEST(EngineText, WhatTheCodePageLacksBecomesAMark) {
  const struct {
    const char *Utf8, *Cp1251;
  } cases[] = {
    {"«УзелА»", "\xAB\xD3\xE7\xE5\xEB\xC0\xBB"},
    {"中»", "?\xBB"},            // a letter outside the code page
    {"\xD0»", "?\xBB"},          // a lead byte without its second byte
    {"\xE2\x82»", "?\xBB"},      // a three-byte sequence cut after two
    {"\x80»", "?\xBB"},          // a lone continuation byte
    {"\xF0\x9F\x98\x80.", "?."}, // four bytes, outside the code page
    {"\xD0", "?"},               // cut at the end of the text
  };
  for (const auto &c : cases) EXPECT_EQ(Utf8ToCp1251(c.Utf8), c.Cp1251) << c.Utf8;
}

TEST(EngineText, LinesSplitIntoWords) {
  const struct {
    const char *Line;
    std::vector<std::string> Words;
    std::size_t Max = std::size_t(-1);
  } cases[] = {
    {"  J1\t10   5 ; a comment", {"J1", "10", "5"}},
    {"\"Узел 1\" \"\" end", {"Узел 1", "", "end"}},
    {"\"open quote runs on", {"open quote runs on"}},
    {"\"a;b\" c", {"a"}},  // the comment starts at the first ';', quoted or not
    {"a b c d", {"a", "b"}, 2},
    {"; only a comment", {}},
    {"word\r", {"word"}},
    {"0123456789abcdefghij klmnopqrstuvwxyz0123456789 z", {"0123456789abcdefghij", "klmnopqrstuvwxyz0123456789", "z"}},
  };
  std::vector<std::string> words;
  for (const auto &c : cases) {
    SplitWords(c.Line, words, c.Max);
    EXPECT_EQ(words, c.Words) << c.Line;
  }
  const std::string text = "first\r\nsecond";
  EXPECT_EQ(LineEnd(text.data(), text.data() + text.size()) - text.data(), 5);
  const std::string longLine(40, 'x');
  EXPECT_EQ(LineEnd(longLine.data(), longLine.data() + longLine.size()), longLine.data() + longLine.size());
}
