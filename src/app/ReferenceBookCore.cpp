/*
 * Presents an attribute table as a reference book: a grid of entries, a property list for the
 * selected entry and points for its chart. Grid row r stands for table row r - 1, and property
 * line n for column n + 1. SelectGridRow sets ID, which the property, editing and chart methods
 * then read. ChooseEditor must run before WriteList, because it fills the IDLookup that turns a
 * list entry back into a key.
 */
#include "app/ReferenceBookCore.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

TGuideCore::TGuideCore(TAlphaRender *ARender, TMemTable *ASem, qint64 AID) : Render(ARender), Sem(ASem), ID(AID) {
  const int c = Sem->ColID(QStringLiteral("Name"));
  colName = c > 0 ? c : 1;
}

// An empty table still gets two rows, the header and the line that shows the empty-list text.
int TGuideCore::GridRowCount() const { return std::max(2, Sem->Count() + 1); }

int TGuideCore::FirstGridRow() const {
  if (Sem->Count() == 0)
    return 0;
  // An ID that is not in the table falls back to the first entry: index -1 becomes 0, giving grid
  // row 1.
  return std::max(0, Sem->IndexOf(ID)) + 1;
}

QString TGuideCore::GridText(int Row) const {
  if (Row == 0)
    return Sem->ColCnt(false) >= colName ? Sem->ColCapt(colName) : QString();
  if (Row >= 1 && Row <= Sem->Count())
    return Sem->ColCnt(false) >= colName ? Sem->Get(colName, Sem->GetKey(Row - 1), -1) : QString();
  return QStringLiteral("<<< Список пуст >>>");
}

// The header and the empty-list line are refused and leave ID as it was.
bool TGuideCore::SelectGridRow(int Row) {
  if (Row < 1 || Row > Sem->Count())
    return false;
  ID = Sem->GetKey(Row - 1);
  return true;
}

int TGuideCore::LineCount() const { return Sem->IndexOf(ID) >= 0 ? Sem->ColCnt(false) : 0; }

QString TGuideCore::LineText(int Line, int Col) const {
  const int c = Line + 1;
  if (c < 1 || c > Sem->ColCnt(false))
    return QString();
  if (Col == 0) {
    const QString capt = Sem->ColCapt(c);
    return capt.isEmpty() ? Sem->ColName(c) : capt;
  }
  const QString v = Sem->Get(c, ID, -1);
  const QString pkTable = Sem->PKTableName(c);
  if (pkTable.isEmpty())
    return FirstLineShown(v);
  VGLayer *l = Render ? Render->GetLayer(pkTable) : nullptr;
  const QString pkField = Sem->PKTableField(c);
  qint64 key = 0;
  // Without a usable layer, field or numeric key the raw stored value is shown.
  if (!l || pkField.isEmpty() || v.isEmpty() || !TryStrToInt64(v, key))
    return v;
  const int p = l->Sem()->ColID(pkField);
  // A key whose row is gone keeps its stored text: the property grid asks while painting.
  return p > 0 && l->Sem()->IndexOf(key) >= 0 ? l->Sem()->Get(p, key, -1) : v;
}

TEditorChoice TGuideCore::ChooseEditor(int Line) {
  TEditorChoice e;
  const int c = Line + 1;
  if (c < 1 || c > Sem->ColCnt(false) || Sem->IndexOf(ID) < 0)
    return e;
  const QString v = Sem->Get(c, ID, -1);
  const QStringList lines = CellLines(v);
  const QString pkTable = Sem->PKTableName(c);
  if (!pkTable.isEmpty()) {
    VGLayer *l = Render ? Render->GetLayer(pkTable) : nullptr;
    const QString pkField = Sem->PKTableField(c);
    const int p = l && !pkField.isEmpty() ? l->Sem()->ColID(pkField) : 0;
    // A foreign key whose target column can't be found gets no editor, since Kind is still None.
    if (p <= 0)
      return e;
    e.Kind = TEditorKind::List;
    IDLookup.Clear();
    TMemTable *lt = l->Sem();
    for (int r = 0; r < lt->Count(); ++r) {
      const qint64 id = lt->GetKey(r);
      const QString t = lt->Get(p, id, -1);
      // Rows with blank text are left out, so an entry index is not a row index. With ids 5, 8 and
      // 9 where 8 is blank, entries 0 and 1 stand for 5 and 9.
      if (t.isEmpty())
        continue;
      e.Items.append(t);
      e.Ids.push_back(id);
      IDLookup.Add(id, 0);
    }
    // An empty or multi-line value leaves Selected at -1. A single line must be a whole number,
    // otherwise WholeKey fails.
    if (lines.size() == 1) {
      const qint64 key = WholeKey(lines[0]);
      for (size_t k = 0; k < e.Ids.size() && e.Selected < 0; ++k)
        if (e.Ids[k] == key)
          e.Selected = int(k);
    }
    return e;
  }
  e.Kind = TEditorKind::Edit;
  e.Text = FirstLineShown(v);
  // The box holds just the first line and "...", so writing it back would destroy the remaining
  // lines.
  e.ReadOnly = lines.size() >= 2;
  if (!Sem->GetGroup(c).isEmpty())
    e.Button = TButtonAction::Group;
  return e;
}

