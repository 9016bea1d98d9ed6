/*
 * Plots two sums for each stored step, water produced and water consumed, as lines in one chart.
 * Rebuild clears both lines, asks the owner's callbacks for counts and demands, lets BalanceSeries
 * form the sums under a progress display and fits the axes to them. BindWaterResults connects
 * those callbacks to the main context and the results file, and must run before a Rebuild can show
 * anything.
 */
#include "ui/frames/BalanceReport.h"

#include "app/MainContext.h"
#include "app/ResultsFiles.h"
#include "core/Progress.h"

#include <QIcon>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QSplineSeries>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int LineWidth = 3;

void Widen(QXYSeries *S, Qt::GlobalColor Colour) {
  QPen pen{QColor(Colour)};
  pen.setWidth(LineWidth);
  S->setPen(pen);
}

} // namespace

TBalansReportFrame::TBalansReportFrame(QWidget *Parent) : QWidget(Parent) {
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto *chart = new QChart;
  chart->setTitle(QStringLiteral("Баланс"));
  Inflow = new QSplineSeries;
  Inflow->setName(QStringLiteral("Произведенный"));
  Outflow = new QLineSeries;
  Outflow->setName(QStringLiteral("Потребленный"));
  Widen(Inflow, Qt::blue);
  Widen(Outflow, Qt::red);
  chart->addSeries(Inflow);
  chart->addSeries(Outflow);
  // Makes axes for the series already added, so it must follow addSeries; Rebuild takes the first
  // axis of each direction and relies on both existing.
  chart->createDefaultAxes();
  Chart = new QChartView(chart, this);
  Chart->setRenderHint(QPainter::Antialiasing);
  lay->addWidget(Chart);
  // A child of the chart view outside the layout, so the button floats over the chart's corner.
  RefreshBtn = new QToolButton(Chart);
  RefreshBtn->setIcon(QIcon(QStringLiteral(":/images/Refresh.png")));
  RefreshBtn->setToolTip(QStringLiteral("Обновить"));
  RefreshBtn->move(2, 2);
  connect(RefreshBtn, &QToolButton::clicked, this, [this] { RefreshBtnClick(); });
}

void TBalansReportFrame::Rebuild() {
  Inflow->clear();
  Outflow->clear();
  if (!RunDataCount || !GetJuncBlock) return;
  std::vector<TBalanceStep> steps;
  {
    THideProgress hide;
    Progress().Show(QString(), QStringLiteral("Баланс"));
    // The lambda's result passes the user's cancel on to BalanceSeries; whatever steps come back
    // are plotted.
    steps = BalanceSeries(RunDataCount(), RunJunc ? RunJunc() : 0, RunResr ? RunResr() : 0, GetJuncBlock, [](int Percent) {
      Progress().Percent(Percent);
      return Progress().IsCanceled();
    });
  }
  // Starting from 0 and 1 keeps zero on the value axis and gives an empty run a valid range. A
  // highest sum of 60 puts the top at 63.
  double lo = 0, hi = 1;
  for (size_t i = 0; i < steps.size(); ++i) {
    Inflow->append(double(i), steps[i].Produced);
    Outflow->append(double(i), steps[i].Consumed);
    lo = std::min({lo, steps[i].Produced, steps[i].Consumed});
    hi = std::max({hi, steps[i].Produced, steps[i].Consumed});
  }
  Chart->chart()->axes(Qt::Horizontal).first()->setRange(0, std::max<double>(1, double(steps.size()) - 1));
  Chart->chart()->axes(Qt::Vertical).first()->setRange(lo, hi * 1.05);
}

TBalansReportFrame *FillBalansSheet(QWidget *Sheet) {
  auto *lay = new QVBoxLayout(Sheet);
  lay->setContentsMargins(0, 0, 0, 0);
  auto *frame = new TBalansReportFrame(Sheet);
  lay->addWidget(frame);
  return frame;
}

TBalansReportFrame *CreateBalansTab(QTabWidget *Pages) {
  auto *sheet = new QWidget;
  TBalansReportFrame *frame = FillBalansSheet(sheet);
  // addTab takes ownership of the sheet, which is made without a parent.
  Pages->addTab(sheet, QStringLiteral("Баланс   "));
  return frame;
}

void BindWaterResults(TBalansReportFrame &Frame, const TMainContext &Ctx, const TResultsFiles &Results) {
  Frame.RunDataCount = [&Ctx] { return int(Ctx.RunDataCount); };
  Frame.RunJunc = [&Ctx] { return int(Ctx.RunJunc); };
  Frame.RunResr = [&Ctx] { return int(Ctx.RunResr); };
  Frame.GetJuncBlock = [&Ctx, &Results](int Step, std::vector<float> &Demands) {
    std::vector<THydNodeRec> nodes(size_t(std::max(0, Ctx.NodeList.Count())));
    // Only an exact byte count passes; a short read or an error value leaves Demands empty.
    const bool whole = Results.ReadWaterNodeRecords(nodes, Step) == qint64(nodes.size() * sizeof(THydNodeRec));
    // A step not wholly in the file yet adds nothing.
    Demands.resize(whole ? nodes.size() : 0);
    for (size_t i = 0; i < Demands.size(); ++i)
      Demands[i] = nodes[i][TEnumWNodeFld::WN_Demand];
  };
}
