// The periodic recalculation of a water model over Net2 and the real engine,
// with a fixed now: where it starts, what the recalculated file holds, when
// it replaces the results and when it leaves them as they were.

#include "CalcRoadKit.h"

#include "app/ModelFile.h"
#include "app/PeriodicRecalc.h"
#include "app/ProgramSecrets.h"
#include "app/ProjectFiles.h"
#include "app/StartupShutdown.h"

#include <QtEndian>

#include <functional>
#include <optional>

namespace {

using CalcRoadTest::CalcRoad;
using CalcRoadTest::TSeen;

// 2 h of Net2 in 10-minute reports: 13 records.
constexpr int kRecords = 13;
constexpr double kDay = 45000;

class RecalcRoad : public CalcRoad {
protected:
  std::optional<TPeriodicRecalc> P;
  double Now = kDay + 0.5;

  void SetUp() override {
    CalcRoad::SetUp();
    // The road's hooks of the recalculation are its own.
    P.emplace(C, R, K);
    K.Now = [this] { return Now; };
    Calendar = true;
    ProgramSettings->SetFloat(QStringLiteral("seAVGInterval"), 0);
  }
  void TearDown() override {
    WaitForEnd();
    P.reset();
    CalcRoad::TearDown();
  }

  // The user's run from now: 10:00 less the 2 h of the run.
  void UserRun() {
    ImportNet("Net2");
    Options({{"DateRepl", "0"}, {"Duration", "7200"}, {"Report Timestep", "600"}, {"WaitRecalc", "5"}});
    K.RunOfflineActionExecute();
    ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
    WaitForEnd();
    ASSERT_EQ(C.RunDataCount, kRecords);
    ASSERT_EQ(std::pair(C.StartDay, C.StartSec), std::pair(qint32(kDay), 36000));
    ASSERT_TRUE(P->Armed());
    ASSERT_EQ(P->Interval(), 5 * 60000);
  }

