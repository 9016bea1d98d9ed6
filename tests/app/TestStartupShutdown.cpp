/*
 * Checks the steps run at program start and close: settings, temporary folder, update, closing
 * question, stopping of runs and release of state. The steps work on a shared context, settings
 * store and secrets store. Questions, saving, the update and the waiting pass are handed in as
 * callables, so the tests choose their answers and count their calls. Service keys move from the
 * settings to the secrets on loading and again before each write.
 */
#include "TestData.h"

#include "app/MainContext.h"
#include "app/ProgramSecrets.h"
#include "app/StartupShutdown.h"
#include "calc/CalcThread.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace {

using TAnswer = TStartupShutdown::TSaveAnswer;

class StartupShutdown : public testing::Test {
protected:
  void SetUp() override { Store.Clear(); }
  void TearDown() override { Store.Clear(); }
  QString Ini() const { return Dir.filePath("Rivelo.ini"); }
  void WriteIni(const QByteArray &Text) {
    QFile f(Ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
  }
  // Members are built in this order: Secrets takes its path from Dir, and Steps is given Context,
  // Store and Secrets, so it has to come last.
  QTemporaryDir Dir;
  TSettings &Store = *ProgramSettings;
  TMainContext Context;
  TProgramSecrets Secrets{Dir.filePath("Rivelo.secrets"), false};
  TStartupShutdown Steps{Context, Store, Secrets};
};

TEST_F(StartupShutdown, SettingsGetTheirDefaultsAndTheIniNeverHoldsTheServiceKeys) {
  WriteIni("[Settings]\r\nseNightInflow=400\r\nedDaDataKey=k-1\r\nedDaDataSecret=s-2\r\nRecentFile0=/p/a\r\n");
  Steps.LoadSettings(Ini());
  // Loading also applies the key defaults: the stored 400 is cut to 370, and the missing
  // seRecentCnt gets 3.
  EXPECT_EQ(Store.Values("seNightInflow"), "370");
  EXPECT_EQ(Store.Values("seRecentCnt"), "3");
  EXPECT_EQ(Store.IndexOfName("pcTop"), -1);
  EXPECT_EQ(Secrets.Password("edDaDataKey"), "k-1");
  // A later change that put a key back is moved out before writing.
  Store.SetValue("edDaDataSecret", "s-3");
  EXPECT_EQ(Steps.WriteSettings(Ini()), QString());
  const QByteArray ini = FileBytes(Ini());
  // The common prefix covers the names of both service keys in one check.
  EXPECT_FALSE(ini.contains("edDaData")) << ini.toStdString();
  EXPECT_FALSE(ini.contains("s-3"));
  EXPECT_TRUE(ini.contains("RecentFile0=/p/a"));
  EXPECT_EQ(Secrets.Password("edDaDataSecret"), "s-3");
}

TEST_F(StartupShutdown, AFailedSettingsWriteKeepsTheOldIni) {
  WriteIni("[Settings]\r\nseRecentCnt=4\r\n");
  const QByteArray before = FileBytes(Ini());
  Steps.LoadSettings(Ini());
  QString error;
  {
    // A disk with room for nothing more.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Files may now grow to 16 bytes, less than the ini needs. With SIGXFSZ ignored, a longer
    // write returns an error instead of killing the process. Only the soft limit is lowered, so it
    // can be raised again, and that happens before anything else is written.
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limit);
    error = Steps.WriteSettings(Ini());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
  }
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(FileBytes(Ini()), before);
}

TEST_F(StartupShutdown, TheTemporaryFolderComesFromTheSettingAndIsLogged) {
  // The blanks around the path are trimmed, the folder Rivelo is added with a closing slash, and
  // the missing tmp level is created as well.
  Store.SetValue("TempDirEdit", "  " + Dir.path() + "/tmp/  ");
  const QStringList log = Steps.PrepareTempFolder(1);
  EXPECT_EQ(Context.TempDirectory, Dir.path() + "/tmp/Rivelo/");
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), "Каталог временных файлов: " + Context.TempDirectory);
  EXPECT_TRUE(QDir(Context.TempDirectory).exists());
}

