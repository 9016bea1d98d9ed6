// The calculation road: the run command's start moment, the three starters
// with their results files, the run's progress and end, and the starts that
// must leave nothing behind.

#include "app/CalcGetters.h"
#include "CalcRoadKit.h"

#include "../calc/HeatTestKit.h"
#include "../inp/InpTestKit.h"
#include "OracleReference.h"
#include "calc/HeatCalc.h"
#include "calc/SewageCalc.h"
#include "calc/WaterCalc.h"
#include "calc/CalcLog.h"
#include "core/DateTimeFormat.h"
#include "core/FileLock.h"
#include "core/SettingsStore.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/TempFolder.h"
#include "core/IdList.h"
#include "inp/WaterImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <utility>

namespace {

using MapTest::AddLine;
using MapTest::AddPoint;
using MapTest::Full;
using CalcRoadTest::CalcRoad;
using CalcRoadTest::TSeen;

TEST_F(CalcRoad, Net2RunsToItsEndAndEveryReportStepIsInTheResults) {
  ImportNet("Net2");
  ProgramSettings->Values(QStringLiteral("edDebugFile")); // absent
  ProgramSettings->Add(QStringLiteral("edDebugFile=") + Dir.filePath(QStringLiteral("debug.inp")));
  K.RunOfflineActionExecute();
  ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Seen.Caption, QStringLiteral("STOP!"));
  EXPECT_EQ(Seen.Running, std::vector<bool>{true});
  // The writer holds the file against other copies for the whole run.
  EXPECT_FALSE(Unlocked(Temp(".ResWater")));
  WaitForEnd();

  EXPECT_EQ(Seen.Caption, QStringLiteral("Расчет"));
  EXPECT_EQ(Seen.Running, (std::vector<bool>{true, false}));
  EXPECT_EQ(C.RunDataCount, 56);
  ASSERT_FALSE(Seen.RangeMax.empty());
  EXPECT_EQ(Seen.RangeMax.back(), 55);
  EXPECT_TRUE(std::is_sorted(Seen.RangeMax.begin(), Seen.RangeMax.end()));
  EXPECT_EQ(Seen.Statuses.back(), QStringLiteral("Расчет закончен"));
  ASSERT_EQ(Seen.Messages.size(), 1);
  EXPECT_TRUE(Seen.Messages[0].startsWith(QStringLiteral("Время расчета "))) << Seen.Messages[0].toStdString();
  EXPECT_EQ(Seen.LogCaptions, QStringList{QStringLiteral("Журнал расчета")});
  // The calculation log of a run that went well tells its times and records.
  const QStringList said = Seen.Logs.back();
  ASSERT_FALSE(said.isEmpty());
  // Without measured data the run starts at the model's own clock: Net2 at 8 am.
  EXPECT_TRUE(said.contains(QStringLiteral("Начало расчета: 8:00:00"))) << said.join('|').toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Продолжительность: 55:00:00"))) << said.join('|').toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Шаг отчета: 1:00:00"))) << said.join('|').toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Записей расчета: 56"))) << said.join('|').toStdString();
  EXPECT_EQ(said.last(), Seen.Messages[0]);
  EXPECT_TRUE(Unlocked(Temp(".ResWater")));
  EXPECT_EQ(Seen.Armed, 0);

  // The input text is kept, and the header of the run without its records.
  const QByteArray inp = FileBytes(Temp(".TempINP"));
  EXPECT_TRUE(inp.contains("[Junctions]")) << inp.left(200).toStdString();
  EXPECT_EQ(FileBytes(Dir.filePath(QStringLiteral("debug.inp"))), inp);
  QByteArray header = FileBytes(Temp(".ResWater")).left(C.RunDataStartPos);
  QByteArray copy = FileBytes(Temp(".TempResWater"));
  ASSERT_EQ(copy.size(), header.size());
  EXPECT_EQ(copy.remove(8, 8), header.remove(8, 8)); // all but the moment of writing

  // Heads as the reference has them, junctions found by their names.
  const Oracle::TReference ref = Oracle::LoadReference(TestDataDir() + QStringLiteral("/oracle/epanet/ref"),
                                                       QStringLiteral("Net2"));
  TMemTable *junc = M.GetLayer(Full("Model", "Junction"))->Sem();
  int compared = 0;
  for (const auto &[t, at] : ref.Times) {
    if (t % 3600 != 0 || t / 3600 >= C.RunDataCount)
      continue;
    C.TimePosition = qint32(t / 3600);
    const double tol = Oracle::ToleranceAt(at, false).Head;
    for (const auto &[name, node] : at.Nodes) {
      const qint64 id = InpTest::RowOf(junc, "Name", QString::fromStdString(name));
      if (id < 0)
        continue;
      const float head = R.ReadWaterNodeValue(id, quint8(TEnumWNodeFld::WN_Head));
      EXPECT_NEAR(head, node.Head, tol + 1e-3 * std::fabs(node.Head)) << name << " at " << t;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);

  // Pipe 1 at the start, worked out by hand in the network's own units:
  // 666.62 gal/min through 12 in is 0.0420567 m3/s over 0.0729660 m2,
  // 0.5764 m/s or 1.89 ft/s.
  TCalcGetters getters(R, *ProgramSettings);
  TMemTable *pipes = M.GetLayer(Full("Model", "Pipe"))->Sem();
  C.TimePosition = 0;
  EXPECT_EQ(getters.GetWPipeCalcData(pipes, QStringLiteral("ResSpeed"), InpTest::RowOf(pipes, "Name", QStringLiteral("1")), -1),
            QStringLiteral("1.89"));
}

