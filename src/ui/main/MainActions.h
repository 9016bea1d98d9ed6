#pragma once
// TMainActions: the main window's commands as Qt actions, one per row of the
// catalog (TActionList), and the widgets that show them: the main menu, the
// large buttons of the top pages and the map tool buttons (MainMenuBuild.cpp).
//
// Every action carries its enabling rule as its update function: the rules
// run when the event loop is about to wait (Qt's nearest thing to idle),
// after every command, and item by item when the menu search asks. A command
// gets its handler by name (SetHandler); until then it is shown disabled.
//
// Ownership: the actions, menu items and buttons are children of the window
// or of the widgets they sit on; this object is a child of the window.

#include "app/ActionList.h"

#include <QObject>

#include <functional>

class QAction;
class QBoxLayout;
class QButtonGroup;
class QIcon;
class QMenu;
class QMenuBar;
class QTabWidget;
class QToolButton;
class QWidget;
struct TMenuItemDef;

class TMainActions : public QObject {
  Q_OBJECT
public:
  using TStateFn = std::function<TActionState()>;

  // Window: the parent of every action, so their shortcuts work in it.
  // State: answers what the rules look at; called once per pass.
  TMainActions(QWidget *Window, TStateFn State);

  TActionList List;

  // The action of a command; null when the catalog has no such name.
  QAction *Action(const QString &Name) const;
  // Attaches the handler of command Name and brings the enabling up to date.
  void SetHandler(const QString &Name, TActionList::THandler Handler);
  // Runs every rule once and copies the answers onto the actions.
  void UpdateAll();

  // ---- the widgets that show the commands (MainMenuBuild.cpp) ----
  // The eight menus and the private one ("ЛУМ", hidden until the caller
  // shows it), with their sub-menus, separators and item captions.
  void BuildMainMenu(QMenuBar *Bar);
  // The large buttons on the pages of the top page control, before what the
  // pages already hold.
  void BuildTopButtons(QTabWidget *Pages);
  // The ten map tool buttons in one group (ids are TMapTool values), added
  // to Column; the pick tool is down.
  QButtonGroup *BuildMapTools(QWidget *Strip, QBoxLayout *Column);

  QMenu *MainMenuPrivate = nullptr;
  QAction *SelectBypassItem = nullptr;
  QAction *SaveUndoItem = nullptr, *SaveRedoItem = nullptr;

private:
  void Run(int Index);
  void UpdateOne(int Index, const TActionState &S);
  // Item runs the update of the command at Index when the menu search asks.
  void ShareUpdate(QAction *Item, int Index);
  void BuildMenu(QMenu *Menu, const TMenuItemDef *Items, int Count);

  QWidget *FWindow;
  TStateFn FState;
  QList<QAction *> FActions;
  bool FUpdating = false;
};

// The picture at Index of the window's image list; a null icon for an index
// without one.
QIcon ImageListIcon(int Index);
// A big button's caption: broken at its middle blank onto two lines when long.
QString CaptionLines(const QString &Text);
// A large button of the top pages (at least 68 x 68, wider for its caption)
// showing Action, picture above caption, added to Parent's layout.
QToolButton *BigButton(QWidget *Parent, const QString &Name, QAction *Action);
// An item that shows Source under a caption or hint of its own (an empty
// text keeps Source's): it follows Source's enabling and runs Source.
QAction *ProxyItem(QAction *Source, const QString &Caption, const QString &Hint, QObject *Parent);