TEST_F(StartupShutdown, ClosingAsksOnlyForAModifiedModelAndKeepsTheAutosaveWhenItStays) {
  Context.TempDirectory = Dir.path() + '/';
  Context.LastFileName = "/p/net.darOdizo";
  struct Case {
    const char *What;
    bool Modified;
    TAnswer Answer;
    bool Saved;
    bool Closes;
    int Asked, SaveAsRuns;
  };
  const Case cases[] = {
      {"unmodified", false, TAnswer::Cancel, false, true, 0, 0},
      {"cancel", true, TAnswer::Cancel, false, false, 1, 0},
      {"yes, save as cancelled", true, TAnswer::Yes, false, false, 1, 1},
      {"yes, saved", true, TAnswer::Yes, true, true, 1, 1},
      {"no", true, TAnswer::No, false, true, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    // The file is made anew for each case, since a case that closes removes it.
    QFile autosave(Steps.AutosavePath());
    ASSERT_TRUE(autosave.open(QIODevice::WriteOnly));
    autosave.close();
    int asked = 0, saveAs = 0;
    const bool closes = Steps.CloseQuery(
        c.Modified, [&] { return ++asked, c.Answer; }, [&] { return ++saveAs, c.Saved; });
    EXPECT_EQ(closes, c.Closes);
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(saveAs, c.SaveAsRuns);
    // The autosave goes exactly when closing goes ahead; after a cancelled question or a cancelled
    // save it must still be there.
    EXPECT_EQ(QFile::exists(Steps.AutosavePath()), !c.Closes);
  }
}

class TIdleRun : public TCalcThread {
protected:
  void Execute() override {}
};

TEST_F(StartupShutdown, ClosingWaitsUntilEveryRunHasReportedItsEnd) {
  TIdleRun sewage;
  Context.SC = &sewage;
  int passes = 0;
  // The stop request is already set on the first pass. The run was never started, yet the wait
  // goes on until Context.SC is null, here after the third pass.
  Steps.StopRuns([&] {
    EXPECT_TRUE(sewage.StopReq);
    if (++passes == 3)
      Context.SC = nullptr; // what the run's end handler does
  });
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(Context.SC, nullptr);
}

TEST_F(StartupShutdown, TheDataManagerIsMadeAndFreedLast) {
  Steps.CreateDataManager([](const QString &) {});
  ASSERT_NE(Context.DataManager, nullptr);
  EXPECT_EQ(Context.DataManager->Secrets, &Secrets);
  EXPECT_FALSE(Context.DataManager->Polling());
  Steps.FreeState();
  EXPECT_EQ(Context.DataManager, nullptr);
  EXPECT_EQ(Context.EngineLog, nullptr);
}

TEST_F(StartupShutdown, TheUpdateAtStartRestartsWithEveryArgumentIntact) {
  using TStart = TStartupShutdown::TStartUpdate;
  int calls = 0;
  const auto update = [&calls](int Result) {
    // Result is copied because the outer call has ended by the time the inner lambda runs, while
    // calls stays a reference to the test's counter.
    return [&calls, Result] {
      ++calls;
      return Result;
    };
  };
  // Without AutoUpdateCheck in the store the update is not even called.
  EXPECT_EQ(Steps.CheckForUpdates(update(1), "/nonexistent", {}), TStart::Continue);
  EXPECT_EQ(calls, 0);
  Store.SetBool("AutoUpdateCheck", true);
  EXPECT_EQ(Steps.CheckForUpdates(update(0), "/nonexistent", {}), TStart::Continue);
  EXPECT_EQ(Steps.CheckForUpdates(update(-1000), "/nonexistent", {}), TStart::Failed);
  EXPECT_EQ(Steps.CheckForUpdates([]() -> int { throw ERvError("сбой"); }, "/nonexistent", {}), TStart::Failed);
  // Result 2 asks for a restart, but this program cannot be started, so the answer is Failed and
  // not Restart.
  EXPECT_EQ(Steps.CheckForUpdates(update(2), "/nonexistent", {}), TStart::Failed);

  // The restarted program writes the arguments it got, one a line.
  const QString out = Dir.filePath("args.txt");
  const QStringList args = {"/data/my project.darOdizo", "two  blanks", "\"quoted\" 'too'", "plain"};
  // With -c, sh takes the first argument after the script as $0, here the output path, and the
  // rest as "$@". Writing to a .tmp file and renaming it keeps the loop below from seeing a
  // half-written file.
  const QString script = "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"";
  EXPECT_EQ(Steps.CheckForUpdates(update(2), "/bin/sh", QStringList{"-c", script, out} + args), TStart::Restart);
  // The started program runs on its own, so its file is awaited for up to ten seconds; if it never
  // appears, the comparison fails.
  QDeadlineTimer deadline(10000);
  while (!QFileInfo::exists(out) && !deadline.hasExpired())
    QThread::msleep(5);
  EXPECT_EQ(QString::fromUtf8(FileBytes(out)), args.join("\n") + "\n");
}

} // namespace
