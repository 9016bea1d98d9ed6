// The main window's project commands: new models, "Открыть", "Сохр как",
// "Сохранить" and the autosave tick, over TProjectFiles with the window's
// widgets and file dialogs as its hooks.
#include "ui/main/MainForm.h"

#include "app/IdleClock.h"
#include "app/PeriodicRecalc.h"
#include "core/SettingsStore.h"
#include "core/UndoHistory.h"
#include "map/MapModel.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/MessagePrompt.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/MapObjectPicker.h"
#include "ui/frames/TimeBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

// Connects TProjectFiles, which does the project work, to the window and forwards the project
// commands to it. InitProjectFiles creates the object, fills its hooks with lambdas over the
// window's widgets and binds the command handlers; later calls go down through FProject and come
// back through the hooks. Some hooks form pairs: LoadStarting stops the map timer that LoadEnded
// starts, and ClearRefs drops what FillRefs sets again. InitProjectFiles has to run before the
// other methods, since they use FProject without a null test.
void TMainForm::InitProjectFiles() {
  FProject = std::make_unique<TProjectFiles>(Context, *Render(), *ProgramSettings);
  TProjectFiles &p = *FProject;
  // A borrowed pointer: the window keeps ownership. Results is created in BuildTimeParts, so that
  // has to run first, or a null pointer is stored here.
  p.Results = Results.get();
  p.ProgramDir = QCoreApplication::applicationDirPath();
  FIdleClock = new TInputIdleClock(this);
  p.IdleClock = [this] { return FIdleClock->State(); };
  TProjectFiles::THooks &h = p.Hooks;
  h.Log = [this](const QString &S) { LogMessage(S, nullptr); };
  h.ChooseOpenFile = [this](const QString &Filter) {
    // A cancelled dialog gives an empty string, so an empty name means that no file was chosen.
    return QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), QString(), DialogFilter(Filter));
  };
  h.ChooseSaveFile = [this](const QString &Filter, const QString &Start) {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить как"), Start, DialogFilter(Filter));
  };
  h.AskSaveChanges = [this] { return AskSaveChanges(); };
  h.ForceEditClose = [this] { ForceEditClose(); };
  h.SetCaption = [this](const QString &C) { setWindowTitle(C); };
  h.AddRecentFile = [this](const QString &F) { AddRecentFile(F); };
  // No redraw may run on a half-built model.
  // Nothing is recalculated for a project no longer open.
  h.LoadStarting = [this] {
    Recalc->Disarm();
    Map->GISTimer->stop();
    Calendar->hide();
    CloseAllTabs();
  };
  // Undoes the stop made in LoadStarting. Until this hook is called the map timer stays stopped,
  // so it is needed after a failed load too.
  h.LoadEnded = [this] { Map->GISTimer->start(); };
  // Nothing may keep pointing into the layers about to go.
  h.ClearRefs = [this] {
    Map->ClearRefs();
    frmTreePropEdit->InitStruct(nullptr, nullptr, nullptr, nullptr);
  };
  h.FillRefs = [this] {
    Map->FillRefs();
    SyncLayerList();
  };
  h.ModelLoaded = [this] {
    // Results, measured data, calendar day and time slider of the project.
    SetupLoadedCalc(Context.LastFileName);
    // A project keeps its own view; one without is shown whole.
    if (FProject->ViewRestored)
      Render()->Generate();
    else
      FitMap();
    UpdateHeatItems();
    Actions->UpdateAll();
  };
  // With an empty file name the same set-up serves a model that has no project file: the slider is
  // reset and the data manager, option buttons and calendar marks follow the new state.
  h.ModelCleared = [this] { SetupLoadedCalc(QString()); };
  h.ModelChanged = [this] { ObjectCallbacks->RefreshShownObject(); };
  h.SyncLayerTree = [this] { SyncLayerList(); };
  h.ResetTimeBar = [this] { TimeBar->SetRange(false, 0); };
  h.ShowDeviceButtons = [this](const TDeviceButtons &B) {
    const std::pair<const char *, bool> shown[] = {
        {"sbGraph", B.Graph}, {"sbShowPress", B.ShowPress}, {"sbShowFlow", B.ShowFlow}, {"sbShowTemp", B.ShowTemp}};
    // Buttons are looked up by object name, and a name that is not found on the pages is passed
    // over.
    for (auto [name, visible] : shown)
      if (auto *b = pcTop->findChild<QToolButton *>(QLatin1String(name)))
        b->setVisible(visible);
    // setTabVisible takes a position, so the page's index is asked for at each call and the order
    // of the tabs may change freely.
    if (auto *page = pcTop->findChild<QWidget *>(QStringLiteral("tsScada")))
      pcTop->setTabVisible(pcTop->indexOf(page), B.Scada());
  };
  h.PickMapObject = [this](VGLayer *&Layer, qint64 &ID) {
    return PickMapObject(Render(), Map->Image->mapToGlobal(QPoint(0, 0)), Layer, ID);
  };

  Actions->SetHandler(QStringLiteral("NewWaterAction"), [this] { NewWaterModel(); });
  Actions->SetHandler(QStringLiteral("NewHeatAction"), [this] { NewHeatModel(); });
  Actions->SetHandler(QStringLiteral("NewSWMMAction"), [this] { NewSewageModel(); });
  Actions->SetHandler(QStringLiteral("LoadProjectAction"), [this] { LoadProjectActionExecute(); });
  Actions->SetHandler(QStringLiteral("SaveProjectAction"), [this] { SaveProjectActionExecute(); });
  Actions->SetHandler(QStringLiteral("FastSaveAction"), [this] { FastSaveActionExecute(); });
  // Started last, because AutoSaveTimer goes straight to FProject.
  AutoSave->start();
}

// While a calculation runs the load is refused before FProject is touched: the open model stays as
// it is and the caller gets the reason as text.
QString TMainForm::LoadModelFile(const QString &FileName, bool UserProject) {
  // A run and its end would reach a model already replaced.
  if (CalcRunning())
    return QStringLiteral("Идет расчет");
  return FProject->LoadModelFile(FileName, UserProject);
}

bool TMainForm::SaveProjectAs() { return FProject->SaveProjectAs(); }

void TMainForm::NewWaterModel() { FProject->NewModel(TProjectFiles::TKind::Water); }

void TMainForm::NewHeatModel() { FProject->NewModel(TProjectFiles::TKind::Heat); }

void TMainForm::NewSewageModel() { FProject->NewModel(TProjectFiles::TKind::Sewage); }

void TMainForm::LoadProjectActionExecute() {
  RecentAdd(Actions->Action(QStringLiteral("LoadProjectAction")));
  // The command is already in the recent list here, even if the user then cancels. Actions are
  // refreshed by the ModelLoaded hook, so there is no UpdateAll as in the save commands.
  FProject->OpenProject();
}

void TMainForm::SaveProjectActionExecute() {
  RecentAdd(Actions->Action(QStringLiteral("SaveProjectAction")));
  FProject->SaveProjectAs();
  Actions->UpdateAll();
}

void TMainForm::FastSaveActionExecute() {
  RecentAdd(Actions->Action(QStringLiteral("FastSaveAction")));
  FProject->QuickSave();
  Actions->UpdateAll();
}

void TMainForm::AutoSaveTimer() { FProject->AutoSaveTimer(); }
