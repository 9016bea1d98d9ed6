#pragma once
// TGuideForm ("Справочник"): the modal dialog in which an entry of a
// reference table is picked, added and edited in place: the names on the
// left, the selected entry's columns in the inspector, its data as a grey
// area chart below. What it shows and writes is TGuideCore's; edits go
// straight into the table and stay when the dialog is cancelled.

#include "app/ReferenceBookCore.h"

#include <QDialog>

class QAreaSeries;
class QChartView;
class QLineSeries;
class QPushButton;
class QTableWidget;
class TfrmVTreeView;

class TGuideForm : public QDialog {
  Q_OBJECT
public:
  TGuideForm(TAlphaRender *Render, TMemTable *Sem, qint64 ID, QWidget *Parent = nullptr);
  ~TGuideForm() override;

  // The first activation: the grid's rows, the starting entry selected.
  void FormActivate();
  // Selects the entry of grid row k (1-based entries; 0 is the heading).
  void NamesGridSelectCell(int Row);
  void NamesGridDblClick();
  void btnAddClick();
  void GroupButtonClick();
  // The text the names grid shows in its row k.
  QString NamesGridText(int Row) const;
  void UpdateChart();

  TGuideCore Core;
  // The table dialog over a group (tests replace it).
  TPropTreeCore::TEditColumns EditColumns;

  QTableWidget *NamesGrid = nullptr;
  TfrmVTreeView *Inspector = nullptr;
  QChartView *Chart = nullptr;
  QLineSeries *SeriesLine = nullptr;
  QAreaSeries *Series = nullptr;
  QPushButton *btnAdd = nullptr;

protected:
  void showEvent(QShowEvent *Event) override;

private:
  QWidget *InspectorGetEditControl();
  void EditorExit(QWidget *Editor);
  void FillGrid();
  void RebuildInspector();

  bool Activated = false;
  bool FSelecting = false;
  int FEditLine = -1;
};

// Shows the reference book of Table modally: true, with ID the entry
// double-clicked, when it closed that way; false (ID unchanged) otherwise.
bool SelectFromGuide(TAlphaRender *Render, TMemTable *Table, qint64 &ID);
