#include "app/ProjectFiles.h"

#include "app/MainContext.h"
#include "app/ModelFile.h"
#include "app/ResultsFiles.h"
#include "app/StatusCodes.h"
#include "core/MappedLines.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/SaveFile.h"
#include "core/StringList.h"
#include "core/TempFolder.h"
#include "core/RecycleBin.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapJournal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QChar Sep(0x08);

QString Full(const char *Group, const char *Name) { return QLatin1String(Group) + Sep + QLatin1String(Name); }

// The layers whose edits the journal records, in its header's order.
const char *const JournalLayers[][2] = {
    {"Model", "Option"},   {"Model", "Junction"}, {"Model", "Reservoir"}, {"Model", "Tank"},
    {"Model", "Pipe"},     {"Model", "Pump"},     {"Model", "Valve"},     {"Model", "Label"},
    {"Model", "District"}, {"Model", "DemZone"},  {"Model", "Rule"},      {"Model", "PumpGroup"},
    {"Model", "Device"},   {"Model", "Calibr"},   {"Model", "CalGrid"},   {"Table", "DPattern"},
    {"Table", "PPattern"}, {"Table", "SPattern"}, {"Table", "CPattern"},  {"Table", "SCurve"},
    {"Table", "QHCurve"},  {"Table", "ECurve"}};

struct TKindFiles {
  const char *Template;
  const char *Filter;
  const char *Extension;
  const char *Results;
  const char *NewCaption;
};

const TKindFiles KindFiles[] = {
    {"Empty.darOdizo", "Модель водоснабжения (*.darOdizo)|*.darOdizo", ".darOdizo", ".ResWater",
     "Новая модель водоснабжения - "},
    {"Empty.zidIrez", "Модель теплоснабжения (*.zidIrez)|*.zidIrez", ".zidIrez", ".ResHeat",
     "Новая модель теплоснабжения - "},
    {"Empty.vavIruzoz", "Модель водоотведения (*.vavIruzoz)|*.vavIruzoz", ".vavIruzoz", ".ResSewage",
     "Новая модель водоотведения - "},
};

const TKindFiles &FilesOf(TProjectFiles::TKind Kind) { return KindFiles[int(Kind)]; }

const QString HeldElsewhereText = QStringLiteral(
    "Проект открыт в другой копии программы: изменения в этой копии не записываются в журнал команд и не "
    "сохраняются автоматически.");

// Hides the progress window on every way out.
struct TProgressScope {
  ~TProgressScope() { Progress().Hide(); }
};

// Marks an open or a save under way for its whole length.
class TBusyScope {
public:
  explicit TBusyScope(bool &Flag) : FFlag(Flag), FWas(Flag) { FFlag = true; }
  ~TBusyScope() { FFlag = FWas; }

private:
  bool &FFlag;
  bool FWas;
};

// A file or a link of that name is there (a dangling link too).
bool Present(const QString &Name) {
  const QFileInfo info(Name);
  return info.exists() || info.isSymLink();
}

} // namespace

TProjectFiles::TProjectFiles(TMainContext &Context, TAlphaRender &Model, TSettings &Store)
    : Views(Model), FContext(Context), FModel(Model), FStore(Store) {
  Views.SyncLayerTree = [this] {
    if (Hooks.SyncLayerTree)
      Hooks.SyncLayerTree();
  };
}

// ---------------------------------------------------------------- helpers

TAnswer TProjectFiles::Ask(const QString &Text) {
  return Hooks.AskYesNo ? Hooks.AskYesNo(Text) : Prompt().Ask(Text, TButtons::YesNo);
}

void TProjectFiles::Message(TPromptKind Kind, const QString &Text) {
  if (Hooks.Message)
    Hooks.Message(Kind, Text);
  else
    Prompt().Message(Kind, Text);
}

void TProjectFiles::Log(const QString &Text) {
  if (Hooks.Log)
    Hooks.Log(Text);
}

void TProjectFiles::SetCaption(const QString &Caption) {
  if (Hooks.SetCaption)
    Hooks.SetCaption(Caption);
}

