// Results files: header bytes of the three kinds, their reading back, record
// counting and the value and block readers.

#include "app/MainContext.h"
#include "app/ResultsFiles.h"

#include "ResultsTestKit.h"
#include "core/Errors.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace {

using MapTest::AddLayer;
using MapTest::AddPoint;
using MapTest::Full;

using namespace ResultsTest;

// The usual path of a test: write a header into a buffer, append hand-made records, open the bytes
// as C.ResFile and read them through R. What R reads from a header lands in C, so the tests set up
// a run or move the slider by assigning fields of C. The floats in the records are numbered so
// that a value tells its record, slot and field.
class ResultsFiles : public ::testing::Test {
protected:
  TAlphaRender M;
  TMainContext C;
  // Constructed from C, so C has to stay declared above it.
  TResultsFiles R{C};
  QTemporaryDir Dir;
  bool SliderEnabled = true;
  // No range report in these tests gives -1, so a 0 or 1 seen later proves that OnSliderRange was
  // called.
  int SliderMax = -1;

  void SetUp() override {
    M.LoadGroups(MapTest::StandardGroups());
    R.Render = &M;
    R.ProgramVersion = kVersion;
    R.OnSliderRange = [this](bool E, int Max) {
      SliderEnabled = E;
      SliderMax = Max;
    };
  }
  VGLayer *Layer(const char *Name) { return AddLayer(M, Full("Model", Name), QString::fromLatin1(Name)); }
  void Layers(const QStringList &Names) {
    for (const QString &n : Names)
      Layer(n.toLatin1().constData());
  }
  VGLayer *L(const char *Name) { return M.GetLayer(Full("Model", Name)); }

  // The header with its moment replaced by 0, so that it compares with fixed bytes.
  static QByteArray Stable(QByteArray Header) {
    // The version takes bytes 0 to 7 and the moment, a double, bytes 8 to 15. The replacement is
    // as long as what it replaces, so the later offsets stay put.
    Header.replace(8, 8, QByteArray(8, '\0'));
    return Header;
  }
  // The results file opened as the window reads it.
  void OpenResFile(const QByteArray &Bytes) {
    // Each call reuses one path. WriteOnly truncates, so a shorter case leaves no tail of the one
    // before, and closing flushes the bytes before the reading handle opens. A failed ASSERT in
    // here ends only this helper, not the calling test.
    const QString path = Dir.filePath(QStringLiteral("p.ResWater"));
    QFile w(path);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(Bytes);
    w.close();
    C.ResFile = std::make_unique<QFile>(path);
    ASSERT_TRUE(C.ResFile->open(QIODevice::ReadOnly));
  }
};

