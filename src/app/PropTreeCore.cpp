/*
 * Presents one object of a layer as rows of captions, values, colours and editors, and passes
 * edits back through callbacks. Attach must come first: it stores the layer, the object's id and
 * the column numbers of the structure table; LayOut then builds a tree whose node data are row
 * positions. Later calls go from such a row through FieldOf and LayerColumn to a column of the
 * layer. With a structure table, shown values come from OnGetText and edits go to OnSetText, with
 * the layer's CurrentID set to FID meanwhile. ChooseEditor fills IDLookup, which WriteList needs
 * to turn a list index back into a key.
 */
#include "app/PropTreeCore.h"

#include "app/ColumnUnits.h"

#include "app/PublishedMethods.h"
#include "core/ColumnSetText.h"
#include "core/DateTimeFormat.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TreeModel.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const QString kMomentFormat = QStringLiteral("dd.mm.yyyy hh:mm");
const QString kDateFormat = QStringLiteral("dd.mm.yyyy");
// The digit groups follow the two formats above, so formatted text fits its mask; a change to one
// needs the same change to the other.
const QString kMomentMask = QStringLiteral("!99/99/0000 00:00;1;_");
const QString kDateMask = QStringLiteral("!99/99/0000;1;_");

// "0" counts as no group like an empty text, so rows marked "0" are not gathered into one dialog.
bool IsGroup(const QString &G) { return !G.isEmpty() && G != QLatin1String("0"); }

QString FormatOrEmpty(const QString &Format, double Moment) {
  try {
    // A number that FormatMoment refuses leaves an empty cell instead of ending the drawing or the
    // choice of an editor with an exception.
    return FormatMoment(Format, Moment);
  } catch (const ERvError &) {
    return QString();
  }
}

// Makes the shown object the layer's current one for the length of a write.
class TCurrentScope {
public:
  // The former id comes back on leaving the scope, also when a callback throws. Scopes on one
  // layer may nest, since each restores the id it found. Layer must not be null and must outlive
  // the scope.
  TCurrentScope(VGLayer *Layer, qint64 ID) : FLayer(Layer), FOld(Layer->CurrentID) { Layer->CurrentID = ID; }
  ~TCurrentScope() { FLayer->CurrentID = FOld; }
  TCurrentScope(const TCurrentScope &) = delete;
  TCurrentScope &operator=(const TCurrentScope &) = delete;

private:
  VGLayer *FLayer;
  qint64 FOld;
};

} // namespace

// Splits at CR LF, a lone CR or a lone LF. Empty lines inside the text count, but a closing line
// break adds none: "a", break, break, "b" gives three lines, while "a" and a break give one.
// Callers rely on this when they take more than one line to mean several values.
QStringList CellLines(const QString &Text) {
  if (Text.isEmpty())
    return {};
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      continue;
    lines.append(Text.mid(start, i - start));
    // Steps over the LF of a pair; otherwise each CR LF would yield an extra empty line.
    if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text[i + 1] == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  if (start < Text.size())
    lines.append(Text.mid(start));
  return lines;
}

// The dots tell that more lines follow: "a", break, "b" shows as "a...", while "a" with just a
// closing break shows as "a".
QString FirstLineShown(const QString &Text) {
  const QStringList lines = CellLines(Text);
  if (lines.isEmpty())
    return QString();
  return lines.size() > 1 ? lines[0] + QStringLiteral("...") : lines[0];
}

QString MomentText(const QString &Text) {
  const QStringList lines = CellLines(Text);
  // Tested before the conversion, whose default of 0 would make an empty cell look like a real
  // moment.
  if (lines.isEmpty() || lines[0].isEmpty())
    return QString();
  return FormatOrEmpty(kMomentFormat, StrToFloatDefault(lines[0], 0));
}

QString DateText(const QString &Text) { return FormatOrEmpty(kDateFormat, StrToFloatDefault(Text, 0)); }

// Throws on unreadable text instead of falling back to a number, which might be the key of some
// other entry.
qint64 WholeKey(const QString &Text) {
  qint64 key = 0;
  if (!TryStrToInt64(Text, key))
    throw ERvError(QStringLiteral("Значение ключа не является целым числом: \"") + Text + QLatin1Char('"'));
  return key;
}

