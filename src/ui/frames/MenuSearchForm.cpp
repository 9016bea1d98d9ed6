/*
 * Finds menu actions by their caption and triggers the one behind a double-clicked row. A change
 * of the mask rebuilds the tree through Entries, and the Ref of a match leads back to its action
 * in FActions. Grid row r and Events[r] belong together, so both are filled in the same pass.
 * Update functions live in one map shared by all forms.
 */
#include "ui/frames/MenuSearchForm.h"

#include "ui/FormTranslation.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

namespace {
constexpr int kMaskHeight = 62;

std::map<QAction *, TfmMenuSearch::TUpdate> &Updates() {
  static std::map<QAction *, TfmMenuSearch::TUpdate> m;
  return m;
}

// The neutral tree of a menu's actions; Ref is the index into Actions.
std::vector<TMenuEntry> Entries(const QList<QAction *> &Items, QList<QAction *> &Actions) {
  std::vector<TMenuEntry> out;
  for (QAction *a : Items) {
    TMenuEntry e;
    e.Caption = a->isSeparator() ? QStringLiteral("-") : a->text();
    e.HasCommand = !a->menu() && !a->isSeparator();
    // Taken before the append, so it is the index this action is about to get. Submenus append to
    // the same list, so the numbers run on through the whole tree, parents before children.
    e.Ref = int(Actions.size());
    Actions.append(a);
    const auto u = Updates().find(a);
    if (u != Updates().end()) {
      TfmMenuSearch::TUpdate fn = u->second;
      e.Update = [fn, a] { fn(a); };
    }
    // Reads the state when called, not when the tree is built, so an Update run before it still
    // counts.
    e.Enabled = [a] { return a->isEnabled() && a->isVisible(); };
    if (a->menu())
      e.Items = Entries(a->menu()->actions(), Actions);
    out.push_back(std::move(e));
  }
  return out;
}
} // namespace

void TfmMenuSearch::SetActionUpdate(QAction *Action, TUpdate Update) {
  Updates()[Action] = std::move(Update);
  // The action serves only as a key here. After a second registration the erase runs twice, and
  // the second finds nothing.
  QObject::connect(Action, &QObject::destroyed, [Action] { Updates().erase(Action); });
}

TfmMenuSearch::TfmMenuSearch(QWidget *Parent) : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Поиск в меню"));
  edMask = new QLineEdit(this);
  StringGrid = new QTableWidget(0, 1, this);
  StringGrid->horizontalHeader()->hide();
  StringGrid->verticalHeader()->hide();
  StringGrid->verticalHeader()->setDefaultSectionSize(20);
  StringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid->setMinimumHeight(1); // the window may shrink to the mask alone
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(edMask);
  lay->addWidget(StringGrid, 1);
  connect(edMask, &QLineEdit::textChanged, this, [this] { edMaskChange(); });
  connect(StringGrid, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) { RunRow(Row); });
  Hgt = 400;
  resize(360, kMaskHeight);
  Form(this);
}

void TfmMenuSearch::SetMenu(QMenuBar *MainMenu) { Menu = MainMenu; }

void TfmMenuSearch::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  edMaskChange();
}

void TfmMenuSearch::resizeEvent(QResizeEvent *Event) {
  QDialog::resizeEvent(Event);
  StringGrid->setColumnWidth(0, std::max(0, StringGrid->width() - 5));
}

void TfmMenuSearch::edMaskChange() {
  if (MenuMaskEmpty(edMask->text())) {
    // The limit holds the window at the height of the mask. When it grows again the limit must be
    // lifted first, or resize would be cut back to it.
    setMaximumHeight(kMaskHeight);
    resize(width(), kMaskHeight);
    return;
  }
  setMaximumHeight(QWIDGETSIZE_MAX);
  resize(width(), Hgt);
  Events.clear();
  FActions.clear();
  FTree = Menu ? Entries(Menu->actions(), FActions) : std::vector<TMenuEntry>{};
  const std::vector<const TMenuEntry *> found = MenuMatches(FTree, edMask->text());
  // At least one row, for the message; its null entry in Events makes RunRow ignore it.
  StringGrid->setRowCount(std::max<int>(1, int(found.size())));
  if (found.empty()) {
    StringGrid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Соответствий не найдено")));
    Events.append(nullptr);
    return;
  }
  for (int r = 0; r < int(found.size()); ++r) {
    QAction *a = FActions[found[size_t(r)]->Ref];
    StringGrid->setItem(r, 0, new QTableWidgetItem(a->text()));
    Events.append(a);
  }
}

void TfmMenuSearch::RunRow(int Row) {
  // Events holds guarded pointers, so an action deleted since the search reads as null and is
  // skipped.
  if (Row < 0 || Row >= Events.size() || !Events[Row])
    return;
  Events[Row]->trigger();
}
