#pragma once
// VGTileLayer: a folder of JPEG map sheets shown as one picture. Each file is
// one sheet of a rectangular grid; its column and row come from its name,
// either "X<column>Y<row>.jpg" or a sheet designation in Cyrillic letters and
// numbers. The sheets are laid side by side in the placement rectangle (one
// unit per sheet until the user places the layer), decoded when they first
// come into view and kept decoded. A repaint ends once decoding took more than
// the budget (one second), leaving the rest to the following repaints.

#include "geo/RasterLayer.h"

#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <utility>

// The column and row of a sheet file name; false when it names no sheet.
// Text between "X" and "Y" or between "Y" and "." that is not a whole number
// raises the conversion failure. A name whose column or row falls outside 0
// to 65535 names no sheet; OutOfGrid, when given, is set for it.
bool SheetCell(const QString &FileName, int &Column, int &Row, bool *OutOfGrid = nullptr);

class VGTileLayer : public VGLayerRaster {
public:
  VGTileLayer();

  // FName: the folder, with a trailing separator. "Пустой набор изображений"
  // when it holds no sheet; a folder with a sheet outside the grid 0 to 65535
  // is refused, naming the file. Only the sheets found are kept, so that a
  // wide, sparse grid costs what its sheets cost.
  QString Open(const QString &FName) override;
  // 1 when a sheet was drawn, 0 when stopped by the long-operation hook,
  // -1 otherwise.
  int Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *Render) override;
  void ExportSettings(TStringList &List) override;
  void ImportSettings(const TStringList &List) override;

  bool InvertY = true;
  // Decoding time allowed to one repaint, in milliseconds.
  qint64 DecodeBudgetMs = 1000;
  // The clock decoding time is measured with, in milliseconds; the system's
  // monotonic clock unless replaced.
  std::function<qint64()> Clock;

  // The sheets kept (one per cell that has one).
  int SheetCount() const { return int(FTiles.size()); }
  // The sheet path of a cell ("" for an empty cell or a dropped sheet).
  QString CellPath(int Column, int Row) const;
  // The folder the last successful Open read, as it was given. The name and
  // the caption start as this text, yet the name may get a number to stay
  // unique and the user may retitle the caption; the project keeps the folder.
  const QString &Folder() const { return FFolder; }

private:
  struct TTile {
    QString Path;
    QImage Image; // null until decoded
  };
  int FXMin = 1, FYMin = 1, FXMax = 0, FYMax = 0;
  // The sheets by (row, column): drawn row by row from the north, each row
  // from the west.
  std::map<std::pair<int, int>, TTile> FTiles;
  QString FFolder;
};

void RegisterTileLayerKind(class TLayerKinds &Kinds);
