#pragma once
// Tools that edit or examine one layer of the open model: the current layer
// (the one chosen on the map or in the layer tree) or Model:Pipe. Each asks
// its own parameters through the parameter dialog and reports in message
// boxes or through its answer. User-interface thread only.

class TAlphaRender;

// Moves every vertex of the current layer by the vector (last vertex minus
// first) of the nearest line of the layer asked for, when one lies within the
// radius asked. The caller holds the undo step.
void MoveByOffsetLayer(TAlphaRender &Render);
// Appends every row of the layer asked for to the current layer, which must
// be a table without geometry: same-named columns copied, a text asked for
// turned into line breaks. The caller holds the undo step.
void ImportLookupList(TAlphaRender &Render);
// Moves line ends of the current layer onto the first vertex of the nearest
// object of the layer asked for, when it lies within the distance asked and
// not on it already; undo step "Примагнитить", progress with Cancel.
void MagnetToPoints(TAlphaRender &Render);
// Gives lines whose ends carry the same node name (two columns asked for) a
// common end at the mean of those ends, for every name whose ends all lie
// within the radius asked and that at most 20 ends share; undo step
// "Коррекция топологии".
void TopologyFromSemantic(TAlphaRender &Render);
// Reverses the pipes whose calculated flow (ResFlow at the chosen time) is
// negative, in the undo step "Исправить направление труб по потоку", and
// tells how many. Answers that number.
int FixPipeDirections(TAlphaRender &Render);
// Numbers the groups of objects of the current layer joined end to object
// into the column Island (1 the largest group), selects the objects outside
// group 1 and answers the number of groups (0 without a vector layer).
// Objects that touch no other are in no group and keep their Island value.
int CountIslands(TAlphaRender &Render);
