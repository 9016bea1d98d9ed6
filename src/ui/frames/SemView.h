#pragma once
// TfmSemView: the window "Семантика" in which one vector layer's attribute
// table is viewed and edited as a grid. Modeless; it frees itself on close.
// The state and every command live in TSemViewCore (src/app); this window
// draws the grid, holds the menus, the selection-mode buttons, the in-place
// editors and the status bar, and answers the core's dialogs.

#include "app/SemViewCore.h"

#include <QMainWindow>
#include <QMap>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;
class TSemTableModel;

class TfmSemView : public QMainWindow {
  Q_OBJECT
public:
  explicit TfmSemView(QWidget *Parent = nullptr);
  ~TfmSemView() override;

  // Binds the window to the layer and shows it.
  void Init(VGLayer *Layer, bool CanStructure, TAlphaRender *Render);

  TSemViewCore Core;
  QTableView *StringGrid = nullptr;
  TSemTableModel *Model = nullptr;
  QLineEdit *Edit = nullptr;
  QComboBox *Combo = nullptr;
  QLabel *StatusPanel = nullptr;
  QMenu *miColumns = nullptr;
  QMenu *miStructure = nullptr;
  QMenu *N5 = nullptr; // "Строки"
  QMenu *N4 = nullptr; // "Выделение"
  QAction *miAllColumns = nullptr;
  QAction *NoColumnsItem = nullptr;
  QAction *actSrchRepl = nullptr;
  QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
  QToolButton *sbSelEq = nullptr, *sbSelOr = nullptr, *sbSelAnd = nullptr;
  // The per-column items of "Столбцы" by table column.
  QMap<int, QAction *> FRuntimeItems;

  // The paint step: status, grid size, widths written back per grid position.
  void FormPaint();
  // Header click on grid column c.
  void HeaderClick(int GridCol);
  // Double-click on the current cell.
  void StringGridDblClick();
  // An in-place editor lost the focus: its text goes into the cell.
  void OnExitControl(QWidget *Editor);
  void ShowSelCount();

protected:
  void closeEvent(QCloseEvent *Event) override;
  void changeEvent(QEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void PlaceOverOwner();
  void BuildMenus();
  void BuildColumnItems();
  void Rebuild();
  void Command(const std::function<void(TSemViewCore &)> &Cmd);
  void TakeCurrent();
  QList<int> GridWidths() const;
  // The cell an open in-place editor writes to, fixed when it opens: the
  // grid's current cell may move while the editor is up (hiding a focused
  // child makes the grid step to the next cell).
  int FEditCol = 0;
  qint64 FEditID = -1;
  // The width column Col needs for its caption and the first lines of its values.
  int FitWidth(int Col) const;
};
