#pragma once
// TfrmVTreeView: the owner-drawn tree grid. It shows a TSubTree as rows of
// equal height (2 x the font's point size) with indentation, expand signs,
// optional check signs, the tree column and further columns split by
// draggable borders, and places the owner's in-place editor over the active
// cell. It keeps no texts: every cell is asked from the owner through the
// callbacks, so a tree of every object of a layer costs nothing until shown.
// All rows are painted into one off-screen image, copied to the screen at once.
//
// The owner: creates the frame, calls Init, sets AdditionalColCnt or
// OnGetColCnt and its callbacks, fills RootNode() and calls RebuildView when
// the tree's shape changes (RemoveSubTree on any node rebuilds by itself).
// The view and the active cell are lost at each rebuild.
//
// Ownership: the frame owns the root node, the image and the editors the owner
// hands it through OnGetEditControl (freed one replacement later, so an editor
// is never freed inside its own event). User-interface thread only.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QScrollBar;
class TSubTree;

class TfrmVTreeView : public QWidget {
  Q_OBJECT
public:
  struct TViewRow {
    TSubTree *Node; // null: the fixed header row
    int Pos;
  };

  using TGetText = std::function<QString(TSubTree *SubTree, int Pos, int Col)>;
  using TCustomDraw = std::function<bool(TSubTree *SubTree, int Pos, int Col, const QRect &Rect)>;
  using TBeforeDraw = std::function<void(int Line, int Col)>;
  using TGetColCnt = std::function<int(TSubTree *SubTree, int Pos)>;
  using TGetEditControl = std::function<QWidget *()>;
  using TNodeEvent = std::function<void(TSubTree *SubTree, int Pos)>;
  using TGetHint = std::function<QString(TSubTree *SubTree, int Pos)>;
  using TSelectRect = std::function<void(QRect &Rect, Qt::MouseButton Button, Qt::KeyboardModifiers Shift)>;
  using TEditEvent = std::function<void(QWidget *Editor)>;

  explicit TfrmVTreeView(QWidget *Parent = nullptr);
  ~TfrmVTreeView() override;

  // Makes the root, the image, no rows, no borders, no callbacks, no active
  // cell, no selection, no fixed row. Called once by the owner.
  void Init();
  // Frees the image, rows, editors and root; later calls then do nothing.
  void Free();
  // Rows from the tree; drops the editor and the active cell; repaints.
  void RebuildView();
  // Makes a cell active, its editor shown; false (cell kept) when a
  // must-not-be-empty editor is empty.
  bool SetActiveCell(int Line, int Col);
  // Ends in-place editing, keeping the active cell; false as SetActiveCell.
  bool ForceEditClose();
  // Keys for the owner's editors: Enter, Down, Up, Escape, Backspace.
  void KeyDownHandler(int Key, Qt::KeyboardModifiers Shift);
  bool GetNode(int Line, TSubTree *&SubTree, int &TreePos) const;
  int ViewPos(const TSubTree *SubTree, int Row) const;
  // Expands the node and its ancestors; true when any was collapsed. The
  // caller rebuilds the view.
  bool ExpandAll(TSubTree *SubTree);
  QString GetExpState() const;
  void SetFixedRow(bool Val);
  QFont &Font() { return FFont; }

  int ActiveRow() const { return FActiveRow; }
  int ActiveCol() const { return FActiveCol; }
  int FirstRow() const;
  void SetFirstRow(int Value);
  TSubTree *RootNode() const { return Root.get(); }
  // The painter of the image while a paint runs (for the owner's callbacks), else null.
  QPainter *Canvas() const { return FCanvas; }

  // Row height in pixels and the step of one tree level (the font's points).
  int FontStep() const;
  int RowHeight() const { return 2 * FontStep(); }
  // The row of View under a point of the paint box.
  int MouseRow(int Y) const;
  const std::vector<TViewRow> &View() const { return FView; }
  const std::vector<int> &SplitPos() const { return FSplitPos; }
  // Makes borders until there are N of them (equal parts of what lies right
  // of the last one).
  void EnsureBorders(int N);
  // Puts border Index (made when missing) at Pos pixels, kept between its
  // neighbours and inside the paint box; repaints.
  void SetBorder(int Index, int Pos);
  // Number of columns after the tree column of a row.
  int ColCnt(TSubTree *SubTree, int Pos) const;
  QWidget *PaintBox() const;
  QScrollBar *ScrollBar() const { return FScrollBar; }
  // The off-screen image as the last paint left it.
  const QImage &Bitmap() const { return FBitmap; }
  // Paints the rows into the image and shows it.
  void PaintBoxPaint();

  // Mouse handling of the paint box, in its coordinates.
  void PaintBoxMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void PaintBoxMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  void PaintBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void PaintBoxMouseLeave();
  // Toggles the child of the row under the point (the frame's double-click).
  void ToggleRowAt(int Y);
  bool Resizing() const { return ResizeMode; }

  int AdditionalColCnt = 0;
  QWidget *EditControl = nullptr;
  TGetHint OnGetHint;
  TGetText OnGetText;
  TNodeEvent OnNodeChecked;
  TGetColCnt OnGetColCnt;
  TGetEditControl OnGetEditControl;
  TBeforeDraw OnBeforeDraw;
  TCustomDraw OnCustomDraw;
  TSelectRect OnSelectRect;
  // The editor is being taken down: the owner stores its value here.
  TEditEvent OnEditExit;
  // A double-click on the paint box; without it the row's child is toggled.
  std::function<void()> OnPaintBoxDblClick;
  // The user has dragged border Index to Pos pixels (called when the drag ends).
  std::function<void(int Index, int Pos)> OnBorderMoved;

protected:
  void resizeEvent(QResizeEvent *Event) override;

private:
  class TPaintBox;

  void LayoutParts();
  // The rows into the image, without asking the screen for a paint (the
  // paint box's own paint event calls it).
  void DrawBitmap();
  void AddRows(TSubTree *Node);
  // Hides the editor (its value stored through OnEditExit) and keeps it to be
  // freed at the next replacement; false when it must not be left empty.
  bool DropEditor(bool Check);
  void PlaceEditor();
  void PaintRow(QPainter &P, int Line, int ScreenRow);
  void UpdateScrollBar();
  int RowLevel(const TViewRow &R) const;

  QImage FBitmap;
  QPainter *FCanvas = nullptr;
  QFont FFont;
  int FActiveRow = -1;
  int FActiveCol = -1;
  QWidget *EraseControl = nullptr;
  bool ResizeMode = false;
  int ResizePos = -1;
  std::unique_ptr<TSubTree> Root;
  std::vector<TViewRow> FView;
  std::vector<int> FSplitPos;
  bool FixedRow = false;
  bool FSelecting = false;
  QPoint FSelStart;
  QPoint FSelEnd;
  bool FInited = false;
  TPaintBox *FPaintBox = nullptr;
  QScrollBar *FScrollBar = nullptr;
};

// True when the text of a masked editor has no letter or digit left.
bool MaskedTextEmpty(const QString &Text);