// Works on each colour byte by itself and stops at 0, so a dark channel cannot borrow from its
// neighbour. 0x0000FF less twice 0x101010 gives 0x0000DF: the low byte falls from 255 to 223, the
// other two stay 0.
TBgr SubtractBgr(TBgr Colour, TBgr Step, int Times) {
  TBgr r = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int c = int((Colour >> shift) & 0xFF) - Times * int((Step >> shift) & 0xFF);
    r |= TBgr(std::max(0, c)) << shift;
  }
  return r;
}

// ---------------- state and layout ----------------

void TPropTreeCore::Reset() {
  // The column numbers of the structure table are not cleared here; StructText ignores them while
  // MemStruct is null. The callbacks are dropped, so they have to be set again before values can
  // be shown or written.
  FID = -1;
  Settings = nullptr;
  Render = nullptr;
  FUserObj = nullptr;
  MemStruct = nullptr;
  BuildGraph = nullptr;
  OnGetText = nullptr;
  OnSetText = nullptr;
  OnGetLookupList = nullptr;
  GetMapObj = nullptr;
  EraseObject = nullptr;
  PosBackground = nullptr;
  IDLookup.Clear();
  BGColor = 0xFFFFFF;
}

QString TPropTreeCore::Attach(TMemTable *Struct, VGLayer *Layer, TObject *GIS, const TStringList *ASettings,
                              TSubTree *Root) {
  // The old lines go first, as their data are row positions in the table shown until now.
  Root->SetCount(0);
  FUserObj = Layer;
  if (!Layer) {
    MemStruct = nullptr;
    StructField = StructField2 = StructLookup = StructParent = StructGroup = StructMethod = StructReq =
        StructSaved = StructHint = 0;
    return QStringLiteral(" Редактор свойств");
  }
  // Taken once: a later change of the layer's current object does not move the tree to another
  // object until the next Attach.
  FID = Layer->CurrentID;
  // Null when GIS is null or of another class; units, object names and key layers are then left
  // out.
  Render = dynamic_cast<TAlphaRender *>(GIS);
  TMemTable *sem = Layer->Sem();
  const QString caption = QStringLiteral(" Слой: ") + Layer->Caption + QStringLiteral(", ID: ") +
                          QString::number(FID) + QStringLiteral(", ") + QString::number(sem->SelCount()) +
                          QLatin1Char('/') + QString::number(sem->Count());
  Settings = ASettings;
  MemStruct = Struct;
  // Without a structure table each number is 0, which StructText answers with empty text, so users
  // of an optional column need no test of their own.
  auto col = [Struct](const char *Name) {
    return Struct ? Struct->ColID(QLatin1String(Name)) : 0;
  };
  StructField = col("Field");
  StructField2 = col("Field2");
  StructLookup = col("Lookup");
  StructParent = col("Parent");
  StructGroup = col("Group");
  StructReq = col("Required");
  StructSaved = col("Saved");
  StructHint = col("Hint");
  StructMethod = col("EditMethod");
  return caption;
}

// Appends to whatever Root holds when a structure table is present, so it relies on Attach having
// emptied the tree.
void TPropTreeCore::LayOut(TSubTree *Root) {
  if (!FUserObj)
    return;
  if (!MemStruct) {
    // Without a structure table there is one flat line per column, and the node data are column
    // positions from 0.
    const int n = FUserObj->Sem()->ColCnt(false);
    Root->SetCount(n);
    for (int i = 0; i < n; ++i)
      Root->SetData(i, i);
    return;
  }
  // Entry i: the node and position of structure row i, so a child finds its
  // parent's line by the parent's row position.
  TIntList nodes;
  const int rows = MemStruct->Count();
  for (int i = 0; i < rows; ++i) {
    TSubTree *n = Root;
    const QString p = StructText(StructParent, i);
    if (!p.isEmpty()) {
      // For rows with ids 10, 20 and 30 where the third has Parent "10", IndexOf gives 0; entry 0
      // holds Root and position 0, so the third row goes into the subtree below Root's first line.
      const int k = MemStruct->IndexOf(StrToInt64(p.trimmed()));
      // A parent must stand earlier: its entry exists only then.
      const int entry = k < i ? k : nodes.Count();
      auto *s = reinterpret_cast<TSubTree *>(static_cast<quintptr>(nodes.GetTag(entry)));
      n = s->CreateSubTree(int(nodes.GetKey(entry)));
    }
    const int pos = n->Count();
    n->SetCount(pos + 1);
    n->SetData(pos, i);
    // One entry for each row, whatever its depth, keeps the entry index equal to the row position,
    // which the parent search above depends on. The key is the position within the node, the tag
    // the node's address.
    nodes.Add(pos, qint64(reinterpret_cast<quintptr>(n)));
  }
}

