/*
 * Joins three parts: the tree grid that draws the cells and hosts one open editor, the inherited
 * core that supplies texts and editor choices and takes written values, and Commands, which runs
 * the menu, delete and double-click actions. Init wires the grid's callbacks and must come before
 * InitStruct, which attaches a layer and lays out its rows. Opening a cell goes from
 * TreeViewGetEditControl to MakeEditor and stores the cell in FEditRow and FEditCol; leaving it
 * goes through EditorExit, which writes to that stored cell. Each editor carries its starting
 * value as a property, so a write can tell a changed value from an untouched one.
 */
#include "ui/frames/FrameTreePropEdit.h"

#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/TreeModel.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "map/MapModel.h"
#include "ui/geo/TableEditor.h"
#include "ui/MessagePrompt.h"
#include "ui/TreeGrid.h"
#include "ui/frames/ReferenceBookDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const char *const kUnit = "Inc\\FrameTreePropEdit";
const char *const kStartText = "StartText";
const char *const kStartIndex = "StartIndex";
const char *const kAction = "Action";
// The settings key of the caption column's width the user dragged.
const char *const kCaptionWidthKey = "PropCaptionWidth";

// Red sits in the lowest byte and blue in the third: 0x102030 gives red 0x30, green 0x20 and blue
// 0x10.
QColor BgrColour(TBgr C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

// The text of an edit box as a value: a mask with no digit typed is empty.
QString EditValue(const QLineEdit *E) {
  // Without a mask the text is returned as typed. With one, the box still holds the mask's fixed
  // characters when nothing was typed, so its raw text would not compare as empty.
  return !E->inputMask().isEmpty() && MaskedTextEmpty(E->text()) ? QString() : E->text();
}

// Keeps the "..." button at the box's right edge, as wide as high.
class TButtonPlacer : public QObject {
public:
  // The box is the parent, so the placer lives exactly as long as the box it filters and needs no
  // other owner.
  TButtonPlacer(QLineEdit *Edit, QToolButton *Button) : QObject(Edit), FEdit(Edit), FButton(Button) {
    Edit->installEventFilter(this);
  }
  // Answers false so the box still handles its own resize and show events.
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Resize || Event->type() == QEvent::Show) {
      const int h = FEdit->height();
      // A box 200 wide and 22 high gets a 22 by 22 button at x = 178; the right text margin of 22
      // keeps the typed text from running under it.
      FButton->setGeometry(FEdit->width() - h, 0, h, h);
      FEdit->setTextMargins(0, 0, h, 0);
    }
    return false;
  }

private:
  QLineEdit *FEdit;
  QToolButton *FButton;
};

} // namespace

QToolButton *AddDotsButton(QLineEdit *Edit, int Tag) {
  auto *b = new QToolButton(Edit);
  b->setText(QStringLiteral("..."));
  b->setProperty("Tag", Tag);
  b->setCursor(Qt::ArrowCursor);
  new TButtonPlacer(Edit, b);
  // Qt leaves a child hidden when it is added to a parent that is already visible, so the button
  // is shown explicitly; in a hidden box it appears together with the box.
  b->show();
  return b;
}

// Copies the columns into string lists for the dialog, then copies only the Data lists back;
// captions, lookups and previous values are input alone.
bool EditGroupColumns(std::vector<TGroupColumn> &Columns, bool UseSeconds,
                      const std::function<bool(VGLayer *&Layer, qint64 &ID)> &GetMapObj) {
  // The column records hold bare pointers to these lists. Each list has its own allocation, so the
  // pointers stay valid while the vector grows, and the vector has to outlive the dialog call.
  std::vector<std::unique_ptr<TStringList>> lists;
  auto list = [&lists](const QStringList &Lines) {
    lists.push_back(std::make_unique<TStringList>());
    for (const QString &l : Lines)
      lists.back()->Add(l);
    return lists.back().get();
  };
  std::vector<TEditSemForm::TColumn> cols;
  for (const TGroupColumn &g : Columns) {
    TEditSemForm::TColumn c;
    c.Data = list(g.Data);
    c.PrevData = list(g.PrevData);
    // Null means the column has no lookup, which is different from a lookup list that happens to
    // be empty.
    c.Lookup = g.HasLookup ? list(g.Lookup) : nullptr;
    c.LULayer = g.LULayer;
    c.DataType = g.DataType;
    c.Required = g.Required;
    c.Caption = g.Caption;
    cols.push_back(c);
  }
  TStringList params;
  params.Add(QStringLiteral("UseSeconds=") + (UseSeconds ? QStringLiteral("-1") : QStringLiteral("0")));
  const bool changed = EditTableColumns(cols, &params, GetMapObj);
  // Runs whatever the dialog answered. Index k fits both vectors because cols was filled in the
  // order of Columns.
  for (size_t k = 0; k < cols.size(); ++k) {
    QStringList lines;
    for (int i = 0; i < cols[k].Data->Count(); ++i)
      lines.append(cols[k].Data->Get(i));
    Columns[k].Data = lines;
  }
  return changed;
}

