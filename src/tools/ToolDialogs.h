#pragma once
// The choice lists of the tools' parameter dialogs, as a dialog's List cell
// or list callback gives them: "name=caption" items, one a line, or in a List
// cell separated by U+001A.

#include <QString>

class TAlphaRender;

// The map model's layers in drawing order: full name=caption.
QString LayerChoices(const TAlphaRender &Render);
// Line breaks of a list turned into U+001A, for a List cell.
QString ListCell(const QString &Lines);
