#pragma once
// TfmMenuSearch: finds commands of a menu bar by a piece of their caption and
// runs the one the user double-clicks, as a click on the menu item would.

#include <QDialog>
#include <QList>
#include <QPointer>

#include <vector>

#include "app/MenuSearch.h"

class QAction;
class QLineEdit;
class QMenuBar;
class QTableWidget;

class TfmMenuSearch : public QDialog {
  Q_OBJECT
public:
  // An action's update function, run before its state is read (Qt has no
  // update event of its own): set as the action's property "update" through
  // SetActionUpdate.
  using TUpdate = std::function<void(QAction *)>;
  static void SetActionUpdate(QAction *Action, TUpdate Update);

  explicit TfmMenuSearch(QWidget *Parent = nullptr);
  void SetMenu(QMenuBar *MainMenu);

  void edMaskChange();
  // Runs the command of a row; nothing for a row without one.
  void RunRow(int Row);

  QLineEdit *edMask = nullptr;
  QTableWidget *StringGrid = nullptr;
  int Hgt = 0;

protected:
  void showEvent(QShowEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;

private:
  QPointer<QMenuBar> Menu;
  QList<QPointer<QAction>> Events;
  std::vector<TMenuEntry> FTree;
  QList<QAction *> FActions;
};