// Builds the widgets and the default dialogs only; the grid gets its callbacks in Init.
TfrmTreePropEdit::TfrmTreePropEdit(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmTreePropEdit"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *top = new QFrame(this);
  top->setObjectName(QStringLiteral("TopPanel"));
  top->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  TopPanelBox = top;
  auto *topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(2, 2, 2, 2);
  TopPanel = new QLabel(top);
  TopPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  topLayout->addWidget(TopPanel, 1);
  // Deleting wears a bin, not a cross: a cross in a panel's corner closes it.
  SpeedButton1 = new QToolButton(top);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setIcon(QIcon(QStringLiteral(":/images/Delete.png")));
  SpeedButton1->setToolTip(QStringLiteral("Удалить этот объект"));
  topLayout->addWidget(SpeedButton1);
  CloseButton = new QToolButton(top);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  CloseButton->setAutoRaise(true);
  CloseButton->setText(QStringLiteral("×"));
  CloseButton->setToolTip(QStringLiteral("Закрыть панель свойств"));
  topLayout->addWidget(CloseButton);
  layout->addWidget(top);

  TreeView = new TfrmVTreeView(this);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  layout->addWidget(TreeView, 1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto *bottom = new QVBoxLayout(Panel1);
  bottom->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel1);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  // Binds a menu entry to a member function and sets its object name, so the entry can be looked
  // up by that name.
  auto item = [this](const char *Name, const QString &Caption, void (TfrmTreePropEdit::*Fn)()) {
    QAction *a = PopupMenu->addAction(Caption);
    a->setObjectName(QLatin1String(Name));
    connect(a, &QAction::triggered, this, [this, Fn] { (this->*Fn)(); });
    return a;
  };
  N2 = item("N2", QStringLiteral("Переименовать поле"), &TfrmTreePropEdit::N2Click);
  MoveUpItem = item("MoveUpItem", QStringLiteral("Переместить пункт вверх"), &TfrmTreePropEdit::MoveUpItemClick);
  N1 = PopupMenu->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  miSaveTemplate = item("miSaveTemplate", QStringLiteral("Запомнить шаблон"), &TfrmTreePropEdit::miSaveTemplateClick);
  miUseTemplate = item("miUseTemplate", QStringLiteral("Использовать шаблон"), &TfrmTreePropEdit::miUseTemplateClick);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(CloseButton, &QToolButton::clicked, this, [this] {
    // The open editor is ended first, while the panel is still in place, so a typed value is
    // written before the owner reacts.
    BeforeInit();
    if (OnClosePanel)
      OnClosePanel();
  });

  ChooseFile = [this](const QStringList &Filters) {
    QFileDialog dlgOpen(this);
    dlgOpen.setObjectName(QStringLiteral("dlgOpen"));
    dlgOpen.setFileMode(QFileDialog::ExistingFile);
    dlgOpen.setNameFilters(Filters);
    // Cancelling gives an empty string, which FileButtonClick takes as no choice.
    return dlgOpen.exec() == QDialog::Accepted && !dlgOpen.selectedFiles().isEmpty()
               ? dlgOpen.selectedFiles().first()
               : QString();
  };
  EditColumns = [this](std::vector<TGroupColumn> &Columns, bool UseSecs) {
    return EditGroupColumns(Columns, UseSecs, GetMapObj);
  };
  SelectGuide = [](TAlphaRender *R, TMemTable *Table, qint64 &ID) { return SelectFromGuide(R, Table, ID); };
}

TfrmTreePropEdit::~TfrmTreePropEdit() {
  // The grid's editors must not report to a half-destroyed frame (an editor
  // losing its focus while the children go, too).
  FClosing = true;
  // TreeView is a child widget, destroyed by the QWidget base after this class's own members are
  // gone, so its callback must be cut here. The flag does the same for eventFilter and direct
  // calls of EditorExit.
  TreeView->OnEditExit = nullptr;
}

