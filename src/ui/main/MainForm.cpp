#include "ui/main/MainForm.h"

#include "app/CalcControl.h"
#include "app/CalcGetters.h"
#include "app/CalibrationReports.h"
#include "app/DemandCommands.h"
#include "app/ContextHelp.h"
#include "app/DeviceValues.h"
#include "app/EditCommands.h"
#include "app/EnergyReports.h"
#include "app/GraphCommands.h"
#include "app/LengthCommands.h"
#include "app/LocalBreak.h"
#include "app/NetworkReports.h"
#include "app/PeriodicRecalc.h"
#include "app/PublishedMethods.h"
#include "app/ResultsFiles.h"
#include "app/SelectionCommands.h"
#include "app/StatusLine.h"
#include "app/SupplyZones.h"
#include "app/ProgramUpdate.h"
#include "app/ZoneReports.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/ProgramFile.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/map/Cursors.h"
#include "ui/main/DataCalendar.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/geo/LayerSetupDialog.h"
#include "ui/ProgressWindow.h"
#include "ui/main/ResultTabs.h"
#include "ui/main/SettingsForm.h"
#include "ui/main/StartForm.h"
#include "ui/main/StatusPanels.h"
#include "ui/PropertyDialog.h"
#include "ui/frames/FrameTreePropEdit.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

QString BuildSuffix() {
  return sizeof(void *) == 8 ? QStringLiteral(" (x64)") : QStringLiteral(" (x32)");
}

TMainForm::TMainForm(QWidget *Parent, std::unique_ptr<TProgramSecrets> Secrets)
    : QMainWindow(Parent), FSecrets(std::move(Secrets)) {
  setObjectName(QStringLiteral("MainForm"));
  if (!FSecrets)
    FSecrets = std::make_unique<TProgramSecrets>(TProgramSecrets::DefaultFallbackFile());
  FSecrets->Asker = [this](const QString &User, const QString &Server) -> std::optional<QString> {
    bool ok = false;
    // The server is named as the link file gives it: the password goes there
    // and nowhere else.
    const QString p = QInputDialog::getText(this, QStringLiteral("Пароль"),
                                            QStringLiteral("Подключение: %1\nПароль пользователя %2:").arg(Server, User),
                                            QLineEdit::Password, QString(), &ok);
    return ok ? std::optional<QString>(p) : std::nullopt;
  };
  FSteps = std::make_unique<TStartupShutdown>(Context, *ProgramSettings, *FSecrets);
  FRecent = std::make_unique<TRecentLists>(*ProgramSettings);
  StartScreen = [this](bool &IsNew) { return ShowStartForm(IsNew, this); };
  setWindowTitle(QStringLiteral("Ривело"));
  resize(1024, 768);
  InstallLayerSetup();
  InstallParamDialog(this);
  BuildLayout();
  BuildTimeParts();
  FormCreate();
}

TMainForm::~TMainForm() {
  // FormDestroy: the settings go back to their file before anything is freed.
  const QString error = FSteps->WriteSettings(SettingsIniPath());
  if (!error.isEmpty())
    qWarning("%s", qUtf8Printable(error));
  FSteps->FreeState();
  QApplication::instance()->removeEventFilter(this);
  // The names bound to this window's editors must not outlive it.
  Render()->OnBeforeDelLayer = nullptr;
  Render()->OnChgLayer = nullptr;
  Render()->OnChgSem = nullptr;
  InstallPublishedMethods(TPublishedMethods());
}

