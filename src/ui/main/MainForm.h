#pragma once
// TMainForm: the program's main window. It lays out the page controls, the
// tool strip, the map, the result tabs, the main log and the status bar, runs
// the start-up steps in their order, opens the project named on the command
// line, and closes without losing work. What needs no widget lives in app:
// the state (TMainContext), the start-up and closing steps
// (TStartupShutdown), the recent lists, the status texts and the help search.
// Later commands add classes of their own; they do not grow this one.
//
// Ownership: the window owns every widget (through Qt parents), its context,
// the secret store and the map view, which owns the map model.

#include "app/ActionList.h"
#include "app/MainContext.h"
#include "app/ObjectCallbacks.h"
#include "app/ObjectEditors.h"
#include "app/ProjectFiles.h"
#include "app/ProgramSecrets.h"
#include "app/RecentLists.h"
#include "app/ReportTabs.h"
#include "app/StartupShutdown.h"
#include "app/TimePosition.h"
#include "app/UtilityCommands.h"
#include "ui/map/MapOwner.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QKeyEvent;
class QMenu;
class QSlider;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class TAlphaRender;
class TCalcControl;
class TDemandCommands;
class TCalcGetters;
class TCalibrationReports;
class TDeviceValues;
class TEnergyReports;
class TNetworkReports;
class TEditCommands;
class TLengthCommands;
class TGraphCommands;
class TLocalBreak;
class TSelectionCommands;
class TSupplyZones;
class TZoneReports;
class TPeriodicRecalc;
class TDataCalendar;
class TResultsFiles;
class TfrmTimeBar;
struct TCalcToggle;
class TInputIdleClock;
class TObject;
class TStringList;
class TResultTabs;
class TfrmChart;
class TMainActions;
class TStatusPanels;
class TfrmLayerList;
class TfrmSem;
class TfrmLog;
class TfrmMap;
class TfrmTreePropEdit;
class VGLayer;

class TMainForm : public QMainWindow, public IMapOwner {
  Q_OBJECT
public:
  // Secrets: the store to use (a private file for tests); null makes the
  // program's own, which asks the desktop's secret service first.
  explicit TMainForm(QWidget *Parent = nullptr, std::unique_ptr<TProgramSecrets> Secrets = nullptr);
  ~TMainForm() override;

  TMainContext Context;

  // ---- the shell ----
  QWidget *AddResultTab(const QString &Caption, bool KeepActive);
  TfrmLog *ShowLogTab(const TStringList &List, const QString &Caption, bool KeepActive);
  void ShowTableTab(const TStringList &List, const QString &Caption);
  TfrmChart *ShowChartTab(const TStringList &Table, const QString &Caption, const TStringList *Params);
  void ShowPieTab(const TStringList &List, const QString &Caption);
  void CloseAllTabs();
  void SetLastCalcMoment(double Moment);
  void RecentAdd(QAction *Action);
  void RecentShow();
  void AddRecentFile(const QString &FileName);
  void ShowContextHelp(int HelpContext);
  void ApplySettings();
  // The settings dialog; on confirmation the cached settings apply again.
  bool EditProgramSettings();
  // Centres the map on an object and shows the map page.
  bool CenterOnObject(VGLayer *Layer, qint64 ID);

  // ---- projects (MainFormProject.cpp) ----
  // Opens FileName (TProjectFiles::LoadModelFile); answers the error text.
  QString LoadModelFile(const QString &FileName, bool UserProject);
  // Save As with its file dialog; false when cancelled or failed.
  bool SaveProjectAs();
  bool AskSaveChanges();
  // The project's life cycle below the widgets.
  TProjectFiles &Project() { return *FProject; }
  // The map model (owned by the map view).
  TAlphaRender *Render() const;
  // True once the start step ran and the map has no redraw pending.
  bool MapDrawn() const;

