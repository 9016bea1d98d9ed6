// Attribute table: links between tables, foreign keys of whole-number columns
// and the registrations of object-reference columns, and the checks that keep
// a referred row from going.

#include "core/AttributeTable.h"

#include "core/Errors.h"
#include "core/TextLines.h"
#include "core/AttributeTablePrivate.h"
#include "core/Numbers.h"
#include "core/TextColumn.h"

#include <QSet>

using namespace TextLines;
using namespace AttributeTablePrivate;

// Returns right after the erase, which invalidates the iterator. One removal is enough, as AddPK
// and AddRef refuse a second entry for the same table and column; a missing entry is passed over
// silently.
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

// Stores the names only and links nothing; AddPK makes the link. A refusal comes back as text, and
// an empty string means success.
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

// Every check comes before the first change, so false leaves both tables unlinked. It is the
// answer both for a link that already exists and for a value that is no row id in PKTable.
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
            // Empty lines refer to nothing. Repeats are skipped to save the conversion and lookup:
            // cells 5, 5 and 7 cost two lookups.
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

// Registers both ways: RefList of the target serves its row checks, and FRefTargets here lets
// DropColumn and RenameLinks reach that entry. One column may refer to several tables. Unlike
// AddPK, the values already present are not checked.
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

// Undoes AddPK on both sides but keeps PKTableName and PKFieldName, which SetPK set.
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

// Called on the referred table, with Table as the one that refers to it. Only the list here
// changes; the column's own Attr.PKTable keeps its handle.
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
  // Without line breaks each value is a single line, so the lookup above has settled the answer.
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

// An empty result means that no row refers to Line. A registered column that cannot be found also
// yields a text, so callers treat it like a violation and the row stays.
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

// Number columns hold the decimal id, object columns the layer handle and the id as 16 hex digits
// each: row 16 is sought as "16" and as the handle followed by 0000000000000010. With a null Obj_,
// as DelRow passes, object references are not checked.
QString TMemTable::CheckFK(qint64 ID, const TObject *Obj_) {
  return RV_GUARD(
      QString violation = FirstReferrer(FKList, QString::number(ID), false);
      if (violation.isEmpty() && Obj_)
        violation = FirstReferrer(RefList, IntToHex16(qint64(Obj_->Handle())) + IntToHex16(ID), true);
      return violation;);
}

// Adds to List without clearing it first, each entry being a referring row's id with the parent of
// its table. Tables that are gone and columns that cannot be found are skipped, where
// FirstReferrer reports the missing column.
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
        // Values past the last row have no id for GetKey to return.
        const int n = std::min(c.Values->Count(), t->Count());
        for (int i = 0; i < n; ++i) {
          const QStringView text = c.Values->View(i);
          bool match = false;
          // A value of exactly this length is compared whole, without splitting it into lines.
          if (text.size() == ObjRefLength) {
            match = text == ref;
          } else {
            for (QStringView l : Split(text))
              if (l.compare(ref, Qt::CaseInsensitive) == 0) {
                match = true;
                // One matching line is enough, so a row that names the object twice is added once.
                break;
              }
          }
          if (match)
            List.AddObj(t->GetKey(i), t->Parent());
        }
      });
}
