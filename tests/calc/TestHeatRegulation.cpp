// The regulation step: shunt mixing flows, consumer regulators and
// thermostats written into the engine before a hydraulic step.

#include "HeatTestKit.h"

#include "calc/CalcLog.h"

#include <cmath>

using namespace HeatTest;

namespace {

constexpr quint8 Closed = 2, Open = 3; // engine link status codes
constexpr int DiameterItem = 1;        // engine link item: diameter, mm

class THeatRegulation : public ::testing::Test {
public:
  THeatModel M;
  TCalcLog Log;
  std::unique_ptr<THeatCalc> Run;

  void SetUp() override {
    THeatModel::Point(M.Shnt, 30, 50, {{"Elevation", "10"}, {"OutputTemp", "70"}});
    THeatModel::Row(M.ThType, 1, {{"Code", "T"}});
    THeatModel::Line(M.Thst, 50, M.Junc, 2, M.Shnt, 30, {{"Diameter", "50"}, {"Type", "1"}, {"TempCurv", "500"}},
                     100, 50);
    THeatModel::SetAll(M.Junc, 2, {{"TempCurv", "500"}, {"IntDiam", "100"}});
  }
  void Prepare() {
    Run = std::make_unique<THeatCalc>(M.Model, 0.0);
    ASSERT_EQ(Run->Engine->OpenM(QByteArray(EngineText)), 0);
    ASSERT_EQ(Run->Engine->OpenH(), 0);
    ASSERT_EQ(Run->Engine->InitH(0), 0);
    Run->HotInit(nullptr, 0);
    Run->EngineLog = &Log;
  }
  THeatNode &Shunt() { return Run->AltNode[3]; }
  THeatNode &Consumer() { return Run->AltNode[1]; }
  THeatLink &Thermostat() { return Run->AltLink[3]; }
  // The demands the engine solved with (a warning of the small network is
  // no failure).
  double Demand(int Node) {
    EXPECT_LE(Run->Engine->RunH(true), 100);
    return Run->Engine->GetD(Node);
  }
};

} // namespace

TEST_F(THeatRegulation, RegulatedShuntMixesTowardsItsTarget) {
  Prepare();
  THeatNode &s = Shunt();
  s.DirTemp = 90;
  s.RTemp = 50;
  s.FVol = 10;
  s.Sett = 0;
  Run->RegulationStep(3600, 3600);
  // Target 10 x 20 / 20 = 10 m3/h, relaxed by 0.1.
  EXPECT_FLOAT_EQ(s.Sett, 1);
  EXPECT_NEAR(Demand(s.FEng), -1, 1e-6);
  EXPECT_NEAR(Run->Engine->GetD(s.REng), 1, 1e-6);
  EXPECT_TRUE(Log.Lines().isEmpty());
}

TEST_F(THeatRegulation, ShuntWithoutFlowDecays) {
  Prepare();
  Shunt().FVol = 0;
  Shunt().Sett = 2;
  Run->RegulationStep(3600, 3600);
  Run->RegulationStep(3600, 7200);
  EXPECT_FLOAT_EQ(Shunt().Sett, 2 * 0.9f * 0.9f);
  EXPECT_EQ(Log.Lines(), QStringList(2, QStringLiteral("перегрев шунта=30")));
}

TEST_F(THeatRegulation, ShuntStartsFromItsStartSetting) {
  THeatModel::SetAll(M.Shnt, 30, {{"StartSet", "3"}});
  Prepare();
  Run->RegulationStep(3600, 0);
  EXPECT_FLOAT_EQ(Shunt().Sett, -3);
  EXPECT_NEAR(Demand(Shunt().FEng), 3, 1e-6);
}

TEST_F(THeatRegulation, ConsumerOpening) {
  Prepare();
  THeatNode &c = Consumer();
  const double before = Run->Engine->GetLinkFlt(c.MEng, DiameterItem);
  // Below 50 degrees of supply the regulator holds still.
  c.FTemp = 45;
  c.RTemp = 30;
  c.Sett = 0.5f;
  Run->Engine->CloseLink(c.MEng);
  Run->RegulationStep(3600, 3600);
  EXPECT_EQ(c.Sett, 0.5f);
  EXPECT_EQ(Run->Engine->GetLinkChar(c.MEng, 1), Closed);
  EXPECT_EQ(Run->Engine->GetLinkFlt(c.MEng, DiameterItem), before);

  struct TCase {
    float Sett;
    quint8 Status;
  };
  for (const TCase &k : {TCase{0.0099f, Closed}, TCase{0.01f, Open}}) {
    c.Sett = k.Sett;
    Run->RegulationStep(3600, 0);
    EXPECT_EQ(Run->Engine->GetLinkChar(c.MEng, 1), k.Status) << k.Sett;
    EXPECT_EQ(c.Sett, k.Sett); // the first step does not move it
  }
  EXPECT_NEAR(Run->Engine->GetLinkFlt(c.MEng, DiameterItem), 100 * 0.1, 1e-4);

  // Later steps: a wide supply-return difference (40 against the curve's 1)
  // opens by one increment; a narrow one closes by one.
  c.FTemp = 80;
  c.RTemp = 40;
  c.Sett = 0.5f;
  Run->RegulationStep(3600, 3600);
  EXPECT_FLOAT_EQ(c.Sett, 0.5001f);
  c.RTemp = 79.5f;
  Run->RegulationStep(3600, 7200);
  EXPECT_FLOAT_EQ(c.Sett, 0.5f);
}

TEST_F(THeatRegulation, Thermostats) {
  Prepare();
  THeatLink &t = Thermostat();
  EXPECT_EQ(t.ThstType, QStringLiteral("T"));
  t.Sett = 0.0003f; // d = 50 x 0.0173 = 0.87 mm
  Run->RegulationStep(3600, 0);
  EXPECT_EQ(Run->Engine->GetLinkChar(t.REng, 1), Closed);
  t.Sett = 0.04f; // d = 10 mm
  Run->RegulationStep(3600, 0);
  EXPECT_EQ(Run->Engine->GetLinkChar(t.REng, 1), Open);
  EXPECT_NEAR(Run->Engine->GetLinkFlt(t.REng, DiameterItem), 10, 1e-4);
}

TEST_F(THeatRegulation, FixedThermostatIsNeverTouched) {
  THeatModel::SetAll(M.ThType, 1, {{"Code", "FixdT"}});
  Prepare();
  THeatLink &t = Thermostat();
  t.Sett = 1;
  Run->Engine->CloseLink(t.REng);
  Run->RegulationStep(3600, 0);
  Run->RegulationStep(3600, 3600);
  EXPECT_EQ(Run->Engine->GetLinkChar(t.REng, 1), Closed);
  EXPECT_EQ(t.Sett, 1);
}
