// Attribute table: the calls of the abstract base, the lookups the other parts
// share, the table's life (making, emptying, closing) and the private helpers
// of AttributeTablePrivate.h.

#include "core/AttributeTable.h"

#include "core/Errors.h"
#include "core/TextLines.h"
#include "core/AttributeTablePrivate.h"
#include "core/TextColumn.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/UndoHistory.h"

using namespace TextLines;
using namespace AttributeTablePrivate;

// ---------------------------------------------------------------- TSemantic

namespace {
// Being noreturn, it lets the stubs below that have a result type do without a return statement.
[[noreturn]] void NotInBase(const char *Op) {
  RV_ASSERT_FAIL(QStringLiteral("Вызов TSemantic.") + QLatin1String(Op));
}
} // namespace

int TSemantic::AddCol(const QString &) { NotInBase("AddCol"); }
bool TSemantic::IsSubCell(int, qint64) { NotInBase("IsSubCell"); }
QString TSemantic::NumColList(bool) { NotInBase("NumColList"); }
int TSemantic::ColID(const QString &) { NotInBase("ColID"); }
QString TSemantic::ColName(int) { NotInBase("ColName"); }
QString TSemantic::ColCapt(int) { NotInBase("ColCapt"); }
int TSemantic::ColCnt(bool) { NotInBase("ColCnt"); }
QString TSemantic::Get(int, qint64, int) { NotInBase("Get"); }
QString TSemantic::ColList() { NotInBase("ColList"); }
bool TSemantic::Put(int, qint64, const QString &, int) { NotInBase("Put"); }
bool TSemantic::IsNum(int) { NotInBase("IsNum"); }
int TSemantic::RowCnt(int) { NotInBase("RowCnt"); }
int TSemantic::SetType(int, const QString &) { NotInBase("SetType"); }
QString TSemantic::GetType(int) { NotInBase("GetType"); }
int TSemantic::SubCnt(int, qint64) { NotInBase("SubCnt"); }
bool TSemantic::SetColName(int, const QString &) { NotInBase("SetColName"); }
bool TSemantic::SetColCapt(int, const QString &) { NotInBase("SetColCapt"); }
bool TSemantic::Find(int, const QString &, qint64 &) { NotInBase("Find"); }
void TSemantic::DelCol(int) { NotInBase("DelCol"); }
int TSemantic::DelRow(qint64, int, int, bool) { NotInBase("DelRow"); }

// ---------------------------------------------------------------- helpers

TMethodTable<TMemTable::TGetVirtData> &TMemTable::Getters() {
  // A static inside the function is built on the first call, so registration works whatever the
  // order in which other static objects are initialised.
  static TMethodTable<TGetVirtData> table;
  return table;
}

TMethodTable<TMemTable::TPutVirtData> &TMemTable::Putters() {
  static TMethodTable<TPutVirtData> table;
  return table;
}

// Word names the calling operation in the failure text. Columns are held by pointer, so the
// reference survives growth of FColumns but not the removal of its column.
TMemTable::TColumn &TMemTable::Column(int Col, const char *Word) {
  if (Col < 1 || Col > ColCount())
    RV_ASSERT_FAIL(QStringLiteral("Индекс столбца за пределами границ (%1)").arg(QLatin1String(Word)));
  return *FColumns[size_t(Col - 1)];
}

TMemTable::TColumn &TMemTable::ColumnOrFail(int Col) {
  if (Col < 1 || Col > ColCount())
    RV_ASSERT_FAIL(QStringLiteral("Номер столбца не найден"));
  return *FColumns[size_t(Col - 1)];
}

QString TMemTable::LineName(const QString &Line) { return NamePart(Line); }

// Only the first '=' separates: "A=b=c" has the caption "b=c". A line without '=' gives an empty
// caption.
QString TMemTable::LineCaption(const QString &Line) {
  const int at = int(Line.indexOf(QLatin1Char('=')));
  return at < 0 ? QString() : Line.mid(at + 1);
}

// If two columns bear the same name, the one with the lower number is found.
int TMemTable::FindColumn(const QString &Name) const {
  // Compared in place: lookups by name run for every cell that callers
  // address by name, and a copy of each column's name would dominate them.
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (NamePartView(FColumns[i]->Line).compare(Name, Qt::CaseInsensitive) == 0)
      return int(i) + 1;
  return 0;
}

int TMemTable::RowPosOrFail(qint64 ID) const {
  const int pos = IndexOf(ID);
  if (pos < 0)
    RV_ASSERT_FAIL(QStringLiteral("Указанный идентификатор не найден"));
  return pos;
}

// A column may have no store at all, or one shorter than the row count; positions beyond its end
// read as empty, so rows can be added without padding each column.
QString TMemTable::CellOrEmpty(const TColumn &C, int Pos) const {
  return C.Values && Pos < C.Values->Count() ? C.Values->Get(Pos) : QString();
}

void TMemTable::Journal(const QString &Command) { History->AddCmnd(this, Command); }

void TMemTable::PushUndo(const QString &Command) { History->AddUndo(this, Command); }

// Gives null once the other table is gone, so the result is tested before use.
TMemTable *TMemTable::TableOf(quint64 Handle) const { return ObjectByHandleAs<TMemTable>(Handle); }

