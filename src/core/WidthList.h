#pragma once
// The width table of a vector layer ("value=width" lines) as the two columns
// its editor shows, and the signed drawing sizes of the layer setup: a
// magnitude with a "scale with the map" flag (positive: map metres, scaled;
// negative: fixed pixels or points).

#include <QString>

class TStringList;

// Values and Widths receive the names and the values of the lines.
void WidthListToColumns(const TStringList &Lines, TStringList &Values, TStringList &Widths);
// Lines emptied, then one "value=width" line per row up to the shorter
// column, an empty cell written as "0".
void WidthListFromColumns(TStringList &Lines, const TStringList &Values, const TStringList &Widths);

struct TSignedSize {
  int Magnitude = 0;
  bool Scaled = true; // the size was 0 or more
};
// A size text read as a number and taken to the nearest integer; an empty or
// unreadable text gives 0, scaled.
TSignedSize SplitSize(const QString &Text);
TSignedSize SplitSize(int Value);
// The size back: the magnitude, negative when not scaled.
int JoinSize(int Magnitude, bool Scaled);