TProjectFiles::TKind TProjectFiles::Kind() const {
  if (FModel.ModelType == QLatin1String("Heat"))
    return TKind::Heat;
  if (FModel.ModelType == QLatin1String("Sewage"))
    return TKind::Sewage;
  return TKind::Water;
}

QString TProjectFiles::TemplatePath(TKind Kind) const {
  return QDir(ProgramDir).filePath(QLatin1String(FilesOf(Kind).Template));
}

QString TProjectFiles::OpenFilter() {
  // The backup that quick save writes is "x.darOdizo.bak": "*.darOdizo.*.bak" alone misses it.
  return QStringLiteral("Все поддерживаемые|*.darOdizo;*.zidIrez;*.vavIruzoz|"
                        "Модель водоснабжения (*.darOdizo)|*.darOdizo|"
                        "Модель теплоснабжения (*.zidIrez)|*.zidIrez|"
                        "Модель водоотведения (*.vavIruzoz)|*.vavIruzoz|"
                        "Резервная копия водоснабжения (*.darOdizo.*.bak)|*.darOdizo.*.bak;*.darOdizo.bak");
}

QString TProjectFiles::ResultsExtension() const { return QLatin1String(FilesOf(Kind()).Results); }

QString TProjectFiles::AutosaveFile() const {
  return ProjectTempFile(FContext.TempDirectory, FContext.LastFileName, QStringLiteral(".autosave"));
}

QString TProjectFiles::JournalFile() const { return JournalFileName(FContext.TempDirectory, FContext.LastFileName); }

void TProjectFiles::ShowWarnings(const QStringList &Warnings) {
  if (!Warnings.isEmpty())
    Message(TPromptKind::Warning, Warnings.join(QLatin1Char('\n')));
}

void TProjectFiles::ExportText(TStringList &Text, const QString &ProjectFile) {
  QString folder = QFileInfo(ProjectFile).absolutePath();
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  FModel.ExportTabBase(Text, folder, nullptr);
}

// ---------------------------------------------------------------- new and open

bool TProjectFiles::NewModel(TKind Kind) {
  if (FModel.Modified() && Hooks.AskSaveChanges && !Hooks.AskSaveChanges())
    return false;
  const QString error = LoadModelFile(TemplatePath(Kind), false);
  if (!error.isEmpty())
    Message(TPromptKind::Error, error);
  return error.isEmpty();
}

bool TProjectFiles::OpenProject() {
  if (FModel.Modified() && Hooks.AskSaveChanges && !Hooks.AskSaveChanges())
    return false;
  const QString file = Hooks.ChooseOpenFile ? Hooks.ChooseOpenFile(OpenFilter()) : QString();
  if (file.isEmpty())
    return false;
  const QString error = LoadModelFile(file, true);
  if (!error.isEmpty())
    Message(TPromptKind::Error, error);
  return error.isEmpty();
}

QString TProjectFiles::LoadFailed(const QString &Error) {
  // Nothing half-read may stay under the file's name.
  if (Hooks.ClearRefs)
    Hooks.ClearRefs();
  FModel.Clear();
  FModel.SetModified(false);
  FContext.LastFileName.clear();
  HoldRecoveryFiles();
  FContext.ResFile.reset();
  SetCaption(FContext.OrigCaption);
  if (Hooks.ModelCleared)
    Hooks.ModelCleared();
  return Error;
}