QString TPropTreeCore::KeyName(int Row) const {
  // Stricter than StructText: a row outside the table throws here, where StructText answers empty
  // text.
  if (!MemStruct || Row < 0 || Row >= MemStruct->Count())
    throw ERvError(QStringLiteral("Выход за перделы"));
  return StructText(StructField, Row);
}

QString TPropTreeCore::StructText(int Col, int Row) const {
  // Takes care of an absent table, an absent column (0) and a row outside the table in one place,
  // so callers may pass row and column unchecked.
  if (!MemStruct || Col <= 0 || Row < 0 || Row >= MemStruct->Count())
    return QString();
  return MemStruct->Get(Col, MemStruct->GetKey(Row), -1);
}

QString TPropTreeCore::FieldOf(int Row, int Col) const {
  // Without a structure table Col plays no part and row 0 stands for column 1.
  if (!MemStruct)
    return FUserObj ? FUserObj->Sem()->ColName(Row + 1) : QString();
  // Trimmed, as spaces around a name would keep ColID from finding the column.
  return StructText(Col >= 2 ? StructField2 : StructField, Row).trimmed();
}

int TPropTreeCore::LayerColumn(int Row, int Col) const {
  if (!FUserObj)
    return 0;
  const QString f = FieldOf(Row, Col);
  return f.isEmpty() ? 0 : FUserObj->Sem()->ColID(f);
}

bool TPropTreeCore::UseSeconds() const {
  return Settings && StrToBoolDefault(Settings->Values(QStringLiteral("cbUseSeconds")), false);
}

// ---------------- what the grid shows ----------------

int TPropTreeCore::ColCnt(const TSubTree *Node, int Pos) const {
  // The second value column exists only with a Field2 column. The header line (no node) then has
  // both, while a row without a Field2 text of its own has one.
  if (!StructField2)
    return 1;
  if (!Node)
    return 2;
  return StructText(StructField2, int(Node->GetData(Pos))).isEmpty() ? 1 : 2;
}

QString TPropTreeCore::CellText(const TSubTree *Node, int Pos, int Col) const {
  if (!FUserObj)
    return QString();
  if (!Node) {
    if (Col == 0)
      return QStringLiteral("Колонка");
    // These are fallbacks: a structure table with more than Col columns supplies the caption of
    // its column Col instead.
    QString t = Col == 1 ? QStringLiteral("Значение") : QStringLiteral("Значение ") + QString::number(Col);
    if (MemStruct && MemStruct->ColCnt(false) > Col)
      t = MemStruct->ColCapt(Col);
    return t;
  }
  const int row = int(Node->GetData(Pos));
  // Captions bypass ShownValue, or one that reads as a number, such as "2024", would be given a
  // unit.
  return Col == 0 ? RowText(row, Col) : ShownValue(row, Col);
}

QString TPropTreeCore::ShownValue(int Row, int Col) const {
  // A number is shown with the unit it is given in; the editor starts from
  // the bare text (RowText), so what is typed stays a number.
  const QString Text = RowText(Row, Col);
  double v = 0;
  // Dates, object names and shortened texts ending in dots do not read as numbers and so pass
  // without a unit.
  if (!Render || !FUserObj || !TryStrToFloat(Text, v))
    return Text;
  const QString unit = LayerColumnUnit(*Render, FUserObj, LayerColumn(Row, Col), FID);
  return unit.isEmpty() ? Text : Text + QLatin1Char(' ') + unit;
}

