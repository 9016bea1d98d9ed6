#pragma once
// The attribute-table editor's grid model: every cell is read from the table
// when the view asks (nothing is copied), through the editor's state. Model
// row r is grid row r+1; the header row is the view's header. Column 0 holds
// the row numbers.

#include <QAbstractTableModel>

#include <functional>

class TSemViewCore;

class TSemTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TSemTableModel(TSemViewCore &Core, QObject *Parent = nullptr);

  int rowCount(const QModelIndex &Parent = {}) const override;
  int columnCount(const QModelIndex &Parent = {}) const override;
  QVariant data(const QModelIndex &Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  // The rows, columns or order changed: the view asks again.
  void Refresh();
  // A failure while reading a cell (the window takes the error path later,
  // outside painting).
  std::function<void(const QString &Message)> OnFailure;

private:
  TSemViewCore &FCore;
  int FRows = 0;
  int FCols = 1;
};