void TfrmTreePropEdit::Init() {
  Reset();
  TreeView->Init();
  // A failure never leaves a paint: the cell stays empty.
  TreeView->OnGetText = [this](TSubTree *S, int Pos, int Col) {
    try {
      return CellText(S, Pos, Col);
    } catch (const std::exception &) {
      return QString();
    }
  };
  TreeView->OnGetColCnt = [this](TSubTree *S, int Pos) { return ColCnt(S, Pos); };
  TreeView->OnGetHint = [this](TSubTree *S, int Pos) { return Hint(S, Pos); };
  // When building the editor fails, the message is shown and w stays null, so the grid gets no
  // editor for the cell.
  TreeView->OnGetEditControl = [this]() -> QWidget * {
    QWidget *w = nullptr;
    Guarded(__LINE__, [&] { w = TreeViewGetEditControl(); });
    return w;
  };
  TreeView->OnEditExit = [this](QWidget *E) { EditorExit(E); };
  TreeView->OnBeforeDraw = [this](int Line, int Col) {
    QPainter *p = TreeView->Canvas();
    // Only columns below zero are coloured here; the brush for the other cells is left alone.
    if (!p || Col >= 0)
      return;
    TSubTree *node = nullptr;
    int pos = 0;
    // A line below zero has no node, so RowColour is asked with a null node and position 0 for it.
    if (Line >= 0)
      TreeView->GetNode(Line, node, pos);
    TBgr c = 0;
    if (RowColour(Line, node, pos, Line == TreeView->ActiveRow(), TreeView->ActiveCol(), c))
      p->setBrush(QBrush(BgrColour(c), Qt::SolidPattern));
  };
  TreeView->OnPaintBoxDblClick = [this] { TreeViewPaintBoxDblClick(); };
  TreeView->OnBorderMoved = [](int Index, int Pos) {
    // Only the caption border is remembered. The second border, present with two value columns, is
    // worked out from it in FitCaptionColumn.
    if (Index == 0)
      ProgramSettings->SetInt(QLatin1String(kCaptionWidthKey), Pos);
  };
  TreeView->SetFixedRow(true);
  TreeView->Font().setPointSize(10);
  // Lets eventFilter see the right click on the grid's drawing area and open the popup menu there.
  TreeView->PaintBox()->installEventFilter(this);
  TopPanel->setText(QStringLiteral(" Редактор свойств"));
}

// FEditRow counts rows of the structure attached now, so this has to run before another structure
// is attached or the tree is laid out again.
void TfrmTreePropEdit::BeforeInit() {
  QWidget *open = TreeView->EditControl;
  // A required box left empty refuses to close: its starting value goes back first.
  if (open && !TreeView->ForceEditClose())
    EditorExit(open);
}

void TfrmTreePropEdit::InitStruct(TMemTable *Struct, VGLayer *Layer, TObject *GIS, const TStringList *ASettings) {
  BeforeInit();
  TSubTree *root = TreeView->RootNode();
  if (!root)
    return;
  TopPanel->setText(Attach(Struct, Layer, GIS, ASettings, root));
  // A failure while laying out is shown, and the steps below still run, so the grid is rebuilt
  // with whatever rows were made.
  Guarded(__LINE__, [&] { LayOut(root); });
  TreeView->RebuildView();
  FitCaptionColumn();
}

// Walks the tree recursively and returns the largest need found; a null node gives 0, which ends
// the descent.
int TfrmTreePropEdit::CaptionNeed(TSubTree *Node) const {
  // Every caption of the tree, folded lines too: the column does not jump
  // when a node opens. Indentation as the grid draws it, then the gap to the border.
  const QFontMetrics m(TreeView->Font());
  int need = 0;
  for (int i = 0; Node && i < Node->Count(); ++i) {
    QString text;
    // A caption that fails counts as empty, just as it is painted, so its indentation still takes
    // part.
    try {
      text = CellText(Node, i, 0);
    } catch (const std::exception &) {
    }
    // With Level() 0, a font step of 16 and a caption 100 pixels wide this is 1 + 16 + 2 + 100 + 8
    // = 127.
    need = std::max(need, 1 + (Node->Level() + 1) * TreeView->FontStep() + 2 + m.horizontalAdvance(text) + 8);
    need = std::max(need, CaptionNeed(Node->GeTSubTree(i)));
  }
  return need;
}

