// A session killed after its autosave and a later edit: the next start offers
// the autosave copy and the journal, and together they bring both edits back.
// Each session is this test program run again under a virtual X server, its
// temporary folder, settings and trash in the test's own folder.
//
// Then sessions killed at random moments: editing after "Открыть", editing
// after "Сохр как", and killed again right after a recovery. Whatever a
// session reported done before the kill is back when the project is opened
// again and the offers are taken.

#include "MainFormTestKit.h"

#include "app/MainContext.h"
#include "app/ProjectFiles.h"
#include "core/UndoHistory.h"

#include "core/MappedLines.h"
#include "core/SettingsStore.h"
#include "core/TempFolder.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapJournal.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainForm.h"
#include "ui/frames/FrameTreePropEdit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>
#include <signal.h>

namespace {

const char *const StepVar = "RIVELO_RECOVERY_STEP";
const char *const ProjectVar = "RIVELO_RECOVERY_PROJECT";

QString Junctions() { return QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Junction"); }

struct TSession {
  TSession() {
    ProgramSettings->Clear();
    Form = std::make_unique<TMainForm>(nullptr, std::make_unique<TProgramSecrets>(
                                                    qEnvironmentVariable("XDG_CONFIG_HOME") + "/secrets", false));
    ProgramSettings->SetInt("AutoSaveMinutes", 1);
    ProgramSettings->SetBool("cbShowGreet", false); // no start screen waiting for a user
    Form->Project().ProgramDir = TestDataDir() + "/../../res/templates";
    Form->show();
  }
  TMemTable &T() { return *Form->Render()->GetLayer(Junctions())->Sem(); }
  QString Elevation(int Pos) { return T().Get(T().ColID("Elev"), T().GetKey(Pos), -1); }
  // Shows the junction as a click on it does and types V into its elevation
  // line of the property tree.
  void SetElevation(int Pos, const QString &V) {
    Form->ShowObjectProperties(Form->Render()->GetLayer(Junctions()), T().GetKey(Pos));
    TfrmTreePropEdit &tree = *Form->frmTreePropEdit;
    ASSERT_EQ(tree.ID(), T().GetKey(Pos));
    const int row = PropertyTreeRow(tree, "Elev");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(tree.WriteEdit(row, 1, false, V, tree.RowText(row, 1)));
    ASSERT_DOUBLE_EQ(Elevation(Pos).toDouble(), V.toDouble());
  }
  TPromptRecorder Prompts;
  std::unique_ptr<TMainForm> Form;
};

// Runs one session of this program under xvfb-run; answers its exit status
// and its output.
QString RunSession(const QTemporaryDir &Home, const QString &Step, const QString &Project, int &Status,
                   bool &Crashed) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", Home.filePath("config"));
  env.insert("XDG_CACHE_HOME", Home.filePath("cache"));
  env.insert("XDG_DATA_HOME", Home.filePath("data"));
  env.insert("TEMP", Home.filePath("tmp"));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert(StepVar, Step);
  env.insert(ProjectVar, Project);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("xvfb-run", {"-a", QCoreApplication::applicationFilePath(), "--gtest_filter=RecoverySession.Run"});
  if (!p.waitForFinished(90000)) {
    p.kill();
    p.waitForFinished();
  }
  Status = p.exitCode();
  // xvfb-run hands on the killed program's status as 128 + the signal.
  Crashed = p.exitStatus() == QProcess::CrashExit || p.exitCode() == 128 + SIGKILL;
  return QString::fromUtf8(p.readAll());
}

// One session, run only as the child of the tests below. Steps: "edit"
// (an edit, the autosave, another edit, killed), "edit-early" (an edit,
// killed before any autosave), and the starts again: "recover" (Yes to both
// offers), "recover-journal" (Yes to the journal alone) and "recover-no" (No
// to the copy).
TEST(RecoverySession, Run) {
  const QString step = qEnvironmentVariable(StepVar);
  if (step.isEmpty())
    GTEST_SKIP() << "a session of RecoveryRun";
  const QString project = qEnvironmentVariable(ProjectVar);
  TSession s;
  const QString temp = s.Form->Context.TempDirectory;
  const QString copy = ProjectTempFile(temp, project, ".autosave");
  if (step.startsWith("edit")) {
    ASSERT_EQ(s.Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", true), "");
    ASSERT_TRUE(s.Form->Project().SaveProjectAs(project));
    ASSERT_GE(s.T().Count(), 2);
    ASSERT_NO_FATAL_FAILURE(s.SetElevation(0, "123.45"));
    QStringList journal;
    if (step == "edit") {
      // Idle: the window's own timer writes the copy after 6 s, into the private folder.
      QElapsedTimer waited;
      waited.start();
      while (!QFileInfo::exists(copy) && waited.elapsed() < 20000)
        QTest::qWait(200);
      ASSERT_TRUE(QFileInfo::exists(copy));
      EXPECT_GE(waited.elapsed(), 4000);
      EXPECT_EQ(QFileInfo(temp).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                QFile::Permissions());
      ASSERT_TRUE(ReadJournal(temp, project, journal));
      EXPECT_FALSE(JournalHasCommands(journal));
      ASSERT_NO_FATAL_FAILURE(s.SetElevation(1, "67.8"));
    }
    ASSERT_TRUE(ReadJournal(temp, project, journal));
    EXPECT_TRUE(JournalHasCommands(journal));
    fflush(stdout);
    std::raise(SIGKILL);
  }
  const QString copyQuestion = "Найдена автосохраненная копия, открыть ее вместо выбранного файла?";
  const QString journalQuestion = "Найдены несохраненные изменения. Применить?";
  if (step == "recover-journal") {
    s.Prompts.Reply = TAnswer::Yes;
    ASSERT_EQ(s.Form->LoadModelFile(project, true), "");
    EXPECT_EQ(s.Prompts.Questions, QStringList{journalQuestion});
    EXPECT_EQ(s.Elevation(0), "123.45");
    EXPECT_TRUE(s.Form->Render()->Modified());
    return;
  }
  if (step == "recover-no") {
    s.Prompts.Reply = TAnswer::No;
    ASSERT_EQ(s.Form->LoadModelFile(project, true), "");
    // The journal starts from the copy just refused: it is not offered.
    EXPECT_EQ(s.Prompts.Questions, QStringList{copyQuestion});
    EXPECT_NE(s.Elevation(0), "123.45");
    EXPECT_NE(s.Elevation(1), "67.8");
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(s.Form->frmLog->AsText().contains("Журнал несохраненных изменений не предложен: "))
        << s.Form->frmLog->AsText().toStdString();
    EXPECT_FALSE(s.Form->Render()->Modified());
    return;
  }
  // "recover": Yes to both offers.
  s.Prompts.Reply = TAnswer::Yes;
  ASSERT_EQ(s.Form->LoadModelFile(project, true), "");
  EXPECT_EQ(s.Prompts.Questions, QStringList({copyQuestion, journalQuestion}));
  EXPECT_EQ(s.Elevation(0), "123.45");
  EXPECT_EQ(s.Elevation(1), "67.8");
  EXPECT_EQ(s.Form->windowTitle(), project + " - " + s.Form->Context.OrigCaption);
  s.Prompts.Reply = TAnswer::Cancel;
  EXPECT_FALSE(s.Form->close());
  EXPECT_EQ(s.Prompts.Questions.last(), "Сохранить изменения модели?");
  s.Form->FastSaveActionExecute();
  const QByteArray saved = FileBytes(project);
  EXPECT_TRUE(saved.contains("\t123.45\t"));
  EXPECT_TRUE(saved.contains("\t67.8\t"));
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_TRUE(s.Form->close());
}

class RecoveryRun : public testing::Test {
protected:
  void SetUp() override {
    if (!qEnvironmentVariable(StepVar).isEmpty())
      GTEST_SKIP();
    ASSERT_FALSE(QStandardPaths::findExecutable("xvfb-run").isEmpty()) << "xvfb is missing (scripts/deps.sh)";
    ASSERT_TRUE(Home.isValid());
    QDir().mkpath(Home.filePath("config"));
  }
  // An editing session killed: the project holds none of its edits.
  void KilledSession(const QString &Step) {
    int status = 0;
    bool crashed = false;
    const QString out = RunSession(Home, Step, Project, status, crashed);
    ASSERT_TRUE(crashed) << out.toStdString();
    EXPECT_FALSE(FileBytes(Project).contains("123.45"));
    EXPECT_FALSE(FileBytes(Project).contains("67.8"));
  }
  // A session that starts again with the project and passes its checks.
  void StartedAgain(const QString &Step) {
    int status = 0;
    bool crashed = false;
    const QString out = RunSession(Home, Step, Project, status, crashed);
    EXPECT_FALSE(crashed);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  }
  QTemporaryDir Home;
  const QString Project = Home.filePath("saved.darOdizo");
};

TEST_F(RecoveryRun, AKilledSessionComesBackFromItsCopyAndJournal) {
  ASSERT_NO_FATAL_FAILURE(KilledSession("edit"));
  StartedAgain("recover");
}

TEST_F(RecoveryRun, KilledBeforeTheFirstAutosaveTheJournalAloneBringsTheEditBack) {
  ASSERT_NO_FATAL_FAILURE(KilledSession("edit-early"));
  StartedAgain("recover-journal");
}

TEST_F(RecoveryRun, NoToTheCopyReadsTheFileAndTrashesTheCopy) {
  ASSERT_NO_FATAL_FAILURE(KilledSession("edit"));
  StartedAgain("recover-no");
  // The trash of the session is the test's own.
  const QStringList trashed = QDir(Home.filePath("data/Trash/files")).entryList({"*.autosave"}, QDir::Files);
  EXPECT_EQ(trashed.size(), 1);
}

// ---------------------------------------------------------------- killed at random

const char *const RoadVar = "RIVELO_KILL_ROAD";
const char *const SeedVar = "RIVELO_KILL_SEED";

// The value a session writes into a junction's elevation at its edit K: the
// first session's from 1000 on, the session after a recovery's from 5000 on,
// so that every value names its edit.
QString EditValue(int Base, int K) { return QString::number(Base + K) + QStringLiteral(".5"); }

// One session, run only as the child of the test below. It reports "@@ready"
// before it opens anything, "@@recovered" once a recovery is done, and
// "@@done K" after each edit K is in the model; between edits it lets the
// autosave write its copy or saves the project now and then, as a user's
// pauses and Ctrl+S would. It never ends by itself: it is killed.
TEST(KilledSession, Run) {
  const QString road = qEnvironmentVariable(RoadVar);
  if (road.isEmpty())
    GTEST_SKIP() << "a session of RandomKills";
  const QString project = qEnvironmentVariable(ProjectVar);
  std::mt19937 random(qEnvironmentVariable(SeedVar).toUInt());
  TSession s;
  TIdleState idle;
  s.Form->Project().IdleClock = [&idle] { return idle; };
  std::printf("@@ready\n");
  std::fflush(stdout);
  int base = 1000;
  if (road == QLatin1String("saveas")) {
    ASSERT_EQ(s.Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", true), "");
    ASSERT_TRUE(s.Form->Project().SaveProjectAs(project));
  } else {
    s.Prompts.Reply = TAnswer::Yes;
    ASSERT_EQ(s.Form->LoadModelFile(project, true), "");
    if (road == QLatin1String("recover")) {
      base = 5000;
      std::printf("@@recovered\n");
      std::fflush(stdout);
    }
  }
  const int n = s.T().Count();
  ASSERT_GE(n, 2);
  for (int k = 1; k < 100000; ++k) {
    ASSERT_NO_FATAL_FAILURE(s.SetElevation(k % n, EditValue(base, k)));
    std::printf("@@done %d\n", k);
    std::fflush(stdout);
    const unsigned r = random() % 100;
    if (r < 8) {
      ++idle.Period;
      idle.Seconds = 6;
      s.Form->AutoSaveTimer();
      idle.Seconds = 0;
    } else if (r < 11) {
      s.Form->FastSaveActionExecute();
    }
    QCoreApplication::processEvents();
  }
  FAIL() << "never killed";
}

// A session running as a child process, killed by its id a few
// milliseconds after it reported "@@ready" and a number of edits done (none
// for -1 and 0), so that the kills fall into opening and recovering as well
// as into editing, autosaving and saving, however busy the machine.
struct TChild {
  std::unique_ptr<QProcess> Process;
  QByteArray Out;
  int KillAfterEdits = -1;
  int KillDelay = 0; // milliseconds
  qint64 KillAt = -1;
  bool Killed = false;
  // The number of the last edit reported done, 0 for none.
  int LastDone() const {
    const qsizetype at = Out.lastIndexOf("@@done ");
    return at < 0 ? 0 : Out.mid(at + 7, Out.indexOf('\n', at) - at - 7).toInt();
  }
  bool Recovered() const { return Out.contains("@@recovered\n"); }
};

class RandomKills : public testing::Test {
protected:
  // Tries of one road and the roads' shared source of moments, seeded so that
  // a failure comes back the same; sessions run a few at a time.
  static constexpr int Tries = 20;
  static constexpr int AtOnce = 4;
  static constexpr unsigned Seed = 20240611;

  void SetUp() override {
    if (!qEnvironmentVariable(StepVar).isEmpty() || !qEnvironmentVariable(RoadVar).isEmpty())
      GTEST_SKIP();
  }

  struct TTry {
    std::unique_ptr<QTemporaryDir> Home = std::make_unique<QTemporaryDir>();
    QString Project() const { return Home->filePath("net.darOdizo"); }
    QString Temp() const { return Home->filePath("tmp/Rivelo/"); }
    int First = 0, Second = 0; // the edits reported by the first and the second session
    bool Recovered = false;
  };

  std::unique_ptr<QProcess> Start(const TTry &T, const char *Road, unsigned ChildSeed) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", T.Home->filePath("config"));
    env.insert("XDG_CACHE_HOME", T.Home->filePath("cache"));
    env.insert("XDG_DATA_HOME", T.Home->filePath("data"));
    env.insert("TEMP", T.Home->filePath("tmp"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(RoadVar, QLatin1String(Road));
    env.insert(ProjectVar, T.Project());
    env.insert(SeedVar, QString::number(ChildSeed));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KilledSession.Run"});
    return p;
  }

  // Runs the sessions of a road, AtOnce at a time, starting the next as soon
  // as one ends: first a session of First in each try, then, when Then is
  // given, a session of Then in the same try once its first is killed. Each
  // is killed by its id (SIGKILL) at a random moment: up to 300 ms after
  // "@@ready", or up to 15 ms after a random number of edits, up to
  // MaxEdits, were reported. Notes the edits each reported.
  void Sessions(std::vector<TTry> &Tries_, const char *First, const char *Then, int MaxEdits) {
    struct TJob {
      size_t Try;
      const char *Road;
    };
    std::vector<TJob> queue;
    for (size_t i = 0; i < Tries_.size(); ++i)
      queue.push_back({i, First});
    std::vector<std::pair<TJob, TChild>> running;
    QElapsedTimer clock;
    clock.start();
    while ((!queue.empty() || !running.empty()) && clock.elapsed() < 120000) {
      while (!queue.empty() && running.size() < size_t(AtOnce)) {
        TChild c;
        c.KillAfterEdits = int(FRandom() % unsigned(MaxEdits + 2)) - 1;
        c.KillDelay = int(FRandom() % (c.KillAfterEdits < 0 ? 301u : 16u));
        c.Process = Start(Tries_[queue.front().Try], queue.front().Road, FRandom());
        running.emplace_back(queue.front(), std::move(c));
        queue.erase(queue.begin());
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      for (auto it = running.begin(); it != running.end();) {
        TChild &c = it->second;
        c.Process->waitForReadyRead(1);
        c.Out += c.Process->readAllStandardOutput();
        if (c.KillAt < 0 && c.Out.contains("@@ready\n") && c.LastDone() >= c.KillAfterEdits)
          c.KillAt = clock.elapsed() + c.KillDelay;
        if (c.Process->state() != QProcess::NotRunning) {
          if (!c.Killed && c.KillAt >= 0 && clock.elapsed() >= c.KillAt) {
            ::kill(pid_t(c.Process->processId()), SIGKILL);
            c.Killed = true;
          }
          ++it;
          continue;
        }
        c.Out += c.Process->readAllStandardOutput();
        const TJob job = it->first;
        EXPECT_TRUE(c.Killed && c.Process->exitStatus() == QProcess::CrashExit)
            << job.Road << " session of try " << job.Try << " ended by itself:\n"
            << c.Out.toStdString();
        TTry &t = Tries_[job.Try];
        if (job.Road == First) {
          t.First = c.LastDone();
          if (Then)
            queue.push_back({job.Try, Then});
        } else {
          t.Second = c.LastDone();
          t.Recovered = c.Recovered();
        }
        it = running.erase(it);
      }
    }
    EXPECT_TRUE(queue.empty() && running.empty()) << "sessions left after two minutes";
  }

  // Opens the try's project as the window does, Yes to every offer, and
  // checks every junction: its value is the last one a session reported for
  // it, or the one of an edit under way at the kill, or (never edited) the
  // value it had.
  void ExpectNothingLost(const TTry &T, const std::map<int, QString> &Before, int Try) {
    SCOPED_TRACE("try " + std::to_string(Try) + ", edits " + std::to_string(T.First) + " + " +
                 std::to_string(T.Second));
    if (!QFileInfo::exists(T.Project())) {
      // Killed before "Сохр как" wrote the project: nothing was reported yet.
      EXPECT_EQ(T.First, 0);
      return;
    }
    TMainContext ctx;
    ctx.TempDirectory = T.Temp();
    TAlphaRender model;
    TProjectFiles files(ctx, model, *ProgramSettings);
    QStringList messages;
    files.Hooks.AskYesNo = [](const QString &) { return TAnswer::Yes; };
    files.Hooks.Message = [&messages](TPromptKind, const QString &M) { messages << M; };
    ASSERT_EQ(files.LoadModelFile(T.Project(), true), "");
    History->SetCmndFile(QString());
    History->Clear();
    for (const QString &m : messages)
      EXPECT_FALSE(m.contains("Журнал")) << m.toStdString();
    TMemTable &t = *model.GetLayer(Junctions())->Sem();
    const int n = t.Count(), col = t.ColID("Elev");
    // The last edit a session reported for a junction, 0 for none.
    const auto last = [n](int Reported, int Pos) {
      for (int k = Reported; k >= 1; --k)
        if (k % n == Pos)
          return k;
      return 0;
    };
    for (int pos = 0; pos < n; ++pos) {
      QStringList allowed;
      if (const int k = last(T.Second, pos); k > 0) {
        allowed << EditValue(5000, k);
      } else {
        const int j = last(T.First, pos);
        allowed << (j > 0 ? EditValue(1000, j) : Before.at(pos));
        // The first session's edit under way at its kill may have landed.
        if ((T.First + 1) % n == pos)
          allowed << EditValue(1000, T.First + 1);
      }
      if (T.Recovered && (T.Second + 1) % n == pos)
        allowed << EditValue(5000, T.Second + 1);
      const QString v = t.Get(col, t.GetKey(pos), -1);
      EXPECT_TRUE(allowed.contains(v)) << "junction " << pos << ": " << v.toStdString() << " not in "
                                       << allowed.join(", ").toStdString();
    }
  }

  std::map<int, QString> OriginalElevations() {
    TAlphaRender model;
    TAnsiList text;
    text.LoadFromFile(TestDataDir() + "/map_water_project.darOdizo");
    EXPECT_EQ(model.ImportTabBase(text, TestDataDir() + "/"), "");
    History->Clear();
    std::map<int, QString> v;
    TMemTable &t = *model.GetLayer(Junctions())->Sem();
    for (int pos = 0; pos < t.Count(); ++pos)
      v[pos] = t.Get(t.ColID("Elev"), t.GetKey(pos), -1);
    return v;
  }

  // The project as "Открыть" finds it: a copy of a saved project.
  static void CopyProject(const TTry &T) {
    ASSERT_TRUE(QFile::copy(TestDataDir() + "/map_water_project.darOdizo", T.Project()));
  }

  void Road(const char *Name) {
    const std::map<int, QString> before = OriginalElevations();
    std::vector<TTry> tries(Tries);
    for (TTry &t : tries) {
      ASSERT_TRUE(t.Home->isValid());
      if (QLatin1String(Name) != QLatin1String("saveas")) {
        ASSERT_NO_FATAL_FAILURE(CopyProject(t));
      }
    }
    // The second session is killed again while recovering or right after it.
    if (QLatin1String(Name) == QLatin1String("recover"))
      Sessions(tries, "open", "recover", 10);
    else
      Sessions(tries, Name, nullptr, 20);
    int edits = 0;
    for (size_t i = 0; i < tries.size(); ++i) {
      ASSERT_NO_FATAL_FAILURE(ExpectNothingLost(tries[i], before, int(i)));
      edits += tries[i].First + tries[i].Second;
    }
    // The kills came while the sessions were editing, not only before.
    EXPECT_GT(edits, Tries) << Name;
  }

  std::mt19937 FRandom{Seed};
};

TEST_F(RandomKills, EditingAfterOpenLosesNothingReported) { Road("open"); }

TEST_F(RandomKills, EditingAfterSaveAsLosesNothingReported) { Road("saveas"); }

TEST_F(RandomKills, ASecondKillRightAfterARecoveryLosesNothingReported) { Road("recover"); }

} // namespace
