// The running program's path and version.

#include "TestData.h"

#include "core/HexBytes.h"
#include "core/ProgramFile.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstring>

TEST(ProgramFile, VersionNumberOfTheProgramIsLittleEndianParts) {
  const quint64 v = FileVersionNumber(ProgramFilePath());
  EXPECT_EQ(v, (quint64(RIVELO_VERSION_MAJOR) << 48) | (quint64(RIVELO_VERSION_MINOR) << 32) |
                   (quint64(RIVELO_VERSION_PATCH) << 16) | quint64(RIVELO_VERSION_TWEAK));
  EXPECT_EQ(FileVersionText(ProgramFilePath()), QStringLiteral("%1.%2.%3.%4")
                                                    .arg(RIVELO_VERSION_MAJOR)
                                                    .arg(RIVELO_VERSION_MINOR)
                                                    .arg(RIVELO_VERSION_PATCH)
                                                    .arg(RIVELO_VERSION_TWEAK));
  // A folder carries no version and gives 0, and a path with nothing behind it gives an empty
  // text; neither raises.
  EXPECT_EQ(FileVersionNumber(TestOutDir()), 0u);
  EXPECT_EQ(FileVersionText(QStringLiteral("/no/such/file")), QString());

  // Stored little-endian, the number reads build, release, minor, major, two
  // bytes each (version 1.2.3.4 gives 04 00 03 00 02 00 01 00).
  const QStringList parts = FileVersionText(ProgramFilePath()).split(QLatin1Char('.'));
  // Stops here on a wrong count, since the loop below indexes up to parts[3].
  ASSERT_EQ(parts.size(), 4);
  QByteArray expected;
  // Runs from the last part to the first because the lowest field lies first in memory.
  for (int i = 3; i >= 0; --i) {
    const quint16 part = parts[i].toUShort();
    expected += BytesToHexStr(&part, 2);
  }
  unsigned char bytes[8];
  std::memcpy(bytes, &v, 8);
  EXPECT_EQ(BytesToHexStr(bytes, 8), expected);
}