QString TProjectFiles::LoadModelFile(const QString &FileName, bool IsUserFile) {
  // A run and its end would reach a model already replaced. The commands that
  // load wait for a run's end, yet one may start behind their dialogs: the
  // periodic recalculation's timer fires there too.
  if (FContext.WC || FContext.HC || FContext.SC)
    return QStringLiteral("Идет расчет");
  TBusyScope busy(FBusy);
  struct TEnded {
    TProjectFiles *P;
    ~TEnded() {
      Progress().Hide();
      if (P->Hooks.LoadEnded)
        P->Hooks.LoadEnded();
    }
  } ended{this};
  if (Hooks.LoadStarting)
    Hooks.LoadStarting();
  History->SetCmndFile(QString());
  FContext.LastFileName = FileName.isEmpty() ? QString() : QFileInfo(FileName).absoluteFilePath();
  if (IsUserFile) {
    HoldRecoveryFiles();
  } else {
    FContext.ProjectLock.reset();
    FContext.ProjectHeldElsewhere = false;
  }

  // The autosave copy of this project, offered in place of the file.
  const QString copy = AutosaveFile();
  bool fromCopy = false;
  TAnsiList text;
  if (FContext.KeepsRecoveryFiles() && Present(copy)) {
    if (Ask(QStringLiteral("Найдена автосохраненная копия, открыть ее вместо выбранного файла?")) == TAnswer::Yes) {
      QByteArray bytes;
      QString why;
      if (ReadPrivateFile(copy, bytes, &why)) {
        text.SetText(bytes);
        fromCopy = true;
      } else {
        Log(QStringLiteral("Автосохраненная копия не прочитана (") + why + QStringLiteral("), открыт выбранный файл"));
      }
    } else {
      DeleteToRecycleBin(copy);
    }
  }
  Progress().Show(QStringLiteral("чтение файла"), QStringLiteral("Загрузка"));
  if (!fromCopy) {
    try {
      text.LoadFromFile(FContext.LastFileName);
    } catch (const std::exception &e) {
      return LoadFailed(QString::fromUtf8(e.what()));
    }
  }

  Progress().Show(QStringLiteral("разбор файла"), QStringLiteral("Загрузка"));
  if (Hooks.ClearRefs)
    Hooks.ClearRefs();
  QElapsedTimer clock;
  clock.start();
  const TModelLoad r = ReadModelText(FModel, text, FContext.LastFileName);
  if (!r.Error.isEmpty())
    return LoadFailed(r.Error);
  Log(QStringLiteral("Файл прочитан за ") + QString::number(double(clock.elapsed()) / 1000.0, 'f', 2) +
      QStringLiteral(" с"));
  ShowWarnings(r.Warnings);

  if (IsUserFile) {
    if (Hooks.AddRecentFile)
      Hooks.AddRecentFile(FContext.LastFileName);
  } else {
    FContext.LastFileName.clear();
  }
  if (Hooks.FillRefs)
    Hooks.FillRefs();
  SetupLoadedModel(FContext.LastFileName);
  if (FContext.FLastCalcMoment > 0 && FContext.FLastCalcMoment < FModel.LastEditMoment &&
      FStore.GetBool(QStringLiteral("cbRecalcCaution"), false))
    Message(TPromptKind::Information, QStringLiteral("Загружаемая модель была изменена после расчета.\r\n"
                                                     "Данные расчета могут быть неактуальны."));
  Log(QStringLiteral("Загрузка файла ") + FileName);
  if (VGLayer *current = FModel.GetLayer(Full("Overlay", "Current object"))) {
    TMemTable *sem = current->Sem();
    const int ref = sem->ColID(QStringLiteral("Ref"));
    if (sem->Count() > 0 && ref > 0 && !sem->Get(ref, sem->GetKey(0), -1).isEmpty()) {
      // No highlighted object is carried over; that is no edit of the project.
      const bool modified = FModel.Modified(), needAutoSave = FModel.NeedAutoSave, undo = History->Enabled();
      History->SetEnabled(false);
      sem->Put(ref, sem->GetKey(0), QString(), 0);
      History->SetEnabled(undo);
      FModel.SetModified(modified);
      FModel.NeedAutoSave = needAutoSave;
    }
  }
  FModel.InvalidateCalculated();
  if (Hooks.ModelLoaded)
    Hooks.ModelLoaded();

  // The recovered work is in memory now, and not yet in any project file.
  if (fromCopy)
    FModel.SetModified(true);
  if (FContext.LastFileName.isEmpty()) {
    // An unnamed model has no journal to protect it; its copy was read once.
    if (fromCopy)
      QFile::remove(copy);
    return QString();
  }
  if (FContext.ProjectHeldElsewhere) {
    Message(TPromptKind::Warning, HeldElsewhereText);
    return QString();
  }
  const bool replayed = OfferJournal(fromCopy ? copy : FContext.LastFileName);
  ProtectOpenedModel(fromCopy || replayed, replayed);
  return QString();
}

