#pragma once
// The attribute-table editor's menu "Строки": one column's values replaced,
// multiplied, increased, rounded, summed, substring-replaced, joined with other
// columns, filled and cleaned over the working rows (the selected rows, or all
// when none is selected), each command one undo step.

#include <QList>
#include <QString>

class TSemViewCore;

namespace SemValues {
// Table row positions a command works on: the selected rows when any is
// selected, else all, in table order.
QList<int> WorkingRows(TSemViewCore &V);
void ReplaceSelected(TSemViewCore &V);
void Multiply(TSemViewCore &V);
void Add(TSemViewCore &V);
void Round(TSemViewCore &V);
void Sum(TSemViewCore &V);
// Whether the substring replacement is offered (a text column is current).
bool CheckStrType(TSemViewCore &V);
void ReplaceSubstring(TSemViewCore &V);
void JoinColumns(TSemViewCore &V);
void FillFromPrevious(TSemViewCore &V);
void FillWithNumbers(TSemViewCore &V);
void RemoveSpaces(TSemViewCore &V);
void EraseSelectedRows(TSemViewCore &V);
} // namespace SemValues
