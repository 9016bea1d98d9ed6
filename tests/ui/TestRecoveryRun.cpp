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

// One session, run only as the child of the test below.
TEST(RecoverySession, Run) {
  const QString step = qEnvironmentVariable(StepVar);
  if (step.isEmpty())
    GTEST_SKIP() << "a session of RecoveryRun";
  const QString project = qEnvironmentVariable(ProjectVar);
  TSession s;
  if (step == "edit") {
    ASSERT_EQ(s.Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", true), "");
    ASSERT_TRUE(s.Form->Project().SaveProjectAs(project));
    ASSERT_GE(s.T().Count(), 2);
    ASSERT_NO_FATAL_FAILURE(s.SetElevation(0, "123.45"));
    // Idle: the window's own timer writes the copy after 6 s.
    const QString copy = ProjectTempFile(s.Form->Context.TempDirectory, project, ".autosave");
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(copy) && waited.elapsed() < 20000)
      QTest::qWait(200);
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_GE(waited.elapsed(), 4000);
    QStringList journal;
    ASSERT_TRUE(ReadJournal(s.Form->Context.TempDirectory, project, journal));
    EXPECT_FALSE(JournalHasCommands(journal));
    ASSERT_NO_FATAL_FAILURE(s.SetElevation(1, "67.8"));
    ASSERT_TRUE(ReadJournal(s.Form->Context.TempDirectory, project, journal));
    EXPECT_TRUE(JournalHasCommands(journal));
    fflush(stdout);
    std::raise(SIGKILL);
  }
  // Recovery: Yes to both offers.
  s.Prompts.Reply = TAnswer::Yes;
  ASSERT_EQ(s.Form->LoadModelFile(project, true), "");
  EXPECT_EQ(s.Prompts.Questions, QStringList({"Найдена автосохраненная копия, открыть ее вместо выбранного файла?",
                                             "Найдены несохраненные изменения. Применить?"}));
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
  EXPECT_FALSE(QFileInfo::exists(ProjectTempFile(s.Form->Context.TempDirectory, project, ".autosave")));
  EXPECT_TRUE(s.Form->close());
}

TEST(RecoveryRun, AKilledSessionComesBackFromItsCopyAndJournal) {
  if (!qEnvironmentVariable(StepVar).isEmpty())
    GTEST_SKIP();
  ASSERT_FALSE(QStandardPaths::findExecutable("xvfb-run").isEmpty()) << "xvfb is missing (scripts/deps.sh)";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QDir().mkpath(home.filePath("config"));
  const QString project = home.filePath("saved.darOdizo");
  int status = 0;
  bool crashed = false;
  const QString edit = RunSession(home, "edit", project, status, crashed);
  ASSERT_TRUE(crashed) << edit.toStdString();
  EXPECT_FALSE(FileBytes(project).contains("123.45"));
  EXPECT_FALSE(FileBytes(project).contains("67.8"));
  const QString recover = RunSession(home, "recover", project, status, crashed);
  EXPECT_FALSE(crashed);
  EXPECT_EQ(status, 0) << recover.toStdString();
  EXPECT_TRUE(recover.contains("[  PASSED  ] 1 test")) << recover.toStdString();
}

} // namespace
