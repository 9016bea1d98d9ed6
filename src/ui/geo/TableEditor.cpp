/*
 * Edits parallel lists owned by the caller in a modal grid, writing each value back as its cell is
 * left. A cell change runs through MoveTo to DataGridSelectCell, which first has AcceptEdit store
 * and check the old cell, then loads the new one into a line edit or a combo box shared by the
 * whole grid. CurRow and CurCol name the grid's cell, EditRow and EditCol the one the editor
 * holds. Buttons that change rows zero EditRow before another cell is loaded, so that old text
 * cannot land in a shifted row. FitGrid then rebuilds the grid and chart from the lists.
 */
#include "ui/geo/TableEditor.h"

#include "core/ColumnSetText.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "ui/TreeGrid.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// Runs a handler; a failure inside it is shown and the dialog stays open, as
// the modal loop would show it.
template <class F> void Guarded(F &&Body) {
  // Only std::exception is handled here. A result variable set inside Body keeps its starting
  // value on failure, which MoveTo and closeEvent rely on: their Ok stays false.
  try {
    Body();
  } catch (const std::exception &E) {
    Prompt().Message(TPromptKind::Error, FailureText(E));
  }
}

} // namespace

TEditSemForm::TEditSemForm(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("EditSemForm"));
  setWindowTitle(QStringLiteral("Редактор таблиц"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(624, 446);

  DataGrid = new QTableWidget(this);
  DataGrid->setObjectName(QStringLiteral("DataGrid"));
  DataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DataGrid->verticalHeader()->setDefaultSectionSize(21);
  DataGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The grid has already moved when this signal arrives, so MoveTo has to put the current cell
  // back if the old one refuses its value. Qt reports -1 when there is no current cell.
  connect(DataGrid, &QTableWidget::currentCellChanged, this, [this](int Row, int Col, int, int) {
    if (Row < 0 || Col < 0 || (Row == CurRow && Col == CurCol))
      return;
    MoveTo(Row, Col, true);
  });
  // Both editors are children of the viewport, so the rectangle from visualRect can be used as
  // their geometry without conversion.
  MEdit = new QLineEdit(DataGrid->viewport());
  MEdit->setObjectName(QStringLiteral("MEdit"));
  MEdit->hide();
  ComboBox = new QComboBox(DataGrid->viewport());
  ComboBox->setObjectName(QStringLiteral("ComboBox"));
  ComboBox->hide();
  // Enter must be caught in the grid and in both editors, since any of them can hold the focus.
  for (QWidget *W : {static_cast<QWidget *>(DataGrid), static_cast<QWidget *>(MEdit), static_cast<QWidget *>(ComboBox)})
    W->installEventFilter(this);

  auto *RPanel = new QWidget(this);
  RPanel->setObjectName(QStringLiteral("RPanel"));
  RPanel->setFixedWidth(180);
  auto *RLayout = new QVBoxLayout(RPanel);
  // Each button's handler runs inside Guarded, so an exception becomes a message instead of
  // escaping through Qt's signal delivery.
  auto MakeButton = [&](const char *Name, const QString &Text, void (TEditSemForm::*Handler)()) {
    auto *B = new QPushButton(Text, RPanel);
    B->setObjectName(QString::fromLatin1(Name));
    B->setFixedHeight(25);
    connect(B, &QPushButton::clicked, this, [this, Handler] { Guarded([&] { (this->*Handler)(); }); });
    RLayout->addWidget(B);
    return B;
  };
  InsertButton = MakeButton("InsertButton", QStringLiteral("Раздвинуть"), &TEditSemForm::InsertButtonClick);
  AddButton = MakeButton("AddButton", QStringLiteral("Добавить"), &TEditSemForm::AddButtonClick);
  DelButton = MakeButton("DelButton", QStringLiteral("Удалить"), &TEditSemForm::DelButtonClick);
  ClearButton = MakeButton("ClearButton", QStringLiteral("Очистить"), &TEditSemForm::ClearButtonClick);
  CopyButton = MakeButton("CopyButton", QStringLiteral("Копировать"), &TEditSemForm::CopyButtonClick);
  PasteButton = MakeButton("PasteButton", QStringLiteral("Вставить"), &TEditSemForm::PasteButtonClick);
  RLayout->addStretch();
  ChartLine = new QLineSeries;
  auto *Area = new QAreaSeries(ChartLine);
  auto *TheChart = new QChart;
  TheChart->addSeries(Area);
  // The default axes are derived from the series already in the chart, so this has to follow
  // addSeries.
  TheChart->createDefaultAxes();
  TheChart->legend()->hide();
  TheChart->setMargins(QMargins(0, 0, 0, 0));
  // The preview is narrow and each label along X gets an equal share of it: five
  // labels were cut to their first digit, so only the ends of the range are marked.
  for (QAbstractAxis *A : TheChart->axes(Qt::Horizontal))
    if (auto *V = qobject_cast<QValueAxis *>(A)) {
      V->setTickCount(2);
      // Whole values without a trailing ".0", never in exponent form.
      V->setLabelFormat(QStringLiteral("%.10g"));
    }
  Chart = new QChartView(TheChart, RPanel);
  Chart->setObjectName(QStringLiteral("Chart"));
  Chart->setFixedSize(178, 204);
  RLayout->addWidget(Chart);

  auto *Split = new QSplitter(this);
  Split->addWidget(DataGrid);
  Split->addWidget(RPanel);
  // Extra width goes to the grid; the button panel stays at its fixed 180 pixels.
  Split->setStretchFactor(0, 1);
  StatusBar = new QStatusBar(this);
  auto *Main = new QVBoxLayout(this);
  Main->setContentsMargins(0, 0, 0, 0);
  Main->addWidget(Split);
  Main->addWidget(StatusBar);
}

TEditSemForm::~TEditSemForm() = default;

void TEditSemForm::SetColumns(const std::vector<TColumn> &AColumns) {
  // Copies the records but not the lists they point to, so edits reach the caller's lists, which
  // must outlive the editing.
  Columns = AColumns;
  SkipCheck = false;
}

void TEditSemForm::showEvent(QShowEvent *) { FormActivate(); }

void TEditSemForm::FormActivate() {
  // A dialog can receive several show events; only the first one may fit the grid and reset the
  // editors.
  if (Activated)
    return;
  Activated = true;
  HideEditors();
  Guarded([&] { FitGrid(); });
}

// A column may have a layer without geometry; it then counts as an ordinary column and uses its
// Lookup list if it has one.
bool TEditSemForm::IsMapLayerColumn(const TColumn &C) const { return C.LULayer && C.LULayer->HaveGeom(); }

void TEditSemForm::HideEditors() {
  MEdit->hide();
  ComboBox->hide();
}

QString TEditSemForm::CellText(int Col, int Row) const {
  if (Col < 0 || Col >= int(Columns.size()))
    return QString();
  const TColumn &C = Columns[size_t(Col)];
  if (Row >= C.Data->Count())
    return QStringLiteral("<Нет данных>");
  const QString V = C.Data->Get(Row);
  // The list holds the code while the cell shows its text: with the line "2=Sand" the value "2"
  // appears as "Sand". A code missing from Lookup shows as an empty cell.
  if (C.Lookup) {
    const int I = C.Lookup->IndexOfName(V);
    return I >= 0 ? C.Lookup->ValueFromIndex(I) : QString();
  }
  return V;
}

void TEditSemForm::RefreshCells() {
  // Signals stay blocked while cells are filled, so the refresh cannot set off handlers connected
  // to the grid. Existing items are reused and only their text changes.
  const QSignalBlocker Block(DataGrid);
  for (int c = 0; c < DataGrid->columnCount(); ++c)
    for (int r = 0; r < DataGrid->rowCount(); ++r) {
      QTableWidgetItem *Item = DataGrid->item(r, c);
      if (!Item) {
        Item = new QTableWidgetItem;
        DataGrid->setItem(r, c, Item);
      }
      Item->setText(CellText(c, r));
    }
  DataGrid->resizeColumnsToContents();
  // Fitting to contents would make columns of short or empty values too narrow to edit, so each
  // gets at least 80 pixels.
  for (int c = 0; c < DataGrid->columnCount(); ++c)
    DataGrid->setColumnWidth(c, std::max(DataGrid->columnWidth(c), 80));
}

void TEditSemForm::FitGrid() {
  std::vector<TStringList *> Lists;
  for (const TColumn &C : Columns)
    Lists.push_back(C.Data);
  // M serves as the number of data rows. At zero the grid still keeps one row, which shows the
  // no-data text, and is disabled.
  const int M = PadColumns(Lists);
  {
    // Without the block, setCurrentCell would emit currentCellChanged and start MoveTo in the
    // middle of the refit.
    const QSignalBlocker Block(DataGrid);
    DataGrid->setColumnCount(int(Columns.size()));
    QStringList Captions;
    for (const TColumn &C : Columns)
      Captions << C.Caption;
    DataGrid->setHorizontalHeaderLabels(Captions);
    DataGrid->setRowCount(std::max(M, 1));
    // The old position is kept where it still exists: with three rows left, a CurRow of 5 becomes
    // 2. The inner max keeps the upper bound from falling below zero when there are no rows or
    // columns.
    CurRow = std::clamp(CurRow, 0, std::max(M, 1) - 1);
    CurCol = std::clamp(CurCol, 0, std::max(int(Columns.size()), 1) - 1);
    DataGrid->setCurrentCell(CurRow, CurCol);
  }
  RefreshCells();
  DataGrid->setEnabled(M > 0);
  // When the second column refers to a layer, the chart previews the current row's object instead
  // of the numeric columns.
  if (Columns.size() >= 2 && M > 0 && Columns[1].LULayer) {
    ShowObjectOfCell(Columns[1].Data->Get(CurRow));
  } else {
    ShowColumnChart();
  }
  PlaceEditor();
}

void TEditSemForm::PlaceEditor() {
  if (EditRow <= 0)
    return;
  // EditRow is one-based, so the grid row is one less.
  const QRect R = DataGrid->visualRect(DataGrid->model()->index(EditRow - 1, EditCol));
  // isHidden reflects an explicit hide, whereas isVisible would also be false while the dialog
  // itself is not yet shown.
  if (!MEdit->isHidden())
    MEdit->setGeometry(R);
  if (!ComboBox->isHidden())
    ComboBox->setGeometry(R);
}

void TEditSemForm::MoveTo(int Row, int Col, bool Check) {
  // With Check false, SkipCheck makes DataGridSelectCell pass over AcceptEdit. Callers use this
  // after changing rows, when the old edit is already accepted or dropped; the former flag is
  // restored afterwards.
  const bool Saved = SkipCheck;
  if (!Check)
    SkipCheck = true;
  bool Ok = false;
  Guarded([&] { Ok = DataGridSelectCell(Col, Row); });
  SkipCheck = Saved;
  // The current cell is set back without signals, since a refused move would otherwise start
  // another one. CurRow and CurCol change only on success, so the same call either confirms the
  // move or undoes it.
  const QSignalBlocker Block(DataGrid);
  if (Ok) {
    CurRow = Row;
    CurCol = Col;
  }
  DataGrid->setCurrentCell(CurRow, CurCol);
  PlaceEditor();
}

bool TEditSemForm::DataGridSelectCell(int Col, int Row) {
  delete Button;
  Button = nullptr;
  if (!SkipCheck && !AcceptEdit())
    return false;
  // Used where the target has no value to edit: the move is still allowed, but no editor is left
  // open and EditRow says so.
  auto Stop = [this] {
    HideEditors();
    EditRow = 0;
    return true;
  };
  // The object preview follows the row, whichever column is being entered.
  if (Columns.size() >= 2 && Columns[1].LULayer) {
    if (Columns[1].Data->Count() < Row + 1)
      return Stop();
    ShowObjectOfCell(Columns[1].Data->Get(Row));
  }
  if (Col < 0 || Col >= int(Columns.size()))
    return Stop();
  const TColumn &C = Columns[size_t(Col)];
  if (C.Data->Count() < Row + 1)
    return Stop();
  HideEditors();
  const QString V = C.Data->Get(Row);
  HintHoldsId = false;
  // A map-layer column takes the line edit even if it also has a Lookup list, because its value is
  // an object id.
  if (!C.Lookup || IsMapLayerColumn(C)) {
    const QString Mask = EditMaskFor(C.DataType, UseSeconds);
    MEdit->setProperty("EditMask", Mask);
    MEdit->setInputMask(QtInputMask(Mask));
    MEdit->setText(V);
    MEdit->setToolTip(V);
    TMemTable *Sem = C.LULayer ? C.LULayer->Sem() : nullptr;
    int NameCol = 0;
    if (Sem && IsMapLayerColumn(C) && C.DataType == QLatin1String("N")) {
      // The "Name" column is optional, so whatever the search left in LastErr is dropped. Without
      // that column the editor shows the raw id.
      NameCol = Sem->ColID(QStringLiteral("Name"));
      Sem->LastErr.clear();
    }
    if (NameCol > 0) {
      // The line edit shows the name while its tooltip, set above, keeps the id: for the value
      // "15" and an object called "Well", the user sees "Well" and AcceptEdit takes back "15".
      HintHoldsId = true;
      if (!V.isEmpty())
        MEdit->setText(Sem->Get(NameCol, StrToInt64(V), -1));
      Button = new QPushButton(QStringLiteral("..."), MEdit);
      Button->setObjectName(QStringLiteral("PickButton"));
      const int H = std::max(MEdit->height(), 16);
      Button->setGeometry(MEdit->width() - H, 0, H, H);
      connect(Button, &QPushButton::clicked, this, [this] { Guarded([&] { PickButtonClick(); }); });
      Button->show();
    }
    MEdit->show();
    MEdit->setFocus();
  } else {
    ComboBox->clear();
    for (int i = 0; i < C.Lookup->Count(); ++i)
      ComboBox->addItem(C.Lookup->ValueFromIndex(i));
    // An empty value selects nothing rather than the first item.
    ComboBox->setCurrentIndex(V.isEmpty() ? -1 : C.Lookup->IndexOfName(V));
    ComboBox->show();
    ComboBox->setFocus();
  }
  EditCol = Col;
  // Set once the editor is loaded and before PlaceEditor, which does nothing while EditRow is 0.
  EditRow = Row + 1;
  PlaceEditor();
  return true;
}

bool TEditSemForm::AcceptEdit() {
  // With no cell being edited there is nothing to refuse, so the grid may move on.
  if (EditRow <= 0 || EditCol < 0 || EditCol >= int(Columns.size()))
    return true;
  const TColumn &C = Columns[size_t(EditCol)];
  if (EditRow > C.Data->Count())
    return true;
  const int I = EditRow - 1;
  if (!ComboBox->isHidden()) {
    // Items were added in Lookup order, so the combo index leads straight to the code. No
    // selection stores an empty value.
    const int K = ComboBox->currentIndex();
    C.Data->Put(I, K >= 0 && C.Lookup && K < C.Lookup->Count() ? C.Lookup->Names(K) : QString());
  } else if (!MEdit->isHidden()) {
    // An input mask leaves its fixed characters in the text even when nothing was typed; such text
    // is stored as empty.
    QString Text = MEdit->text();
    if (!MEdit->inputMask().isEmpty() && MaskedTextEmpty(Text))
      Text.clear();
    // The hint is the cell's object id only when the cell's selection or a
    // pick put one there; otherwise what was typed is the value.
    if (IsMapLayerColumn(C) && HintHoldsId)
      Text = MEdit->toolTip();
    C.Data->Put(I, Text);
  }
  // The check runs on the value already stored. A refusal keeps the focus in the editor, and the
  // text stays in the list until it is changed.
  const QString V = C.Data->Get(I);
  const TCellCheck Check = CheckCell(C.DataType, C.Required, C.LULayer != nullptr, V);
  const QString Message = CheckMessage(Check);
  if (!Message.isEmpty())
    Prompt().Message(TPromptKind::Error, Message);
  const bool Ok = Check == TCellCheck::Ok;
  if (!Ok) {
    if (!MEdit->isHidden())
      MEdit->setFocus();
    else if (!ComboBox->isHidden())
      ComboBox->setFocus();
  }
  // Done after a refusal too, so the grid and chart match what the list now holds.
  RefreshCells();
  ShowColumnChart();
  return Ok;
}

void TEditSemForm::ShowChartPoints(const QList<QPointF> &Points) {
  ChartLine->clear();
  ChartLine->append(Points);
  QChart *TheChart = Chart->chart();
  if (Points.isEmpty())
    return;
  // Y starts from zero, so the base line is in range: values 5 to 9 give 0 to 9, and -3 to -1 give
  // -3 to 0. A range without extent, such as a single point's X, is widened by 1. With no points
  // the axes keep their former range.
  double X0 = Points.front().x(), X1 = X0, Y0 = 0, Y1 = 0;
  for (const QPointF &P : Points) {
    X0 = std::min(X0, P.x());
    X1 = std::max(X1, P.x());
    Y0 = std::min(Y0, P.y());
    Y1 = std::max(Y1, P.y());
  }
  const auto Axes = TheChart->axes();
  for (QAbstractAxis *A : Axes)
    if (auto *V = qobject_cast<QValueAxis *>(A))
      (A->orientation() == Qt::Horizontal) ? V->setRange(X0, X1 > X0 ? X1 : X0 + 1) : V->setRange(Y0, Y1 > Y0 ? Y1 : Y0 + 1);
}

void TEditSemForm::ShowColumnChart() {
  std::vector<TChartColumn> Chart_;
  for (const TColumn &C : Columns)
    Chart_.push_back({C.Data, C.DataType, C.LULayer != nullptr});
  // The stable sort below leaves rows with equal X in their original order.
  QList<QPointF> Points = ColumnChartPoints(Chart_);
  // The area series keeps its X values in ascending order.
  std::stable_sort(Points.begin(), Points.end(), [](const QPointF &A, const QPointF &B) { return A.x() < B.x(); });
  ShowChartPoints(Points);
}

void TEditSemForm::ShowObjectData(VGLayer *Layer, qint64 ID) {
  QList<QPointF> Points;
  // A missing layer, table or "Data" column leaves Points empty, which clears the chart.
  if (TMemTable *Sem = Layer ? Layer->Sem() : nullptr) {
    const int Col = Sem->ColID(QStringLiteral("Data"));
    Sem->LastErr.clear();
    if (Col > 0)
      Points = ObjectDataPoints(Sem->Get(Col, ID, -1));
  }
  ShowChartPoints(Points);
}

void TEditSemForm::ShowObjectOfCell(const QString &Value) {
  // A cell that holds no id (a typed text) shows no object.
  qint64 ID = 0;
  // Both callers make sure a second column exists before coming here, as Columns[1] requires.
  if (TryStrToInt64(Value, ID))
    ShowObjectData(Columns[1].LULayer, ID);
}

void TEditSemForm::AddButtonClick() {
  // The open edit is accepted first; a refused value cancels the whole action.
  if (!AcceptEdit())
    return;
  for (const TColumn &C : Columns)
    C.Data->Add(QString());
  // The grid must be refitted before the move, because rowCount has to include the new row: three
  // rows become four and row 3 is selected.
  FitGrid();
  EditRow = 0;
  MoveTo(DataGrid->rowCount() - 1, CurCol, false);
}

void TEditSemForm::InsertButtonClick() {
  if (!AcceptEdit())
    return;
  HideEditors();
  EditRow = 0;
  // A blank row opens above the current one. For a list shorter than CurRow the position is cut to
  // its end.
  for (const TColumn &C : Columns)
    C.Data->Insert(std::min(CurRow, C.Data->Count()), QString());
  FitGrid();
  MoveTo(CurRow, CurCol, false);
}

void TEditSemForm::DelButtonClick() {
  // The open edit is dropped, not accepted, since its row is about to go.
  HideEditors();
  EditRow = 0;
  for (const TColumn &C : Columns)
    if (CurRow < C.Data->Count())
      C.Data->Delete(CurRow);
  // Selection moves to the row above: deleting row 2 selects row 1, and deleting row 0 stays at 0.
  if (CurRow > 0)
    --CurRow;
  FitGrid();
  MoveTo(CurRow, CurCol, false);
}

void TEditSemForm::ClearButtonClick() {
  HideEditors();
  EditRow = 0;
  for (const TColumn &C : Columns)
    if (CurRow < C.Data->Count())
      C.Data->Clear();
  // With the lists empty, the move below finds no value at row 0 and ends with both editors
  // hidden.
  CurRow = 0;
  FitGrid();
  MoveTo(CurRow, CurCol, false);
}

void TEditSemForm::CopyButtonClick() {
  // Takes the stored values, not the displayed ones, so Lookup columns are copied as codes. Text
  // in an editor that has not been accepted yet is not included.
  std::vector<const TStringList *> Lists;
  for (const TColumn &C : Columns)
    Lists.push_back(C.Data);
  QGuiApplication::clipboard()->setText(ColumnsText(Lists));
}

void TEditSemForm::PasteButtonClick() {
  std::vector<QStringList> Pasted;
  // The text is parsed before anything is asked or cleared, so a wrong column count leaves the
  // lists as they were.
  if (!ReadPastedColumns(QGuiApplication::clipboard()->text(), int(Columns.size()), Pasted)) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Неверное количество столбцов в данных"));
    return;
  }
  if (Prompt().Ask(QStringLiteral("Имеющаяся информация будет потеряна. Продолжить?"), TButtons::YesNo) !=
      TAnswer::Yes)
    return;
  // The editor is closed before the lists are refilled; otherwise the next AcceptEdit would write
  // its old text over a pasted value.
  HideEditors();
  EditRow = 0;
  for (size_t c = 0; c < Columns.size(); ++c) {
    Columns[c].Data->Clear();
    for (const QString &V : Pasted[c])
      Columns[c].Data->Add(V);
  }
  FitGrid();
}

