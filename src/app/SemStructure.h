#pragma once
// The attribute-table editor's menu "Структура": columns added empty, as the
// largest or smallest number of the current column, or as coordinates; a
// column's type changed, its numbers cleaned, the column deleted. Each runs
// through the window's error path.

class TSemViewCore;

namespace SemStructure {
void AddEmptyColumn(TSemViewCore &V);
void AddMaximum(TSemViewCore &V);
void AddMinimum(TSemViewCore &V);
void AddCoordinates(TSemViewCore &V);
void ChangeType(TSemViewCore &V);
void CleanNumbers(TSemViewCore &V);
void DeleteColumn(TSemViewCore &V);
} // namespace SemStructure
