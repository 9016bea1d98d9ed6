#pragma once
// Export of the open water model as engine input text: the sections are
// filled into a TMultyTable, which the caller writes with ExportToINP.
//
// Element ids are decimal object ids and patterns "P" and their id. The
// model is only read. A value that would change the rows the engine reads
// (";", a double quote, "[" or a TAB) is refused, naming the layer, the
// object and the column; comments keep their ";". Failures are ERvError; the
// set then holds the sections written so far and the caller discards it. A
// rule that cannot be written is reported through Prompt(), and the rules
// after it are left out.

#include <QStringList>
#include <QtGlobal>

class TAlphaRender;
class TMultyTable;

// UseNames: element names in place of ids; WithEmitters: [Emitters] filled;
// StartSec: the run's start second, -1 for the stored start clock time.
// Renamed (names mode): one line per layer listing the elements written
// under their object id, since their name was empty, repeated or not an id
// the engines can read.
void ExportWaterModel(TAlphaRender &Render, TMultyTable &Table, bool UseNames, bool WithEmitters, qint32 StartSec,
                      QStringList *Renamed = nullptr);
