/*
 * Flattens the visible part of a tree into a list of rows, FView, then paints, scrolls, hit-tests
 * and edits by index into that list. RebuildView fills it, so a change in the tree's shape must be
 * followed by a rebuild before those indices are used again. Mouse events reach the frame through
 * the inner paint box, whose paint event redraws the whole image with DrawBitmap before copying
 * it. Column borders are shared by all rows and made on demand. Init must run first: until Root
 * exists, rebuilding, painting and cell changes return at once.
 */
#include "ui/TreeGrid.h"

#include "core/Errors.h"
#include "core/TreeModel.h"
#include "core/Prompt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr int kScrollBarWidth = 16; // pixels, at the frame's right
constexpr int kTextGap = 4;         // pixels between a cell's text and a column border
constexpr int kBorderGrip = 2;      // pixels either side of a border that start a drag
constexpr int kBorderGap = 20;      // pixels a dragged border keeps from its neighbours and the edges

// The tag of an editor (its "Tag" property): 1 marks a masked field that must not be left empty.
int EditorTag(const QWidget *W) { return W ? W->property("Tag").toInt() : 0; }

} // namespace

// Punctuation and blanks of a mask do not count as content: "__.__" and an empty string give true,
// while "1_.__" gives false at the 1. A mask with a fixed letter in its text would never count as
// empty.
bool MaskedTextEmpty(const QString &Text) {
  for (QChar C : Text)
    if (C.isLetterOrNumber())
      return false;
  return true;
}

