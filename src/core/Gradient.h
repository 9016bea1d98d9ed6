#pragma once
// TGradient: a colour scale that turns a number into a colour.
//
// A list of stops (value, colour) with linear blending between neighbours, an
// optional step to which values are cut down (Discrete), and an option to
// colour the magnitude of a value (AbsValues). Project files and layer
// settings keep a scale as one line of hexadecimal text (ExportHex).

#include "core/Colors.h"

#include <QByteArray>

#include <vector>

class QPainter;
class QRect;
class TLgCanvas;

class TGradient {
public:
  bool AbsValues() const { return FAbsValues; }
  void SetAbsValues(bool Value) { FAbsValues = Value; }
  double Discrete() const { return FDiscrete; }
  void SetDiscrete(double Value) { FDiscrete = Value; }
  int TableSize() const { return int(FColorTable.size()); }

  // Empties the stops; the step and the magnitude option stay.
  void Clear() { FColorTable.clear(); }
  // Appends a stop above the last one; false (and no change) otherwise.
  bool Add(double Val, TBGR24 Color);
  bool GetTable(int Index, double &Val, TBGR24 &Color) const;
  // The colour of a value; without stops the value itself read as a colour
  // value. Not for NaN.
  TBGR24 AtPos(double Val) const;

  // Step (8 bytes), magnitude option (1 byte), then 11 bytes per stop: the
  // value and the colour's three bytes, all in upper-case hexadecimal.
  QByteArray ExportHex() const;
  // Reads that text back; a text too short for the step and option keeps the
  // old ones, digits after the last whole stop are ignored.
  void ImportHex(const QByteArray &S);

  // The scale as a bar over RectPtr's rows (or the whole drawing area when
  // null), the first stop's colour at the top ...
  void DrawVert(QPainter &Canvas, const QRect *RectPtr) const;
  void DrawVert(TLgCanvas &Canvas, const QRect *RectPtr) const;
  // ... or over its columns, the first stop's colour at the left.
  void DrawHoris(QPainter &Canvas, const QRect *RectPtr) const;

private:
#pragma pack(push, 1)
  struct TStop {
    double Val;
    TBGR24 Color;
  };
#pragma pack(pop)
  static_assert(sizeof(TStop) == 11);

  bool FAbsValues = false;
  double FDiscrete = 0;
  std::vector<TStop> FColorTable;

  // The colour at fraction T (0 first stop .. 1 last stop) of the value range.
  QColor BarColor(double T) const;
};
