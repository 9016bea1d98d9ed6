/*
 * Shows the attribute table behind Core as a grid and turns clicks, keys and menu choices into
 * calls on Core. A command first copies the grid's cursor and selection into Core, runs, then
 * moves the cursor to where Core now has it and refreshes through FormPaint; a change in the set
 * of shown columns goes through Rebuild. Values are edited in two widgets laid over the grid,
 * which write to the table on losing the focus. Core reaches dialogs, clipboard and window through
 * hooks set in the constructor. A null Core.Layer() means the window is unbound, so it is tested
 * again after calls that may fail.
 */
#include "ui/frames/SemView.h"

#include "app/SemSelection.h"
#include "app/SemStructure.h"
#include "app/SemValues.h"
#include "core/Errors.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "ui/FormTranslation.h"
#include "ui/PropertyDialog.h"
#include "ui/frames/FieldSelectDialog.h"
#include "ui/frames/ReplaceDialog.h"
#include "ui/frames/SemTableModel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The grid's own selection colour is not used: the model gives the fills.
class TCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The whole cell is filled first, because the shifted text rectangle leaves out a 3-pixel strip
  // at the top and left. Clearing State_Selected keeps the style from painting its highlight over
  // the model's fill.
  void paint(QPainter *P, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override {
    QStyleOptionViewItem o(Option);
    o.state &= ~QStyle::State_Selected;
    o.rect.adjust(3, 3, 0, 0); // the text starts 3 pixels in from the corner
    P->fillRect(Option.rect, Index.data(Qt::BackgroundRole).value<QColor>());
    QStyledItemDelegate::paint(P, o, Index);
  }
};

// Structure is a small table as text: tabs divide the fields, a carriage return ends a row, and
// the first row names the fields. Key and SecondKey are the names of the rows whose values are
// read back. On a cancel Value and Second keep what they held.
bool PropDialog(QWidget *Owner, const QString &Caption, const QString &Structure, const QString &Key, QString &Value,
                QString *Second = nullptr, const QString &SecondKey = {}) {
  TfmPropertyEditor d(Owner);
  d.setWindowTitle(Caption);
  TStringList s;
  s.SetText(Structure);
  d.Init(s);
  if (d.exec() != QDialog::Accepted)
    return false;
  Value = d.GetValue(Key);
  if (Second)
    *Second = d.GetValue(SecondKey);
  return true;
}
} // namespace

