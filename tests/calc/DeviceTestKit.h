#pragma once
// A device table in memory and cache files written by hand, for the tests of
// the measured-data store and of the water run.

#include "calc/DataManager.h"
#include "core/AttributeTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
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

// A database device reading meas(ts, val) through db.udl with Filter; More
// replaces cells by column name.
inline void AddDbDevice(TMemTable &T, qint64 ID, const QString &Filter,
                        const std::vector<std::pair<const char *, QString>> &More = {}) {
  std::vector<std::pair<const char *, QString>> cells = {{"TableName", "meas"}, {"TimeFld", "ts"}, {"ValFld", "val"},
                                                         {"Filter", Filter}, {"DTFormat", "yyyy-mm-dd hh:nn:ss"},
                                                         {"UDL", "db.udl"}};
  for (const auto &c : More)
    for (auto &d : cells)
      if (qstrcmp(d.first, c.first) == 0)
        d.second = c.second;
  AddDevice(T, ID, cells);
}

// Serves queued calls (the store's status lines) until Cond holds; false
// after 20 s.
inline bool WaitFor(const std::function<bool()> &Cond) {
  QElapsedTimer t;
  t.start();
  while (!Cond()) {
    if (t.elapsed() > 20000)
      return false;
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return true;
}

// Waits until the polling has ended N rounds: each ends in a pause or, with
// no connection, in a wait.
inline bool WaitCircles(const QStringList &Status, int N) {
  return WaitFor([&] {
    return Status.count(QStringLiteral("Пауза в запросах")) + Status.count(QStringLiteral("Нет связи, ожидание")) >= N;
  });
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

// A data-link file as the system's editor writes it: UTF-16 LE with a mark.
inline void WriteUdl(const QString &Path, const QString &InitString) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") +
                       InitString + QStringLiteral("\r\n");
  f.write("\xFF\xFE", 2);
  f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// A PostgreSQL data link to Port on this machine, as a link file names a
// server: a listener that takes the connection and never answers stands in
// for a silent server.
inline void WriteServerUdl(const QString &Path, int Port) {
  WriteUdl(Path, QStringLiteral("Provider=PostgreSQL OLE DB Provider;User ID=reader;Initial Catalog=rivelo;"
                                "Data Source=127.0.0.1:%1")
                     .arg(Port));
}

inline std::vector<std::pair<double, double>> CacheOf(TDataManager &DM, int DevNo) {
  std::vector<std::pair<double, double>> r;
  QFile f(DM.CacheFileName(DevNo));
  if (!f.open(QIODevice::ReadOnly))
    return r;
  const QByteArray b = f.readAll();
  for (qsizetype at = 0; at + 16 <= b.size(); at += 16)
    r.emplace_back(qFromLittleEndian<double>(b.constData() + at), qFromLittleEndian<double>(b.constData() + at + 8));
  return r;
}

} // namespace CalcTest