TEST_F(CalcRoad, ASecondClickStopsTheRunAndStartsNothing) {
  ImportNet("Net2");
  K.RunOfflineActionExecute();
  ASSERT_TRUE(K.Running());
  TWaterCalc *run = C.WC;
  K.RunOfflineActionExecute();
  EXPECT_EQ(C.WC, run);
  EXPECT_TRUE(run->StopReq);
  WaitForEnd();
  EXPECT_EQ(Seen.Caption, QStringLiteral("Расчет"));
  EXPECT_EQ(Seen.Running, (std::vector<bool>{true, false}));
  EXPECT_EQ(Seen.Statuses.back(), QStringLiteral("Расчет закончен"));
}

// A run frees itself on a later pass of the event loop; a window closed
// before that pass must not leave it (and its engine's private library
// copy) behind.
TEST_F(CalcRoad, ARunEndedButNotYetFreedGoesWithItsControl) {
  ImportNet("Net2");
  QPointer<TCalcThread> run;
  {
    TCalcControl k(C, R, *ProgramSettings);
    k.RunOfflineActionExecute();
    ASSERT_TRUE(k.Running());
    run = C.WC;
    run->SetFreeOnTerminate(false); // the pass that would free it never comes
    QElapsedTimer t;
    t.start();
    while (k.Running() && t.elapsed() < 120000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(k.Running());
    ASSERT_FALSE(run.isNull());
    run->wait();
  }
  EXPECT_TRUE(run.isNull());
}

TEST_F(CalcRoad, AnUnnamedModelIsSavedFirstAndCancellingStartsNothing) {
  ImportNet("Net1");
  C.LastFileName.clear();
  K.RunOfflineActionExecute();
  EXPECT_EQ(Seen.SaveAs, 1);
  ExpectNothingStarted();
  EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());

  SaveAsName = Dir.filePath(QStringLiteral("Saved.darOdizo"));
  K.RunOfflineActionExecute();
  EXPECT_EQ(Seen.SaveAs, 2);
  EXPECT_TRUE(K.Running());
  EXPECT_EQ(C.PrevCalcName, SaveAsName);
  WaitForEnd();
  EXPECT_TRUE(QFile::exists(Temp(".ResWater")));
}

TEST_F(CalcRoad, ABusyResultsFileIsLeftAloneAndNothingStarts) {
  ImportNet("Net1");
  QFile other(Temp(".ResWater"));
  ASSERT_TRUE(other.open(QIODevice::ReadWrite));
  other.write("written by another copy");
  other.flush();
  TFileLock held;
  ASSERT_TRUE(held.TryLock(other));
  K.RunOfflineActionExecute();
  EXPECT_EQ(Said.Messages, QStringList{QStringLiteral("Файл расчета занят")});
  ExpectNothingStarted();
  EXPECT_EQ(FileBytes(Temp(".ResWater")), QByteArray("written by another copy"));
}

