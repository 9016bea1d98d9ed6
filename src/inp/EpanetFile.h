#pragma once
// The ".epanet" file: the water engine text as other programs read it.
//
// The program's own text (the run's input) carries rows and words that the
// published format lacks and that other engines refuse: the [Options] rows
// "SmoothPattern", "Overdemand", "MinStepFreq", "PrecPress", "ALLOWPUMPREV"
// and "PumpMinInp", the section [Press], a pump's head value between its
// end nodes and its keywords, and a [Status] row of a state other than open,
// closed or a setting (a valve's "Active"). In the file such a row stands in
// a comment line that begins with a tag of our own, which other programs skip:
//   ";@Rivelo " and the row: a row the peer does not read at all;
//   ";@Rivelo= " and the row, followed by the row as the peer reads it: a
//   row the peer reads in a shorter form.
// OwnText reads the tags back, so that a file written by FileText gives the
// program's text again; a file without tags passes unchanged.

#include <QStringList>

namespace EpanetFile {

inline constexpr char kTag[] = ";@Rivelo ";
inline constexpr char kTagFor[] = ";@Rivelo= ";

// The program's text (lines of TMultyTable::ExportToINP) as the file's lines.
QStringList FileText(const QStringList &Own);
// The file's lines as the program's text.
QStringList OwnText(const QStringList &File);

} // namespace EpanetFile