  // ---- time position, calculation options and measured data (MainFormTime.cpp) ----
  // The time bar's change (Sender: the slider or the calendar, moved by the
  // user) and its calls without a sender: shows the chosen record's time.
  void frmTreePropEdittbTimeBarChange(QObject *Sender);
  // Builds the time text anew (new results appeared).
  void RefreshTimeBar();
  // A click of one of the six calculation toggles.
  void CalcToggleClick(const TCalcToggle &Toggle);
  void SyncCalcButtons();
  QString StartDataManager();
  void DataManagerChanged(const QString &Text);
  void DataTimerTimer();
  void SetCalendarRange(double MinMoment, double MaxMoment);
  // Marks the days of the calendar's shown page that hold measured data.
  void MarkDataDays();
  // The open device charts, drawn anew for the calendar's days.
  void RefreshDeviceCharts();
  std::unique_ptr<TResultsFiles> Results;
  TfrmTimeBar *TimeBar = nullptr;
  QTimer *DataTimer = nullptr;

  // ---- the map view's owner ----
  TMapTool DownTool() const override;
  void PressPickTool() override;
  void FocusCenter() override;
  QCursor MapCursor(int Index) const override;
  void FillDefaults(VGLayer *Layer, qint64 ID) override;
  bool ShowObjectProperties(VGLayer *Layer, qint64 ID) override;
  void LogMessage(const QString &Text, TObject *Obj) override;

  // ---- commands of the window itself (MainFormCommands.cpp) ----
  // What the enabling rules look at now.
  TActionState ActionState() const;
  // Attaches the handlers that exist to their commands.
  void AttachCommands();
  // "Прервать": drops the object being drawn and a pending map pick.
  void EscActionExecute();
  // A map tool button was clicked: a half-drawn object goes, the cursor follows the tool.
  void EscapeNewObj();
  // Before the map's context menu: the drawing goes and the pick tool is taken.
  void MapPopupMenuPopup();
  // "Выделить перемычки" is shown for heat models only.
  void UpdateHeatItems();
  void SearchActionExecute();
  void MenuItemSearchActionExecute();
  void GraphActionExecute();
  void BuildSewageProfileActionExecute();
  // "Экспорт слоя в MIF файл ...": the current layer into a MIF/MID pair.
  void ExportMIFLayerActionExecute();
  // The data-transfer and layer-tool commands (MainFormUtilities.cpp).
  void AttachUtilities();
  std::unique_ptr<TUtilityCommands> Utilities;
  // The demand and geocoding commands (MainFormDemand.cpp).
  void AttachDemandCommands();
  std::unique_ptr<TDemandCommands> Demand;

  // ---- file commands (MainFormFiles.cpp) ----
  // Engine files in and out, copying, map and layer exports, districts,
  // comparison of models.
  void AttachFileCommands();
  // "Копировать в буффер обмена", by the control that has the focus: a grid's
  // text, a chart's picture, or the model's objects when the map is shown.
  void CopyToBufferActionExecute();

  // ---- measured-data polling and device placement (MainFormPolling.cpp) ----
  // Polling's log lines into the main log; the placement commands.
  void AttachPolling();
  // The set-up's warnings of the measured data not yet told, into the main log.
  void ShowDataWarnings();
  // Asks how many devices and lists their places ("Расстановка датчиков").
  void PlacePressDevices(bool Fast);

  // ---- network tools: localisation, zones, selection, graph commands (MainFormZones.cpp) ----
  // Makes the command objects over the map and the result tabs and binds
  // their commands, the selection mode buttons and the layer tree's deletion.
  void AttachZoneCommands();
  // Runs a command, showing its failure in an error box.
  void RunCommand(const QString &Action, const std::function<void()> &Body);
  // The result tabs as the reports below the widgets see them.
  TReportTabs ReportTabs;
  std::unique_ptr<TSelectionCommands> Selection;
  std::unique_ptr<TLocalBreak> LocalBreak;
  std::unique_ptr<TSupplyZones> Zones;
  std::unique_ptr<TZoneReports> ZoneReports;
  std::unique_ptr<TGraphCommands> GraphCommands;
  // Binds a command row to Body, run through RunCommand.
  void BindCommand(const char *Action, std::function<void()> Body);

