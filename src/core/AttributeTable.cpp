#include "core/AttributeTable.h"
#include "core/ProjectSeparators.h"

#include "core/Errors.h"
#include "core/TextLines.h"
#include "core/AttributeTablePrivate.h"
#include "core/Numbers.h"
#include "core/TextColumn.h"
#include "core/VMisc.h"
#include "core/UndoTransaction.h"
#include "core/UndoHistory.h"

#include <QSet>
#include <QVarLengthArray>

#include <cmath>
#include <functional>
#include <limits>

using namespace TextLines;
using namespace AttributeTablePrivate;

// ---------------------------------------------------------------- TSemantic

namespace {
[[noreturn]] void NotInBase(const char *Op) {
  RV_ASSERT_FAIL(QStringLiteral("Вызов TSemantic.") + QLatin1String(Op));
}

[[noreturn]] void SubOutOfRange(qint64 Sub) {
  throw ERvError(QStringLiteral("Номер строки ячейки вне допустимых пределов: ") + QString::number(Sub));
}

// A number cell of a command (a column, a line of a cell) read as hexadecimal.
// A value outside 0..Max fails with Failure instead of being narrowed to int, so
// that a damaged line neither wraps round into another column nor pads a cell
// without end.
int BoundedHexCell(const QString &Cell, int Max, const std::function<void(qint64)> &Failure) {
  const qint64 v = HexToInt64(Cell);
  if (v < 0 || v > Max)
    Failure(v);
  return int(v);
}

// The numbers of a value for a real (Real) or whole column, each line read
// once for both the write's check and the column's range. Only lines the
// check and the range read alike qualify: no blank or other space at either
// end, a whole number as plain decimal digits of at most nine; anything else
// (and a value whose lines are all empty) answers false, and the write takes
// the general path, which also gives its failures.
bool ReadPlainNumbers(QStringView Val, bool Real, QVarLengthArray<double, 4> &Out) {
  const auto plainEnd = [](QChar C) { return C.unicode() > u' ' && C.unicode() < 0x7F; };
  const auto readLine = [&](QStringView Line) {
    if (Line.isEmpty())
      return true;
    if (!plainEnd(Line.front()) || !plainEnd(Line.back()))
      return false;
    if (!Real) {
      const qsizetype from = Line.front() == QLatin1Char('-') ? 1 : 0;
      if (Line.size() - from < 1 || Line.size() - from > 9)
        return false;
      for (qsizetype i = from; i < Line.size(); ++i)
        if (Line[i] < QLatin1Char('0') || Line[i] > QLatin1Char('9'))
          return false;
    }
    double v = 0;
    if (!TryStrToFloat(Line, v))
      return false;
    Out.append(v);
    return true;
  };
  return EachLine(Val, readLine) && !Out.isEmpty();
}

// The place of the first CR or LF, -1 without one.
qsizetype FirstBreak(QStringView Text) {
  for (qsizetype i = 0; i < Text.size(); ++i)
    if (Text[i] == QLatin1Char('\r') || Text[i] == QLatin1Char('\n'))
      return i;
  return -1;
}

// The text a cell keeps of Val: a text of one line and a final break is that
// line. Several tells whether more lines remain.
QStringView CellText(QStringView Val, bool &Several) {
  Several = false;
  if (const qsizetype at = FirstBreak(Val); at >= 0) {
    const bool crlf = Val[at] == QLatin1Char('\r') && at + 1 < Val.size() && Val[at + 1] == QLatin1Char('\n');
    if (at + (crlf ? 2 : 1) >= Val.size())
      return Val.left(at);
    Several = true;
  }
  return Val;
}

// Column numbers beyond the table fail in the operation with its own text.
constexpr int MaxColumn = std::numeric_limits<int>::max();
void NoSuchColumn(qint64) { throw ERvError(QStringLiteral("Номер столбца не найден")); }

// An object-reference value of a replayed journal line with the layer part of
// each reference turned from the crashed run's layer handle into the handle of
// the layer that took its place. A reference whose layer the translation does
// not hold stays as written, so that its check refuses it as stale.
QString TranslateRefs(const QString &Val, const TIntList &AddrTranslation) {
  QString r = Val;
  qsizetype start = 0;
  while (start <= r.size()) {
    qsizetype end = start;
    while (end < r.size() && r[end] != QLatin1Char('\r') && r[end] != QLatin1Char('\n'))
      ++end;
    qint64 layer = 0;
    if (end - start == ObjRefLength && TryHexToInt64(r.mid(start, 16).trimmed(), layer)) {
      const int at = AddrTranslation.IndexOf(layer);
      if (const TObject *live = at >= 0 ? AddrTranslation.GetObj(at) : nullptr)
        r.replace(start, 16, IntToHex16(qint64(live->Handle())));
    }
    start = end + 1;
  }
  return r;
}

// The id of a changed row as the change event hands it on. The cells of a row
// are mostly written one after another, so the text of the last id is kept;
// the caller gets a shared copy, which a later id does not change.
QString ChangedIdText(qint64 ID) {
  thread_local qint64 last = std::numeric_limits<qint64>::min();
  thread_local QString text;
  if (ID != last) {
    text = QString::number(ID);
    last = ID;
  }
  return text;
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
  static TMethodTable<TGetVirtData> table;
  return table;
}

TMethodTable<TMemTable::TPutVirtData> &TMemTable::Putters() {
  static TMethodTable<TPutVirtData> table;
  return table;
}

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

QString TMemTable::LineCaption(const QString &Line) {
  const int at = int(Line.indexOf(QLatin1Char('=')));
  return at < 0 ? QString() : Line.mid(at + 1);
}

int TMemTable::FindColumn(const QString &Name) const {
  // Compared in place: lookups by name run for every cell that callers
  // address by name, and a copy of each column's name would dominate them.
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const QString &line = FColumns[i]->Line;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (QStringView(line).left(eq >= 0 ? eq : line.size()).compare(Name, Qt::CaseInsensitive) == 0)
      return int(i) + 1;
  }
  return 0;
}