void TProjectFiles::ProtectOpenedModel(bool Recovered, bool Replayed) {
  if (!FContext.KeepsRecoveryFiles())
    return;
  // What a crash would find on disk, step by step. Before anything here: the
  // file read (project or autosave copy) and the journal left behind, both
  // untouched, together the model as it is now.
  // 1. A replayed journal: the model is written into the autosave copy (a
  //    whole new file replaces the copy in one step). From then on the copy
  //    alone holds everything; the old journal names a file that is no more
  //    and is never offered again.
  // 2. The journal starts anew (the one left behind goes only now), naming
  //    the copy after a recovery, else the project file as saved.
  // The copy read is never deleted here: a save deletes it, or a newer copy
  // replaces it, once the model is safe elsewhere.
  const QString copy = AutosaveFile();
  if (Replayed && !WriteAutosaveCopy()) {
    // The file read and the journal stay as they were: together they still
    // hold the work. The next copy starts the journal.
    Log(QStringLiteral("Восстановленные изменения не записаны в автосохраненную копию; журнал команд начнется "
                       "со следующей копии"));
    return;
  }
  StartJournal(Recovered ? copy : FContext.LastFileName);
}

bool TProjectFiles::OfferJournal(const QString &ReadFrom) {
  if (!FContext.KeepsRecoveryFiles() || !Present(JournalFile()))
    return false;
  QStringList lines;
  QString why;
  if (!ReadJournal(FContext.TempDirectory, FContext.LastFileName, lines, &why)) {
    Log(why);
    return false;
  }
  if (!why.isEmpty())
    Log(why); // a last line cut short, left out
  if (!JournalHasCommands(lines))
    return false;
  why = JournalRefusal(lines, ReadFrom);
  if (!why.isEmpty()) {
    Log(QStringLiteral("Журнал несохраненных изменений не предложен: ") + why);
    return false;
  }
  if (Ask(QStringLiteral("Найдены несохраненные изменения. Применить?")) != TAnswer::Yes)
    return false;
  QString stop;
  const bool whole = FModel.ApplyScript(lines, ReadFrom, &stop);
  FModel.SetModified(true);
  if (Hooks.ModelChanged)
    Hooks.ModelChanged();
  if (!whole)
    Message(TPromptKind::Error, QStringLiteral("Журнал несохраненных изменений применен не полностью. ") + stop);
  return true;
}

TDeviceButtons DeviceButtonsOf(TAlphaRender &Model, TProjectFiles::TKind Kind) {
  TDeviceButtons b;
  b.Graph = Model.GetLayer(Full("Model", "Device")) != nullptr;
  b.ShowPress = b.ShowFlow = b.Graph && Kind != TProjectFiles::TKind::Sewage;
  b.ShowTemp = b.Graph && Kind == TProjectFiles::TKind::Heat;
  return b;
}

void TProjectFiles::SetupLoadedModel(const QString &FileName) {
  TStatusCodes::Fill(FModel, FContext);

  ViewLayer = FModel.GetLayer(Full("Settings", "MapView"));
  ThemeLayer = FModel.GetLayer(Full("Settings", "LayerSettings"));
  SelLayer = FModel.GetLayer(Full("Settings", "SelList"));
  // Deleting a view, theme or scheme keeps the order of the rows after it.
  for (VGLayer *l : {ViewLayer, ThemeLayer, SelLayer})
    if (l)
      l->Sem()->SetFastRemove(false);
  if (Hooks.BindFrames)
    Hooks.BindFrames();
  if (Hooks.ResetTimeBar)
    Hooks.ResetTimeBar();

  ViewRestored = false;
  try {
    ViewRestored = Views.RestoreMapViews(ViewLayer, 0);
  } catch (const std::exception &e) {
    // The project opens all the same, in the view it had.
    Log(QStringLiteral("Сохраненный вид карты не восстановлен: ") + QString::fromUtf8(e.what()));
  }
  try {
    Views.RestoreThemes(ThemeLayer, 0);
  } catch (const std::exception &e) {
    Log(QStringLiteral("Сохраненная тема не восстановлена: ") + QString::fromUtf8(e.what()));
  }
  MarkDisabledRules();

  if (Hooks.StartDataManager) {
    const QString error = Hooks.StartDataManager();
    if (!error.isEmpty())
      Message(TPromptKind::Error, error);
  }
  SetCaption(FileName.isEmpty() ? QString::fromUtf8(FilesOf(Kind()).NewCaption) + FContext.OrigCaption
                                : FileName + QStringLiteral(" - ") + FContext.OrigCaption);
  if (Hooks.ShowDeviceButtons)
    Hooks.ShowDeviceButtons(DeviceButtonsOf(FModel, Kind()));
  FContext.FLastCalcMoment = 0; // the results of the project before are no measure
  FContext.ResultThemeShown = false;
  OpenResults(FileName);
}

