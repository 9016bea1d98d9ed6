// The water run's quality passes: every record rewritten with the quality
// that the engine gives in step with the hydraulics, trace passes of several
// sources merged, the order of the items, the progress texts and the stop.

#include "RunTestKit.h"

#include <QtEndian>

#include <cmath>

using namespace CalcTest;

namespace {

// Two reservoirs (1 and 5) feed three junctions; the demands follow a
// pattern and junction 3 holds a patterned chlorine source, so flows and
// qualities change every hour. No tank: every hydraulic step is an hour and
// a report step.
const char *Net = R"([JUNCTIONS]
 2 0 10 PD
 3 0 10 PD
 4 0 5 PD
[RESERVOIRS]
 1 50
 5 48
[PIPES]
 11 1 2 1000 200 100
 12 2 3 800 150 100
 13 3 4 600 150 100
 14 5 4 900 200 100
[PATTERNS]
 PD 0.5 1.5 1.0 0.3 1.2 0.8
 PS 1 0.5 2 1 0.2 1.5
[QUALITY]
 1 1.0
 5 0.5
[SOURCES]
 3 CONCEN 0.8 PS
[REACTIONS]
 Global Bulk -0.5
 Global Wall -0.1
[TIMES]
 Duration 6:00
 Hydraulic Timestep 1:00
 Quality Timestep 0:05
 Pattern Timestep 1:00
 Report Timestep 1:00
[OPTIONS]
 Units LPS
 Quality Chlorine mg/L
[END]
)";

struct TQual {
  std::vector<double> Node, Link;
};

// The engine's qualities in step with the hydraulics, as the binding decodes
// them, one entry per hydraulic step.
// The run's first clock second, as the main window sets it before a run.
void SetStart(TEpaEngine16 &E, int Start) {
  if (!Start)
    return;
  E.SetHtime(Start);
  E.SetIntVar(WE_VAR_DURATION, Start + E.GetIntVar(WE_VAR_DURATION));
}

std::vector<TQual> Tandem(int QType, int TraceNode, int Start = 0) {
  TEpaEngine16 e(true);
  EXPECT_EQ(e.OpenM(Net), 0);
  EXPECT_EQ(e.OpenH(), 0);
  SetStart(e, Start);
  EXPECT_EQ(e.SetQualType(QType, TraceNode), 0);
  EXPECT_EQ(e.OpenQ(), 0);
  EXPECT_EQ(e.InitH(0), 0);
  EXPECT_EQ(e.InitQ(0), 0);
  std::vector<TQual> steps;
  int tstep = 0;
  do {
    e.demands();
    e.controls();
    EXPECT_LE(e.RunH(true), 100);
    int t = 0, qstep = 0;
    EXPECT_EQ(e.RunQ(t, QType, 0), 0);
    steps.push_back({e.NodeQual, e.LinkQual});
    EXPECT_EQ(e.NextH(tstep), 0);
    EXPECT_EQ(e.NextQ(qstep), 0);
  } while (tstep > 0);
  e.CloseQ();
  e.CloseH();
  e.Close();
  return steps;
}

struct TProgress {
  int Code;
  QString Minutes;
  int Count;
};

struct TQualRun {
  std::unique_ptr<TWaterCalc> Run;
  std::vector<TProgress> Progress;
  int Ends = 0;
  QByteArray Recs;
  int Nodes = 0, Links = 0;
  qint64 Size = 0;

  float Field(int Rec, qint64 Offset) const {
    return qFromLittleEndian<float>(Recs.constData() + Rec * Size + Offset);
  }
  float NodeQual(int Rec, int I) const { return Field(Rec, 8 + 16 * I + 8); }
  float LinkQual(int Rec, int K) const { return Field(Rec, 8 + 16 * qint64(Nodes) + 32 * K + 20); }
  int Count() const { return int(Recs.size() / Size); }
};

// Runs Net with the quality type QualID and the items (key, node); with
// StopAt > 0 the stop is requested at that progress call of the passes.
TQualRun RunNet(const QString &QualID, std::initializer_list<std::pair<qint64, qint64>> Items, int StopAt = 0,
                int Start = 0, const QByteArray &Text = Net) {
  TQualRun r;
  r.Run = std::make_unique<TWaterCalc>(0);
  TWaterCalc &run = *r.Run;
  EXPECT_EQ(run.Engine->OpenM(Text), 0);
  EXPECT_EQ(run.Engine->OpenH(), 0);
  SetStart(*run.Engine, Start);
  r.Nodes = run.Engine->NodeCnt();
  r.Links = run.Engine->LinkCnt();
  r.Size = run.Engine->RecordSize();
  run.QualID = QualID;
  for (const auto &[key, node] : Items)
    run.QualList.Add(key, node);
  std::unique_ptr<QIODevice> stream = ResultsFile();
  run.RunDataStartPos = stream->pos();
  run.FileStream = std::move(stream);
  int passCalls = 0;
  run.ExtUpdate = [&](int Code, const QString &Minutes, int Count) {
    r.Progress.push_back({Code, Minutes, Count});
    if (Code == 1 && ++passCalls == StopAt)
      run.StopReq = true;
  };
  run.ExtFinish = [&](const QString &) { ++r.Ends; };
  run.start();
  while (!run.isFinished())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  run.wait();
  r.Recs = Records(run);
  return r;
}

