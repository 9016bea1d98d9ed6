/*
 * Joins a layer tree, the grid that draws it and the commands that act on it. Init ties the tree
 * to the grid's root node and installs the drawing callbacks; SyncToRender then fills the tree,
 * and the grid's view is rebuilt from it. The grid's active line is the shared state: ActiveRow
 * translates it into a tree row, which the commands, menus and button states go by. Mouse releases
 * are caught by an event filter on the paint box, while menu and button commands go through Run,
 * which reports failures and refreshes the buttons.
 */
#include "ui/frames/FrameLayerList.h"

#include "core/Errors.h"
#include "core/Prompt.h"
#include "geo/VectorLayer.h"
#include "ui/TreeGrid.h"
#include "ui/frames/FieldSelectDialog.h"
#include "ui/frames/ProjectionForm.h"
#include "ui/frames/SemView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

TfrmLayerList::TfrmLayerList(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmLayerList"));
  LayerTree = new TfrmVTreeView(this);
  pnlButtons = new QWidget(this);
  auto *buttons = new QHBoxLayout(pnlButtons);
  buttons->setContentsMargins(2, 2, 2, 2);
  actAddItem = new QAction(QStringLiteral("+"), this);
  actAddItem->setObjectName(QStringLiteral("actAddItem"));
  actAddItem->setToolTip(QStringLiteral("Добавить запись в слой"));
  actDelItem = new QAction(QStringLiteral("-"), this);
  actDelItem->setObjectName(QStringLiteral("actDelItem"));
  actDelItem->setToolTip(QStringLiteral("Удалить объект в слое"));
  sbAdd = new QToolButton(pnlButtons);
  sbAdd->setDefaultAction(actAddItem);
  sbRemove = new QToolButton(pnlButtons);
  sbRemove->setDefaultAction(actDelItem);
  buttons->addWidget(sbAdd);
  buttons->addWidget(sbRemove);
  buttons->addStretch(1);
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(LayerTree, 1);
  lay->addWidget(pnlButtons);
  connect(actAddItem, &QAction::triggered, this, [this] { Run([this] { Commands.AddItem(); }); });
  connect(actDelItem, &QAction::triggered, this, [this] { Run([this] { Commands.DelItem(); }); });

  _LayerPopupMenu = new QMenu(this);
  _LayerPopupMenu->setObjectName(QStringLiteral("_LayerPopupMenu"));
  AddCommand(_LayerPopupMenu, QStringLiteral("N8"), QStringLiteral("Группировать слой"), &TLayerCommands::GroupLayer);
  AddCommand(_LayerPopupMenu, QStringLiteral("N1"), QStringLiteral("Переименовать слой"), &TLayerCommands::RenameLayer);
  AddCommand(_LayerPopupMenu, QStringLiteral("actRefreshFromFile1"), QStringLiteral("Обновить из файла..."),
             &TLayerCommands::RefreshFromFile);
  AddCommand(_LayerPopupMenu, QStringLiteral("miDelete_Layer"), QStringLiteral("Удалить слой"),
             &TLayerCommands::DeleteLayer);
  miLayerSemantic = _LayerPopupMenu->addAction(QStringLiteral("Семантика слоя"));
  miLayerSemantic->setObjectName(QStringLiteral("miLayerSemantic"));
  connect(miLayerSemantic, &QAction::triggered, this, [this] { Run([this] { miLayerSemanticClick(); }); });
  AddCommand(_LayerPopupMenu, QStringLiteral("miFindObj"), QStringLiteral("Поиск объекта по имени"),
             &TLayerCommands::FindObject);
  AddCommand(_LayerPopupMenu, QStringLiteral("N4"), QStringLiteral("Поднять в списке"), &TLayerCommands::RaiseLayer);
  AddCommand(_LayerPopupMenu, QStringLiteral("N7"), QStringLiteral("Заполнить все темы"),
             &TLayerCommands::FillAllThemes);
  _LayerPopupMenu->addSeparator();
  AddCommand(_LayerPopupMenu, QStringLiteral("N6"), QStringLiteral("Выбор проекции слоя"),
             &TLayerCommands::ChooseLayerProjection);
  AddCommand(_LayerPopupMenu, QStringLiteral("miLayerSetup"), QStringLiteral("Настройки слоя"),
             &TLayerCommands::LayerSetup);

  _MainPopup = new QMenu(this);
  _MainPopup->setObjectName(QStringLiteral("_MainPopup"));
  AddCommand(_MainPopup, QStringLiteral("N2"), QStringLiteral("Загрузить слой..."), &TLayerCommands::LoadLayers);
  QAction *sheets = _MainPopup->addAction(QStringLiteral("Добавить планшеты..."));
  sheets->setObjectName(QStringLiteral("N5"));
  connect(sheets, &QAction::triggered, this, [this] { Run([this] { N5Click(); }); });
  QAction *mif = AddCommand(_MainPopup, QStringLiteral("ExportlayerintoMIF1"), QStringLiteral("Экспорт в MIF..."),
                            &TLayerCommands::ExportMIF);
  // Decided each time the menu opens, because the active row may have changed since the last time.
  connect(_MainPopup, &QMenu::aboutToShow, this,
          [this, mif] { mif->setEnabled(Tree.SelectedVector(ActiveRow()) != nullptr); });
  // Gives the right-click code a menu to show even before a release has chosen one.
  CurrentPopup = _MainPopup;
  LayerTree->PaintBox()->installEventFilter(this);

  // The commands reach dialogs and layer storage through these callbacks, so they need no
  // knowledge of the forms used here.
  Commands.SelectFields = [](TMemTable *Table, const QStringList &Params) {
    return ::SelectFields(*Table, Params).Lines;
  };
  Commands.ChooseProjection = [](int Code) { return ::ChooseProjection(Code); };
  Commands.SaveLayerInfo = [](VGLayerBase *Layer) { Layer->SaveInfo(Layer->Name, nullptr); };
}

