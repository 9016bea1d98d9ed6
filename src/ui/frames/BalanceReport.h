#pragma once
// TBalansReportFrame: "Баланс", the water produced and consumed per stored
// report step of a water run, read through the owner's callbacks at every Rebuild.

#include "app/BalanceSums.h"

#include <QWidget>

#include <functional>

class QChartView;
class QLineSeries;
class QSplineSeries;
class QTabWidget;
class QToolButton;
class TResultsFiles;
struct TMainContext;

class TBalansReportFrame : public QWidget {
  Q_OBJECT
public:
  explicit TBalansReportFrame(QWidget *Parent = nullptr);
  // Read anew at every Rebuild: the steps stored so far, the junction and
  // reservoir counts of a step, and the demands of step Step.
  std::function<int()> RunDataCount;
  std::function<int()> RunJunc, RunResr;
  std::function<void(int Step, std::vector<float> &Demands)> GetJuncBlock;
  void Rebuild();
  void RefreshBtnClick() { Rebuild(); }

  QChartView *Chart = nullptr;
  QSplineSeries *Inflow = nullptr;  // drawn smoothed through its sums
  QLineSeries *Outflow = nullptr;
  QToolButton *RefreshBtn = nullptr;
};

// A new frame filling Sheet (a result tab the window placed).
TBalansReportFrame *FillBalansSheet(QWidget *Sheet);
// A sheet captioned "Баланс   " holding a new frame, added last to Pages.
TBalansReportFrame *CreateBalansTab(QTabWidget *Pages);

// What the main window installs: the window's count of stored water steps,
// the junction and reservoir objects recorded with the results, and the
// demands of a step read from the water results file. Ctx and Results
// outlive the frame.
void BindWaterResults(TBalansReportFrame &Frame, const TMainContext &Ctx, const TResultsFiles &Results);
