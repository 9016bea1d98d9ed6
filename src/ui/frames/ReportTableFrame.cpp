/*
 * Shows a text table in a grid, sorts it by a clicked heading, and passes a double-clicked row or
 * a column's chart data to handlers set from outside. FTable holds the data and TTabModel reads it
 * there without a copy, so after a change of the table the model has to be reset and the note
 * spans set again; Init and the heading click both do this. Init also clears ShowChart, so the
 * chart handler has to be set after it.
 */
#include "ui/frames/ReportTableFrame.h"

#include "core/Prompt.h"
#include "geo/VectorLayer.h"
#include "core/Object.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// Read-only access to a table held by reference: the table must be alive whenever the view asks
// the model for something.
class TTabModel : public QAbstractTableModel {
public:
  TTabModel(const TTabTable &Table, QObject *Parent) : QAbstractTableModel(Parent), FTable(Table) {}
  int rowCount(const QModelIndex &Parent) const override { return Parent.isValid() ? 0 : FTable.RowCount(); }
  int columnCount(const QModelIndex &Parent) const override { return Parent.isValid() ? 0 : FTable.ColumnCount(); }
  QVariant data(const QModelIndex &Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid())
      return QVariant();
    return FTable.Cell(Index.row(), Index.column());
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section >= FTable.ColumnCount())
      return QVariant();
    return FTable.Heading(Section);
  }
  // Nothing changes between the two calls; they make the view drop what it knows and read sizes
  // and cells again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

private:
  const TTabTable &FTable;
};

TfrmTab::TfrmTab(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmTab"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid = new QTableView(this);
  StringGrid->setObjectName(QStringLiteral("StringGrid"));
  FModel = new TTabModel(FTable, this);
  StringGrid->setModel(FModel);
  StringGrid->verticalHeader()->hide();
  StringGrid->horizontalHeader()->setDefaultSectionSize(120);
  StringGrid->horizontalHeader()->setSectionsClickable(true);
  StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid->setWordWrap(true);
  layout->addWidget(StringGrid);

  PopupMenu = new QMenu(this);
  BuildChartItem = PopupMenu->addAction(QStringLiteral("График по данным столбца"));
  BuildChartNoZeroItem = PopupMenu->addAction(QStringLiteral("График по данным столбца (без нулей)"));
  connect(BuildChartItem, &QAction::triggered, this, [this] { BuildChart(false); });
  connect(BuildChartNoZeroItem, &QAction::triggered, this, [this] { BuildChart(true); });
  StringGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &P) { PopupMenu->popup(StringGrid->viewport()->mapToGlobal(P)); });
  connect(StringGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int Col) { StringGridFixedCellClick(Col); });
  connect(StringGrid, &QTableView::doubleClicked, this, [this] { StringGridDblClick(); });
}

TfrmTab::~TfrmTab() = default;

bool TfrmTab::Init(const TStringList &Table) {
  ShowChart = nullptr;
  FModel->Reset();
  FTable.Init(Table);
  FModel->Reset();
  FitColumns();
  SpanNotes();
  return true;
}

void TfrmTab::SpanNotes() {
  StringGrid->clearSpans();
  const int cols = FTable.ColumnCount();
  if (cols < 2)
    return;
  for (int r = 0; r < FTable.RowCount(); ++r) {
    // A note is a row with text in its first cell and nothing in the others: "abc", "", "" is
    // spread over 3 columns, while "abc", "", "5" is left alone.
    bool note = !FTable.Cell(r, 0).isEmpty();
    for (int c = 1; c < cols && note; ++c)
      note = FTable.Cell(r, c).isEmpty();
    if (note)
      StringGrid->setSpan(r, 0, 1, cols);
  }
}

void TfrmTab::FitColumns() {
  // Each column as wide as its heading and the longest of its first rows, so
  // that a message reads whole; a very long text keeps to a third of a wide
  // screen and wraps.
  QHeaderView *h = StringGrid->horizontalHeader();
  h->setResizeContentsPrecision(200);
  StringGrid->resizeColumnsToContents();
  // 8 pixels are added to the measured width before the limits apply: 120 becomes 128 if that lies
  // between them.
  for (int c = 0; c < h->count(); ++c)
    h->resizeSection(c, std::clamp(h->sectionSize(c) + 8, kMinColumnWidth, kMaxColumnWidth));
}

void TfrmTab::StringGridFixedCellClick(int Col) {
  try {
    FTable.SortBy(Col);
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, QString::fromUtf8(e.what()));
  }
  // Runs after a failed sort too, so the view shows whatever order the table then has. Spans
  // belong to row positions and would otherwise stay where the notes used to be.
  FModel->Reset();
  SpanNotes();
}

void TfrmTab::StringGridDblClick() {
  const QModelIndex cur = StringGrid->currentIndex();
  // The first column is the one that leads to an object; in a note row a click on the span counts
  // as column 0.
  if (!cur.isValid() || cur.column() != 0 || !HandlerPosBackground)
    return;
  qint64 key = 0, id = 0;
  if (!FTable.RowReference(cur.row(), key, id))
    return;
  // The key names a layer only while that layer lives.
  if (VGLayer *layer = ObjectByHandleAs<VGLayer>(quint64(key)))
    HandlerPosBackground(layer, id);
}

void TfrmTab::BuildChart(bool NoZero) {
  if (!ShowChart)
    return;
  TStringList chart, options;
  QString caption;
  // With no current cell the column is -1, and the first column is charted instead.
  const int col = std::max(0, StringGrid->currentIndex().column());
  if (FTable.ColumnCount() > 0 && FTable.ChartTable(col, NoZero, chart, caption, options))
    ShowChart(chart, caption, options);
}
