#pragma once
// TEditSemForm ("Редактор таблиц"): the modal editor of a small table given
// as parallel columns of texts, one grid column per column record and one
// row per value position. Values are checked by column type when the user
// leaves a cell; a column with a Lookup list is chosen from a list, a column
// that refers to a map layer's objects shows the object's name and can pick
// one on the map; numeric columns are previewed in an area chart; the whole
// grid is copied and pasted as TAB-separated text. There is no Cancel: the
// callers' lists hold every stored value when the dialog closes.

#include <QDialog>

#include <functional>
#include <vector>

class QChartView;
class QAreaSeries;
class QComboBox;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TStringList;
class VGLayer;

class TEditSemForm : public QDialog {
  Q_OBJECT
public:
  struct TColumn {
    TStringList *Data = nullptr;     // the values, edited in place (the caller's)
    TStringList *PrevData = nullptr; // the caller's copy before editing, or none
    TStringList *Lookup = nullptr;   // allowed values, "code=text" lines, or none
    VGLayer *LULayer = nullptr;      // the layer whose objects the column names by id
    QString LUField;                 // carried for the caller
    QString DataType;                // "F", "N", "TIME" or free text
    bool Required = false;
    QString Caption;
  };
  // Lets the user pick an object on the map: true with its layer and id.
  using TGetMapObjHandler = std::function<bool(VGLayer *&Layer, qint64 &ID)>;

  explicit TEditSemForm(QWidget *Parent = nullptr);
  ~TEditSemForm() override;

  void SetColumns(const std::vector<TColumn> &AColumns);
  // The first activation: editors hidden, the grid fitted.
  void FormActivate();
  void FitGrid();
  // Moving to a cell (0-based row and column of the data): false when the
  // cell being left refuses its value.
  bool DataGridSelectCell(int Col, int Row);
  // Stores and checks the cell being edited; true when the grid may leave it.
  bool AcceptEdit();
  void InsertButtonClick();
  void AddButtonClick();
  void DelButtonClick();
  void ClearButtonClick();
  void CopyButtonClick();
  void PasteButtonClick();
  void PickButtonClick();
  // Enter: a new row on the last row, else one row down.
  void ControlKeyPress(int Key);
  // The text a cell shows.
  QString CellText(int Col, int Row) const;

  bool UseSeconds = true;
  TGetMapObjHandler GetMapObj;

  QTableWidget *DataGrid = nullptr;
  QLineEdit *MEdit = nullptr;
  QComboBox *ComboBox = nullptr;
  QPushButton *InsertButton = nullptr;
  QPushButton *AddButton = nullptr;
  QPushButton *DelButton = nullptr;
  QPushButton *ClearButton = nullptr;
  QPushButton *CopyButton = nullptr;
  QPushButton *PasteButton = nullptr;
  QPushButton *Button = nullptr; // "..." inside the editor of a map-layer column
  QChartView *Chart = nullptr;
  QLineSeries *ChartLine = nullptr;
  QStatusBar *StatusBar = nullptr;
  int EditCol = 0;
  int EditRow = 0; // data row + 1 of the cell being edited; 0 for none

protected:
  void closeEvent(QCloseEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  bool IsMapLayerColumn(const TColumn &C) const;
  void ShowColumnChart();
  void ShowObjectData(VGLayer *Layer, qint64 ID);
  // ShowObjectData for the second column's layer and the id in Value.
  void ShowObjectOfCell(const QString &Value);
  void ShowChartPoints(const QList<QPointF> &Points);
  void HideEditors();
  void PlaceEditor();
  void RefreshCells();
  void MoveTo(int Row, int Col, bool Check);

  std::vector<TColumn> Columns;
  bool Activated = false;
  bool SkipCheck = false;
  bool HintHoldsId = false; // the edit's hint holds the object id of the cell
  int CurRow = 0;
  int CurCol = 0;
};

// Shows the editor modally over Columns; Params (may be null) may hold
// "UseSeconds" (default true) and "Status" (the status bar's text). Answers
// false only when every column has PrevData equal to its Data.
bool EditTableColumns(const std::vector<TEditSemForm::TColumn> &Columns, const TStringList *Params,
                      const TEditSemForm::TGetMapObjHandler &GetMapObj);
// The answer of EditTableColumns for columns as they stand.
bool ColumnsChanged(const std::vector<TEditSemForm::TColumn> &Columns);