int TMemTable::RowPosOrFail(qint64 ID) const {
  const int pos = IndexOf(ID);
  if (pos < 0)
    RV_ASSERT_FAIL(QStringLiteral("Указанный идентификатор не найден"));
  return pos;
}

QString TMemTable::CellOrEmpty(const TColumn &C, int Pos) const {
  return C.Values && Pos < C.Values->Count() ? C.Values->Get(Pos) : QString();
}

void TMemTable::Journal(const QString &Command) { History->AddCmnd(this, Command); }

void TMemTable::PushUndo(const QString &Command) { History->AddUndo(this, Command); }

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
  Unlink();
}

void TMemTable::Unlink() {
  for (const auto &c : FColumns)
    if (TMemTable *pk = TableOf(c->Attr.PKTable))
      pk->RemoveLink(pk->FKList, LineName(c->Line), this);
  for (const TLink &target : FRefTargets)
    if (TMemTable *t = TableOf(target.Table))
      t->RemoveLink(t->RefList, target.ColName, this);
  FRefTargets.clear();
}

void TMemTable::Close() {
  RV_GUARD(
      ClearData(false);
      Unlink();
      Ungroup();
      FColumns.clear();
      LastErr.clear(););
}

void TMemTable::ClearData(bool PreservStructure) {
  RV_GUARD(
      for (const TLink &link : FKList) {
        TMemTable *t = TableOf(link.Table);
        if (!t)
          continue;
        const int col = t->FindColumn(link.ColName);
        if (col > 0 && !t->IsEmpty(col))
          RV_ASSERT_FAIL(QStringLiteral("Нарушение связи между таблицами"));
      }
      for (auto &c : FColumns) {
        if (!PreservStructure) {
          if (TMemTable *pk = TableOf(c->Attr.PKTable))
            pk->RemoveLink(pk->FKList, LineName(c->Line), this);
          c->Attr.PKTable = 0;
          c->Values.reset();
          c->Attr.ReplaceNull.clear();
        } else if (c->Values) {
          c->Values->Clear();
        }
        c->Attr.EmptyCnt = 0;
        c->Attr.MinValue = c->Attr.MaxValue = NaN;
      }
      RemAll(SelectedMask);
      ForgetFresh();
      TIntList::Clear(););
}

void TMemTable::Clear(int Col) {
  RV_GUARD(
      TColumn &c = Column(Col, "Clear");
      if (c.Values) c.Values->Clear();
      c.Attr.EmptyCnt = 0;
      c.Attr.MinValue = c.Attr.MaxValue = NaN;);
}

// ---------------------------------------------------------------- columns

int TMemTable::AddCol(const QString &Params) { return RV_GUARD(return InsertColumn(ColCount() + 1, Params);); }

int TMemTable::InsertColumn(int At, const QString &Params) {
  QString def = Params;
  if (def.isEmpty()) {
    int n = 0;
    while (FindColumn(QString::number(n)) > 0)
      ++n;
    def = QString::number(n);
  }
  const QList<QStringView> lines = Split(def);
  QString line = lines.isEmpty() ? QString() : lines[0].toString();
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
  const QString method = key("Method");
  if (method.isEmpty())
    column->Values = std::make_unique<TTextColumn>();
  TColAttr &a = column->Attr;
  FColumns.insert(FColumns.begin() + (At - 1), std::move(column));
  if (FGrCol >= At)
    ++FGrCol;

  // Filled in this order; a bad number leaves the column with what was read.
  bool given = false;
  const QString type = key("Type", &given);
  a.SetFldType(given ? type : QStringLiteral("C"));
  const QString maxDec = key("MaxDec", &given);
  if (given)
    a.MaxDec = StrToInt(maxDec);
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
        if (c.Values) {
          const int n = std::min(c.Values->Count(), Count());
          for (int pos = 0; pos < n; ++pos)
            if (!c.Values->IsEmptyAt(pos))
              PushUndo(PutCommand(GetKey(pos), Col, c.Values->Get(pos)));
        }
        Journal(QStringLiteral("DelCol\t") + IntToHex(Col, 8));
        PushUndo(QStringLiteral("AddCol\t") + EscapeCell(Definition(Col)) + QLatin1Char('\t') + IntToHex(Col, 8));
      }
      DropColumn(Col););
}

void TMemTable::DropColumn(int Col) {
  if (Col == FGrCol)
    Ungroup();
  else if (FGrCol > Col)
    --FGrCol;
  TColumn &c = *FColumns[size_t(Col - 1)];
  const QString name = LineName(c.Line);
  if (TMemTable *pk = TableOf(c.Attr.PKTable))
    pk->RemoveLink(pk->FKList, name, this);
  for (size_t i = FRefTargets.size(); i-- > 0;) {
    if (FRefTargets[i].ColName != name)
      continue;
    if (TMemTable *t = TableOf(FRefTargets[i].Table))
      t->RemoveLink(t->RefList, name, this);
    FRefTargets.erase(FRefTargets.begin() + ptrdiff_t(i));
  }
  FColumns.erase(FColumns.begin() + (Col - 1));
}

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

