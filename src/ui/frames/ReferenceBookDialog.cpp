/*
 * Lets the user pick, add and edit entries of a table, with TGuideCore holding the data and the
 * widgets showing it. Selecting a name closes the open editor, moves Core to that entry, then
 * rebuilds the inspector lines and the chart. An inspector cell gets its editor from
 * InspectorGetEditControl, which notes the line in FEditLine; EditorExit writes the editor's value
 * back to that line. The editor has to close before Core moves on, as the write goes to Core's
 * current entry.
 */
#include "ui/frames/ReferenceBookDialog.h"

#include "core/Errors.h"
#include "core/TreeModel.h"
#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "ui/TreeGrid.h"
#include "ui/frames/FrameTreePropEdit.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// Failures of the dialog's handlers are shown, as the application shows any.
template <class F> void Shown(F &&Body) {
  // An exception ends Body where it is thrown, so the later steps are skipped, and it does not
  // travel on to the caller or to Qt's event loop. Types outside std::exception still go through.
  try {
    Body();
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
}

constexpr TBgr kCaptionColour = 0xEEEEEE;

} // namespace

TGuideForm::TGuideForm(TAlphaRender *Render, TMemTable *Sem, qint64 ID, QWidget *Parent)
    : QDialog(Parent), Core(Render, Sem, ID) {
  setObjectName(QStringLiteral("GuideForm"));
  setWindowTitle(QStringLiteral("Справочник"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  resize(640, 480);

  auto *split = new QSplitter(this);
  split->setObjectName(QStringLiteral("VSplitter"));
  NamesGrid = new QTableWidget(split);
  NamesGrid->setObjectName(QStringLiteral("NamesGrid"));
  NamesGrid->setColumnCount(1);
  NamesGrid->verticalHeader()->hide();
  NamesGrid->verticalHeader()->setMinimumSectionSize(16);
  NamesGrid->verticalHeader()->setDefaultSectionSize(16);
  NamesGrid->horizontalHeader()->setStretchLastSection(true);
  NamesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  NamesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  NamesGrid->setFixedWidth(201);
  split->addWidget(NamesGrid);

  auto *right = new QWidget(split);
  right->setObjectName(QStringLiteral("RightPanel"));
  auto *rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  Inspector = new TfrmVTreeView(right);
  Inspector->setObjectName(QStringLiteral("Inspector"));
  rl->addWidget(Inspector, 1);
  SeriesLine = new QLineSeries;
  Series = new QAreaSeries(SeriesLine);
  Series->setBrush(QColor(Qt::gray));
  Series->setPointLabelsVisible(false);
  auto *chart = new QChart;
  chart->addSeries(Series);
  // The axes are made for the series already in the chart, so this follows addSeries; UpdateChart
  // later sets the ranges of these axes.
  chart->createDefaultAxes();
  chart->legend()->hide();
  Chart = new QChartView(chart, right);
  Chart->setObjectName(QStringLiteral("Chart"));
  Chart->setMinimumHeight(160);
  rl->addWidget(Chart);
  split->addWidget(right);
  split->setStretchFactor(1, 1);

  auto *bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("BottomPanel"));
  auto *bl = new QHBoxLayout(bottom);
  btnAdd = new QPushButton(QStringLiteral("Добавить"), bottom);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  // An auto-default button in a dialog is pressed by Enter, which could add an entry while the
  // user types in an editor.
  btnAdd->setAutoDefault(false);
  bl->addWidget(btnAdd);
  bl->addStretch(1);

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->addWidget(split, 1);
  main->addWidget(bottom);

  // FormCreate
  Inspector->Init();
  Inspector->AdditionalColCnt = 1;
  Inspector->OnGetText = [this](TSubTree *S, int Pos, int Col) {
    return S ? Core.LineText(int(S->GetData(Pos)), Col) : QString();
  };
  Inspector->OnGetEditControl = [this]() -> QWidget * {
    QWidget *w = nullptr;
    Shown([&] { w = InspectorGetEditControl(); });
    return w;
  };
  Inspector->OnEditExit = [this](QWidget *E) { EditorExit(E); };
  Inspector->OnBeforeDraw = [this](int, int Col) {
    if (QPainter *p = Inspector->Canvas()) {
      // The row is filled with the caption colour, value cells over it in white.
      const TBgr c = Col <= 0 ? kCaptionColour : 0xFFFFFF;
      // The low byte is red and the high one blue, so the bytes go to QColor from the lowest up;
      // 0xEEEEEE gives 238 for each.
      p->setBrush(QBrush(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16)), Qt::SolidPattern));
    }
  };
  EditColumns = [](std::vector<TGroupColumn> &Columns, bool UseSeconds) {
    return EditGroupColumns(Columns, UseSeconds, nullptr);
  };
  // Rows of the widget start at 0, entries of Core at 1. A lost current cell reports row -1, which
  // becomes 0 and is turned away by NamesGridSelectCell.
  connect(NamesGrid, &QTableWidget::currentCellChanged, this, [this](int Row, int, int, int) {
    if (!FSelecting)
      NamesGridSelectCell(Row + 1);
  });
  connect(NamesGrid, &QTableWidget::cellDoubleClicked, this, [this] { NamesGridDblClick(); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
}

// Core is a member and is destroyed before the child widgets are, so an editor closed during the
// Inspector's own destruction must not reach EditorExit.
TGuideForm::~TGuideForm() { Inspector->OnEditExit = nullptr; }

void TGuideForm::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  FormActivate();
}