TEST_F(ResultsFiles, WaterHeaderIsPaddedToTheEngineCountsAndReadsBack) {
  Layers({"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve"});
  const qint64 j1 = AddPoint(L("Junction"), 0, 0), j2 = AddPoint(L("Junction"), 1, 0);
  const qint64 r1 = AddPoint(L("Reservoir"), 2, 0);
  const qint64 p1 = MapTest::AddLine(L("Pipe"), {{0, 0}, {1, 0}});
  C.ReportStep = 900;
  C.StartDay = 3;
  C.StartSec = 3600;
  // The engine knows one junction more than the layers (an added node) and
  // a pipe of its own; j2 is unknown to it.
  const TEngineNames e = Names(3, 1, 2, 2, {{QString::number(j1), 0}, {QString::number(r1), 3}},
                               {{QString::number(p1), 1}});
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  double shown = 0;
  R.OnLastCalcMoment = [&shown](double Moment) { shown = Moment; };
  R.WriteWaterResultsHeader(b, e);
  EXPECT_GT(shown, 40000.0); // a day number of this century reached the status bar
  // The device is left at the end of the header, where the first record goes.
  EXPECT_EQ(b.pos(), b.size());

  TBytes want;
  want.Put<qint64>(qint64(kVersion)).Put<double>(0).Put<qint32>(900).Put<qint32>(3).Put<qint32>(3600);
  // The virtual counts are the engine's less the layers': 3 - 2 = 1 junction, 1 - 1 = 0
  // reservoirs, 2 - 1 = 1 pipe.
  for (qint32 v : {2, 1, 1, 0, 1, 1, 0}) // junctions, virtual, reservoirs, virtual, pipes, virtual, pumps
    want.Put<qint32>(v);
  // A map has one entry for each engine slot: 3 + 1 = 4 nodes, of which the layers supply three,
  // so {0, -1} fills the fourth. The number beside an id is the engine's index, and -1 marks j2,
  // which the engine does not know.
  want.Map({{j1, 0}, {j2, -1}, {r1, 3}, {0, -1}}).Map({{p1, 1}, {0, -1}});
  EXPECT_EQ(Stable(b.data()).toHex().toStdString(), want.B.toHex().toStdString());

  // Emptied so that the values checked below can only come from the bytes. The buffer still stands
  // at its end, so the reader has to go back to the start by itself.
  C = TMainContext();
  ASSERT_TRUE(R.ReadWaterResultsHeader(&b));
  EXPECT_EQ(C.ReportStep, 900);
  EXPECT_EQ(C.StartDay, 3);
  EXPECT_EQ(C.StartSec, 3600);
  EXPECT_EQ(C.RunJuncVirt, 1);
  EXPECT_EQ(C.NodeList.Count(), 4);
  EXPECT_TRUE(C.NodeList.KeyHashed());
  EXPECT_EQ(C.RunDataStartPos, b.size());
  // Four node slots of 4 floats, two link slots of 8 floats and a lead of two 32-bit numbers: 64 +
  // 64 + 8 = 136 bytes.
  EXPECT_EQ(R.WaterResultRecordSize(), 4 * 16 + 2 * 32 + 8);
  // A header without records: nothing to show.
  EXPECT_EQ(C.RunDataCount, 0);
  EXPECT_FALSE(SliderEnabled);
  EXPECT_EQ(SliderMax, 0);
}

TEST_F(ResultsFiles, HeatMapsNameBothSidesAndShareTheReservoir) {
  Layers({"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve", "HChanger"});
  const qint64 j = AddPoint(L("Junction"), 0, 0), r = AddPoint(L("Reservoir"), 1, 0);
  const qint64 p = MapTest::AddLine(L("Pipe"), {{0, 0}, {1, 0}});
  const qint64 h = MapTest::AddLine(L("HChanger"), {{1, 0}, {2, 0}});
  // The engine knows a heat object by its id with F or R in front, one name for each side; the
  // reservoir gets only the F name.
  const auto id = [](const char *Side, qint64 ID) { return QString::fromLatin1(Side) + QString::number(ID); };
  const TEngineNames e = Names(2, 1, 2, 4, {{id("F", j), 0}, {id("R", j), 1}, {id("F", r), 2}},
                               {{id("F", p), 0}, {id("R", p), 1}, {id("F", h), 2}, {id("R", h), 3}});
  C.ReportStep = 600;
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  R.WriteHeatResultsHeader(b, e);

  TBytes want;
  want.Put<qint64>(qint64(kVersion)).Put<double>(0).Put<qint32>(600);
  for (qint32 v : {1, 1, 1, 0, 1, 1, 0})
    want.Put<qint32>(v);
  // The maps come as F nodes, R nodes, F links, R links. The reservoir has no R name, so the
  // second map repeats its F index, 2.
  want.Map({{j, 0}, {r, 2}}).Map({{j, 1}, {r, 2}}).Map({{p, 0}, {h, 2}}).Map({{p, 1}, {h, 3}});
  EXPECT_EQ(Stable(b.data()).toHex().toStdString(), want.B.toHex().toStdString());

  // One record: the reservoir's head and the exchanger's return flow by slot position.
  TBytes rec;
  rec.Put<qint32>(0).Put<qint32>(600);
  for (int n = 0; n < 2 * 12; ++n)
    rec.Put<float>(float(100 + n));
  for (int k = 0; k < 2 * 10; ++k)
    rec.Put<float>(float(200 + k));
  OpenResFile(b.data() + rec.B);
  ASSERT_TRUE(R.ReadHeatResultsHeader(C.ResFile.get()));
  EXPECT_EQ(C.RevNodeList.GetTag(C.RevNodeList.IndexOf(r)), C.NodeList.GetTag(C.NodeList.IndexOf(r)));
  EXPECT_EQ(C.RunDataCount, 1);
  // The slot follows the position in the map, not the engine's index. r is second, so its slot of
  // 12 floats starts at 12 and the head, field 1, is 100 + 12 + 1 = 113. For h, with 10 floats a
  // slot, it is 200 + 10 + 1 = 211.
  EXPECT_EQ(R.ReadHeatNodeValue(r, quint8(TEnumHNodeFld::HN_Head)), 113.0f);
  EXPECT_EQ(R.ReadHeatLinkValue(h, quint8(TEnumHLinkFld::HL_RFlow)), 211.0f);
}