bool TMemTable::SetColName(int Col, const QString &NewName) {
  return RV_GUARD(
      TColumn &c = Column(Col, "SetColName");
      if (FindColumn(NamePart(NewName)) > 0) return false;
      const QString oldName = LineName(c.Line);
      c.Line = NewName.contains(QLatin1Char('=')) ? NewName : NewName + QLatin1Char('=') + NewName;
      RenameLinks(oldName, LineName(c.Line));
      return true;);
}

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

QString TMemTable::SetIfEmpty(int Col, const QString &Val) {
  return RV_GUARD(Column(Col, "SetEmptyRepl").Attr.IfEmpty = Val; return QString(););
}

void TMemTable::SetGroup(int Col, const QString &Val) { RV_GUARD(Column(Col, "SetGroup").Attr.Group = Val;); }

void TMemTable::SetWidth(int Col, int ColWidth) { RV_GUARD(Column(Col, "SetChecked").Attr.Width = ColWidth;); }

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

int TMemTable::RowCnt(int Col) {
  return RV_GUARD(
      if (FColumns.empty()) return 0;
      if (Col == 0) return Count();
      const TColumn &c = Column(Col, "RowCnt");
      return c.Values ? c.Values->Count() : Count(););
}

// ---------------------------------------------------------------- cells

QString TMemTable::Get(int Col, qint64 ID, int DecDig) {
  return RV_GUARD(
      if (Col == 0) return QString();
      if (Col < 1 || Col > ColCount())
        RV_ASSERT_FAIL(QStringLiteral("Индекс столбца за пределами границ (Get): ") + QString::number(Col));
      const TColumn &c = *FColumns[size_t(Col - 1)];
      QString text;
      if (c.Attr.GetCallback) {
        text = c.Attr.GetCallback(this, LineName(c.Line), ID, DecDig);
      } else if (c.Values) {
        const int pos = IndexOf(ID);
        if (pos < 0)
          RV_ASSERT_FAIL(QStringLiteral("Указанный идентификатор не найден (%1)").arg(ID));
        if (pos < c.Values->Count())
          text = c.Values->Get(pos);
      }
      return c.Attr.IfEmpty.isEmpty() ? text : WithIfEmpty(text, c.Attr.IfEmpty););
}

QStringView TMemTable::StoredView(int Col, int Pos) const {
  if (Col < 1 || Col > ColCount())
    return {};
  const TTextColumn *values = FColumns[size_t(Col - 1)]->Values.get();
  return values && Pos >= 0 && Pos < values->Count() ? values->View(Pos) : QStringView();
}

bool TMemTable::Put(int Col, qint64 ID, const QString &Val, int Sub) { return PutCell(Col, ID, Val, &Val, Sub); }

bool TMemTable::PutView(int Col, qint64 ID, QStringView Val, int Sub) { return PutCell(Col, ID, Val, nullptr, Sub); }

bool TMemTable::PutCell(int Col, qint64 ID, QStringView Val, const QString *Whole, int Sub) {
  return RV_GUARD(
      TColumn &c = ColumnOrFail(Col);
      const int pos = RowPosOrFail(ID);
      if (Sub < 0) Sub = 0;
      if (Sub > MaxSubLines) SubOutOfRange(Sub);
      QStringView val = Val;
      // The value as a string, for the few steps that keep or hand on one:
      // the caller's own when it is the whole of it.
      const auto text = [&] { return Whole && val.size() == Whole->size() ? *Whole : val.toString(); };
      if (c.Values) {
        // More lines make the column one of several lines.
        bool several = false;
        val = CellText(val, several);
        if (several)
          c.Attr.MultyRow = true;
        // Numbers are read once where the check and the range read them alike.
        QVarLengthArray<double, 4> read;
        if ((c.Attr.Real || c.Attr.Whole) && !c.Attr.ObjRef && !c.Attr.PKTable &&
            ReadPlainNumbers(val, c.Attr.Real, read)) {
          WidenRange(c, read, pos, Sub);
        } else {
          CheckPutLines(Col, c, val);
          if (c.Attr.Numeric && !UpdateRange(c, val, pos, Sub))
            return false;
        }
        if (c.Values->Count() < pos) {
          c.Attr.EmptyCnt += pos - c.Values->Count();
          c.Values->Resize(pos);
        }
        if (CanUndo() && History->Recording())
          Journal(PutCommand(ID, Col, text()) + QLatin1Char('\t') + IntToHex(Sub, 8));
        StoreCell(Col, c, ID, pos, val, Sub);
        if (Col == FGrCol)
          RegroupRow(ID, text());
      }
      if (c.Attr.PutCallback) c.Attr.PutCallback(this, LineName(c.Line), ID, text());
      if (OnChange) OnChange(this, ChangedIdText(ID));
      return true;);
}

bool TMemTable::PutNew(int Col, qint64 ID, QStringView Text) {
  const int pos = Col >= 1 && Col <= ColCount() ? IndexOf(ID) : -1;
  return pos >= 0 && PutNewAt(Col, ID, pos, Text);
}

