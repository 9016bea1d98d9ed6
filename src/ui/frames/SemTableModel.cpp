/*
 * Answers the grid's questions from the table behind FCore and keeps only the two counts taken by
 * the last Refresh. The view works from those counts, so a change in the number of rows or columns
 * needs a Refresh before the grid shows it. Without a layer the cells and headings come back
 * empty.
 */
#include "ui/frames/SemTableModel.h"

#include "app/SemViewCore.h"
#include "core/Errors.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>

TSemTableModel::TSemTableModel(TSemViewCore &Core, QObject *Parent) : QAbstractTableModel(Parent), FCore(Core) {}

// A flat table has no child rows, hence 0 under a valid parent.
int TSemTableModel::rowCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : FRows; }
int TSemTableModel::columnCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : FCols; }

void TSemTableModel::Refresh() {
  beginResetModel();
  FRows = FCore.Layer() ? FCore.RowCount() : 0;
  FCols = FCore.Layer() ? FCore.GridColCount() : 1;
  endResetModel();
}

QVariant TSemTableModel::data(const QModelIndex &Index, int Role) const {
  if (!FCore.Layer() || !Index.isValid())
    return {};
  const int row = Index.row() + 1, col = Index.column();
  // An exception must not pass into Qt's painting code: it goes to OnFailure as text and the cell
  // stays empty.
  try {
    switch (Role) {
    case Qt::DisplayRole:
      return FCore.CellText(row, col);
    case Qt::FontRole: {
      QFont f;
      f.setBold(col > 0 && FCore.RowSelected(row));
      return f;
    }
    case Qt::BackgroundRole:
      if (col == 0)
        return QApplication::palette().color(QPalette::Button);
      return FCore.Range.Multi() && FCore.Range.Holds(col, row) ? QColor(238, 238, 255) : QColor(Qt::white);
    default:
      return {};
    }
  } catch (const std::exception &e) {
    if (OnFailure)
      OnFailure(FailureText(e));
    return {};
  }
}

QVariant TSemTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || !FCore.Layer() || Section >= FCols)
    return {};
  try {
    return FCore.HeaderText(Section);
  } catch (const std::exception &e) {
    if (OnFailure)
      OnFailure(FailureText(e));
    return {};
  }
}
