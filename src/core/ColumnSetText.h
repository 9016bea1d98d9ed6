#pragma once
// The logic of the column-set grid editor: a small table given as parallel
// columns of texts (one string list per column, one line per row). Padding,
// the TAB-separated copy and paste text, the value checks by column type,
// the edit masks of time cells and the points of the preview chart.

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <vector>

class TStringList;

// Lengthens every shorter list with empty lines to the longest one; answers that length.
int PadColumns(const std::vector<TStringList *> &Columns);
// One line per row: the values of all columns joined by TAB, each line ended
// by CR LF; rows up to the longest column (missing values empty).
QString ColumnsText(const std::vector<const TStringList *> &Columns);
// The columns of pasted text, cells split at TAB and trimmed, as an
// attribute table reads it; false (Out untouched) when the text's column
// count (its widest line) is not ColCount.
bool ReadPastedColumns(const QString &Text, int ColCount, std::vector<QStringList> &Out);

enum class TCellCheck {
  Ok,
  Refused,  // a required value left empty: refused without a message
  NeedFloat, // "Требуется числовое значение"
  NeedInt,   // "Требуется целочисленное значение"
};
// Whether a value may be stored in a column of that type ("F" real, "N"
// whole number unless the column refers to a layer's objects; letter case ignored).
TCellCheck CheckCell(const QString &DataType, bool Required, bool HasLayer, const QString &Value);
// The message of a check, empty for none.
QString CheckMessage(TCellCheck Check);

// The edit mask of a cell in the program's mask notation: time of day with or
// without seconds for "TIME", none otherwise.
QString EditMaskFor(const QString &DataType, bool UseSeconds);
// A mask of the program's notation as a Qt input mask: "!" dropped, "9"
// (optional digit) and "0" (required digit) swapped, "/" the date separator
// ".", the save-literals flag
// dropped (Qt keeps separators in the text), the blank character kept.
QString QtInputMask(const QString &EditMask);

struct TChartColumn {
  const TStringList *Data = nullptr;
  QString DataType;
  bool HasLayer = false;
};
// Points of the preview: one "F" or "N" column gives its non-empty values
// against their positions; two or more, the second without a layer and both
// "F" or "N", give (first, second) for every row where both are filled;
// otherwise none. A value that is no number is left out: the cell check
// reports it when the user leaves the cell, and the preview must not fail
// on it a second time.
QList<QPointF> ColumnChartPoints(const std::vector<TChartColumn> &Columns);
// Points of an object's multi-line data text: (line index, value) for each
// line that reads as a number; a single line is doubled into a level line.
QList<QPointF> ObjectDataPoints(const QString &Text);