bool TMemTable::PutNewAt(int Col, qint64 ID, int Pos, QStringView Text) {
  TColumn &c = *FColumns[size_t(Col - 1)];
  const TColAttr &a = c.Attr;
  if (!c.Values || c.Values->Count() > Pos || a.PutCallback || a.PKTable || a.ObjRef || Col == FGrCol || OnChange ||
      (CanUndo() && !IsFresh(Pos)))
    return false;
  bool several = false;
  const QStringView val = CellText(Text, several);
  // A number column takes the numbers Put reads alike for its check and
  // range; any other value of one goes through Put for its outcome.
  QVarLengthArray<double, 4> read;
  if (a.Real || a.Whole ? !ReadPlainNumbers(val, a.Real, read) : a.Numeric)
    return false;
  if (several)
    c.Attr.MultyRow = true;
  if (!read.isEmpty())
    WidenRange(c, read, Pos, 0);
  if (CanUndo() && History->Recording())
    Journal(PutCommand(ID, Col, val.toString()) + QLatin1Char('\t') + IntToHex(0, 8));
  c.Attr.EmptyCnt += Pos - c.Values->Count() + int(val.isEmpty());
  if (c.Values->Count() < Pos)
    c.Values->Resize(Pos);
  c.Values->Append(val);
  return true;
}

void TMemTable::CheckPutLines(int Col, TColumn &C, QStringView Val) {
  const bool isInt = C.Attr.Whole;
  const bool isReal = C.Attr.Real;
  const bool isObj = C.Attr.ObjRef;
  TMemTable *pk = C.Attr.PKTable ? TableOf(C.Attr.PKTable) : nullptr;
  if ((!isInt && !isReal && !isObj && !pk) || Val.isEmpty())
    return;
  const bool single = !HasBreak(Val); // the common case, read without copies
  const QList<QStringView> lines = single ? QList<QStringView>() : Split(Val);
  for (qsizetype n = 0; n < (single ? 1 : lines.size()); ++n) {
    const QStringView view = single ? QStringView(Val) : lines[n];
    if (view.isEmpty())
      continue;
    // Read in place; a line that fails is copied only for its message.
    qint32 whole = 0;
    if (isInt && !TryStrToInt(view, whole))
      StrToInt(view.toString());
    if (isReal) {
      double v = 0;
      if (!TryStrToFloat(view, v))
        throw ERvError(QStringLiteral("Попытка присвоить \"%1\" вещественному столбцу \"%2\"")
                           .arg(view.toString(), ColCapt(Col)));
    }
    if (isObj && view.size() == ObjRefLength && GetLayerSem && Translated) {
      const QString line = view.toString();
      qint64 layer = 0, id = 0;
      TMemTable *table = nullptr;
      if (TryHexToInt64(line.left(16).trimmed(), layer) && TryHexToInt64(line.mid(16).trimmed(), id))
        table = GetLayerSem(layer);
      if (!table || table->IndexOf(id) < 0)
        throw ERvError(QStringLiteral("Нарушение ссылки между таблицами (Put)"));
    }
    qint64 key = 0;
    if (pk && !TryStrToInt64(view, key))
      key = StrToInt64(view.toString());
    if (pk && pk->IndexOf(key) < 0)
      throw ERvError(QStringLiteral("Нарушение связи между таблицами (Put)"));
  }
}

bool TMemTable::UpdateRange(TColumn &C, QStringView Val, int Pos, int Sub) {
  const QStringView trimmed = Val.trimmed();
  QVarLengthArray<double, 4> read;
  if (!trimmed.isEmpty() && trimmed.compare(QLatin1String("NAN"), Qt::CaseInsensitive) != 0) {
    double v = 0;
    if (!HasBreak(Val)) {
      if (!TryStrToFloat(trimmed, v))
        return false;
      read.append(v);
    } else {
      for (QStringView line : Split(Val)) {
        if (line.isEmpty())
          continue;
        if (!TryStrToFloat(line.trimmed(), v))
          return false;
        read.append(v);
      }
    }
  }
  WidenRange(C, read, Pos, Sub);
  return true;
}

void TMemTable::WidenRange(TColumn &C, const QVarLengthArray<double, 4> &Read, int Pos, int Sub) {
  TColAttr &a = C.Attr;
  // Overwriting a value at either end of the range may shrink it.
  if (Sub == 0 && Pos < C.Values->Count() && !C.Values->IsEmptyAt(Pos)) {
    const QString old = C.Values->Get(Pos);
    for (QStringView line : Split(old)) {
      double f = 0;
      if (line.isEmpty() || !TryStrToFloat(line.trimmed(), f))
        continue;
      if (f <= a.MinValue + 1e-8 || f >= a.MaxValue - 1e-8) {
        a.NeedRecalc = true;
        break;
      }
    }
  }
  for (double v : Read) {
    if (std::isnan(a.MinValue) || v < a.MinValue)
      a.MinValue = v;
    if (std::isnan(a.MaxValue) || v > a.MaxValue)
      a.MaxValue = v;
  }
}