// ---------------------------------------------------------------- life

TMemTable::TMemTable(TObject *ParentObj, bool CanUndo) : FParent(ParentObj) {
  SetCanUndo(CanUndo);
  FIDinGr.SetSorted(true);
}

TMemTable::~TMemTable() {
  try {
    Close();
  } catch (const std::exception &) {
    // Another table still refers to these rows; the links are dropped below
    // all the same, since a table that is gone can be referred to no more.
  }
  // Needed when Close failed, since its failure in ClearData comes before its own Unlink. After a
  // successful Close there are no columns or targets left, and this does nothing.
  Unlink();
}

// Takes this table's registrations out of the tables it refers to: key columns from their FKList,
// object-reference columns from their RefList. Tables that refer to this one are not touched. Link
// entries are matched by column name as well as table, so it must run while FColumns still holds
// the names.
void TMemTable::Unlink() {
  for (const auto &c : FColumns)
    if (TMemTable *pk = TableOf(c->Attr.PKTable))
      pk->RemoveLink(pk->FKList, LineName(c->Line), this);
  for (const TLink &target : FRefTargets)
    if (TMemTable *t = TableOf(target.Table))
      t->RemoveLink(t->RefList, target.ColName, this);
  FRefTargets.clear();
}

// ClearData goes first because it may refuse, and then columns, links and grouping are still
// whole. It has also dropped the key links by the time Unlink runs, which leaves the
// object-reference registrations to remove.
void TMemTable::Close() {
  RV_GUARD(
      ClearData(false);
      Unlink();
      Ungroup();
      FColumns.clear();
      LastErr.clear(););
}

// The check of referring tables comes before any change, so a refusal leaves the data as it was.
// With PreservStructure the columns keep their links, empty-value replacement and emptied stores;
// without it these go, though the column entries themselves stay until Close clears them. The ids
// are cleared by a qualified call, because Clear(int) hides the inherited one.
void TMemTable::ClearData(bool PreservStructure) {
  RV_GUARD(
      for (const TLink &link : FKList) {
        TMemTable *t = TableOf(link.Table);
        if (!t)
          continue;
        // A result of 0 means the referring column no longer exists under that name, and it then
        // blocks nothing. A column that is there blocks the clearing only while it is not empty.
        const int col = t->FindColumn(link.ColName);
        if (col > 0 && !t->IsEmpty(col))
          RV_ASSERT_FAIL(QStringLiteral("Нарушение связи между таблицами"));
      }
      for (auto &c : FColumns) {
        if (!PreservStructure) {
          // The link must be removed before PKTable is set to 0, as the handle is the only way to
          // the other table.
          if (TMemTable *pk = TableOf(c->Attr.PKTable))
            pk->RemoveLink(pk->FKList, LineName(c->Line), this);
          c->Attr.PKTable = 0;
          c->Values.reset();
          c->Attr.ReplaceNull.clear();
        } else if (c->Values) {
          c->Values->Clear();
        }
        c->Attr.EmptyCnt = 0;
        // NaN marks a range with no number in it yet; keeping the old bounds would report values
        // that are gone.
        c->Attr.MinValue = c->Attr.MaxValue = NaN;
      }
      RemAll(SelectedMask);
      ForgetFresh();
      TIntList::Clear(););
}

// Empties one column while rows and the column's definition stay; its cells then read as empty
// through CellOrEmpty. The empty count and range are reset with the values they describe.
void TMemTable::Clear(int Col) {
  RV_GUARD(
      TColumn &c = Column(Col, "Clear");
      if (c.Values) c.Values->Clear();
      c.Attr.EmptyCnt = 0;
      c.Attr.MinValue = c.Attr.MaxValue = NaN;);
}
// ---------------------------------------------------------------- private helpers

QString AttributeTablePrivate::WithIfEmpty(const QString &Text, const QString &IfEmpty) {
  if (Text.isEmpty())
    return IfEmpty;
  const QList<QStringView> lines = Split(Text);
  // A single line is returned without a line break, unlike the multi-line result below.
  if (lines.size() == 1)
    return lines[0].isEmpty() ? IfEmpty : lines[0].toString();
  QString r;
  // Each line gets a line break, the last one too: lines "a", "" and "b" with IfEmpty "-" become
  // "a", "-" and "b", each followed by CR LF.
  for (QStringView line : lines) {
    r += line.isEmpty() ? QStringView(IfEmpty) : line;
    r += QLatin1String("\r\n");
  }
  return r;
}

bool AttributeTablePrivate::StrToBool(const QString &S) {
  // A text that is no truth value answers each default with itself.
  const bool value = StrToBoolDefault(S, false);
  // Equal answers under opposite defaults prove that the text itself decided; an unreadable one
  // gives false, then true, and falls through to the error.
  if (value == StrToBoolDefault(S, true))
    return value;
  throw ERvError(QStringLiteral("'%1' не является логическим значением").arg(S));
}

[[noreturn]] void AttributeTablePrivate::SubOutOfRange(qint64 Sub) {
  throw ERvError(QStringLiteral("Номер строки ячейки вне допустимых пределов: ") + QString::number(Sub));
}