QString TPropTreeCore::RowText(int d, int Col) const {
  if (!FUserObj)
    return QString();
  TMemTable *sem = FUserObj->Sem();
  if (!MemStruct) {
    if (Col == 0)
      return sem->ColCapt(d + 1);
    // An object gone since (deleted, undone) shows no values.
    return sem->IndexOf(FID) >= 0 ? sem->Get(d + 1, FID, -1) : QString();
  }
  if (!OnGetText)
    return QStringLiteral("???");
  // The main window answers for the layer's current object.
  const TCurrentScope current(FUserObj, FID);
  const QString f = FieldOf(d, Col);
  const int c = f.isEmpty() ? 0 : sem->ColID(f);
  // A row that names no column takes its caption from Hint, which lets it serve as a heading;
  // OnGetText is still asked for its value.
  if (c == 0)
    return Col == 0 ? StructText(StructHint, d) : OnGetText(f, FUserObj);
  if (Col == 0) {
    const QString capt = sem->ColCapt(c);
    return capt.isEmpty() ? sem->ColName(c) : capt;
  }
  const QString t = OnGetText(f, FUserObj);
  const QString type = sem->GetType(c);
  // For this type the callback's text is still a number and is formatted here; TIME and DATE texts
  // are shown as the callback gives them.
  if (type == QLatin1String("D"))
    return MomentText(t);
  if (type == QLatin1String("OBJ")) {
    QStringList lines = CellLines(t);
    if (lines.isEmpty())
      return QString();
    // Only the first reference is decoded; the dots stand for the others.
    const QString name = Render ? Render->DecodeObjName(lines[0]) : QString();
    return lines.size() > 1 ? name + QStringLiteral("...") : name;
  }
  return FirstLineShown(t);
}

QString TPropTreeCore::Hint(const TSubTree *Node, int Pos) const {
  if (!Node || !StructHint)
    return QString();
  const int d = int(Node->GetData(Pos));
  // A row without a field already shows its Hint as caption, so it is not repeated as a hint.
  return StructText(StructField, d).isEmpty() ? QString() : StructText(StructHint, d);
}

bool TPropTreeCore::RowColour(int Line, const TSubTree *Node, int Pos, bool Active, int ActiveCol,
                              TBgr &Colour) const {
  if (!FUserObj)
    return false;
  // A negative line is the area outside the rows and gets the plain background.
  if (Line < 0) {
    Colour = BGColor;
    return true;
  }
  if (!Node || !MemStruct) {
    Colour = kSilver;
    return true;
  }
  // Each level of nesting takes one more step off the colour, so a line on level 2 is two steps
  // darker than one on level 0.
  Colour = SubtractBgr(Active ? kActiveLine : BGColor, kLevelStep, Node->Level());
  const int c = LayerColumn(int(Node->GetData(Pos)), ActiveCol >= 2 ? 2 : 1);
  TMemTable *sem = FUserObj->Sem();
  // A column that has a get method but no put method is calculated and cannot be written.
  // ChooseEditor makes the same test to withhold the editor, so the two should change together.
  if (c > 0 && !sem->GetMethod(c).isEmpty() && sem->PutMethod(c).isEmpty())
    Colour = SubtractBgr(Colour, kCalculatedStep);
  return true;
}

// ---------------- editors ----------------

