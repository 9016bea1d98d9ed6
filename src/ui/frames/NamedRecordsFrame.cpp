/*
 * Shows the rows of Records in a grid and passes the commands of buttons, menu and double-click on
 * to it. The commands go through Run, which shows a failure as a message and then refreshes the
 * grid with UpdateList. Grid row r stands for record r, so a row index is all that links the two.
 * UpdateList also decides which buttons are enabled, and the menu copies these states when it
 * opens.
 */
#include "ui/frames/NamedRecordsFrame.h"

#include "core/Errors.h"
#include "core/Prompt.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *Button(QWidget *Parent, const char *Name, const char *Text) {
  auto *b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->setText(QString::fromUtf8(Text));
  b->setAutoRaise(true);
  return b;
}

QAction *Item(QMenu *Menu, const char *Name, const char *Caption) {
  // The captions are Cyrillic and need decoding as UTF-8; the object name is plain ASCII, for
  // which Latin-1 is enough.
  QAction *a = Menu->addAction(QString::fromUtf8(Caption));
  a->setObjectName(QLatin1String(Name));
  return a;
}

} // namespace

TfrmSem::TfrmSem(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmSem"));
  pnlMain = new QWidget(this);
  pnlMain->setObjectName(QStringLiteral("pnlMain"));
  auto *main = new QVBoxLayout(pnlMain);
  main->setContentsMargins(0, 0, 0, 0);
  pnlMainCaption = new QLabel(QStringLiteral("Список пуст или не найден"), pnlMain);
  pnlMainCaption->setAlignment(Qt::AlignCenter);
  main->addWidget(pnlMainCaption);
  sgSem = new QTableWidget(0, 1, pnlMain);
  sgSem->setObjectName(QStringLiteral("sgSem"));
  sgSem->horizontalHeader()->hide();
  sgSem->verticalHeader()->hide();
  sgSem->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sgSem->verticalHeader()->setDefaultSectionSize(18);
  sgSem->horizontalHeader()->setStretchLastSection(true);
  sgSem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgSem->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  sgSem->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgSem->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One whole row at a time, as the commands act on a single record.
  sgSem->setSelectionMode(QAbstractItemView::SingleSelection);
  sgSem->setShowGrid(false);
  sgSem->setContextMenuPolicy(Qt::CustomContextMenu);
  main->addWidget(sgSem, 1);

  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto *buttons = new QHBoxLayout(Panel2);
  buttons->setContentsMargins(2, 2, 2, 2);
  sbAdd = Button(Panel2, "sbAdd", "+");
  sbRemove = Button(Panel2, "sbRemove", "-");
  sbReplace = Button(Panel2, "sbReplace", "=");
  for (QToolButton *b : {sbAdd, sbRemove, sbReplace})
    buttons->addWidget(b);
  buttons->addStretch(1);

  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  // The stretch gives spare height to the grid, while the button strip keeps its own.
  lay->addWidget(pnlMain, 1);
  lay->addWidget(Panel2);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  miAdd = Item(PopupMenu, "miAdd", "Добавить");
  miReplace = Item(PopupMenu, "miReplace", "Заменить");
  miRename = Item(PopupMenu, "miRename", "Переименовать");
  miErase = Item(PopupMenu, "miErase", "Удалить");

  connect(sbAdd, &QToolButton::clicked, this, [this] { sbAddClick(); });
  connect(miAdd, &QAction::triggered, this, [this] { sbAddClick(); });
  connect(sbRemove, &QToolButton::clicked, this, [this] { sbRemoveClick(); });
  connect(miErase, &QAction::triggered, this, [this] { sbRemoveClick(); });
  connect(sbReplace, &QToolButton::clicked, this, [this] { sbReplaceClick(); });
  connect(miReplace, &QAction::triggered, this, [this] { sbReplaceClick(); });
  connect(miRename, &QAction::triggered, this, [this] { miRenameClick(); });
  connect(sgSem, &QTableWidget::cellDoubleClicked, this, [this] { sgSemDblClick(); });
  // The menu states are set before the menu opens. P is in the viewport's coordinates, so the
  // viewport maps it to the screen.
  connect(sgSem, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
    PopupMenuPopup();
    PopupMenu->popup(sgSem->viewport()->mapToGlobal(P));
  });
  UpdateList();
}

void TfrmSem::SetLayer(VGLayer *L) {
  Records.SetLayer(L);
  UpdateList();
}

void TfrmSem::UpdateList() {
  const int rows = Records.RowCount();
  // Read before setRowCount, since shrinking the grid can take the current row away.
  const int current = sgSem->currentRow();
  sgSem->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    auto *item = new QTableWidgetItem(Records.RowName(r));
    // The grid owns the item and deletes the one it replaces, so no pointer to an item may be kept
    // across a refresh.
    sgSem->setItem(r, 0, item);
  }
  // Keeps the selection near its place: after removing the last of five rows, 4 becomes 3, and -1
  // for no row becomes 0. An empty list must skip this, as clamp is undefined when its upper bound
  // is below the lower.
  if (rows > 0)
    sgSem->setCurrentCell(std::clamp(current, 0, rows - 1), 0);
  sgSem->setVisible(Records.Listed());
  pnlMainCaption->setVisible(!Records.Listed());
  // The caption's place goes to the grid at once, not on the next layout pass.
  pnlMain->layout()->activate();
  sbAdd->setEnabled(Records.CanAdd());
  sbRemove->setEnabled(Records.CanRemove());
  sbReplace->setEnabled(Records.CanReplace());
}

// Without a current row this gives 0, also for an empty grid, so 0 does not prove that a record
// exists.
int TfrmSem::CurrentRow() const { return std::max(sgSem->currentRow(), 0); }

// The commands run inside Qt slots, which an exception should not leave, so a std::exception ends
// here as a message. The refresh follows a failure too, because the command may have changed
// something before it threw.
void TfrmSem::Run(const std::function<void()> &Command) {
  try {
    Command();
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
  UpdateList();
}

void TfrmSem::sbAddClick() {
  Run([this] {
    if (const qint64 id = Records.Add(); id >= 0) {
      // The grid needs the new row before it can become current. The refresh at the end of Run
      // reads the current row first and so keeps this choice. A negative id leaves the selection
      // alone.
      UpdateList();
      sgSem->setCurrentCell(Records.RowCount() - 1, 0);
    }
  });
}

void TfrmSem::sbRemoveClick() {
  Run([this] { Records.Remove(CurrentRow()); });
}

void TfrmSem::sbReplaceClick() {
  Run([this] { Records.Replace(CurrentRow()); });
}

void TfrmSem::sgSemDblClick() {
  Run([this] { Records.Restore(CurrentRow()); });
}

void TfrmSem::miRenameClick() {
  Run([this] { Records.Rename(CurrentRow()); });
}

void TfrmSem::PopupMenuPopup() {
  // Copies the button states from the last UpdateList instead of asking Records again; renaming
  // has no button and stays enabled.
  miAdd->setEnabled(sbAdd->isEnabled());
  miReplace->setEnabled(sbReplace->isEnabled());
  miErase->setEnabled(sbRemove->isEnabled());
  miRename->setEnabled(true);
}

void TfrmSem::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  // Resizing rebuilds the items as well, so this can run many times while the window is dragged.
  UpdateList();
}