void TProjectFiles::OpenResults(const QString &FileName) {
  TResultsFiles own(FContext);
  own.Render = &FModel;
  (Results ? *Results : own).OpenProjectResults(FileName);
}

bool TProjectFiles::GetMapObjHandler(VGLayer *&Layer, qint64 &ID) {
  return Hooks.PickMapObject ? Hooks.PickMapObject(Layer, ID) : false;
}

void TProjectFiles::MarkDisabledRules() {
  VGLayer *rules = FModel.GetLayer(Full("Model", "Rule"));
  if (!rules)
    return;
  TMemTable *sem = rules->Sem();
  const int col = sem->ColID(QStringLiteral("Disabled"));
  if (col <= 0)
    return;
  for (int p = 0; p < sem->Count(); ++p) {
    const qint64 id = sem->GetKey(p);
    if (sem->Get(col, id, -1) == QLatin1String("1"))
      sem->SetMask(id, TTag::kMaskSelected);
  }
  rules->NeedToRepaint = true;
}

// ---------------------------------------------------------------- journal

bool TProjectFiles::StartCommandFile(const QString &FileName, const QString &StartsFrom) {
  if (!History->SetCmndFile(FileName))
    return false;
  History->AddCmndHeaderLine(JournalIdentityLine(StartsFrom));
  // The model itself records its projection and offsets.
  History->AddCmndObj(&FModel);
  std::vector<VGLayer *> listed;
  for (const auto &name : JournalLayers)
    if (VGLayer *l = FModel.GetLayer(Full(name[0], name[1]))) {
      History->AddCmndObj(l);
      listed.push_back(l);
    }
  // The other network layers and tables of a kind (outfalls, exchangers,
  // their curves) are as much the user's work as the layers listed.
  const QString model = QStringLiteral("Model") + Sep, table = QStringLiteral("Table") + Sep;
  for (int i = 0; i < FModel.LayerCount(); ++i) {
    auto *l = dynamic_cast<VGLayer *>(FModel.Record(i).Layer);
    if (l && (l->Name.startsWith(model) || l->Name.startsWith(table)) &&
        std::find(listed.begin(), listed.end(), l) == listed.end())
      History->AddCmndObj(l);
  }
  History->EndOfHeader();
  return true;
}

void TProjectFiles::HoldRecoveryFiles() {
  FContext.ProjectLock.reset();
  FContext.ProjectHeldElsewhere = false;
  if (FContext.LastFileName.isEmpty() || FContext.TempDirectory.isEmpty())
    return;
  const QString name = ProjectTempFile(FContext.TempDirectory, FContext.LastFileName, QStringLiteral(".lock"));
  auto lock = std::make_unique<QLockFile>(name);
  // A copy that is still running holds its lock however long it runs; the
  // lock of one that has died is taken over, so a crash is still recovered.
  lock->setStaleLockTime(0);
  bool locked = lock->tryLock(0);
  if (!locked && lock->error() == QLockFile::LockFailedError) {
    // What the lock says of its copy does not always tell a dead one: a copy
    // killed between making its lock and writing its process into it leaves
    // one that names no one, and one killed while taking over a dead copy's
    // lock leaves an empty ".rmlock" beside it that stops the takeover for
    // half a minute. A running copy keeps its lock open, locked by the system,
    // from the moment it makes it, and removeStaleLockFile removes only a lock
    // nobody holds so: such a lock is a dead copy's, whatever it says.
    if (lock->removeStaleLockFile())
      locked = lock->tryLock(0);
  }
  if (locked) {
    FContext.ProjectLock = std::move(lock);
    return;
  }
  if (lock->error() == QLockFile::LockFailedError)
    FContext.ProjectHeldElsewhere = true;
  else // the project is kept unlocked, as it always was
    Log(QStringLiteral("Не удалось заблокировать журнал команд ") + JournalFile());
}