class TfrmVTreeView::TPaintBox : public QWidget {
public:
  // Mouse tracking delivers moves with no button held; without it the hints and the resize cursor
  // over a border would not follow the pointer.
  explicit TPaintBox(TfrmVTreeView *Frame) : QWidget(Frame), F(Frame) { setMouseTracking(true); }

protected:
  void paintEvent(QPaintEvent *) override {
    // Redrawing here as well as in PaintBoxPaint lets a plain update(), such as the scroll bar's
    // handler sends, show the new rows.
    F->DrawBitmap();
    QPainter P(this);
    P.drawImage(0, 0, F->FBitmap);
  }
  void mousePressEvent(QMouseEvent *E) override {
    F->PaintBoxMouseDown(E->button(), E->modifiers(), E->position().toPoint().x(), E->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent *E) override {
    F->PaintBoxMouseMove(E->modifiers(), E->position().toPoint().x(), E->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent *E) override {
    F->PaintBoxMouseUp(E->button(), E->modifiers(), E->position().toPoint().x(), E->position().toPoint().y());
  }
  // Qt's default handler would forward the second press to mousePressEvent; with this override it
  // does not reach PaintBoxMouseDown.
  void mouseDoubleClickEvent(QMouseEvent *E) override {
    if (F->OnPaintBoxDblClick)
      F->OnPaintBoxDblClick();
    else
      F->ToggleRowAt(E->position().toPoint().y());
  }
  void leaveEvent(QEvent *) override { F->PaintBoxMouseLeave(); }

private:
  TfrmVTreeView *F;
};

TfrmVTreeView::TfrmVTreeView(QWidget *Parent) : QWidget(Parent) {
  FPaintBox = new TPaintBox(this);
  FScrollBar = new QScrollBar(Qt::Vertical, this);
  FScrollBar->setPageStep(1);
  FScrollBar->hide();
  // The editor is a child widget and does not move with the painted rows, so every change of the
  // scroll position has to place it again.
  connect(FScrollBar, &QScrollBar::valueChanged, this, [this] {
    PlaceEditor();
    FPaintBox->update();
  });
  FFont = QFont(QStringLiteral("Tahoma"), 8);
  resize(320, 240);
}

TfrmVTreeView::~TfrmVTreeView() { Free(); }

QWidget *TfrmVTreeView::PaintBox() const { return FPaintBox; }

void TfrmVTreeView::resizeEvent(QResizeEvent *) { LayoutParts(); }

void TfrmVTreeView::LayoutParts() {
  // A hidden widget gets its resize event only when shown, so this runs from
  // every place that needs the sizes too.
  // The paint box keeps the scroll bar's strip free whether the bar shows or
  // not, so column borders do not move when rows come and go.
  FPaintBox->setGeometry(0, 0, std::max(0, width() - kScrollBarWidth), height());
  FScrollBar->setGeometry(width() - kScrollBarWidth, 0, kScrollBarWidth, height());
}

// The callbacks cleared here must be assigned after Init, or they are lost. The tree's OnChange is
// tied to RebuildView, so a change the tree reports needs no call from the owner.
void TfrmVTreeView::Init() {
  Root = std::make_unique<TSubTree>();
  Root->OnChange = [this] { RebuildView(); };
  LayoutParts();
  // A QImage with a zero side is null and cannot be painted on, hence at least one pixel each way.
  FBitmap = QImage(std::max(1, FPaintBox->width()), std::max(1, FPaintBox->height()), QImage::Format_RGB32);
  FView.clear();
  FSplitPos.clear();
  OnGetHint = nullptr;
  OnGetText = nullptr;
  OnNodeChecked = nullptr;
  OnGetColCnt = nullptr;
  OnGetEditControl = nullptr;
  OnBeforeDraw = nullptr;
  OnCustomDraw = nullptr;
  OnSelectRect = nullptr;
  OnEditExit = nullptr;
  OnPaintBoxDblClick = nullptr;
  AdditionalColCnt = 0;
  FActiveRow = -1;
  FActiveCol = -1;
  FSelecting = false;
  FixedRow = false;
  FInited = true;
}

// FInited makes a second call harmless, as when the owner calls Free and the destructor follows.
// OnEditExit is not called here, so an owner that wants the open editor's value must call
// ForceEditClose first.
void TfrmVTreeView::Free() {
  if (!FInited)
    return;
  FInited = false;
  delete EraseControl;
  EraseControl = nullptr;
  delete EditControl;
  EditControl = nullptr;
  FView.clear();
  FSplitPos.clear();
  FBitmap = QImage();
  // reset() nulls Root before it destroys the tree, so a RebuildView triggered during the teardown
  // would return at once.
  Root.reset();
}

// pointSize() is -1 for a font sized in pixels. The fallback of 8 keeps the step positive, which
// the divisions in MouseRow and UpdateScrollBar rely on.
int TfrmVTreeView::FontStep() const {
  const int S = FFont.pointSize();
  return S > 0 ? S : 8;
}

int TfrmVTreeView::FirstRow() const { return FScrollBar->value(); }

// setValue clamps to the maximum, so the maximum is raised first. The next DrawBitmap computes it
// anew and may pull the position back.
void TfrmVTreeView::SetFirstRow(int Value) {
  if (Value > FScrollBar->maximum())
    FScrollBar->setMaximum(Value);
  FScrollBar->setValue(Value);
}

// The two integer divisions equal one by the row height. With a step of 8, Y = 35 gives 35 / 8 =
// 4, then 4 / 2 = 2: the third row on screen.
int TfrmVTreeView::MouseRow(int Y) const { return FirstRow() + (Y / FontStep()) / 2; }

int TfrmVTreeView::ColCnt(TSubTree *SubTree, int Pos) const {
  return OnGetColCnt ? OnGetColCnt(SubTree, Pos) : AdditionalColCnt;
}

// Existing borders keep their places. In a paint box 304 wide with none yet, N = 2 gives parts of
// 304 / 3 = 101 and borders at 101 and 202; N = 3 later adds one at 202 + 102 / 2 = 253.
void TfrmVTreeView::EnsureBorders(int N) {
  const int Have = int(FSplitPos.size());
  if (N <= Have)
    return;
  LayoutParts();
  const int Missing = N - Have;
  const int Last = Have > 0 ? FSplitPos.back() : 0;
  const int Part = (FPaintBox->width() - Last) / (Missing + 1);
  for (int k = 1; k <= Missing; ++k)
    FSplitPos.push_back(Last + k * Part);
}

void TfrmVTreeView::SetBorder(int Index, int Pos) {
  if (Index < 0)
    return;
  EnsureBorders(Index + 1);
  // With borders at 101 and 202, moving border 0 to 300 stops at 202 - 20 = 182. When the room is
  // too narrow for both gaps, lo wins, because max is applied last.
  const int lo = Index > 0 ? FSplitPos[size_t(Index - 1)] + kBorderGap : kBorderGap;
  const int hi = Index + 1 < int(FSplitPos.size()) ? FSplitPos[size_t(Index + 1)] - kBorderGap
                                                   : FPaintBox->width() - kBorderGap;
  FSplitPos[size_t(Index)] = std::max(lo, std::min(Pos, hi));
  PlaceEditor();
  PaintBoxPaint();
}

// Depth first, so a child's rows directly follow the row that owns it. An invisible position is
// skipped together with its whole subtree, even when that is expanded.
void TfrmVTreeView::AddRows(TSubTree *Node) {
  const int N = Node->DisplayCount();
  for (int i = 0; i < N; ++i) {
    if (!Node->GetVisible(i))
      continue;
    FView.push_back({Node, i});
    TSubTree *Sub = Node->GeTSubTree(i);
    if (Sub && Sub->Expanded)
      AddRows(Sub);
  }
}

void TfrmVTreeView::RebuildView() {
  if (!Root)
    return;
  FView.clear();
  // Total() plus two is the upper bound for the rows, the header included; exceeding it means the
  // walk and the tree's own count disagree.
  const size_t Space = size_t(Root->Total()) + 2;
  FView.reserve(Space);
  if (FixedRow)
    FView.push_back({nullptr, 0});
  AddRows(Root.get());
  if (FView.size() > Space)
    RV_ASSERT_FAIL(QStringLiteral("Выход за перделы TfrmVTreeView"));
  DropEditor(false);
  // Reset only after DropEditor, so that OnEditExit can still read the old row and column numbers,
  // though FView already holds the new rows.
  FActiveRow = -1;
  FActiveCol = -1;
  PaintBoxPaint();
}

// Editors retire in two steps: the one retired earlier is freed and the current one takes its
// place in EraseControl. With editors A, B and C opened in turn, opening B hides A, and opening C
// frees A and hides B. RebuildView passes Check = false, since a rebuild cannot be refused.
bool TfrmVTreeView::DropEditor(bool Check) {
  if (Check && EditControl && EditorTag(EditControl) == 1) {
    auto *E = qobject_cast<QLineEdit *>(EditControl);
    if (E && MaskedTextEmpty(E->text())) {
      Prompt().Message(TPromptKind::Error, QStringLiteral("Пустое значение недопустимо"));
      return false;
    }
  }
  delete EraseControl;
  EraseControl = nullptr;
  if (EditControl) {
    QWidget *Old = EditControl;
    // Cleared before hide() and OnEditExit, so that a call they make back into the frame finds no
    // current editor and does not retire this one twice.
    EditControl = nullptr;
    Old->hide();
    if (OnEditExit)
      OnEditExit(Old);
    EraseControl = Old;
  }
  return true;
}

bool TfrmVTreeView::SetActiveCell(int Line, int Col) {
  if (!Root)
    return false;
  if (!DropEditor(true))
    return false;
  // The header row cannot be active while other rows exist. The clamp runs after DropEditor
  // because OnEditExit may have changed the view.
  const int MinLine = FixedRow && FView.size() > 1 ? 1 : 0;
  Line = std::clamp(Line, MinLine, std::max(MinLine, int(FView.size()) - 1));
  FActiveRow = Line;
  FActiveCol = Col;
  // The active cell is already set, so the owner can read ActiveRow and ActiveCol to choose an
  // editor. A null result leaves the cell active without one.
  if (OnGetEditControl) {
    EditControl = OnGetEditControl();
    if (EditControl) {
      EditControl->setParent(FPaintBox);
      PlaceEditor();
      EditControl->show();
      EditControl->setFocus();
    }
  }
  PaintBoxPaint();
  return true;
}

bool TfrmVTreeView::ForceEditClose() {
  if (!Root)
    return false;
  if (!DropEditor(true))
    return false;
  PaintBoxPaint();
  return true;
}

void TfrmVTreeView::KeyDownHandler(int Key, Qt::KeyboardModifiers) {
  switch (Key) {
  case Qt::Key_Backspace:
    // An editable line edit handles Backspace itself; only a read-only one is cleared here. A null
    // EditControl fails both casts and nothing happens.
    if (auto *C = qobject_cast<QComboBox *>(EditControl))
      C->setCurrentIndex(-1);
    else if (auto *E = qobject_cast<QLineEdit *>(EditControl); E && E->isReadOnly())
      E->clear();
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Down:
    // SetActiveCell clamps the row, so Down on the last row and Up on the first stay there, but
    // the editor is still closed and requested again.
    SetActiveCell(FActiveRow + 1, FActiveCol);
    break;
  case Qt::Key_Up:
    SetActiveCell(FActiveRow - 1, FActiveCol);
    break;
  case Qt::Key_Escape:
    // Owners put the value the editor started from into its hint.
    if (auto *E = qobject_cast<QLineEdit *>(EditControl))
      E->setText(E->toolTip());
    break;
  default:
    break;
  }
}

// On false the outputs are left untouched. On true SubTree may still be null, which is the header
// row.
bool TfrmVTreeView::GetNode(int Line, TSubTree *&SubTree, int &TreePos) const {
  if (Line < 0 || Line >= int(FView.size()))
    return false;
  SubTree = FView[size_t(Line)].Node;
  TreePos = FView[size_t(Line)].Pos;
  return true;
}

// Gives -1 for a node that is hidden or lies under a collapsed one, as well as for one not in the
// tree.
int TfrmVTreeView::ViewPos(const TSubTree *SubTree, int Row) const {
  for (size_t i = 0; i < FView.size(); ++i)
    if (FView[i].Node == SubTree && FView[i].Pos == Row)
      return int(i);
  return -1;
}

bool TfrmVTreeView::ExpandAll(TSubTree *SubTree) {
  bool Changed = false;
  for (TSubTree *N = SubTree; N; N = N->Parent())
    if (!N->Expanded) {
      N->Expanded = true;
      Changed = true;
    }
  return Changed;
}

QString TfrmVTreeView::GetExpState() const { return Root ? Root->GetExpState() : QString(); }

// Only the flag changes here; the header row enters or leaves FView at the next RebuildView.
void TfrmVTreeView::SetFixedRow(bool Val) {
  FixedRow = Val;
  PaintBoxPaint();
}

int TfrmVTreeView::RowLevel(const TViewRow &R) const { return R.Node ? R.Node->Level() : 0; }

// With a step of 8 and borders at 101 and 202, column 1 of row 5 with row 2 on top gets x 101, y
// (5 - 2) * 16 = 48, width 101 and height 15. The last column reaches to the paint box's edge, and
// in the tree column the check sign stays uncovered.
void TfrmVTreeView::PlaceEditor() {
  if (!EditControl || FActiveRow < 0 || FActiveRow >= int(FView.size()))
    return;
  const TViewRow &R = FView[size_t(FActiveRow)];
  const int S = FontStep();
  int Left = FActiveCol > 0 && FActiveCol - 1 < int(FSplitPos.size()) ? FSplitPos[size_t(FActiveCol - 1)]
                                                                    : (RowLevel(R) + 1) * S;
  const int Right = FActiveCol >= 0 && FActiveCol < int(FSplitPos.size()) ? FSplitPos[size_t(FActiveCol)]
                                                                         : FPaintBox->width();
  int Width = Right - Left;
  if (FActiveCol == 0 && R.Node && R.Node->CheckBox) {
    Left += S;
    Width -= S;
  }
  EditControl->setGeometry(Left, (FActiveRow - FirstRow()) * 2 * S, std::max(0, Width), 2 * S - 1);
}

void TfrmVTreeView::UpdateScrollBar() {
  const int Rows = int(FView.size());
  const int H = FBitmap.height();
  const int RowH = RowHeight();
  // This runs inside a paint; an unblocked valueChanged would request another paint from there.
  const QSignalBlocker Block(FScrollBar);
  if (qint64(RowH) * Rows > H) {
    // For 20 rows of 16 pixels in a height of 240, the excess of 80 gives 80 / 8 / 2 + 1 = 6. The
    // extra one lets a partly cut last row scroll fully into view. The 64-bit product avoids
    // overflow with very many rows.
    FScrollBar->setMaximum(int((qint64(RowH) * Rows - H) / FontStep() / 2 + 1));
    FScrollBar->show();
  } else {
    FScrollBar->setValue(0);
    FScrollBar->hide();
  }
}

void TfrmVTreeView::PaintBoxPaint() {
  if (!Root)
    return;
  DrawBitmap();
  FPaintBox->update();
}

void TfrmVTreeView::DrawBitmap() {
  if (!Root)
    return;
  LayoutParts();
  const QSize Size(std::max(1, FPaintBox->width()), std::max(1, FPaintBox->height()));
  if (FBitmap.size() != Size)
    FBitmap = QImage(Size, QImage::Format_RGB32);
  QPainter P(&FBitmap);
  FCanvas = &P;
  P.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  P.setPen(Qt::black);
  // Called before the fill so that a brush the owner sets through Canvas() colours the background.
  if (OnBeforeDraw)
    OnBeforeDraw(-1, -1);
  P.fillRect(FBitmap.rect(), P.brush());
  FFont.setPointSize(FontStep());
  P.setFont(FFont);
  // Must come before FirstRow() is read, since a lower maximum can change the scroll position.
  UpdateScrollBar();
  const int Rows = int(FView.size());
  const int First = std::min(FirstRow(), std::max(0, Rows - 1));
  const int RowH = RowHeight();
  for (int r = 0; r * RowH < FBitmap.height(); ++r) {
    const int Line = FixedRow && r == 0 ? 0 : First + r;
    if (Line >= Rows)
      break;
    PaintRow(P, Line, r);
  }
  PlaceEditor();
  if (FSelecting) {
    // The band is kept in content coordinates, so it stays on its rows while the view scrolls;
    // subtracting the scrolled height brings it back to the screen.
    const int Shift = FirstRow() * RowH;
    P.save();
    P.setBrush(Qt::NoBrush);
    P.setPen(Qt::black);
    P.drawRect(QRect(FSelStart - QPoint(0, Shift), FSelEnd - QPoint(0, Shift)).normalized());
    P.restore();
  }
  FCanvas = nullptr;
}

// The brush and pen are not reset between rows or cells: what OnBeforeDraw sets stays in force
// until a later call changes it.
void TfrmVTreeView::PaintRow(QPainter &P, int Line, int ScreenRow) {
  const TViewRow &R = FView[size_t(Line)];
  const int S = FontStep();
  const int W = FBitmap.width();
  const int Top = 2 * S * ScreenRow;
  const QRect RowRect(1, Top, W - 2, 2 * S);
  if (OnBeforeDraw)
    OnBeforeDraw(Line, -1);
  P.fillRect(RowRect, P.brush());
  int Left = 1 + S;
  if (R.Node) {
    const int Level = R.Node->Level();
    if (TSubTree *Sub = R.Node->GeTSubTree(R.Pos))
      P.drawText(1 + Level * S + 2, Top + 1, S, 2 * S - 1, Qt::AlignLeft | Qt::AlignTop,
                 Sub->Expanded ? QStringLiteral("-") : QStringLiteral("+"));
    Left = 1 + (Level + 1) * S;
  }
  P.fillRect(QRect(Left, Top, W - 1 - Left, 2 * S), QBrush(P.brush().color(), Qt::SolidPattern));
  // The node is null for the header row, so OnGetColCnt, OnGetText and OnCustomDraw must accept
  // null.
  const int N = ColCnt(R.Node, R.Pos);
  EnsureBorders(N);
  for (int i = 0; i <= N; ++i) {
    int CellLeft = i == 0 ? Left : FSplitPos[size_t(i - 1)];
    if (i == 0 && R.Node && R.Node->CheckBox) {
      P.drawText(CellLeft + 2, Top + 1, S, 2 * S - 1, Qt::AlignLeft | Qt::AlignTop,
                 R.Node->GetChecked(R.Pos) ? QStringLiteral("●") : QStringLiteral("◌"));
      CellLeft += S;
    }
    if (OnBeforeDraw)
      OnBeforeDraw(Line, i);
    // The cell reaches to the image's right edge, not to the next border; later columns paint over
    // the surplus, so the left-to-right order matters.
    const QRect Cell(CellLeft, Top, W - CellLeft, 2 * S);
    if (OnCustomDraw && OnCustomDraw(R.Node, R.Pos, i, Cell))
      continue;
    const QString Text = OnGetText ? OnGetText(R.Node, R.Pos, i) : QString();
    if (i > 0)
      P.fillRect(Cell, P.brush());
    // A text ends short of the next border and a value starts clear of its
    // own, so that no caption runs into the value beside it.
    const int Right = i < N ? FSplitPos[size_t(i)] - kTextGap : W;
    // With borders at 101 and 202, the text of column 1 starts at 105 and is 202 - 4 - 101 - 4 =
    // 93 wide.
    const QRect Room(CellLeft + (i > 0 ? kTextGap : 2), Top + 1, std::max(0, Right - CellLeft - (i > 0 ? kTextGap : 2)),
                     2 * S - 1);
    P.save();
    P.setClipRect(Room);
    P.drawText(Room, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
    P.restore();
  }
  P.save();
  P.setPen(Qt::black);
  for (int i = 0; i < N; ++i)
    P.drawLine(FSplitPos[size_t(i)], Top, FSplitPos[size_t(i)], Top + 2 * S - 1);
  P.restore();
}

void TfrmVTreeView::PaintBoxMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  if (!Root)
    return;
  FSelecting = false;
  const int Row = MouseRow(Y);
  if (Row < 0 || Row >= int(FView.size()))
    return;
  // A copy, not a reference: RebuildView, or a callback run by SetActiveCell, may refill FView
  // while R is still needed.
  const TViewRow R = FView[size_t(Row)];
  const int S = FontStep();
  if (R.Node) {
    TSubTree *Sub = R.Node->GeTSubTree(R.Pos);
    // The expand sign takes everything left of the row's text: X below 16 for level 1 at a step of
    // 8. The rebuild loses the active cell, so it is set again afterwards, without an editor.
    if (Sub && X < (R.Node->Level() + 1) * S) {
      Sub->Expanded = !Sub->Expanded;
      RebuildView();
      FActiveRow = Row;
      FActiveCol = 0;
      PaintBoxPaint();
      return;
    }
  }
  if (OnSelectRect) {
    FSelecting = true;
    FSelStart = FSelEnd = QPoint(X, Y + FirstRow() * RowHeight());
  }
  // ResizePos comes from the last mouse move, so a press on a border starts a drag and leaves the
  // active cell alone.
  if (ResizePos >= 0) {
    ResizeMode = true;
    return;
  }
  EnsureBorders(ColCnt(R.Node, R.Pos));
  int Col = 0;
  // Counts the borders at or left of X: with 101 and 202, X = 150 gives column 1. The cap is
  // needed because other rows may have made more borders than this row has columns.
  for (int B : FSplitPos)
    if (B <= X)
      ++Col;
  Col = std::min(Col, ColCnt(R.Node, R.Pos));
  if (!SetActiveCell(Row, Col))
    return;
  // Reached only once SetActiveCell has succeeded, so a refused empty editor also blocks the check
  // sign.
  if (R.Node && R.Node->CheckBox && FActiveCol == 0 && X < (R.Node->Level() + 2) * S) {
    R.Node->SetChecked(R.Pos, !R.Node->GetChecked(R.Pos));
    if (OnNodeChecked)
      OnNodeChecked(R.Node, R.Pos);
    PaintBoxPaint();
  }
}

void TfrmVTreeView::PaintBoxMouseMove(Qt::KeyboardModifiers, int X, int Y) {
  if (!Root)
    return;
  const int W = FPaintBox->width();
  if (ResizeMode) {
    // Positions near the paint box's edges are ignored, not clamped, so the border waits at its
    // last place until the pointer returns.
    if (ResizePos >= 0 && ResizePos < int(FSplitPos.size()) && X > kBorderGap && X < W - kBorderGap) {
      int V = X;
      if (ResizePos > 0)
        V = std::max(V, FSplitPos[size_t(ResizePos - 1)] + kBorderGap);
      if (ResizePos + 1 < int(FSplitPos.size()))
        V = std::min(V, FSplitPos[size_t(ResizePos + 1)] - kBorderGap);
      FSplitPos[size_t(ResizePos)] = V;
      PlaceEditor();
      PaintBoxPaint();
    }
    return;
  }
  const int Row = MouseRow(Y);
  if (Row >= 0 && Row < int(FView.size())) {
    const TViewRow &R = FView[size_t(Row)];
    FPaintBox->setToolTip(OnGetHint ? OnGetHint(R.Node, R.Pos) : QString());
    // Only the row's own columns count, so a border can be grabbed just over rows that use it. One
    // at 101 reacts from X = 99 to 103.
    const int N = std::min(ColCnt(R.Node, R.Pos), int(FSplitPos.size()));
    for (int i = 0; i < N; ++i)
      if (std::abs(X - FSplitPos[size_t(i)]) <= kBorderGrip) {
        FPaintBox->setCursor(Qt::SplitHCursor);
        ResizePos = i;
        return;
      }
  }
  if (FSelecting) {
    FSelEnd = QPoint(X, Y + FirstRow() * RowHeight());
    // Near the lower edge each further move scrolls by one row; there is no timer, so a resting
    // pointer does not scroll.
    if (Y > FBitmap.height() - FontStep())
      SetFirstRow(FirstRow() + 1);
    PaintBoxPaint();
  }
  FPaintBox->setCursor(Qt::ArrowCursor);
  ResizePos = -1;
}

void TfrmVTreeView::PaintBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int, int) {
  if (ResizeMode && OnBorderMoved && ResizePos >= 0 && ResizePos < int(FSplitPos.size()))
    OnBorderMoved(ResizePos, FSplitPos[size_t(ResizePos)]);
  ResizeMode = false;
  if (FSelecting) {
    FSelecting = false;
    // Band keeps the corners as dragged, in content coordinates. A drag up or left gives it a
    // negative width or height, so the owner must normalise it. A drag with no extent along one
    // axis is not reported.
    QRect Band(FSelStart, FSelEnd);
    if (FSelEnd.x() != FSelStart.x() && FSelEnd.y() != FSelStart.y() && OnSelectRect)
      OnSelectRect(Band, Button, Shift);
    PaintBoxPaint();
  }
}

void TfrmVTreeView::PaintBoxMouseLeave() { ResizeMode = false; }

void TfrmVTreeView::ToggleRowAt(int Y) {
  const int Row = MouseRow(Y);
  if (!Root || Row < 0 || Row >= int(FView.size()) || !FView[size_t(Row)].Node)
    return;
  if (TSubTree *Sub = FView[size_t(Row)].Node->GeTSubTree(FView[size_t(Row)].Pos)) {
    Sub->Expanded = !Sub->Expanded;
    RebuildView();
  }
}