// Returns the widest single cell over the columns, not their sum; FitCaptionColumn multiplies it
// by the number of value columns. A cell whose text fails is skipped.
int TfrmTreePropEdit::ValueNeed(TSubTree *Node, int Cols) const {
  const QFontMetrics m(TreeView->Font());
  int need = 0;
  for (int i = 0; Node && i < Node->Count(); ++i) {
    for (int c = 1; c <= Cols; ++c)
      try {
        need = std::max(need, m.horizontalAdvance(CellText(Node, i, c)) + 12);
      } catch (const std::exception &) {
      }
    need = std::max(need, ValueNeed(Node->GeTSubTree(i), Cols));
  }
  return need;
}

void TfrmTreePropEdit::FitCaptionColumn() {
  // The width the user dragged, kept in the settings, else what the longest
  // caption needs; within what the values need beside it, and never less
  // than half the panel, so values and captions both keep room.
  const int width = TreeView->PaintBox()->width();
  const int half = width / 2;
  // The return value beside the supply value shares what the captions leave
  // evenly with it; a border kept from a narrower or wider panel would cut
  // one of the two (the border cannot pass it either).
  const bool twin = TreeView->SplitPos().size() > 1;
  const int values = twin ? 2 : 1;
  // Width 400, one value column needing 112: room is 288, so a caption need of 250 is granted and
  // a dragged 350 is cut to 288. The 40 keeps some space for values when the tree has none.
  const int room = width - values * std::max(ValueNeed(TreeView->RootNode(), values), 40);
  const int dragged = ProgramSettings->GetInt(QLatin1String(kCaptionWidthKey), 0);
  const int want = dragged > 0 ? dragged : CaptionNeed(TreeView->RootNode());
  // Pushes the second border to the far right first, since the caption border cannot pass it; the
  // last step puts it in its proper place.
  if (twin)
    TreeView->SetBorder(1, width);
  // Nothing dragged and no captions gives 0, and the border then stays where it is.
  if (want > 0)
    TreeView->SetBorder(0, std::min(want, std::max({half, room, 40})));
  // Halves what is left of the panel: with width 400 and the caption border at 200, the second
  // border goes to 300 and each value column gets 100. The first position is read back from the
  // grid, so the split follows the border as it really stands.
  if (twin)
    TreeView->SetBorder(1, (TreeView->SplitPos()[0] + width) / 2);
}

void TfrmTreePropEdit::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  FitCaptionColumn();
}

// Keeps exceptions from leaving a Qt event handler, which Qt does not support. Only std::exception
// and its descendants are caught. Line is the caller's __LINE__, so the message tells which
// handler failed.
void TfrmTreePropEdit::Guarded(int Line, const std::function<void()> &Body) {
  try {
    Body();
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, EAssertionFailed(FailureText(e), kUnit, Line).Message());
  }
}

// This is the row under the grid's cursor now; FEditRow is the row the editor was opened on, and
// the two need not agree.
int TfrmTreePropEdit::ActiveRow() const {
  TSubTree *node = nullptr;
  int pos = 0;
  if (!TreeView->GetNode(TreeView->ActiveRow(), node, pos) || !node)
    return -1;
  return int(node->GetData(pos));
}

// Also null while a choose-only list is open, so the button handlers leave such an editor alone.
QLineEdit *TfrmTreePropEdit::OpenEdit() const { return qobject_cast<QLineEdit *>(TreeView->EditControl); }

// ---------------- editors ----------------

QWidget *TfrmTreePropEdit::TreeViewGetEditControl() {
  TSubTree *node = nullptr;
  int pos = 0;
  const int col = TreeView->ActiveCol();
  if (!TreeView->GetNode(TreeView->ActiveRow(), node, pos) || !node)
    return nullptr;
  const TEditorChoice e = ChooseEditor(node, pos, col);
  if (e.Kind == TEditorKind::None)
    return nullptr;
  // Set before MakeEditor, which tags the button with FEditCol. EditorExit later writes to this
  // cell even if the active cell has moved on by then.
  FEditRow = int(node->GetData(pos));
  FEditCol = col;
  return MakeEditor(e);
}

