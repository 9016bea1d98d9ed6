#pragma once
// The measured series of one device as plain data: its points in moment
// order with their labels and shades, the copy text, and the point a mouse
// position hints.

#include <QPointF>
#include <QString>

#include <vector>

class TFloatList;

struct TScadaSeries {
  std::vector<double> X;         // moments (day numbers), ascending
  std::vector<double> Y;
  std::vector<char> Light;       // drawn lighter: the moment's whole day number is even
  std::vector<QString> Labels;   // "hh:mm", "yyyy.mm.dd hh:mm" at the first point of a day
  size_t Count() const { return X.size(); }
};

// The points of Values (key the moment, value the measured value); a NaN
// value or moment adds none.
TScadaSeries ScadaSeries(const TFloatList &Values);
// Colour ($00BBGGRR or RGB alike) lightened for the points of even days.
unsigned ScadaShade(unsigned Colour, bool Light);
// One line per point: moment and value in general form, a TAB between.
QString ScadaCopyText(const TScadaSeries &S);
// The point left of Mx (the last one whose X is not greater) when its Y lies
// less than Tol from My; -1 otherwise. X ascending, of Y's size.
int ScadaHintIndex(const std::vector<double> &X, const std::vector<double> &Y, double Mx, double My, double Tol);
// What a line through X, Y (X ascending) drawn over Columns pixel columns
// needs: every point when there are few per column, else per column its
// first, lowest, highest and last point in their order, which draws alike.
std::vector<QPointF> ScadaEnvelope(const std::vector<double> &X, const std::vector<double> &Y, int Columns);
// The point labels an axis can show side by side: Px the points' positions
// in pixels (ascending), a label of the first point of a day (one with the
// date) LongWidth pixels wide, any other ShortWidth, and at least Gap pixels
// between two labels. Taken from the left; a dated label that would overlap
// time-only labels before it displaces them, so every day that has room
// shows its date. The indices of the labels kept, ascending.
std::vector<size_t> ScadaLabelPicks(const std::vector<double> &Px, const TScadaSeries &S, double ShortWidth,
                                    double LongWidth, double Gap);
// The labels of ScadaLabelPicks thinned further until the axis, AxisWidth
// pixels long, shows each of them whole (LabelsFitAxis): time-only labels are
// then spaced as widely as they must, dated ones keeping their place.
std::vector<size_t> ScadaAxisLabels(const std::vector<double> &Px, const TScadaSeries &S, double ShortWidth,
                                    double LongWidth, double Gap, double AxisWidth);
// The hint of a point: its date and time, a line break, the value with two decimals.
QString ScadaHintText(double Moment, double Value);