void TProjectFiles::StartJournal(const QString &StartsFrom) {
  if (FContext.LastFileName.isEmpty() || !FContext.KeepsRecoveryFiles())
    return;
  if (!StartCommandFile(JournalFile(), StartsFrom))
    Log(QStringLiteral("Не удалось создать журнал команд ") + JournalFile());
}

// ---------------------------------------------------------------- saving

bool TProjectFiles::SaveProjectAs() {
  if (Hooks.ForceEditClose)
    Hooks.ForceEditClose();
  const QString file = Hooks.ChooseSaveFile
                           ? Hooks.ChooseSaveFile(QString::fromUtf8(FilesOf(Kind()).Filter), FContext.LastFileName)
                           : QString();
  if (file.isEmpty())
    return false;
  return SaveProjectAs(file);
}

bool TProjectFiles::SaveProjectAs(const QString &FileName) {
  TBusyScope busy(FBusy);
  if (Hooks.ForceEditClose)
    Hooks.ForceEditClose();
  QString name = QFileInfo(FileName).absoluteFilePath();
  if (QFileInfo(name).suffix().isEmpty())
    name += QLatin1String(FilesOf(Kind()).Extension);
  const QString old = FContext.LastFileName;
  Views.SaveMapViews(ViewLayer, 0);
  Views.SaveThemes(ThemeLayer, 0);
  {
    TProgressScope hide;
    try {
      TStringList text;
      Progress().Show(QStringLiteral("создание файла"), QStringLiteral("Сохранение"));
      ExportText(text, name);
      Progress().Show(QStringLiteral("запись файла"), QStringLiteral("Сохранение"));
      SaveStringsBuffered(text, name);
    } catch (const std::exception &e) {
      // The old name, its copy and its journal stay: nothing was saved.
      Message(TPromptKind::Error, QString::fromUtf8(e.what()));
      return false;
    }
  }
  ShowWarnings(FModel.Warnings().Lines());
  const bool renamed = name != old;
  if (renamed && FContext.KeepsRecoveryFiles()) {
    QFile::remove(AutosaveFile());
    QFile::remove(JournalFile());
  }
  FContext.LastFileName = name;
  if (renamed) {
    HoldRecoveryFiles();
    if (FContext.ProjectHeldElsewhere)
      Message(TPromptKind::Warning, HeldElsewhereText);
  }
  if (Hooks.AddRecentFile)
    Hooks.AddRecentFile(name);
  Log(QStringLiteral("Сохранение в ") + name);
  FModel.SetModified(false);
  SetCaption(name + QStringLiteral(" - ") + FContext.OrigCaption);
  FContext.ResFile.reset();
  if (Hooks.ResetTimeBar)
    Hooks.ResetTimeBar();
  if (FContext.KeepsRecoveryFiles()) {
    QFile::remove(AutosaveFile());
    StartJournal(name);
  }
  if (renamed && !FContext.TempDirectory.isEmpty())
    QFile::remove(ProjectTempFile(FContext.TempDirectory, name, ResultsExtension()));
  FModel.Rebuild();
  return true;
}

void TProjectFiles::MakeBackup() {
  const QString project = FContext.LastFileName;
  const QString backup = project + QStringLiteral(".bak");
  if (!QFileInfo(project).isFile())
    return;
  if (Present(backup))
    DeleteToRecycleBin(backup);
  bool made = false;
#ifdef Q_OS_UNIX
  // A second name of the file before the save costs no copy: the save puts a
  // new file under the project's name.
  made = ::link(QFile::encodeName(project).constData(), QFile::encodeName(backup).constData()) == 0;
#endif
  if (!made)
    made = QFile::copy(project, backup);
  if (!made)
    Log(QStringLiteral("Не удалось создать резервную копию ") + backup);
}

