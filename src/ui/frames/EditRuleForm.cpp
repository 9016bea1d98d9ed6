/*
 * Edits one rule through a TRuleEditor, with three grids for its condition, "then" and "else"
 * lines and a tab page with the fields of the selected line. A user's edit is written to the
 * editor at once, and most edits then call ShowRule, which reads the whole rule back and refills
 * the grids and the current page. FPage holds the page of the grid last focused or clicked, and
 * adding and deleting act on it. FPaging is raised while code moves tabs or refills grids, so that
 * the signals this causes are not taken for the user's choice. Exceptions from the editor end in
 * an error box.
 */
#include "ui/frames/EditRuleForm.h"

#include "core/Errors.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "map/MapModel.h"
#include "ui/FormTranslation.h"
#include "ui/frames/MapObjectPicker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order matters: the position in this list is the state index exchanged with the editor, both
// when a line is shown and when a choice is written.
const QStringList StateItems = {QStringLiteral("Звено открыто"), QStringLiteral("Звено закрыто")};

QToolButton *PickButton(QWidget *Parent, const QString &Name) {
  auto *b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(QStringLiteral("..."));
  b->setToolTip(QStringLiteral("Указать на карте"));
  return b;
}

// Sets a text without moving the cursor of an edit the user is typing in.
void SetText(QLineEdit *Edit, const QString &Text) {
  // setText moves the cursor to the end and clears the edit's undo history. Every keystroke in a
  // value field comes back here through ShowRule, so equal text must be left alone.
  if (Edit->text() != Text)
    Edit->setText(Text);
}

} // namespace

// Runs Body and turns a std::exception into a message box, so that it does not escape into Qt's
// event handling. What is left of Body after the throw is skipped. Calls may nest: a failure
// caught in sgCondClick does not stop the ShowRule that called it.
template <class F> void TfmEditRule::Guarded(F &&Body) {
  try {
    Body();
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, QString::fromUtf8(e.what()));
  }
}

// Writes, then shows the rule as the editor now has it. When Write throws, ShowRule is skipped, so
// the user's entry stays on the screen to be corrected.
template <class F> void TfmEditRule::Written(F &&Write) {
  Guarded([&] {
    Write();
    ShowRule();
  });
}