int Node(const char *Name) {
  TEpaEngine16 e(true);
  EXPECT_EQ(e.OpenM(Net), 0);
  EXPECT_EQ(e.OpenH(), 0);
  return e.NodeIndex(QString::fromLatin1(Name));
}

void ExpectClose(double Got, double Want, const QString &What) {
  EXPECT_NEAR(Got, Want, 1e-4 * std::fabs(Want) + 1e-6) << What.toStdString();
}

// Every byte but the qualities of a and b agree.
void ExpectSameHydraulics(const TQualRun &A, const TQualRun &B) {
  ASSERT_EQ(A.Recs.size(), B.Recs.size());
  QByteArray a = A.Recs, b = B.Recs;
  for (int k = 0; k < A.Count(); ++k) {
    const qint64 at = k * A.Size;
    for (int i = 0; i < A.Nodes; ++i) {
      std::memset(a.data() + at + 8 + 16 * i + 8, 0, 4);
      std::memset(b.data() + at + 8 + 16 * i + 8, 0, 4);
    }
    for (int l = 0; l < A.Links; ++l) {
      std::memset(a.data() + at + 8 + 16 * A.Nodes + 32 * l + 20, 0, 4);
      std::memset(b.data() + at + 8 + 16 * A.Nodes + 32 * l + 20, 0, 4);
    }
  }
  EXPECT_TRUE(a == b);
}

struct TTypeCase {
  const char *QualID;
  const char *TraceNode; // for trace
  int Start = 0;         // the run's first clock second
};

class TQualityPass : public ::testing::TestWithParam<TTypeCase> {};

TEST_P(TQualityPass, RecordsHoldTheTandemQuality) {
  const TTypeCase c = GetParam();
  const int qtype = QString::fromLatin1(c.QualID).toInt();
  const int node = c.TraceNode ? Node(c.TraceNode) : 0;
  const std::vector<TQual> want = Tandem(qtype, node, c.Start);
  const TQualRun plain = RunNet(QString(), {}, 0, c.Start);
  const TQualRun got = RunNet(QString::fromLatin1(c.QualID), {{0, node}}, 0, c.Start);
  EXPECT_EQ(got.Ends, 1);
  ASSERT_EQ(got.Count(), int(want.size()));
  ExpectSameHydraulics(plain, got);
  for (int k = 0; k < got.Count(); ++k) {
    for (int i = 0; i < got.Nodes; ++i)
      ExpectClose(got.NodeQual(k, i), want[k].Node[i], QStringLiteral("node %1 record %2").arg(i).arg(k));
    for (int l = 0; l < got.Links; ++l)
      ExpectClose(got.LinkQual(k, l), want[k].Link[l], QStringLiteral("link %1 record %2").arg(l).arg(k));
  }
  // The units: reservoir 1 holds 1 mg/L; a trace source supplies all of itself.
  if (qtype == 1) {
    EXPECT_NEAR(got.NodeQual(1, Node("1")), 1.0, 1e-6);
  }
  if (qtype == 3) {
    EXPECT_NEAR(got.NodeQual(1, node), 100.0 / 101, 1e-6);
  }
}

// From two o'clock the source and the demands start in their patterns' third period.
const TTypeCase TypeCases[] = {{"1", nullptr}, {"2", nullptr}, {"3", "1"}, {"1", nullptr, 7200}};

INSTANTIATE_TEST_SUITE_P(Types, TQualityPass, ::testing::ValuesIn(TypeCases),
                         [](const ::testing::TestParamInfo<TTypeCase> &I) {
                           return std::string("Type") + I.param.QualID + (I.param.Start ? "_from_two" : "");
                         });