// The order matters in places: the model is set before the selection signal is connected, the
// editors are made before anything can open them, and the hooks are filled before Init can run a
// command.
TfmSemView::TfmSemView(QWidget *Parent) : QMainWindow(Parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Семантика"));
  Model = new TSemTableModel(Core, this);
  // The zero-delay timer lets the current paint finish before the window is closed. One paint may
  // fail on many cells and queue a call for each; the layer test drops those that come after the
  // first has unbound the window. With this as context, a call still queued when the window dies
  // is dropped too.
  Model->OnFailure = [this](const QString &M) {
    QTimer::singleShot(0, this, [this, M] {
      if (Core.Layer())
        Core.CloseOnError(TSemViewCore::ErrorText(M));
    });
  };
  StringGrid = new QTableView(this);
  // setModel gives the view a new selection model, so it has to come before the connection to
  // selectionModel() below.
  StringGrid->setModel(Model);
  StringGrid->setItemDelegate(new TCellDelegate(StringGrid));
  StringGrid->verticalHeader()->hide();
  StringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid->verticalHeader()->setMinimumSectionSize(16);
  StringGrid->verticalHeader()->setDefaultSectionSize(16);
  StringGrid->horizontalHeader()->setDefaultSectionSize(TSemViewCore::DefColWidth);
  StringGrid->horizontalHeader()->setSectionsClickable(true);
  // A one-line value is never wrapped: its end is cut at the right, so that
  // "..." stays the sign of a value of several lines.
  StringGrid->setWordWrap(false);
  StringGrid->setTextElideMode(Qt::ElideRight);
  StringGrid->horizontalHeader()->setTextElideMode(Qt::ElideRight);
  // Qt's own cell editing is off: a double-click opens Edit or Combo instead, which
  // StringGridDblClick places over the cell.
  StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid->installEventFilter(this);
  // The range fill follows the drag.
  connect(StringGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    TakeCurrent();
    StringGrid->viewport()->update();
  });
  connect(StringGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfmSemView::HeaderClick);
  connect(StringGrid, &QTableView::doubleClicked, this, [this] { StringGridDblClick(); });
  // Both editors are children of the viewport, so the positions that columnViewportPosition and
  // rowViewportPosition return can be used for them unchanged.
  Edit = new QLineEdit(StringGrid->viewport());
  Edit->setObjectName(QStringLiteral("Edit_cell"));
  Edit->hide();
  Edit->installEventFilter(this);
  Combo = new QComboBox(StringGrid->viewport());
  Combo->setObjectName(QStringLiteral("Combo_cell"));
  Combo->hide();
  Combo->installEventFilter(this);

  auto *central = new QWidget(this);
  auto *tools = new QHBoxLayout;
  SpeedButton1 = new QToolButton(central);
  SpeedButton1->setIcon(QIcon(QStringLiteral(":/images/Copy.png")));
  SpeedButton1->setToolTip(QStringLiteral("Копировать"));
  SpeedButton2 = new QToolButton(central);
  SpeedButton2->setIcon(QIcon(QStringLiteral(":/images/Paste.png")));
  SpeedButton2->setToolTip(QStringLiteral("Вставить"));
  auto *label = new QLabel(QStringLiteral("Режим выделения:"), central);
  // A button group is exclusive by default, so one mode is down at a time. The id given to each
  // button, 0 to 2, is what lands in Core.SelModeButton.
  auto *group = new QButtonGroup(this);
  auto mode = [&](const QString &Text, int Id) {
    auto *b = new QToolButton(central);
    b->setText(Text);
    b->setCheckable(true);
    group->addButton(b, Id);
    return b;
  };
  sbSelEq = mode(QStringLiteral("="), 0);
  sbSelOr = mode(QStringLiteral("ИЛИ"), 1);
  sbSelAnd = mode(QStringLiteral("И"), 2);
  sbSelEq->setChecked(true);
  connect(group, &QButtonGroup::idClicked, this, [this](int Id) { Core.SelModeButton = Id; });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { Command(SemSelection::CopyButton); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { Command(SemSelection::Paste); });
  for (QWidget *w : {static_cast<QWidget *>(SpeedButton1), static_cast<QWidget *>(SpeedButton2),
                     static_cast<QWidget *>(label), static_cast<QWidget *>(sbSelEq), static_cast<QWidget *>(sbSelOr),
                     static_cast<QWidget *>(sbSelAnd)})
    tools->addWidget(w);
  tools->addStretch();
  auto *all = new QVBoxLayout(central);
  all->setContentsMargins(0, 0, 0, 0);
  all->addLayout(tools);
  all->addWidget(StringGrid);
  setCentralWidget(central);
  StatusPanel = new QLabel(this);
  QFont small = StatusPanel->font();
  small.setPointSize(8);
  StatusPanel->setFont(small);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel_count"));
  statusBar()->addWidget(StatusPanel, 1);
  BuildMenus();

  // The hooks hold this, which is fine for their lifetime: Core is a member of the window and goes
  // with it.
  TSemViewCore::THooks &h = Core.Hooks;
  // Value carries the initial text in and the answer out; a cancel leaves it as it was, and the
  // result tells the two apart.
  h.InputQuery = [this](const QString &Caption, const QString &Prompt_, QString &Value) {
    bool ok = false;
    const QString v = QInputDialog::getText(this, Caption, Prompt_, QLineEdit::Normal, Value, &ok);
    if (ok)
      Value = v;
    return ok;
  };
  h.ErrorBox = [](const QString &T) { Prompt().Message(TPromptKind::Error, T); };
  h.InfoBox = [](const QString &T) { Prompt().Message(TPromptKind::Information, T); };
  h.Confirm = [](const QString &T) { return Prompt().Ask(T, TButtons::YesNo) == TAnswer::Yes; };
  h.SelectFields = [](TMemTable &T, const QStringList &P) { return SelectFields(T, P).Cols; };
  h.AskReplace = [](QString &S, QString &R) { return AskReplace(S, R); };
  h.ShowInfoText = [](const QString &T) { ShowInfoText(T); };
  h.AskNewColumn = [this](QString &Name, QString &Caption) {
    return PropDialog(this, QStringLiteral("Добавление поля"),
                      QStringLiteral("Name\tCaption\tType\tList\rNewName\tИмя\tC\t\rNewCapt\tЗаголовок\tC\t"),
                      QStringLiteral("NewName"), Name, &Caption, QStringLiteral("NewCapt"));
  };
  h.AskType = [this](const QString &Caption, QString &Type) {
    // Tabs and carriage returns already divide the structure's fields and rows, so the choices
    // inside the one List field need a divider of their own, this character.
    const QChar sub(0x1A);
    return PropDialog(this, Caption,
                      QStringLiteral("Name\tCaption\tType\tList\rNewType\tТип поля\tL\tN=Натуральное") + sub +
                          QStringLiteral("F=Вещественное") + sub + QStringLiteral("C=Текстовое"),
                      QStringLiteral("NewType"), Type);
  };
  // Choices becomes the List field of the LUValue row as it stands, so it must come already
  // divided in the form that field takes.
  h.ChooseLookup = [this](const QString &Caption, const QString &Choices, QString &Value) {
    return PropDialog(this, Caption,
                      QStringLiteral("Name\tCaption\tType\tReq\tList\rLUValue\tЗначение\tL\t\t") + Choices,
                      QStringLiteral("LUValue"), Value);
  };
  h.SetClipboard = [](const QString &T) { QGuiApplication::clipboard()->setText(T); };
  h.GetClipboard = [] { return QGuiApplication::clipboard()->text(); };
  // The message comes before close(), since closing also deletes the window.
  h.CloseWindow = [this](const QString &T) {
    Prompt().Message(TPromptKind::Error, T);
    close();
  };
  h.Reinit = [this] { Rebuild(); };
  Core.FitWidth = [this](int Col) { return FitWidth(Col); };
  Form(this);
}