// Only builds and connects the widgets. The rule's contents are first read in showEvent.
TfmEditRule::TfmEditRule(TAlphaRender &Render, TGetMapObj GetMapObj, QWidget *Parent)
    : QDialog(Parent), FRule(std::make_unique<TRuleEditor>(Render)), FGetMapObj(std::move(GetMapObj)) {
  setObjectName(QStringLiteral("fmEditRule"));
  setWindowTitle(QStringLiteral("Редактор правил"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto *lay = new QHBoxLayout(this);

  auto *left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Название правила:"), this));
  edName = new QLineEdit(QStringLiteral("Название"), this);
  edName->setObjectName(QStringLiteral("edName"));
  left->addWidget(edName);
  const QString gridCaptions[3] = {QStringLiteral("Условие:"), QStringLiteral("Тогда:"), QStringLiteral("Иначе:")};
  QTableWidget **grids[3] = {&sgCond, &sgThen, &sgElse};
  // The number i is at once the grid's tag, its TRulePage value and its tab index: 0 for the
  // condition, 1 for "then", 2 for "else". The tabs further down must be added in the same order.
  for (int i = 0; i < 3; ++i) {
    left->addWidget(new QLabel(gridCaptions[i], this));
    *grids[i] = MakeGrid(i);
    left->addWidget(*grids[i], 1);
  }
  actAdd = new QAction(QStringLiteral("Добавить"), this);
  actAdd->setObjectName(QStringLiteral("actAdd"));
  actDel = new QAction(QStringLiteral("Удалить"), this);
  actDel->setObjectName(QStringLiteral("actDel"));
  // All three grids share the same two actions. These do not ask which grid's menu was opened but
  // use FPage, which follows the focused grid.
  for (QTableWidget *g : {sgCond, sgThen, sgElse}) {
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    g->addActions({actAdd, actDel});
  }
  auto *bottom = new QHBoxLayout;
  sbAdd = new QToolButton(this);
  sbAdd->setObjectName(QStringLiteral("sbAdd"));
  sbAdd->setDefaultAction(actAdd);
  sbDel = new QToolButton(this);
  sbDel->setObjectName(QStringLiteral("sbDel"));
  sbDel->setDefaultAction(actDel);
  cbDisabled = new QCheckBox(QStringLiteral("Правило временно отключено"), this);
  cbDisabled->setObjectName(QStringLiteral("cbDisabled"));
  bottom->addWidget(sbAdd);
  bottom->addWidget(sbDel);
  bottom->addStretch(1);
  bottom->addWidget(cbDisabled);
  left->addLayout(bottom);
  lay->addLayout(left, 3);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  tsCond = new QWidget(PageControl);
  tsCond->setObjectName(QStringLiteral("tsCond"));
  auto *cl = new QGridLayout(tsCond);
  lblOp = new QLabel(QStringLiteral("Оператор:"), tsCond);
  cbOp = new QComboBox(tsCond);
  cbOp->setObjectName(QStringLiteral("cbOp"));
  cbOp->addItems({QStringLiteral("И"), QStringLiteral("Или")});
  cbTemplate = new QComboBox(tsCond);
  cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
  cbTemplate->setMaxVisibleItems(10);
  lblObj = new QLabel(QStringLiteral("Объект:"), tsCond);
  edObj = new QLineEdit(tsCond);
  edObj->setObjectName(QStringLiteral("edObj"));
  // The object's name can't be typed; it changes only by a pick on the map.
  edObj->setReadOnly(true);
  sbGetIfObj = PickButton(tsCond, QStringLiteral("sbGetIfObj"));
  lblVal = new QLabel(QStringLiteral("Значение:"), tsCond);
  edVal = new QLineEdit(tsCond);
  edVal->setObjectName(QStringLiteral("edVal"));
  cbVal = new QComboBox(tsCond);
  cbVal->setObjectName(QStringLiteral("cbVal"));
  cbVal->addItems(StateItems);
  cl->addWidget(lblOp, 0, 0);
  cl->addWidget(cbOp, 0, 1, 1, 2);
  cl->addWidget(new QLabel(QStringLiteral("Шаблон:"), tsCond), 1, 0);
  cl->addWidget(cbTemplate, 1, 1, 1, 2);
  cl->addWidget(lblObj, 2, 0);
  cl->addWidget(edObj, 2, 1);
  cl->addWidget(sbGetIfObj, 2, 2);
  cl->addWidget(lblVal, 3, 0);
  cl->addWidget(edVal, 3, 1, 1, 2); // the edit and the combo share their place
  cl->addWidget(cbVal, 3, 1, 1, 2);
  cl->setRowStretch(4, 1);
  PageControl->addTab(tsCond, QStringLiteral("Условие"));
  Then = MakeActionPage(QStringLiteral("Then"));
  PageControl->addTab(Then.Page, QStringLiteral("Тогда"));
  Else = MakeActionPage(QStringLiteral("Else"));
  PageControl->addTab(Else.Page, QStringLiteral("Иначе"));
  lay->addWidget(PageControl, 2);
  resize(760, 480);
  // The resize above comes first because rect() has to give the final size. In a free area of 1920
  // by 1040 at the origin, the centres (959, 519) and (379, 239) put the corner at (580, 280).
  if (QScreen *s = screen())
    move(s->availableGeometry().center() - rect().center());

  // The signal also comes when code changes the tab, which FPaging filters out. A click on tab 1
  // while FPage is 0 finds the two different, and SyncPage(0) turns the page back.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
    // A tab clicked: the page follows the focused grid, not the tab.
    if (!FPaging && PageControl->currentIndex() != FPage)
      SyncPage(FPage);
  });
  // The signals here, textEdited, activated and clicked, come from the user and not from setText,
  // setCurrentIndex or setChecked. ShowRule can thus fill the fields without writing them back;
  // textChanged or toggled in their place would make a loop.
  connect(edName, &QLineEdit::textEdited, this, [this] { edNameChange(); });
  connect(cbOp, &QComboBox::activated, this, [this] { cbOpChange(); });
  connect(cbTemplate, &QComboBox::activated, this, [this] { cbTemplateChange(); });
  connect(edVal, &QLineEdit::textEdited, this, [this] { edValChange(); });
  connect(cbVal, &QComboBox::activated, this, [this] { cbValChange(); });
  connect(sbGetIfObj, &QToolButton::clicked, this, [this] { sbGetIfObjClick(); });
  // Both action pages must exist by now, as their widgets are connected here. The lambdas capture
  // the page value and not p, a reference that ends with each pass of the loop.
  for (TRulePage page : {TRulePage::Then, TRulePage::Else}) {
    TActionPage &p = ActionPage(page);
    connect(p.sbGetObj, &QToolButton::clicked, this, [this, page] { sbGetActionObjClick(page); });
    connect(p.rbSet, &QRadioButton::clicked, this, [this, page] { rbClick(page, true); });
    connect(p.rbState, &QRadioButton::clicked, this, [this, page] { rbClick(page, false); });
    connect(p.edSet, &QLineEdit::textEdited, this, [this, page] { edSetChange(page); });
    connect(p.cbState, &QComboBox::activated, this, [this, page] { cbStateChange(page); });
  }
  connect(actAdd, &QAction::triggered, this, [this] { actAddExecute(); });
  connect(actDel, &QAction::triggered, this, [this] { actDelExecute(); });
  connect(cbDisabled, &QCheckBox::clicked, this, [this] { cbDisabledClick(); });
  Form(this);
}