TEST_F(ResultsFiles, SewageSlotsHoldTheQualitiesAfterATwelveByteLead) {
  Layers({"Junction", "Pipe", "Tank", "Outfall"});
  const qint64 j = AddPoint(L("Junction"), 0, 0), o = AddPoint(L("Outfall"), 1, 0);
  const qint64 t = AddPoint(L("Tank"), 2, 0);
  const qint64 p = MapTest::AddLine(L("Pipe"), {{0, 0}, {1, 0}});
  C.ReportStep = 300;
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  R.WriteSewageResultsHeader(b, {3, 1, 0, 2});
  TBytes want;
  want.Put<qint64>(qint64(kVersion)).Put<double>(0).Put<qint32>(300);
  // The quality count, last in the argument, comes first here, before the 3 nodes and 1 link.
  for (qint32 v : {2, 3, 1, 0})
    want.Put<qint32>(v);
  want.Map({{j, 0}, {o, 1}, {t, 2}}).Map({{p, 0}});
  EXPECT_EQ(Stable(b.data()).toHex().toStdString(), want.B.toHex().toStdString());

  // Each quality widens every slot by a float: 6 + 2 = 8 for a node, 5 + 2 = 7 for a link.
  const int q = 2;
  TBytes recs;
  for (int r = 0; r < 2; ++r) {
    recs.Put<qint32>(r).Put<qint32>(0).Put<qint32>(0);
    for (int n = 0; n < 3 * (q + 6); ++n)
      recs.Put<float>(float(1000 * r + n));
    for (int k = 0; k < q + 5; ++k)
      recs.Put<float>(float(1000 * r + 500 + k));
  }
  OpenResFile(b.data() + recs.B + QByteArray(7, '\0')); // and a partly written third record
  ASSERT_TRUE(R.ReadSewageResultsHeader(C.ResFile.get()));
  // 12 + 96 + 28 = 136 bytes. Two whole records fit, the 7 bytes left over do not count, and the
  // slider therefore ends at position 1.
  EXPECT_EQ(R.SewageResultRecordSize(), 12 + 3 * 4 * (q + 6) + 4 * (q + 5));
  EXPECT_EQ(C.RunDataCount, 2);
  EXPECT_TRUE(SliderEnabled);
  EXPECT_EQ(SliderMax, 1);
  C.TimePosition = 1;
  // t is third in the map: 1000 + 2 * 8 + 5 = 1021.
  EXPECT_EQ(R.ReadSewageNodeValue(t, 5), 1000.0f + 2 * (q + 6) + 5);
  EXPECT_EQ(R.ReadSewageLinkValue(p, 4), 1504.0f);
}

