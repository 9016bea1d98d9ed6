#pragma once
// VGLayerSHP: a vector layer filled from an ESRI shapefile (".shp" with its
// ".dbf" attribute file); once read it is an ordinary vector layer. The unit
// also holds the shapefile writer of the layer export, for any vector layer.
//
// Only shape types Point (1), PolyLine (3) and Polygon (5) in two dimensions
// are read. Nothing a file announces is trusted: record lengths, part and
// point counts and part starts are checked against the bytes left before any
// allocation, and the dBASE counts against the attribute file's size.
//
// Attribute record k belongs to shape record k: a null shape makes no object
// and its attribute record is passed over, so the objects after it keep their
// own values.

#include "geo/VornGisLayer.h"

class QIODevice;

class VGLayerSHP : public VGLayer {
public:
  VGLayerSHP() : VGLayer(QString(), -1) {}
  explicit VGLayerSHP(const QString &LayerName) : VGLayer(LayerName, -1) {}

  // Reads FName and the ".dbf" file beside it. Answers "" or "Unsupported
  // shape type"; a missing file or a damaged record raises ERvError naming
  // the file (and the record).
  QString Open(const QString &FName) override;
  // The reader from two streams; FileName names the shape file in messages.
  QString OpenStream(QIODevice &Stream, QIODevice &Semantic, const QString &FileName = QString());
  // Writes FName and its ".dbf" (no index). Answers "".
  QString Save(const QString &FName);
  // Every object as shape records, then the attribute table as dBASE.
  QString SaveStream(QIODevice &Stream, QIODevice &Semantic);

private:
  // Reads the shape records; answers for each record whether it made an object.
  std::vector<bool> ReadShapes(QIODevice &Stream, const QString &FileName);
  void ReadAttributes(QIODevice &Semantic, const QString &FileName, const std::vector<bool> &Made);
};

// The shapefile writer of the export: the rows of Layer (only the selected
// ones when any is selected) as shape records into Shp and, when Shx is
// given, index records into Shx. Record numbers are row positions plus one.
void SaveStreamWithIndex(VGLayer &Layer, QIODevice &Shp, QIODevice *Shx);