TfmEditRule::~TfmEditRule() = default;

// Tag must be 0, 1 or 2: it indexes the names and is later cast to a TRulePage.
QTableWidget *TfmEditRule::MakeGrid(int Tag) {
  static const char *const names[3] = {"sgCond", "sgThen", "sgElse"};
  auto *g = new QTableWidget(this);
  g->setObjectName(QLatin1String(names[Tag]));
  g->setProperty("Tag", Tag);
  g->setColumnCount(1);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->horizontalHeader()->setStretchLastSection(true);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->installEventFilter(this);
  // Serves two signals. currentCellChanged covers the keyboard and a move to another row, and
  // cellClicked a click on the row that is already current, for which no change is signalled. A
  // click on another row runs it twice with the same result. Row is negative when the grid has no
  // current cell.
  const auto chosen = [this, Tag](int Row) {
    if (Row < 0 || FPaging)
      return;
    SyncPage(Tag);
    if (Tag == 0)
      sgCondClick();
    else
      sgActionClick(TRulePage(Tag));
  };
  connect(g, &QTableWidget::currentCellChanged, this, chosen);
  connect(g, &QTableWidget::cellClicked, this, chosen);
  return g;
}

// Builds one action page; the widgets belong to Page, and the returned struct only points to them.
// Prefix goes into the object names: "Then" gives tsThen, edThenObj and sbGetThenObj.
TfmEditRule::TActionPage TfmEditRule::MakeActionPage(const QString &Prefix) {
  TActionPage p;
  p.Page = new QWidget(PageControl);
  p.Page->setObjectName(QStringLiteral("ts") + Prefix);
  auto *l = new QGridLayout(p.Page);
  p.lblObj = new QLabel(QStringLiteral("Объект"), p.Page);
  p.lblObj->setObjectName(QStringLiteral("lbl") + Prefix + QStringLiteral("Obj"));
  p.edObj = new QLineEdit(p.Page);
  p.edObj->setObjectName(QStringLiteral("ed") + Prefix + QStringLiteral("Obj"));
  p.edObj->setReadOnly(true);
  p.sbGetObj = PickButton(p.Page, QStringLiteral("sbGet") + Prefix + QStringLiteral("Obj"));
  p.rbSet = new QRadioButton(QStringLiteral("Установка:"), p.Page);
  p.rbSet->setObjectName(QStringLiteral("rb") + Prefix + QStringLiteral("Set"));
  p.rbSet->setAutoExclusive(false); // both may be cleared
  p.edSet = new QLineEdit(p.Page);
  p.edSet->setObjectName(QStringLiteral("ed") + Prefix + QStringLiteral("Set"));
  p.rbState = new QRadioButton(QStringLiteral("Состояние:"), p.Page);
  p.rbState->setObjectName(QStringLiteral("rb") + Prefix + QStringLiteral("State"));
  // With auto-exclusion on, Qt would not let the checked button of the pair be cleared, and a line
  // with neither value could not be shown. The price is that rbClick must set both buttons itself.
  p.rbState->setAutoExclusive(false);
  p.cbState = new QComboBox(p.Page);
  p.cbState->setObjectName(QStringLiteral("cb") + Prefix + QStringLiteral("State"));
  p.cbState->addItems(StateItems);
  p.cbState->setCurrentIndex(0);
  l->addWidget(p.lblObj, 0, 0);
  l->addWidget(p.edObj, 0, 1);
  l->addWidget(p.sbGetObj, 0, 2);
  l->addWidget(p.rbSet, 1, 0);
  l->addWidget(p.edSet, 1, 1, 1, 2);
  l->addWidget(p.rbState, 2, 0);
  l->addWidget(p.cbState, 2, 1, 1, 2);
  l->setRowStretch(3, 1);
  return p;
}

