#pragma once
// Calibration boards: a small table drawn on the map at a point object, one
// row per entry, with the entry's caption, the calculated value ("Модель")
// and the measured one ("Замер"). The two value cells are coloured by whether
// the measurement lies within the allowed error of the model: light green
// within it, otherwise the side that is too high light red and the other
// light blue.
//
// A board layer (Model:CalGrid, Model:DevGrid) keeps per object a single
// point, the captions (`Capt`, a line each), the row ids of the entries
// (`Cal`, a decimal id a line, an empty line for a caption alone; the table
// is the one that the `Cal` column is linked to) and the pixel widths of the
// three columns (`Width`, `Width2`, `Width3`, 60 when empty). An entry row
// gives `CalcRes` and `NearVal` (shown with one decimal), `AbsDelta` and
// `RelDelta` (per cent of the measurement; the absolute error wins when both
// are set) and `Field`: without either error a pressure ("ResPress") allows 5,
// a flow ("ResFlow") 10 per cent, anything else nothing.
//
// The boards are drawn upright at their point's pixel, whatever the view's
// rotation; the row height is twice the surface font's size.
// User-interface thread only, inside the map's redraw.

#include "core/Colors.h"

class TAlphaRender;
class TLgCanvas;
class VGLayer;
struct TFExtent;

namespace CalibrationBoards {
// The cell colours (colour values, red in the low byte).
constexpr TColor LightRed = 0x8080FF;
constexpr TColor LightBlue = 0xFF8080;
constexpr TColor LightGreen = 0x80FF80;
} // namespace CalibrationBoards

// Draws the boards of Layer that ViewPort (the map extent shown on Canvas)
// reaches. 1 after drawing (the layer's NeedToRepaint cleared and its
// NeedToRebuild set); -1 when nothing was drawn: the layer is hidden, or a
// board column, the entries' table or one of its columns is missing. A board
// whose captions are not as many as its entries, or whose geometry is not one
// finite point, is passed over. A failure (an entry line that is not an
// integer, a value that is not a number) raises EAssertionFailed with its text.
int DrawCalibrationCallouts(VGLayer *Layer, const TFExtent &ViewPort, TLgCanvas *Canvas, const TAlphaRender &Render);
