#pragma once
// TPropTreeCore: what the property tree knows without a widget. It shows one
// object of a vector layer (the layer's current object when InitStruct ran)
// as tree lines laid out by a structure table (an attribute table whose rows
// name the layer's columns: Field, Field2, Lookup, Parent, Group, Required,
// Saved, Hint, EditMethod; each optional), or one line per column without
// one. It answers the cell texts, tooltips and row colours the tree grid
// asks for, chooses the in-place editor of a cell and writes edited values
// back through the main window's callbacks.
//
// Every tree position carries one data word: the structure row's position,
// or the column number - 1 without a structure table.
//
// Ownership: nothing shown is owned (layer, structure table, map model and
// settings list are the main window's); the tree nodes are the tree grid's.
// User-interface thread only.

#include "core/IdList.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

class TAlphaRender;
class TMemTable;
class TObject;
class TStringList;
class TSubTree;
class VGLayer;

// The lines of a cell (CR LF, CR or LF separated); none for an empty text.
QStringList CellLines(const QString &Text);
// The first line, followed by "..." when the text has two or more lines.
QString FirstLineShown(const QString &Text);
// A moment text of the tree: "DD.MM.YYYY HH:mm" of the first line read as a
// day number (comma accepted, unreadable = 0); empty for an empty line or a
// value that is no moment.
QString MomentText(const QString &Text);
// A date of the tree: "DD.MM.YYYY" of the day number (unreadable = 0); empty
// for a value that is no date.
QString DateText(const QString &Text);

// A key value read as a whole number; a failure naming the text otherwise.
qint64 WholeKey(const QString &Text);

// Colours as the program stores them: $00BBGGRR.
using TBgr = quint32;
constexpr TBgr kSilver = 0xC0C0C0;
constexpr TBgr kActiveLine = 0xF0F0F0;
constexpr TBgr kLevelStep = 0x050505;
constexpr TBgr kCalculatedStep = 0x101010;
// Each channel of Colour less that of Step, at least 0.
TBgr SubtractBgr(TBgr Colour, TBgr Step, int Times = 1);

enum class TEditorKind { None, Edit, List };
// What the "..." button of an edit box does.
enum class TButtonAction { None, Method, File, Object, Group, Lookup };

// The editor of one value cell.
struct TEditorChoice {
  TEditorKind Kind = TEditorKind::None;
  bool ReadOnly = false;
  TButtonAction Button = TButtonAction::None;
  QString Text;   // edit box: its text
  QString Mask;   // edit box: its input mask (this toolkit's notation), or none
  bool Required = false;
  QStringList Items;          // list: the entries, sorted
  std::vector<qint64> Ids;    // list: the row id behind each entry
  int Selected = -1;          // list: the starting entry
};

// One column of the group table dialog.
struct TGroupColumn {
  QString FieldName;
  QString Caption;
  QString DataType;
  QStringList Data;     // display form while the dialog is open
  QStringList PrevData; // the same lines before editing
  bool HasLookup = false;
  QStringList Lookup;   // "id=text" lines
  VGLayer *LULayer = nullptr;
  bool Required = false;
};

class TPropTreeCore {
public:
  // ---- the main window's callbacks (any may be missing) ----
  std::function<void(VGLayer *Layer, const QString &Fields, qint64 ID)> BuildGraph;
  std::function<QString(const QString &FieldName, VGLayer *Layer)> OnGetText;
  std::function<void(const QString &FieldName, const QString &Value, VGLayer *Layer)> OnSetText;
  std::function<QString(const QString &Name)> OnGetLookupList;
  std::function<bool(VGLayer *&Layer, qint64 &ID)> GetMapObj;
  std::function<QString(VGLayer *Layer, qint64 ID)> EraseObject;
  std::function<bool(VGLayer *Layer, qint64 ID)> PosBackground;

  // ---- state ----
  TBgr BGColor = 0xFFFFFF;
  TIntList IDLookup; // ids behind the entries of the open list editor
  TAlphaRender *Render = nullptr;
  TMemTable *MemStruct = nullptr;
  const TStringList *Settings = nullptr;
  int StructField = 0, StructField2 = 0, StructLookup = 0, StructParent = 0, StructGroup = 0, StructMethod = 0,
      StructReq = 0, StructSaved = 0, StructHint = 0;

