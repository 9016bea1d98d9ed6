// Attribute table: columns, their definitions, names, captions and the
// attributes a column keeps (width, group, methods, the text of an empty cell).

#include "core/AttributeTable.h"

#include "core/Errors.h"
#include "core/TextLines.h"
#include "core/AttributeTablePrivate.h"
#include "core/Numbers.h"
#include "core/TextColumn.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"

using namespace TextLines;
using namespace AttributeTablePrivate;

// Returns the new column's number, or the negated number of the column that already has the name:
// -3 means column 3 was there and nothing was added.
int TMemTable::AddCol(const QString &Params) { return RV_GUARD(return InsertColumn(ColCount() + 1, Params);); }

// Unlike AddCol, a name already in use answers with the positive number of its column. The free
// name for empty Params is settled first, so the definition handed to RestoreColumn already
// carries it.
int TMemTable::AddColRecorded(const QString &Params) {
  return RV_GUARD(const QString def = NamedDefinition(Params);
                  const QList<QStringView> lines = Split(def);
                  if (const int existing = FindColumn(LineName(lines.isEmpty() ? QString() : lines[0].toString()));
                      existing > 0) return int(existing);
                  RestoreColumn(def, ColCount() + 1);
                  return ColCount(););
}

QString TMemTable::NamedDefinition(const QString &Params) const {
  if (!Params.isEmpty())
    return Params;
  // The numbers the columns are named by, in one pass: a lookup per
  // candidate made a header of many unnamed columns cubic (a thousand
  // empty names took seconds). Only the plain decimal form is a name
  // such a lookup would find; among n columns one of 0..n is free.
  std::vector<char> taken(FColumns.size() + 1, 0);
  for (const std::unique_ptr<TColumn> &c : FColumns) {
    const QStringView name = NamePartView(c->Line);
    bool ok = false;
    const qulonglong v = name.toULongLong(&ok);
    // Comparing with the printed number keeps out forms such as "01", and the size check keeps the
    // index inside the vector. Columns "0", "1" and "01" mark slots 0 and 1 of four, so the new
    // name is "2".
    if (ok && v < taken.size() && name == QString::number(v))
      taken[size_t(v)] = 1;
  }
  size_t n = 0;
  // Needs no bound: n columns can mark at most n of the n + 1 slots.
  while (taken[n])
    ++n;
  return QString::number(n);
}

// At counts from 1; ColCount() + 1 appends. The name is looked up before anything changes, so a
// refusal, given as the negated number of the existing column, leaves the table as it was.
int TMemTable::InsertColumn(int At, const QString &Params) {
  const QString def = NamedDefinition(Params);
  const QList<QStringView> lines = Split(def);
  QString line = lines.isEmpty() ? QString() : lines[0].toString();
  // A bare name doubles as the caption: "Depth" becomes "Depth=Depth".
  if (!line.contains(QLatin1Char('=')))
    line = line + QLatin1Char('=') + line;
  const int existing = FindColumn(LineName(line));
  if (existing > 0)
    return -existing;

  // The first occurrence of a key counts; keys ignore letter case.
  auto key = [&lines](const char *Name, bool *Given = nullptr) -> QString {
    const QString name = QLatin1String(Name);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QStringView l = lines[i];
      const qsizetype eq = l.indexOf(QLatin1Char('='));
      // Only the first '=' splits the line, so a value may contain more of them. The key is
      // compared untrimmed: "Width =5" does not count as Width.
      if (eq >= 0 && l.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
        if (Given)
          *Given = true;
        return l.mid(eq + 1).toString();
      }
    }
    if (Given)
      *Given = false;
    return QString();
  };

  auto column = std::make_unique<TColumn>();
  column->Line = line;
  // The method decides the kind of column: with one, Values stays null and Get relies on the
  // callback; without one, the cells are stored as text.
  const QString method = key("Method");
  if (method.isEmpty())
    column->Values = std::make_unique<TTextColumn>();
  // This reference outlives the move below, since moving the unique_ptr hands over the pointer and
  // leaves the TColumn where it is.
  TColAttr &a = column->Attr;
  FColumns.insert(FColumns.begin() + (At - 1), std::move(column));
  // The column at At moves up too, hence >=: with grouping on column 3, an insertion at 2 or 3
  // makes it 4.
  if (FGrCol >= At)
    ++FGrCol;

  // Filled in this order; a bad number leaves the column with what was read.
  bool given = false;
  // The flag separates a missing key from an empty value: without a Type line the type is "C",
  // while "Type=" passes an empty text on.
  const QString type = key("Type", &given);
  a.SetFldType(given ? type : QStringLiteral("C"));
  const QString maxDec = key("MaxDec", &given);
  if (given)
    a.MaxDec = StrToInt(maxDec);
  // Only names are kept here; the live link, Attr.PKTable, is a table handle that AddPK sets.
  a.PKTableName = key("PKTable");
  a.PKFieldName = key("PKField");
  a.GetMethod = method;
  a.PutMethod = key("Put");
  a.Group = key("Group");
  a.IfEmpty = key("IfEmpty");
  const QString width = key("Width", &given);
  if (given)
    a.Width = StrToInt(width);
  const QString multyRow = key("MultyRow", &given);
  if (given)
    a.MultyRow = StrToBool(multyRow);
  a.GetCallback = Getters().Find(a.GetMethod);
  a.PutCallback = Putters().Find(a.PutMethod);
  return At;
}