// Builds a hidden child of the paint box, either a list or an edit box, and stores the starting
// value before the event filter goes on.
QWidget *TfrmTreePropEdit::MakeEditor(const TEditorChoice &E) {
  QFont f = font();
  f.setPointSize(TreeView->Font().pointSize());
  if (E.Kind == TEditorKind::List) {
    auto *c = new QComboBox(TreeView->PaintBox());
    c->hide();
    c->setFont(f);
    c->setEditable(false);
    c->addItems(E.Items);
    c->setCurrentIndex(E.Selected);
    c->setProperty(kStartIndex, E.Selected);
    c->installEventFilter(this);
    return c;
  }
  auto *ed = new QLineEdit(TreeView->PaintBox());
  ed->hide();
  ed->setFont(f);
  // The mask goes in before the text, so the text is fitted into the mask's positions.
  if (!E.Mask.isEmpty())
    ed->setInputMask(E.Mask);
  ed->setText(E.Text);
  ed->setReadOnly(E.ReadOnly);
  // The grid's Escape reads the starting text from the tooltip.
  ed->setProperty(kStartText, EditValue(ed));
  ed->setToolTip(ed->text());
  // This Tag sits on the box and marks it as required; the Tag set by AddDotsButton sits on the
  // button and holds the column.
  if (E.Required)
    ed->setProperty("Tag", 1);
  ed->installEventFilter(this);
  if (E.Button != TButtonAction::None) {
    QToolButton *b = AddDotsButton(ed, FEditCol);
    b->setProperty(kAction, int(E.Button));
    connect(b, &QToolButton::clicked, this, [this, A = int(E.Button)] { ButtonClicked(A); });
  }
  return ed;
}

// Reached both from the grid's OnEditExit and from a loss of focus, so it may run more than once
// for one editor.
void TfrmTreePropEdit::EditorExit(QWidget *Editor) {
  if (FClosing)
    return;
  Guarded(__LINE__, [&] {
    if (auto *c = qobject_cast<QComboBox *>(Editor)) {
      const int start = c->property(kStartIndex).toInt();
      // After a successful write the start moves on: changing index 1 to 3 passes 3 and 1, and a
      // second exit passes 3 and 3, which is no change.
      if (WriteList(FEditRow, FEditCol, c->currentIndex(), start))
        c->setProperty(kStartIndex, c->currentIndex());
      return;
    }
    auto *ed = qobject_cast<QLineEdit *>(Editor);
    if (!ed)
      return;
    const QString text = EditValue(ed);
    // When the write is not accepted, the old starting text stays and the next exit is still
    // compared with it.
    if (WriteEdit(FEditRow, FEditCol, ed->isReadOnly(), text, ed->property(kStartText).toString()))
      ed->setProperty(kStartText, text);
  });
}

// Watches the paint box for the menu and the open editor for keys and loss of focus.
bool TfrmTreePropEdit::eventFilter(QObject *Obj, QEvent *Event) {
  if (FClosing)
    return false;
  if (Obj == TreeView->PaintBox()) {
    if (Event->type() == QEvent::ContextMenu) {
      PopupMenu->popup(static_cast<QContextMenuEvent *>(Event)->globalPos());
      return true;
    }
    return false;
  }
  auto *w = qobject_cast<QWidget *>(Obj);
  // An editor the grid no longer holds is ignored, so its late events cannot write to the cell
  // that is being edited now.
  if (!w || w != TreeView->EditControl)
    return false;
  if (Event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(Event);
    const int key = k->key();
    auto *ed = qobject_cast<QLineEdit *>(w);
    // These keys stop here; any other key goes to the grid and then on to the editor. Backspace is
    // held back only in a list or a read-only box, because in a writable box it must delete a
    // character. The answer is worked out before the grid gets the key, so the editor is not
    // touched after that call.
    const bool handled = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
                         key == Qt::Key_Down || key == Qt::Key_Escape ||
                         (key == Qt::Key_Backspace && (!ed || ed->isReadOnly()));
    TreeView->KeyDownHandler(key, k->modifiers());
    return handled;
  }
  if (Event->type() == QEvent::FocusOut) {
    const Qt::FocusReason r = static_cast<QFocusEvent *>(Event)->reason();
    // Switching to another window or opening a popup, such as the list of a combo box, does not
    // count as leaving the editor.
    if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
      EditorExit(w);
  }
  return false;
}

// ---------------- buttons ----------------

void TfrmTreePropEdit::ButtonClicked(int Action) {
  switch (TButtonAction(Action)) {
  case TButtonAction::Method:
    MethodButtonClick();
    break;
  case TButtonAction::File:
    FileButtonClick();
    break;
  case TButtonAction::Object:
    ObjectButtonClick();
    break;
  case TButtonAction::Group:
    GroupButtonClick();
    break;
  case TButtonAction::Lookup:
    LookupButtonClick();
    break;
  case TButtonAction::None:
    break;
  }
}

