// The library's C interface as the program's binding uses it: entry points,
// element order and indices, time variables, the split step (demands,
// controls, ENrunH2), unsupported entry points, independent copies and the
// memory a copy holds.

#include "EngineLib.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

std::string Net1() { return ReadWholeFile(OracleDataDir() + "/epanet/small/Net1.inp"); }

// Replaces the whole line that begins with start.
std::string ReplaceLine(std::string text, const std::string &start, const std::string &line) {
  const std::size_t p = text.find(start);
  if (p == std::string::npos) return text;
  return text.replace(p, text.find('\n', p) - p, line);
}

// Heads of every node at every hydraulic time of a run, with the times.
struct TRun {
  std::vector<int> Times;
  std::vector<std::vector<double>> Heads;
};

enum class TStepStyle { RunH, SplitRunH2, SplitRunH };

TRun RunAll(TEngineLib &lib, TStepStyle style) {
  TRun run;
  int nj = 0, nt = 0;
  lib.ENnodes(&nj, &nt);
  int tstep = 0;
  do {
    int t = 0, code;
    if (style == TStepStyle::RunH) {
      code = lib.ENrunH(&t);
    } else {
      lib.demands();
      lib.controls();
      code = style == TStepStyle::SplitRunH2 ? lib.ENrunH2(&t) : lib.ENrunH(&t);
    }
    EXPECT_LE(code, 100);
    std::vector<double> h(nj + nt);
    lib.ENhead(h.data(), nj + nt, nullptr);
    run.Times.push_back(t);
    run.Heads.push_back(h);
    lib.ENnextH(&tstep);
  } while (tstep > 0);
  return run;
}

TEST(WaterEngineApi, ExportsEveryEntryPoint) {
  TEngineLib lib;
  EXPECT_TRUE(lib.Missing().empty()) << lib.Missing().front();
  EXPECT_TRUE(lib.Loaded()) << lib.ErrorString().toStdString();
}

TEST(WaterEngineApi, OpensAFileByItsUtf16Path) {
  // The binding passes 16-bit texts; a Cyrillic folder name must work.
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Сеть")));
  const QString path = dir.filePath(QStringLiteral("Сеть/Net1.inp"));
  ASSERT_TRUE(QFile::copy(OracleDataDir() + "/epanet/small/Net1.inp", path));
  TEngineLib lib;
  const std::u16string name = path.toStdU16String(), missing = name + u"x";
  EXPECT_EQ(lib.ENopen(name.c_str(), nullptr, nullptr), 0) << JoinedMessages(lib);
  int nj = 0, nt = 0;
  EXPECT_EQ(lib.ENnodes(&nj, &nt), 0);
  EXPECT_EQ(nj + nt, 11);
  EXPECT_EQ(lib.ENopen(missing.c_str(), nullptr, nullptr), 302);
  EXPECT_NE(JoinedMessages(lib).find("Сеть/Net1.inpx»"), std::string::npos) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENopen(nullptr, nullptr, nullptr), 302);
  EXPECT_EQ(lib.ENnodes(&nj, &nt), WE_ERR_NO_MODEL);
}

TEST(WaterEngineApi, OrdersNodesAndLinksByKind) {
  // Sections in an unusual order: tanks before junctions, valves before
  // pumps before pipes.
  const std::string text =
      "[RESERVOIRS]\n R 100\n[TANKS]\n T 50 5 0 10 20\n[JUNCTIONS]\n A 10 1\n B 10 1\n"
      "[CURVES]\n C 10 60\n"
      "[VALVES]\n V A B 100 TCV 1\n[PUMPS]\n U R A HEAD C\n[PIPES]\n P1 B T 100 100 100\n"
      " P2 A B 100 100 100\n[END]\n";
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  int nj = 0, nt = 0, np = 0, npu = 0, nv = 0;
  EXPECT_EQ(lib.ENnodes(&nj, &nt), 0);
  EXPECT_EQ(lib.ENlinks(&np, &npu, &nv), 0);
  EXPECT_EQ(nj, 2);
  EXPECT_EQ(nt, 2);
  EXPECT_EQ(np, 2);
  EXPECT_EQ(npu, 1);
  EXPECT_EQ(nv, 1);
  struct { const char *Id; int Node, Link; } expect[] = {
    {"A", 1, 0}, {"B", 2, 0}, {"R", 3, 0}, {"T", 4, 0}, {"P1", 0, 1}, {"P2", 0, 2}, {"U", 0, 3},
    {"V", 0, 4}, {"nothing", 0, 0}};
  for (auto &e : expect) {
    int n = -1, k = -1;
    lib.ENgetnodeindex(e.Id, &n);
    lib.ENgetlinkindex(e.Id, &k);
    EXPECT_EQ(n, e.Node) << e.Id;
    EXPECT_EQ(k, e.Link) << e.Id;
  }
  int from = 0, to = 0;
  EXPECT_EQ(lib.ENgetlinknodes(3, &from, &to), 0);
  EXPECT_EQ(from, 3);  // pump U from R
  EXPECT_EQ(to, 1);    // to A
  char id[256];
  EXPECT_EQ(lib.ENgetnodeid(4, id), 0);
  EXPECT_STREQ(id, "T");
  EXPECT_NE(lib.ENgetnodeid(5, id), 0);
}