// The caption gets the margin on both sides, a cell's text gets it once, and the widest wins. With
// a caption of 30 pixels and a longest value of 100, the caption asks for 30 + 24 = 54 and the
// value for 100 + 12 = 112, so the column is 112 wide; a value of 500 pixels is held at 320. Only
// the first 200 rows are measured, which bounds the cost on a long table, so a wider value further
// down may be cut.
int TfmSemView::FitWidth(int Col) const {
  // The caption and the first lines of the first rows, with the cell's
  // margins; within bounds, so that one long value does not take the window.
  constexpr int kMin = 40, kMax = 320, kRows = 200, kMargin = 12; // pixels, rows
  TMemTable *t = Core.Table();
  if (!t)
    return TSemViewCore::ShownWidth;
  int w = StringGrid->horizontalHeader()->fontMetrics().horizontalAdvance(Core.ColumnCaption(Col)) + 2 * kMargin;
  const QFontMetrics cells = StringGrid->fontMetrics();
  for (int r = 0; r < t->Count() && r < kRows; ++r)
    w = std::max(w, cells.horizontalAdvance(TSemViewCore::FirstLine(Core.DisplayText(Col, t->GetKey(r)))) + kMargin);
  return std::clamp(w, kMin, kMax);
}

TfmSemView::~TfmSemView() {
  // An editor still open writes its value now, while the window is whole: the
  // focus leaving it later, inside the children's destructors, would reach
  // this window as a half-destroyed editor.
  for (QWidget *editor : {static_cast<QWidget *>(Edit), static_cast<QWidget *>(Combo)}) {
    // The filter goes first: OnExitControl moves the focus, and the FocusOut this causes would
    // otherwise come back here through eventFilter.
    editor->removeEventFilter(this);
    OnExitControl(editor);
  }
  StringGrid->removeEventFilter(this);
  // A window deleted while shown is hidden by QWidget's destructor, after
  // Core is gone, and the grid would ask Core for its headers then.
  delete StringGrid;
}