void TfrmTreePropEdit::FileButtonClick() {
  Guarded(__LINE__, [&] {
    if (!ChooseFile)
      return;
    // The filter string is cut at Qt's ";;" separator, so "A (*.a);;B (*.b)" becomes two name
    // filters.
    const QString f = ChooseFile(DialogFilter(FileFilter(FEditRow)).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    if (!f.isEmpty() && OnSetText)
      if (QLineEdit *ed = OpenEdit())
        ed->setText(f);
  });
}

void TfrmTreePropEdit::ObjectButtonClick() {
  Guarded(__LINE__, [&] {
    QString text;
    if (PickObject(FEditRow, FEditCol, text))
      if (QLineEdit *ed = OpenEdit()) {
        ed->setText(text);
        // The starting text moves along with the shown one, so leaving the box afterwards does not
        // count as a further change.
        ed->setProperty(kStartText, text);
      }
  });
}

void TfrmTreePropEdit::LookupButtonClick() {
  Guarded(__LINE__, [&] {
    QString text;
    if (PickLookup(FEditRow, text))
      if (QLineEdit *ed = OpenEdit()) {
        ed->setText(text);
        ed->setProperty(kStartText, text);
      }
  });
}

void TfrmTreePropEdit::GroupButtonClick() {
  Guarded(__LINE__, [&] {
    bool multi = false;
    // EditColumns is passed in as the dialog to run, so a replaced one is used here too.
    if (!EditGroup(FEditRow, FEditCol, EditColumns, multi))
      return;
    TreeView->PaintBoxPaint();
    if (QLineEdit *ed = OpenEdit()) {
      // Several values cannot be typed into one box, so it turns read-only; EditorExit hands that
      // state on to WriteEdit.
      if (multi)
        ed->setReadOnly(true);
      // The text comes from the core again, so the box shows the row as it stands after the
      // dialog.
      const QString text = RowText(FEditRow, FEditCol);
      ed->setText(text);
      ed->setProperty(kStartText, text);
    }
  });
}

void TfrmTreePropEdit::MethodButtonClick() {
  Guarded(__LINE__, [&] {
    // The method runs for the editor's row, but only while the grid has an active row at all.
    if (ActiveRow() < 0 || !RunMethod(FEditRow))
      return;
    if (QLineEdit *ed = OpenEdit()) {
      const QString text = RowText(FEditRow, FEditCol);
      ed->setText(text);
      ed->setProperty(kStartText, text);
    }
    TreeView->PaintBoxPaint();
  });
}

// ---------------- commands ----------------

void TfrmTreePropEdit::N2Click() {
  Guarded(__LINE__, [&] {
    const int row = ActiveRow();
    // Works on the active row, with or without an open editor, and repaints only when Rename
    // reports success.
    if (row >= 0 && Commands.Rename(row))
      TreeView->PaintBoxPaint();
  });
}

void TfrmTreePropEdit::MoveUpItemClick() {
  Guarded(__LINE__, [&] {
    const int row = ActiveRow();
    // Moving a row changes the order of the lines, so a repaint is not enough and the tree is laid
    // out again from the data already attached.
    if (row >= 0 && Commands.MoveUp(row))
      InitStruct(MemStruct, FUserObj, Render, Settings);
  });
}

void TfrmTreePropEdit::miSaveTemplateClick() {
  Guarded(__LINE__, [&] { Commands.SaveTemplate(); });
}

void TfrmTreePropEdit::miUseTemplateClick() {
  Guarded(__LINE__, [&] {
    Commands.UseTemplate();
    // Repaints every time, as nothing here tells whether the template changed a value.
    TreeView->PaintBoxPaint();
  });
}

void TfrmTreePropEdit::SpeedButton1Click() {
  Guarded(__LINE__, [&] {
    if (Commands.DeleteShown())
      TreeView->PaintBoxPaint();
  });
}

void TfrmTreePropEdit::TreeViewPaintBoxDblClick() {
  Guarded(__LINE__, [&] {
    const int row = ActiveRow();
    if (row < 0)
      return;
    // The guide dialog is handed over as a callable, so a replacement set in SelectGuide takes
    // effect here.
    Commands.DblClick(row, SelectGuide);
    TreeView->PaintBoxPaint();
  });
}