void TMemTable::StoreCell(int Col, TColumn &C, qint64 ID, int Pos, QStringView Val, int Sub) {
  TTextColumn &values = *C.Values;
  // A fresh row goes with all its cells when its creation is undone. A cell
  // that comes to refer to another row is recorded all the same: its undo
  // clears the reference before the row it names is taken away.
  const bool record =
      CanUndo() && (!IsFresh(Pos) || ((C.Attr.PKTable != 0 || C.Attr.ObjRef) && !Val.isEmpty()));
  if (Pos == values.Count()) {
    if (record)
      PushUndo(PutCommand(ID, Col, QString()));
    QStringView text = Val;
    QString joined;
    if (Sub >= 2) {
      QStringList lines;
      for (QStringView l : Split(Val))
        lines.append(l.toString());
      while (lines.size() < Sub)
        lines.prepend(QString());
      joined = Joined(lines);
      text = joined;
    }
    values.Append(text);
    if (text.isEmpty())
      ++C.Attr.EmptyCnt;
    return;
  }
  const QString old = values.Get(Pos);
  if (Val != old && record)
    PushUndo(PutCommand(ID, Col, old));
  QStringView text = Val;
  QString joined;
  if (Sub > 0) {
    QStringList lines;
    for (QStringView l : Split(old))
      lines.append(l.toString());
    while (lines.size() < Sub)
      lines.append(QString());
    lines[Sub - 1] = Val.toString();
    joined = lines.size() == 1 ? lines[0] : Joined(lines);
    text = joined;
  }
  values.Set(Pos, text);
  C.Attr.EmptyCnt += int(text.isEmpty()) - int(old.isEmpty());
}

bool TMemTable::AddStr(int Col, const QString &Val) {
  return RV_GUARD(
      const TColumn &c = ColumnOrFail(Col);
      const int pos = c.Values ? c.Values->Count() : Count();
      if (pos == Count()) Add(NextID());
      return Put(Col, GetKey(pos), Val, 0););
}

void TMemTable::FillColumn(int Col, int From, const std::vector<QStringView> &Texts) {
  RV_GUARD(
      TColumn &c = ColumnOrFail(Col);
      if (From < 0 || qint64(From) + qint64(Texts.size()) > Count())
        RV_ASSERT_FAIL(QStringLiteral("Указанный идентификатор не найден"));
      const TColAttr &a = c.Attr;
      bool plain = c.Values && c.Values->Count() <= From && !CanUndo() && !a.PutCallback && !a.PKTable &&
                   !a.Numeric && !a.Whole && !a.Real && !a.ObjRef && Col != FGrCol && !OnChange;
      for (size_t i = 0; plain && i < Texts.size(); ++i)
        plain = !HasBreak(Texts[i]);
      if (!plain) {
        for (size_t i = 0; i < Texts.size(); ++i)
          Put(Col, GetKey(From + int(i)), Texts[i].toString(), 0);
        return;
      }
      if (Texts.empty()) return;
      c.Attr.EmptyCnt += From - c.Values->Count(); // the rows before stay without text
      c.Values->Resize(From);
      for (QStringView text : Texts) {
        c.Values->AppendUnbroken(text);
        c.Attr.EmptyCnt += int(text.isEmpty());
      });
}

int TMemTable::DelRow(qint64 ID, int StartCol, int FinalCol, bool WithCheckFK) {
  return RV_GUARD(
      if (WithCheckFK) {
        const QString violation = CheckFK(ID, nullptr);
        if (!violation.isEmpty())
          throw ERvError(violation);
      }
      const int p = RowPosOrFail(ID);
      IRowOwner *owner = dynamic_cast<IRowOwner *>(FParent);
      if (owner && !owner->FollowsRowsOf(this)) owner = nullptr;
      if (owner) {
        const QString refused = owner->RowLeaving(ID, p);
        if (!refused.isEmpty())
          throw ERvError(refused);
      }
      if (StartCol < 0) StartCol = 0;
      if (FinalCol < 0) FinalCol = ColCount() - 1;
      // Column indexes are 32-bit cells: a table without columns writes its
      // last index -1 as FFFFFFFF.
      if (CanUndo())
        Journal(QStringLiteral("DelRow\t%1\t%2\t%3\t%4")
                    .arg(IntToHex16(ID), IntToHex(quint32(StartCol), 8), IntToHex(quint32(FinalCol), 8),
                         WithCheckFK ? QStringLiteral("01") : QStringLiteral("00")));
      // Every column moves its values with the ids, whatever the range, so that
      // position i of every column stays the row at position i.
      const int rows = Count();
      for (int i = 0; i < ColCount(); ++i) {
        TColumn &c = *FColumns[size_t(i)];
        if (!c.Values || p >= c.Values->Count())
          continue;
        TTextColumn &values = *c.Values;
        if (CanUndo())
          PushUndo(PutCommand(ID, i + 1, values.Get(p)));
        const bool wasEmpty = values.IsEmptyAt(p);
        if (!FastRemove()) {
          values.Delete(p);
          c.Attr.EmptyCnt -= int(wasEmpty);
        } else if (values.Count() < rows) {
          // The last row, which takes this position, has no text here.
          values.Set(p, QString());
          c.Attr.EmptyCnt += 1 - int(wasEmpty);
        } else {
          values.MoveLastTo(p);
          c.Attr.EmptyCnt -= int(wasEmpty);
        }
      }
      Del(ID);
      if (owner) owner->RowLeft(p, FastRemove() ? Count() : -1);
      return p;);
}

bool TMemTable::Find(int Col, const QString &Value, qint64 &ID) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "Find");
      const int pos = c.Values ? c.Values->IndexOf(Value) : -1;
      ID = pos < 0 ? -1 : GetKey(pos);
      return pos >= 0;);
}

int TMemTable::FindAll(int Col, const QString &Value, TIntList *L) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "FindAll");
      if (!c.Values) return 0;
      const std::vector<int> found = c.Values->IndexAll(Value);
      if (L) {
        L->Clear();
        for (int pos : found)
          L->Add(GetKey(pos), 0);
      }
      return int(found.size()););
}