TEST(WaterEngineApi, SplitStepGivesTheSameRun) {
  // Net1 has simple controls; calling demands and controls before ENrunH
  // (as heat runs do) or before ENrunH2 must give ENrunH's own results.
  TRun ref, split2, split;
  for (auto [style, run] : {std::pair{TStepStyle::RunH, &ref}, std::pair{TStepStyle::SplitRunH2, &split2},
                            std::pair{TStepStyle::SplitRunH, &split}}) {
    TEngineLib lib;
    ASSERT_EQ(lib.Open(Net1()), 0);
    ASSERT_EQ(lib.ENopenH(), 0);
    ASSERT_EQ(lib.ENinitH(0), 0);
    *run = RunAll(lib, style);
  }
  ASSERT_GT(ref.Times.size(), 24u);
  EXPECT_EQ(split2.Times, ref.Times);
  EXPECT_EQ(split.Times, ref.Times);
  EXPECT_EQ(split2.Heads, ref.Heads);
  EXPECT_EQ(split.Heads, ref.Heads);
}

TEST(WaterEngineApi, TimeVariablesAndTheProgramsClock) {
  // The program writes the run's start second as the start clock time and
  // adds it to the duration, then sets the hydraulic clock to it: the run
  // goes from 6:00 to 30:00 with patterns taken at the clock's hours.
  std::string text =
      "[JUNCTIONS]\n J 0 10 PAT\n[RESERVOIRS]\n R 100\n[PIPES]\n P R J 1000 200 100\n"
      "[PATTERNS]\n PAT 1 1 1 1 1 1 2 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
      "[TIMES]\n Duration 30:00:00\n Hydraulic Timestep 1:00:00\n Pattern Timestep 1:00:00\n"
      " Report Timestep 1:00:00\n Start ClockTime 6:00:00\n[OPTIONS]\n Units  LPS\n[END]\n";
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  EXPECT_EQ(lib.GetIntVar(0), 6 * 3600);
  EXPECT_EQ(lib.GetIntVar(1), 3600);
  EXPECT_EQ(lib.GetIntVar(5), 3600);
  EXPECT_EQ(lib.GetIntVar(12), 30 * 3600);
  EXPECT_EQ(lib.ENsethtime(lib.GetIntVar(0)), 0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  EXPECT_EQ(lib.GetIntVar(8), 6 * 3600);
  std::vector<int> times;
  std::vector<double> demands;
  int tstep = 0;
  do {
    int t = 0;
    lib.demands();
    lib.controls();
    ASSERT_LE(lib.ENrunH2(&t), 100);
    double d[2];
    lib.ENdemand(d, 2, nullptr);
    times.push_back(lib.GetIntVar(8));
    demands.push_back(d[0]);
    lib.ENnextH(&tstep);
  } while (tstep > 0);
  ASSERT_EQ(times.size(), 25u);
  EXPECT_EQ(times.front(), 6 * 3600);
  EXPECT_EQ(times.back(), 30 * 3600);
  EXPECT_DOUBLE_EQ(demands[0], 20.0);  // multiplier 2 at 6:00
  EXPECT_DOUBLE_EQ(demands[1], 10.0);
  EXPECT_DOUBLE_EQ(demands[24], 20.0);  // 30:00 is 6:00 of the next day
  // Moving the start (as the periodic recalculation does) restarts there.
  lib.SetIntVar(0, 10 * 3600);
  lib.SetIntVar(12, 34 * 3600);
  ASSERT_EQ(lib.ENinitH(0), 0);
  EXPECT_EQ(lib.GetIntVar(8), 10 * 3600);
}

TEST(WaterEngineApi, DenseLatticeKeepsEveryJunctionBalanced) {
  // A 45 x 45 lattice fills its factor densely enough to be solved in dense
  // blocks; the flows of the solution must balance every junction's demand.
  const int side = 45;
  std::ostringstream s;
  s << "[JUNCTIONS]\n";
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) s << "J" << r * 100 + c << " " << (r + c) % 7 << " 0.05\n";
  s << "[RESERVOIRS]\nR 200\n[PIPES]\nF R J0 10 1000 130\n";
  int n = 0;
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) {
      const int d = 150 + (r * 7 + c * 13) % 100, j = r * 100 + c;
      if (c + 1 < side) s << "P" << n++ << " J" << j << " J" << j + 1 << " 100 " << d << " 110\n";
      if (r + 1 < side) s << "P" << n++ << " J" << j << " J" << j + 100 << " 100 " << d << " 110\n";
    }
  s << "[OPTIONS]\nUnits LPS\nAccuracy 0.00001\n[END]\n";
  const std::string text = s.str();
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  int t = 0;
  ASSERT_EQ(lib.ENrunH(&t), 0) << JoinedMessages(lib);
  const int nn = side * side + 1, nl = n + 1;
  std::vector<double> flow(nl), demand(nn), balance(nn, 0.0);
  lib.ENflow(flow.data(), nl, nullptr);
  lib.ENdemand(demand.data(), nn, nullptr);
  for (int k = 0; k < nl; k++) {
    int from = 0, to = 0;
    lib.ENgetlinknodes(k + 1, &from, &to);
    balance[from - 1] -= flow[k];
    balance[to - 1] += flow[k];
  }
  for (int i = 0; i < side * side; i++) EXPECT_NEAR(balance[i], demand[i], 1e-6) << i;
  EXPECT_NEAR(flow[0], 0.05 * side * side, 1e-6);
}

