#pragma once
// Cells of a TAB-separated command line, numbered from 0. Every Perform reads
// its command through these (History->StrCell(...) or VWTabStr::StrCell(...)).

#include <QString>

class VWTabStr {
public:
  // 1 + the number of TABs (an empty text has one cell).
  static int StrCellCnt(const QString &Str);
  // Text of cell Cell (cell 0 for any negative number); a cell past the end
  // raises ERvError "Ячейка за границами табулированной строки".
  static QString StrCell(const QString &Str, int Cell);
  // StrCell with every U+001A turned into a line feed.
  static QString TextCell(const QString &Str, int Cell);
};
