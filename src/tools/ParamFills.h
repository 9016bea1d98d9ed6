#pragma once
// Calculation parameters derived from what the model already holds: missing
// pipe diameters from the neighbouring links, minor losses of pipes from the
// bends of their lines, efficiency curves of pumps from their head curves, the
// places where the pipe diameter changes, and no demand at junctions that
// closed pipes shut off.
// User-interface thread only.

class TAlphaRender;
class VGLayer;

// Fills every pipe of Model:Pipe whose Diameter is 0 or empty with the
// smallest positive diameter of the links tied to its two end nodes, pass
// after pass (values written in a pass are read in the next), inside the undo
// step "Заполнение диаметров". Answers the number written, or minus the
// number of pipes left without a diameter; 0 without the layer or column.
// Cancel keeps the passes that ended and answers the same way.
int FillDiameters(TAlphaRender &Render);

// Bend coefficient of a turn of M degrees (0 straight on, 180 turning back):
// 0 below 45, 0.25 .. 0.75 from 45 to 135 (0.5 at a right angle), 0 above
// 135, where the pipe is flagged instead.
double BendCoefficient(double M);

// Every pipe whose MinorLoss is empty gets the sum of the bend coefficients
// of its line's vertices (1 decimal) when it is not 0; pipes with a turn
// above 135° are selected. Tells "Изменено труб: " n "\r\nИз них с
// поворотами >135°: " m in an information box. Null or a layer without
// MinorLoss does nothing. The caller holds the undo step.
void FillMinorLosses(VGLayer *Pipes);

// After "Заменить кривую эффективности для ВСЕХ насосов?", gives every pump
// with a head curve the efficiency curve of its kind and largest flow Q
// ("Effic-" Q, or "Freq-" Q for a pump with speed or pressure control),
// shared by the pumps of the same kind and Q; undo step "Эффективность
// насосов". A Curve that is no integer or an X that is no number fails.
void FillPumpEfficiency(TAlphaRender &Render);

// A new layer "Места перехода диаметра" with a point at every junction
// between two pipes of different diameters (compared as numbers; a diameter
// that is no number fails), added to the model when there is one.
void FindDiameterChanges(TAlphaRender &Render);

// Junctions whose links all have the closed Status (the model's own code,
// TLinkStates; links of layers without Status
// do not count, a junction without counted links is shut off) lose a
// positive demand: Demand and Pattern emptied, the junction selected; undo
// step "Удаление закрытого потребления".
void RemoveClosedDemands(TAlphaRender &Render);
