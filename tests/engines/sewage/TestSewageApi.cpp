// The entry points as the binding uses them: counts, report timing, a fresh
// state on every open, independent copies, and the closing message.

#include "SewageLib.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

std::string SmallSewageModel();

namespace {

TEST(SewageApi, CountsReportStepAndQualityCount) {
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded());
  int q = -1;
  EXPECT_EQ(lib.ENReportReq(&q), 0);  // nothing open: no report, and Q is still given
  EXPECT_EQ(q, 0);
  EXPECT_NE(lib.swmm_start(1), 0);
  ASSERT_EQ(lib.Open(SmallSewageModel()), 0);
  ASSERT_EQ(lib.swmm_start(1), 0);
  int j = 0, o = 0, s = 0, d = -1, c = 0, p = -1, ori = -1, w = -1, u = -1;
  lib.ENnodes(&j, &o, &s, &d);
  lib.ENlinks(&c, &p, &ori, &w, &u);
  EXPECT_EQ(std::vector<int>({j, o, s, d, c, p, ori, w, u}), std::vector<int>({2, 1, 0, 0, 2, 0, 0, 0, 0}));
  EXPECT_EQ(lib.ENGetReportStep(), 900);
  // No report before the first step, nor before the first report time.
  EXPECT_EQ(lib.ENReportReq(&q), 0);
  double elapsed = 0;
  ASSERT_EQ(lib.swmm_step(&elapsed), 0);
  EXPECT_GT(elapsed, 0.0);
  EXPECT_LT(elapsed, 1.0 / 24);
  EXPECT_EQ(lib.ENReportReq(&q), 0);
  lib.swmm_end();
}

TEST(SewageApi, ReportsFallOnReportTimesOncePerStep) {
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(SmallSewageModel()), 0);
  ASSERT_EQ(lib.swmm_start(1), 0);
  double elapsed = 0, previous = 0;
  int q = 0, reports = 0;
  std::vector<float> nodes(18), links(10);
  do {
    ASSERT_EQ(lib.swmm_step(&elapsed), 0);
    if (lib.ENReportReq(&q)) {
      reports++;
      // Due in the first step that reaches the report time.
      const double due = reports * 900.0 / 86400.0;
      if (elapsed > 0) {
        EXPECT_GE(elapsed + 1e-9, due);
        EXPECT_LT(previous, due);
      }
      int counter = -1;
      lib.ENGetNodeRes(nodes.data(), &counter);
      lib.ENGetPipeRes(links.data(), &counter);
      EXPECT_EQ(counter, reports - 1);
      lib.ENNextReport();
      EXPECT_EQ(lib.ENReportReq(&q), 0);  // never two in one step
    }
    previous = elapsed;
  } while (elapsed > 0);
  EXPECT_EQ(reports, 24);
  // Stepping past the end changes nothing.
  EXPECT_EQ(lib.swmm_step(&elapsed), 0);
  EXPECT_EQ(elapsed, 0.0);
  lib.swmm_end();
}

TEST(SewageApi, EveryOpenStartsAfreshAndCopiesAreIndependent) {
  TSewageLib first, second(true);
  ASSERT_TRUE(first.Loaded());
  ASSERT_TRUE(second.Loaded()) << second.ErrorString().toStdString();
  std::vector<TSewageReport> a, b, c;
  ASSERT_EQ(first.Open(SmallSewageModel()), 0);
  ASSERT_EQ(RunModel(first, a), 0);
  // The other copy holds a different model half-way through a run.
  ASSERT_EQ(second.Open(SmallSewageModel()), 0);
  ASSERT_EQ(second.swmm_start(1), 0);
  double elapsed = 0;
  for (int i = 0; i < 100; i++) second.swmm_step(&elapsed);
  // A refused text in between leaves nothing behind either.
  EXPECT_NE(first.Open("[Junctions]\r\n1 x\r\n"), 0);
  ASSERT_EQ(first.Open(SmallSewageModel()), 0);
  ASSERT_EQ(RunModel(first, b), 0);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].Nodes, b[i].Nodes) << "report " << i;
    EXPECT_EQ(a[i].Links, b[i].Links) << "report " << i;
  }
  second.swmm_end();
  ASSERT_EQ(second.Open(SmallSewageModel()), 0);
  ASSERT_EQ(RunModel(second, c), 0);
  ASSERT_EQ(c.size(), a.size());
  EXPECT_EQ(c.back().Nodes, a.back().Nodes);
}

TEST(SewageApi, EndReportsTheContinuityErrorInRussian) {
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(SmallSewageModel()), 0);
  std::vector<TSewageReport> reports;
  ASSERT_EQ(RunModel(lib, reports), 0);
  const QRegularExpression re(QStringLiteral("^Ошибка баланса расхода .*: (-?[0-9]+\\.[0-9]{3}) %$"));
  const QRegularExpressionMatch m = re.match(lib.Messages.back());
  ASSERT_TRUE(m.hasMatch()) << lib.AllMessages().toStdString();
  EXPECT_LT(std::fabs(m.captured(1).toDouble()), 1.0);
  // A second end says nothing more.
  const std::size_t count = lib.Messages.size();
  lib.swmm_end();
  EXPECT_EQ(lib.Messages.size(), count);
}

TEST(SewageApi, OnlyTheEntryPointsAreVisible) {
  QLibrary lib(QStringLiteral(RIVELO_SEWAGE_ENGINE_PATH));
  ASSERT_TRUE(lib.load());
  // The engine's own functions stay hidden behind the version script.
  for (const char *inner : {"_ZN6sewage7TEngine4StepERd", "_ZN6sewage9ReadInputEPKcmRNS_8TNetworkERKSt8functionIFvRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEEE"})
    EXPECT_EQ(lib.resolve(inner), nullptr) << inner;
  EXPECT_NE(lib.resolve("swmm_openmem"), nullptr);
}

}  // namespace