  // ---- measured against calculated and the reports (MainFormReports.cpp) ----
  // Makes the report objects over the map, the results and the result tabs
  // and binds the commands of "Отчеты".
  void AttachReportCommands();
  // "Баланс": the balance frame on a result tab, following the window's results.
  void BalansReportActionExecute();
  // The device and calibration values the model data names (made with the
  // published names, in InstallObjectCallbacks).
  std::unique_ptr<TDeviceValues> DeviceValues;
  std::unique_ptr<TCalibrationReports> CalibrationReports;
  std::unique_ptr<TNetworkReports> NetworkReports;
  std::unique_ptr<TEnergyReports> EnergyReports;

  // ---- editing: network, parameter and geometry tools, lengths, projection (MainFormEditing.cpp) ----
  // Makes the editing commands, binds them and the map model's change events.
  void AttachEditCommands();
  std::unique_ptr<TEditCommands> EditCommands;
  std::unique_ptr<TLengthCommands> Lengths;

public slots:
  // The project commands, bound by name: new models of the three kinds,
  // "Открыть", "Сохр как", "Сохранить", and the autosave timer's tick.
  void NewWaterModel();
  void NewHeatModel();
  void NewSewageModel();
  void LoadProjectActionExecute();
  void SaveProjectActionExecute();
  void FastSaveActionExecute();
  void AutoSaveTimer();

public:
  // ---- the layer tree (MainFormLayers.cpp) ----
  // Starts the layer tree on the map model and gives it the window's handlers.
  void InitLayerList();
  // Rebuilds the layer tree from the map model.
  void SyncLayerList();

  // ---- the named lists on "Виды", "Темы", "Выделение" (MainFormLists.cpp) ----
  void BuildNamedLists(QWidget *Views, QWidget *Themes, QWidget *Select);
  // Installs the store and restore events; the project set-up binds the lists.
  void InitNamedLists();
  // The lists over the project's settings layers, or over none.
  void BindNamedLists(bool Bound);
  // The lists follow their tables again (after an undo step, a load).
  void UpdateNamedLists();
  // The store and restore events of the map views and themes.
  void SaveMapViews(VGLayer *Layer, qint64 ID);
  void RestoreMapViews(VGLayer *Layer, qint64 ID);
  void SaveThemes(VGLayer *Layer, qint64 ID);
  void RestoreThemes(VGLayer *Layer, qint64 ID);

  // ---- start-up and closing handlers ----
  // Without a project on the command line and with cbShowGreet, opens what
  // StartScreen chose: a template as a new model without a file name, a
  // project as itself.
  void TimerGreetTimer();
  // The start screen (ShowStartForm over this window); null shows none, as
  // in a run nobody watches.
  std::function<QString(bool &IsNew)> StartScreen;
  void RenderScaleChanged();
  void RenderCleared();
  void MapPointerMoved(double X, double Y);

  // ---- components ----
  QWidget *pnlTop = nullptr;
  QTabWidget *pcTop = nullptr;
  QWidget *tsRecent = nullptr;
  QSlider *TrackBar1 = nullptr;
  QToolButton *SelEqButton = nullptr, *SelOrButton = nullptr, *SelAndButton = nullptr;
  QTabWidget *pcTree = nullptr;
  TfrmLayerList *frmLayerList = nullptr;
  TfrmSem *frmSemView = nullptr, *frmSemTheme = nullptr, *frmSemSelect = nullptr;
  TDataCalendar *Calendar = nullptr;
  QWidget *pnlIntruments = nullptr;
  QButtonGroup *ToolGroup = nullptr; // the map tools, in TMapTool order
  QToolButton *sbQuality = nullptr, *sbHDSM = nullptr, *sbAutoLen = nullptr;
  QTabWidget *pcCenter = nullptr;
  QWidget *tsMap = nullptr;
  TfrmMap *Map = nullptr;
  QTabWidget *pcRight = nullptr;
  // Holds the time bar under the centre pages while the property panel is closed.
  QWidget *TimeBarDock = nullptr;
  TfrmTreePropEdit *frmTreePropEdit = nullptr;
  TfrmLog *frmLog = nullptr;
  TStatusPanels *StatusBar = nullptr;
  QTimer *TimerGreet = nullptr;
  QTimer *AutoSave = nullptr; // every second, from the start
  QMenu *MainMenuPrivate = nullptr;
  QAction *SaveUndoItem = nullptr, *SaveRedoItem = nullptr;
  QAction *SelectBypassItem = nullptr;
  TMainActions *Actions = nullptr; // the commands, found by name
  TResultTabs *ResultTabs = nullptr;
  // What the property tree, the layer tree and the map ask about objects;
  // the frames fill the hooks of their own part.
  std::unique_ptr<TObjectCallbacks> ObjectCallbacks;
  std::unique_ptr<TObjectEditors> ObjectEditors;