// Most items are rows of a caption and a plain function, all run through Command, so a new command
// needs only a new row. The items that show or hide columns call Core.Run and Rebuild instead,
// because they change the grid's set of columns. Rebuild returns at once if the call has unbound
// the layer.
void TfmSemView::BuildMenus() {
  miColumns = menuBar()->addMenu(QStringLiteral("Столбцы"));
  miAllColumns = miColumns->addAction(QStringLiteral("Показать все"), this, [this] {
    Core.Run([this] { Core.ShowAll(); });
    Rebuild();
  });
  NoColumnsItem = miColumns->addAction(QStringLiteral("Убрать все"), this, [this] {
    Core.Run([this] { Core.HideAll(); });
    Rebuild();
  });
  miColumns->addAction(QStringLiteral("Поиск первого вхождения..."), this, [this] {
    QString text;
    if (!Core.Layer() || !Core.CurDataColumn() || !Core.Hooks.InputQuery(QString(), QString(), text))
      return;
    // On a hit the cursor goes to Core's current cell; Core counts grid rows from 1, the model
    // from 0, hence the minus one.
    if (Core.Find(Core.CurCol, text))
      StringGrid->setCurrentIndex(Model->index(Core.CurRow - 1, Core.CurCol));
  });
  miColumns->addSeparator();

  using namespace SemStructure;
  miStructure = menuBar()->addMenu(QStringLiteral("Структура"));
  const std::pair<const char *, void (*)(TSemViewCore &)> structure[] = {
      {"Добавить пустую колонку", AddEmptyColumn},
      {"Добавить колонку с максимальным значением в выбранном столбце", AddMaximum},
      {"Добавить колонку с минимальным значением в выбранном столбце", AddMinimum},
      {"Добавить колонку координат", AddCoordinates},
      {"Изменить тип данных столбца", ChangeType},
      {"Исправить числовые значения в столбце", CleanNumbers},
      {"Удалить колонку", DeleteColumn}};
  // The init-capture cmd = cmd makes a copy of its own for each item: C++17 does not let a lambda
  // capture a structured binding by name.
  for (const auto &[text, cmd] : structure)
    miStructure->addAction(QString::fromUtf8(text), this, [this, cmd = cmd] { Command(cmd); });
  // The shortcut goes to whichever item is last, so DeleteColumn has to stay at the end of the
  // list above.
  miStructure->actions().last()->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));

  using namespace SemValues;
  N5 = menuBar()->addMenu(QStringLiteral("Строки"));
  const std::pair<const char *, void (*)(TSemViewCore &)> values[] = {
      {"Заменить на ...", ReplaceSelected},
      {"Домножить на ...", Multiply},
      {"Добавить ...", Add},
      {"Округлить ...", Round},
      {"Подсчет суммы", Sum},
      {"Замена подстроки...", ReplaceSubstring},
      {"Добавить другой столбец...", JoinColumns},
      {"Заполнить пустые предыдущим значением", FillFromPrevious},
      {"Заполнить пустые номером по порядку", FillWithNumbers},
      {"Убрать пробелы", RemoveSpaces},
      {"Удалить выбранные строки", EraseSelectedRows},
      {"Копировать", SemSelection::Copy}};
  for (const auto &[text, cmd] : values) {
    QAction *a = N5->addAction(QString::fromUtf8(text), this, [this, cmd = cmd] { Command(cmd); });
    // The item is recognised by its function, not its caption. The handler below uses actSrchRepl
    // without a test for null, so ReplaceSubstring must stay in the list.
    if (cmd == ReplaceSubstring)
      actSrchRepl = a;
  }
  // Whether the item applies depends on the state at the moment, so it is decided anew each time
  // the menu opens.
  connect(N5, &QMenu::aboutToShow, this, [this] { actSrchRepl->setEnabled(CheckStrType(Core)); });

  using namespace SemSelection;
  N4 = menuBar()->addMenu(QStringLiteral("Выделение"));
  const std::pair<const char *, void (*)(TSemViewCore &)> selection[] = {
      {"Выделить все", SelectAll},
      {"- Убрать выделение", SelectNone},
      {"! Инвертировать выделение", Invert},
      {"= Выделить значения равные ...", SelectEqual},
      {"Выделить до текущей строки", SelectBefore},
      {"Выделить текущую строку и далее", SelectAfter},
      {"Выделить выбранное", SelectChosen},
      {"Равные между столбцами", EqualBetweenColumns},
      {"Содержащие подстроку...", Containing}};
  for (const auto &[text, cmd] : selection)
    N4->addAction(QString::fromUtf8(text), this, [this, cmd = cmd] { Command(cmd); });
}