void TEditSemForm::PickButtonClick() {
  if (!GetMapObj || EditCol < 0 || EditCol >= int(Columns.size()))
    return;
  VGLayer *Layer = nullptr;
  qint64 ID = 0;
  if (!GetMapObj(Layer, ID))
    return;
  const TColumn &C = Columns[size_t(EditCol)];
  // Ids mean something only within their own layer, so an object from another layer is refused and
  // the cell keeps its value.
  if (Layer != C.LULayer) {
    Prompt().Message(TPromptKind::Error,
                     QStringLiteral("Ожидался объект из слоя ") + (C.LULayer ? C.LULayer->Caption : QString()));
    return;
  }
  // Only the editor changes here. The id reaches the list when AcceptEdit reads the tooltip on
  // leaving the cell.
  MEdit->setToolTip(QString::number(ID));
  HintHoldsId = true;
  TMemTable *Sem = C.LULayer->Sem();
  const int NameCol = Sem->ColID(QStringLiteral("Name"));
  Sem->LastErr.clear();
  MEdit->setText(NameCol > 0 ? Sem->Get(NameCol, ID, -1) : QString::number(ID));
}

void TEditSemForm::ControlKeyPress(int Key) {
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
    return;
  // Both branches pass through AcceptEdit, so a refused value keeps Enter from leaving the cell.
  if (CurRow >= DataGrid->rowCount() - 1)
    AddButtonClick();
  else
    MoveTo(CurRow + 1, CurCol, true);
}

