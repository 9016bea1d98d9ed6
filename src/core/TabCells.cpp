/*
 * Finds cells of TAB-separated text by scanning from its start on every call, keeping no state
 * between calls.
 */
#include "core/TabCells.h"
#include "core/ProjectSeparators.h"

#include "core/Errors.h"
#include "core/TextReplace.h"

int VWTabStr::StrCellCnt(const QString &Str) { return static_cast<int>(Str.count(QLatin1Char('\t'))) + 1; }

QString VWTabStr::StrCell(const QString &Str, int Cell) {
  qsizetype start = 0;
  for (int i = 0; i < Cell; ++i) {
    const qsizetype tab = Str.indexOf(QLatin1Char('\t'), start);
    if (tab < 0)
      throw ERvError(QStringLiteral("Ячейка за границами табулированной строки"));
    start = tab + 1;
  }
  const qsizetype end = Str.indexOf(QLatin1Char('\t'), start);
  // The last cell has no closing TAB, so -1 takes the rest: in "a\tbc" cell 1 starts at 2 and
  // gives "bc".
  return Str.mid(start, end < 0 ? -1 : end - start);
}

QString VWTabStr::TextCell(const QString &Str, int Cell) {
  return ReplaceAll(StrCell(Str, Cell), QString(ItemSep), QStringLiteral("\n"));
}