// Writes the text InsertColumn reads, with the same keys, so that DelCol can put the column's
// definition into one undo entry. Col is not checked and must lie in 1..ColCount().
QString TMemTable::Definition(int Col) {
  const TColumn &c = *FColumns[size_t(Col - 1)];
  const TColAttr &a = c.Attr;
  const QString crlf = QStringLiteral("\r\n");
  QString def = c.Line;
  def += crlf + QStringLiteral("PKTable=") + a.PKTableName;
  def += crlf + QStringLiteral("PKField=") + a.PKFieldName;
  def += crlf + QStringLiteral("IfEmpty=") + a.IfEmpty;
  def += crlf + QStringLiteral("Width=") + QString::number(a.Width);
  def += crlf + QStringLiteral("Method=") + a.GetMethod;
  def += crlf + QStringLiteral("Put=") + a.PutMethod;
  def += crlf + QStringLiteral("Type=") + a.FldType;
  def += crlf + QStringLiteral("Group=") + a.Group;
  def += crlf + QStringLiteral("MaxDec=") + QString::number(a.MaxDec);
  if (a.MultyRow)
    def += crlf + QStringLiteral("MultyRow=True");
  return def;
}

void TMemTable::DelCol(int Col) {
  RV_GUARD(
      TColumn &c = Column(Col, "DelCol");
      if (CanUndo()) {
        // Undo re-creates the column at this number before its values are
        // written back, and the journal deletes it too, so that neither the
        // values nor later journal lines reach the column that moves up. A
        // calculated column is recorded as well: it has no values, but the
        // columns after it are renumbered all the same.
        TUndoTransaction transaction(QStringLiteral("Удаление столбца ") + ColCapt(Col));
        // These entries go in ahead of the AddCol entry because undo takes the latest first.
        if (c.Values) {
          // A column may hold fewer values than the table has rows, and GetKey needs a position
          // that is a row.
          const int n = std::min(c.Values->Count(), Count());
          for (int pos = 0; pos < n; ++pos)
            if (!c.Values->IsEmptyAt(pos))
              PushUndo(PutCommand(GetKey(pos), Col, c.Values->Get(pos)));
        }
        Journal(QStringLiteral("DelCol\t") + IntToHex(Col, 8));
        // The links themselves live only while both tables do: their handles
        // go with the entry, so that undoing the deletion links the column again.
        PushUndo(QStringLiteral("AddCol\t") + EscapeCell(Definition(Col)) + QLatin1Char('\t') + IntToHex(Col, 8) +
                 LinkCells(Col));
      }
      DropColumn(Col););
}

