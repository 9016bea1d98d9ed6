#pragma once
// The attribute-table editor below its widgets: which table columns the grid
// shows (their visibility lives in the table's display widths), the row order,
// the display texts, sorting, finding, the status text and the error path that
// every command of the window shares. The window (or a test) answers the
// dialogs through THooks, so every command runs without a display.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TAlphaRender;
class TMemTable;
class VGLayer;

// The grid's selected range, in grid rows and columns (row 0 is the header,
// column 0 the row numbers).
struct TGridRange {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Multi() const { return Left != Right || Top != Bottom; }
  bool Holds(int Col, int Row) const { return Col >= Left && Col <= Right && Row >= Top && Row <= Bottom; }
};

class TSemViewCore {
public:
  static constexpr int DefColWidth = 60;
  static constexpr int ShownWidth = 80; // a never-set width when shown without FitWidth

  // Dialogs and messages; an empty hook answers Cancel / No / nothing.
  struct THooks {
    std::function<bool(const QString &Caption, const QString &Prompt, QString &Value)> InputQuery;
    std::function<void(const QString &Text)> ErrorBox;
    std::function<void(const QString &Text)> InfoBox;
    std::function<bool(const QString &Text)> Confirm;
    // Chosen column numbers, in column order; empty for Cancel.
    std::function<QList<int>(TMemTable &Table, const QStringList &Params)> SelectFields;
    std::function<bool(QString &Search, QString &Replace)> AskReplace;
    std::function<void(const QString &Text)> ShowInfoText;
    // The new column's name and caption.
    std::function<bool(QString &Name, QString &Caption)> AskNewColumn;
    // One of "N", "F", "C" or "" for the column captioned Caption.
    std::function<bool(const QString &Caption, QString &Type)> AskType;
    // A choice among lines "id=value" (line breaks escaped); Value the id part.
    std::function<bool(const QString &Caption, const QString &Choices, QString &Value)> ChooseLookup;
    // Puts the text on the clipboard / answers the clipboard's text.
    std::function<void(const QString &Text)> SetClipboard;
    std::function<QString()> GetClipboard;
    // The error path's last step: shows the text and closes the window.
    std::function<void(const QString &Text)> CloseWindow;
    // The window builds its grid again after Init.
    std::function<void()> Reinit;
  };

  // Callbacks the opener copies from its own fields before Init.
  std::function<bool(QString &Text, const QString &ColName, VGLayer *Layer)> HandlerOnGetText;
  std::function<QStringList(const QString &Key)> HandlerOnGetList;
  std::function<void(VGLayer *Layer, qint64 ID)> PosBackground;
  std::function<void(VGLayer *Layer)> EraseSelected;
  // The width a never-set column (width 0) takes when it is shown: what its
  // caption and contents need (the window measures them); ShownWidth without.
  std::function<int(int Col)> FitWidth;

  THooks Hooks;

  // Binds the window's state to the layer (the caption, the column list, the
  // identity row order). A table whose offered columns were never given a
  // width (a model just made from a template) shows them all, each fitted.
  // Raises the table's failures.
  void Init(VGLayer *Layer, bool CanStructure, TAlphaRender *Render);
  VGLayer *Layer() const { return FLayer; }
  TMemTable *Table() const;
  TAlphaRender *Render() const { return FRender; }
  bool CanStructure() const { return FCanStructure; }
  QString Caption() const { return FCaption; }

  // ---- columns ----
  // Table columns offered in "Столбцы" (every column but "OBJ" ones), in order.
  const QList<int> &MenuColumns() const { return FMenuCols; }
  bool IsShown(int Col) const { return FColList.contains(Col); }
  const QList<int> &ColList() const { return FColList; }
  int GridColCount() const { return int(FColList.size()) + 1; }
  // The table column of grid column c, 0 for the row numbers or beyond.
  int TableCol(int GridCol) const;
  void ToggleColumn(int Col);
  void ShowAll();
  void HideAll();
  // The width of grid column j+1 as the table keeps it.
  int GridWidth(int J) const;
  // Widths belong to grid positions: Widths[j] is grid column j+1's.
  void WriteWidths(const QList<int> &Widths);

  // ---- rows ----
  int RowCount() const; // the table's rows
  const std::vector<qint32> &Index() const { return FIndex; }
  // Rebuilds the row order in table order when the table's row count moved
  // since it was made, so that no position outside the table is ever read.
  void SyncIndex();
  // The object of grid row r (r >= 1); -1 beyond the row order.
  qint64 RowID(int GridRow) const;
  bool RowSelected(int GridRow) const;
  // The column's display text for the object (the layer's current object is
  // the row's object meanwhile and is put back after).
  QString DisplayText(int Col, qint64 ID) const;
  // The display text's first line, with "..." when it has more.
  static QString FirstLine(const QString &Text);
  QString CellText(int GridRow, int GridCol) const;
  QString HeaderText(int GridCol) const;
  // The caption of table column Col with the unit of its values.
  QString ColumnCaption(int Col) const;
  QString StatusText() const;

  // Header click on grid column c: column 0 puts the selected rows first,
  // others sort by stored value. A multi-line value shows the error box and
  // keeps the order; an unreadable number raises.
  void SortBy(int GridCol);
  // Makes the first row whose stored value equals Text current; false and the
  // box "EntryNF " + Text otherwise.
  bool Find(int GridCol, const QString &Text);

  // The reference editor's entries: an empty one, then (id, value) for every
  // object of the referenced layer with a non-empty referenced field.
  QList<QPair<QString, QString>> ReferenceChoices(int Col) const;
  bool InputCombo(const QString &Key, QString &Value);

  // ---- the current cell and the grid range (kept by the window) ----
  int CurCol = 0;
  int CurRow = 1;
  TGridRange Range;
  bool CurDataColumn() const { return TableCol(CurCol) > 0; }
  qint64 CurID() const { return RowID(CurRow); }

  // ---- selection mode ----
  int SelModeButton = 0; // 0 "=", 1 "ИЛИ", 2 "И"
  int GetSelMode();
  void SetSel(qint64 ID, bool Value, int Mode);

  // ---- error path ----
  // The user's text of a failure: the message alone, no name of code.
  static QString ErrorText(const QString &Message);
  void CloseOnError(const QString &Message);
  // Runs a command unless unbound: the row order is brought up to the table
  // first, and a failure takes the error path.
  void Run(const std::function<void()> &Command);
  // Init again with the same layer, structure menu and map model.
  void ReInit();

private:
  VGLayer *FLayer = nullptr;
  TAlphaRender *FRender = nullptr;
  bool FCanStructure = false;
  QString FCaption;
  QList<int> FMenuCols;
  QList<int> FColList; // sorted
  std::vector<qint32> FIndex;
  void AddShown(int Col);
  // The width a never-set column is shown with.
  int NewWidth(int Col) const;
};

// Reads a number the way the grid's commands do: "." decimal point, blanks
// around; raises "'<text>' is not a valid floating point value" otherwise.
double SemNumber(const QString &Text);