bool TEditSemForm::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent *>(Event)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      Guarded([&] { ControlKeyPress(Key); });
      // Consuming the key keeps it from QDialog, which would otherwise press its default button on
      // Enter.
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TEditSemForm::closeEvent(QCloseEvent *Event) {
  // Ok stays false if AcceptEdit throws, so both a refused value and a failure keep the window
  // open.
  bool Ok = false;
  Guarded([&] { Ok = AcceptEdit(); });
  if (Ok)
    Event->accept();
  else
    Event->ignore();
}

bool ColumnsChanged(const std::vector<TEditSemForm::TColumn> &Columns) {
  // A column without PrevData has nothing to compare with and counts as changed; an empty set of
  // columns counts as unchanged.
  for (const TEditSemForm::TColumn &C : Columns)
    if (!C.PrevData || C.PrevData->Text() != C.Data->Text())
      return true;
  return false;
}

bool EditTableColumns(const std::vector<TEditSemForm::TColumn> &Columns, const TStringList *Params,
                      const TEditSemForm::TGetMapObjHandler &GetMapObj) {
  TEditSemForm Dialog;
  Dialog.GetMapObj = GetMapObj;
  if (Params) {
    Dialog.UseSeconds = StrToBoolDefault(Params->Values(QStringLiteral("UseSeconds")), true);
    Dialog.StatusBar->showMessage(Params->Values(QStringLiteral("Status")));
  }
  // Columns must be set before exec, because showing the dialog fits the grid to them.
  Dialog.SetColumns(Columns);
  Dialog.exec();
  // The answer comes from the lists, not from the dialog's result code.
  return ColumnsChanged(Columns);
}