// Options a run cannot go by are told, never a run that ends without a word.
TEST_F(CalcRoad, AMissingDurationOrReportStepIsToldAndNothingStarts) {
  const struct {
    const char *Duration, *ReportStep, *Message;
  } cases[] = {{"-1", "3600", "Расчет не начат: в параметрах расчета не задана длительность"},
               {"86400", "0", "Расчет не начат: в параметрах расчета не задан шаг отчета"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Message);
    ImportNet("Net1");
    Options({{"Duration", c.Duration}, {"Report Timestep", c.ReportStep}});
    Said.Messages.clear();
    K.RunOfflineActionExecute();
    ExpectNothingStarted();
    EXPECT_EQ(Said.Messages, QStringList{QString::fromUtf8(c.Message)});
  }
}

// A model lacking a layer its header needs, and engine text the engine
// refuses: the start ends with a message or the log, holding nothing.
TEST_F(CalcRoad, AFailedWaterStartLeavesNoRunAndNoWriter) {
  struct TCase {
    const char *Name;
    const char *Text;
    bool DropValves;
    QString Message, Log;
  };
  const TCase cases[] = {
      {"missing layer", CalcTest::TankNet, true, QStringLiteral("Не найдены требуемые слои"), QString()},
      {"refused text", "[JUNCTIONS]\n J1 oops\n[END]\n", false,
       QStringLiteral("Расчет не начат: модель не принята расчетным модулем"), QStringLiteral("Журнал расчета")},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TAlphaRender &m = M;
    m.Clear();
    m.LoadGroups(MapTest::StandardGroups());
    for (const char *name : {"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve", "Option"})
      if (!(c.DropValves && QLatin1String(name) == QLatin1String("Valve")))
        MapTest::AddLayer(m, Full("Model", name), QLatin1String(name));
    m.GetLayer(Full("Model", "Option"))->Sem()->Add(1);
    m.ModelType = QStringLiteral("Water");
    const QByteArray text(c.Text);
    K.TextSource = [text](TAlphaRender &, const TCalcTextRequest &) {
      return TMultyTable::AnsiToLines(text);
    };
    Said.Messages.clear();
    Seen = TSeen();
    K.StartWaterCalc();
    ExpectNothingStarted();
    // The box opens with what happened; a refused text also lists the engine's lines.
    ASSERT_EQ(Said.Messages.size(), 1);
    EXPECT_TRUE(Said.Messages[0].startsWith(c.Message)) << Said.Messages[0].toStdString();
    EXPECT_EQ(Seen.LogCaptions, c.Log.isEmpty() ? QStringList() : QStringList{c.Log});
    EXPECT_TRUE(Unlocked(Temp(".ResWater")));
  }
  EXPECT_EQ(Seen.KeepActive, std::vector<bool>{true});
  const QStringList engine = Seen.Logs.at(0);
  ASSERT_FALSE(engine.isEmpty()); // the engine said why
  // ... and the main log and the box say it too, not only the tab behind the map.
  ASSERT_GE(Seen.Messages.size(), 2);
  EXPECT_EQ(Seen.Messages[0], QStringLiteral("Расчет не начат: модель не принята расчетным модулем"));
  QString first;
  for (const QString &line : engine)
    if (first.isEmpty())
      first = line.trimmed();
  EXPECT_EQ(Seen.Messages[1], first);
  EXPECT_TRUE(Said.Messages[0].contains(first));
}

