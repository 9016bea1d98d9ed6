// The main window's part of the calculation road: the handler of the run
// command, and what the road shows and asks through the window (the
// command's caption, the status bar, the result tabs, the time slider, the
// commands that wait for a run's end).
#include "ui/MainForm.h"

#include "app/CalcControl.h"
#include "app/ResultsFiles.h"
#include "core/OXU_Settings.h"
#include "core/StringList.h"
#include "map/AlphaRenderer.h"
#include "ui/MainActions.h"
#include "ui/MapFrame.h"
#include "ui/StatusPanels.h"

#include <QAction>
#include <QCalendarWidget>
#include <QSlider>
#include <QToolButton>

namespace {

const char *const TagProperty = "Tag";

} // namespace

QSlider *TMainForm::TimeBar() const { return findChild<QSlider *>(QStringLiteral("tbTimeBar")); }

void TMainForm::BuildCalc() {
  Results = std::make_unique<TResultsFiles>(Context);
  Results->Render = Render();
  Results->OnLastCalcMoment = [this](double Moment) { SetLastCalcMoment(Moment); };
  const auto range = [this](int Max, bool Enabled) {
    if (QSlider *bar = TimeBar()) {
      bar->setMaximum(Max);
      bar->setEnabled(Enabled);
    }
  };
  Results->OnSliderRange = [range](bool Enabled, int Max) { range(Max, Enabled); };
  Calc = std::make_unique<TCalcControl>(Context, *Results, *ProgramSettings);

  QAction *run = Actions->Action(QStringLiteral("RunOfflineAction"));
  Actions->SetHandler(QStringLiteral("RunOfflineAction"), [this] { Calc->RunOfflineActionExecute(); });

  TCalcView &v = Calc->View;
  v.BeforeRun = [this, run] { RecentAdd(run); };
  v.Caption = [run] { return run->text(); };
  v.SetCaption = [run](const QString &S) { run->setText(S); };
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
  // Opening a project and the new models wait for the run's end.
  v.Running = [this](bool) { Actions->UpdateAll(); };
  v.TimeBarRange = range;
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
}

bool TMainForm::CalcRunning() const { return Calc && Calc->Running(); }