void TMainForm::FormCreate() {
  // 1. calculation state: the context starts that way.
  // 3. the main log
  frmLog->Init(nullptr);
  frmLog->SetModel(Render());
  frmLog->PosBackground = [this](VGLayer *L, qint64 ID) { return CenterOnObject(L, ID); };
  // 5. caption
  if (auto *status = dynamic_cast<TOXU_StatusForm *>(&Progress()))
    status->setWindowTitle(windowTitle());
  Context.OrigCaption = windowTitle() + BuildSuffix();
  setWindowTitle(Context.OrigCaption);
  // 6-7. the map view and its model's callbacks; the scale once, so the bar shows it
  Map->Init();
  TAlphaRender *render = Render();
  render->OnClear = [this] { RenderCleared(); };
  render->OnSetScale = [this] { RenderScaleChanged(); };
  render->SetScale(render->Scale());
  Map->OnPointerMoved = [this](const TFPoint &P) { MapPointerMoved(P.X, P.Y); };
  ResultTabs->Model = render;
  // The property tree first: its Init forgets every callback installed before.
  frmTreePropEdit->Init();
  BuildCalc();
  // The names a project may bind, before any model is read.
  InstallObjectCallbacks();
  // 9. the layer tree
  InitLayerList();
  // 11. cursors
  LoadPngCursor(QStringLiteral("Target"), 8, 16, 16);
  LoadPngCursor(QStringLiteral("Pen"), 9, 0, 0);
  LoadPngCursor(QStringLiteral("Area"), 10, 0, 0);
  // 12-13. settings
  FSteps->LoadSettings(SettingsIniPath());
  if (FSecrets->UsesFile())
    LogMessage(FSecrets->FileWarning(), nullptr);
  ApplySettings();
  // 14.
  CheckForUpdates();
  // 16.
  MainMenuPrivate->menuAction()->setVisible(ProgramSettings->GetBool(QStringLiteral("PrivateRelease"), false));
  // 17. No symbol font is embedded: the map model draws without one.
  render->SymbolsFont = nullptr;
  // 18-19.
  RecentShow();
  RestorePageIndices();
  // 21. F1 and the wheel over the layer tree, wherever the focus is.
  QApplication::instance()->installEventFilter(this);
  // 22.
  FSteps->LoadHelpContent(QCoreApplication::applicationDirPath());
  // 23.
  TimerGreet->start();
  // 24-26.
  for (const QString &line : FSteps->PrepareTempFolder(ProgramVersionNumber()))
    LogMessage(line, nullptr);
  // 27.
  FSteps->CreateDataManager([this](const QString &S) { DataManagerChanged(S); });

  connect(pcTop, &QTabWidget::currentChanged, this,
          [](int I) { ProgramSettings->SetInt(QStringLiteral("pcTop"), I); });
  connect(pcTree, &QTabWidget::currentChanged, this,
          [](int I) { ProgramSettings->SetInt(QStringLiteral("pcTree"), I); });
  InitProjectFiles();
  InitNamedLists();
  Actions->SetHandler(QStringLiteral("UndoAction"), [this] { UndoRedo(true); });
  Actions->SetHandler(QStringLiteral("RedoAction"), [this] { UndoRedo(false); });
  Actions->SetHandler(QStringLiteral("ClearUndoAction"), [] {
    History->Clear();
    History->SetEnabled(ProgramSettings->GetBool(QStringLiteral("cbCanUndo"), true));
  });
  AttachCommands();
  AttachPolling();
  connect(SaveUndoItem, &QAction::triggered, this, [this] {
    const QString f = QFileDialog::getSaveFileName(this);
    if (!f.isEmpty())
      History->UndoToFile(f);
  });
  connect(SaveRedoItem, &QAction::triggered, this, [this] {
    const QString f = QFileDialog::getSaveFileName(this);
    if (!f.isEmpty())
      History->RedoToFile(f);
  });
}

void TMainForm::CheckForUpdates() {
  using TStart = TStartupShutdown::TStartUpdate;
  const TStart r = FSteps->CheckForUpdates([] { return UpdateFromServer(UpdateDescPath, nullptr); },
                                           QCoreApplication::applicationFilePath(),
                                           QCoreApplication::arguments().mid(1));
  if (r == TStart::Restart)
    // The rest of the start still runs; the message loop then ends at once.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  else if (r == TStart::Failed)
    Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка поиска обновлений."));
}

