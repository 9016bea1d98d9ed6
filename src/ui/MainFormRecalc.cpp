// The main window's periodic recalculation: its timer follows the water runs
// of the calculation road and stops when another project is opened.
#include "ui/MainForm.h"

#include "app/CalcControl.h"
#include "app/PeriodicRecalc.h"
#include "app/ResultsFiles.h"

void TMainForm::BuildRecalc() {
  Recalc = std::make_unique<TPeriodicRecalc>(Context, *Results, *Calc);
  // Nothing is recalculated for a project no longer open.
  TProjectFiles::THooks &h = FProject->Hooks;
  h.LoadStarting = [this, starting = std::move(h.LoadStarting)] {
    Recalc->Disarm();
    if (starting)
      starting();
  };
}
