// Attribute table: column types and the value range of a number column.

#include "core/AttributeTable.h"

#include "core/Errors.h"
#include "core/TextLines.h"
#include "core/AttributeTablePrivate.h"
#include "core/Numbers.h"
#include "core/TextColumn.h"

#include <cmath>

using namespace TextLines;
using namespace AttributeTablePrivate;

// Types are checked against the stored texts, and the same scan yields the smallest and largest
// number. SetType runs it before accepting a numeric type; MinValue and MaxValue repeat it only
// while NeedRecalc is set.
bool TMemTable::IsNum(int Col) { return RV_GUARD(return IsNumericType(Column(Col, "IsNum").Attr.FldType);); }

// Returns -1 when the type is accepted or unchanged, otherwise the position of the first row whose
// text doesn't parse, and the old type stays.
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
  // IsEmpty is also true for a calculated column, which keeps the null Values from being used
  // below.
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
        // Only N demands 32-bit integers; the other numeric types, TIME and DATE included, are
        // read as floating-point numbers.
        if (asInt ? !TryStrToInt(line, iv) : !TryStrToFloat(line, v))
          return i;
        if (asInt)
          v = iv;
        // NaN marks a bound not set yet; it needs its own test because comparing with NaN is
        // always false.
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

// NaN when the column holds no number. One scan refreshes both bounds.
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

// Counts UTF-16 units of the whole cell, line breaks included; a calculated column runs its getter
// for every row.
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
