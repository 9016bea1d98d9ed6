/*
 * Searches as the user types: a text change only stamps the time, and a repeating 100 ms timer
 * runs the search once the stamp is old enough and the text differs from the last one searched.
 * The rows go both into the grid and into FRows, and a pick looks up FRows by the grid's row
 * number, so the two must keep the same order. An accepted pick leaves its object in FLayer and
 * FID, which ShowSearchForm copies to its caller.
 */
#include "ui/frames/SearchDialog.h"

#include "core/Errors.h"
#include "core/Prompt.h"
#include "ui/FormTranslation.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr qint64 kRestMs = 500;
qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

TSearchForm::TSearchForm(TAlphaRender *Render, QWidget *Parent) : QDialog(Parent), FRender(Render) {
  setWindowTitle(QStringLiteral("Поиск"));
  auto *top = new QHBoxLayout;
  Search = new QLineEdit(this);
  SelectOnMapButton = new QPushButton(QStringLiteral("Выделить на карте"), this);
  top->addWidget(Search, 1);
  top->addWidget(SelectOnMapButton);
  Grid = new QTableWidget(1, 4, this);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->verticalHeader()->setDefaultSectionSize(20);
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->setDefaultSectionSize(240);
  StatusBar = new QStatusBar(this);
  auto *lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(Grid, 1);
  lay->addWidget(StatusBar);
  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, &TSearchForm::TimerTimer);
  connect(Search, &QLineEdit::textChanged, this, [this] { FLastSearchMoment = NowMs(); });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { GridDblClick(); });
  connect(SelectOnMapButton, &QPushButton::clicked, this, &TSearchForm::SelectOnMapButtonClick);
  Search->installEventFilter(this);
  Grid->installEventFilter(this);
  Fill({TSearchRow{}});
  resize(560, 400);
  Form(this);
  Timer->start();
}

void TSearchForm::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  Grid->setColumnHidden(2, true);
  Grid->setColumnHidden(3, true);
  Grid->setHorizontalHeaderLabels({QStringLiteral("Объект"), QStringLiteral("Слой"), QString(), QString()});
  Search->setFocus();
  // Forgetting the last text makes whatever still stands in the field count as new, so it is
  // searched again half a second after the dialog is shown.
  FLastSearch.clear();
  FLastSearchMoment = NowMs();
}

// Enter picks from the field or the grid alike. Returning true keeps the key from QDialog, which
// would click its default button.
bool TSearchForm::eventFilter(QObject *Obj, QEvent *Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      GridDblClick();
      return true;
    }
  }
  return QDialog::eventFilter(Obj, Event);
}

void TSearchForm::Fill(const std::vector<TSearchRow> &Rows) {
  FRows = Rows;
  Grid->setRowCount(int(Rows.size()));
  for (int r = 0; r < int(Rows.size()); ++r) {
    const TSearchRow &row = Rows[size_t(r)];
    const QString cells[] = {row.Value, row.Caption, row.Layer, row.ID};
    for (int c = 0; c < 4; ++c)
      Grid->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  Grid->setCurrentCell(0, 0);
}

// The timer stands still during a search, so ticks cannot start a second one while an error
// message is open. For a change at 1000 ms, the first tick at or after 1500 ms searches.
void TSearchForm::TimerTimer() {
  Timer->stop();
  const QString text = Search->text();
  if (NowMs() - FLastSearchMoment >= kRestMs && text != FLastSearch) {
    // Set before the search, so a text that fails is reported once and not at each tick.
    FLastSearch = text;
    try {
      if (text.isEmpty() || !FRender) {
        Fill({TSearchRow{}});
      } else {
        const std::vector<TSearchHit> hits = SearchObjects(*FRender, text);
        Fill(SearchRows(hits, text));
        StatusBar->showMessage(SearchStatus(int(hits.size())));
      }
    } catch (const std::exception &e) {
      Prompt().Message(TPromptKind::Error, FailureText(e));
    }
  }
  Timer->start();
}

void TSearchForm::GridDblClick() {
  const int r = Grid->currentRow();
  if (r < 0 || r >= int(FRows.size()))
    return;
  if (SearchRowObject(FRows[size_t(r)], FLayer, FID))
    accept();
}

void TSearchForm::SelectOnMapButtonClick() { SelectSearchRows(FRows); }

bool ShowSearchForm(TAlphaRender *Render, VGLayer *&Layer, qint64 &ID) {
  TSearchForm f(Render, QApplication::activeWindow());
  if (f.exec() != QDialog::Accepted)
    return false;
  // Written only on acceptance: after a cancel the caller's Layer and ID are unchanged.
  Layer = f.FLayer;
  ID = f.FID;
  return true;
}
