// The sewage engine binding and the sewage run: records, loading failures
// and the run's ends, on a scripted engine and on the real one with a model
// exported from the sewage template.

#include "RunTestKit.h"

#include "../map/MapTestKit.h"

#include "calc/CalcLog.h"
#include "calc/SewageCalc.h"
#include "core/Errors.h"
#include "inp/SectionTables.h"
#include "inp/SewageExport.h"
#include "inp/SewageImport.h"
#include "map/LoadWarnings.h"

#include <QBuffer>
#include <QDir>

#include <cstring>

using namespace CalcTest;

namespace {

const QString StubPath = QStringLiteral(RIVELO_STUB_SEWAGE_PATH);

QString FailureOf(const std::function<void()> &Body) {
  try {
    Body();
  } catch (const std::exception &e) {
    return FailureText(e);
  }
  return QString();
}

// An engine on the scripted library, opened and started on Script.
std::unique_ptr<TSWMMEngine> Scripted(const char *Script) {
  auto e = std::make_unique<TSWMMEngine>(StubPath);
  EXPECT_EQ(e->OpenM(QByteArray(Script)), 0);
  EXPECT_EQ(e->Start(), 0);
  return e;
}

float FloatAt(const QByteArray &B, qsizetype Offset) {
  float f = 0;
  std::memcpy(&f, B.constData() + Offset, 4);
  return f;
}

qint32 IntAt(const QByteArray &B, qsizetype Offset) {
  qint32 i = 0;
  std::memcpy(&i, B.constData() + Offset, 4);
  return i;
}

// A sewage run on Script of the scripted library, run to its end.
struct TSewageRun {
  TCalcLog Log;
  TSewageCalc Run{StubPath};
  TRunLog Ends;
  QByteArray Records;

  explicit TSewageRun(const char *Script, bool StopAtOnce = false) {
    Run.EngineLog = &Log;
    Run.Engine->SetWriteCallback(&Log);
    EXPECT_EQ(Run.Engine->OpenM(QByteArray(Script)), 0);
    EXPECT_EQ(Run.Engine->Start(), 0);
    Run.StopReq = StopAtOnce;
    RunToEnd(Run, Ends);
    Run.FileStream->seek(TestHeader.size());
    Records = Run.FileStream->readAll();
  }
};

} // namespace

TEST(SewageEngine, RecordsHoldTheHeaderAndEveryElementsValues) {
  struct TCase {
    const char *Script;
    int Q;
    qint64 Bytes;
  } cases[] = {
      {"nodes 2 1 0 0 links 1 1 0 0 0 steps 3", 0, 124},          // 12 + 72 + 40
      {"nodes 1 0 1 1 links 0 1 0 0 1 steps 3 quality 2", 2, 12 + 4 * 8 * 3 + 4 * 7 * 2},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Script);
    auto e = Scripted(c.Script);
    EXPECT_EQ(e->NodeCnt(), 3);
    EXPECT_EQ(e->LinkCnt(), 2);
    EXPECT_EQ(e->RecordSize(c.Q), c.Bytes);
    EXPECT_EQ(e->Flow.size(), 2u);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    double elapsed = 0;
    EXPECT_EQ(e->Step(elapsed), 0);
    EXPECT_TRUE(e->HydraulToStream(out, 7, 8));
    const QByteArray b = out.data();
    ASSERT_EQ(b.size(), c.Bytes);
    EXPECT_EQ(IntAt(b, 0), 7);
    EXPECT_EQ(IntAt(b, 4), 8);
    EXPECT_EQ(IntAt(b, 8), 1); // the library's counter, stored unread
    // Step 1: node e value v is 1000 + 10e + v; the links follow the nodes.
    const int nodeVals = c.Q + 6, linkVals = c.Q + 5;
    EXPECT_EQ(FloatAt(b, 12), 1000.0f);
    EXPECT_EQ(FloatAt(b, 12 + 4 * (nodeVals * 2 + 5)), 1025.0f);
    const qsizetype links = 12 + 4 * nodeVals * 3;
    EXPECT_EQ(FloatAt(b, links + 4 * (linkVals + 4)), 1014.0f);
    // The report was taken: the same time gives no second record.
    EXPECT_FALSE(e->HydraulToStream(out, 0, 0));
    EXPECT_EQ(out.data().size(), c.Bytes);
  }
}