QString TGuideForm::NamesGridText(int Row) const { return Core.GridText(Row); }

void TGuideForm::FillGrid() {
  // Changing the rows can move the current cell, which would start a selection in the middle of
  // the fill; the callers select a row afterwards.
  const QSignalBlocker block(NamesGrid);
  NamesGrid->setHorizontalHeaderLabels({Core.GridText(0)});
  // GridRowCount includes the heading, row 0: a count of 4 gives 3 widget rows, with grid rows 1
  // to 3 in widget rows 0 to 2.
  const int rows = Core.GridRowCount() - 1;
  NamesGrid->setRowCount(rows);
  for (int k = 1; k <= rows; ++k) {
    auto *item = new QTableWidgetItem(Core.GridText(k));
    NamesGrid->setItem(k - 1, 0, item);
  }
}

void TGuideForm::FormActivate() {
  if (Activated)
    return;
  Activated = true;
  FillGrid();
  const int r = Core.FirstGridRow();
  if (r > 0)
    NamesGridSelectCell(r);
}

void TGuideForm::NamesGridSelectCell(int Row) {
  Shown([&] {
    if (Row < 1 || Row > Core.Sem->Count())
      return;
    // The open editor writes into the entry it was opened on.
    Inspector->ForceEditClose();
    Core.SelectGridRow(Row);
    RebuildInspector();
    if (NamesGrid->currentRow() != Row - 1) {
      // setCurrentCell emits currentCellChanged at once; the flag keeps that from entering this
      // method a second time.
      FSelecting = true;
      NamesGrid->setCurrentCell(Row - 1, 0);
      FSelecting = false;
    }
    UpdateChart();
  });
}

void TGuideForm::RebuildInspector() {
  TSubTree *root = Inspector->RootNode();
  const int n = Core.LineCount();
  root->SetCount(0);
  root->SetCount(n);
  // Node q carries line number q, which OnGetText and InspectorGetEditControl read back.
  for (int q = 0; q < n; ++q)
    root->SetData(q, q);
  Inspector->RebuildView();
}

void TGuideForm::NamesGridDblClick() { accept(); }

void TGuideForm::btnAddClick() {
  Shown([&] {
    Inspector->ForceEditClose();
    const int row = Core.AddEntry();
    FillGrid();
    NamesGridSelectCell(row);
  });
}

