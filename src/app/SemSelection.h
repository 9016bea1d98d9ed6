#pragma once
// The attribute-table editor's menu "Выделение", the space key and the
// clipboard exchange. Selection is the table's mask bit of each object, the
// same the map draws; it is not recorded for undo.

#include <QStringList>

class TSemViewCore;

namespace SemSelection {
void SelectAll(TSemViewCore &V);
void SelectNone(TSemViewCore &V);
void Invert(TSemViewCore &V);
void SelectEqual(TSemViewCore &V);
void SelectBefore(TSemViewCore &V);
void SelectAfter(TSemViewCore &V);
void SelectChosen(TSemViewCore &V);
void EqualBetweenColumns(TSemViewCore &V);
void Containing(TSemViewCore &V);
void SpaceKey(TSemViewCore &V);

// The header and the working rows' first lines ("Копировать").
void Copy(TSemViewCore &V);
// The copy button: the grid range when it covers more than one cell, else the
// selected rows; full display texts, no header.
void CopyButton(TSemViewCore &V);
QStringList CopyGridRect(TSemViewCore &V);
QStringList CopyGridSel(TSemViewCore &V);
// Writes the clipboard's TAB-separated lines from the current cell on.
void Paste(TSemViewCore &V);
} // namespace SemSelection