TEST(SewageEngine, NoRecordWhenNoReportIsDueAndTheCountOfConstituentsWritesNothing) {
  auto e = Scripted("nodes 3 0 0 0 links 2 0 0 0 0 steps 4 report 2 quality 3");
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  EXPECT_EQ(e->QualCnt(), 3);
  double elapsed = 0;
  EXPECT_EQ(e->Step(elapsed), 0);
  EXPECT_FALSE(e->HydraulToStream(out, 0, 0));
  EXPECT_EQ(e->QualCnt(), 3);
  EXPECT_EQ(out.size(), 0);
  // The report due at step 2 is still there: QualCnt did not take it.
  EXPECT_EQ(e->Step(elapsed), 0);
  EXPECT_EQ(e->QualCnt(), 3);
  EXPECT_TRUE(e->HydraulToStream(out, 0, 0));
  EXPECT_EQ(out.size(), e->RecordSize(3));
}

TEST(SewageEngine, LoadingFailuresNameTheEntryPointOrTheFile) {
  EXPECT_EQ(FailureOf([] { TSWMMEngine e(QStringLiteral(RIVELO_STUB_SEWAGE_NOEND_PATH)); }),
            QStringLiteral("Не найдена процедура DLL (swmm_end)"));
  const QString missing = QDir::temp().filePath(QStringLiteral("no-such-folder-rv/libDrenix64.so"));
  const QString text = FailureOf([&] { TSWMMEngine e(missing); });
  EXPECT_TRUE(text.endsWith(QLatin1Char(' ') + missing)) << text.toStdString();
  // The engine beside the program loads by default.
  EXPECT_EQ(FailureOf([] { TSWMMEngine e; }), QString());
}

// A run that has not yet freed itself while the next start tries the same
// library: freeing either binding must leave the other one working.
TEST(SewageEngine, ABindingFreedFirstLeavesTheOtherOneOnTheSameLibraryWorking) {
  auto first = std::make_unique<TSWMMEngine>(StubPath);
  ASSERT_EQ(first->OpenM("steps 1"), 0);
  std::make_unique<TSWMMEngine>(StubPath).reset();
  EXPECT_EQ(first->OpenM("steps 2"), 0);
  EXPECT_EQ(first->Start(), 0);
}

TEST(SewageRun, EndsAndRecords) {
  struct TCase {
    const char *Name, *Script;
    bool StopAtOnce;
    int Records;
    const char *EndLine; // the library's end message: swmm_end ran once, after so many steps
    const char *Minutes; // the last progress time
  } cases[] = {
      // Stopped before the start: the run goes on to the first record (step 2).
      {"stop", "nodes 1 0 0 0 links 0 0 0 0 0 steps 10 report 2 days 0.25", true, 1, "end after 2 steps", "12:00:00"},
      {"ends at once", "nodes 1 0 0 0 links 1 0 0 0 0 steps 0", false, 0, "end after 1 steps", nullptr},
      {"error at the first step", "nodes 1 0 0 0 links 1 0 0 0 0 steps 10 error 1 5", false, 0, "end after 1 steps", nullptr},
      {"error later", "nodes 1 0 0 0 links 1 0 0 0 0 steps 10 days 0.25 error 3 5", false, 2, "end after 3 steps", "12:00:00"},
      // Hours are not limited to a day.
      {"a day and a half", "nodes 1 0 0 0 links 1 0 0 0 0 steps 6 days 0.25", false, 6, "end after 7 steps", "36:00:00"},
      // Five-minute steps: 7 x (300 / 86400) days times 86400 falls a hair
      // short of 2100 seconds, yet the record is the one of 0:35:00.
      {"five-minute reports", "nodes 1 0 0 0 links 1 0 0 0 0 steps 7 days 0.003472222222222222", false, 7, "end after 8 steps", "0:35:00"},
      // The record of the step that ends the simulation (elapsed 0) carries
      // the time of the record before it and one report step.
      {"report at the end", "nodes 1 0 0 0 links 1 0 0 0 0 steps 2 days 0.25 final", false, 3, "end after 3 steps", "12:15:00"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TSewageRun r(c.Script, c.StopAtOnce);
    EXPECT_EQ(r.Ends.Ends, 1);
    EXPECT_TRUE(r.Ends.EndText.startsWith(QStringLiteral("Время расчета ")));
    const qint64 size = r.Run.Engine->RecordSize(0);
    EXPECT_EQ(r.Records.size(), size * c.Records);
    EXPECT_EQ(int(r.Ends.Counts.size()), c.Records);
    if (c.Records > 0) {
      EXPECT_EQ(r.Ends.Counts.back(), c.Records - 1);
      EXPECT_EQ(r.Ends.Minutes.back(), QString::fromLatin1(c.Minutes));
    }
    EXPECT_EQ(r.Log.Lines().count(QString::fromLatin1(c.EndLine)), 1) << r.Log.Lines().join('\n').toStdString();
    EXPECT_EQ(r.Log.Lines().filter(QStringLiteral("код 5")).size(), QString(c.Name).startsWith("error") ? 1 : 0);
  }
}

// The main window reads a reported record through its own handle on the
// file while the run goes on, so the record must be in the file by then, not
// held back in the writer's buffer.
TEST(SewageRun, EachReportedRecordIsInTheFileForAnotherHandle) {
  TCalcLog log;
  TSewageCalc run(StubPath);
  run.Engine->SetWriteCallback(&log);
  ASSERT_EQ(run.Engine->OpenM("nodes 2 1 0 0 links 1 1 0 0 0 steps 6 days 0.25"), 0);
  ASSERT_EQ(run.Engine->Start(), 0);
  int ends = 0;
  run.ExtFinish = [&](const QString &) { ++ends; };
  const auto [seen, wanted] = SizesSeenAtProgress(run, run.Engine->RecordSize(0));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen, wanted);
}