void TGuideCore::WriteEdit(int Line, bool ReadOnly, const QString &Text) {
  if (!ReadOnly && Sem->IndexOf(ID) >= 0)
    Sem->Put(Line + 1, ID, Text, 0);
}

void TGuideCore::WriteList(int Line, int Index) {
  if (Index >= 0 && Index < IDLookup.Count() && Sem->IndexOf(ID) >= 0)
    Sem->Put(Line + 1, ID, QString::number(IDLookup.GetKey(Index)), 0);
}

// Answers the grid row of the new entry. ID still names the old one until SelectGridRow is called.
int TGuideCore::AddEntry() {
  const qint64 id = Sem->Add(Sem->NextID());
  const int c = Sem->ColID(QStringLiteral("Name"));
  if (c > 0)
    Sem->Put(c, id, QStringLiteral("Новая запись"), 0);
  return Sem->IndexOf(id) + 1;
}

bool TGuideCore::EditGroup(int Line, const TPropTreeCore::TEditColumns &Dialog) {
  const int c0 = Line + 1;
  if (c0 < 1 || c0 > Sem->ColCnt(false) || !Dialog)
    return false;
  const QString g = Sem->GetGroup(c0);
  std::vector<TGroupColumn> cols;
  // Column numbers parallel to cols; the dialog must therefore keep the number and order of the
  // columns it receives.
  std::vector<int> numbers;
  for (int c = 1; c <= Sem->ColCnt(false); ++c) {
    if (Sem->GetGroup(c) != g)
      continue;
    TGroupColumn col;
    col.Caption = Sem->ColCapt(c);
    col.DataType = Sem->GetType(c);
    col.Data = CellLines(Sem->Get(c, ID, -1));
    col.PrevData = col.Data;
    col.Required = true;
    cols.push_back(col);
    numbers.push_back(c);
  }
  if (!Dialog(cols, true))
    return false;
  // Lives until the return, so the writes of all changed columns fall within one named
  // transaction.
  const TUndoTransaction transaction(QStringLiteral("Изменение группы"));
  for (size_t k = 0; k < cols.size(); ++k) {
    if (cols[k].Data == cols[k].PrevData)
      continue;
    Sem->Put(numbers[k], ID, cols[k].Data.join(QStringLiteral("\r\n")), 0);
    cols[k].PrevData = CellLines(Sem->Get(numbers[k], ID, -1));
  }
  return true;
}

void TGuideCore::ChartPoints(std::vector<QPointF> &Points) const {
  Points.clear();
  if (Sem->IndexOf(ID) < 0)
    return;
  const int data = Sem->ColID(QStringLiteral("Data"));
  if (data > 0) {
    const QStringList lines = CellLines(Sem->Get(data, ID, -1));
    for (int i = 0; i < lines.size(); ++i)
      Points.emplace_back(i, StrToFloat(lines[i]));
    return;
  }
  const int cx = Sem->ColID(QStringLiteral("X"));
  const int cy = Sem->ColID(QStringLiteral("Y"));
  if (cx <= 0 || cy <= 0)
    return;
  const QStringList xs = CellLines(Sem->Get(cx, ID, -1));
  const QStringList ys = CellLines(Sem->Get(cy, ID, -1));
  // Y sets the number of points. Surplus X lines are ignored, while a missing one throws, leaving
  // the points made so far in Points.
  for (int i = 0; i < ys.size(); ++i) {
    if (i >= xs.size())
      throw ERvError(QStringLiteral("Выход за границы списка"));
    Points.emplace_back(StrToFloat(xs[i]), StrToFloat(ys[i]));
  }
}
