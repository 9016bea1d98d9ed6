// Runs of 32-bit cells filled with one value.

#include "core/MemoryFill.h"

#include <gtest/gtest.h>

TEST(MemoryFill, FillDWordsFillsEveryCell) {
  quint32 cells[6] = {};
  FillDWords(cells, 5, 0xDEADBEEF);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(cells[i], 0xDEADBEEFu);
  EXPECT_EQ(cells[5], 0u);
  FillDWords(cells, -1, 1);
  EXPECT_EQ(cells[0], 0xDEADBEEFu);
}
