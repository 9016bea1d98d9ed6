#pragma once
// The logic of the colour-scale dialog: a scale shown as rows of texts
// (value with two decimals, colour "$BBGGRR"), the scale rebuilt from such
// rows, the two presets, and the two fills of the stop values from a table
// column (equal steps, equal numbers of objects per class).

#include "core/Gradient.h"

#include <QList>
#include <QString>

class TFloatList;
class TMemTable;

struct TGradRow {
  QString Value;
  QString Color;
  bool operator==(const TGradRow &) const = default;
};

// One row per stop, in table order: the value in fixed notation with two
// decimals, the colour as "$" and six hexadecimal digits.
QList<TGradRow> GradientRows(const TGradient &Gradient);
// Clears the stops and adds one per row whose value reads as a real number
// and whose colour as a whole number (decimal or "$" hexadecimal); a value not
// above the previous stop is left out. Discrete becomes the step text's
// number, 0 when it is none.
void GradientFromRows(TGradient &Gradient, const QList<TGradRow> &Rows, const QString &Discrete);
// The rows of a preset: "Радуга" (7 stops) or "Отслеживание 9 точек" (18
// stops); empty for any other name.
QList<TGradRow> PresetRows(const QString &Preset);

// The non-empty values of a column in row order, as magnitudes with
// AbsValues, sorted. A value that is no number raises ERvError naming it,
// the column and the object.
void ReadColumnValues(TMemTable &Sem, int Col, bool AbsValues, TFloatList &Values);
// Stop values of RowCount classes over sorted Values: equal steps (EqualStep)
// or equal counts, in the shortest number form. Raises ERvError with
// "Слишком мало строк для заполнения", "Список значений слишком мал" or
// "Диапазон значений равен нулю".
QStringList FillStops(const TFloatList &Values, int RowCount, bool EqualStep);
