#pragma once
// VGLayerSHP: a vector layer filled from an ESRI shapefile (".shp" with its
// ".dbf" attribute file); once read it is an ordinary vector layer. The unit
// also holds the shapefile writer of the layer export, for any vector layer.
//
// Points, polylines, polygons and multipoints are read in two dimensions:
// files of the Z and M kinds give their plain shapes, and the heights and
// measures dropped are noted once in LastErr. Nothing a file announces is
// trusted: record lengths, part and point counts and part starts are checked
// against the bytes left before any allocation, and the dBASE counts against
// the attribute file's size. A record that cannot be read (a NaN coordinate,
// counts that do not fit, an unknown record type) keeps its object with an
// empty shape and its attributes, and LastErr names the file and the record;
// a file cut inside a record keeps the records before the cut.
//
// Attribute record k belongs to shape record k: every record makes an
// object, a null shape one without a shape, so the rows keep the order and
// the values other tools give them. Without a ".dbf" beside it the file is
// read without columns, and LastErr says so. Texts are read in the code page that a ".cpg" file beside the
// shapes names, else the dBASE language-driver byte, else Windows-1251; a
// number field of blanks or asterisks is an empty value.

#include "geo/VectorLayer.h"

class QIODevice;

class VGLayerSHP : public VGLayer {
public:
  VGLayerSHP() : VGLayer(QString(), -1) {}
  explicit VGLayerSHP(const QString &LayerName) : VGLayer(LayerName, -1) {}

  // Reads FName and the ".dbf" (and ".cpg") files beside it. Answers "" or
  // "Unsupported shape type"; a missing shape file, an attribute file that
  // cannot be opened or a damaged header raises ERvError naming the file.
  // Problems read past, and a missing attribute file, are in LastErr.
  QString Open(const QString &FName) override;
  // The reader from two streams; FileName names the shape file in messages,
  // Cpg is the text of the code-page file (empty when there is none).
  QString OpenStream(QIODevice &Stream, QIODevice &Semantic, const QString &FileName = QString(),
                     const QByteArray &Cpg = QByteArray());
  // Writes every object as SaveLayerShapefiles does. Answers "".
  QString Save(const QString &FName);
  // Every object as shape records of the layer's main kind (others as null
  // shapes), then the whole attribute table as dBASE.
  QString SaveStream(QIODevice &Stream, QIODevice &Semantic);

private:
  // Lines of LastErr for records read past, before the rest are only counted.
  static constexpr int kMaxProblemLines = 100;
  // The reader; without Semantic the objects get no columns.
  QString ReadFiles(QIODevice &Stream, QIODevice *Semantic, const QString &FileName, const QByteArray &Cpg);
  // Reads the shape records, one object each; answers how many.
  qint64 ReadShapes(QIODevice &Stream, const QString &FileName);
  // Attribute record k fills object k, for the first Records records.
  void ReadAttributes(QIODevice &Semantic, const QString &FileName, qint64 Records, const QByteArray &Cpg);
  void NoteProblem(const QString &Text);
  int FProblems = 0;
};

// Both writers give a file one shape kind, the one its header names (points,
// polylines, polygons or multipoints); polygon rings are closed, outer rings
// clockwise and holes counter-clockwise; an ellipse is written as the polygon
// that approximates it, a point object of several points as a multipoint.

// The shapefile writer of the export: the rows of Layer (only the selected
// ones when any is selected) as shape records into Shp and, when Shx is
// given, index records into Shx. Record numbers are row positions plus one.
// The header names the layer's main kind (its own when any object has it,
// else the commonest); objects of another kind are written as null shapes,
// so that an attribute file of the same rows stays in step, and each kind
// left out gets one line of the answer with its count and ids.
QStringList SaveStreamWithIndex(VGLayer &Layer, QIODevice &Shp, QIODevice *Shx);

// Writes the rows of Layer at the positions Rows as shapefiles: one set of
// ".shp", ".shx", ".dbf" (those rows' values, Windows-1251) and ".cpg"
// ("CP1251") per shape kind. The main kind takes FName; another kind takes
// FName's base with "_point", "_line", "_polygon" or "_multipoint". Objects
// without a shape go with the main kind. Existing files are replaced, all of
// them together or none (TFileSetSave). Answers the shape files written, the
// main one first.
QStringList SaveLayerShapefiles(VGLayer &Layer, const QString &FName, const std::vector<int> &Rows);
