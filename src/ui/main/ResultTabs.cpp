/*
 * Builds result pages in a tab widget whose page at index 0 is permanent. The Show methods get a
 * sheet from AddResultTab, which takes over the place of a page with the same caption, and put one
 * frame on it. Closing pages and dropping layers both start at index 1. CenterChange runs again
 * after page changes and resizes, to keep the one shared close button over the active tab.
 */
#include "ui/main/ResultTabs.h"

#include "core/Errors.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Leaves room at the caption's end for the close button that CenterChange lays over the tab;
// AddResultTab trims the blanks off again when it compares captions.
const QString Blanks = QStringLiteral("   ");

// Puts W on Sheet, filling it.
template <class W> W *PutOnSheet(QWidget *Sheet, W *Frame) {
  auto *layout = new QVBoxLayout(Sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  // The sheet owns the frame from here on, so deleting a page deletes its frame too.
  Frame->setParent(Sheet);
  layout->addWidget(Frame);
  return Frame;
}

template <class W> W *FillSheet(QWidget *Sheet) { return PutOnSheet(Sheet, new W(Sheet)); }

} // namespace

TResultTabs::TResultTabs(QTabWidget *Center, QWidget *Window, std::function<void(const QString &)> Log)
    : QObject(Center), FCenter(Center), FWindow(Window), FLog(std::move(Log)) {
  ClosePageButton = new QToolButton(FCenter);
  ClosePageButton->setObjectName(QStringLiteral("ClosePageButton"));
  ClosePageButton->setText(QStringLiteral("X"));
  ClosePageButton->setAutoRaise(true);
  ClosePageButton->setFixedSize(16, 16);
  ClosePageButton->hide();
  connect(ClosePageButton, &QToolButton::clicked, this, [this] { ClosePage(); });
  connect(FCenter, &QTabWidget::currentChanged, this, [this] { CenterChange(); });
  FCenter->installEventFilter(this);
  ShowChart = [this](const TStringList &Table, const QString &Caption, const TStringList &Options) {
    ShowChartTab(Table, Caption, &Options);
  };
}

QWidget *TResultTabs::AddResultTab(const QString &Caption, bool KeepActive) {
  auto *sheet = new QWidget();
  try {
    QWidget *remembered = FCenter->currentWidget();
    // insertTab appends when the index is out of range, so -1 puts the page last if no caption
    // matches.
    int position = -1;
    for (int i = 0; i < FCenter->count(); ++i) {
      if (FCenter->tabText(i).trimmed() != Caption)
        continue;
      // The active page is about to be deleted. Null marks that, and the new sheet then becomes
      // active even with KeepActive.
      if (FCenter->widget(i) == remembered)
        remembered = nullptr;
      FWindow->setUpdatesEnabled(false);
      QWidget *old = FCenter->widget(i);
      // removeTab only detaches the page, hence the delete. With pages Map, A, B, a new A frees
      // index 1 and is inserted there, so B stays at 2.
      FCenter->removeTab(i);
      delete old;
      FWindow->setUpdatesEnabled(true);
      position = i;
      break;
    }
    FCenter->insertTab(position, sheet, Caption + Blanks);
    if (!remembered)
      remembered = sheet;
    FCenter->setCurrentWidget(KeepActive ? remembered : sheet);
    // setCurrentWidget signals nothing when that page is already current, so the button is placed
    // explicitly.
    CenterChange();
  } catch (const std::exception &e) {
    FLog(QString::fromUtf8(e.what()));
  }
  return sheet;
}

TfrmLog *TResultTabs::ShowLogTab(const TStringList &List, const QString &Caption, bool KeepActive) {
  auto *frame = FillSheet<TfrmLog>(AddResultTab(Caption, KeepActive));
  frame->Init(&List);
  // Model is read when the tab opens, so it has to be set before that.
  frame->SetModel(Model);
  frame->PosBackground = CenterOnObject;
  return frame;
}