// The start moment as the run command works it out; a refused text keeps
// the run from starting, so only the moment is left to look at.
TEST_F(CalcRoad, TheStartMomentFollowsTheMeasuredDataAndTheReportStep) {
  ImportNet("Net1");
  int texts = 0;
  K.TextSource = [&texts](TAlphaRender &, const TCalcTextRequest &) {
    ++texts;
    return QStringList{QStringLiteral("[END]")};
  };
  struct TCase {
    const char *Name;
    bool Calendar;
    const char *DateRepl, *Duration, *ReportStep;
    double Avg, Latest;
    qint32 Day, Sec, Interval;
    int Texts;
  };
  const double day = 45000;
  const TCase cases[] = {
      {"no measured data", false, "1", "3600", "900", 15, day + 0.5, 0, 0, 0, 1},
      {"latest measured, 10:17 less 15 min and 1 h", true, "1", "3600", "60", 15, day + (10 * 60 + 17) / 1440.0,
       45000, 9 * 3600 + 2 * 60, 15 * 60000, 1},
      {"cut to the report step", true, "1", "0", "900", 0, day + 3700 / 86400.0, 45000, 3600, 15 * 60000, 1},
      {"the calendar's day", true, "2", "3600", "900", 15, 0, 45000, 0, 0, 1},
      {"no duration", false, "1", "", "900", 15, 0, 0, 0, 0, 0},
      {"no report step", false, "1", "3600", "", 15, 0, 0, 0, 0, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    texts = 0;
    K.RecalcInterval = -1;
    Calendar = c.Calendar;
    K.LatestMeasured = [&c] { return c.Latest; };
    ProgramSettings->SetFloat(QStringLiteral("seAVGInterval"), c.Avg);
    Options({{"DateRepl", c.DateRepl}, {"Duration", c.Duration}, {"Report Timestep", c.ReportStep}});
    C.StartDay = C.StartSec = -1;
    K.RunOfflineActionExecute();
    EXPECT_FALSE(K.Running());
    EXPECT_EQ(texts, c.Texts);
    if (c.Texts == 0)
      continue;
    EXPECT_EQ(C.StartDay, c.Day);
    EXPECT_EQ(C.StartSec, c.Sec);
    EXPECT_EQ(K.RecalcInterval, c.Interval);
  }
}

TEST(CalcRoadQuality, TraceItemsAreTheJunctionsWithAnInitialQualityTaggedWithTheirRows) {
  TAlphaRender m;
  m.LoadGroups(MapTest::StandardGroups());
  VGLayer *j = MapTest::AddLayer(m, Full("Model", "Junction"), QStringLiteral("Junction"));
  const qint64 ids[] = {AddPoint(j, 0, 0), AddPoint(j, 1, 0), AddPoint(j, 2, 0)};
  TIntList items;
  TCalcControl::QualityItems(m, QStringLiteral("3"), items);
  EXPECT_EQ(items.Count(), 0); // no InitQual column
  const int c = j->Sem()->AddCol(QStringLiteral("InitQual"));
  j->Sem()->Put(c, ids[0], QStringLiteral("7"), 0);
  j->Sem()->Put(c, ids[2], QStringLiteral("x"), 0);
  TCalcControl::QualityItems(m, QStringLiteral("3"), items);
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(std::pair(items.GetKey(0), items.GetTag(0)), std::pair(qint64(7), qint64(0)));
  EXPECT_EQ(std::pair(items.GetKey(1), items.GetTag(1)), std::pair(qint64(-1), qint64(2)));
  TCalcControl::QualityItems(m, QStringLiteral("1"), items);
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(std::pair(items.GetKey(0), items.GetTag(0)), std::pair(qint64(0), qint64(0)));
}

TEST(CalcRoadQuality, ARunThatWillCalculateNoQualitySaysWhy) {
  TIntList none, unnumbered, numbered, chemical;
  unnumbered.Add(-1, 4);
  numbered.Add(-1, 4);
  numbered.Add(2, 7);
  chemical.Add(0, 0);
  const struct {
    const char *QType;
    const TIntList *Items;
    const char *Says; // a word of the note, or nullptr for none
  } cases[] = {{"", &chemical, "тип качества"},       {"x", &chemical, "тип качества"},
               {"3", &none, "источник"},               {"3", &unnumbered, "источник"},
               {"3", &numbered, nullptr},              {"1", &chemical, nullptr},
               {"2", &chemical, nullptr}};
  for (const auto &c : cases) {
    const QString note = TCalcControl::QualityNote(QString::fromUtf8(c.QType), *c.Items);
    if (c.Says)
      EXPECT_TRUE(note.contains(QString::fromUtf8(c.Says))) << c.QType << ": " << note.toStdString();
    else
      EXPECT_TRUE(note.isEmpty()) << c.QType << ": " << note.toStdString();
  }
}

TEST_F(CalcRoad, SewageRunsOnTheScriptedEngineWithNothingBoundToSlotThree) {
  InpTest::NewSewageModel(M);
  ASSERT_EQ(M.ModelType, QStringLiteral("Sewage"));
  std::vector<int> bound;
  for (const auto &[slot, layer] : TCalcControl::LayerSlots(M, TCalcKind::Sewage)) {
    bound.push_back(slot);
    EXPECT_NE(layer, nullptr) << slot;
  }
  EXPECT_EQ(bound, (std::vector<int>{0, 1, 2, 4, 5}));

  VGLayer *junc = M.GetLayer(Full("Model", "Junction"));
  const qint64 j1 = AddPoint(junc, 0, 0), j2 = AddPoint(junc, 10, 0);
  const qint64 p = AddLine(M.GetLayer(Full("Model", "Pipe")), {{0, 0}, {10, 0}});
  K.SewageLib = QStringLiteral(RIVELO_STUB_SEWAGE_PATH);
  QString script = QStringLiteral("nodes 2 0 0 0\nlinks 1 0 0 0 0\nsteps 3\nreport 1\ndays 0.01\n");
  K.TextSource = [&script](TAlphaRender &, const TCalcTextRequest &R) {
    EXPECT_EQ(R.Kind, TCalcKind::Sewage);
    return script.split(QLatin1Char('\n'));
  };
  K.RunOfflineActionExecute();
  ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Seen.Caption, QStringLiteral("STOP!"));
  WaitForEnd();
  EXPECT_EQ(Seen.Caption, QStringLiteral("Расчет"));
  EXPECT_EQ(Seen.Statuses.back(), QStringLiteral("Расчет закончен"));
  EXPECT_EQ(C.ReportStep, 900);
  ASSERT_EQ(C.RunDataCount, 3);
  // Element e's value v after step s reads s * 1000 + e * 10 + v.
  C.TimePosition = 1;
  EXPECT_EQ(R.ReadSewageNodeValue(j2, 1), 2011.0f);
  EXPECT_EQ(R.ReadSewageNodeValue(j1, 3), 2003.0f);
  EXPECT_EQ(R.ReadSewageLinkValue(p, 2), 2002.0f);

  // A text the engine refuses shows its log and keeps the active tab.
  script = QStringLiteral("bogus 1");
  Seen = TSeen();
  K.RunOfflineActionExecute();
  ExpectNothingStarted();
  EXPECT_EQ(Seen.LogCaptions, QStringList{QStringLiteral("Журнал расчета")});
  EXPECT_EQ(Seen.KeepActive, std::vector<bool>{true});
  EXPECT_TRUE(Unlocked(Temp(".ResSewage")));
}