// Each link adds a tab and the other table's handle, the foreign key first, then the
// object-reference targets. It must run before DropColumn, which removes the links read here.
QString TMemTable::LinkCells(int Col) const {
  const TColumn &c = *FColumns[size_t(Col - 1)];
  QString r;
  if (c.Attr.PKTable)
    r += QLatin1Char('\t') + IntToHex16(qint64(c.Attr.PKTable));
  const QString name = LineName(c.Line);
  for (const TLink &target : FRefTargets)
    if (target.ColName == name)
      r += QLatin1Char('\t') + IntToHex16(qint64(target.Table));
  return r;
}

// Grouping ends with its own column, and a group column further right moves down by one.
// Registrations in other tables go too: one left in an FKList would make FirstReferrer report a
// column search error and so block checked row deletions there.
void TMemTable::DropColumn(int Col) {
  if (Col == FGrCol)
    Ungroup();
  else if (FGrCol > Col)
    --FGrCol;
  TColumn &c = *FColumns[size_t(Col - 1)];
  const QString name = LineName(c.Line);
  if (TMemTable *pk = TableOf(c.Attr.PKTable))
    pk->RemoveLink(pk->FKList, name, this);
  // Runs backwards so that erasing an entry does not shift those still to be visited.
  for (size_t i = FRefTargets.size(); i-- > 0;) {
    if (FRefTargets[i].ColName != name)
      continue;
    if (TMemTable *t = TableOf(FRefTargets[i].Table))
      t->RemoveLink(t->RefList, name, this);
    FRefTargets.erase(FRefTargets.begin() + ptrdiff_t(i));
  }
  // Comes last, as it destroys the TColumn that c refers to.
  FColumns.erase(FColumns.begin() + (Col - 1));
}

// An unknown name gives 0 and puts a message at the front of LastErr instead of throwing.
int TMemTable::ColID(const QString &SectName) {
  return RV_GUARD(
      const QString name = NamePart(SectName);
      const int col = FindColumn(name);
      if (col == 0) LastErr.prepend(QStringLiteral("Секция данных не найдена: ") + name);
      return col;);
}

QString TMemTable::ColName(int Col) { return RV_GUARD(return LineName(Column(Col, "ColName").Line);); }

QString TMemTable::ColCapt(int Col) {
  return RV_GUARD(
      const QString &line = Column(Col, "ColCapt").Line;
      const QString caption = LineCaption(line);
      return caption.isEmpty() ? LineName(line) : caption;);
}

// Hidden columns, those whose line starts with '$', keep their numbers, so the reduced count is no
// upper bound for column numbers.
int TMemTable::ColCnt(bool ExcludeHidden) {
  if (!ExcludeHidden)
    return ColCount();
  int n = 0;
  for (const auto &c : FColumns)
    if (!c->Line.startsWith(QLatin1Char('$')))
      ++n;
  return n;
}

QString TMemTable::ColList() {
  QString r;
  for (const auto &c : FColumns)
    r += c->Line + QLatin1String("\r\n");
  return r;
}

// Any name already found is refused, the column's own present one included. A new name without '='
// replaces the caption as well; SetColCapt changes the caption alone.
bool TMemTable::SetColName(int Col, const QString &NewName) {
  return RV_GUARD(
      TColumn &c = Column(Col, "SetColName");
      if (FindColumn(NamePart(NewName)) > 0) return false;
      const QString oldName = LineName(c.Line);
      c.Line = NewName.contains(QLatin1Char('=')) ? NewName : NewName + QLatin1Char('=') + NewName;
      RenameLinks(oldName, LineName(c.Line));
      return true;);
}

// Expects the column's Line to carry the new name already, while the link lists still hold the old
// one.
void TMemTable::RenameLinks(const QString &OldName, const QString &NewName) {
  // Registrations in other tables name the column; they follow the rename.
  for (const auto &c : FColumns) {
    if (LineName(c->Line) != NewName)
      continue;
    if (TMemTable *pk = TableOf(c->Attr.PKTable))
      for (TLink &link : pk->FKList)
        if (link.Table == Handle() && link.ColName == OldName)
          link.ColName = NewName;
  }
  for (TLink &target : FRefTargets) {
    if (target.ColName != OldName)
      continue;
    if (TMemTable *t = TableOf(target.Table))
      for (TLink &link : t->RefList)
        if (link.Table == Handle() && link.ColName == OldName)
          link.ColName = NewName;
    // Kept in step with the other table's RefList, because DropColumn and LinkCells find a
    // column's targets by this name.
    target.ColName = NewName;
  }
}

