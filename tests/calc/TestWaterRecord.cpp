// The water snapshot record: its size, its fields and reading it back into
// the binding and the engine.

#include "CalcTestKit.h"

#include "core/StringList.h"

#include <QBuffer>
#include <QtEndian>

#include <cmath>

using namespace CalcTest;

namespace {

using L = TEnumWLinkFld;
using N = TEnumWNodeFld;

// The link record k of the record starting at Bytes.
THydLinkRec LinkAt(const QByteArray &Bytes, const TEpaEngine16 &E, int K) {
  // Reads link record K as little-endian floats, whatever the host's byte order. The record starts
  // with 8 header bytes, then holds 16 per node and 32 per link, so with three nodes link 1 begins
  // at 8 + 48 + 32 = 88. K counts from 0 and is not checked; the caller must pass a complete
  // record.
  THydLinkRec r;
  const char *p = Bytes.constData() + 8 + 16 * E.NodeCnt() + 32 * K;
  for (float &v : r.V) {
    v = qFromLittleEndian<float>(p);
    p += 4;
  }
  return r;
}

// Node records follow the header directly, so node 1 starts at byte 24 and the engine's counts are
// not needed.
THydNodeRec NodeAt(const QByteArray &Bytes, int I) {
  THydNodeRec r;
  const char *p = Bytes.constData() + 8 + 16 * I;
  for (float &v : r.V) {
    v = qFromLittleEndian<float>(p);
    p += 4;
  }
  return r;
}

// One solved step written into a buffer.
QByteArray WrittenStep(TEpaEngine16 &E, qint32 Time, qint32 Step) {
  // EXPECT is used rather than ASSERT because ASSERT returns without a value, which a function
  // with a result does not allow.
  EXPECT_EQ(E.InitH(0), 0);
  E.demands();
  E.controls();
  // Codes up to 100 are accepted here, so a run that ends with one of them still gets written.
  EXPECT_LE(E.RunH(true), 100);
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  E.HydraulToStream(b, nullptr, Time, Step, false);
  return b.data();
}

TEST(WaterRecord, SizeHeaderAndPipeFields) {
  auto e = OpenBinding(TankNet);
  // 120 bytes are 8 for the header, 3 nodes of 16 and 2 links of 32.
  EXPECT_EQ(e->RecordSize(), 120);
  e->SetNQ(0, 5);
  const QByteArray rec = WrittenStep(*e, 3600, 1800);
  ASSERT_EQ(rec.size(), 120);
  EXPECT_EQ(qFromLittleEndian<qint32>(rec.constData()), 3600);
  EXPECT_EQ(qFromLittleEndian<qint32>(rec.constData() + 4), 1800);
  EXPECT_FLOAT_EQ(NodeAt(rec, 0)[N::WN_Head], float(e->GetH(0)));
  EXPECT_FLOAT_EQ(NodeAt(rec, 1)[N::WN_Demand], 5.0f);
  EXPECT_EQ(NodeAt(rec, 1)[N::WN_DemFact], 1.0f);
  for (int k = 0; k < e->LinkCnt(); ++k) {
    const THydLinkRec l = LinkAt(rec, *e, k);
    EXPECT_FLOAT_EQ(l[L::WL_Flow], float(e->GetF(k)));
    // NaN marks a field without a value; it equals nothing, itself included, so only isnan can
    // check it.
    EXPECT_TRUE(std::isnan(l[L::WL_Stab]));
    EXPECT_TRUE(std::isnan(l[L::WL_SCADA_]));
    EXPECT_TRUE(std::isnan(l[L::WL_Qual]));
    EXPECT_EQ(l[L::WL_Power], 0.0f);
    EXPECT_EQ(l[L::WL_Effic], 0.0f);
  }
  // A write leaves the step's qualities to be computed again.
  for (double q : e->NodeQual)
    EXPECT_TRUE(std::isnan(q));
  for (double q : e->LinkQual)
    EXPECT_TRUE(std::isnan(q));
}

TEST(WaterRecord, FlowOverrideByLinkName) {
  auto e = OpenBinding(TankNet);
  EXPECT_EQ(e->InitH(0), 0);
  EXPECT_LE(e->RunH(true), 100);
  TStringList lines;
  // Only the first line can take effect: the second names no link of the net, and the third names
  // one but gives no number, so P1 must keep its computed flow.
  lines.Add(QStringLiteral("P2=1.5"));
  lines.Add(QStringLiteral("Nothing=3"));
  lines.Add(QStringLiteral("P1=x"));
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  e->HydraulToStream(b, &lines, 0, 3600, false);
  EXPECT_EQ(LinkAt(b.data(), *e, 1)[L::WL_Flow], 1.5f);
  EXPECT_FLOAT_EQ(LinkAt(b.data(), *e, 0)[L::WL_Flow], float(e->GetF(0)));
}

TEST(WaterRecord, PumpFields) {
  auto e = OpenBinding(PumpNet);
  // Links are numbered with the pipes first, so the first pump's link index equals the number of
  // pipes.
  const int pump = e->PipeCnt();
  const THydLinkRec free = LinkAt(WrittenStep(*e, 0, 3600), *e, pump);
  EXPECT_GT(free[L::WL_Power], 0.0f);
  EXPECT_GT(free[L::WL_Effic], 0.0f);
  EXPECT_GT(free[L::WL_Stat], 2.0f);
  EXPECT_TRUE(std::isnan(free[L::WL_Stab])); // item 6 is 0: no pressure node
  EXPECT_TRUE(std::isnan(free[L::WL_SCADA_]));

  // A measured pressure shows as the link's measured value, and the pump then
  // holds it at the node its item 6 names.
  EXPECT_EQ(e->InitH(0), 0);
  e->ClearSCADA();
  // SetPumpPress takes the link index, while GetPumpInt below takes the pump's own number, 0. The
  // pressure must be in place before the run that is to hold it.
  e->SetPumpPress(pump, 55);
  e->demands();
  e->controls();
  EXPECT_LE(e->RunH(true), 100);
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  e->HydraulToStream(b, nullptr, 0, 3600, false);
  const THydLinkRec held = LinkAt(b.data(), *e, pump);
  EXPECT_EQ(held[L::WL_SCADA_], 55.0f);
  const int node = e->GetPumpInt(0, 6);
  ASSERT_GT(node, 0);
  // Item 6 counts nodes from 1, with 0 for none, while GetP counts from 0.
  EXPECT_FLOAT_EQ(held[L::WL_Stab], float(e->GetP(node - 1)));
}

TEST(WaterRecord, ShortTailAndZeroStep) {
  auto e = OpenBinding(TankNet);
  const QByteArray rec = WrittenStep(*e, 0, 0);
  // 7 bytes break off inside the header, and 60 break off 4 bytes into the first link, which
  // starts at 56. Both reads must leave the position at the start.
  for (int tail : {7, 60}) {
    QByteArray bytes = rec.left(tail);
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    EXPECT_FALSE(e->ReadHydraul(b, false)) << tail;
    EXPECT_EQ(b.pos(), 0) << tail;
  }
  QByteArray bytes = rec;
  QBuffer b(&bytes);
  b.open(QIODevice::ReadOnly);
  // A complete record with a zero step is refused as well, but it is consumed, so only the
  // position tells this refusal from a short tail.
  EXPECT_FALSE(e->ReadHydraul(b, false));
  EXPECT_EQ(b.pos(), 120);
}

TEST(WaterRecord, ReadBackKeepsQualitiesButPushesFlows) {
  auto e = OpenBinding(TankNet);
  QByteArray bytes = WrittenStep(*e, 0, 3600);
  // These are copies, so clearing the binding's vectors below leaves the expected values intact.
  const std::vector<double> flows = e->Flow, heads = e->Head;
  e->Flow.assign(e->Flow.size(), 0.0);
  e->Head.assign(e->Head.size(), 0.0);
  e->SetNQ(1, 42);
  QBuffer b(&bytes);
  b.open(QIODevice::ReadOnly);
  ASSERT_TRUE(e->ReadHydraul(b, true));
  EXPECT_EQ(b.pos(), 120);
  EXPECT_EQ(e->GetNQ(1), 42);
  for (int k = 0; k < e->LinkCnt(); ++k) {
    // The record stores floats, so both sides are narrowed before they are compared.
    EXPECT_FLOAT_EQ(float(e->GetF(k)), float(flows[k]));
    // The engine holds the record's flow again.
    EXPECT_FLOAT_EQ(float(e->GetLinkFlt(k, 5)), float(flows[k])) << k;
  }
  EXPECT_FLOAT_EQ(float(e->GetH(0)), float(heads[0]));
}

} // namespace
