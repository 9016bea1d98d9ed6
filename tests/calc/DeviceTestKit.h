#pragma once
// A device table in memory and cache files written by hand, for the tests of
// the measured-data store and of the water run.

#include "calc/OXU_DataManager.h"
#include "core/VORNMemTable.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace CalcTest {

inline const char *const DeviceColumns[] = {"TableName", "TimeFld", "ValFld", "Filter", "DTFormat", "UDL",
                                            "Mult", "Delta", "LimitMin", "LimitMax", "DeltaDev",
                                            "Time\r\nMultyRow=True", "DevValue\r\nMultyRow=True", "Ref", "Field"};

// Adds the device columns to T, leaving out the one named Skip.
inline void AddDeviceColumns(TMemTable &T, const QString &Skip = QString()) {
  for (const char *c : DeviceColumns)
    if (!QString::fromLatin1(c).startsWith(Skip) || Skip.isEmpty())
      T.AddCol(QString::fromLatin1(c));
}

// Adds a device row with the given cells (column name, text).
inline qint64 AddDevice(TMemTable &T, qint64 ID, const std::vector<std::pair<const char *, QString>> &Cells) {
  T.Add(ID);
  for (const auto &[col, text] : Cells)
    EXPECT_TRUE(T.Put(T.ColID(QLatin1String(col)), ID, text, -1)) << col;
  return ID;
}

// Writes cache records (moment, raw value) as the polling would.
inline void WriteCache(const QString &Name, const std::vector<std::pair<double, double>> &Recs) {
  QFile f(Name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  for (const auto &[m, v] : Recs) {
    char b[16];
    qToLittleEndian(m, b);
    qToLittleEndian(v, b + 8);
    f.write(b, 16);
  }
}

} // namespace CalcTest