QTableWidget *TfmEditRule::Grid(TRulePage Page) const {
  return Page == TRulePage::Cond ? sgCond : Page == TRulePage::Then ? sgThen : sgElse;
}

// currentRow is -1 without a current cell, which becomes row 0. An empty grid gives 0 as well, so
// the result does not prove that a line exists; edSetChange and cbStateChange ask Count first.
int TfmEditRule::Selected(TRulePage Page) const { return std::max(0, Grid(Page)->currentRow()); }

// FPage is set before the tab moves, and the flag keeps the tab's handler quiet meanwhile. The
// flag always ends up false, so a call from inside another FPaging section would end that section
// early. The page's fields are not loaded here.
void TfmEditRule::SyncPage(int Page) {
  FPage = Page;
  FPaging = true;
  PageControl->setCurrentIndex(Page);
  FPaging = false;
}

void TfmEditRule::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  // A show event comes again whenever the dialog is hidden and shown; only the first one loads the
  // rule and resets the focus.
  if (FActivated)
    return;
  FActivated = true;
  Guarded([this] {
    ShowRule();
    sgCond->setFocus();
    // Set explicitly, as the grid's focus event may come only once the window is active. SyncPage
    // loads no fields, hence the call after it.
    SyncPage(0);
    sgCondClick();
  });
}

// Focus gained by mouse, Tab key or code makes that grid's page current. The event is only watched
// and still reaches the grid.
bool TfmEditRule::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::FocusIn)
    for (TRulePage page : {TRulePage::Cond, TRulePage::Then, TRulePage::Else})
      if (Watched == Grid(page))
        SyncPage(int(page));
  return QDialog::eventFilter(Watched, Event);
}

void TfmEditRule::FillGrid(QTableWidget *Grid, const QStringList &Rows) {
  // Keeps the selected row over a refill, within the new rows: row 4 with three rows left becomes
  // 2, and -1 for no selection becomes 0.
  const int row = std::clamp(Grid->currentRow(), 0, int(Rows.size()) - 1);
  FPaging = true; // a refill is no choice of the user
  Grid->setRowCount(int(Rows.size()));
  for (int i = 0; i < Rows.size(); ++i) {
    // Cells from the last fill are reused; only rows that are new get an item, which the grid then
    // owns.
    if (!Grid->item(i, 0))
      Grid->setItem(i, 0, new QTableWidgetItem);
    Grid->item(i, 0)->setText(Rows[i]);
  }
  // Still under FPaging, so the grid's handler does not load the line. ShowRule does that itself,
  // once all three grids are filled.
  Grid->setCurrentCell(row, 0);
  FPaging = false;
}

// Refills all three grids but loads the fields of the current page alone, for the row that
// FillGrid kept.
void TfmEditRule::ShowRule() {
  const TRuleRows rows = FRule->ShowRule();
  cbDisabled->setChecked(rows.Disabled);
  SetText(edName, rows.Name);
  FillGrid(sgCond, rows.Cond);
  FillGrid(sgThen, rows.Then);
  FillGrid(sgElse, rows.Else);
  if (FPage == 0)
    sgCondClick();
  else
    sgActionClick(TRulePage(FPage));
}