// Fn is captured by value and called on Commands at trigger time, inside Run. The name becomes the
// action's object name, by which it can be looked up; the caption is only shown.
QAction *TfrmLayerList::AddCommand(QMenu *Menu, const QString &Name, const QString &Caption,
                                   void (TLayerCommands::*Fn)()) {
  QAction *a = Menu->addAction(Caption);
  a->setObjectName(Name);
  connect(a, &QAction::triggered, this, [this, Fn] { Run([this, Fn] { (Commands.*Fn)(); }); });
  return a;
}

// Wraps a command between two readings of the active row. The first makes the command act on the
// row that is active now; the one in UpdateActions follows because the command may have changed
// the tree. An exception ends the command but not this sequence, so the buttons are refreshed
// after a failure too.
void TfrmLayerList::Run(const std::function<void()> &Command) {
  Commands.Active = ActiveRow();
  try {
    Command();
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
  UpdateActions();
}

// Clears the tree's outside handlers as well, so an owner must assign its own after this call, or
// they are lost.
void TfrmLayerList::Init() {
  LayerTree->Init();
  Tree.SetRoot(LayerTree->RootNode());
  Tree.RepaintProject = nullptr;
  Tree.PosBackground = nullptr;
  Tree.SpecialEdit = nullptr;
  Tree.ShowPropHandler = nullptr;
  Tree.FixRow = false;
  // Text exists for column 0 only. The grid's font is shared between cells, so bold has to be set
  // or cleared for each row, or the active row's weight would carry over to the next one drawn.
  LayerTree->OnGetText = [this](TSubTree *Node, int Pos, int Col) {
    if (Col != 0)
      return QString();
    const TLayerTree::TRow row{Node, Pos};
    const TLayerTree::TRow active = ActiveRow();
    LayerTree->Font().setBold(active.Node == Node && active.Pos == Pos);
    // Without a canvas the text is still returned, and only the colouring is left out.
    if (QPainter *p = LayerTree->Canvas()) {
      p->setFont(LayerTree->Font());
      p->setPen(Tree.FontColor(row));
    }
    return Tree.NodeText(row);
  };
  LayerTree->OnNodeChecked = [this](TSubTree *Node, int Pos) { Tree.NodeChecked({Node, Pos}); };
  LayerTree->OnBeforeDraw = [this](int Line, int) {
    QPainter *p = LayerTree->Canvas();
    if (!p)
      return;
    TSubTree *node = nullptr;
    int pos = 0;
    // A line with no node behind it, such as one past the last row, is painted as level 0.
    const int level = Line >= 0 && LayerTree->GetNode(Line, node, pos) && node ? node->Level() : 0;
    p->setBrush(QBrush(Tree.RowBrush(Line, level), Qt::SolidPattern));
  };
  LayerTree->OnPaintBoxDblClick = [this] { LayerTreePaintBoxDblClick(); };
  LayerTree->Font().setPointSize(10);
  UpdateActions();
}

// Answers an empty row when the active line has no node, so callers must allow for one without a
// Node.
TLayerTree::TRow TfrmLayerList::ActiveRow() const {
  TSubTree *node = nullptr;
  int pos = -1;
  if (!LayerTree->GetNode(LayerTree->ActiveRow(), node, pos) || !node)
    return {};
  return {node, pos};
}

void TfrmLayerList::SyncToRender(TAlphaRender *Render) {
  pnlButtons->setVisible(true);
  Tree.SyncToRender(Render);
  LayerTree->RebuildView();
  LayerTree->PaintBoxPaint();
  UpdateActions();
}

// Commands.Active is set first so that AddItemEnabled is asked about the current row. Both buttons
// follow that one answer.
void TfrmLayerList::UpdateActions() {
  Commands.Active = ActiveRow();
  const bool on = Commands.AddItemEnabled();
  actAddItem->setEnabled(on);
  actDelItem->setEnabled(on);
}

// Finds the rows in the tree first and then turns them into a grid line. False means that the tree
// doesn't know the layer or that its row isn't in the view; the active line is then left as it
// was.
bool TfrmLayerList::SelectLayer(VGLayer *L, qint64 ID) {
  TLayerTree::TRow layer, obj;
  if (!Tree.SelectLayer(L, ID, layer, obj))
    return false;
  // Line numbers come from the view, so it must be brought up to date with the tree before ViewPos
  // is asked.
  LayerTree->RebuildView();
  int line = LayerTree->ViewPos(layer.Node, layer.Pos);
  if (line < 0)
    return false;
  if (obj.Node)
    line += obj.Pos + 1;
  LayerTree->SetActiveCell(line, 1);
  // Scrolls the found row to the top unless FixRow asks for the scroll position to be kept.
  if (!Tree.FixRow)
    LayerTree->SetFirstRow(line);
  LayerTree->PaintBoxPaint();
  UpdateActions();
  return true;
}

void TfrmLayerList::LayerTreePaintBoxClick(bool Shift) {
  Tree.Click(ActiveRow(), Shift);
  UpdateActions();
  LayerTree->PaintBoxPaint();
}

void TfrmLayerList::LayerTreePaintBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  // The grid handles the release first, so the menu is chosen by the row that is active
  // afterwards.
  LayerTree->PaintBoxMouseUp(Button, Shift, X, Y);
  CurrentPopup = Tree.MouseUp(ActiveRow(), Button == Qt::RightButton) == TLayerTree::TMenu::Layer ? _LayerPopupMenu
                                                                                                  : _MainPopup;
  UpdateActions();
}