TEST_F(ResultsFiles, WaterValuesAndBlocksOfAStep) {
  Layers({"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve"});
  const qint64 j1 = AddPoint(L("Junction"), 0, 0), j2 = AddPoint(L("Junction"), 1, 0);
  const qint64 p1 = MapTest::AddLine(L("Pipe"), {{0, 0}, {1, 0}});
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  R.WriteWaterResultsHeader(b, Names(2, 0, 1, 1, {{QString::number(j1), 0}, {QString::number(j2), 1}},
                                     {{QString::number(p1), 0}}));
  TBytes recs;
  for (int r = 0; r < 3; ++r) {
    recs.Put<qint32>(3600 * r).Put<qint32>(3600);
    for (int n = 0; n < 2 * 4; ++n)
      recs.Put<float>(float(10 * r + n));
    for (int k = 0; k < 8; ++k)
      recs.Put<float>(float(100 * r + 50 + k));
  }
  OpenResFile(b.data() + recs.B);
  ASSERT_TRUE(R.ReadWaterResultsHeader(C.ResFile.get()));
  EXPECT_EQ(C.RunDataCount, 3);
  C.TimePosition = 2;
  // Record 2, second slot of four floats, field 1: 20 + 4 + 1 = 25.
  EXPECT_EQ(R.ReadWaterNodeValue(j2, quint8(TEnumWNodeFld::WN_Head)), 25.0f);
  EXPECT_EQ(R.ReadWaterLinkValue(p1, quint8(TEnumWLinkFld::WL_Stat)), 251.0f);
  // An object added after the run is not in the map.
  const qint64 late = AddPoint(L("Junction"), 5, 5);
  EXPECT_TRUE(std::isnan(R.ReadWaterNodeValue(late, 1)));

  std::vector<THydNodeRec> nodes(2);
  std::vector<THydLinkRec> links(1);
  // The block readers take the record number as an argument; TimePosition, still 2, plays no part.
  // They return the bytes read, here two slots of 16, and the value below is 10 + 4 + 3 = 17.
  EXPECT_EQ(R.ReadWaterNodeRecords(nodes, 1), 32);
  EXPECT_EQ(nodes[1][TEnumWNodeFld::WN_DemFact], 17.0f);
  EXPECT_EQ(R.ReadWaterLinkRecords(links, 1), 32);
  EXPECT_EQ(links[0][TEnumWLinkFld::WL_Stab], 157.0f);
  std::vector<THydNodeRec> tooMany(3);
  // Three slots asked of a run with two nodes give 0, not a partial block.
  EXPECT_EQ(R.ReadWaterNodeRecords(tooMany, 0), 0);
}

// A slider step reads its record once; a run rewriting it (the quality
// passes) reports that with a new count, after which the new values show.
TEST_F(ResultsFiles, ARewrittenRecordShowsOnceTheRunReportsIt) {
  Layers({"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve"});
  const qint64 j1 = AddPoint(L("Junction"), 0, 0);
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  R.WriteWaterResultsHeader(b, Names(1, 0, 0, 0, {{QString::number(j1), 0}}, {}));
  TBytes recs;
  for (int r = 0; r < 2; ++r) {
    recs.Put<qint32>(0).Put<qint32>(0);
    for (int n = 0; n < 4; ++n)
      recs.Put<float>(float(10 * r + n));
  }
  OpenResFile(b.data() + recs.B);
  ASSERT_TRUE(R.ReadWaterResultsHeader(C.ResFile.get()));
  C.TimePosition = 1;
  const quint8 qual = quint8(TEnumWNodeFld::WN_Qual);
  // This read has to come before the rewriting, so that the record changed below is one the reader
  // has already taken.
  EXPECT_EQ(R.ReadWaterNodeValue(j1, qual), 12.0f);
  QFile writer(C.ResFile->fileName());
  // ReadWrite keeps the existing bytes; WriteOnly alone would empty the file.
  ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
  // Passes record 0, 8 + 16 = 24 bytes, then the lead of record 1 and its first two floats.
  ASSERT_TRUE(writer.seek(C.RunDataStartPos + R.WaterResultRecordSize() + 8 + qual * 4));
  TBytes rewritten;
  rewritten.Put<float>(99.0f);
  writer.write(rewritten.B);
  writer.close();
  // No third record is added: the changed count alone makes the reader take the record afresh.
  ++C.RunDataCount;
  EXPECT_EQ(R.ReadWaterNodeValue(j1, qual), 99.0f);
  EXPECT_EQ(R.ReadWaterNodeValue(j1, quint8(TEnumWNodeFld::WN_Head)), 11.0f);
}

