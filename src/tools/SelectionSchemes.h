#pragma once
// Selection schemes: named selections of model objects, one row of
// Settings:SelList each, stored as one character per scheme in the column
// "Selected" of the thirteen model layers ("X": the object belongs to the
// scheme, "0": it does not; a text too short reads "0"). A scheme's character
// is its row's position in Settings:SelList plus 1, so deleting a scheme
// deletes that character everywhere and the later schemes move down with
// their rows.
//
// A row that is not in the list, a missing model layer or one without the
// column is skipped without a message. User-interface thread only.

#include <QtGlobal>

class TAlphaRender;
class VGLayer;

// Writes every object's current selection into the scheme of row ID (undo
// step "Сохранение выделения").
void SaveSelectionScheme(TAlphaRender &Render, VGLayer *Layer, qint64 ID);
// Selects exactly the objects of the scheme of row ID; the masks bypass the
// undo history, as any selection does.
void ApplySelectionScheme(TAlphaRender &Render, VGLayer *Layer, qint64 ID);
// Deletes the character of the scheme of row ID from every object, before
// the row itself goes (undo step "Удаление схемы выделения").
void DeleteSelectionScheme(TAlphaRender &Render, VGLayer *Layer, qint64 ID);
