// The caller's access to single elements between steps: every setter takes
// effect on the next solve, a stored state pushed back reproduces the
// arrays it was taken from, and bad calls give codes, never crashes.

#include "EngineLib.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

namespace {

std::string Booster() { return ReadWholeFile(TestDataDir() + "/engines/water/Booster.inp"); }
std::string Net1() { return ReadWholeFile(OracleDataDir() + "/epanet/small/Net1.inp"); }

// One solved step with demands and controls as a water run calls them.
int Step(TEngineLib &lib) {
  lib.demands();
  lib.controls();
  int t = 0;
  return lib.ENrunH2(&t);
}

struct TArrays {
  std::vector<double> Head, Demand, Flow, Sett;
  std::vector<unsigned char> Stat;
  void Read(TEngineLib &lib, int nn, int nl) {
    Head.resize(nn);
    Demand.resize(nn);
    Flow.resize(nl);
    Sett.resize(nl);
    Stat.resize(nl);
    lib.ENhead(Head.data(), nn, nullptr);
    lib.ENdemand(Demand.data(), nn, nullptr);
    lib.ENflow(Flow.data(), nl, nullptr);
    lib.ENsett(Sett.data(), nl, nullptr);
    lib.ENstat(Stat.data(), nl, nullptr);
  }
};

void ExpectSame(const std::vector<double> &a, const std::vector<double> &b, const char *what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); i++)
    EXPECT_NEAR(a[i], b[i], 1e-9 * std::max(1.0, std::fabs(b[i]))) << what << " " << i;
}

// The quality passes push every stored step back: heads, demands, flows,
// states and settings of step k must read back as they were, whatever the
// engine holds at the time (pumps, tanks, control valves, a held pump).
TEST(WaterEngineAccess, PushedBackStateReproducesItsStep) {
  for (const std::string &text : {Net1(), Booster()}) {
    TEngineLib lib;
    ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
    ASSERT_EQ(lib.ENopenH(), 0);
    int nj = 0, nt = 0, np = 0, npu = 0, nv = 0;
    lib.ENnodes(&nj, &nt);
    lib.ENlinks(&np, &npu, &nv);
    const int nn = nj + nt, nl = np + npu + nv;
    ASSERT_EQ(lib.ENinitH(0), 0);
    std::vector<TArrays> steps;
    int tstep = 0;
    do {
      ASSERT_LE(Step(lib), 100);
      steps.emplace_back();
      steps.back().Read(lib, nn, nl);
      lib.ENnextH(&tstep);
    } while (tstep > 0 && steps.size() < 8);
    lib.ENcloseH();  // the quality passes run after the hydraulics
    for (std::size_t k : {std::size_t(2), std::size_t(6), std::size_t(0)}) {
      const TArrays &s = steps[k];
      ASSERT_EQ(lib.ENSetH(s.Head.data(), nn), 0);
      ASSERT_EQ(lib.ENSetD(s.Demand.data(), nn), 0);
      ASSERT_EQ(lib.ENSetQ(s.Flow.data(), nl), 0);
      ASSERT_EQ(lib.ENSetS(s.Stat.data(), nl), 0);
      ASSERT_EQ(lib.ENSetK(s.Sett.data(), nl), 0);
      TArrays back;
      back.Read(lib, nn, nl);
      ExpectSame(back.Head, s.Head, "head");
      ExpectSame(back.Demand, s.Demand, "demand");
      ExpectSame(back.Flow, s.Flow, "flow");
      ExpectSame(back.Sett, s.Sett, "setting");
      EXPECT_EQ(back.Stat, s.Stat);
      for (int l = 0; l < nl; l++) {
        EXPECT_DOUBLE_EQ(lib.ENGetK(l), s.Sett[l]);
        EXPECT_EQ(lib.ENGetS(l), double(s.Stat[l]));
      }
    }
  }
}

