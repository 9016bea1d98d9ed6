// The main window's time position, calculation toggles and measured data: the
// time bar on the object's page, the calendar of measured days, the six
// option toggles, the data manager's status with its second counter, and what
// a loaded project brings of them (its results, its devices, its chosen day).
#include "ui/main/MainForm.h"

#include "app/CalcOptions.h"
#include "app/MeasuredData.h"
#include "app/ResultsFiles.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "ui/main/DataCalendar.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/TreeGrid.h"
#include "ui/main/StatusPanels.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/ProfileReport.h"
#include "ui/frames/TimeBar.h"

#include <QChartView>
#include <QTabWidget>
#include <QSlider>
#include <QLayout>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

QString Model(const char *Name) { return QStringLiteral("Model") + QChar(0x08) + QLatin1String(Name); }

bool IsShowToggle(const TCalcToggle &T) { return QByteArray(T.Option).startsWith("Show"); }

} // namespace

void TMainForm::BuildTimeParts() {
  // The time bar sits at the bottom of the object's page, in the property
  // tree's place for it under its lines.
  TimeBar = new TfrmTimeBar(frmTreePropEdit->Panel1);
  frmTreePropEdit->Panel1->layout()->addWidget(TimeBar);
  TimeBar->OnChange = [this] { frmTreePropEdittbTimeBarChange(TimeBar->tbTimeBar); };
  Calendar->OnClick = [this] {
    frmTreePropEdittbTimeBarChange(Calendar);
    RefreshDeviceCharts();
  };
  connect(Calendar, &QCalendarWidget::currentPageChanged, this, [this] { MarkDataDays(); });
  // No model, no measured data.
  Calendar->hide();

  for (const TCalcToggle &t : kCalcToggles)
    if (auto *b = findChild<QToolButton *>(QLatin1String(t.Button))) {
      b->setToolTip(QString::fromUtf8(t.Hint));
      connect(b, &QToolButton::clicked, this, [this, &t] { CalcToggleClick(t); });
    }

  DataTimer = new QTimer(this);
  DataTimer->setObjectName(QStringLiteral("DataTimer"));
  DataTimer->setInterval(1000);
  connect(DataTimer, &QTimer::timeout, this, &TMainForm::DataTimerTimer);
  DataTimer->start();

  Results = std::make_unique<TResultsFiles>(Context);
  Results->Render = Render();
  Results->OnLastCalcMoment = [this](double M) { SetLastCalcMoment(M); };
  Results->OnSliderRange = [this](bool Enabled, int Max) { TimeBar->SetRange(Enabled, Max); };
  FTime = std::make_unique<TTimePosition>(Context);
}

void TMainForm::frmTreePropEdittbTimeBarChange(QObject *Sender) {
  TTimeBarChange c;
  c.ByUser = Sender != nullptr;
  c.Enabled = TimeBar->Enabled();
  c.Position = TimeBar->Position();
  c.CalendarDay = Calendar->Date();
  std::optional<QString> text;
  try {
    text = FTime->Change(Render(), c);
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, QString::fromUtf8(e.what()));
  }
  if (c.ByUser)
    Actions->UpdateAll();
  if (!text)
    return;
  TimeBar->SetTimeText(*text);
  if (!c.Enabled)
    return;
  // The shown object's calculated values are read again for the new record,
  // and the map's timer redraws what now shows another record.
  frmTreePropEdit->TreeView->PaintBoxPaint();
  Render()->InvalidateCalculated();
  // The profiles draw the water of the record now shown.
  for (TProfileReportFrame *profile : pcCenter->findChildren<TProfileReportFrame *>())
    profile->Chart->viewport()->update();
}

void TMainForm::RefreshTimeBar() {
  FTime->Reset();
  frmTreePropEdittbTimeBarChange(nullptr);
}

void TMainForm::CalcToggleClick(const TCalcToggle &Toggle) {
  const bool heatOnly = QByteArray(Toggle.Option) == "ShowTemp";
  try {
    if (!heatOnly || Render()->ModelType == QLatin1String("Heat"))
      ToggleCalcOption(Render(), Toggle);
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, QString::fromUtf8(e.what()));
  }
  // Also puts back a button clicked while its option could not change.
  SyncCalcButtons();
  Actions->UpdateAll();
  // Devices and calibration points draw the comparison of measured and calculated values.
  if (IsShowToggle(Toggle))
    for (const char *name : {"Calibr", "Device"})
      if (VGLayer *l = Render()->GetLayer(Model(name)))
        l->NeedToRepaint = true;
}