// If binding fails, the error path is taken and the window is neither filled nor shown. Otherwise
// the grid is filled and placed before show(), so it does not appear empty or jump.
void TfmSemView::Init(VGLayer *Layer, bool CanStructure, TAlphaRender *Render) {
  try {
    Core.Init(Layer, CanStructure, Render);
  } catch (const std::exception &e) {
    Core.CloseOnError(TSemViewCore::ErrorText(FailureText(e)));
    return;
  }
  Rebuild();
  PlaceOverOwner();
  show();
}

void TfmSemView::PlaceOverOwner() {
  // A window of its own would open at its small hint in the screen's corner,
  // over the main menu: it opens inside the main window, big enough to read
  // a dozen columns and rows, and never larger than the main window.
  const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect area = owner && owner->isVisible() ? owner->geometry()
                     : screen()                   ? screen()->availableGeometry()
                                                  : QRect(0, 0, 1024, 768);
  // The inner max sets a least size and the outer min keeps it within the area. An area 1600 wide
  // gives max(720, 1200) = 1200; one 800 wide gives 720, as three quarters would be only 600; one
  // 600 wide gives 600.
  const QSize size(std::min(area.width(), std::max(720, area.width() * 3 / 4)),
                   std::min(area.height(), std::max(420, area.height() * 2 / 3)));
  QRect r(QPoint(0, 0), size);
  r.moveCenter(area.center());
  setGeometry(r);
}

// Deleting a QAction also takes it out of its menu, so the old items go before new ones are added
// and no column is listed twice. The fixed items of the menu are not in FRuntimeItems and stay.
void TfmSemView::BuildColumnItems() {
  for (QAction *a : FRuntimeItems)
    delete a;
  FRuntimeItems.clear();
  for (int c : Core.MenuColumns()) {
    QAction *a = miColumns->addAction(Core.Table()->ColCapt(c));
    a->setObjectName(QStringLiteral("Column_%1").arg(c)); // a caption is data
    a->setCheckable(true);
    a->setChecked(Core.IsShown(c));
    connect(a, &QAction::triggered, this, [this, c] {
      Core.Run([this, c] { Core.ToggleColumn(c); });
      Rebuild();
    });
    FRuntimeItems.insert(c, a);
  }
}

// Used when the layer or the set of columns has changed. Refresh comes before the widths, because
// the header must have its sections before they can be sized. Entry j of ColList is grid column j
// + 1, as column 0 holds the row numbers.
void TfmSemView::Rebuild() {
  if (!Core.Layer())
    return;
  setWindowTitle(Core.Caption());
  BuildColumnItems();
  miStructure->menuAction()->setVisible(Core.CanStructure());
  Model->Refresh();
  for (int j = 0; j < Core.ColList().size(); ++j)
    StringGrid->setColumnWidth(j + 1, Core.GridWidth(j));
  ShowSelCount();
}

