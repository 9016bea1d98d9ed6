#pragma once
// Reads SWMM input text into a network. Two passes: the first names every
// node, link, curve and pattern, the second reads the rows, so a row may name
// an element given further down. Every problem is collected with its line,
// section and word; the reader stops only at the cap.

#include "Network.h"

#include <functional>
#include <string>

namespace sewage {

// Reads text into net (which must be empty); sink receives every message.
// Returns 0 or the code of the first error.
int ReadInput(const char *text, std::size_t size, TNetwork &net,
              const std::function<void(const std::string &)> &sink);

}  // namespace sewage