// The run appends while the window reads: a record that is neither reported
// nor wholly in the file yet is not shown, although its first values are
// already there.
TEST_F(ResultsFiles, ARecordBeingWrittenIsNotRead) {
  Layers({"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve"});
  const qint64 j1 = AddPoint(L("Junction"), 0, 0);
  const qint64 p1 = MapTest::AddLine(L("Pipe"), {{0, 0}, {1, 0}});
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  R.WriteWaterResultsHeader(b, Names(1, 0, 1, 1, {{QString::number(j1), 0}}, {{QString::number(p1), 0}}));
  TBytes recs;
  for (int r = 0; r < 2; ++r) {
    recs.Put<qint32>(3600 * r).Put<qint32>(3600);
    for (int n = 0; n < 4 + 8; ++n)
      recs.Put<float>(float(10 * r + n));
  }
  // The second record stops within its link slot.
  OpenResFile(b.data() + recs.B.left(recs.B.size() - 12));
  ASSERT_TRUE(R.ReadWaterResultsHeader(C.ResFile.get()));
  // A record takes 8 + 16 + 32 = 56 bytes and the file holds 56 + 44, so the second has its whole
  // node slot but only five of its eight link floats.
  ASSERT_EQ(C.RunDataCount, 1);
  C.TimePosition = 0;
  EXPECT_EQ(R.ReadWaterNodeValue(j1, quint8(TEnumWNodeFld::WN_Head)), 1.0f);
  C.TimePosition = 1;
  EXPECT_TRUE(std::isnan(R.ReadWaterNodeValue(j1, quint8(TEnumWNodeFld::WN_Head))));
  EXPECT_TRUE(std::isnan(R.ReadWaterLinkValue(p1, quint8(TEnumWLinkFld::WL_Flow))));
  // Once the run reports it, it shows.
  C.RunDataCount = 2;
  // The file is as short as before, but the flow opens the link slot and is already there: 10 + 4
  // + 0 = 14.
  EXPECT_EQ(R.ReadWaterLinkValue(p1, quint8(TEnumWLinkFld::WL_Flow)), 14.0f);
}

TEST_F(ResultsFiles, UnusableFilesAreRefused) {
  Layers({"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve"});
  AddPoint(L("Junction"), 0, 0);
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  R.WriteWaterResultsHeader(b, Names(1, 0, 0, 0, {}, {}));
  const QByteArray good = b.data();

  QByteArray other = good;
  other[0] = char(other[0] ^ 1);
  QByteArray claimsMore = good;
  // The version, the moment, three numbers and seven counts come before it: 8 + 8 + 12 + 28 = 56.
  qToLittleEndian<qint32>(1000, claimsMore.data() + 56); // node map count beyond the bytes
  const struct {
    const char *What;
    QByteArray Bytes;
    // In the heat layout the counts end at byte 48 and in the sewage one at 36, so a change at 56
    // says nothing about their first map. A cut at 30 falls before the end of the counts in all
    // three.
    bool EveryKind; // the damage shows in every layout, not only the water one
  } cases[] = {{"another version", other, true}, {"map longer than the file", claimsMore, false},
               {"empty", {}, true}, {"cut in the fixed fields", good.left(30), true}};
  for (const auto &c : cases) {
    OpenResFile(c.Bytes);
    // A value other than -1, so that the check below shows the refusal itself resetting it.
    C.RunDataStartPos = 77;
    EXPECT_FALSE(R.ReadWaterResultsHeader(C.ResFile.get())) << c.What;
    EXPECT_EQ(C.RunDataStartPos, -1) << c.What;
    EXPECT_TRUE(std::isnan(R.ReadWaterNodeValue(1, 1))) << c.What;
    if (!c.EveryKind)
      continue;
    EXPECT_FALSE(R.ReadHeatResultsHeader(C.ResFile.get())) << c.What;
    EXPECT_FALSE(R.ReadSewageResultsHeader(C.ResFile.get())) << c.What;
    EXPECT_EQ(C.RunDataStartPos, -1) << c.What;
    EXPECT_TRUE(std::isnan(R.ReadWaterNodeValue(1, 1))) << c.What;
  }
  EXPECT_FALSE(R.ReadWaterResultsHeader(nullptr));
}

TEST_F(ResultsFiles, MissingLayerWritesNothing) {
  Layers({"Junction", "Pipe", "Tank"}); // no outfalls, no reservoirs
  QBuffer b;
  // One buffer serves all three kinds, so its size at the end shows that none of them wrote a byte
  // before failing.
  b.open(QIODevice::ReadWrite);
  for (int kind = 0; kind < 3; ++kind) {
    try {
      if (kind == 0)
        R.WriteWaterResultsHeader(b, Names(0, 0, 0, 0, {}, {}));
      else if (kind == 1)
        R.WriteHeatResultsHeader(b, Names(0, 0, 0, 0, {}, {}));
      else
        R.WriteSewageResultsHeader(b, {});
      ADD_FAILURE() << kind;
    } catch (const ERvError &e) {
      EXPECT_EQ(FailureText(e), QStringLiteral("Не найдены требуемые слои"));
    }
  }
  EXPECT_EQ(b.size(), 0);
}

} // namespace