TEST(WaterQualityPasses, TraceOfTwoSourcesNamesTheMainSupplier) {
  const int r1 = Node("1"), r5 = Node("5");
  const std::vector<TQual> s1 = Tandem(3, r1), s2 = Tandem(3, r5);
  // Items out of order: the pass of key 1 (reservoir 1) runs first.
  const TQualRun got = RunNet(QStringLiteral("3"), {{2, r5}, {1, r1}});
  ASSERT_EQ(got.Count(), int(s1.size()));
  int firsts = 0, seconds = 0;
  for (int k = 0; k < got.Count(); ++k) {
    const auto expect = [&](double P1, double P2, double Got, const QString &What) {
      // Shares as the binding decodes them: percent / 101.
      if (P1 <= 0 && P2 <= 0)
        return ExpectClose(Got, 0, What);
      seconds += P2 >= P1;
      firsts += P2 < P1;
      ExpectClose(Got, P2 >= P1 ? 2 + P2 : 1 + P1, What);
    };
    for (int i = 0; i < got.Nodes; ++i)
      expect(s1[k].Node[i], s2[k].Node[i], got.NodeQual(k, i), QStringLiteral("node %1 record %2").arg(i).arg(k));
    for (int l = 0; l < got.Links; ++l)
      expect(s1[k].Link[l], s2[k].Link[l], got.LinkQual(k, l), QStringLiteral("link %1 record %2").arg(l).arg(k));
  }
  EXPECT_GT(seconds, 0);
  EXPECT_GT(firsts, 0);
}

TEST(WaterQualityPasses, ItemsRunInAscendingKeyOrderAndNegativeKeysAreSkipped) {
  const int r1 = Node("1"), r5 = Node("5");
  const TQualRun got = RunNet(QStringLiteral("3"), {{5, r5}, {-1, r1}, {2, r1}});
  EXPECT_EQ(got.Ends, 1);
  const int recs = got.Count();
  ASSERT_EQ(recs, 7);
  QStringList passes;
  for (const TProgress &p : got.Progress)
    if (p.Code == 1)
      passes << p.Minutes;
  // Per pass: one call per record; the last record's step ends the pass.
  ASSERT_EQ(passes.size(), 2 * recs);
  EXPECT_EQ(passes.at(0), QStringLiteral("2: 0:00"));
  EXPECT_EQ(passes.at(5), QStringLiteral("2: 5:00"));
  EXPECT_TRUE(passes.at(recs).startsWith(QStringLiteral("5: ")));
  EXPECT_TRUE(passes.filter(QStringLiteral("-1:")).isEmpty());
  // The counter goes on past the records.
  for (std::size_t i = 0; i < got.Progress.size(); ++i)
    EXPECT_EQ(got.Progress[i].Count, int(i));
  EXPECT_GT(got.Progress.back().Count, recs);
}

TEST(WaterQualityPasses, RecordsKeepTheirTimesWhenStepsAreShorterThanReports) {
  // Half-hour steps, hourly records: each record's step is half the distance
  // to the next one, and the passes still leave every time as it was.
  const QByteArray text = QByteArray(Net).replace("Hydraulic Timestep 1:00", "Hydraulic Timestep 0:30");
  const TQualRun plain = RunNet(QString(), {}, 0, 0, text);
  const TQualRun got = RunNet(QStringLiteral("3"), {{1, Node("1")}, {2, Node("5")}}, 0, 0, text);
  ASSERT_EQ(got.Count(), 7);
  EXPECT_EQ(qFromLittleEndian<qint32>(got.Recs.constData() + 3 * got.Size), 3 * 3600);
  EXPECT_EQ(qFromLittleEndian<qint32>(got.Recs.constData() + 3 * got.Size + 4), 1800);
  ExpectSameHydraulics(plain, got);
  EXPECT_FALSE(std::isnan(got.NodeQual(6, 0)));
}

TEST(WaterQualityPasses, QualityThatCannotOpenEndsTheRunWithoutAPass) {
  // The first item's source is no node: neither it nor the next one runs.
  const TQualRun plain = RunNet(QString(), {});
  const TQualRun got = RunNet(QStringLiteral("3"), {{1, 999}, {2, Node("1")}});
  EXPECT_EQ(got.Ends, 1);
  EXPECT_EQ(got.Progress.size(), plain.Progress.size());
  EXPECT_TRUE(got.Recs == plain.Recs);
}

TEST(WaterQualityPasses, TraceWithoutItemsRunsNoPass) {
  const TQualRun plain = RunNet(QString(), {});
  const TQualRun got = RunNet(QStringLiteral("3"), {});
  EXPECT_EQ(got.Ends, 1);
  EXPECT_EQ(got.Progress.size(), plain.Progress.size());
  EXPECT_TRUE(got.Recs == plain.Recs);
  EXPECT_TRUE(std::isnan(got.NodeQual(0, 0)));
}

TEST(WaterQualityPasses, StopInsideAPassEndsOnce) {
  const TQualRun got = RunNet(QStringLiteral("2"), {{0, 0}, {1, 0}}, 3);
  EXPECT_EQ(got.Ends, 1);
  int passCalls = 0;
  for (const TProgress &p : got.Progress)
    passCalls += p.Code == 1;
  EXPECT_EQ(passCalls, 3);
  // Three records rewritten, the rest as the hydraulics left them.
  EXPECT_FALSE(std::isnan(got.NodeQual(2, 0)));
  EXPECT_TRUE(std::isnan(got.NodeQual(3, 0)));
}

} // namespace
