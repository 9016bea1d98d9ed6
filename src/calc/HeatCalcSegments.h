#pragma once
// Plug-flow water segments of one pipe side of a heat run.
//
// A segment list holds (key = segment length in metres, value = temperature
// in degrees Celsius); item 0 lies at the pipe inlet, the last item at the
// outlet. Water carries 1 000 000 calories per cubic metre and kelvin; the
// wall stores W x 0.001 cubic metres of water equivalent per square metre of
// inner surface. Diameters are metres here. Intermediate values are 32-bit
// floats, as the results file keeps them.

class TFloatList;

namespace HeatSegments {

// Length-weighted mean temperature; the plain sum when the lengths add up to
// 0 (0 for an empty list); 0 for a missing list.
float MeanSegmentTemperature(const TFloatList *List);

// Heat lost through the wall during one step, in calories; cools every item.
// K: heat-loss coefficient (W/(m2*K)) x 0.2388458966275 x step seconds.
// D: inner diameter (m); W: wall capacity; Tamb: outdoor temperature (C).
float SegmentHeatLoss(TFloatList &List, float D, float K, float W, float Tamb);

// Both of the above in one pass over the items, as a report step needs
// them: answers the mean of the items as they were and puts into Loss the
// heat lost (cooling them) when Cool, else 0 with the items left alone.
float MeanTemperatureAndHeatLoss(TFloatList &List, bool Cool, float D, float K, float W, float Tamb, float &Loss);

// Mean temperature of the water that filled [A, B] before item 0 was
// inserted (positions from the start of item 1); 0 when nothing overlaps.
float SpanTemperature(const TFloatList &List, float A, float B);

// Exchange of the newly arrived water with the wall it now touches, then one
// merge of a short item behind the inlet item. Len: pipe length (m).
void CoolSegments(TFloatList &List, float Len, float D, float W);

// Pushes out at the outlet as much length as item 0 holds; answers the
// length-weighted mean temperature of what left.
float PipeOutletTemperature(TFloatList &List);

} // namespace HeatSegments