// ---------------------------------------------------------------- types

bool TMemTable::IsNum(int Col) { return RV_GUARD(return IsNumericType(Column(Col, "IsNum").Attr.FldType);); }

int TMemTable::SetType(int Col, const QString &T) {
  return RV_GUARD(
      TColAttr &a = Column(Col, "SetNum").Attr;
      const QString type = T.toUpper();
      if (a.FldType == type) return -1;
      if (!IsNumericType(type)) {
        a.SetFldType(type);
        return -1;
      }
      int bad = RecalcRange(Col, type);
      if (bad == -1) a.SetFldType(type);
      return bad;);
}

int TMemTable::RecalcRange(int Col, const QString &T) {
  TColumn &c = *FColumns[size_t(Col - 1)];
  TColAttr &a = c.Attr;
  a.MinValue = a.MaxValue = NaN;
  if (!IsEmpty(Col)) {
    const bool asInt = T == QLatin1String("N");
    const int n = c.Values->Count();
    for (int i = 0; i < n; ++i) {
      QString text = Get(Col, GetKey(i), -1);
      text.remove(QChar(0x00A0));
      for (QStringView view : SplitCRLF(text)) {
        const QString line = view.trimmed().toString();
        if (line.isEmpty())
          continue;
        double v = 0;
        qint32 iv = 0;
        if (asInt ? !TryStrToInt(line, iv) : !TryStrToFloat(line, v))
          return i;
        if (asInt)
          v = iv;
        if (std::isnan(a.MinValue) || v < a.MinValue)
          a.MinValue = v;
        if (std::isnan(a.MaxValue) || v > a.MaxValue)
          a.MaxValue = v;
      }
    }
  }
  a.NeedRecalc = false;
  return -1;
}

double TMemTable::MinValue(int Col) {
  return RV_GUARD(
      TColAttr &a = Column(Col, "MinValue").Attr;
      if (a.NeedRecalc) RecalcRange(Col, QStringLiteral("F"));
      return a.MinValue;);
}

double TMemTable::MaxValue(int Col) {
  return RV_GUARD(
      TColAttr &a = Column(Col, "MaxValue").Attr;
      if (a.NeedRecalc) RecalcRange(Col, QStringLiteral("F"));
      return a.MaxValue;);
}

bool TMemTable::IsEmpty(int Col) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "IsEmpty");
      if (!c.Values) return true;
      for (int i = 0; i < c.Values->Count(); ++i)
        if (!c.Values->IsEmptyAt(i))
          return false;
      return true;);
}

QString TMemTable::NumColList(bool AllowGroup) {
  QString r;
  for (const auto &c : FColumns)
    if (IsNumericType(c->Attr.FldType) && (AllowGroup || c->Attr.Group.isEmpty()))
      r += c->Line + QLatin1Char('\r');
  return r;
}

int TMemTable::MaxLength(int Col) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "MaxLength");
      int longest = 0;
      if (c.Values) {
        for (int i = 0; i < c.Values->Count(); ++i)
          longest = std::max(longest, int(c.Values->View(i).size()));
      } else if (c.Attr.GetCallback) {
        const QString name = LineName(c.Line);
        for (int i = 0; i < Count(); ++i)
          longest = std::max(longest, int(c.Attr.GetCallback(this, name, GetKey(i), -1).size()));
      }
      return longest;);
}

void TMemTable::SetPutMethod(int Col, const QString &M) {
  RV_GUARD(
      TColAttr &a = Column(Col, "SetPutMethod").Attr;
      a.PutMethod = M;
      a.PutCallback = Putters().Find(M););
}

int TMemTable::SubCnt(int Col, qint64 ID) {
  return RV_GUARD(Column(Col, "SubCnt"); return int(SplitCRLF(Get(Col, ID, -1)).size()););
}

QString TMemTable::GetSub(int Col, qint64 ID, int Sub) {
  return RV_GUARD(
      QString text = Get(Col, ID, -1);
      if (Sub == 0) return text;
      const QList<QStringView> lines = Split(text);
      return Sub > 0 && Sub <= lines.size() ? lines[Sub - 1].toString() : QString(););
}

bool TMemTable::IsSubCell(int Col, qint64 ID) {
  return RV_GUARD(Column(Col, "IsSubCell"); return Get(Col, ID, -1).contains(QLatin1Char('\r')););
}

int TMemTable::MaxSubCnt(qint64 ID) {
  return RV_GUARD(
      int most = 0;
      for (int col = 1; col <= ColCount(); ++col)
        most = std::max(most, int(Split(Get(col, ID, -1)).size()));
      return most;);
}

int TMemTable::SubFind(int Col, qint64 ID, const QString &Str) {
  return RV_GUARD(
      Column(Col, "SubFind");
      const QString text = Get(Col, ID, -1);
      const QList<QStringView> lines = Split(text);
      for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].compare(Str, Qt::CaseInsensitive) == 0)
          return int(i) + 1;
      return 0;);
}

bool TMemTable::DelSub(int Col, qint64 ID, int Sub) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "DelSub");
      if (Sub <= 0 || !c.Values) return false;
      const int pos = IndexOf(ID);
      if (pos < 0)
        RV_ASSERT_FAIL(QStringLiteral("Указанный идентификатор не найден (%1)").arg(ID));
      const QString text = CellOrEmpty(c, pos);
      QList<QStringView> lines = Split(text);
      if (lines.size() < Sub) return false;
      lines.removeAt(Sub - 1);
      return Put(Col, ID, Joined(lines), 0););
}

