/*
 * Shows the demand rows kept by TDemandFormCore in a modal dialog and turns menu picks and grid
 * clicks into calls on it. The form owns Core as a member, and the table model keeps no data of
 * its own: it reads Core through a reference each time the view asks. Menu commands and header
 * clicks pass through Run, which calls Core, reports a failure and then has Refresh reset the
 * model and rewrite the status line. ShowDemandForm needs its order: bind Core to the model, hand
 * over the position map, fill the rows, refresh, and only then open the window.
 */
#include "ui/frames/DemandForm.h"

#include "core/Errors.h"
#include "core/Prompt.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

class TDemandForm::TModel : public QAbstractTableModel {
public:
  explicit TModel(TDemandFormCore &Core, QObject *Parent) : QAbstractTableModel(Parent), FCore(Core) {}
  // A flat table: a valid parent is a cell, and cells have no children, so both counts are 0 below
  // the root.
  int rowCount(const QModelIndex &Parent) const override { return Parent.isValid() ? 0 : FCore.RowCount(); }
  int columnCount(const QModelIndex &Parent) const override { return Parent.isValid() ? 0 : 4; }
  QVariant data(const QModelIndex &Index, int Role) const override {
    if (Role == Qt::DisplayRole)
      return FCore.CellText(Index.row(), Index.column());
    // Selected is Core's own mark on a row. It is separate from the range highlighted in the view,
    // which the commands here are not given.
    if (Role == Qt::FontRole && FCore.RowAt(Index.row()).Selected) {
      // Selected rows are drawn in bold.
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    return {};
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
      return TDemandFormCore::HeaderText(Section);
    return {};
  }
  // Core has already changed by the time this runs, so nothing stands between begin and end. The
  // view drops its indexes, current cell and highlight, then asks for the row count and texts
  // again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

private:
  TDemandFormCore &FCore;
};

TDemandForm::TDemandForm(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("DemandForm"));
  setWindowTitle(QStringLiteral("Потребление"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(366, 413);
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);

  Menu = new QMenuBar(this);
  lay->setMenuBar(Menu);
  QMenu *sel = Menu->addMenu(QStringLiteral("Выделение"));
  QMenu *mode = sel->addMenu(QStringLiteral("Режим"));
  auto *modes = new QActionGroup(this);
  // The table holds the addresses of the member pointers, so the loop can both create each action
  // and store it in its field.
  const std::pair<QAction **, const char *> modeItems[] = {
      {&miSelNew, "Новое выделение"}, {&miSelOr, "Добавить выделение"}, {&miSelAnd, "Выделить из выделенного"}};
  for (const auto &[item, caption] : modeItems) {
    *item = mode->addAction(QString::fromUtf8(caption));
    (*item)->setCheckable(true);
    // An action group is exclusive by default: checking one mode clears the other two.
    modes->addAction(*item);
  }
  miSelNew->setChecked(true);
  // These listen to triggered, which setChecked does not emit. OnModeChanged below can therefore
  // move the check mark without calling SetMode a second time.
  connect(miSelNew, &QAction::triggered, this, [this] { Core.SetMode(TDemandFormCore::TSelMode::New); });
  connect(miSelOr, &QAction::triggered, this, [this] { Core.SetMode(TDemandFormCore::TSelMode::Or); });
  connect(miSelAnd, &QAction::triggered, this, [this] { Core.SetMode(TDemandFormCore::TSelMode::And); });
  // Lets Core move the menu's mark when it reports a mode. A value other than Or and And falls to
  // the "new selection" item.
  Core.OnModeChanged = [this](TDemandFormCore::TSelMode M) {
    (M == TDemandFormCore::TSelMode::Or ? miSelOr : M == TDemandFormCore::TSelMode::And ? miSelAnd : miSelNew)
        ->setChecked(true);
  };
  sel->addSeparator();
  miSelFromLayer = sel->addAction(QStringLiteral("Получить выделение с узлов"));
  N5 = sel->addAction(QStringLiteral("Передать на узлы"));
  sel->addSeparator();
  miInvert = sel->addAction(QStringLiteral("Инвертировать"));
  miSelPattern = sel->addAction(QStringLiteral("Выделить шаблон"));

  QMenu *data = Menu->addMenu(QStringLiteral("Данные"));
  actImportLayerDemand11 = data->addAction(QStringLiteral("Добавить потребление с выбранного слоя 1-1"));
  actImportLayerDemand2 = data->addAction(QStringLiteral("Добавить ближайшее потребление с выбранного слоя"));
  miMultDemand = data->addAction(QStringLiteral("* Домножить выделенное"));
  miEraseSelected = data->addAction(QStringLiteral("Удалить выделенное"));
  N7 = data->addAction(QStringLiteral("Изменить шаблон выделенных"));

  // Pairs each action with the Core method it runs. A new command without arguments needs only its
  // action and a row here to get the error box and the refresh.
  const std::pair<QAction *, void (TDemandFormCore::*)()> commands[] = {
      {miSelFromLayer, &TDemandFormCore::SelectFromNodes},
      {N5, &TDemandFormCore::PassToNodes},
      {miInvert, &TDemandFormCore::Invert},
      {miSelPattern, &TDemandFormCore::SelectPattern},
      {actImportLayerDemand11, &TDemandFormCore::ImportLayerDemand11},
      {actImportLayerDemand2, &TDemandFormCore::ImportLayerDemandNearest},
      {miMultDemand, &TDemandFormCore::Multiply},
      {miEraseSelected, &TDemandFormCore::DeleteSelected},
      {N7, &TDemandFormCore::ChangePattern},
  };
  // The method pointer is copied into the lambda, because the commands array is gone once the
  // constructor returns. The inner lambda may capture by reference, since Run calls it before
  // returning.
  for (const auto &[item, method] : commands)
    connect(item, &QAction::triggered, this, [this, method = method] { Run([&] { (Core.*method)(); }); });

  StringGrid = new QTableView(this);
  StringGrid->setObjectName(QStringLiteral("StringGrid"));
  FModel = new TModel(Core, this);
  // The model is set before the widths below: the header has sections to measure only once it has
  // a model.
  StringGrid->setModel(FModel);
  StringGrid->verticalHeader()->hide();
  StringGrid->verticalHeader()->setDefaultSectionSize(18);
  StringGrid->horizontalHeader()->setDefaultSectionSize(60);
  // The last column takes whatever width is left, so the loop below sets only columns 0 to 2 of
  // the four. A caption that needs 95 pixels gets 95, and one that needs 40 gets 60.
  StringGrid->horizontalHeader()->setStretchLastSection(true);
  StringGrid->horizontalHeader()->setSectionsClickable(true);
  // A column is never narrower than its caption ("Неравномерность" is).
  for (int col = 0; col + 1 < FModel->columnCount(QModelIndex()); ++col)
    StringGrid->setColumnWidth(col, std::max(60, StringGrid->horizontalHeader()->sectionSizeHint(col)));
  StringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(StringGrid->horizontalHeader(), &QHeaderView::sectionPressed, this,
          [this](int Col) { StringGridHeaderClick(Col); });
  connect(StringGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &I) { StringGridDblClick(I.row()); });
  lay->addWidget(StringGrid, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  lay->addWidget(StatusBar);
}

TDemandForm::~TDemandForm() = default;

// The model is told of row changes only here, so code that changes Core's rows must end in this
// call, or the view works with an old row count.
void TDemandForm::Refresh() {
  FModel->Reset();
  StatusBar->showMessage(Core.StatusText());
}

void TDemandForm::Run(const std::function<void()> &Body) {
  try {
    Body();
  } catch (const std::exception &e) {
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
  // Runs after a failure too, since a command may have changed some rows before it threw.
  Refresh();
}

void TDemandForm::StringGridHeaderClick(int Col) {
  Run([&] { Core.SortBy(Col); });
}

// Goes straight to Core, without Run, so no refresh follows. A double click that is made to change
// rows would need one.
void TDemandForm::StringGridDblClick(int Row) { Core.DoubleClick(Row); }

void ShowDemandForm(TAlphaRender &Render, TDemandFormCore::TPosMap PosMap) {
  TDemandForm form(QApplication::activeWindow());
  // Core lives inside the dialog, so the dialog is built before it is known whether there is
  // anything to show. A failed Bind returns before exec, and no window appears.
  if (!form.Core.Bind(Render))
    return;
  form.Core.PosMap = std::move(PosMap);
  form.Core.Fill();
  form.Refresh();
  // Blocks until the window closes; Render has to stay alive for all that time, as Core was bound
  // to it.
  form.exec();
}