void TfmEditRule::sgCondClick() {
  Guarded([this] {
    const TCondView v = FRule->Condition(Selected(TRulePage::Cond));
    lblOp->setVisible(v.OpVisible);
    cbOp->setVisible(v.OpVisible);
    cbOp->setCurrentIndex(v.OpIndex);
    // The templates come with each condition, so the list is rebuilt every time. The index is set
    // after the items because it counts in the new list.
    cbTemplate->clear();
    cbTemplate->addItems(v.Templates);
    cbTemplate->setCurrentIndex(v.TemplateIndex);
    for (QWidget *w : {static_cast<QWidget *>(lblObj), static_cast<QWidget *>(edObj),
                       static_cast<QWidget *>(sbGetIfObj)})
      w->setVisible(v.ObjVisible);
    edObj->setText(v.ObjName);
    lblVal->setVisible(v.ValVisible);
    // The edit and the combo lie in the same grid cell, so at most one may be visible: the combo
    // for a state, the edit for any other value, neither when the condition takes no value.
    cbVal->setVisible(v.ValVisible && v.StateValue);
    edVal->setVisible(v.ValVisible && !v.StateValue);
    cbVal->setCurrentIndex(v.StateIndex);
    SetText(edVal, v.Value);
  });
}

void TfmEditRule::sgActionClick(TRulePage Page) {
  Guarded([this, Page] {
    TActionPage &p = ActionPage(Page);
    const TActionView v = FRule->Action(Page, Selected(Page));
    // Only the "then" page is disabled when it has no lines. The "else" page stays enabled, so its
    // handlers can run with nothing to write to.
    if (Page == TRulePage::Then)
      p.Page->setEnabled(v.HasLines);
    // Without lines there is nothing to read, and the fields keep what they showed before.
    if (!v.HasLines)
      return;
    p.lblObj->setText(v.ObjCaption);
    p.edObj->setText(v.ObjName);
    switch (v.Kind) {
    // The line has neither value yet: both buttons are cleared, while the edit and the combo stay
    // enabled or disabled as they were.
    case TActionView::TValue::None:
      p.rbSet->setChecked(false);
      p.rbState->setChecked(false);
      break;
    case TActionView::TValue::State:
      p.cbState->setCurrentIndex(v.StateIndex);
      p.rbSet->setChecked(false);
      p.edSet->setEnabled(false);
      p.rbState->setChecked(true);
      p.cbState->setEnabled(true);
      break;
    case TActionView::TValue::Setting:
      // A stored setting shows in its edit, with "Установка:" chosen.
      SetText(p.edSet, v.Setting);
      p.rbSet->setChecked(true);
      p.edSet->setEnabled(true);
      p.rbState->setChecked(false);
      p.cbState->setEnabled(false);
      break;
    }
  });
}

// No reload: the edit already holds the new name.
void TfmEditRule::edNameChange() {
  Guarded([this] { FRule->SetName(edName->text()); });
}

void TfmEditRule::cbOpChange() {
  Written([this] { FRule->SetOp(Selected(TRulePage::Cond), cbOp->currentIndex()); });
}

// The reload matters here, because which fields are visible and what they hold is read anew with
// the condition.
void TfmEditRule::cbTemplateChange() {
  Written([this] { FRule->SetTemplate(Selected(TRulePage::Cond), cbTemplate->currentIndex()); });
}

// Called for each keystroke, so the editor also gets unfinished text: typing 12 writes "1" and
// then "12".
void TfmEditRule::edValChange() {
  Written([this] { FRule->SetIfValue(Selected(TRulePage::Cond), edVal->text()); });
}

void TfmEditRule::cbValChange() {
  Written([this] { FRule->SetIfState(Selected(TRulePage::Cond), cbVal->currentIndex()); });
}

