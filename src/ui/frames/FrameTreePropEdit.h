#pragma once
// TfrmTreePropEdit: the property tree of the page "Свойства объекта". It
// shows the shown layer's object through the tree grid, lets its values be
// edited in place (masked edit boxes with an optional "..." button, choose-
// only lists), and carries the context-menu commands, the delete and close
// buttons and the double-click actions. What it shows and writes is TPropTreeCore's; the
// main window installs the callbacks (OnGetText, OnSetText, ...) of the core.
// Panel1 at the bottom is the place of the time bar.
//
// Every handler shows its failure as an assertion of this unit through
// Prompt(). User-interface thread only.

#include "app/PropTreeCommands.h"
#include "app/PropTreeCore.h"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TfrmVTreeView;

class TfrmTreePropEdit : public QWidget, public TPropTreeCore {
  Q_OBJECT
public:
  explicit TfrmTreePropEdit(QWidget *Parent = nullptr);
  ~TfrmTreePropEdit() override;

  // Once, before anything else: nothing shown, no callbacks, the grid set up.
  void Init();
  // Shows the layer's current object by the structure table Struct (every
  // column without one); Layer null empties the tree. Any may be null.
  void InitStruct(TMemTable *Struct, VGLayer *Layer, TObject *GIS, const TStringList *ASettings);
  // Takes the open editor down (its value written).
  void BeforeInit();

  // ---- handlers ----
  void N2Click();
  void MoveUpItemClick();
  void miSaveTemplateClick();
  void miUseTemplateClick();
  void SpeedButton1Click();
  void TreeViewPaintBoxDblClick();
  QWidget *TreeViewGetEditControl();
  // Writes the value of an editor that is being left.
  void EditorExit(QWidget *Editor);
  void FileButtonClick();
  void ObjectButtonClick();
  void LookupButtonClick();
  void GroupButtonClick();
  void MethodButtonClick();

  // ---- dialogs (tests replace them) ----
  // The open-file dialog over name filters; the chosen file or "".
  std::function<QString(const QStringList &Filters)> ChooseFile;
  TEditColumns EditColumns;
  TPropTreeCommands::TSelectFromGuide SelectGuide;

  // ---- components ----
  QWidget *TopPanelBox = nullptr;
  QLabel *TopPanel = nullptr;
  QToolButton *SpeedButton1 = nullptr; // deletes the shown object
  QToolButton *CloseButton = nullptr;  // closes the panel (OnClosePanel)
  // The owner hides the panel; the open edit is ended (kept) before.
  std::function<void()> OnClosePanel;
  TfrmVTreeView *TreeView = nullptr;
  QWidget *Panel1 = nullptr; // the time bar's place
  QMenu *PopupMenu = nullptr;
  QAction *N2 = nullptr, *MoveUpItem = nullptr, *N1 = nullptr, *miSaveTemplate = nullptr,
          *miUseTemplate = nullptr;

  // Sets the caption column: the width the user dragged (kept in the
  // settings), else the longest caption's, at most half the panel.
  void FitCaptionColumn();

protected:
  bool eventFilter(QObject *Obj, QEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;

private:
  // The pixels the captions of Node and its children need, from the paint box's left.
  int CaptionNeed(TSubTree *Node) const;
  // The widest value text of columns 1 .. Cols of the tree, with its gaps.
  int ValueNeed(TSubTree *Node, int Cols) const;
  // Runs a handler, showing any failure as this unit's assertion.
  void Guarded(int Line, const std::function<void()> &Body);
  // The structure row (data word) of the active line; -1 without a node.
  int ActiveRow() const;
  QWidget *MakeEditor(const TEditorChoice &E);
  void ButtonClicked(int Action);
  // The open edit box, or null.
  class QLineEdit *OpenEdit() const;

  TPropTreeCommands Commands{*this};
  int FEditRow = -1; // the editor's structure row and column
  int FEditCol = 0;
  bool FClosing = false;
};

// The table dialog (EditTableColumns) over group columns, their Data lines
// edited in place; true when some column's Data differs from its PrevData.
bool EditGroupColumns(std::vector<TGroupColumn> &Columns, bool UseSeconds,
                      const std::function<bool(VGLayer *&Layer, qint64 &ID)> &GetMapObj);
// Adds the "..." button to an edit box: a child at its right edge, as wide
// as the box is high, tagged with Tag (the "Tag" property).
class QToolButton *AddDotsButton(class QLineEdit *Edit, int Tag);