  // The leading fields of a water results header.
  struct TLead {
    qint64 Version;
    double Moment;
    qint32 ReportStep, Day, Sec;
  };
  static TLead Lead(const QByteArray &B) {
    EXPECT_GE(B.size(), 28);
    const char *p = B.constData();
    return {qFromLittleEndian<qint64>(p), qFromLittleEndian<double>(p + 8), qFromLittleEndian<qint32>(p + 16),
            qFromLittleEndian<qint32>(p + 20), qFromLittleEndian<qint32>(p + 24)};
  }
};

TEST_F(RecalcRoad, TheRecalculationRunsTheLastTextFromNowAndReplacesTheResultsAtItsEnd) {
  UserRun();
  const QByteArray before = FileBytes(Temp(".ResWater"));
  const QByteArray header = FileBytes(Temp(".TempResWater"));
  const size_t ranges = Seen.RangeMax.size();
  // Now on the next day: the start second 4321 is cut to the 10-minute step.
  Now = kDay + 1 + (4321 + 7200) / 86400.0;

  // While it runs the window shows, and reads, the results it had.
  QByteArray shownDuring;
  int countDuring = -1;
  size_t rangesDuring = 0;
  K.View.Status = [&](const QString &S) {
    Seen.Statuses << S;
    if (S.startsWith(QStringLiteral("Пересчет: ")) && countDuring < 0) {
      shownDuring = FileBytes(Temp(".ResWater"));
      countDuring = C.RunDataCount;
      rangesDuring = Seen.RangeMax.size();
    }
  };
  P->RecalcTimerTimer();
  ASSERT_TRUE(K.Running()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(P->Recalculating());
  EXPECT_FALSE(P->Armed());
  EXPECT_EQ(Seen.Caption, QStringLiteral("STOP!"));
  const QByteArray next = FileBytes(Temp(".NextResWater")).left(28);
  const TLead lead = Lead(next);
  EXPECT_EQ(quint64(lead.Version), R.ProgramVersion);
  EXPECT_EQ(lead.Moment, Now);
  EXPECT_EQ(lead.ReportStep, 600);
  EXPECT_EQ(lead.Day, qint32(kDay) + 1);
  EXPECT_EQ(lead.Sec, 4200);
  WaitForEnd();

  EXPECT_EQ(shownDuring, before);
  EXPECT_EQ(countDuring, kRecords);
  EXPECT_EQ(rangesDuring, ranges);
  EXPECT_FALSE(QFile::exists(Temp(".NextResWater")));
  const QByteArray after = FileBytes(Temp(".ResWater"));
  EXPECT_EQ(after.left(28), next);
  EXPECT_EQ(after.mid(28, header.size() - 28), header.mid(28));
  // The engine's end moved with its start: the run kept its length.
  EXPECT_EQ(C.RunDataCount, kRecords);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_NE(after, before);
  EXPECT_EQ(std::pair(C.StartDay, C.StartSec), std::pair(qint32(kDay) + 1, 4200));
  EXPECT_EQ(C.FLastCalcMoment, Now);
  EXPECT_EQ(Seen.Statuses.back(), QStringLiteral("Пересчет закончен"));
  EXPECT_EQ(Seen.Caption, QStringLiteral("Расчет"));
  EXPECT_EQ(Seen.Running, (std::vector<bool>{true, false, true, false}));
  EXPECT_TRUE(P->Armed());
  EXPECT_TRUE(Said.Messages.isEmpty());
}

// Each start that cannot go on leaves the results as they were, no
// ".NextResWater" of its own, and the timer off.
TEST_F(RecalcRoad, AFailedStartKeepsTheResultsAndLeavesTheTimerOff) {
  UserRun();
  const QByteArray results = FileBytes(Temp(".ResWater")), text = FileBytes(Temp(".TempINP")),
                   header = FileBytes(Temp(".TempResWater"));
  const auto write = [this](const char *Ext, const QByteArray &B) {
    QFile f(Temp(Ext));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(B);
  };
  QFile held(Temp(".NextResWater"));
  TFileLock lock;
  struct TCase {
    const char *Name;
    std::function<void()> Break;
    QString Message, Log;
  };
  const TCase cases[] = {
      {"no input text", [&] { QFile::remove(Temp(".TempINP")); }, QString(),
       QStringLiteral("Ошибка запуска автопересчета модели")},
      {"no results header", [&] { QFile::remove(Temp(".TempResWater")); }, QStringLiteral("Файл расчета занят"), {}},
      {"next file held by another copy",
       [&] {
         ASSERT_TRUE(held.open(QIODevice::ReadWrite));
         held.write("theirs");
         held.flush();
         ASSERT_TRUE(lock.TryLock(held));
       },
       QStringLiteral("Файл расчета занят"), {}},
      {"no duration",
       [&] {
         C.CalcDuration = -1;
         Options({{"Duration", ""}});
       },
       QStringLiteral("Проверьте настройку длительности расчета"), {}},
      {"the calendar's date", [&] { C.CalcMode = 2; }, QStringLiteral("Настройка замены времени не предусматривает пересчета"),
       {}},
      {"refused input", [&] { write(".TempINP", "[JUNCTIONS]\n J1 oops\n[END]\n"); }, QString(),
       QStringLiteral("Пересчет не запущен")},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    write(".TempINP", text);
    write(".TempResWater", header);
    C.CalcMode = 0;
    C.CalcDuration = 7200;
    Options({{"Duration", "7200"}});
    Said.Messages.clear();
    Seen = TSeen();
    c.Break();
    P->Arm();
    P->RecalcTimerTimer();
    ExpectNothingStarted();
    EXPECT_FALSE(P->Armed());
    EXPECT_EQ(Said.Messages, c.Message.isEmpty() ? QStringList() : QStringList{c.Message});
    ASSERT_EQ(Seen.Messages.size(), c.Log.isEmpty() ? 0 : 1);
    if (!c.Log.isEmpty()) {
      EXPECT_TRUE(Seen.Messages[0].startsWith(c.Log)) << Seen.Messages[0].toStdString();
    }
    EXPECT_EQ(FileBytes(Temp(".ResWater")), results);
    if (held.isOpen()) {
      EXPECT_EQ(FileBytes(Temp(".NextResWater")), QByteArray("theirs"));
      held.close();
      QFile::remove(Temp(".NextResWater"));
    }
    EXPECT_FALSE(QFile::exists(Temp(".NextResWater")));
  }
}

// "STOP!" and closing the program end the recalculation early: the shorter
// file never replaces the results.
TEST_F(RecalcRoad, AStoppedRecalculationKeepsTheResults) {
  UserRun();
  const QByteArray results = FileBytes(Temp(".ResWater"));
  TProgramSecrets secrets{Dir.filePath(QStringLiteral("secrets")), false};
  TStartupShutdown steps{C, *ProgramSettings, secrets};
  const std::pair<const char *, std::function<void()>> stops[] = {
      {"STOP!", [&] { K.RunOfflineActionExecute(); }},
      {"closing", [&] { steps.StopRuns([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }); }},
  };
  for (const auto &[name, stop] : stops) {
    SCOPED_TRACE(name);
    Now += 1;
    // The run waits at its first record until events are handled here.
    P->RecalcTimerTimer();
    ASSERT_TRUE(P->Recalculating());
    stop();
    WaitForEnd();
    EXPECT_EQ(FileBytes(Temp(".ResWater")), results);
    EXPECT_FALSE(QFile::exists(Temp(".NextResWater")));
    EXPECT_EQ(C.RunDataCount, kRecords);
    EXPECT_EQ(Seen.Caption, QStringLiteral("Расчет"));
    EXPECT_EQ(Seen.Statuses.back(), QStringLiteral("Пересчет остановлен"));
    EXPECT_TRUE(P->Armed());
  }
}

TEST_F(RecalcRoad, AFiringLeavesTheUsersRunAloneWhoseEndArmsTheTimer) {
  UserRun();
  K.RunOfflineActionExecute();
  ASSERT_TRUE(K.Running());
  TWaterCalc *user = C.WC;
  P->RecalcTimerTimer();
  EXPECT_EQ(C.WC, user);
  EXPECT_FALSE(user->StopReq);
  EXPECT_FALSE(P->Recalculating());
  EXPECT_FALSE(P->Armed());
  WaitForEnd();
  EXPECT_EQ(C.RunDataCount, kRecords);
  EXPECT_EQ(Seen.Statuses.back(), QStringLiteral("Расчет закончен"));
  EXPECT_TRUE(P->Armed());

  // A run from the calendar's date sets no recalculation: the timer stops.
  Options({{"DateRepl", "2"}});
  K.RunOfflineActionExecute();
  EXPECT_FALSE(P->Armed());
  WaitForEnd();
  EXPECT_FALSE(P->Armed());
  EXPECT_EQ(P->Interval(), 0);
}

// The timer fires behind the dialog in which the user chooses a project to
// open: the project must not be opened under the recalculation started then,
// whose end would put the old project's results under the new one.
TEST_F(RecalcRoad, NoProjectOpensUnderARecalculationStartedBehindTheOpenDialog) {
  UserRun();
  const QString project = C.LastFileName, other = Dir.filePath(QStringLiteral("Other.darOdizo"));
  WriteModelFile(M, other);
  TProjectFiles files(C, M, *ProgramSettings);
  files.Results = &R;
  QStringList told;
  files.Hooks.Message = [&told](TPromptKind, const QString &T) { told << T; };
  files.Hooks.LoadStarting = [this] { P->Disarm(); };
  files.Hooks.ChooseOpenFile = [&](const QString &) {
    Now += 1;
    P->RecalcTimerTimer();
    return other;
  };
  EXPECT_FALSE(files.OpenProject());
  EXPECT_TRUE(P->Recalculating());
  EXPECT_EQ(told, QStringList{QStringLiteral("Идет расчет")});
  EXPECT_EQ(C.LastFileName.toStdString(), project.toStdString());
  WaitForEnd();
  EXPECT_EQ(Seen.Statuses.back(), QStringLiteral("Пересчет закончен"));
  EXPECT_EQ(C.RunDataCount, kRecords);
}

} // namespace
