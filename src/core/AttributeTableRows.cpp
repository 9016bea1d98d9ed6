// Attribute table: cells read by row position, for writers that walk every
// row and would otherwise look each row up by its id for every column.

#include "core/AttributeTablePrivate.h"

bool TMemTable::StoredView(int Col, int Pos, QStringView &Text) const {
  if (Col < 1 || Col > ColCount() || Pos < 0 || Pos >= Count())
    return false;
  const TColumn &c = *FColumns[size_t(Col - 1)];
  if (!c.Values || c.Attr.GetCallback || !c.Attr.IfEmpty.isEmpty())
    return false;
  Text = StoredView(Col, Pos);
  return true;
}

bool TMemTable::PutLast(int Col, qint64 ID, QStringView Text) {
  const int pos = Count() - 1;
  if (Col < 1 || Col > ColCount() || pos < 0 || GetKey(pos) != ID || CanUndo() || TextLines::HasBreak(Text))
    return false;
  const TColAttr &a = FColumns[size_t(Col - 1)]->Attr;
  return !a.Numeric && PutNewAt(Col, ID, pos, Text);
}
