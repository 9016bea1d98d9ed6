#pragma once
// Inside of the attribute table, shared by its source files only.

#include "core/Numbers.h"
#include "core/TextColumn.h"
#include "core/TextLines.h"
#include "core/AttributeTable.h"

#include <QString>

#include <algorithm>
#include <limits>
#include <memory>

// One descriptor per column.
struct TMemTable::TColAttr {
  quint64 PKTable = 0; // handle of the referenced table once linked
  QString PKTableName;
  QString PKFieldName;
  TGetVirtData GetCallback;
  TPutVirtData PutCallback;
  QString ReplaceNull;
  int EmptyCnt = 0; // empty texts stored
  bool NeedRecalc = false;
  double MinValue = std::numeric_limits<double>::quiet_NaN();
  double MaxValue = std::numeric_limits<double>::quiet_NaN();
  int MaxDec = 0;
  QString FldType = QStringLiteral("C"); // set through SetFldType only
  // What FldType says, read on every write: N, F, FLOAT, TIME or DATE in any
  // letter case; N, TIME or DATE exactly; F exactly; OBJ exactly.
  bool Numeric = false;
  bool Whole = false;
  bool Real = false;
  bool ObjRef = false;
  inline void SetFldType(const QString &Type);
  QString GetMethod;
  QString PutMethod;
  QString Group;
  QString IfEmpty;
  int Width = 0;
  bool MultyRow = false;
};

struct TMemTable::TColumn {
  QString Line;                        // name "=" caption
  std::unique_ptr<TTextColumn> Values; // null for a calculated column
  TColAttr Attr;
};

namespace AttributeTablePrivate {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr quint8 SelectedMask = TTag::kMaskSelected;
// An object reference: 16 hexadecimal digits of the layer, 16 of the id.
inline constexpr int ObjRefLength = 32;

// N, F, FLOAT, TIME and DATE in any letter case.
inline bool IsNumericType(const QString &Type) {
  for (const char *numeric : {"N", "F", "FLOAT", "TIME", "DATE"})
    if (Type.compare(QLatin1String(numeric), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

} // namespace AttributeTablePrivate

void TMemTable::TColAttr::SetFldType(const QString &Type) {
  FldType = Type;
  Numeric = AttributeTablePrivate::IsNumericType(Type);
  Whole = Type == QLatin1String("N") || Type == QLatin1String("TIME") || Type == QLatin1String("DATE");
  Real = Type == QLatin1String("F");
  ObjRef = Type == QLatin1String("OBJ");
}

namespace AttributeTablePrivate {

inline bool SameText(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// The undo entry and the core of the journal line of a write.
inline QString PutCommand(qint64 ID, int Col, const QString &Text) {
  // Built in place in one allocation: every recorded cell write makes one.
  const QString cell = TextLines::EscapeCell(Text);
  QString s(4 + 16 + 1 + 8 + 1 + cell.size(), Qt::Uninitialized);
  char16_t *p = reinterpret_cast<char16_t *>(s.data());
  const auto hex = [&p](quint64 V, int Digits) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    for (int k = Digits - 1; k >= 0; --k)
      *p++ = digits[(V >> (4 * k)) & 15];
  };
  for (char16_t c : u"Put\t")
    if (c)
      *p++ = c;
  hex(quint64(ID), 16);
  *p++ = u'\t';
  hex(quint64(Col), 8);
  *p++ = u'\t';
  std::copy(cell.utf16(), cell.utf16() + cell.size(), p);
  return s;
}

// A text with IfEmpty in place of itself when empty, or of each empty line.
QString WithIfEmpty(const QString &Text, const QString &IfEmpty);

// "True"/"False" in any letter case, or a number (0 false); anything else fails.
bool StrToBool(const QString &S);

// A line number of a cell beyond MaxSubLines: fails with the number.
[[noreturn]] void SubOutOfRange(qint64 Sub);

} // namespace AttributeTablePrivate
