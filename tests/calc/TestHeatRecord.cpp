// The heat result record: its layout, the missing temperatures of nodes that
// did not complete, and the heat loss it applies to the pipe segments.

#include "HeatTestKit.h"

#include <QBuffer>
#include <QtEndian>

#include <cmath>

using namespace HeatTest;

namespace {

using HN = TEnumHNodeFld;
using HL = TEnumHLinkFld;

class THeatRecord : public ::testing::Test {
public:
  THeatModel M;
  std::unique_ptr<THeatCalc> Run;
  QByteArray Bytes;

  void SetUp() override {
    THeatModel::Point(M.Shnt, 30, 50, {{"Elevation", "10"}, {"OutputTemp", "70"}});
    THeatModel::SetAll(M.Pipe, 10, {{"StartTemp", "70"}, {"RStartTemp", "40"}});
    Run = std::make_unique<THeatCalc>(M.Model, 0.0);
    ASSERT_EQ(Run->Engine->OpenM(QByteArray(EngineText)), 0);
    ASSERT_EQ(Run->Engine->OpenH(), 0);
    ASSERT_EQ(Run->Engine->InitH(0), 0);
    Run->HotInit(nullptr, 0);
    ASSERT_LE(Run->Engine->RunH(false), 100);
  }
  void Write(int Time, int Dt, float Tout) {
    QBuffer b(&Bytes);
    b.open(QIODevice::WriteOnly | QIODevice::Append);
    Run->WriteResultRecords(b, Time, Dt, Tout);
  }
  float At(qint64 Offset) const { return qFromLittleEndian<float>(Bytes.constData() + Offset); }
  float Node(int Record, int Pos, HN F) const {
    return At(Record * Run->RecordSize() + 8 + 48 * (Pos - 1) + 4 * int(F));
  }
  float Link(int Record, int Pos, HL F) const {
    return At(Record * Run->RecordSize() + 8 + 48 * 3 + 40 * (Pos - 1) + 4 * int(F));
  }
};

} // namespace

TEST_F(THeatRecord, LayoutAndHead) {
  EXPECT_EQ(Run->RecordSize(), 8 + 144 + 80); // 3 nodes, 2 links
  Write(0, 3600, 70);
  Write(3600, 1, 70);
  ASSERT_EQ(Bytes.size(), 2 * 232);
  EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData()), 0);
  EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData() + 4), 3600);
  EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData() + 232), 3600);
  EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData() + 236), 1);
  // The consumer has its link, the station none.
  EXPECT_FLOAT_EQ(Node(0, 1, HN::HN_Flow), float(Run->Engine->GetF(Run->AltNode[1].MEng)));
  EXPECT_TRUE(std::isnan(Node(0, 2, HN::HN_Flow)));
  EXPECT_TRUE(std::isnan(Node(0, 1, HN::HN_DemFact)));
  EXPECT_FLOAT_EQ(Link(0, 1, HL::HL_Temp), 70);
  EXPECT_FLOAT_EQ(Link(0, 1, HL::HL_RTemp), 40);
}

TEST_F(THeatRecord, IncompleteNodesAreMissingAfterTheStart) {
  THeatNode &n = Run->AltNode[1];
  n.FTemp = 65;
  n.RTemp = 45;
  n.FReq = 2;
  n.FReady = 1;
  Write(0, 3600, 0);
  Write(3600, 3600, 0);
  EXPECT_FLOAT_EQ(Node(0, 1, HN::HN_Temp), 65);
  EXPECT_TRUE(std::isnan(Node(1, 1, HN::HN_Temp)));
  EXPECT_FLOAT_EQ(Node(1, 1, HN::HN_RTemp), 45);
}

TEST_F(THeatRecord, ShuntFallsBackToItsDirectTemperature) {
  THeatNode &s = Run->AltNode[3];
  s.FTemp = 75;
  s.FHeatReq = 90;
  Write(0, 3600, 0);
  EXPECT_FLOAT_EQ(Node(0, 3, HN::HN_Temp), 75);
  EXPECT_EQ(s.FTemp, 90);
}

TEST_F(THeatRecord, HeatLoss) {
  // In air as warm as the water nothing is lost.
  Run->Part(Run->AltLink[1].RPart).SetFlt(0, 70);
  Write(0, 3600, 70);
  EXPECT_EQ(Link(0, 1, HL::HL_HeatLoss), 0);
  EXPECT_EQ(Link(0, 1, HL::HL_RHeatLoss), 0);
  EXPECT_EQ(Run->Part(Run->AltLink[1].FPart).GetFlt(0), 70);
  // At 0 degrees outside: 2.2 W/(m2 K) over pi x 0.2 m2 per metre at 70 K.
  Write(3600, 3600, 0);
  EXPECT_NEAR(Link(1, 1, HL::HL_HeatLoss), 2.2 * M_PI * 0.2 * 70, 0.01); // float sums of 32 bits
  EXPECT_LT(Run->Part(Run->AltLink[1].FPart).GetFlt(0), 70);
  // A pump carries no heat loss; without a segment list there is no temperature.
  Run->AltLink[2].FPart.reset();
  Write(7200, 3600, 0);
  EXPECT_EQ(Link(2, 2, HL::HL_HeatLoss), 0);
  EXPECT_TRUE(std::isnan(Link(2, 2, HL::HL_Temp)));
  EXPECT_FALSE(std::isnan(Link(2, 2, HL::HL_RTemp)));
}
