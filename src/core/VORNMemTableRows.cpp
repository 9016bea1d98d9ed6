// Attribute table: cells read by row position, for writers that walk every
// row and would otherwise look each row up by its id for every column.

#include "core/MemTablePrivate.h"

bool TMemTable::StoredView(int Col, int Pos, QStringView &Text) const {
  if (Col < 1 || Col > ColCount() || Pos < 0 || Pos >= Count())
    return false;
  const TColumn &c = *FColumns[size_t(Col - 1)];
  if (!c.Values || c.Attr.GetCallback || !c.Attr.IfEmpty.isEmpty())
    return false;
  Text = StoredView(Col, Pos);
  return true;
}
