/*
 * Shows log lines as a one-column table. The frame owns the lines and the table model reads them
 * through a reference, so each change to the lines must be followed by a notice to the model:
 * Reset for a new set, Appended for a single line. The map model pointer kept in the table model
 * serves both the shown texts and the lookup of a double-clicked line's target.
 */
#include "ui/frames/LogFrame.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// One column of shown texts; at least one row, so an empty log shows an empty row.
class TLogModel : public QAbstractTableModel {
public:
  TLogModel(const TLogLines &Lines, QObject *Parent) : QAbstractTableModel(Parent), FLines(Lines) {}
  int rowCount(const QModelIndex &Parent) const override { return Parent.isValid() ? 0 : std::max(1, FLines.Count()); }
  int columnCount(const QModelIndex &Parent) const override { return Parent.isValid() ? 0 : 1; }
  QVariant data(const QModelIndex &Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid())
      return QVariant();
    // An empty log still has row 0, so Shown is asked for index 0 while there are no lines.
    return FLines.Shown(Index.row(), Model);
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // Count is the total after the new line went in. From 0 to 1 the row count stays 1 and only the
  // text changes; from 1 to 2 row 1 is inserted.
  void Appended(int Count) {
    // The first line takes the empty row's place.
    if (Count == 1) {
      emit dataChanged(index(0, 0), index(0, 0));
      return;
    }
    beginInsertRows(QModelIndex(), Count - 1, Count - 1);
    endInsertRows();
  }
  const TAlphaRender *Model = nullptr;

private:
  const TLogLines &FLines;
};

TfrmLog::TfrmLog(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmLog"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListBox = new QTableView(this);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  FModel = new TLogModel(FLines, this);
  ListBox->setModel(FModel);
  ListBox->horizontalHeader()->hide();
  ListBox->verticalHeader()->hide();
  ListBox->verticalHeader()->setDefaultSectionSize(16);
  ListBox->horizontalHeader()->setStretchLastSection(true);
  ListBox->setShowGrid(false);
  ListBox->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(ListBox);
  connect(ListBox, &QTableView::doubleClicked, this, [this] { ListBoxDblClick(); });
}

TfrmLog::~TfrmLog() = default;

bool TfrmLog::Init(const TStringList *Log) {
  PosBackground = nullptr;
  // Assigned in place, so the model's reference to FLines stays valid.
  FLines = TLogLines();
  if (Log)
    for (int i = 0; i < Log->Count(); ++i)
      FLines.Add(Log->Get(i), Log->GetObject(i));
  FModel->Reset();
  return true;
}

void TfrmLog::Add(const QString &Msg, TObject *Obj) {
  FLines.Add(Msg, Obj);
  // Appended announces one row, so it has to be called after each added line, not once for
  // several.
  FModel->Appended(FLines.Count());
  // Posted, not sent: a burst of lines scrolls once the loop runs.
  QTimer::singleShot(0, ListBox, [view = ListBox] { view->scrollToBottom(); });
}

void TfrmLog::SetModel(const TAlphaRender *Model) {
  FModel->Model = Model;
  // Every shown text may depend on the model, so all rows are read again.
  FModel->Reset();
}

void TfrmLog::ListBoxDblClick() {
  if (!PosBackground)
    return;
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (FLines.Target(ListBox->currentIndex().row(), FModel->Model, layer, id))
    PosBackground(layer, id);
}
