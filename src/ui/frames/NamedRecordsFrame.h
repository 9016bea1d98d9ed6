#pragma once
// TfrmSem: the named records of one settings layer (map views, themes,
// selection schemes) in a one-column grid, with "+", "-" and "=" below it
// and a context menu; the list logic is TNamedRecords.

#include <QWidget>

#include "app/NamedRecords.h"

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QToolButton;

class TfrmSem : public QWidget {
  Q_OBJECT
public:
  explicit TfrmSem(QWidget *Parent = nullptr);

  VGLayer *Layer() const { return Records.Layer(); }
  // Binds L (or none) and refreshes the list.
  void SetLayer(VGLayer *L);
  // Buttons and grid from the bound table.
  void UpdateList();

  void sbAddClick();
  void sbRemoveClick();
  void sbReplaceClick();
  void sgSemDblClick();
  void miRenameClick();
  void PopupMenuPopup();
  // The grid row the commands act on.
  int CurrentRow() const;

  TNamedRecords Records;
  QWidget *pnlMain = nullptr;
  QLabel *pnlMainCaption = nullptr; // "Список пуст или не найден", while the grid is hidden
  QTableWidget *sgSem = nullptr;
  QWidget *Panel2 = nullptr;
  QToolButton *sbAdd = nullptr, *sbRemove = nullptr, *sbReplace = nullptr;
  QMenu *PopupMenu = nullptr;
  QAction *miAdd = nullptr, *miReplace = nullptr, *miRename = nullptr, *miErase = nullptr;

protected:
  void resizeEvent(QResizeEvent *Event) override;

private:
  // Runs a command, shows its failure and refreshes the list.
  void Run(const std::function<void()> &Command);
};