TEST(WaterEngineAccess, SettersTakeEffectOnTheNextSolve) {
  TEngineLib lib;
  ASSERT_EQ(lib.Open(Booster()), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  auto node = [&](const char *id) { int i = 0; lib.ENgetnodeindex(id, &i); return i - 1; };
  auto link = [&](const char *id) { int k = 0; lib.ENgetlinkindex(id, &k); return k - 1; };
  const int j3 = node("3"), j6 = node("6"), tank = node("9"), res = node("1");
  const int p13 = link("13"), p16 = link("16"), prv = link("30"), p17 = link("17");
  lib.ENsethtime(lib.GetIntVar(0));
  ASSERT_EQ(lib.ENinitH(0), 0);
  ASSERT_LE(Step(lib), 100);
  const double q16 = lib.ENGetLinkFlt(p16, 5);

  // A fixed demand replaces the pattern until it is taken back; the demand
  // asked for before comes back through data.
  double before = 0.0;
  ASSERT_EQ(lib.ENsetdem(j6, 7.5, &before), 0);
  EXPECT_NEAR(before, 3.0 * 1.1, 1e-9);  // 3 L/s times the pattern at 6:00
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(j6, 9), 7.5, 1e-3);
  ASSERT_EQ(lib.ENrestdem(j6, nullptr), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(j6, 9), 3.3, 1e-3);
  // A required pressure above the one the junction has cuts its demand.
  ASSERT_EQ(lib.ENsetnodevalue(j6, 20, 60.0f), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(j6, 20), 60.0, 1e-9);
  EXPECT_NEAR(lib.ENGetNodeValue(j6, 9), 3.3 * std::sqrt(lib.ENGetNodeValue(j6, 11) / 60.0), 0.01);
  ASSERT_EQ(lib.ENsetnodevalue(j6, 20, 20.0f), 0);

  // Two base demands: with the head-dependent model on, the second drives.
  double ddsm = 0.0, hdsm = 0.0;
  ASSERT_EQ(lib.ENGetNodeDemand(j3, 0, &ddsm, &hdsm), 0);
  EXPECT_DOUBLE_EQ(ddsm, 3.0);
  EXPECT_DOUBLE_EQ(hdsm, 3.0);
  const double one = 1.0, five = 5.0;
  ASSERT_EQ(lib.ENSetNodeDemand(j3, 0, &one, &five), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(j3, 9), 5.0 * 1.1, 1e-3);
  ASSERT_EQ(lib.ENGetNodeDemand(j3, 0, &ddsm, &hdsm), 0);
  EXPECT_DOUBLE_EQ(ddsm, 1.0);
  EXPECT_DOUBLE_EQ(hdsm, 5.0);
  EXPECT_EQ(lib.ENDemandCnt(node("4")), 2);
  // A new base demand counts from the next solve on.
  ASSERT_EQ(lib.ENsetnodevalue(j6, 1, 2.0f), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(j6, 9), 2.0 * 1.1, 1e-3);
  // An emitter set and taken away again: its outflow (coefficient times the
  // square root of the pressure) joins the demand, then leaves it.
  ASSERT_EQ(lib.ENsetnodevalue(j6, 3, 0.5f), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(j6, 9), 2.2 + 0.5 * std::sqrt(lib.ENGetNodeValue(j6, 11)), 0.01);
  ASSERT_EQ(lib.ENsetnodevalue(j6, 3, 0.0f), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(j6, 9), 2.2, 1e-3);

  // Closing and opening a link by its state (as the heat run does), a new
  // diameter, a valve setting.
  ASSERT_EQ(lib.ENSetLinkChar(p16, 1, 2), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_EQ(lib.ENGetLinkChar(p16, 1), 2);
  EXPECT_EQ(lib.ENGetLinkFlt(p16, 5), 0.0);
  ASSERT_EQ(lib.ENSetLinkChar(p16, 1, 3), 0);
  ASSERT_EQ(lib.EN_setlinkdiam(p16 + 1, 160.0f), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetLinkFlt(p16, 1), 160.0, 1e-4);
  EXPECT_GT(lib.ENGetLinkFlt(p16, 5), q16);  // the hill gets more water
  ASSERT_EQ(lib.ENsetlinkvalue(prv + 1, 12, 25.0f), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(node("11"), 11), 25.0, 0.01);
  EXPECT_NEAR(lib.ENGetLinkFlt(prv, 0), 25.0, 1e-5);
  EXPECT_DOUBLE_EQ(lib.ENSetLinkFlt(p13, 4, 2.0), 0.0);  // gives the old minor loss
  EXPECT_NEAR(lib.ENGetLinkFlt(p13, 4), 2.0, 1e-9);
  // A large minor loss holds the pipe's flow back from the next solve on.
  ASSERT_LE(Step(lib), 100);
  const double q13 = std::fabs(lib.ENGetLinkFlt(p13, 5));
  EXPECT_NEAR(lib.ENSetLinkFlt(p13, 4, 500.0), 2.0, 1e-9);
  ASSERT_LE(Step(lib), 100);
  EXPECT_LT(std::fabs(lib.ENGetLinkFlt(p13, 5)), 0.9 * q13);
  EXPECT_NEAR(lib.ENSetLinkFlt(p13, 4, 2.0), 500.0, 1e-6);

  // Tank level and a reservoir's head set from outside.
  lib.SetTank(tank, 2.0);
  EXPECT_NEAR(lib.ENGetNodeValue(tank, 8), 2.0, 1e-9);
  lib.SetTank(res, 3.0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_NEAR(lib.ENGetNodeValue(res, 10), 43.0, 1e-9);

  // The pump stops holding the pressure: it runs on its curve at full speed.
  ASSERT_EQ(lib.ENSetPumpInt(0, 6, 0), 0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_EQ(lib.ENGetPumpInt(0, 6), 0);
  EXPECT_TRUE(std::isnan(lib.GetPumpVal(0, 0)));
  EXPECT_DOUBLE_EQ(lib.ENGetLinkFlt(link("20"), 0), 1.0);
  EXPECT_EQ(lib.ENGetLinkChar(link("20"), 1), 3);
  // And holds it again at the junction it feeds when given a pressure.
  lib.SetPumpPress(link("20"), 40.0);
  ASSERT_LE(Step(lib), 100);
  EXPECT_EQ(lib.ENGetPumpInt(0, 6), node("2") + 1);
  EXPECT_NEAR(lib.ENGetNodeValue(node("2"), 11), 40.0, 0.01);

  // Without its rule the tank pipe is never closed.
  lib.EraseLinkRules(p17);
  int tstep = 0;
  do {
    ASSERT_LE(Step(lib), 100);
    EXPECT_NE(lib.ENGetLinkChar(p17, 1), 2);  // (a full tank may close it for a while)
    lib.ENnextH(&tstep);
  } while (tstep > 0);
}

// Every entry point of this version refuses bad indices and missing
// addresses with a code (or NaN, -1, 255 where it gives a value).
TEST(WaterEngineAccess, BadCallsGiveCodes) {
  TEngineLib lib;
  double a = 0.0, b = 0.0, v[4] = {0, 0, 0, 0};
  unsigned char s[4] = {0, 0, 0, 0};
  // Before any model.
  EXPECT_EQ(lib.ENsetdem(0, 1.0, nullptr), WE_ERR_NO_MODEL);
  EXPECT_EQ(lib.ENGetNodeDemand(0, 0, &a, &b), WE_ERR_NO_MODEL);
  EXPECT_EQ(lib.ENSetH(v, 4), WE_ERR_NO_MODEL);
  EXPECT_TRUE(std::isnan(lib.GetPumpVal(0, 1)));
  lib.SetTank(0, 1.0);
  lib.SetPumpPress(0, 1.0);
  lib.EraseLinkRules(0);
  ASSERT_EQ(lib.Open(Booster()), 0);
  // Read but hydraulics not open.
  EXPECT_EQ(lib.ENsetdem(0, 1.0, nullptr), WE_ERR_HYD_NOT_OPEN);
  EXPECT_EQ(lib.ENSetQ(v, 4), WE_ERR_HYD_NOT_OPEN);
  EXPECT_EQ(lib.ENGetPumpInt(0, 6), -1);
  EXPECT_EQ(lib.ENhead(v, 4, nullptr), WE_ERR_HYD_NOT_OPEN);
  ASSERT_EQ(lib.ENopenH(), 0);
  // Open but not initialised: no state to give yet.
  EXPECT_EQ(lib.ENhead(v, 4, nullptr), WE_ERR_HYD_NOT_OPEN);
  EXPECT_EQ(lib.ENflow(v, 4, nullptr), WE_ERR_HYD_NOT_OPEN);
  EXPECT_EQ(lib.ENstat(s, 4, nullptr), WE_ERR_HYD_NOT_OPEN);
  ASSERT_EQ(lib.ENinitH(0), 0);
  const int nodes = 10, links = 10, pumps = 1;
  const double nan = std::nan("");
  struct TCase {
    const char *Call;
    std::function<int()> Run;
    int Code;
  };
  const TCase cases[] = {
    {"ENsetdem node -1", [&] { return lib.ENsetdem(-1, 1.0, nullptr); }, 203},
    {"ENsetdem tank", [&] { return lib.ENsetdem(8, 1.0, nullptr); }, 203},
    {"ENsetdem NaN", [&] { return lib.ENsetdem(0, nan, nullptr); }, 202},
    {"ENrestdem", [&] { return lib.ENrestdem(nodes, nullptr); }, 203},
    {"ENsetlinkset", [&] { return lib.ENsetlinkset(links, 3, 1.0); }, 204},
    {"ENsetnodevalue node", [&] { return lib.ENsetnodevalue(nodes, 0, 1.0f); }, 203},
    {"ENsetnodevalue code", [&] { return lib.ENsetnodevalue(0, 99, 1.0f); }, 251},
    {"ENsetnodevalue tank elevation", [&] { return lib.ENsetnodevalue(9, 0, 1.0f); }, 209},
    {"ENSetPumpInt pump", [&] { return lib.ENSetPumpInt(pumps, 3, 0); }, 216},
    {"ENSetPumpInt node", [&] { return lib.ENSetPumpInt(0, 6, 9); }, 218},
    {"ENSetPumpInt curve", [&] { return lib.ENSetPumpInt(0, 3, 99); }, 206},
    {"ENSetPumpInt item", [&] { return lib.ENSetPumpInt(0, 42, 0); }, 251},
    {"ENSetLinkChar link", [&] { return lib.ENSetLinkChar(-1, 1, 2); }, 204},
    {"ENSetLinkChar item", [&] { return lib.ENSetLinkChar(0, 0, 2); }, 251},
    {"ENSetLinkChar state", [&] { return lib.ENSetLinkChar(0, 1, 9); }, 211},
    {"ENSetH null", [&] { return lib.ENSetH(nullptr, 3); }, WE_ERR_NULL_POINTER},
    {"ENSetD count", [&] { return lib.ENSetD(v, -1); }, WE_ERR_BAD_INDEX},
    {"ENSetS null", [&] { return lib.ENSetS(nullptr, 1); }, WE_ERR_NULL_POINTER},
    {"ENSetK count", [&] { return lib.ENSetK(v, -5); }, WE_ERR_BAD_INDEX},
    {"ENGetNodeDemand node", [&] { return lib.ENGetNodeDemand(-1, 0, &a, &b); }, 203},
    {"ENGetNodeDemand category", [&] { return lib.ENGetNodeDemand(0, 1, &a, &b); }, 253},
    {"ENGetNodeDemand null", [&] { return lib.ENGetNodeDemand(0, 0, nullptr, &b); }, WE_ERR_NULL_POINTER},
    {"ENSetNodeDemand null", [&] { return lib.ENSetNodeDemand(0, 0, &a, nullptr); }, WE_ERR_NULL_POINTER},
    {"ENsetlinkvalue link", [&] { return lib.ENsetlinkvalue(0, 12, 1.0f); }, 204},
    {"ENsetlinkvalue INT_MIN", [&] { return lib.ENsetlinkvalue(INT_MIN, 12, 1.0f); }, 204},
    {"EN_setlinkdiam INT_MIN", [&] { return lib.EN_setlinkdiam(INT_MIN, 100.0f); }, 204},
    {"ENgetnodeid INT_MIN", [&] { char id[256]; return lib.ENgetnodeid(INT_MIN, id); }, 203},
    {"ENgetlinkid INT_MIN", [&] { char id[256]; return lib.ENgetlinkid(INT_MIN, id); }, 204},
    {"ENgetlinknodes INT_MIN", [&] { return lib.ENgetlinknodes(INT_MIN, nullptr, nullptr); }, 204},
    {"ENSetH NaN", [&] { double h[2] = {100.0, nan}; return lib.ENSetH(h, 2); }, 202},
    {"ENSetQ infinite", [&] { double q[1] = {HUGE_VAL}; return lib.ENSetQ(q, 1); }, 202},
    {"ENSetD NaN", [&] { double d[1] = {nan}; return lib.ENSetD(d, 1); }, 202},
    {"ENSetK NaN", [&] { double k[1] = {nan}; return lib.ENSetK(k, 1); }, 202},
    {"EN_setlinkdiam link", [&] { return lib.EN_setlinkdiam(links + 1, 100.0f); }, 204},
    {"ENsetqtime", [&] { return lib.ENsetqtime(60); }, 0},
    {"ENpress null", [&] { return lib.ENpress(nullptr, nodes, nullptr); }, WE_ERR_NULL_POINTER},
    {"ENstat null", [&] { return lib.ENstat(nullptr, links, nullptr); }, WE_ERR_NULL_POINTER},
    {"ENflow none", [&] { return lib.ENflow(nullptr, 0, nullptr); }, 0},
    {"ENgetlinkid null", [&] { return lib.ENgetlinkid(1, nullptr); }, WE_ERR_NULL_POINTER},
    {"ENSetS within", [&] { return lib.ENSetS(s, 0); }, 0},
  };
  for (const TCase &c : cases) EXPECT_EQ(c.Run(), c.Code) << c.Call;
  EXPECT_TRUE(std::isnan(lib.GetPumpVal(-1, 1)));
  EXPECT_TRUE(std::isnan(lib.GetPumpVal(pumps, 1)));
  EXPECT_TRUE(std::isnan(lib.GetPumpVal(0, 3)));
  EXPECT_TRUE(std::isnan(lib.ENGetPumpEnergy(-1, 3)));
  EXPECT_TRUE(std::isnan(lib.ENGetPumpEnergy(0, 9)));
  EXPECT_TRUE(std::isnan(lib.ENGetNodeValue(nodes, 0)));
  EXPECT_TRUE(std::isnan(lib.ENGetNodeValue(0, 77)));
  EXPECT_EQ(lib.ENGetPumpInt(-1, 0), -1);
  EXPECT_EQ(lib.ENGetPumpInt(0, 8), -1);
  EXPECT_EQ(lib.ENGetLinkChar(links, 1), 255);
  EXPECT_EQ(lib.ENGetLinkChar(0, 3), 255);
  EXPECT_TRUE(std::isnan(lib.ENGetLinkFlt(-1, 0)));
  EXPECT_TRUE(std::isnan(lib.ENGetLinkFlt(0, 7)));
  EXPECT_TRUE(std::isnan(lib.ENSetLinkFlt(links, 0, 1.0)));
  EXPECT_TRUE(std::isnan(lib.ENSetLinkFlt(0, 5, 1.0)));  // flow is read only
  EXPECT_TRUE(std::isnan(lib.ENGetK(-1)));
  EXPECT_TRUE(std::isnan(lib.ENGetS(links)));
  EXPECT_EQ(lib.ENDemandCnt(-1), 0);
  // Calls without a code are refused with one message each.
  lib.Messages.clear();
  lib.SetTank(0, 1.0);  // a junction
  lib.SetTank(0, 1.0);
  lib.SetPumpPress(0, 30.0);  // a pipe
  lib.EraseLinkRules(-1);
  lib.SetLayerObj(3, nullptr);
  lib.SetSaveFlag(1);
  const std::string all = JoinedMessages(lib);
  EXPECT_NE(all.find("SetTank"), std::string::npos) << all;
  EXPECT_EQ(all.find("SetTank"), all.rfind("SetTank")) << all;
  EXPECT_NE(all.find("SetPumpPress"), std::string::npos) << all;
  EXPECT_NE(all.find("EraseLinkRules"), std::string::npos) << all;
  // The model is untouched: the next step runs.
  EXPECT_LE(Step(lib), 100);
}

}  // namespace
