#pragma once
// TfrmLayerList: the frame of the page "Слои": the open model's groups, their
// layers with visibility ticks and the objects of each vector layer, drawn by
// the tree grid, with the layer commands in its buttons and context menus.

#include <QWidget>

#include "app/LayerCommands.h"
#include "app/LayerTree.h"

class QAction;
class QMenu;
class QToolButton;
class TfmSemView;
class TfrmVTreeView;

class TfrmLayerList : public QWidget {
  Q_OBJECT
public:
  explicit TfrmLayerList(QWidget *Parent = nullptr);

  // Sets up the tree grid and the handlers; before the first SyncToRender.
  void Init();
  // Rebuilds the tree from Render and repaints (also the map model's
  // RefreshLayerList event).
  void SyncToRender(TAlphaRender *Render);
  // The layer of the active row (or above an object row) when it is of class C.
  template <class C = VGLayerBase> C *SelectedLayer() const {
    return dynamic_cast<C *>(Tree.SelectedLayer(ActiveRow()));
  }
  // Makes the row of L, or of its object ID when listed, the active row.
  bool SelectLayer(VGLayer *L, qint64 ID);
  // The row under the active line.
  TLayerTree::TRow ActiveRow() const;
  // Enables "+" and "-" for the active row.
  void UpdateActions();

  // The mouse handlers on the tree grid's paint box.
  void LayerTreePaintBoxClick(bool Shift);
  void LayerTreePaintBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void LayerTreePaintBoxDblClick();
  // "Семантика слоя": the attribute-table editor of the selected vector layer
  // (modeless, it frees itself); none for the rules, which have their own.
  TfmSemView *miLayerSemanticClick();
  // "Добавить планшеты...".
  void N5Click();

  // Handed on to the attribute-table editor.
  std::function<bool(QString &Text, const QString &ColName, VGLayer *Layer)> HandlerOnGetText;
  std::function<QStringList(const QString &Key)> HandlerOnGetList;
  std::function<void(VGLayer *Layer)> EraseSelected;

  TLayerTree Tree;
  TLayerCommands Commands{Tree};
  TfrmVTreeView *LayerTree = nullptr;
  QWidget *pnlButtons = nullptr;
  QToolButton *sbAdd = nullptr;
  QToolButton *sbRemove = nullptr;
  QAction *actAddItem = nullptr;
  QAction *actDelItem = nullptr;
  QAction *miLayerSemantic = nullptr;
  QMenu *_LayerPopupMenu = nullptr;
  QMenu *_MainPopup = nullptr;
  // The menu the last mouse-up chose.
  QMenu *CurrentPopup = nullptr;

protected:
  bool eventFilter(QObject *Obj, QEvent *Event) override;

private:
  // Runs a command, showing its failure to the user.
  void Run(const std::function<void()> &Command);
  QAction *AddCommand(QMenu *Menu, const QString &Name, const QString &Caption, void (TLayerCommands::*Fn)());
};
