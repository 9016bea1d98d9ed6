#pragma once
// Districts laid out as a grid of equal squares over the model's junctions,
// for a model that has no districts of its own yet. User-interface thread only.

class TAlphaRender;

// Replaces the districts of Model:District (after "Очистить слой районов?")
// by a grid of squares of the size asked, anchored at the start point asked,
// over the extent of Model:Junction. The old districts go through undoable
// deletions before the parameters are asked; the caller holds the undo step.
// A size not above 0 is refused.
void BuildSquareDistricts(TAlphaRender &Render);
