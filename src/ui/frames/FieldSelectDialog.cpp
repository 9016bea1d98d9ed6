/*
 * Lets the user tick columns of an attribute table and turns the ticks into name=caption lines
 * with their column numbers. SelectFields builds the dialog, runs it modally and reads Checked
 * only after OK. The list is filled when the dialog is first shown, each row carrying its column
 * number, and later ticks pass through CheckListBoxClickCheck, which applies the one-tick rule.
 */
#include "ui/frames/FieldSelectDialog.h"

#include "core/TextLines.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "ui/FormTranslation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Compares the whole line, ignoring case, so a flag such as OnlyOne counts only when it stands
// alone on its line.
bool HasLine(const QStringList &Params, const QString &Line) {
  for (const QString &p : Params)
    if (p.compare(Line, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}
} // namespace

TfmFieldSelect::TfmFieldSelect(TMemTable &Table, const QStringList &Params, QWidget *Parent)
    : QDialog(Parent), FTable(Table), FParams(Params) {
  setWindowTitle(QStringLiteral("Выбор полей"));
  setWindowFlags(Qt::Tool);
  CheckListBox = new QListWidget(this);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto *all = new QVBoxLayout(this);
  all->addWidget(CheckListBox);
  all->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(CheckListBox, &QListWidget::itemChanged, this, &TfmFieldSelect::CheckListBoxClickCheck);
  Form(this);
}

void TfmFieldSelect::showEvent(QShowEvent *Event) {
  FormActivate();
  QDialog::showEvent(Event);
}

void TfmFieldSelect::FormActivate() {
  if (FActivated)
    return;
  // Set before filling: a second show must keep the user's ticks and not append the columns again.
  FActivated = true;
  const bool allowChar = HasLine(FParams, QStringLiteral("AllowChar"));
  QStringList chosen;
  for (const QString &p : FParams)
    if (NamePart(p).compare(QStringLiteral("Selected"), Qt::CaseInsensitive) == 0) {
      // The lines are views into the value: it must outlive the loop.
      const QString value = p.mid(p.indexOf(QLatin1Char('=')) + 1);
      // For "Selected=H=Head" followed by the line "Q=Flow", the cut at the first "=" leaves
      // H=Head and Q=Flow, so chosen becomes H, Q.
      for (QStringView line : TextLines::Split(value))
        chosen.append(NamePart(line.toString()));
    }
  // Each change to a new row would otherwise emit itemChanged and run the one-tick rule on a
  // half-filled list.
  const QSignalBlocker quiet(CheckListBox);
  for (int c = 1; c <= FTable.ColCnt(false); ++c) {
    const QString name = FTable.ColName(c);
    if (name.contains(QLatin1Char('\t')) || !(allowChar || FTable.IsNum(c)))
      continue;
    auto *item = new QListWidgetItem(FTable.ColCapt(c), CheckListBox);
    // Skipped columns leave gaps, so the row index can't stand for the column: if column 1 is text
    // and not allowed, row 0 may be column 2.
    item->setData(Qt::UserRole, c);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
  }
}

void TfmFieldSelect::CheckListBoxClickCheck(QListWidgetItem *) {
  if (!HasLine(FParams, QStringLiteral("OnlyOne")))
    return;
  bool any = false;
  for (int i = 0; i < CheckListBox->count(); ++i)
    any = any || CheckListBox->item(i)->checkState() == Qt::Checked;
  // setFlags emits itemChanged as well, which would call this handler again.
  const QSignalBlocker quiet(CheckListBox);
  for (int i = 0; i < CheckListBox->count(); ++i) {
    QListWidgetItem *item = CheckListBox->item(i);
    // With no tick every row is open; after a tick the unticked rows are greyed, so the user must
    // clear it before choosing another.
    const bool enabled = !any || item->checkState() == Qt::Checked;
    item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
  }
  CheckListBox->viewport()->update();
}

TFieldChoice TfmFieldSelect::Checked() const {
  TFieldChoice r;
  for (int i = 0; i < CheckListBox->count(); ++i) {
    const QListWidgetItem *item = CheckListBox->item(i);
    if (item->checkState() != Qt::Checked)
      continue;
    const int c = item->data(Qt::UserRole).toInt();
    r.Lines.append(FTable.ColName(c) + QLatin1Char('=') + FTable.ColCapt(c));
    r.Cols.append(c);
  }
  return r;
}

TFieldChoice SelectFields(TMemTable &Table, const QStringList &Params) {
  TfmFieldSelect dialog(Table, Params, QApplication::activeWindow());
  // Cancelling gives an empty choice, which the caller can't tell from OK with nothing ticked.
  if (dialog.exec() != QDialog::Accepted)
    return {};
  return dialog.Checked();
}
