#pragma once
// Demand lines of the model's junctions. A junction's demand is a list of
// lines kept in two parallel multi-line cells of Model:Junction: line k of
// Pattern holds the decimal id of a Table:DPattern row, line k of Demand the
// volume under it (sewage models use DWPattern and DWFlow the same way). A
// Demand line without a Pattern line is a demand without pattern.
//
// Lists are written back with CR LF after every line, the last included; the
// empty list is the empty text. Volumes are read strictly (a plain number
// with "."); a volume that does not read raises the conversion error, and
// what was written before stays.
//
// The routines open no undo step: the command that runs them holds one, so
// that one Undo takes the whole command back. Cell writes go through the
// table's Put and are recorded; selection bits are set without recording.
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <random>

class TAlphaRender;
class TIntList;
class TMemTable;
class VGLayer;

// The pseudo-random source of AddAreaDemand: seeded once per run; a test
// may seed it again.
std::mt19937 &DemandRandom();

// ---- cells as line lists ----
// The text of a cell as it is stored: the empty-cell text a column shows for
// an empty cell ("0" of Demand) is no demand line. A calculated cell gives
// its getter's text.
QString CellText(TMemTable &Sem, int Col, qint64 ID);
// The lines of a text, split at CR LF, CR or LF.
QStringList SplitLines(const QString &Text);
// The lines of a cell's stored text.
QStringList CellLines(TMemTable &Sem, int Col, qint64 ID);
// Every line followed by CR LF; the empty list gives the empty text.
QString JoinLines(const QStringList &Lines);
// "id=Name" of every Table:DPattern row in table order, CR LF after each.
QString PatternChoices(VGLayer &DPat, int NameCol);

// ---- address keys ----
// The form in which two address texts are compared: commas and points become
// blanks, "г " before the region is dropped (every "г " with an empty
// region), runs of blanks become one, and the ends are trimmed. Region is
// the setting edRegion; its ends are trimmed first.
QString AddressKey(const QString &Text, const QString &Region);

// ---- one junction ----
// The pattern chooser over Table:DPattern (caption "Выбор графика
// потребления"); false on Cancel or without the table or its Name column.
// OK without a choice answers true with an empty id.
bool ChooseDemandPattern(TAlphaRender &Render, QString &PatternID);
// The same over a given pattern table and caption.
bool ChoosePattern(VGLayer &DPat, int NameCol, const QString &Caption, QString &PatternID);
// Removes every line of PatternID from the junction (Pattern and Demand).
// A lone remaining Pattern line is written without a line break.
void DeleteNodeDemand(VGLayer &Layer, qint64 ID, const QString &PatternID);
// Adds Volume under PatternID: to the line of that pattern (8 decimals), or
// as a new first line of both cells. Falls back to DWPattern and DWFlow where
// Pattern or Demand is missing. Answers false, writing nothing, when a column
// is missing or the pattern's line has no volume line.
bool AddNodeDemand(VGLayer &Layer, qint64 ID, const QString &PatternID, double Volume);

// ---- the whole model ----
// Asks a pattern and a volume and spreads the volume over the listed
// junction ids in portions of a tenth of an even share, each to a junction
// picked at random. A volume that is not a positive finite number, or a
// portion that rounds to nothing, adds nothing.
void AddAreaDemand(TAlphaRender &Render, const TIntList &Junctions);
// Replaces the junctions' demand of a chosen pattern by the volumes (Vol) of
// the current layer's objects, matched by address: DaData of the object
// against the Addr lines of the junctions (dead-end junctions first, then the
// others, the volume shared evenly among the junctions of one address), and
// else the nearest junction within 100 map units. Objects that found no
// junction are left selected. Answers an error text, empty on success or
// Cancel (what was written before a Cancel stays).
QString ReplaceDemandFromAddresses(TAlphaRender &Render);
// Replaces every junction's ReqPress by the ReqPress of the current layer's
// object whose DaData matches the junction's Addr. Junctions that received
// none, and objects that matched no junction, are left selected. Answers an
// error text, empty on success or Cancel.
QString ReplaceRequiredPressure(TAlphaRender &Render);
// Asks a distance and, for every house of HouseLayer, merges the demand lines
// of the junctions within that distance of the house outline and gives the
// merged list to all of them, when more than one but not all of them carry
// demand (inlets of one house whose demand was booked on some of them only).
// Treated houses are selected.
void AverageInletDemand(VGLayer *HouseLayer, VGLayer *JunctionLayer);
