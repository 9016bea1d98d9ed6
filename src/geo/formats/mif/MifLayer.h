#pragma once
// VGLayerMIF: a vector layer read from a MapInfo MIF/MID file pair (points,
// multipoints, lines, polylines, regions, rectangles, ellipses as their two
// box corners, arcs and rounded rectangles as the polylines and polygons
// that follow them, text positions, objects without geometry); once read it
// is an ordinary vector layer. The MID values are separated by the character
// the header's "Delimiter" names, TAB without one. The writers give any
// vector layer, or
// every visible vector layer of a map, back as a MIF/MID pair in
// Windows-1251: a line of several parts as "Pline Multiple", an ellipse as
// "Ellipse" with its box, a point object of several points as "Multipoint".
//
// Texts are read in the charset the MIF header declares (a byte-order mark
// overrules it; Windows-1251 without either). Counts of points and parts are
// checked against the lines left before anything is allocated. The k-th MID
// line belongs to the k-th object: every statement is an object (a
// collection one without geometry), so the values of the objects after it
// stay with them.

#include "geo/VectorLayer.h"

class TStringList;

class VGLayerMIF : public VGLayer {
public:
  VGLayerMIF() : VGLayer(QString(), -1) {}
  explicit VGLayerMIF(const QString &LayerName) : VGLayer(LayerName, -1) {}

  // Reads FName with its extension replaced by ".MIF" and ".MID"; Name and
  // Caption become FName. Answers "" or a reason (see OpenMem). Without a
  // ".MID" the objects are read without columns, and LastErr says so when
  // the header declares any. A missing ".MIF", a damaged count or a value
  // that is not a number raise ERvError naming the file, the line and the field.
  QString Open(const QString &FName) override;
  // Reads the two texts, already split into lines, into the empty layer.
  // Answers "", "Layer must be empty", "EOF before data" or "Canceled by user".
  // FileName names the MIF file in messages (the MID file is named after it).
  QString OpenMem(const TStringList &MIF, const TStringList &MID, const QString &FileName = QString());

  QString Delimiter() const { return FDelimiter; }

private:
  // The reader; without MID the declared columns are passed over.
  QString ReadTexts(const TStringList &MIF, const TStringList *MID, const QString &FileName);

  QString FDelimiter = QStringLiteral("\t"); // the format's default
};

// The text of MIF or MID file bytes: by a byte-order mark, else by the Charset
// that the MIF header names (Charset: that header's bytes), else Windows-1251.
QString MifText(const QByteArray &Data, const QByteArray &Charset);

// Appends one layer as MIF and MID lines (only the selected objects when any
// is selected). Answers "", the translated "Canceled by user" or "Unsupported
// shape type" (a shape other than none, point, line, polygon or ellipse).
QString ExportLayerMIF(VGLayer &Layer, TStringList &MIF, TStringList &MID);
// Writes every visible vector layer with geometries of Layers (the map's layer
// list: "name=caption" lines with the layers attached, in drawing order) into
// FileName with the extensions ".mif" and ".mid", the pair replaced together.
// Raises ERvError ("ERR_unsup_shape" for a shape other than point, line,
// polygon or ellipse); on any failure or Cancel no file is written.
void ExportRenderMIF(const QString &FileName, const TStringList &Layers);