bool TProjectFiles::QuickSave() {
  if (FContext.LastFileName.isEmpty() || QFileInfo(FContext.LastFileName).suffix().toUpper() == QLatin1String("BAK"))
    return SaveProjectAs();
  TBusyScope busy(FBusy);
  const QString file = FContext.LastFileName;
  const double lastEdit = FModel.LastEditMoment;
  const bool wasModified = FModel.Modified();
  const bool wasNeedAutoSave = FModel.NeedAutoSave;
  const QString transaction = QStringLiteral("Сохранение в файл");
  bool saved = false;
  QString error;
  {
    TProgressScope hide;
    History->StartTransaction(transaction);
    try {
      if (Hooks.ForceEditClose)
        Hooks.ForceEditClose();
      Views.SaveMapViews(ViewLayer, 0);
      Views.SaveThemes(ThemeLayer, 0);
      Progress().Show(QStringLiteral("создание файла"), QStringLiteral("Сохранение"));
      FModel.LastEditMoment = lastEdit;
      TStringList text;
      ExportText(text, file);
      Progress().Show(QStringLiteral("запись файла"), QStringLiteral("Сохранение"));
      const bool backup = FStore.GetBool(QStringLiteral("cbMakeBackup"), false);
      // The new text is whole on disk before the file before it becomes the
      // ".bak" (a failed write raises first): a write that fails leaves the
      // project and ".bak" as they were.
      SaveFileWhole(file, [&](QIODevice &Stream) {
        text.SaveToStream(Stream);
        if (backup)
          MakeBackup();
      });
      saved = true;
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    History->StopTransaction(transaction);
    try {
      History->Rollback();
    } catch (const std::exception &e) {
      if (error.isEmpty())
        error = QString::fromUtf8(e.what());
    }
    FModel.LastEditMoment = lastEdit;
  }
  if (!saved) {
    FModel.SetModified(wasModified);
    FModel.NeedAutoSave = wasNeedAutoSave;
    Message(TPromptKind::Error, error);
    return false;
  }
  ShowWarnings(FModel.Warnings().Lines());
  FModel.SetModified(false);
  if (FContext.KeepsRecoveryFiles()) {
    // A crash from now on must not offer a copy older than the saved file;
    // until the new journal starts, the old one names a copy that is gone.
    QFile::remove(AutosaveFile());
    StartJournal(file);
  }
  return true;
}

void TProjectFiles::AutoSaveTimer() {
  if (FBusy || !FModel.NeedAutoSave || !FContext.KeepsRecoveryFiles() || !IdleClock)
    return;
  const int steps = FStore.GetInt(QStringLiteral("AutoSaveMinutes"), 0);
  if (steps <= 0)
    return;
  const TIdleState idle = IdleClock();
  // The first tick at or past the mark writes, once per idle period: a
  // window busy at the very second still gets its copy.
  if (idle.Seconds < qint64(steps) * 6 || (FSavedAnyPeriod && idle.Period == FSavedPeriod))
    return;
  TBusyScope busy(FBusy);
  FSavedAnyPeriod = true;
  FSavedPeriod = idle.Period;
  // The copy replaces the one before whole; until the journal starts again
  // from it, the old journal names a copy that is no more, and the new copy
  // holds all it held.
  if (WriteAutosaveCopy())
    StartJournal(AutosaveFile());
}

bool TProjectFiles::WriteAutosaveCopy() {
  const QString copy = AutosaveFile();
  TProgressScope hide;
  try {
    Progress().Show(QStringLiteral("ожидайте..."), QStringLiteral("Автосохранение"));
    TStringList text;
    ExportText(text, FContext.LastFileName.isEmpty() ? copy : FContext.LastFileName);
    SaveFileWhole(copy, [&](QIODevice &Stream) { text.SaveToStream(Stream); },
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  } catch (const std::exception &e) {
    // A timer shows no box: the next idle period tries again.
    Log(QString::fromUtf8(e.what()));
    return false;
  }
  FModel.NeedAutoSave = false;
  return true;
}
