#pragma once
// TfmPropertyEditor: the modal dialog in which tools, layer dialogs and
// commands ask for a set of named parameters. The caller describes them as
// table text (see core/PropertyTable.h), the dialog shows a two-column tree
// grid (caption, value) and edits each value with the editor its type calls
// for; after OK the caller reads the values back by name.
//
// Usual sequence: construct; Init; SetValue for initial values and Sem for
// colour-scale rows; exec(); on Accepted GetValue per parameter.

#include "core/PropertyTable.h"

#include <QDialog>

#include <functional>

class QPushButton;
class TfrmVTreeView;
class TGradient;
class TMemTable;
class TSemantic;
class TSubTree;

class TfmPropertyEditor : public QDialog {
  Q_OBJECT
public:
  // The caller's list source: the choices of the row at table position lRow.
  using TCallback = std::function<QString(int lRow, TfmPropertyEditor *Inspector)>;

  explicit TfmPropertyEditor(QWidget *Parent = nullptr);
  ~TfmPropertyEditor() override;

  // Loads a structure (again, replacing the old one); raises "Не найдены
  // обязательные столбцы" without Name or Caption.
  void Init(const TStringList &Struct, const TCallback &Callback = nullptr);
  QString GetValue(const QString &Name) const { return Props.GetValue(Name); }
  void SetValue(const QString &Name, const QString &Val);
  void SetValues(const TStringList &List);
  void GetValues(TStringList &List) const { Props.GetValues(List); }
  QString GetResult() const { return Props.GetResult(); }
  QString KeyName(int Row) const { return Props.KeyName(Row); }
  QString GetExpState() const;
  // Shows one object of a table, modeless, without OK and Cancel: a row per
  // column, editable as text only when a Callback is given.
  void PropList(TSemantic *Semantic, qint64 ObjID, const TCallback &Callback);

  // Stores the result of an in-place editor that is being taken down.
  void EditOnExit(QWidget *Sender);
  // Double-click on the grid: the colour dialog for RGB rows, the colour-scale
  // dialog for G rows.
  void InspectorPaintBoxDblClick();

  TfrmVTreeView *Inspector = nullptr;
  QWidget *BottomPanel = nullptr;
  QPushButton *OKButton = nullptr;
  QPushButton *CancelButton = nullptr;
  // The table whose columns a colour-scale row may fill from; not owned.
  TMemTable *Sem = nullptr;
  // The colour dialog: answers whether a colour was chosen into Color, which
  // holds the row's colour when it opens. Tests replace it.
  std::function<bool(QColor &Color)> ColorDialog;
  // The colour-scale dialog (EditGradient by default); tests replace it.
  std::function<void(TGradient &Gradient, TMemTable *Sem, int Col)> GradientDialog;

  TPropTable &Properties() { return Props; }
  // The table position of the active row, -1 when none.
  int ActiveTableRow() const;

protected:
  void resizeEvent(QResizeEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QString OnGetText(TSubTree *SubTree, int Pos, int Col) const;
  bool OnCustomDraw(TSubTree *SubTree, int Pos, int Col, const QRect &Rect);
  QWidget *OnGetEditControl();
  TPropTable::TListSource Source();
  void LayoutParts();
  void OKButtonClick();

  TPropTable Props;
  TCallback Callback;
  int EditRow = -1; // table position whose editor is shown
};

// Makes TfmPropertyEditor the parameter dialog of the network tools and
// their commands (tools/ParamDialog.h), parented to Parent.
void InstallParamDialog(QWidget *Parent);
