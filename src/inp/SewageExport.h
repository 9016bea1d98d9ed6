#pragma once
// Export of the open sewage model as sewer engine input text: thirteen
// sections filled into a TMultyTable, which the caller writes with
// ExportToINP (the ".swmm" file and the sewage run take the same text).
//
// Objects, curves and patterns are named by their decimal ids, or with
// Flags not 0 by their names. The model is only read. A value that would
// change the rows the engine reads (";", a double quote, "[" or a TAB) is
// refused, naming the layer, the object and the column; so are two objects
// under one name within one of the engine's name spaces (nodes, links,
// curves, patterns), a curve whose X and Y lines do not pair, and an outfall
// whose type the row cannot carry. Failures are ERvError; the set then holds
// the sections written so far and the caller discards it.

#include <QString>

class TAlphaRender;
class TMultyTable;
class VGLayer;

// Only the low byte of Flags counts.
void ExportSewageModel(TAlphaRender &Render, TMultyTable &Table, int Flags);

namespace SewageExport {
// The Name of row IdText of Layer; a nameless row gives the layer's name
// after its group and IdText; empty IdText gives "". A text that is not a
// whole number, or a row the layer does not hold, fails.
QString RefName(const VGLayer *Layer, const QString &IdText);
} // namespace SewageExport