TEditorChoice TPropTreeCore::ChooseEditor(const TSubTree *Node, int Pos, int Col) {
  // Returned untouched, this means no editor. The tests below run from special to general, and the
  // first match decides: edit method, date, file, object, several lines, key, plain text.
  TEditorChoice e;
  if (Col <= 0 || !Node || !FUserObj)
    return e;
  const int i = int(Node->GetData(Pos));
  TMemTable *sem = FUserObj->Sem();
  if (sem->IndexOf(FID) < 0)
    return e;
  if (!MemStruct) {
    e.Kind = TEditorKind::Edit;
    e.Text = sem->Get(i + 1, FID, -1);
    return e;
  }
  const QString f = FieldOf(i, Col);
  const QString method = StructText(StructMethod, i);
  const int c = f.isEmpty() ? 0 : sem->ColID(f);
  if (c <= 0)
    return e;
  const QString type = sem->GetType(c);
  // A calculated column still gets an editor when the row has an edit method or the column refers
  // to an object, as both work through a button rather than typed text.
  if (!sem->GetMethod(c).isEmpty() && sem->PutMethod(c).isEmpty() && method.isEmpty() &&
      type != QLatin1String("OBJ"))
    return e;
  // Drops the keys of the previous list, so that an index cannot be matched with entries of
  // another field.
  IDLookup.Clear();
  const QString group = StructText(StructGroup, i);
  QString display;
  if (OnGetText) {
    const TCurrentScope current(FUserObj, FID);
    display = OnGetText(f, FUserObj);
  }
  const QString pkTable = sem->PKTableName(c);
  QString v = sem->Get(c, FID, -1);
  // Time values and cells of several lines start from the callback's text. Keys stay as stored,
  // because the list below searches for the number and not for the name it is shown as.
  if (pkTable.isEmpty() && (type == QLatin1String("TIME") || v.contains(QLatin1Char('\r'))))
    v = display;
  e.Kind = TEditorKind::Edit;
  e.Required = StructText(StructReq, i) == QLatin1String("1");
  VGLayer *lookupLayer = nullptr;
  if (!method.isEmpty()) {
    e.ReadOnly = true;
    e.Button = TButtonAction::Method;
    e.Text = v;
    return e;
  }
  if (type == QLatin1String("D") || type == QLatin1String("DATE")) {
    const bool moment = type == QLatin1String("D");
    e.Text = moment ? MomentText(v) : DateText(v);
    e.Mask = QtInputMask(moment ? kMomentMask : kDateMask);
    return e;
  }
  if (type == QLatin1String("FILE")) {
    e.Button = TButtonAction::File;
    e.Text = v;
    return e;
  }
  if (type == QLatin1String("OBJ")) {
    e.ReadOnly = true;
    e.Button = TButtonAction::Object;
    e.Text = Render ? Render->DecodeObjName(CellLines(v).value(0)) : QString();
    return e;
  }
  if (!pkTable.isEmpty() && Render)
    lookupLayer = Render->GetLayer(pkTable);
  // "..." on a key opens the map pick only where the key's layer can be
  // picked; elsewhere it is the group dialog.
  const auto button = [&] {
    return !lookupLayer || IsGroup(group) ? TButtonAction::Group : TButtonAction::Lookup;
  };
  // Several lines do not fit a one-line editor: the shortened text is only for reading, and
  // changes go through the button.
  if (CellLines(v).size() >= 2) {
    e.ReadOnly = true;
    e.Button = button();
    e.Text = FirstLineShown(v);
    return e;
  }
  if (!pkTable.isEmpty()) {
    // Objects that can be picked on the map are chosen there; the editor just shows the callback's
    // text for the key.
    if (lookupLayer && lookupLayer->HaveGeom() && lookupLayer->Selectable) {
      e.ReadOnly = true;
      e.Button = TButtonAction::Lookup;
      e.Text = display;
      return e;
    }
    if (!lookupLayer) {
      e.Button = TButtonAction::Group;
      e.Text = v;
      return e;
    }
    TMemTable *lt = lookupLayer->Sem();
    const int p = lt->ColID(sem->PKTableField(c));
    // The key field is missing in the other table, so there is nothing to list. A fresh choice is
    // returned because e is already marked as an editor.
    if (p <= 0)
      return TEditorChoice();
    struct TEntry {
      QString Text;
      qint64 Id;
    };
    std::vector<TEntry> entries;
    for (int r = 0; r < lt->Count(); ++r) {
      const qint64 id = lt->GetKey(r);
      const QString t = lt->Get(p, id, -1);
      // Entries without a text are left out and so cannot be chosen from the list.
      if (!t.isEmpty())
        entries.push_back({t, id});
    }
    // Ignores case; entries with equal texts keep their table order, so the list comes out the
    // same each time.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry &A, const TEntry &B) {
      return QString::compare(A.Text, B.Text, Qt::CaseInsensitive) < 0;
    });
    e.Kind = TEditorKind::List;
    // Items, Ids and IDLookup are filled in step, since one list index addresses all three.
    for (const TEntry &x : entries) {
      e.Items.append(x.Text);
      e.Ids.push_back(x.Id);
      IDLookup.Add(x.Id, 0);
    }
    const QStringList lines = CellLines(v);
    // Preselects only for a single key. With "A" (key 3) and "b" (key 7) sorted in that order, a
    // cell holding 7 selects index 1; a key that is not listed gives -1.
    if (lines.size() == 1) {
      const qint64 key = WholeKey(lines[0]);
      const auto it = std::find(e.Ids.begin(), e.Ids.end(), key);
      e.Selected = it == e.Ids.end() ? -1 : int(it - e.Ids.begin());
    }
    return e;
  }
  // The text stays editable here; the group button is an addition to typing.
  if (IsGroup(group))
    e.Button = TButtonAction::Group;
  e.Text = v;
  return e;
}