// Starts at column 1, so entry j of the result belongs to entry j of ColList, the numbering
// Core.GridWidth(j) uses as well.
QList<int> TfmSemView::GridWidths() const {
  QList<int> r;
  for (int j = 1; j < Model->columnCount(); ++j)
    r.append(StringGrid->columnWidth(j));
  return r;
}

// The widths are read from the view before a possible Refresh, after which they are set again from
// Core. The model is reset only when its counts differ from Core's, because a reset drops the
// grid's selection. A new order or new values need no reset: the cells are read on demand, so
// repainting the viewport is enough.
void TfmSemView::FormPaint() {
  Core.Run([this] {
    ShowSelCount();
    Core.WriteWidths(GridWidths());
    Core.SyncIndex();
    if (Model->rowCount() != Core.RowCount() || Model->columnCount() != Core.GridColCount()) {
      Model->Refresh();
      for (int j = 0; j < Core.ColList().size(); ++j)
        StringGrid->setColumnWidth(j + 1, Core.GridWidth(j));
    }
    StringGrid->viewport()->update();
  });
}

void TfmSemView::ShowSelCount() {
  if (Core.Layer())
    StatusPanel->setText(Core.StatusText());
}

// Copies the grid's cursor and selection into Core, adding 1 to model rows. Cells in columns 2 to
// 3 and model rows 4 to 6 give Left 2, Right 3, Top 5, Bottom 7. The bounds are searched for
// because selectedIndexes() promises no order. With no selection the range is the current cell
// alone, and with no current cell that is column 0, row 1.
void TfmSemView::TakeCurrent() {
  const QModelIndex i = StringGrid->currentIndex();
  Core.CurCol = i.isValid() ? i.column() : 0;
  Core.CurRow = i.isValid() ? i.row() + 1 : 1;
  const QModelIndexList sel = StringGrid->selectionModel() ? StringGrid->selectionModel()->selectedIndexes()
                                                           : QModelIndexList();
  TGridRange r{Core.CurCol, Core.CurRow, Core.CurCol, Core.CurRow};
  if (!sel.isEmpty()) {
    r = {sel[0].column(), sel[0].row() + 1, sel[0].column(), sel[0].row() + 1};
    for (const QModelIndex &x : sel) {
      r.Left = std::min(r.Left, x.column());
      r.Right = std::max(r.Right, x.column());
      r.Top = std::min(r.Top, x.row() + 1);
      r.Bottom = std::max(r.Bottom, x.row() + 1);
    }
  }
  Core.Range = r;
}

// TakeCurrent makes sure the command works on what the grid shows now. The layer is tested a
// second time because the command may have ended in the error path; the cursor is then set from
// Core, which lets a command move it.
void TfmSemView::Command(const std::function<void(TSemViewCore &)> &Cmd) {
  if (!Core.Layer())
    return;
  TakeCurrent();
  Cmd(Core);
  if (!Core.Layer())
    return;
  StringGrid->setCurrentIndex(Model->index(Core.CurRow - 1, Core.CurCol));
  FormPaint();
}

// A failed sort may unbind the window, so painting depends on the layer still being there.
void TfmSemView::HeaderClick(int GridCol) {
  Core.Run([&] { Core.SortBy(GridCol); });
  if (Core.Layer())
    FormPaint();
}