void TMainForm::SyncCalcButtons() {
  TAlphaRender *r = Render();
  const bool bound = r->GetLayer(Model("Option")) != nullptr;
  const bool water = r->ModelType == QLatin1String("Water");
  for (const TCalcToggle &t : kCalcToggles) {
    auto *b = findChild<QToolButton *>(QLatin1String(t.Button));
    if (!b)
      continue;
    const bool waterOnly = &t == &kCalcToggles[0] || &t == &kCalcToggles[1];
    if (waterOnly && bound && water)
      b->setVisible(true);
    b->setChecked(CalcOptionOn(r, QString::fromUtf8(t.Option)));
  }
}

QString TMainForm::StartDataManager() {
  const QString error = ::StartDataManager(Context, Render(), *ProgramSettings);
  ShowDataWarnings();
  return error;
}

void TMainForm::DataManagerChanged(const QString &Text) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  TDataManager *dm = Context.DataManager.get();
  const double first = dm ? dm->GetMinMoment(-1) : kNone, last = dm ? dm->GetMaxMoment(-1) : kNone;
  SetCalendarRange(first, last);
  // The marks are found again only when the data reach further (or less far).
  const auto same = [](double A, double B) { return A == B || (std::isnan(A) && std::isnan(B)); };
  if (Text.isEmpty() || !same(first, FMarkedSpan.first) || !same(last, FMarkedSpan.second))
    MarkDataDays();
  FDataSeconds = 0;
  Context.DataStatus = Text;
}

void TMainForm::MarkDataDays() {
  TDataManager *dm = Context.DataManager.get();
  FMarkedSpan = {dm ? dm->GetMinMoment(-1) : NAN, dm ? dm->GetMaxMoment(-1) : NAN};
  QSet<int> days;
  try {
    if (dm && !Calendar->isHidden())
      days = MeasuredDays(*dm, Calendar->PageFirst(), Calendar->PageLast());
  } catch (const std::exception &e) {
    LogMessage(QStringLiteral("Измеренные данные: ") + QString::fromUtf8(e.what()), nullptr);
  }
  Calendar->SetDataDays(days);
}

void TMainForm::DataTimerTimer() {
  // A device linked or changed in the window is polled as it now stands.
  QString error;
  if (FollowDeviceTable(Context, Render(), *ProgramSettings, CalcRunning(), error)) {
    ShowDataWarnings();
    if (!error.isEmpty()) {
      LogMessage(QStringLiteral("Измеренные данные: ") + error, nullptr);
      Context.DataStatus = error;
      FDataSeconds = 0;
    }
  }
  StatusBar->SetText(3, DataStatusText(Context.DataStatus, FDataSeconds));
  ++FDataSeconds;
}

void TMainForm::SetCalendarRange(double MinMoment, double MaxMoment) {
  const TCalendarDays cur{!Calendar->isHidden(), Calendar->MinDay(), Calendar->MaxDay(), Calendar->Date(),
                          Calendar->EndDate()};
  const TCalendarPlan p = PlanCalendarRange(MinMoment, MaxMoment, cur);
  switch (p.Action) {
  case TCalendarPlan::Hide:
    Calendar->hide();
    return;
  case TCalendarPlan::Keep:
    return;
  case TCalendarPlan::Set:
    break;
  }
  setUpdatesEnabled(false);
  Calendar->show();
  // First the last day alone, so that the time text follows the new range.
  Calendar->MultiSelect = false;
  Calendar->SetRange(p.First, p.Last);
  Calendar->SetDate(p.Last);
  Calendar->SetEndDate(p.Last);
  frmTreePropEdittbTimeBarChange(nullptr);
  Calendar->MultiSelect = true;
  Calendar->SetDate(p.Date);
  Calendar->SetEndDate(p.EndDate);
  frmTreePropEdittbTimeBarChange(nullptr);
  setUpdatesEnabled(true);
}

void TMainForm::SetupLoadedCalc(const QString &FileName) {
  TimeBar->SetRange(false, 0);
  FTime->Reset();
  const QString error = StartDataManager();
  if (!error.isEmpty())
    Prompt().Message(TPromptKind::Error, error);
  Results->Render = Render();
  Results->OpenProjectResults(FileName);
  sbQuality->hide();
  sbHDSM->hide();
  SyncCalcButtons();
  Render()->InvalidateCalculated();
  // The day the project was left on, when the calendar offers it.
  if (VGLayer *option = Render()->GetLayer(Model("Option")); option && option->Sem()->Count() > 0) {
    TMemTable *sem = option->Sem();
    const int col = sem->ColID(QStringLiteral("Calendar"));
    qint32 day = 0;
    if (col > 0 && TryStrToInt(sem->Get(col, sem->GetKey(0), -1).trimmed(), day) && day > 0 &&
        day >= Calendar->MinDay() && day <= Calendar->MaxDay()) {
      Calendar->SetDate(day);
      Calendar->SetEndDate(day);
    }
  }
  MarkDataDays();
  TimeBar->SetPosition(0);
  RefreshTimeBar();
}