// Rows above level 2 open or close their own subtree, and one without a subtree ignores the double
// click. Deeper rows are handed to the tree. This path doesn't go through Run, so it catches and
// reports failures itself.
void TfrmLayerList::LayerTreePaintBoxDblClick() {
  const TLayerTree::TRow row = ActiveRow();
  if (TLayerTree::Level(row) < 2) {
    if (row.Valid() && row.Node->GeTSubTree(row.Pos)) {
      row.Node->GeTSubTree(row.Pos)->Expanded = !row.Node->GeTSubTree(row.Pos)->Expanded;
      LayerTree->RebuildView();
      LayerTree->PaintBoxPaint();
    }
    return;
  }
  try {
    Tree.DblClick(row);
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
}

// Returns null, with no editor opened, when the active row gives no vector layer or gives the rule
// layer.
TfmSemView *TfrmLayerList::miLayerSemanticClick() {
  VGLayer *l = SelectedLayer<VGLayer>();
  // The names of model layers carry a control character after "Model", so an ordinary layer called
  // "ModelRule" doesn't match.
  const QString model = QStringLiteral("Model") + QChar(0x08);
  if (!l || l->Name == model + QStringLiteral("Rule"))
    return nullptr;
  auto *editor = new TfmSemView(window());
  // The handler is looked up again at each call, so one replaced or cleared while the editor is
  // open takes effect there. If none is set now, the editor gets none.
  if (Tree.PosBackground)
    editor->Core.PosBackground = [this](VGLayer *L, qint64 ID) {
      if (Tree.PosBackground)
        Tree.PosBackground(L, ID);
    };
  editor->Core.HandlerOnGetText = HandlerOnGetText;
  editor->Core.HandlerOnGetList = HandlerOnGetList;
  editor->Core.EraseSelected = EraseSelected;
  // The second argument is false for layers whose name contains the model prefix and true for
  // others.
  editor->Init(l, !l->Name.contains(model), Tree.Render());
  return editor;
}

void TfrmLayerList::N5Click() { Commands.AddMapSheets(objectName()); }

bool TfrmLayerList::eventFilter(QObject *Obj, QEvent *Event) {
  if (Obj == LayerTree->PaintBox() && Event->type() == QEvent::MouseButtonRelease) {
    auto *e = static_cast<QMouseEvent *>(Event);
    const QPoint p = e->position().toPoint();
    // Must come before the button is examined: it sets CurrentPopup, which a right click shows
    // just below.
    LayerTreePaintBoxMouseUp(e->button(), e->modifiers(), p.x(), p.y());
    if (e->button() == Qt::LeftButton)
      LayerTreePaintBoxClick(e->modifiers() & Qt::ShiftModifier);
    else if (e->button() == Qt::RightButton)
      CurrentPopup->popup(e->globalPosition().toPoint());
    // The release has already been passed to the grid above; letting it through would have the
    // paint box handle it a second time.
    return true;
  }
  return QWidget::eventFilter(Obj, Event);
}