// In column 0 the row's object goes to PosBackground, if one is set. In a data column an editor
// opens over the cell, unless CurID() gives -1, which stands for no object here.
void TfmSemView::StringGridDblClick() {
  Core.Run([this] {
    TakeCurrent();
    const qint64 id = Core.CurID();
    if (id == -1)
      return;
    if (Core.CurCol == 0) {
      if (Core.PosBackground)
        Core.PosBackground(Core.Layer(), id);
      return;
    }
    Edit->hide();
    Combo->hide();
    Core.Layer()->CurrentID = id;
    const int col = Core.TableCol(Core.CurCol);
    FEditCol = col;
    FEditID = id;
    const QString value = Core.Table()->Get(col, id, -1);
    // A value of several lines gets no editor: a QLineEdit holds one line and would not keep the
    // breaks.
    if (TextLines::HasBreak(value))
      return;
    // The editor covers the cell and its grid lines: 3 pixels more each way.
    const QRect cell(StringGrid->columnViewportPosition(Core.CurCol), StringGrid->rowViewportPosition(Core.CurRow - 1),
                     StringGrid->columnWidth(Core.CurCol) + 3, StringGrid->rowHeight(Core.CurRow - 1) + 3);
    QWidget *editor = Edit;
    // A column tied to a key table is edited by choice. Combo shows the text of each entry and
    // keeps the reference id as its data, and the id is what OnExitControl stores.
    if (!Core.Table()->PKTableName(col).isEmpty()) {
      Combo->clear();
      for (const auto &[refId, text] : Core.ReferenceChoices(col))
        Combo->addItem(text, refId);
      Combo->setCurrentIndex(std::max(0, Combo->findData(value)));
      editor = Combo;
    } else {
      Edit->setText(value);
    }
    editor->setGeometry(cell);
    editor->show();
    // The focus is needed and not just handy: losing it is what makes the editor write its value
    // and go away.
    editor->setFocus();
  });
}

void TfmSemView::OnExitControl(QWidget *Editor) {
  if (!Editor->isVisible())
    return;
  const int col = FEditCol;
  const qint64 id = FEditID;
  // The target is copied and cleared before the focus moves. setFocus() below sends FocusOut to
  // the editor, which enters this method again while the editor is still visible; that inner call
  // finds column 0 and id -1 and writes nothing. The outer call then stores the value once, from
  // its own copies.
  FEditCol = 0;
  FEditID = -1;
  // The grid takes the focus before the editor goes: hiding a focused child
  // of the grid would move the grid's current cell on as a Tab key does.
  if (Editor->hasFocus())
    StringGrid->setFocus();
  Editor->hide();
  Core.Run([&] {
    if (col == 0 || id == -1)
      return;
    // For Combo this is the reference id kept with the entry, not the text on show.
    const QString text = Editor == Edit ? Edit->text() : Combo->currentData().toString();
    Core.Table()->Put(col, id, text, 0);
  });
  StringGrid->viewport()->update();
}

// Return is handled for Edit and swallowed, so it does not travel on to the grid behind it; Combo
// writes on losing the focus. Space on the grid is swallowed as well, so that only SpaceKey acts
// on the selection and the view's own handling of the key does not.
bool TfmSemView::eventFilter(QObject *Watched, QEvent *Event) {
  if ((Watched == Edit || Watched == Combo) && Event->type() == QEvent::FocusOut)
    OnExitControl(static_cast<QWidget *>(Watched));
  if (Watched == Edit && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Return) {
    OnExitControl(Edit);
    return true;
  }
  if (Watched == StringGrid && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Space) {
    Command(SemSelection::SpaceKey);
    return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TfmSemView::changeEvent(QEvent *Event) {
  // Selections made elsewhere show when the window comes to the front.
  if (Event->type() == QEvent::ActivationChange && isActiveWindow())
    FormPaint();
  QMainWindow::changeEvent(Event);
}

void TfmSemView::closeEvent(QCloseEvent *Event) {
  // The error path unbinds the window first, so its widths are not written.
  if (Core.Layer()) {
    // Catches the widths dragged since the last FormPaint, which would otherwise be lost with the
    // window.
    Core.Run([this] { Core.WriteWidths(GridWidths()); });
  }
  QMainWindow::closeEvent(Event);
}