bool TPropTreeCore::WriteEdit(int i, int Col, bool ReadOnly, const QString &Text, const QString &Start) {
  if (!OnSetText || !FUserObj || i < 0)
    return false;
  // A read-only editor shows a name or a shortened text rather than the value, so writing it back
  // would damage the cell; the one change accepted from it is clearing.
  if ((ReadOnly && !Text.isEmpty()) || Text == Start)
    return false;
  QString value = Text;
  // A required field that was emptied gets its starting text instead, and the write still takes
  // place and answers true.
  if (MemStruct && value.isEmpty() && StructText(StructReq, i) == QLatin1String("1"))
    value = Start;
  SetShownText(FieldOf(i, Col), value);
  return true;
}

bool TPropTreeCore::WriteList(int i, int Col, int Index, int StartIndex) {
  if (!OnSetText || !FUserObj || i < 0 || Index == StartIndex)
    return false;
  // An index outside the list, such as -1 for no selection, gives empty text, which clears the
  // key. The keys are those of the last list ChooseEditor built.
  auto idText = [this](int At) {
    return At >= 0 && At < IDLookup.Count() ? QString::number(IDLookup.GetKey(At)) : QString();
  };
  QString value = idText(Index);
  // Without a choice a required field falls back to the entry it started with; if that was -1 as
  // well, the empty text is written.
  if (MemStruct && value.isEmpty() && StructText(StructReq, i) == QLatin1String("1"))
    value = idText(StartIndex);
  SetShownText(FieldOf(i, Col), value);
  return true;
}

// The main window writes the layer's current object, which a right-click on
// the map or an edit in a table may have moved off the object shown here.
void TPropTreeCore::SetShownText(const QString &FieldName, const QString &Value) {
  // Callers must have checked FUserObj and OnSetText, neither of which is tested here.
  const TCurrentScope current(FUserObj, FID);
  OnSetText(FieldName, Value, FUserObj);
}

// ---------------- buttons ----------------

QString TPropTreeCore::FileFilter(int Row) const { return StructText(StructLookup, Row); }

bool TPropTreeCore::PickObject(int Row, int Col, QString &Text) {
  if (!FUserObj || Row < 0 || !OnSetText || !OnGetText || !GetMapObj)
    return false;
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (!GetMapObj(layer, id) || !layer)
    return false;
  SetShownText(FieldOf(Row, 1), TAlphaRender::EncodeObj(layer, id));
  // Read back after the write, so the editor receives the object's name and not the encoded
  // reference. When the pick is cancelled, Text is left alone.
  Text = RowText(Row, Col);
  return true;
}

bool TPropTreeCore::PickLookup(int Row, QString &Text) {
  if (!FUserObj || !OnSetText || !OnGetText || !GetMapObj)
    return false;
  VGLayer *layer = nullptr;
  qint64 id = 0;
  if (!GetMapObj(layer, id) || !layer)
    return false;
  const QString f = FieldOf(Row, 1);
  const int c = LayerColumn(Row, 1);
  const QString pkTable = c > 0 ? FUserObj->Sem()->PKTableName(c) : QString();
  if (pkTable.isEmpty())
    return false;
  // An id means something only within its own layer; a number taken from another one could match
  // an unrelated object here.
  if (layer->Name != pkTable) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Ожидался объект из другого слоя"));
    return false;
  }
  SetShownText(f, QString::number(id));
  // SetShownText has already put the former current object back, so the read needs a scope of its
  // own.
  const TCurrentScope current(FUserObj, FID);
  Text = OnGetText(f, FUserObj);
  return true;
}