TEST(WaterEngineApi, UnbalancedStopEndsTheRun) {
  // Two trials cannot balance a looped network; with "Unbalanced Stop" the
  // step reports warning 1 and the run ends there.
  std::string text = Net1();
  text = ReplaceLine(text, " Trials", " Trials 2");
  text = ReplaceLine(text, " Unbalanced", " Unbalanced Stop");
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  int t = 0, tstep = -1;
  EXPECT_EQ(lib.ENrunH(&t), 1);
  EXPECT_NE(JoinedMessages(lib).find("Предупреждение 1"), std::string::npos) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENnextH(&tstep), 0);
  EXPECT_EQ(tstep, 0);
}

TEST(WaterEngineApi, IllConditionedNetworkFails) {
  // Junctions A and B with demand have no path to the reservoir.
  const std::string text =
      "[JUNCTIONS]\n A 0 1\n B 0 1\n C 0 1\n[RESERVOIRS]\n R 50\n"
      "[PIPES]\n P1 A B 100 100 100\n P2 R C 100 100 100\n[END]\n";
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0);
  ASSERT_EQ(lib.ENopenH(), 0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  int t = 0;
  EXPECT_EQ(lib.ENrunH(&t), 110);
  EXPECT_NE(JoinedMessages(lib).find("Ошибка 110"), std::string::npos) << JoinedMessages(lib);
}

