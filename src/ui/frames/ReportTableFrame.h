#pragma once
// TfrmTab: a report's table in a read-only grid (TTabTable holds the data).
// A click on a heading sorts by that column, ascending first; a double-click
// in the first column centres the map on the row's object; the context menu
// asks the owner for a bar chart of the current column. A row holding text
// in its first cell alone (a note such as why a total is 0) spans the table.

#include "app/ReportTable.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTableView;
class TTabModel;
class VGLayer;

class TfrmTab : public QWidget {
  Q_OBJECT
public:
  using TPosBackground = std::function<bool(VGLayer *Layer, qint64 ID)>;
  using TShowChart = std::function<void(const TStringList &Table, const QString &Caption, const TStringList &Options)>;

  explicit TfrmTab(QWidget *Parent = nullptr);
  ~TfrmTab() override;

  // Clears ShowChart and reads Table; a failure raises EAssertionFailed.
  bool Init(const TStringList &Table);
  QString AsText() const { return FTable.AsText(); }
  const TTabTable &Table() const { return FTable; }

  TPosBackground HandlerPosBackground;
  TShowChart ShowChart;

  // Handlers.
  void StringGridFixedCellClick(int Col);
  void StringGridDblClick();
  void BuildChart(bool NoZero);

  QTableView *StringGrid = nullptr;
  QMenu *PopupMenu = nullptr;
  QAction *BuildChartItem = nullptr;
  QAction *BuildChartNoZeroItem = nullptr;

  // Bounds of a column's width after fitting it to its texts, in pixels.
  static constexpr int kMinColumnWidth = 60, kMaxColumnWidth = 520;

private:
  // Lets each note row run across the table, the rows' order as now.
  void SpanNotes();
  void FitColumns();
  TTabTable FTable;
  TTabModel *FModel = nullptr;
};