void TfmEditRule::sbGetIfObjClick() {
  Guarded([this] {
    if (!FGetMapObj)
      return;
    // The row is read before the pick, so the object goes to the line the user started from,
    // whatever happens to the selection meanwhile.
    const int r = Selected(TRulePage::Cond);
    qint64 id = 0;
    // The editor proposes a layer and an id to start from, and no layer means there is nothing to
    // pick. The picker takes both by reference and may replace them; when it returns false the
    // rule is left as it was.
    VGLayer *layer = FRule->IfPickLayer(r, id);
    if (!layer || !FGetMapObj(layer, id))
      return;
    FRule->SetIfObject(r, layer, id);
    ShowRule();
  });
}

void TfmEditRule::sbGetActionObjClick(TRulePage Page) {
  Guarded([this, Page] {
    if (!FGetMapObj || !FRule->CanPickAction(Page))
      return;
    // Unlike for a condition, the pick starts with no layer given, so a null layer afterwards is
    // checked as well as the picker's answer.
    VGLayer *layer = nullptr;
    qint64 id = 0;
    if (!FGetMapObj(layer, id) || !layer)
      return;
    FRule->SetActionObject(Page, Selected(Page), layer, id);
    ShowRule();
  });
}

// A click on a button that is already checked would clear it, as the pair is not auto-exclusive,
// so both are set here. The choice is then written at once with whatever the edit or the combo
// holds.
void TfmEditRule::rbClick(TRulePage Page, bool Set) {
  TActionPage &p = ActionPage(Page);
  p.rbSet->setChecked(Set);
  p.rbState->setChecked(!Set);
  p.edSet->setEnabled(Set);
  p.cbState->setEnabled(!Set);
  if (Set)
    edSetChange(Page);
  else
    cbStateChange(Page);
}

// Uses Guarded and not Written because of the early return: inside Written it would leave only the
// write, and ShowRule would still run.
void TfmEditRule::edSetChange(TRulePage Page) {
  Guarded([this, Page] {
    // Without an action there is no line to give a value to.
    if (FRule->Count(Page) == 0)
      return;
    FRule->SetActionSetting(Page, Selected(Page), ActionPage(Page).edSet->text());
    ShowRule();
  });
}

void TfmEditRule::cbStateChange(TRulePage Page) {
  Guarded([this, Page] {
    if (FRule->Count(Page) == 0)
      return;
    // The combo's index is the state, in the order of StateItems.
    FRule->SetActionState(Page, Selected(Page), ActionPage(Page).cbState->currentIndex());
    ShowRule();
  });
}

// Adds to the page of the grid last used. The refill keeps the current row, so the selection does
// not jump to the new line.
void TfmEditRule::actAddExecute() {
  Written([this] { FRule->Add(TRulePage(FPage)); });
}

void TfmEditRule::actDelExecute() {
  Guarded([this] {
    const TRulePage page = TRulePage(FPage);
    // The row number outlives the line: after the refill the same number stands for the line that
    // followed, or for the last one. Row 2 of a grid that shrinks to two rows becomes row 1.
    FRule->Delete(page, Selected(page));
    SyncPage(int(page));
    ShowRule();
  });
}

void TfmEditRule::cbDisabledClick() {
  Guarded([this] { FRule->SetDisabled(cbDisabled->isChecked()); });
}

void EditRules(TAlphaRender &Render, const TGetMapObj &GetMapObj, QWidget *Parent) {
  // The dialog has no OK or Cancel: edits reach the editor as they are made, so the result of exec
  // is not looked at.
  TfmEditRule form(Render, GetMapObj, Parent);
  form.setWindowTitle(QStringLiteral("Редактор правил ") + QString::number(form.Rule().ID()));
  form.exec();
}

TGetMapObj MapObjectPicker(TAlphaRender &Render, QWidget *MapView) {
  // The returned function keeps a reference to Render and a plain pointer to MapView, so both must
  // outlive it. The view's top left corner is converted to screen coordinates at each pick, since
  // the window may have moved; without a view the point is (0, 0).
  return [&Render, MapView](VGLayer *&Layer, qint64 &ID) {
    return PickMapObject(&Render, MapView ? MapView->mapToGlobal(QPoint(0, 0)) : QPoint(), Layer, ID);
  };
}