TEST(WaterEngineApi, OverflowIsNoSolution) {
  // A demand the caller sets beyond any head loss formula's range overflows
  // into NaN heads and flows: the step fails instead of passing as solved.
  TEngineLib lib;
  ASSERT_EQ(lib.Open(Net1()), 0);
  ASSERT_EQ(lib.ENopenH(), 0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  ASSERT_EQ(lib.ENsetdem(1, 1e300, nullptr), 0);
  int t = 0;
  EXPECT_EQ(lib.ENrunH2(&t), 110);
  EXPECT_NE(JoinedMessages(lib).find("Ошибка 110"), std::string::npos) << JoinedMessages(lib);
}

TEST(WaterEngineApi, QualityPointerIsNotProvidedAndRefusalsAreReportedOnce) {
  TEngineLib lib;
  ASSERT_EQ(lib.Open(Net1()), 0);
  EXPECT_EQ(lib.GetQPtr(), nullptr);
  EXPECT_EQ(lib.GetQPtr(), nullptr);
  EXPECT_EQ(lib.ENopenQ(), WE_ERR_HYD_NOT_OPEN);
  EXPECT_EQ(lib.ENopenQ(), WE_ERR_HYD_NOT_OPEN);
  const std::string all = JoinedMessages(lib);
  EXPECT_NE(all.find("GetQPtr: функция не поддерживается"), std::string::npos) << all;
  EXPECT_EQ(all.find("GetQPtr"), all.rfind("GetQPtr"));
  EXPECT_NE(all.find("Ошибка 103: ENopenQ"), std::string::npos) << all;
  EXPECT_EQ(all.find("ENopenQ"), all.rfind("ENopenQ"));
}

TEST(WaterEngineApi, PrivateCopiesHoldIndependentModels) {
  TRun alone;
  {
    TEngineLib lib;
    ASSERT_EQ(lib.Open(Net1()), 0);
    ASSERT_EQ(lib.ENopenH(), 0);
    ASSERT_EQ(lib.ENinitH(0), 0);
    alone = RunAll(lib, TStepStyle::RunH);
  }
  TEngineLib a(true), b(true);
  ASSERT_TRUE(a.Loaded() && b.Loaded());
  ASSERT_EQ(a.Open(Net1()), 0);
  ASSERT_EQ(b.Open(ReadWholeFile(OracleDataDir() + "/epanet/small/Net2.inp")), 0);
  ASSERT_EQ(a.ENopenH(), 0);
  ASSERT_EQ(b.ENopenH(), 0);
  ASSERT_EQ(a.ENinitH(0), 0);
  ASSERT_EQ(b.ENinitH(0), 0);
  // Interleave the two runs step by step.
  TRun run;
  int tstepA = 0, tstepB = 1;
  do {
    int t = 0;
    EXPECT_LE(a.ENrunH(&t), 100);
    std::vector<double> h(11);
    a.ENhead(h.data(), 11, nullptr);
    run.Times.push_back(t);
    run.Heads.push_back(h);
    if (tstepB > 0) {
      int tb = 0;
      EXPECT_LE(b.ENrunH(&tb), 100);
      b.ENnextH(&tstepB);
    }
    a.ENnextH(&tstepA);
  } while (tstepA > 0);
  EXPECT_EQ(run.Times, alone.Times);
  EXPECT_EQ(run.Heads, alone.Heads);
}

#if defined(__linux__)
// The address sanitizer holds freed memory back for a while, so resident
// memory says nothing of its reuse there.
#if defined(__SANITIZE_ADDRESS__)
#define RV_FREED_MEMORY_HELD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RV_FREED_MEMORY_HELD 1
#endif
#endif

// A field of /proc/self/status in KiB (VmSize: address space, VmRSS:
// resident memory), or -1.
long StatusKiB(const char *field) {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  const std::string prefix = std::string(field) + ":";
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, prefix.c_str(), prefix.size()) == 0) kib = std::atol(line + prefix.size());
  std::fclose(f);
  return kib;
}

// Opens, runs and closes a model in a loaded library.
void RunOnce(TEngineLib &lib, const std::string &text) {
  ASSERT_EQ(lib.Open(text), 0);
  ASSERT_EQ(lib.ENopenH(), 0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  RunAll(lib, TStepStyle::RunH);
  lib.ENclose();
}

TEST(WaterEngineApi, MemoryIsReusedAndGivenBackOnUnload) {
  const std::string text = ReadWholeFile(OracleDataDir() + "/epanet/large/exnet-3.inp");
  ASSERT_FALSE(text.empty());
  const long spaceBefore = StatusKiB("VmSize");
  ASSERT_GT(spaceBefore, 0);
  for (int copy = 0; copy < 3; copy++) {
    TEngineLib lib(true);
    ASSERT_TRUE(lib.Loaded()) << lib.ErrorString().toStdString();
    // The same model again and again takes the memory its first run took
    // (about 4 MB), not that much more each time.
    RunOnce(lib, text);
    [[maybe_unused]] const long residentAfterFirst = StatusKiB("VmRSS");
    for (int again = 0; again < 5; again++) RunOnce(lib, text);
#if !defined(RV_FREED_MEMORY_HELD)
    EXPECT_LT(StatusKiB("VmRSS") - residentAfterFirst, 4096L) << "copy " << copy;
#endif
  }
  // Each unloaded copy leaves nothing mapped behind (the engine reserves
  // a gigabyte of address space for its large blocks).
  EXPECT_LT(StatusKiB("VmSize") - spaceBefore, 512L * 1024) << "before " << spaceBefore;
}
#endif

}  // namespace