// ---------------------------------------------------------------- links

void TMemTable::RemoveLink(std::vector<TLink> &List, const QString &ColName, const TMemTable *Table) {
  const quint64 handle = Table->Handle();
  for (auto it = List.begin(); it != List.end(); ++it)
    if (it->Table == handle && it->ColName == ColName) {
      List.erase(it);
      return;
    }
}

bool TMemTable::HasLink(const std::vector<TLink> &List, const QString &ColName, const TMemTable *Table) {
  const quint64 handle = Table->Handle();
  for (const TLink &link : List)
    if (link.Table == handle && link.ColName == ColName)
      return true;
  return false;
}

QString TMemTable::SetPK(int Col, const QString &PKTable, const QString &PKField) {
  return RV_GUARD(
      TColAttr &a = Column(Col, "SetNum").Attr;
      if (a.FldType != QLatin1String("N")) return QStringLiteral("Тип FK-поля должен быть целочисленным");
      a.PKTableName = PKTable;
      a.PKFieldName = PKField;
      return QString(););
}

QString TMemTable::PKTableName(int Col) { return RV_GUARD(return Column(Col, "SetNum").Attr.PKTableName;); }

QString TMemTable::PKTableField(int Col) { return RV_GUARD(return Column(Col, "SetNum").Attr.PKFieldName;); }

TMemTable *TMemTable::PKTable(int Col) { return RV_GUARD(return TableOf(Column(Col, "PKTable").Attr.PKTable);); }

bool TMemTable::AddPK(int Col, TMemTable *PKTable) {
  return RV_GUARD(
      TColumn &c = Column(Col, "AddPK");
      RV_ASSERT(PKTable, QStringLiteral("Связываемая таблица не задана"));
      if (c.Attr.FldType == QLatin1String("OBJ"))
        RV_ASSERT_FAIL(QStringLiteral("Для типа OBJ должен использоваться AddRef"));
      const QString name = LineName(c.Line);
      if (HasLink(PKTable->FKList, name, this)) return false;
      if (c.Values) {
        QSet<QString> seen; // each line once, letter case ignored
        for (int i = 0; i < c.Values->Count(); ++i)
          for (QStringView line : Split(c.Values->View(i))) {
            const QString text = line.toString();
            if (text.isEmpty() || seen.contains(text.toUpper()))
              continue;
            seen.insert(text.toUpper());
            if (PKTable->IndexOf(StrToInt64(text)) < 0)
              return false;
          }
      }
      c.Attr.PKTable = PKTable->Handle();
      PKTable->FKList.push_back({name, Handle()});
      return true;);
}

bool TMemTable::AddRef(int Col, TMemTable *PKTable) {
  return RV_GUARD(
      TColumn &c = Column(Col, "AddRef");
      RV_ASSERT(PKTable, QStringLiteral("Связываемая таблица не задана"));
      if (c.Attr.FldType != QLatin1String("OBJ"))
        RV_ASSERT_FAIL(QStringLiteral("AddRef используется только для типа OBJ"));
      const QString name = LineName(c.Line);
      if (HasLink(PKTable->RefList, name, this)) return false;
      PKTable->RefList.push_back({name, Handle()});
      FRefTargets.push_back({name, PKTable->Handle()});
      return true;);
}

bool TMemTable::DelPK(int Col) {
  return RV_GUARD(
      TColumn &c = Column(Col, "DelPK");
      TMemTable *pk = TableOf(c.Attr.PKTable);
      const QString name = LineName(c.Line);
      if (!pk || !HasLink(pk->FKList, name, this)) return false;
      RemoveLink(pk->FKList, name, this);
      c.Attr.PKTable = 0;
      return true;);
}

void TMemTable::RemoveFK(TMemTable *Table, const QString &ColName) {
  RV_GUARD(if (Table) RemoveLink(FKList, ColName, Table););
}

void TMemTable::RemoveRelations() {
  FKList.clear();
  for (auto &c : FColumns)
    c->Attr.PKTable = 0;
}

bool TMemTable::ColumnHolds(int Col, const QString &Line) {
  // Whole values through the value index; single lines of multi-line values
  // by a scan, needed only while the column holds such values.
  const TColumn &c = *FColumns[size_t(Col - 1)];
  if (!c.Values)
    return false;
  if (c.Values->IndexOf(Line) >= 0)
    return true;
  if (c.Values->BreakCount() == 0)
    return false;
  for (int i = 0; i < c.Values->Count(); ++i) {
    const QStringView text = c.Values->View(i);
    if (!HasBreak(text))
      continue;
    for (QStringView l : Split(text))
      if (l.compare(Line, Qt::CaseInsensitive) == 0)
        return true;
  }
  return false;
}

QString TMemTable::FirstReferrer(const std::vector<TLink> &List, const QString &Line, bool ObjectColumns) {
  for (const TLink &link : List) {
    TMemTable *t = TableOf(link.Table);
    if (!t)
      continue; // that table is gone
    const int col = t->FindColumn(link.ColName);
    if (col == 0)
      return QStringLiteral("Ошибка поиска столбца при проверке связанных таблиц");
    const bool eligible = !ObjectColumns || t->FColumns[size_t(col - 1)]->Attr.FldType == QLatin1String("OBJ");
    if (eligible && t->ColumnHolds(col, Line))
      return QStringLiteral("Нарушение связи с таблицей ") + t->Name;
  }
  return QString();
}

