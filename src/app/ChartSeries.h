#pragma once
// What a chart tab draws, apart from its widgets: the series of a table of
// values (one per column after the first, against the first), the slices of a
// two-column pie, the axis ranges, the hint of the point nearest the mouse and
// the arithmetic of panning and wheel zoom.

#include "core/Colors.h"
#include "core/StringList.h"

#include <vector>

enum class TChartKind { Line, Point, Bar };

struct TChartPoint {
  double X = 0;         // position on the horizontal axis (seconds for time tables)
  double Y = 0;
  QString Label;        // may hold a CR: the hint shows only its first line
  bool HasColor = false;
  TColor Color = 0;     // 0x00BBGGRR, when HasColor
};

struct TChartSeries {
  QString Name, Title;  // column name and caption
  TChartKind Kind = TChartKind::Line;
  bool Pointer = true;  // point symbols shown
  bool DateTimeX = true;
  std::vector<TChartPoint> Points;
};

struct TAxisRange {
  double Min = 0, Max = 0;
};

struct TChartData {
  std::vector<TChartSeries> Series;
  bool AutoY = true;    // no value found: the axes keep their automatic range
  TAxisRange Y;
  bool DateAxis = false;  // AxisXType "Date": labels are dates
  QString XTitle;         // the first column's caption
  QString YTitle;         // AxisYTitle: what the values are, in what unit
};

// Reads table text (header of column tokens, TAB-separated rows) with its
// parameter lines (may be null). An unknown series kind raises
// "Ошибка создания графика"; a "C=" colour that is no number raises a message
// naming the row and the text.
TChartData BuildChartData(const TStringList &Table, const TStringList *Params);

struct TPieSlice {
  QString Label;
  double Value = 0;
};
// Needs exactly two columns ("Для построения диаграммы требуется два столбца");
// a value that is no number raises a message naming the row and the text.
std::vector<TPieSlice> BuildPieData(const TStringList &List);

// Hours (not taken modulo a day), ":" and two-digit minutes: 90000 -> "25:00".
QString FormatSecs(qint64 S);

// The point nearest (Mx, My) in axis units over all series, the first on ties;
// false when there is none or it lies 5 units or farther.
bool NearestPoint(const std::vector<TChartSeries> &Series, double Mx, double My, int &S, int &P);
// Title, label's first line, CR "X: ", CR "Y: ".
QString PointHint(const TChartSeries &Series, const TChartPoint &Point);

// The range moved by Pixels out of an axis LengthPixels long, so the content
// follows the mouse (pass −dx for the horizontal axis, dy for the vertical).
TAxisRange PanRange(TAxisRange R, double Pixels, double LengthPixels);
// A wheel notch: ×1.1 about the centre for a delta of zero or less, ×0.9 above.
TAxisRange WheelRange(TAxisRange R, int Delta);

// The colour of the series (or pie slice) Index of a chart: one palette for
// every chart, so that two series never share a colour below ten.
TColor ChartColor(int Index);
// Every how many labels at the rising positions Xs one is written on an axis
// of PixelsPerUnit, each label Width pixels wide at most: the least of 1, 2,
// 3, 4, 6, 8, 12, 24, 48, ... that leaves Gap pixels at least between the
// labels shown, so that none is cut.
int LabelStride(const std::vector<double> &Xs, double PixelsPerUnit, double Width, double Gap);
// Whether Count labels, the widest Widest pixels, are shown whole on an axis
// AxisWidth pixels long: the chart gives each label at most an even share of
// the axis, less its padding, and cuts a longer one to "...".
bool LabelsFitAxis(size_t Count, double Widest, double AxisWidth);