void TMainForm::RestorePageIndices() {
  for (QTabWidget *c : {pcTop, pcTree}) {
    const QString v = ProgramSettings->Values(c->objectName());
    bool ok = false;
    const int i = v.toInt(&ok);
    if (ok && i >= 0 && i < c->count())
      c->setCurrentIndex(i);
  }
  // The right-hand panel keeps the width the user gave it, across runs too;
  // until then it takes its width once the window has its first real size.
  auto *split = qobject_cast<QSplitter *>(pcRight->parentWidget());
  if (!split)
    return;
  const int width = ProgramSettings->GetInt(QStringLiteral("pcRightWidth"), 0);
  if (width > 0)
    SetRightPanelWidth(width);
  else
    split->installEventFilter(this);
  connect(split, &QSplitter::splitterMoved, this, [this, split] {
    split->removeEventFilter(this);
    if (pcRight->isVisible() && pcRight->width() > 0)
      ProgramSettings->SetInt(QStringLiteral("pcRightWidth"), pcRight->width());
  });
}

void TMainForm::SetRightPanelWidth(int Width) {
  auto *split = qobject_cast<QSplitter *>(pcRight->parentWidget());
  QList<int> sizes = split ? split->sizes() : QList<int>();
  if (sizes.size() != 3)
    return;
  sizes[1] = std::max(0, sizes[1] + sizes[2] - Width);
  sizes[2] = Width;
  split->setSizes(sizes);
}

void TMainForm::ApplySettings() {
  History->SetEnabled(ProgramSettings->GetBool(QStringLiteral("cbCanUndo"), true));
  Render()->DebugMode = ProgramSettings->GetBool(QStringLiteral("cbDebugMode"), false);
  SaveUndoItem->setVisible(Render()->DebugMode);
  SaveRedoItem->setVisible(Render()->DebugMode);
}

bool TMainForm::EditProgramSettings() {
  if (!EditSettings(*FSecrets, this))
    return false;
  ApplySettings();
  return true;
}

TAlphaRender *TMainForm::Render() const { return Map->Render.get(); }

bool TMainForm::MapDrawn() const { return FStarted && !FFitPending && !Render()->InDraw(); }

void TMainForm::FitMap() {
  // A view fitted to an image not yet laid out would keep that image's scale.
  FFitPending = Map->Image->width() <= 1 || Map->Image->height() <= 1 || !Map->isVisible();
  if (FFitPending)
    return;
  TAlphaRender *r = Render();
  const TFExtent e = r->FullExtent();
  if (!e.IsEmpty())
    r->FitBounds(e, false);
  r->Generate();
}

// ---------------- the map view's owner ----------------

TMapTool TMainForm::DownTool() const { return TMapTool(std::max(0, ToolGroup->checkedId())); }

void TMainForm::PressPickTool() { ToolGroup->button(int(TMapTool::Mouse))->setChecked(true); }

void TMainForm::FocusCenter() { pcCenter->setFocus(); }

QCursor TMainForm::MapCursor(int Index) const { return ScreenCursor(Index); }

// ---------------- shell ----------------

QWidget *TMainForm::AddResultTab(const QString &Caption, bool KeepActive) {
  return ResultTabs->AddResultTab(Caption, KeepActive);
}

TfrmLog *TMainForm::ShowLogTab(const TStringList &List, const QString &Caption, bool KeepActive) {
  return ResultTabs->ShowLogTab(List, Caption, KeepActive);
}

void TMainForm::ShowTableTab(const TStringList &List, const QString &Caption) {
  ResultTabs->ShowTableTab(List, Caption);
}

TfrmChart *TMainForm::ShowChartTab(const TStringList &Table, const QString &Caption, const TStringList *Params) {
  return ResultTabs->ShowChartTab(Table, Caption, Params);
}

void TMainForm::ShowPieTab(const TStringList &List, const QString &Caption) { ResultTabs->ShowPieTab(List, Caption); }

void TMainForm::CloseAllTabs() { ResultTabs->CloseAllTabs(); }

void TMainForm::LogMessage(const QString &Text, TObject *Obj) { frmLog->Add(Text, Obj); }

void TMainForm::SetLastCalcMoment(double Moment) {
  Context.FLastCalcMoment = Moment;
  StatusBar->SetUpToDate(Moment > Render()->LastEditMoment);
}

