#pragma once
// The steps of the main window's start-up and shutdown that need no widget:
// settings and their defaults, help topics, the private temporary folder and
// its clean-up, the data manager, the save question on closing, the journal
// and autosave copy, stopping the runs and writing the settings back. The
// window calls them in its own order and shows what they answer.

#include <QString>
#include <QStringList>

#include <functional>

class TSecretStore;
class TSettings;
struct TMainContext;

class TStartupShutdown {
public:
  enum class TSaveAnswer { Yes, No, Cancel };
  enum class TStartUpdate { Continue, Restart, Failed };

  // None owned; all outlive this object.
  TStartupShutdown(TMainContext &Context, TSettings &Store, TSecretStore &Secrets);

  // Loads the section "Settings" of IniPath, moves the secret keys into the
  // secret store and fills in every missing key with its default.
  void LoadSettings(const QString &IniPath);
  // The topic file names of "Help.Content" in ProgramDir; none when missing.
  void LoadHelpContent(const QString &ProgramDir);
  // Makes the private temporary folder from TempDirEdit and the environment,
  // cleans it for program Version and answers the log lines: refusals first,
  // then "Каталог временных файлов: " and the folder.
  QStringList PrepareTempFolder(quint64 Version);
  // The data manager for the program's life, created, not started.
  void CreateDataManager(const std::function<void(const QString &)> &Status);

  // The update check at start. Nothing happens unless AutoUpdateCheck is
  // set; then Update runs. A result above 0 (files were replaced) starts
  // Program again with Arguments, each handed over as one argument as it is,
  // and answers Restart; a result below 0, a failure Update raises or a
  // restart that does not start answers Failed; 0 answers Continue.
  TStartUpdate CheckForUpdates(const std::function<int()> &Update, const QString &Program,
                               const QStringList &Arguments);

  // The autosave copy of the open project (unnamed: the key of the empty text).
  QString AutosavePath() const;
  // True when closing may go on: an unmodified model asks nothing; otherwise
  // Ask decides ("Сохранить изменения модели?"), Yes answering SaveAs's
  // success. When closing goes on, the undo journal is closed and deleted and
  // the autosave copy deleted.
  bool CloseQuery(bool Modified, const std::function<TSaveAnswer()> &Ask, const std::function<bool()> &SaveAs);
  // Asks every run under way to stop and calls ProcessEvents until its end
  // handler has cleared its field (water, heat, then sewage). No time-out.
  void StopRuns(const std::function<void()> &ProcessEvents);
  // Writes the store (never a secret key) back to IniPath; answers the error
  // text, empty on success. A failed write leaves the old file as it was.
  QString WriteSettings(const QString &IniPath);
  // Frees the results, the id maps, the engine log and the data manager
  // (which stops its polling), in that order.
  void FreeState();

private:
  TMainContext &FContext;
  TSettings &FStore;
  TSecretStore &FSecrets;
};
