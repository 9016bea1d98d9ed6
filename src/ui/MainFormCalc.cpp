// The main window's part of the calculation road: the run command with its
// toolbar button and menu item, and what the road shows and asks through the
// window (captions, the status bar, the result tabs, the time slider, the
// commands that stay unavailable while a run goes on).
#include "ui/MainForm.h"

#include "app/CalcControl.h"
#include "app/ResultsFiles.h"
#include "core/OXU_Settings.h"
#include "core/StringList.h"
#include "map/AlphaRenderer.h"
#include "ui/MapFrame.h"
#include "ui/StatusPanels.h"

#include <QAction>
#include <QCalendarWidget>
#include <QMenuBar>
#include <QSlider>
#include <QToolButton>

namespace {

// The commands that would replace the model or its data under a run.
const char *const ModelCommands[] = {"LoadProjectAction", "NewWaterAction", "NewHeatAction", "NewSWMMAction"};

const char *const TagProperty = "Tag";

} // namespace

QSlider *TMainForm::TimeBar() const { return findChild<QSlider *>(QStringLiteral("tbTimeBar")); }

void TMainForm::BuildCalc() {
  Results = std::make_unique<TResultsFiles>(Context);
  Results->Render = Render();
  Results->OnLastCalcMoment = [this](double Moment) { SetLastCalcMoment(Moment); };
  Results->OnSliderRange = [this](bool Enabled, int Max) {
    if (QSlider *bar = TimeBar()) {
      bar->setMaximum(Max);
      bar->setEnabled(Enabled);
    }
  };
  Calc = std::make_unique<TCalcControl>(Context, *Results, *ProgramSettings);

  RunOfflineAction = new QAction(QStringLiteral("Расчет"), this);
  RunOfflineAction->setObjectName(QStringLiteral("RunOfflineAction"));
  RunOfflineAction->setToolTip(QStringLiteral("Обычный расчет"));
  RunOfflineAction->setStatusTip(QStringLiteral("Обычный расчет"));
  RunOfflineAction->setProperty("Category", QStringLiteral("Calc"));
  addAction(RunOfflineAction);
  connect(RunOfflineAction, &QAction::triggered, this, [this] { Calc->RunOfflineActionExecute(); });
  if (auto *sbRun = findChild<QToolButton *>(QStringLiteral("sbRun")))
    sbRun->setDefaultAction(RunOfflineAction);
  // The menu item has a caption of its own and follows the command's state.
  QMenu *menu = menuBar()->addMenu(QStringLiteral("Расчет"));
  QAction *item = menu->addAction(QStringLiteral("Обычный расчет"));
  item->setObjectName(QStringLiteral("miRunOffline"));
  connect(item, &QAction::triggered, RunOfflineAction, &QAction::trigger);
  connect(RunOfflineAction, &QAction::enabledChanged, item, &QAction::setEnabled);

  TCalcView &v = Calc->View;
  v.BeforeRun = [this] { RecentAdd(RunOfflineAction); };
  v.Caption = [this] { return RunOfflineAction->text(); };
  v.SetCaption = [this](const QString &S) { RunOfflineAction->setText(S); };
  v.SaveAs = [this] { SaveProjectAs(); };
  v.QualityDown = [this] { return sbQuality && sbQuality->isChecked(); };
  // The calendar shows only while there are measured data.
  v.CalendarVisible = [this] {
    return Calendar && !Calendar->isHidden() && Context.DataManager && Context.DataManager->Count() > 0;
  };
  v.CalendarDay = [this] { return double(Calendar->selectedDate().toJulianDay() - QDate(1899, 12, 30).toJulianDay()); };
  v.ShowLog = [this](const TStringList &List, const QString &Caption, bool KeepActive) {
    ShowLogTab(List, Caption, KeepActive);
  };
  v.Status = [this](const QString &S) {
    StatusBar->SetText(2, S);
    StatusBar->repaint();
  };
  v.LogMessage = [this](const QString &S) { LogMessage(S, nullptr); };
  v.Running = [this](bool Running) {
    for (const char *name : ModelCommands)
      if (auto *a = findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        a->setEnabled(!Running);
  };
  v.TimeBarRange = [this](int Max, bool Enabled) {
    if (QSlider *bar = TimeBar()) {
      bar->setMaximum(Max);
      bar->setEnabled(Enabled);
    }
  };
  v.TimeBarTag = [this] {
    QSlider *bar = TimeBar();
    return bar ? bar->property(TagProperty).toInt() : 0;
  };
  v.SetTimeBarTag = [this](int Tag) {
    if (QSlider *bar = TimeBar())
      bar->setProperty(TagProperty, Tag);
  };
  v.TimeBarChange = [this] {
    if (QSlider *bar = TimeBar()) {
      bar->setProperty(TagProperty, bar->value());
      Context.TimePosition = bar->value();
    }
    Render()->InvalidateCalculated();
    Render()->Generate();
  };
  v.MapChanged = [this] { Render()->Generate(); };
  UpdateCalcActions();
}

void TMainForm::UpdateCalcActions() {
  RunOfflineAction->setEnabled(Calc->Running() || Calc->Kind() != TCalcKind::None);
}

bool TMainForm::CalcRunning() const { return Calc && Calc->Running(); }
