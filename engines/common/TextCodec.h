#pragma once
// The one Windows-1251 codec of both engine libraries: the program hands
// them 8-bit Windows-1251 text and receives their messages and ids in it,
// while the engines keep UTF-8 inside.

#include <string>
#include <string_view>

namespace enginetext {

// Whether the text holds any byte outside 7-bit ASCII (then it needs the
// conversion below; plain ASCII is the same in both).
bool HasHighBytes(std::string_view text);

// Every byte of Windows-1251 to its UTF-8 form (the unassigned 0x98 stays
// its C1 control).
std::string Cp1251ToUtf8(std::string_view text);

// UTF-8 back to Windows-1251; a character the code page lacks, and a
// broken sequence, become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace enginetext
