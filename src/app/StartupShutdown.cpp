/*
 * Carries out the main window's start-up and shutdown work on a context, a settings store and a
 * secret store that it only refers to. LoadSettings fills the store that PrepareTempFolder and
 * CheckForUpdates read, so it has to run before them. PrepareTempFolder sets the folder on which
 * AutosavePath builds and from which CloseQuery deletes. On the way out StopRuns waits for the run
 * fields to empty, and FreeState releases what the context holds.
 */
#include "app/StartupShutdown.h"

#include "app/MainContext.h"
#include "app/ProgramSecrets.h"
#include "app/SettingsKeys.h"
#include "calc/CalcThread.h"
#include "calc/WaterCalc.h"
#include "core/SettingsStore.h"
#include "core/TempFolder.h"
#include "core/UndoHistory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

const QString Section = QStringLiteral("Settings");

} // namespace

TStartupShutdown::TStartupShutdown(TMainContext &Context, TSettings &Store, TSecretStore &Secrets)
    : FContext(Context), FStore(Store), FSecrets(Secrets) {}

void TStartupShutdown::LoadSettings(const QString &IniPath) {
  FStore.LoadFromFile(IniPath, Section);
  MoveSecretSettings(FStore, FSecrets);
  InitSettingsDefaults(FStore);
}

void TStartupShutdown::LoadHelpContent(const QString &ProgramDir) {
  // Cleared before the file is opened, so a missing file leaves no topics from an earlier load.
  FContext.HelpContent.clear();
  QFile f(QDir(ProgramDir).filePath(QStringLiteral("Help.Content")));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    return;
  // Blank lines are dropped and the others trimmed: "a", an empty line and " b " give the two
  // topics "a" and "b".
  for (const QString &l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
    if (!l.trimmed().isEmpty())
      FContext.HelpContent << l.trimmed();
}

QStringList TStartupShutdown::PrepareTempFolder(quint64 Version) {
  QStringList log;
  const auto sources = TTempFolderSources::FromEnvironment(FStore.Values(QStringLiteral("TempDirEdit")));
  FContext.TempDirectory = MakePrivateTempFolder(sources, log);
  CleanTempFolder(FContext.TempDirectory, Version, QDateTime::currentDateTime());
  log << QStringLiteral("Каталог временных файлов: ") + FContext.TempDirectory;
  return log;
}

void TStartupShutdown::CreateDataManager(const std::function<void(const QString &)> &Status) {
  FContext.DataManager = std::make_unique<TDataManager>();
  FContext.DataManager->Callback = Status;
  // A bare pointer, so the secret store has to stay alive until FreeState destroys the manager.
  FContext.DataManager->Secrets = &FSecrets;
  FContext.DataStatus.clear();
}

TStartupShutdown::TStartUpdate TStartupShutdown::CheckForUpdates(const std::function<int()> &Update,
                                                                const QString &Program,
                                                                const QStringList &Arguments) {
  // A missing key counts as false: without the setting, Update is not called at all.
  if (!FStore.GetBool(QStringLiteral("AutoUpdateCheck"), false))
    return TStartUpdate::Continue;
  int result = 0;
  try {
    // Only exceptions derived from std::exception become Failed; others pass on to the caller.
    result = Update();
  } catch (const std::exception &e) {
    qWarning("%s", e.what());
    return TStartUpdate::Failed;
  }
  if (result < 0)
    return TStartUpdate::Failed;
  if (result == 0)
    return TStartUpdate::Continue;
  // An argument list, never one command line: no blank or quote in an
  // argument can split it or reach a shell.
  return QProcess::startDetached(Program, Arguments) ? TStartUpdate::Restart : TStartUpdate::Failed;
}

QString TStartupShutdown::AutosavePath() const {
  return ProjectTempFile(FContext.TempDirectory, FContext.LastFileName, QStringLiteral(".autosave"));
}

bool TStartupShutdown::CloseQuery(bool Modified, const std::function<TSaveAnswer()> &Ask,
                                  const std::function<bool()> &SaveAs) {
  if (Modified) {
    switch (Ask()) {
    case TSaveAnswer::Cancel:
      return false;
    case TSaveAnswer::Yes:
      if (!SaveAs())
        return false;
      break;
    case TSaveAnswer::No:
      break;
    }
  }
  // Reached only when closing goes on. Cancel and an unsuccessful SaveAs have returned above, with
  // the journal and the autosave copy untouched.
  History->SetCmndFile(QString());
  if (FContext.KeepsRecoveryFiles())
    QFile::remove(AutosavePath());
  return true;
}

void TStartupShutdown::StopRuns(const std::function<void()> &ProcessEvents) {
  // The field is read again after every pass: the end handler clears it.
  auto wait = [&](auto *const &Run) {
    while (Run) {
      // Set again on every pass, so a run that an event handler puts into the same field meanwhile
      // is asked to stop as well.
      Run->StopReq = true;
      ProcessEvents();
    }
  };
  wait(FContext.WC);
  wait(FContext.HC);
  wait(FContext.SC);
}

QString TStartupShutdown::WriteSettings(const QString &IniPath) {
  // Repeated before saving, because a secret key may have entered the store since LoadSettings
  // moved the first ones out.
  MoveSecretSettings(FStore, FSecrets);
  try {
    FStore.SaveToFile(IniPath, Section);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

void TStartupShutdown::FreeState() {
  FContext.ResFile.reset();
  FContext.NextResFile.reset();
  FContext.NodeList.Clear();
  FContext.RevNodeList.Clear();
  FContext.LinkList.Clear();
  FContext.RevLinkList.Clear();
  FContext.EngineLog.reset();
  FContext.DataManager.reset();
}
