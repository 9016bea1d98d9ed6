// Byte buffers written and read as hexadecimal text.

#include "core/HexBytes.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HexBytes, ReadConsecutiveFields) {
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
  EXPECT_EQ(BytesToHexStr(bytes, 3), QByteArray("00AB7F"));
  EXPECT_EQ(BytesToHexStr(nullptr, 3), QByteArray());
  EXPECT_EQ(BytesToHexStr(bytes, 0), QByteArray());

  QByteArray hex("0aFF1234x");
  unsigned char buf[4] = {};
  HexStrToBytes(hex, buf, 2);
  EXPECT_EQ(buf[0], 0x0A);
  EXPECT_EQ(buf[1], 0xFF);
  EXPECT_EQ(hex, QByteArray("1234x"));
  HexStrToBytes(hex, buf, 3); // only two whole pairs: nothing happens
  EXPECT_EQ(hex, QByteArray("1234x"));
  HexStrToBytes(hex, buf, 0); // all pairs
  EXPECT_EQ(buf[0], 0x12);
  EXPECT_EQ(buf[1], 0x34);
  EXPECT_EQ(hex, QByteArray("x"));

  QByteArray bad("12zz56");
  std::memset(buf, 0, sizeof buf);
  HexStrToBytes(bad, buf, 3);
  EXPECT_EQ(bad, QByteArray("12zz56")); // left as it was
  EXPECT_EQ(buf[0], 0x12);              // bytes before the bad pair are written
}