// ---- the real engine on a model exported from the template ----

namespace {

const char *const kSewer[] = {
    "[OPTIONS]", "FLOW_UNITS LPS", "FLOW_ROUTING DYNWAVE", "START_DATE 1/1/2025", "START_TIME 0:00",
    "REPORT_START_DATE 1/1/2025", "REPORT_START_TIME 0:00", "END_DATE 1/2/2025", "END_TIME 12:00",
    "REPORT_STEP 1:00", "ROUTING_STEP 0:00:10", "[JUNCTIONS]", "J1 10 2 0 0 0", "J2 9.5 2 0 0 0",
    "[OUTFALLS]", "O1 9 FREE NO", "[CONDUITS]", "C1 J1 J2 100 0.013 0 0 0 0", "C2 J2 O1 100 0.013 0 0 0 0",
    "[XSECTIONS]", "C1 CIRCULAR 0.3 0 0 0 1", "C2 CIRCULAR 0.3 0 0 0 1", "[DWF]", "J1 FLOW 5",
    "[COORDINATES]", "J1 0 0", "J2 100 0", "O1 200 0"};

// The network imported into a model made from the sewage template and
// exported again as the program hands it to the engine.
QByteArray ExportedSewer() {
  TAlphaRender m;
  if (const QString e = MapTest::Load(m, MapTest::TemplateLines("Empty.vavIruzoz")); !e.isEmpty()) {
    ADD_FAILURE() << e.toStdString();
    return QByteArray();
  }
  QStringList text;
  for (const char *l : kSewer)
    text << QString::fromLatin1(l);
  TMultyTable in;
  in.ImportFromINP(text);
  TLoadWarnings warnings;
  ImportSewageModel(m, in, warnings);
  TMultyTable out;
  ExportSewageModel(m, out, 1);
  QStringList lines;
  out.ExportToINP(lines);
  return TMultyTable::LinesToAnsi(lines);
}

} // namespace

TEST(SewageRun, RealEngineRunsTheExportedModelTheSameTwice) {
  const QByteArray model = ExportedSewer();
  QByteArray first;
  for (int pass = 0; pass < 2; ++pass) {
    TCalcLog log;
    TSewageCalc run;
    run.EngineLog = &log;
    run.Engine->SetWriteCallback(&log);
    ASSERT_EQ(run.Engine->OpenM(model), 0) << log.Lines().join('\n').toStdString();
    ASSERT_EQ(run.Engine->Start(), 0);
    EXPECT_EQ(run.Engine->JuncCnt(), 2);
    EXPECT_EQ(run.Engine->OutfCnt(), 1);
    EXPECT_EQ(run.Engine->PipeCnt(), 2);
    EXPECT_EQ(run.Engine->GetReportStep(), 3600);
    EXPECT_EQ(run.Engine->QualCnt(), 0);
    EXPECT_EQ(run.Engine->RecordSize(0), 124);
    TRunLog ends;
    RunToEnd(run, ends);
    EXPECT_EQ(ends.Ends, 1);
    // Reports at 1:00 ... 36:00.
    ASSERT_EQ(ends.Minutes.size(), 36);
    EXPECT_EQ(ends.Minutes.front(), QStringLiteral("1:00:00"));
    EXPECT_EQ(ends.Minutes.back(), QStringLiteral("36:00:00"));
    run.FileStream->seek(TestHeader.size());
    const QByteArray records = run.FileStream->readAll();
    ASSERT_EQ(records.size(), 36 * 124);
    // At the end the 5 l/s reach the outfall: flow of C2 (link 1, value 0).
    const qsizetype last = 35 * 124, c2 = last + 12 + 4 * 6 * 3 + 4 * 5;
    EXPECT_NEAR(FloatAt(records, c2), 5.0, 0.05);
    EXPECT_EQ(log.Lines().filter(QStringLiteral("неувязка непрерывности")).size(), 1) << log.Lines().join('\n').toStdString();
    if (pass == 0)
      first = records;
    else
      EXPECT_EQ(records, first);
  }
}
