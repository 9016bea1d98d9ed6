#pragma once
// Zone series: sorted TFloatList items (moment in days, value), and the
// routines that compare a zone's course today with a previous day.

class TFloatList;

// Sum := Sum + Added on the union of their moments, each series interpolated
// where it lacks a moment (InterpSeries), so every device's share counts at
// every moment. Where either value is NaN the item keeps Sum's value.
void MergeSeries(TFloatList &Sum, const TFloatList &Added);
// The value on the line between the items around X; the first value when X is
// the first moment; NaN outside the series.
double InterpInside(const TFloatList &List, double X);
// Near the ends, the line through the two end items, for less than one step
// beyond them; NaN otherwise or with fewer than two items.
double ExtrapNear(const TFloatList &List, double X);
// InterpInside within the series, ExtrapNear outside it; NaN when empty.
double InterpSeries(double X, const TFloatList &List);
// Deviation of today's series A from B of Shift days earlier after a
// straight-line fit (Slope outside 0.5..1.5 taken as 1); NaN without pairs.
double CompareDays(const TFloatList &A, const TFloatList &B, int Shift, double &MeanA, double &MeanB, double &Slope);
// Mean of the values that are not NaN with moments From..To; NaN for none.
double AvgInRange(const TFloatList &List, double From, double To);
