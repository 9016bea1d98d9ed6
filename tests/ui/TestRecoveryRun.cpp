// A session killed after its autosave and a later edit: the next start offers
// the autosave copy and the journal, and together they bring both edits back.
// Each session is this test program run again under a virtual X server, its
// temporary folder, settings and trash in the test's own folder.

#include "MainFormTestKit.h"

#include "core/OXU_Settings.h"
#include "core/TempFolder.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"
#include "map/AlphaRenderer.h"
#include "map/MapJournal.h"
#include "ui/LogFrame.h"
#include "ui/MainForm.h"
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

} // namespace