void TMainForm::RecentAdd(QAction *Action) {
  if (Action && FRecent->RecentAdd(Action->objectName(), pcTop->currentIndex() == 0))
    RecentShow();
}

void TMainForm::RecentShow() {
  for (QToolButton *b : tsRecent->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
    delete b;
  const int highlighted = ProgramSettings->GetInt(QStringLiteral("seRecentCnt"), 3);
  int j = 0;
  for (const QString &name : FRecent->Commands()) {
    QAction *action = Actions->Action(name);
    if (!action)
      continue; // kept in the list for a later version that has it
    QToolButton *b = BigButton(tsRecent, QStringLiteral("sbRecent") + QString::number(j), action);
    b->setAutoRaise(j >= highlighted);
    ++j;
  }
}

void TMainForm::AddRecentFile(const QString &FileName) { FRecent->AddRecentFile(FileName); }

void TMainForm::ShowContextHelp(int HelpContext) {
  const bool debug = ProgramSettings->GetBool(QStringLiteral("cbDebugMode"), false);
  QStringList chain;
  QString action;
  QWidget *w = QApplication::widgetAt(QCursor::pos());
  QAction *item = qobject_cast<QMenu *>(QApplication::activePopupWidget()) ? FLastMenuItem.data() : nullptr;
  if (item) {
    // F1 over an open menu: the highlighted item's command, or its own help
    // context for a sub-menu or an item of no command.
    const QVariant own = item->property("ItemHelpContext").isValid() ? item->property("ItemHelpContext")
                                                                      : item->property("HelpContext");
    chain = {objectName(), QString::number(own.toInt() > 0 ? own.toInt() : HelpContext)};
    if (const QVariant source = item->property("SourceAction"); source.isValid())
      action = source.toString();
    else if (!item->menu() && Actions->Action(item->objectName()) == item)
      action = item->objectName();
  } else if (w && window() == w->window()) {
    if (auto *b = qobject_cast<QToolButton *>(w); b && b->defaultAction())
      action = b->defaultAction()->objectName();
    for (QWidget *p = w; p; p = p->parentWidget())
      if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
        chain.prepend(p->objectName());
  } else {
    chain = {objectName(), QString::number(HelpContext)};
  }
  QString miss;
  const QString page = TContextHelp::FindPage(TContextHelp::TopicParts(chain, action),
                                              QCoreApplication::applicationDirPath(), debug,
                                              Context.HelpContent, miss);
  if (!miss.isEmpty())
    LogMessage(TContextHelp::MissLine(miss), nullptr);
  if (!page.isEmpty())
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

void TMainForm::RenderScaleChanged() {
  // A model without a view yet has no scale to tell.
  StatusBar->SetText(0, TStatusLine::ScaleText(Render()->Scale() > 0 ? Render()->GetScale() : QString()));
}

void TMainForm::RenderCleared() {
  // Nothing may keep pointing into the layers being freed.
  Map->ClearRefs();
  frmTreePropEdit->InitStruct(nullptr, nullptr, nullptr, nullptr);
  BindNamedLists(false);
  SyncLayerList();
  if (Context.DataManager)
    Context.DataManager->Close();
  FShownDataWarnings.clear();
}

void TMainForm::MapPointerMoved(double X, double Y) {
  StatusBar->SetText(4, TStatusLine::CoordText(Render()->Projection, X, Y,
                                               ProgramSettings->GetInt(QStringLiteral("seCoordPrec"), 2)));
}

void TMainForm::UndoRedo(bool Undo) {
  // A value still being typed is kept first: it is the step the user sees,
  // so an undo takes it back (an unchanged value writes nothing).
  ForceEditClose();
  if (Undo ? !History->CanUndo() : !History->CanRedo())
    return;
  struct THide {
    ~THide() { Progress().Hide(); }
  } hide;
  Progress().Show(QStringLiteral("ожидайте"), Undo ? QStringLiteral("Откат действий") : QStringLiteral("Возврат действий"));
  try {
    if (Undo)
      History->Undo();
    else
      History->Redo();
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, QString::fromUtf8(e.what()));
  }
  // Also after a step that failed half-way: what was done stays done.
  ObjectCallbacks->RefreshShownObject();
  SyncCalcButtons();
  SyncLayerList();
  Actions->UpdateAll();
}

bool TMainForm::TakeUndoKey(const QKeyEvent &Key, QObject *Watched) {
  auto *w = qobject_cast<QWidget *>(Watched);
  if (!w || !frmTreePropEdit->isAncestorOf(w))
    return false;
  const bool undo = Key.matches(QKeySequence::Undo);
  const bool redo = Key.matches(QKeySequence::Redo) || Key.keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
  if (!undo && !redo)
    return false;
  ForceEditClose();
  Actions->UpdateAll();
  const QAction *a = Actions->Action(undo ? QStringLiteral("UndoAction") : QStringLiteral("RedoAction"));
  return a && a->isEnabled();
}

// ---------------- projects ----------------

bool TMainForm::AskSaveChanges() {
  return FSteps->CloseQuery(
      true,
      [] {
        switch (Prompt().Ask(QStringLiteral("Сохранить изменения модели?"), TButtons::YesNoCancel)) {
        case TAnswer::Yes:
          return TStartupShutdown::TSaveAnswer::Yes;
        case TAnswer::No:
          return TStartupShutdown::TSaveAnswer::No;
        default:
          return TStartupShutdown::TSaveAnswer::Cancel;
        }
      },
      [this] { return SaveProjectAs(); });
}

// ---------------- start and close ----------------

void TMainForm::TimerGreetTimer() {
  const QStringList args = QCoreApplication::arguments();
  QString file = args.size() > 1 ? args[1] : QString();
  bool isNew = false;
  if (file.isEmpty() && StartScreen && ProgramSettings->GetBool(QStringLiteral("cbShowGreet"), true))
    file = StartScreen(isNew);
  if (!file.isEmpty()) {
    const QString error = LoadModelFile(file, !isNew);
    if (!error.isEmpty()) {
      Prompt().Message(TPromptKind::Error, error);
    } else if (isNew) {
      Context.LastFileName.clear();
      setWindowTitle(Context.OrigCaption);
    }
  }
  FStarted = true;
}

void TMainForm::closeEvent(QCloseEvent *Event) {
  if (FClosed) {
    Event->accept();
    return;
  }
  const bool modified = Render()->Modified();
  if (modified ? !AskSaveChanges() : !FSteps->CloseQuery(false, nullptr, nullptr)) {
    Event->ignore();
    return;
  }
  FClosed = true;
  CloseAllTabs();
  FSteps->StopRuns([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); });
  Event->accept();
}