bool TPropTreeCore::RunMethod(int Row) {
  if (!FUserObj)
    return false;
  const QString m = StructText(StructMethod, Row);
  if (m.isEmpty())
    return false;
  // Only the program's own registry answers: a project names editors, it
  // never reaches code by name.
  const TEditorMethod fn = EditorMethods().Find(m);
  if (!fn) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Метод не найден: ") + m);
    return false;
  }
  // The method is handed only the layer, so it has to find the object through CurrentID.
  const TCurrentScope current(FUserObj, FID);
  fn(FUserObj);
  return true;
}

// FUserObj and MemStruct must be set; EditGroup checks both. The columns come in the order of the
// structure rows, and a row with no column at Col is skipped.
std::vector<TGroupColumn> TPropTreeCore::GroupColumns(const QString &G, int Col, bool UseSecs) const {
  std::vector<TGroupColumn> cols;
  TMemTable *sem = FUserObj->Sem();
  for (int r = 0; r < MemStruct->Count(); ++r) {
    if (StructText(StructGroup, r) != G)
      continue;
    const int c = LayerColumn(r, Col);
    if (c <= 0)
      continue;
    TGroupColumn g;
    g.FieldName = FieldOf(r, Col);
    g.Caption = sem->ColCapt(c);
    g.DataType = sem->GetType(c);
    g.Required = StructText(StructReq, r) == QLatin1String("1");
    const QString pkTable = sem->PKTableName(c);
    if (!pkTable.isEmpty()) {
      g.LULayer = Render ? Render->GetLayer(pkTable) : nullptr;
      if (OnGetLookupList) {
        g.HasLookup = true;
        // The list is asked for by table and field joined with an underscore: table "Pipes" and
        // field "Name" give "Pipes_Name".
        g.Lookup = CellLines(OnGetLookupList(pkTable + QLatin1Char('_') + sem->PKTableField(c)));
      }
    }
    // Starts from the stored cell, since the dialog needs all the lines and the shown text has
    // only the first. The loop below then brings each line into the form its type is typed in.
    g.Data = CellLines(sem->Get(c, FID, -1));
    for (QString &line : g.Data) {
      if (g.DataType == QLatin1String("TIME"))
        line = SecondsToTimeText(StrToInt(line), UseSecs);
      else if (g.DataType == QLatin1String("DATE"))
        line = FormatMoment(kDateFormat, double(StrToInt(line)));
      else if (g.DataType == QLatin1String("D"))
        line = FormatOrEmpty(kMomentFormat, StrToFloatDefault(line, 0));
    }
    // Copied after the formatting, so old and new lines can be compared in the same form.
    g.PrevData = g.Data;
    cols.push_back(std::move(g));
  }
  return cols;
}

bool TPropTreeCore::EditGroup(int Row, int Col, const TEditColumns &Dialog, bool &Multi) {
  // Set before the first return, so the caller never reads a leftover answer.
  Multi = false;
  if (!FUserObj || !MemStruct)
    return false;
  const QString g = StructText(StructGroup, Row);
  if (!IsGroup(g))
    return false;
  const bool useSecs = UseSeconds();
  std::vector<TGroupColumn> cols = GroupColumns(g, Col, useSecs);
  // The dialog edits cols in place; on Cancel they are discarded and nothing has been written.
  if (!Dialog || !Dialog(cols, useSecs))
    return false;
  // Opened after the dialog has closed, and kept until the last column is written, so the whole
  // group falls into one transaction.
  const TUndoTransaction transaction(QStringLiteral("Изменение группы"));
  for (const TGroupColumn &c : cols) {
    if (!OnSetText)
      continue;
    // Columns are written whether or not they changed, their lines joined with the CR LF that
    // CellLines splits again.
    SetShownText(c.FieldName, c.Data.join(QStringLiteral("\r\n")));
    Multi = Multi || c.Data.size() > 1;
  }
  return true;
}
