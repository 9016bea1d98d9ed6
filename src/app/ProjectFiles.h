#pragma once
// TProjectFiles: the life cycle of a project as the main window runs it. A new
// model is read from a template beside the program and stays unnamed; a
// project file is opened (offering an autosave copy in its place and then a
// leftover command journal for replay); the loaded model is set up for the
// window; it is written back by Save As, by quick save (keeping the previous
// file as ".bak") and, while the user is idle, by the autosave into the
// private temporary folder.
//
// Recovery files are read back into the model, so they are read only from the
// private folder, as regular files, never through a link. A named project
// always has a journal: from an open, a Save As, a quick save or an autosave
// on. Its identity names the file its commands start from: the project as
// saved, or the autosave copy after an autosave or a recovery. A journal is
// offered only when it holds a command and names the file just read. What
// was recovered at an open stays on disk until something newer holds it: the
// copy read is left in place (a save deletes it, a newer copy replaces it),
// and a replayed journal's work goes into a new copy before the journal
// starts again, so a second crash right after a recovery loses nothing. A
// recovered model counts as modified, so closing still asks to save it.
// One running copy of the program at a time keeps a project's autosave copy
// and journal; a second copy that opens the project says so, and neither
// offers, writes nor deletes them.
//
// Every file is written whole (a failed write keeps the old file), and a
// failed open leaves the model empty and unnamed, so no quick save can write
// a half-read model over the file.
//
// The window's widgets are reached through Hooks only; every hook may be
// unset. User-interface thread only.

#include "app/IdleClock.h"
#include "app/ViewsThemes.h"
#include "core/Prompt.h"

#include <QString>
#include <QStringList>

#include <functional>

class TAlphaRender;
class TAnsiList;
class TResultsFiles;
class TSettings;
class TStringList;
class VGLayer;
struct TMainContext;

// Which of the device toggles and the SCADA page show for a model.
struct TDeviceButtons {
  bool Graph = false, ShowPress = false, ShowFlow = false, ShowTemp = false;
  bool Scada() const { return Graph || ShowPress || ShowFlow || ShowTemp; }
  bool operator==(const TDeviceButtons &) const = default;
};

class TProjectFiles {
public:
  enum class TKind { Water, Heat, Sewage };

  struct THooks {
    // A question with Yes and No; unset: the installed prompt.
    std::function<TAnswer(const QString &Text)> AskYesNo;
    // Message boxes with an OK button; unset: the installed prompt.
    std::function<void(TPromptKind Kind, const QString &Text)> Message;
    // A line of the main log.
    std::function<void(const QString &Text)> Log;
    // The file dialogs; Filter in "caption|*.ext;*.ext|..." pairs; empty on Cancel.
    std::function<QString(const QString &Filter)> ChooseOpenFile;
    // Save As starts at Start: the open project, or nothing for an unnamed model.
    std::function<QString(const QString &Filter, const QString &Start)> ChooseSaveFile;
    // Whether the work on a modified model may be dropped (the save question).
    std::function<bool()> AskSaveChanges;
    std::function<void(const QString &Caption)> SetCaption;
    std::function<void(const QString &FileName)> AddRecentFile;
    // Opening begins: the recalculation and redraw timers stop, the calendar
    // hides, the result tabs close.
    std::function<void()> LoadStarting;
    // Before the parse: the map view's layer references are cleared and the
    // property tree emptied.
    std::function<void()> ClearRefs;
    // After a successful parse: the map view binds its layers; the quality
    // and demand toggles hide.
    std::function<void()> FillRefs;
    // After the set-up of a loaded model: heat items, calculation toggles,
    // layer tree, calendar day, time slider.
    std::function<void()> ModelLoaded;
    // A failed open has left the model empty: what described it goes.
    std::function<void()> ModelCleared;
    // A replayed journal changed the model under what shows it.
    std::function<void()> ModelChanged;
    // Opening ends, whatever happened: the redraw timer runs again.
    std::function<void()> LoadEnded;
    // The set-up's widgets: the named-record frames get ViewLayer, ThemeLayer
    // and SelLayer, the property tree its object picker (GetMapObjHandler).
    std::function<void()> BindFrames;
    std::function<void(const TDeviceButtons &Buttons)> ShowDeviceButtons;
    // The time slider: disabled, maximum 0, tag -1.
    std::function<void()> ResetTimeBar;
    // In-place editing of the property tree ends.
    std::function<void()> ForceEditClose;
    // Starts the measured-data manager; answers its error text.
    std::function<QString()> StartDataManager;
    // Rebuilds the layer tree from the model.
    std::function<void()> SyncLayerTree;
    // The object pick dialog at the map's corner; fills Layer and ID.
    std::function<bool(VGLayer *&Layer, qint64 &ID)> PickMapObject;
  };