bool TMemTable::SetColCapt(int Col, const QString &NewCapt) {
  return RV_GUARD(
      TColumn &c = Column(Col, "SetColCapt");
      c.Line = LineName(c.Line) + QLatin1Char('=') + NewCapt;
      return true;);
}

QString TMemTable::GetType(int Col) { return RV_GUARD(return NamePart(Column(Col, "GetType").Attr.FldType);); }
QString TMemTable::GetMethod(int Col) { return RV_GUARD(return Column(Col, "GetMethod").Attr.GetMethod;); }
QString TMemTable::PutMethod(int Col) { return RV_GUARD(return Column(Col, "PutMethod").Attr.PutMethod;); }
QString TMemTable::GetIfEmpty(int Col) { return RV_GUARD(return Column(Col, "GetEmptyRepl").Attr.IfEmpty;); }
QString TMemTable::GetGroup(int Col) { return RV_GUARD(return Column(Col, "GetGroup").Attr.Group;); }
QString TMemTable::ColGroup(int Col) { return RV_GUARD(return Column(Col, "ColGroup").Attr.Group;); }
int TMemTable::GetWidth(int Col) { return RV_GUARD(return Column(Col, "GetWidth").Attr.Width;); }
int TMemTable::MaxDec(int Col) { return RV_GUARD(return Column(Col, "MaxDec").Attr.MaxDec;); }
bool TMemTable::GetMultyRow(int Col) { return RV_GUARD(return Column(Col, "GetMultyRow").Attr.MultyRow;); }

// Stored cells stay as they are: Get applies the text on reading, while StoredView still shows the
// cell without it. The result is an empty string.
QString TMemTable::SetIfEmpty(int Col, const QString &Val) {
  return RV_GUARD(Column(Col, "SetEmptyRepl").Attr.IfEmpty = Val; return QString(););
}

void TMemTable::SetGroup(int Col, const QString &Val) { RV_GUARD(Column(Col, "SetGroup").Attr.Group = Val;); }

void TMemTable::SetWidth(int Col, int ColWidth) { RV_GUARD(Column(Col, "SetChecked").Attr.Width = ColWidth;); }

// Name and callback change together, since IsVirtPut goes by the name and PutCell by the callback.
void TMemTable::SetPutMethod(int Col, const QString &M) {
  RV_GUARD(
      TColAttr &a = Column(Col, "SetPutMethod").Attr;
      a.PutMethod = M;
      a.PutCallback = Putters().Find(M););
}

// Hands back the previous text, so a caller can restore it later.
QString TMemTable::ReplNull(int Col, const QString &Value) {
  return RV_GUARD(
      TColAttr &a = Column(Col, "ReplNull").Attr;
      QString old = a.ReplaceNull;
      a.ReplaceNull = Value;
      return old;);
}

bool TMemTable::IsVirtGet(int Col) { return RV_GUARD(return !Column(Col, "IsVirtGet").Values;); }

bool TMemTable::IsVirtPut(int Col) {
  if (Col < 1 || Col > ColCount())
    return false;
  return !FColumns[size_t(Col - 1)]->Attr.PutMethod.isEmpty();
}

// A stored column counts only up to its last held value: with 10 rows and 7 values it answers 7,
// the position AddStr fills next. Column 0 and calculated columns give the table's row count.
int TMemTable::RowCnt(int Col) {
  return RV_GUARD(
      if (FColumns.empty()) return 0;
      if (Col == 0) return Count();
      const TColumn &c = Column(Col, "RowCnt");
      return c.Values ? c.Values->Count() : Count(););
}
