// The steady clock's time stamps.

#include "core/TimeStamp.h"

#include <gtest/gtest.h>

TEST(TimeStamp, CountsNanoseconds) {
  const qint64 a = ReadTimeStamp();
  const qint64 b = ReadTimeStamp();
  EXPECT_GE(b, a);
  EXPECT_EQ(CpuFrequency(), 1000000000);
}
