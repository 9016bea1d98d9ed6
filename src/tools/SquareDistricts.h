#pragma once
// Districts laid out as a grid of equal squares over the model's junctions,
// for a model that has no districts of its own yet. User-interface thread only.

class TAlphaRender;

// A grid of more districts than this is made only after the user agreed to
// the count; one of more than the larger bound is refused.
inline constexpr double kAskSquareDistricts = 10000;
inline constexpr double kMaxSquareDistricts = 5000000;

// Replaces the districts of Model:District (after "Очистить слой районов?")
// by a grid of squares of the size asked, anchored at the start point asked,
// over the extent of Model:Junction. The old districts go through undoable
// deletions before the parameters are asked; the caller holds the undo step.
// A size not above 0 is refused. The number of squares is worked out first:
// above kAskSquareDistricts the user is asked (Yes/Cancel) showing it, above
// kMaxSquareDistricts the grid is refused.
void BuildSquareDistricts(TAlphaRender &Render);