  // ---- the calculation road (MainFormCalc.cpp) ----
  std::unique_ptr<TCalcControl> Calc;
  // The calculated columns' getters, bound by name when a model is read.
  std::unique_ptr<TCalcGetters> CalcGetters;
  bool CalcRunning() const;
  // Ends an edit open in the property tree, keeping its value.
  void ForceEditClose();
  // the periodic recalculation of water runs (made in BuildCalc)
  std::unique_ptr<TPeriodicRecalc> Recalc;

protected:
  void closeEvent(QCloseEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  // layout (MainFormLayout.cpp)
  void BuildLayout();
  QWidget *BuildTopPanel();
  QWidget *BuildToolStrip();

  // the time bar, the toggles' hints and clicks, the data timer, the results
  void BuildTimeParts();
  // The property panel closed or shown again; the time bar stays in sight.
  void SetPropertyPanelShown(bool Shown);
  // after a project is read: data manager, results, toggles, calendar, time
  void SetupLoadedCalc(const QString &FileName);

  // the run command's handler and what the runs report into
  void BuildCalc();

  // start-up steps
  void FormCreate();
  // With AutoUpdateCheck set: updates the program; after files were replaced
  // starts it again with the same arguments and ends this run.
  void CheckForUpdates();
  void RestorePageIndices();
  // Gives the right-hand panel Width pixels, taken from the map's.
  void SetRightPanelWidth(int Width);
  void UndoRedo(bool Undo);
  // Key is the window's undo or redo typed in an editor of the property
  // tree: the edit is ended, and true when the command can then run.
  bool TakeUndoKey(const QKeyEvent &Key, QObject *Watched);
  // Fits the view to the whole model and draws it, once the map has a size.
  void FitMap();
  // The project hooks and the autosave timer (MainFormProject.cpp).
  void InitProjectFiles();

  // The object callbacks and editors bound to the map, the tabs and the log
  // (MainFormObjects.cpp); the published names are installed with them.
  void InstallObjectCallbacks();

  std::unique_ptr<TProgramSecrets> FSecrets;
  std::unique_ptr<TStartupShutdown> FSteps;
  std::unique_ptr<TRecentLists> FRecent;
  std::unique_ptr<TTimePosition> FTime;
  int FDataSeconds = 0; // seconds since the last status of the data manager
  // The measured data's first and last moments the calendar's marks were
  // found for (NaN: none yet).
  std::pair<double, double> FMarkedSpan{NAN, NAN};
  QStringList FShownDataWarnings; // the measured data's warnings told since the project opened
  std::unique_ptr<TProjectFiles> FProject;
  TInputIdleClock *FIdleClock = nullptr;
  bool FStarted = false;
  bool FFitPending = false;
  bool FClosed = false;
  // The menu item last highlighted, for F1 over an open menu.
  QPointer<QAction> FLastMenuItem;
  void TrackMenuItems(QMenu *Menu);
};

// The right-hand panel's widest first width (pixels): the property tree's
// captions and values both fit; narrower windows give it a quarter of theirs.
inline constexpr int kRightPanelWidth = 400;

// " (x64)" in a 64-bit build, " (x32)" in a 32-bit one.
QString BuildSuffix();