bool TMainForm::eventFilter(QObject *Watched, QEvent *Event) {
  // Until the user gives the right-hand panel a width: two fifths of the
  // window, up to what the property captions need; a quarter cut the
  // captions and the return values of heat objects in a window of 1000.
  if (Event->type() == QEvent::Resize && Watched == pcRight->parentWidget()) {
    const int width = static_cast<QResizeEvent *>(Event)->size().width();
    QTimer::singleShot(0, this, [this, width] { SetRightPanelWidth(std::min(kRightPanelWidth, width * 2 / 5)); });
  }
  // The fit waits for the map's first real size, after the frame has taken it.
  if (FFitPending && Watched == Map->Image && Event->type() == QEvent::Resize)
    QTimer::singleShot(0, this, [this] {
      if (FFitPending)
        FitMap();
    });
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_F1 &&
      isActiveWindow()) {
    ShowContextHelp(0);
    return true;
  }
  // Ctrl+Z and Ctrl+Y in an editor of the property tree are the window's
  // undo and redo, not the edit box's own: the edit ends (its value kept,
  // a step of its own), and the command then takes its step.
  if (Event->type() == QEvent::ShortcutOverride && TakeUndoKey(*static_cast<QKeyEvent *>(Event), Watched)) {
    Event->ignore();
    return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}
