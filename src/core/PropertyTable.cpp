/*
 * Keeps a dialog's parameters in an in-memory table and answers every cell as text by row
 * position. Init has to run first: it loads the table, looks up the column ids that the accessors
 * rely on, and builds the tree of rows. Access by name goes through RowOf to a position and from
 * there through Cell or SetValueAt, which both tolerate a row that does not exist. For list rows
 * the stored value is a key, and CellText turns it into the caption the user sees.
 */
#include "core/PropertyTable.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TreeModel.h"
#include "core/AttributeTable.h"

// SetText breaks lines at CR, so turning U+001A into CR lets one cell hold several lines: "1=a",
// U+001A, "2=b" becomes two choices.
TStringList ChoiceLines(const QString &Text) {
  QString S = Text;
  S.replace(QChar(0x1A), QLatin1Char('\r'));
  TStringList L;
  L.SetText(S);
  return L;
}

TPropTable::TPropTable() : MemTable(std::make_unique<TMemTable>(nullptr, false)) {}
TPropTable::~TPropTable() = default;

void TPropTable::Init(const TStringList &Struct, TSubTree &Root) {
  Root.SetCount(0);
  MemTable->Close();
  MemTable->LoadFromList(Struct, 0, 0);
  // ColID notes a missing column in the table's error list; a missing column
  // is an answer here, not an error.
  auto Find = [this](const char *Name) {
    const int C = MemTable->ColID(QString::fromLatin1(Name));
    MemTable->LastErr.clear();
    return C;
  };
  ColName = Find("Name");
  ColCapt = Find("Caption");
  ColLevel = Find("Level");
  ColType = Find("Type");
  ColList = Find("List");
  ColValue = Find("Value");
  // Value may be absent from Struct, but SetValueAt needs a real column to write to, so one is
  // added.
  if (ColValue == 0)
    ColValue = std::abs(MemTable->AddCol(QStringLiteral("Value")));
  // By now Root is emptied and the table replaced, so a caller that catches this does not get the
  // former state back.
  if (ColName == 0 || ColCapt == 0)
    throw ERvError(QStringLiteral("Не найдены обязательные столбцы"));
  const int N = RowCount();
  // Without levels the tree is flat, and each position equals its table row.
  if (ColLevel == 0) {
    Root.SetCount(N);
    for (int r = 0; r < N; ++r)
      Root.SetData(r, r);
    return;
  }
  // Each row steps at most one level down (heading the rows after it) or
  // one level up, however far its level moves.
  TSubTree *Cur = &Root;
  int Depth = 0;
  for (int r = 0; r < N; ++r) {
    qint32 L = 0;
    if (!TryStrToInt(Cell(ColLevel, r), L))
      L = 0;
    if (L < Depth && Cur->Parent()) {
      Cur = Cur->Parent();
      --Depth;
    }
    const int Pos = Cur->Count();
    Cur->SetCount(Pos + 1);
    Cur->SetData(Pos, r);
    // The row is placed before the descent, so a deeper level opens a branch under the row itself.
    // Levels 0, 1, 1, 0 put rows 0, 1 and 3 into Root and row 2 under row 1.
    if (L > Depth) {
      Cur = Cur->CreateSubTree(Pos);
      ++Depth;
    }
  }
}

int TPropTable::RowCount() const { return MemTable->Count(); }

qint64 TPropTable::IdOf(int Row) const { return MemTable->GetKey(Row); }

QString TPropTable::Cell(int Col, int Row) const {
  // Column id 0 means the column was not found. Answering "" here lets callers pass the -1 of
  // RowOf, or read an optional column, without checks of their own.
  if (Col == 0 || Row < 0 || Row >= RowCount())
    return QString();
  return MemTable->Get(Col, IdOf(Row), -1);
}

QString TPropTable::KeyName(int Row) const { return Cell(ColName, Row); }
QString TPropTable::Caption(int Row) const { return Cell(ColCapt, Row); }
QString TPropTable::Type(int Row) const { return Cell(ColType, Row).trimmed().toUpper(); }
QString TPropTable::ListCell(int Row) const { return Cell(ColList, Row); }
QString TPropTable::Value(int Row) const { return Cell(ColValue, Row); }

// A row outside the table is ignored, so SetValue with an unknown name changes nothing.
void TPropTable::SetValueAt(int Row, const QString &Val) {
  if (Row >= 0 && Row < RowCount())
    MemTable->Put(ColValue, IdOf(Row), Val, 0);
}

int TPropTable::RowOf(const QString &Name) const {
  for (int r = 0; r < RowCount(); ++r)
    if (KeyName(r).compare(Name, Qt::CaseInsensitive) == 0)
      return r;
  return -1;
}

QString TPropTable::GetValue(const QString &Name) const { return Value(RowOf(Name)); }

void TPropTable::SetValue(const QString &Name, const QString &Val) { SetValueAt(RowOf(Name), Val); }

void TPropTable::SetValues(const TStringList &List) {
  for (int i = 0; i < List.Count(); ++i)
    SetValue(List.Names(i), List.ValueFromIndex(i));
}

void TPropTable::GetValues(TStringList &List) const {
  List.Clear();
  for (int r = 0; r < RowCount(); ++r)
    List.Add(KeyName(r) + QLatin1Char('=') + Value(r));
}

QString TPropTable::GetResult() const {
  TStringList L;
  GetValues(L);
  return L.Text();
}

bool TPropTable::IsListRow(int Row) const {
  const QString T = Type(Row);
  return T == QLatin1String("L") || T == QLatin1String("LCB");
}

TStringList TPropTable::ShownChoices(int Row, const TListSource &Source) const {
  if (Type(Row) == QLatin1String("L") && Source)
    return ChoiceLines(Source(Row));
  return ChoiceLines(ListCell(Row));
}

// The precedence is the reverse of ShownChoices: the List cell wins and Source only fills in for
// an empty one. For an L row with both, the shown and the stored choices come from different
// texts.
TStringList TPropTable::StoreChoices(int Row, const TListSource &Source) const {
  const QString Cell = ListCell(Row);
  if (Cell.isEmpty() && Source)
    return ChoiceLines(Source(Row));
  return ChoiceLines(Cell);
}

QString TPropTable::CellText(int Row, int Col, bool Active, const TListSource &Source) const {
  if (Col == 0)
    return (Active ? QStringLiteral("> ") : QString()) + Caption(Row);
  const QString T = Type(Row);
  if (T == QLatin1String("RGB"))
    return QString();
  if (IsListRow(Row)) {
    // Answering before the choices are built spares a call to Source, and keeps an empty value
    // from matching a choice with an empty key, such as "=none".
    if (Value(Row).isEmpty())
      return QString();
    const TStringList Choices = ShownChoices(Row, Source);
    // With the choices "1=Red" and "2=Blue", a stored "2" shows "Blue".
    const int I = Choices.IndexOfName(Value(Row));
    return I >= 0 ? Choices.ValueFromIndex(I) : QString();
  }
  return Value(Row);
}