TfrmTab *TResultTabs::ShowTableTab(const TStringList &List, const QString &Caption) {
  auto *frame = FillSheet<TfrmTab>(AddResultTab(Caption, false));
  frame->Init(List);
  frame->ShowChart = ShowChart;
  frame->HandlerPosBackground = CenterOnObject;
  return frame;
}

TfrmChart *TResultTabs::ShowChartTab(const TStringList &Table, const QString &Caption, const TStringList *Params) {
  // Built before its tab, so a table that cannot be charted leaves the tabs as they were.
  auto frame = std::make_unique<TfrmChart>();
  frame->SetTitle(Caption);
  frame->InitChart(Table, Params);
  // Until release() the unique_ptr frees the frame if InitChart raises; afterwards the sheet owns
  // it.
  TfrmChart *f = PutOnSheet(AddResultTab(Caption, false), frame.release());
  f->ShowTab = [this](const TStringList &T, const QString &C) { ShowTableTab(T, C); };
  f->BuildGraph = BuildObjectChart;
  return f;
}

TfrmChart *TResultTabs::ShowPieTab(const TStringList &List, const QString &Caption) {
  auto frame = std::make_unique<TfrmChart>();
  frame->SetTitle(Caption);
  frame->InitPie(List);
  return PutOnSheet(AddResultTab(Caption, false), frame.release());
}

// Has no guard for the map page: callers must pass an index of 1 or more.
void TResultTabs::ClosePageAt(int Index) {
  QWidget *page = FCenter->widget(Index);
  FCenter->removeTab(Index);
  delete page;
}

void TResultTabs::ForgetLayer(const VGLayerBase *Layer) {
  for (int i = 1; i < FCenter->count(); ++i)
    for (TfrmChart *chart : FCenter->widget(i)->findChildren<TfrmChart *>())
      chart->ForgetLayer(Layer);
}

void TResultTabs::CloseAllTabs() {
  FWindow->setUpdatesEnabled(false);
  // Runs backwards because a removal shifts the later pages down: with pages 0 to 3 it deletes 3,
  // 2, 1.
  for (int i = FCenter->count() - 1; i >= 1; --i)
    ClosePageAt(i);
  FWindow->setUpdatesEnabled(true);
}

void TResultTabs::ClosePage() {
  const int i = FCenter->currentIndex();
  // Covers the map at 0 and also -1, which means there is no page.
  if (i <= 0)
    return;
  ClosePageAt(i);
  CenterChange();
}

void TResultTabs::CenterChange() {
  ClosePageButton->hide();
  const int i = FCenter->currentIndex();
  if (i <= 0)
    return;
  QTabBar *bar = FCenter->tabBar();
  const QRect r = bar->tabRect(i);
  // tabRect is in the tab bar's coordinates, but the button is a child of FCenter.
  const QPoint topRight = bar->mapTo(FCenter, r.topRight());
  // The 16 pixel button ends 4 pixels short of the tab's edge: a right edge at 200 puts it at 180.
  // In a tab 24 high it sits (24 - 16) / 2 = 4 below the top.
  ClosePageButton->move(topRight.x() - 20, topRight.y() + (r.height() - ClosePageButton->height()) / 2);
  ClosePageButton->raise();
  ClosePageButton->show();
}

bool TResultTabs::eventFilter(QObject *Watched, QEvent *Event) {
  // The tab rectangles move with the page control's size.
  if (Watched == FCenter && (Event->type() == QEvent::Resize || Event->type() == QEvent::LayoutRequest))
    CenterChange();
  // The event is only observed; the base returns false, so FCenter still handles it.
  return QObject::eventFilter(Watched, Event);
}

TReportTabs TResultTabs::ReportHooks() {
  TReportTabs t;
  t.LogTab = [this](const TStringList &L, const QString &Caption, bool Keep) { ShowLogTab(L, Caption, Keep); };
  t.TableTab = [this](const TStringList &T, const QString &Caption) { ShowTableTab(T, Caption); };
  t.ChartTab = [this](const TStringList &T, const QString &Caption, const TStringList *P) { ShowChartTab(T, Caption, P); };
  t.PieTab = [this](const TStringList &T, const QString &Caption) { ShowPieTab(T, Caption); };
  return t;
}