  // None owned; all outlive this object.
  TProjectFiles(TMainContext &Context, TAlphaRender &Model, TSettings &Store);

  THooks Hooks;
  // The user's idle time for the autosave; unset: never idle.
  TIdleClock IdleClock;
  // The folder of the templates "Empty.*".
  QString ProgramDir;
  // The results reader of the window; null: one of the set-up's own.
  TResultsFiles *Results = nullptr;
  TViewsThemes Views;

  // The set-up fitted the view stored with the project.
  bool ViewRestored = false;
  // The settings layers bound by the set-up (null when the model lacks one).
  VGLayer *ViewLayer = nullptr, *ThemeLayer = nullptr, *SelLayer = nullptr;

  TKind Kind() const;
  // The template of a kind: ProgramDir + "Empty.darOdizo" and so on.
  QString TemplatePath(TKind Kind) const;
  static QString OpenFilter();

  // A new model from the template of Kind, unnamed; false when the save
  // question or the template refused it (the error was shown).
  bool NewModel(TKind Kind);
  // "Открыть": the save question, the open dialog, the project.
  bool OpenProject();
  // Opens FileName; IsUserFile: it becomes the project's name and enters the
  // recent files, else (a template) the model stays unnamed. Answers the
  // error text, empty on success; a failure leaves the model empty and
  // unnamed.
  QString LoadModelFile(const QString &FileName, bool IsUserFile);
  void SetupLoadedModel(const QString &FileName);
  // Save As with the dialog; false when cancelled or failed.
  bool SaveProjectAs();
  // Save As under FileName (a missing extension is the kind's); false when
  // the write failed (the error was shown).
  bool SaveProjectAs(const QString &FileName);
  // "Сохранить": writes the named project whole, keeping the file before as
  // ".bak" with the setting cbMakeBackup; Save As for an unnamed model or one
  // opened from a ".bak" file. False when cancelled or failed (the model then
  // stays modified, the project and ".bak" as they were).
  bool QuickSave();
  // Every second: writes the autosave copy once per idle period, at the first
  // tick that finds the user idle for 6 × AutoSaveMinutes seconds, when the
  // model changed since the last copy. Modified stays set.
  void AutoSaveTimer();
  // Starts the command journal in FileName; its identity line names
  // StartsFrom, the file the commands apply to. False when the file cannot
  // be made (no journal then).
  bool StartCommandFile(const QString &FileName, const QString &StartsFrom);
  // Selects every Model:Rule row whose Disabled is exactly "1".
  void MarkDisabledRules();
  bool GetMapObjHandler(VGLayer *&Layer, qint64 &ID);

  // The per-project files of the private folder for the open project.
  QString AutosaveFile() const;
  QString JournalFile() const;

private:
  TAnswer Ask(const QString &Text);
  void Message(TPromptKind Kind, const QString &Text);
  void Log(const QString &Text);
  void SetCaption(const QString &Caption);
  QString ResultsExtension() const;
  QString LoadFailed(const QString &Error);
  // The project text of the model; its warnings are shown once.
  void ExportText(TStringList &Text, const QString &ProjectFile);
  void ShowWarnings(const QStringList &Warnings);
  // Takes the lock of the named project's autosave copy and journal, the one
  // held before released; without a name only releases it. A lock held by
  // another running copy leaves ProjectHeldElsewhere set.
  void HoldRecoveryFiles();
  // The journal of a named project starts (again) from StartsFrom, header
  // only; a failure is logged and leaves the project without journal.
  void StartJournal(const QString &StartsFrom);
  // Offers the journal left for the file read (ReadFrom) and replays it;
  // true when it was replayed.
  bool OfferJournal(const QString &ReadFrom);
  // After an open: the journal starts, and a replayed journal's work is
  // written into the autosave copy first. Recovered: the copy was read or a
  // journal replayed.
  void ProtectOpenedModel(bool Recovered, bool Replayed);
  // Writes the model whole into the autosave copy; false (logged) on failure.
  bool WriteAutosaveCopy();
  // The file before the save as ".bak" (the older one to the trash); a
  // failure is logged and the save goes on.
  void MakeBackup();
  void OpenResults(const QString &FileName);

  TMainContext &FContext;
  TAlphaRender &FModel;
  TSettings &FStore;
  // An open or a save is under way (the progress window lets timer ticks in).
  bool FBusy = false;
  quint64 FSavedPeriod = 0;
  bool FSavedAnyPeriod = false;
};

// The device toggles for Model: the graph button with a device layer, the
// pressure and flow toggles beside it for water and heat, the temperature
// toggle for heat.
TDeviceButtons DeviceButtonsOf(TAlphaRender &Model, TProjectFiles::TKind Kind);
