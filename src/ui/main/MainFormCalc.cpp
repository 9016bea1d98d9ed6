// The main window's part of the calculation road: the handler of the run
// command, and what the road shows and asks through the window (the
// command's caption, the status bar, the result tabs, the time slider, the
// commands that wait for a run's end).
#include "ui/main/MainForm.h"

#include "app/CalcControl.h"
#include "app/PeriodicRecalc.h"
#include "app/ResultsFiles.h"
#include "core/SettingsStore.h"
#include "core/StringList.h"
#include "map/MapModel.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/main/StatusPanels.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/TimeBar.h"

#include <QAction>
#include <QToolButton>

void TMainForm::BuildCalc() {
  // The results and the time bar are the time parts'; the road reports into them.
  Results->Render = Render();
  Calc = std::make_unique<TCalcControl>(Context, *Results, *ProgramSettings);

  QAction *run = Actions->Action(QStringLiteral("RunOfflineAction"));
  Actions->SetHandler(QStringLiteral("RunOfflineAction"), [this] { Calc->RunOfflineActionExecute(); });

  TCalcView &v = Calc->View;
  // The run's text holds a value still being typed in the property tree.
  v.BeforeRun = [this, run] {
    RecentAdd(run);
    ForceEditClose();
  };
  v.Caption = [run] { return run->text(); };
  v.SetCaption = [run](const QString &S) { run->setText(S); };
  v.SaveAs = [this] { SaveProjectAs(); };
  v.QualityDown = [this] { return sbQuality && sbQuality->isChecked(); };
  // The calendar shows only while there are measured data.
  v.CalendarVisible = [this] { return !Calendar->isHidden(); };
  v.CalendarDay = [this] { return double(Calendar->Date()); };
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
  v.TimeBarRange = [this](int Max, bool Enabled) { TimeBar->SetRange(Enabled, Max); };
  v.TimeBarTag = [this] { return FTime->SliderTag(); };
  v.SetTimeBarTag = [this](int Tag) {
    if (Tag < 0)
      FTime->Reset();
  };
  v.TimeBarChange = [this] { frmTreePropEdittbTimeBarChange(nullptr); };
  v.LayersChanged = [this] { SyncLayerList(); };
  // Water runs repeated from a new start; opening a project stops them.
  Recalc = std::make_unique<TPeriodicRecalc>(Context, *Results, *Calc);
}

bool TMainForm::CalcRunning() const { return Calc && Calc->Running(); }

void TMainForm::ForceEditClose() {
  // A required box left empty refuses to close: its starting value goes back.
  frmTreePropEdit->BeforeInit();
}