// The sewage engine records no starting state: its first record is at the
// first report time at or after the report start, and the time slider names
// each record by its own moment, right after the run and when the project is
// opened again later (by a window that showed another project's results
// before). The calculation log keeps the run's start.
TEST_F(CalcRoad, TheTimeOfASewageRecordIsTheMomentItWasWrittenAt) {
  InpTest::NewSewageModel(M);
  VGLayer *junc = M.GetLayer(Full("Model", "Junction"));
  AddPoint(junc, 0, 0);
  AddPoint(junc, 10, 0);
  AddLine(M.GetLayer(Full("Model", "Pipe")), {{0, 0}, {10, 0}});
  K.SewageLib = QStringLiteral(RIVELO_STUB_SEWAGE_PATH); // three records, 15 minutes apart
  K.TextSource = [](TAlphaRender &, const TCalcTextRequest &) {
    return QStringLiteral("nodes 2 0 0 0\nlinks 1 0 0 0 0\nsteps 3\nreport 1\ndays 0.01\n").split(QLatin1Char('\n'));
  };
  const struct {
    const char *Name, *ReportDT, *First, *Last;
  } cases[] = {
      {"report from the start", "45000", "15:00", "45:00"},
      {"report from 1:00", "45000.0416666667", "1:00:00", "1:30:00"},
      {"report from 1:05", "45000.0451388889", "1:15:00", "1:45:00"},
      {"report start before the start", "44999.5", "15:00", "45:00"},
      {"no report start", "", "15:00", "45:00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Options({{"StartDT", "45000"}, {"ReportDT", c.ReportDT}});
    Seen = TSeen();
    K.RunOfflineActionExecute();
    ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
    WaitForEnd();
    ASSERT_EQ(C.RunDataCount, 3);
    EXPECT_EQ(TimePositionText(C.StartDay, C.StartSec, 0, C.ReportStep), QString::fromLatin1(c.First));
    EXPECT_EQ(TimePositionText(C.StartDay, C.StartSec, 2, C.ReportStep), QString::fromLatin1(c.Last));
    EXPECT_TRUE(C.EngineLog->Lines().contains(QStringLiteral("Начало расчета: ") + SecondsToTimeText(0, true)));

    TMainContext again;
    again.TempDirectory = C.TempDirectory;
    again.StartDay = 45123;
    again.StartSec = 3600;
    TResultsFiles opened(again);
    opened.Render = &M;
    ASSERT_TRUE(opened.OpenProjectResults(C.LastFileName));
    ASSERT_EQ(again.RunDataCount, 3);
    EXPECT_EQ(again.FirstRecordSec, C.FirstRecordSec);
    EXPECT_EQ(TimePositionText(again.StartDay, again.StartSec, 0, again.ReportStep).toStdString(), c.First);
    EXPECT_EQ(TimePositionText(again.StartDay, again.StartSec, 2, again.ReportStep).toStdString(), c.Last);
  }
}

using TTexts = std::pair<std::string, std::string>;

// The texts of the first and the last record of the project's results as a
// window names them when it opens the project again, after another
// project's results with a calendar date were open in it.
TTexts ReopenedTexts(const TMainContext &Run, TAlphaRender &Model) {
  TMainContext again;
  again.TempDirectory = Run.TempDirectory;
  again.StartDay = 45123;
  again.StartSec = 3600;
  TResultsFiles opened(again);
  opened.Render = &Model;
  if (!opened.OpenProjectResults(Run.LastFileName) || again.RunDataCount != Run.RunDataCount)
    return {"not opened", "not opened"};
  EXPECT_EQ(again.FirstRecordSec, 0);
  return {TimePositionText(again.StartDay, again.StartSec, 0, again.ReportStep).toStdString(),
          TimePositionText(again.StartDay, again.StartSec, again.RunDataCount - 1, again.ReportStep).toStdString()};
}

// A water results header keeps the run's start: opened again, the records
// are named as right after the run, with the calendar's date when the run
// had one.
TEST_F(CalcRoad, AWaterProjectOpenedAgainNamesItsRecordsAsRightAfterItsRun) {
  ImportNet("Net2"); // its own clock starts at 8 am; 55 hours in hour steps
  const struct {
    const char *Name;
    bool Calendar;
    const char *First, *Last;
  } cases[] = {
      {"the model's own clock", false, "8:00:00", "2 15:00:00"},
      {"the calendar's day", true, "15.03.2023 0:00", "17.03.2023 7:00:00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Calendar = c.Calendar;
    Options({{"DateRepl", "2"}});
    K.RunOfflineActionExecute();
    ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
    WaitForEnd();
    ASSERT_EQ(C.RunDataCount, 56);
    const TTexts run(
        TimePositionText(C.StartDay, C.StartSec, 0, C.ReportStep).toStdString(),
        TimePositionText(C.StartDay, C.StartSec, 55, C.ReportStep).toStdString());
    EXPECT_EQ(run, TTexts(c.First, c.Last));
    EXPECT_EQ(ReopenedTexts(C, M), run);
  }
}

class HeatRoad : public CalcRoad {
protected:
  HeatTest::THeatProject H;
  void SetUp() override {
    CalcRoad::SetUp();
    R.Render = &H.Model;
    H.Model.ModelType = QStringLiteral("Heat");
    K.TextSource = [](TAlphaRender &Render, const TCalcTextRequest &Q) {
      EXPECT_EQ(Q.Kind, TCalcKind::Heat);
      EXPECT_EQ(Q.Roughness, QStringLiteral("0.5"));
      return ExportCalcText(Render, Q);
    };
  }
};

TEST_F(HeatRoad, HeatRunsToItsEndWithTheExportedText) {
  K.StartHeatCalc();
  ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Seen.Caption, QStringLiteral("STOP!"));
  EXPECT_GT(C.HydStep, 0);
  WaitForEnd();
  EXPECT_EQ(Seen.Caption, QStringLiteral("Расчет"));
  EXPECT_EQ(Seen.Statuses.back(), QStringLiteral("Расчет закончен"));
  EXPECT_GT(C.RunDataCount, 1);
  EXPECT_EQ(C.RunDataStartPos + C.RunDataCount * R.HeatResultRecordSize(), QFileInfo(Temp(".ResHeat")).size());
  EXPECT_TRUE(Unlocked(Temp(".ResHeat")));
}

// A click during the run is "STOP!" and nothing else: the start moment of
// the results being written stays, whatever the calendar or the options say
// by then.
TEST_F(HeatRoad, StoppingARunKeepsTheStartOfItsResults) {
  TMemTable *opt = H.Opt->Sem();
  const auto set = [opt](const char *Col, const char *Value) {
    int c = opt->ColID(QLatin1String(Col));
    if (c <= 0)
      c = opt->AddCol(QLatin1String(Col));
    opt->Put(c, opt->GetKey(0), QString::fromLatin1(Value), 0);
  };
  Calendar = true;
  double day = 45000;
  K.View.CalendarDay = [&day] { return day; };
  const std::pair<const char *, std::function<void()>> meanwhile[] = {
      {"another day chosen", [&] { day = 45010; }},
      {"duration cleared", [&] { set("Duration", ""); }},
  };
  for (const auto &[name, change] : meanwhile) {
    SCOPED_TRACE(name);
    day = 45000;
    set("Duration", "86400");
    set("Report Timestep", "3600");
    set("DateRepl", "2");
    K.RunOfflineActionExecute();
    ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
    const std::pair<qint32, qint32> start(C.StartDay, C.StartSec);
    EXPECT_EQ(start.first, 45000);
    // The run waits at its first record until events are handled here.
    change();
    K.RunOfflineActionExecute();
    ASSERT_NE(C.HC, nullptr);
    EXPECT_TRUE(C.HC->StopReq);
    WaitForEnd();
    EXPECT_EQ(std::pair(C.StartDay, C.StartSec), start);
    EXPECT_TRUE(Said.Messages.isEmpty()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
  }
}

// A heat results header keeps no start: opened again, the records are named
// as right after a run without measured data, from the model's start clock
// time within its day as the engine takes it, and not from the start that
// the window held from another project.
TEST_F(HeatRoad, AHeatProjectOpenedAgainNamesItsRecordsAsRightAfterItsRun) {
  const auto set = [this](const char *Col, const char *Value) {
    TMemTable *opt = H.Opt->Sem();
    int c = opt->ColID(QLatin1String(Col));
    if (c <= 0)
      c = opt->AddCol(QLatin1String(Col));
    opt->Put(c, opt->GetKey(0), QString::fromLatin1(Value), 0);
  };
  const struct {
    const char *StartClock, *First, *Last;
  } cases[] = {
      {"0", "0:00", "2:00:00"},
      {"28800", "8:00:00", "10:00:00"},
      {"82800", "23:00:00", "1 1:00:00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.StartClock);
    set("Start ClockTime", c.StartClock);
    set("Duration", "7200");
    set("Report Timestep", "3600");
    K.RunOfflineActionExecute();
    ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
    WaitForEnd();
    ASSERT_EQ(C.RunDataCount, 3);
    const TTexts run(
        TimePositionText(C.StartDay, C.StartSec, 0, C.ReportStep).toStdString(),
        TimePositionText(C.StartDay, C.StartSec, 2, C.ReportStep).toStdString());
    EXPECT_EQ(run, TTexts(c.First, c.Last));
    EXPECT_EQ(ReopenedTexts(C, H.Model), run);
  }
}

TEST_F(HeatRoad, UnmetPrerequisitesAndARefusedTextStartNothing) {
  HeatTest::THeatModel::SetAll(H.Opt, 1, {{"EnergyUnit", ""}});
  K.StartHeatCalc();
  ExpectNothingStarted();
  ASSERT_EQ(Seen.LogCaptions, QStringList{QStringLiteral("Ошибки проверки")});
  EXPECT_TRUE(Seen.Logs[0].contains(QStringLiteral("В настройках модели не заполнены используемые тепловые единицы")));
  EXPECT_EQ(Seen.KeepActive, std::vector<bool>{false});
  EXPECT_FALSE(QFile::exists(Temp(".ResHeat")));

  HeatTest::THeatModel::SetAll(H.Opt, 1, {{"EnergyUnit", "2"}});
  K.TextSource = [](TAlphaRender &, const TCalcTextRequest &) { return QStringList{QStringLiteral("[PIPES]"), QStringLiteral(" F1 nowhere")}; };
  Seen = TSeen();
  K.StartHeatCalc();
  ExpectNothingStarted();
  EXPECT_EQ(Seen.LogCaptions, QStringList{QStringLiteral("Ошибка запуска")});
  EXPECT_EQ(Seen.KeepActive, std::vector<bool>{false});
  ASSERT_FALSE(Said.Messages.isEmpty());
  EXPECT_TRUE(Said.Messages.last().startsWith(QStringLiteral("Расчет не начат"))) << Said.Messages.last().toStdString();
  EXPECT_TRUE(Unlocked(Temp(".ResHeat")));
}

} // namespace
