#pragma once
// Export of the open district-heating model as water engine input text. The
// engine knows no heat networks, so it is handed a doubled network: every
// node once on the supply side ("F" and its id) and once on the return side
// ("R" and its id), every link twice, each consumer as a link "M" and its id
// from its supply to its return node, and each orifice plate of a pipe as a
// node "FM"/"RM" and the id of the pipe's end with a link "M"/"RM" and the
// pipe's id. These names are what the heat run looks the elements up by.
//
// The sections are filled into a TMultyTable, which the caller writes with
// ExportToINP; [Press] stands after [Backdrop] and [End] carries "HDSM=".
// The model is only read. A value that would change the rows the engine
// reads (";", a double quote, "[" or a TAB) is refused, naming the layer, the
// object and the column; so is a link end tied to nothing. Failures are
// ERvError; the set then holds the sections written so far and the caller
// discards it.

#include <QString>

class TAlphaRender;
class TLoadWarnings;
class TMultyTable;

// HDSM is not read: [End] takes the model's own option. DefRoughness is the
// roughness of every link the export makes up (the heat run passes the
// option Roughness). Thermostats and heat exchangers that do not lie between
// two junctions are left out and, with Warnings given, listed there.
void ExportHeatModel(TAlphaRender &Render, TMultyTable &Table, bool HDSM, const QString &DefRoughness,
                     TLoadWarnings *Warnings = nullptr);