QWidget *TGuideForm::InspectorGetEditControl() {
  TSubTree *node = nullptr;
  int pos = 0;
  // An editor is made for the value column, 1; null tells the inspector that the cell has none.
  if (Inspector->ActiveCol() != 1 || !Inspector->GetNode(Inspector->ActiveRow(), node, pos) || !node)
    return nullptr;
  // Kept for EditorExit and GroupButtonClick, which are not told the line.
  FEditLine = int(node->GetData(pos));
  const TEditorChoice e = Core.ChooseEditor(FEditLine);
  if (e.Kind == TEditorKind::List) {
    auto *c = new QComboBox(Inspector->PaintBox());
    c->hide();
    c->addItems(e.Items);
    c->setCurrentIndex(e.Selected);
    return c;
  }
  if (e.Kind != TEditorKind::Edit)
    return nullptr;
  auto *ed = new QLineEdit(Inspector->PaintBox());
  ed->hide();
  ed->setText(e.Text);
  ed->setToolTip(e.Text);
  ed->setReadOnly(e.ReadOnly);
  if (e.Button == TButtonAction::Group)
    connect(AddDotsButton(ed, FEditLine + 1), &QToolButton::clicked, this, [this] { GroupButtonClick(); });
  return ed;
}

void TGuideForm::EditorExit(QWidget *Editor) {
  Shown([&] {
    if (auto *c = qobject_cast<QComboBox *>(Editor))
      Core.WriteList(FEditLine, c->currentIndex());
    else if (auto *ed = qobject_cast<QLineEdit *>(Editor))
      Core.WriteEdit(FEditLine, ed->isReadOnly(), ed->text());
  });
}

void TGuideForm::GroupButtonClick() {
  Shown([&] {
    const int line = FEditLine;
    if (!Core.EditGroup(line, EditColumns))
      return;
    // Taken before the close so that the same cell can be opened again below. With the edit made
    // read-only, EditorExit hands WriteEdit that flag along with the outdated text.
    const int row = Inspector->ActiveRow();
    const int col = Inspector->ActiveCol();
    // The open editor still shows the old value; a fresh one is made.
    if (QWidget *open = Inspector->EditControl)
      if (auto *ed = qobject_cast<QLineEdit *>(open))
        ed->setReadOnly(true);
    Inspector->ForceEditClose();
    Inspector->PaintBoxPaint();
    Inspector->SetActiveCell(row, col);
    UpdateChart();
  });
}

void TGuideForm::UpdateChart() {
  std::vector<QPointF> points;
  SeriesLine->clear();
  try {
    Core.ChartPoints(points);
  } catch (...) {
    // The points read before the failure stay on the chart.
    for (const QPointF &p : points)
      SeriesLine->append(p);
    throw;
  }
  // The y range starts as 0 to 1 and can only grow, so zero stays on the chart, while x follows
  // the points. Points (5, 2) and (20, 8) give x from 5 to 20 and y from 0 to 8; a single point at
  // x = 5 gives x from 5 to 6.
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  for (size_t i = 0; i < points.size(); ++i) {
    const QPointF &p = points[i];
    SeriesLine->append(p);
    x0 = i == 0 ? p.x() : std::min(x0, p.x());
    x1 = i == 0 ? p.x() : std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  }
  for (QAbstractAxis *a : Chart->chart()->axes())
    if (auto *v = qobject_cast<QValueAxis *>(a))
      a->orientation() == Qt::Horizontal ? v->setRange(x0, x1 > x0 ? x1 : x0 + 1)
                                         : v->setRange(y0, y1 > y0 ? y1 : y0 + 1);
}

bool SelectFromGuide(TAlphaRender *Render, TMemTable *Table, qint64 &ID) {
  if (!Table)
    return false;
  TGuideForm form(Render, Table, ID);
  if (form.exec() != QDialog::Accepted)
    return false;
  ID = form.Core.ID;
  return true;
}