QString TMemTable::CheckFK(qint64 ID, const TObject *Obj_) {
  return RV_GUARD(
      QString violation = FirstReferrer(FKList, QString::number(ID), false);
      if (violation.isEmpty() && Obj_)
        violation = FirstReferrer(RefList, IntToHex16(qint64(Obj_->Handle())) + IntToHex16(ID), true);
      return violation;);
}

void TMemTable::GetFKObjList(qint64 ID, const TObject *Layer, TIntList &List) {
  RV_GUARD(
      RV_ASSERT(Layer, QStringLiteral("Слой не задан"));
      const QString ref = IntToHex16(qint64(Layer->Handle())) + IntToHex16(ID);
      for (const TLink &link : RefList) {
        TMemTable *t = TableOf(link.Table);
        if (!t)
          continue;
        const int col = t->FindColumn(link.ColName);
        if (col == 0)
          continue;
        const TColumn &c = *t->FColumns[size_t(col - 1)];
        if (!c.Values || c.Attr.FldType != QLatin1String("OBJ"))
          continue;
        const int n = std::min(c.Values->Count(), t->Count());
        for (int i = 0; i < n; ++i) {
          const QStringView text = c.Values->View(i);
          bool match = false;
          if (text.size() == ObjRefLength) {
            match = text == ref;
          } else {
            for (QStringView l : Split(text))
              if (l.compare(ref, Qt::CaseInsensitive) == 0) {
                match = true;
                break;
              }
          }
          if (match)
            List.AddObj(t->GetKey(i), t->Parent());
        }
      });
}

// ---------------------------------------------------------------- undo words

QString TMemTable::Perform(const QString &Command, TIntList *AddrTranslation) {
  return RV_GUARD(
      const QStringList cells = Command.split(QLatin1Char('\t'));
      if (cells.size() < 2) return QString();
      const QString &word = cells[0];
      if (word == QLatin1String("AddCol")) {
        if (cells.size() == 3)
          RestoreColumn(UnescapeCell(cells[1]), BoundedHexCell(cells[2], MaxColumn, NoSuchColumn));
        return QString();
      }
      const qint64 id = HexToInt64(cells[1]);
      const int n = int(cells.size());
      if (n == 2 && word == QLatin1String("Del")) {
        DelRow(id, -1, -1, true);
      } else if (n == 2 && word == QLatin1String("Add")) {
        if (IndexOf(id) < 0) // the journal's word for a row the table added
          Add(id);
      } else if (n == 2 && word == QLatin1String("DelCol")) {
        DelCol(BoundedHexCell(cells[1], MaxColumn, NoSuchColumn));
      } else if (n == 3 && word == QLatin1String("New")) {
        if (IndexOf(id) < 0) {
          TIntList::Add(id, 0);
          SetMask(id, quint8(HexToInt64(cells[2]) & 0xFF));
          // Its inverse, so that redoing a row deletion removes the row again.
          if (CanUndo())
            PushUndo(QStringLiteral("Del\t") + IntToHex16(id));
        }
      } else if (n == 3 && word == QLatin1String("RemMask")) {
        RemMask(id, quint8(StrToInt(cells[2]) & 0xFF));
      } else if ((n == 4 || n == 5) && word == QLatin1String("Put")) {
        const int col = BoundedHexCell(cells[2], MaxColumn, NoSuchColumn);
        const int sub = n == 5 ? BoundedHexCell(cells[4], MaxSubLines, SubOutOfRange) : 0;
        QString val = UnescapeCell(cells[3]);
        // A replay hands over the layer handles of the run that wrote the line.
        if (AddrTranslation && col >= 1 && col <= ColCount() &&
            FColumns[size_t(col - 1)]->Attr.FldType == QLatin1String("OBJ"))
          val = TranslateRefs(val, *AddrTranslation);
        Put(col, id, val, sub);
      }
      return QString(););
}

void TMemTable::RestoreColumn(QString Definition, int Col) {
  // A journal may hand the definition over with its line breaks escaped.
  Definition.replace(ItemSep, QLatin1Char('\n'));
  const int at = std::clamp(Col, 1, ColCount() + 1);
  const int made = InsertColumn(at, Definition);
  if (made < 0)
    RV_ASSERT_FAIL(QStringLiteral("Столбец %1 уже существует").arg(ColName(-made)));
  if (CanUndo()) {
    Journal(QStringLiteral("AddCol\t") + EscapeCell(Definition) + QLatin1Char('\t') + IntToHex(at, 8));
    PushUndo(QStringLiteral("DelCol\t") + IntToHex(at, 8));
  }
}

// ---------------------------------------------------------------- private helpers

QString AttributeTablePrivate::WithIfEmpty(const QString &Text, const QString &IfEmpty) {
  if (Text.isEmpty())
    return IfEmpty;
  const QList<QStringView> lines = Split(Text);
  if (lines.size() == 1)
    return lines[0].isEmpty() ? IfEmpty : lines[0].toString();
  QString r;
  for (QStringView line : lines) {
    r += line.isEmpty() ? QStringView(IfEmpty) : line;
    r += QLatin1String("\r\n");
  }
  return r;
}

bool AttributeTablePrivate::StrToBool(const QString &S) {
  // A text that is no truth value answers each default with itself.
  const bool value = StrToBoolDefault(S, false);
  if (value == StrToBoolDefault(S, true))
    return value;
  throw ERvError(QStringLiteral("'%1' не является логическим значением").arg(S));
}