  VGLayer *UserObj() const { return FUserObj; }
  qint64 ID() const { return FID; }
  // Forgets the shown layer; lines stay and show nothing.
  void ForgetLayer() { FUserObj = nullptr; }
  // Back to the state after start: nothing shown, no callbacks.
  void Reset();

  // Takes the object to show and answers the caption line. Root's positions
  // are emptied. Call LayOut next.
  QString Attach(TMemTable *Struct, VGLayer *Layer, TObject *GIS, const TStringList *ASettings, TSubTree *Root);
  // Makes the positions under Root. A Parent that names no earlier row fails
  // with the list's range failure; the lines made before stay.
  void LayOut(TSubTree *Root);

  // The Field text of structure row Row; "Выход за перделы" outside the rows.
  QString KeyName(int Row) const;

  // ---- what the tree grid asks; Node null is the header line ----
  int ColCnt(const TSubTree *Node, int Pos) const;
  // Value cells show ShownValue.
  QString CellText(const TSubTree *Node, int Pos, int Col) const;
  // What value cell Col (>= 1) of structure row Row shows: RowText, a number
  // followed by the unit its column is given in for the shown object.
  QString ShownValue(int Row, int Col) const;
  // The text of a line of structure row (or column position) Row.
  QString RowText(int Row, int Col) const;
  QString Hint(const TSubTree *Node, int Pos) const;
  // Background of a line; false while no layer is shown (nothing changes).
  bool RowColour(int Line, const TSubTree *Node, int Pos, bool Active, int ActiveCol, TBgr &Colour) const;

  // ---- editing ----
  // The editor of a value cell (Col >= 1); IDLookup is refilled for a list.
  TEditorChoice ChooseEditor(const TSubTree *Node, int Pos, int Col);
  // The field a value cell writes: Field (Col 2: Field2) trimmed, or the
  // column's name without a structure table.
  QString FieldOf(int Row, int Col) const;
  // The write of an edit box being left: Start is its starting text. True
  // when OnSetText was called.
  bool WriteEdit(int Row, int Col, bool ReadOnly, const QString &Text, const QString &Start);
  // The write of a list being left: entry indices into IDLookup.
  bool WriteList(int Row, int Col, int Index, int StartIndex);

  // ---- buttons ----
  // The file filter of the row (its Lookup text).
  QString FileFilter(int Row) const;
  // Picks an object for an OBJ field and writes its reference; answers the
  // new cell text through Text. False when nothing was written.
  bool PickObject(int Row, int Col, QString &Text);
  // Picks the referenced row of a foreign key on the map and writes its id;
  // a pick from another layer is refused with a message.
  bool PickLookup(int Row, QString &Text);
  // Runs the row's edit method from the editor-method registry; "Метод не
  // найден: " and the name when none is registered. True when it ran.
  bool RunMethod(int Row);
  // The dialog over the group's columns: true when something changed.
  using TEditColumns = std::function<bool(std::vector<TGroupColumn> &Columns, bool UseSeconds)>;
  // Group of the row's (Col 2: Field2) group, edited in the dialog and
  // written in one "Изменение группы"; Multi tells whether the clicked
  // row's value now has several lines. False when nothing was written.
  bool EditGroup(int Row, int Col, const TEditColumns &Dialog, bool &Multi);
  // The group records of G for the shown object (display form).
  std::vector<TGroupColumn> GroupColumns(const QString &G, int Col, bool UseSeconds) const;

  // ---- structure table access ----
  QString StructText(int Col, int Row) const;
  // The layer table's column of a structure row (Col 2: Field2); 0 for none.
  int LayerColumn(int Row, int Col) const;
  bool UseSeconds() const;

protected:
  // OnSetText for the shown object, whatever the layer's current one is.
  void SetShownText(const QString &FieldName, const QString &Value);

  VGLayer *FUserObj = nullptr;
  qint64 FID = -1;
};
