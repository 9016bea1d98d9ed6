#pragma once
// Helpers of the results-file tests: the bytes of a header or record laid out
// by hand, and engine names given as a table.

#include "app/MainContext.h"
#include "app/ResultsFiles.h"

#include "../map/MapTestKit.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <map>
#include <vector>

namespace ResultsTest {

constexpr quint64 kVersion = 0x0001000200030004ULL;

// Little-endian bytes the way the format lays them out.
struct TBytes {
  QByteArray B;
  template <class T> TBytes &Put(T V) {
    char b[sizeof(T)];
    qToLittleEndian(V, b);
    B.append(b, sizeof(T));
    return *this;
  }
  TBytes &Map(const std::vector<std::pair<qint64, qint64>> &Items) {
    Put<qint32>(qint32(Items.size()));
    for (auto [key, tag] : Items)
      Put<qint64>(key).Put<qint32>(0).Put<qint64>(tag);
    return Put<quint8>(0).Put<quint8>(1);
  }
};

// Engine names: "name" + index as given; anything else unknown.
inline TEngineNames Names(int Junc, int Tank, int Pipe, int Links, std::map<QString, int> Nodes,
                   std::map<QString, int> LinksByName) {
  TEngineNames e;
  e.JuncCnt = Junc;
  e.TankCnt = Tank;
  e.NodeCnt = Junc + Tank;
  e.PipeCnt = Pipe;
  e.LinkCnt = Links;
  e.NodeIndex = [Nodes](const QString &N) { return Nodes.contains(N) ? Nodes.at(N) : -1; };
  e.LinkIndex = [LinksByName](const QString &N) { return LinksByName.contains(N) ? LinksByName.at(N) : -1; };
  return e;
}

// Writes Bytes (a header and its records) to Path and opens that file as the
// context's results file; false when it cannot be written or its header is refused.
inline bool OpenWaterResults(TResultsFiles &R, TMainContext &C, const QString &Path, const QByteArray &Bytes) {
  QFile f(Path);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(Bytes);
  f.close();
  C.ResFile = std::make_unique<QFile>(Path);
  return C.ResFile->open(QIODevice::ReadOnly) && R.ReadWaterResultsHeader(C.ResFile.get());
}

} // namespace ResultsTest
