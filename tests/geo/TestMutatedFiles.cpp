// Damaged files: the samples with bytes changed at fixed pseudo-random places
// either read or fail with a message; none may crash or allocate what a
// damaged count announces. Run under the sanitizers (RIVELO_SANITIZE) too.

#include "TestData.h"

#include "core/Errors.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "geo/VectorLayer.h"
#include "geo/formats/ImportLayer.h"
#include "geo/formats/dxf/DxfImport.h"
#include "geo/formats/mif/MifLayer.h"
#include "geo/formats/shp/ShapefileLayer.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// A fixed sequence, so that a failing case can be run again.
struct TRandom {
  // Must start nonzero: the shifts and XORs in Next turn 0 into 0 forever, so both tests seed it
  // with a nonzero constant.
  quint64 State;
  quint64 Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  }
};

// Data is a copy, so the caller's sample stays whole for the next round, while R is a reference
// and moves on with each draw.
QByteArray Mutated(QByteArray Data, TRandom &R) {
  const int changes = 1 + int(R.Next() % 8);
  // The emptiness check also keeps the modulo below from dividing by zero.
  for (int i = 0; i < changes && !Data.isEmpty(); ++i) {
    const qsizetype at = qsizetype(R.Next() % quint64(Data.size()));
    // About a quarter of the changes write 0xFF, which in the top byte of a little-endian signed
    // count makes it negative.
    Data[at] = char(R.Next() % 4 == 0 ? 0xFF : R.Next() & 0xFF);
  }
  // One result in five is also cut. The + 1 allows every length from 0 to the full size (100 bytes
  // give 0 to 100) and keeps the divisor nonzero for empty data.
  if (R.Next() % 5 == 0)
    Data.truncate(qsizetype(R.Next() % quint64(Data.size() + 1)));
  return Data;
}

// Runs Read; a failure must carry a message.
template <class F>
void ReadsOrFails(F Read) {
  // Only ERvError is an accepted failure; another exception type escapes and fails the test.
  try {
    Read();
  } catch (const ERvError &e) {
    EXPECT_FALSE(e.Message().isEmpty());
  }
}

QString Gis(const char *Name) { return OracleDataDir() + QStringLiteral("/gis/") + QLatin1String(Name); }

} // namespace

TEST(MutatedFiles, ShapefilesReadOrFail) {
  // One generator serves all samples and rounds, so changing the list or the round count changes
  // the damage in everything after it.
  TRandom r{12345};
  for (const char *base : {"shp/poly", "shp/CoHI_GCS12", "shp/gjmultipoly", "generated/wells_gk7_cp1251"}) {
    const QByteArray shp = FileBytes(Gis(base) + QStringLiteral(".shp"));
    const QByteArray dbf = FileBytes(Gis(base) + QStringLiteral(".dbf"));
    for (int round = 0; round < 150; ++round) {
      // Odd rounds damage the shapes and even rounds the attributes, so one file of the pair is
      // always intact.
      QByteArray s = round % 2 ? Mutated(shp, r) : shp, d = round % 2 ? dbf : Mutated(dbf, r);
      QBuffer sb(&s), db(&d);
      sb.open(QIODevice::ReadOnly);
      db.open(QIODevice::ReadOnly);
      VGLayerSHP layer;
      ReadsOrFails([&] { layer.OpenStream(sb, db, QStringLiteral("m.shp")); });
    }
  }
}

TEST(MutatedFiles, MifDxfAndKmlReadOrFail) {
  TRandom r{67890};
  for (const char *name : {"mif/small", "mif/multilinemid", "mif/win1251"}) {
    const QByteArray mif = FileBytes(Gis(name) + QStringLiteral(".mif"));
    const QByteArray mid = FileBytes(Gis(name) + QStringLiteral(".mid"));
    for (int round = 0; round < 150; ++round) {
      TStringList a, b;
      // Bytes are damaged before decoding, so the decoder meets them too.
      a.SetText(AnsiToString(round % 2 ? Mutated(mif, r) : mif));
      b.SetText(AnsiToString(round % 2 ? mid : Mutated(mid, r)));
      VGLayerMIF layer;
      ReadsOrFails([&] { layer.OpenMem(a, b, QStringLiteral("m.mif")); });
    }
  }
  for (const char *name : {"dxf/assorted.dxf", "dxf/3d.dxf", "dxf/circle.dxf"}) {
    const QByteArray dxf = FileBytes(Gis(name));
    for (int round = 0; round < 60; ++round) {
      const QString path = WriteTestFile(QStringLiteral("m.dxf"), Mutated(dxf, r));
      ReadsOrFails([&] { ImportDXF(path); });
    }
  }
  for (const char *name : {"kml/samples.kml", "kml/geometries.kml"}) {
    const QByteArray kml = FileBytes(Gis(name));
    for (int round = 0; round < 60; ++round)
      ReadsOrFails([&] { ImportKML(Mutated(kml, r), QStringLiteral("m.kml")); });
  }
}
