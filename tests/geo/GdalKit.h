#pragma once
// The reference reader for the file-layer tests: GDAL's ogrinfo and ogr2ogr,
// run as programs. A missing program fails the test (never skips it), since
// the comparison is the point of these tests.

#include "geo/Geometry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class VGLayer;

struct TOgrFeature {
  QString Layer;                         // the layer printed in "OGRFeature(layer):n"
  std::map<QString, QByteArray> Values; // field name -> value bytes as printed
  std::map<QString, QString> Types;     // field name -> OGR type ("String", "Real", ...)
  QString GeomKind;                     // "POINT", "LINESTRING", ... ("" without geometry)
  std::vector<std::vector<TFPoint>> Rings; // innermost coordinate lists, X and Y only
};

// The features of every layer of Path as `ogrinfo -ro -al` prints them, with
// Options before the file name (e.g. "--config", "SHAPE_ENCODING", "").
std::vector<TOgrFeature> OgrInfo(const QString &Path, const QStringList &Options = {});
// Runs ogr2ogr with Arguments; answers its exit code (-1 when it did not run).
int Ogr2Ogr(const QStringList &Arguments, QByteArray *Errors = nullptr);

// Coordinates agree when their difference is within 1e-9 of the larger
// magnitude (ogrinfo prints 15 significant digits).
bool SameCoordinate(double A, double B);
// The parts of G as point lists.
std::vector<std::vector<TFPoint>> PartsOf(const TGeometry &G);
// Compares the parts of G with Rings in any order (GDAL regroups polygon
// rings); answers a description of the first difference, "" when equal.
QString CompareRings(const std::vector<std::vector<TFPoint>> &Ours, std::vector<std::vector<TFPoint>> Theirs);
// How ogrinfo printed the texts: the file's own bytes (dBASE read with
// SHAPE_ENCODING "", compared as Windows-1251) or recoded to UTF-8 (MIF).
enum class TOgrText { FileBytes, Utf8 };
// Compares the objects of Layer (row order) with Features: count, every
// attribute by field name (numbers by value, dates by their digits, texts
// trimmed, line breaks as LF) and every coordinate. Answers the differences,
// one per line ("" when none).
QString CompareWithOgr(VGLayer &Layer, const std::vector<TOgrFeature> &Features, TOgrText Text = TOgrText::FileBytes);
// The same for one object and one feature.
QString CompareObject(VGLayer &Layer, int Row, const TOgrFeature &Feature, TOgrText Text);

// How one object is held against one feature by CompareObject below.
struct TOgrCompare {
  TOgrText Text = TOgrText::Utf8;
  // GDAL's field name -> our column; when given, only these fields are
  // compared (formats whose fields GDAL names in its own way), else every
  // field under its own name.
  std::map<QString, QString> Fields;
  // Whether the shape is compared: its kind (point, line, polygon or none)
  // and every coordinate.
  bool Shape = true;
};
QString CompareObject(VGLayer &Layer, int Row, const TOgrFeature &Feature, const TOgrCompare &How);
