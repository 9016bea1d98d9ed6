#pragma once
// VGKeptBlock: a layer block of the project file whose layer could not be
// made: a picture whose file is missing, a map-sheet folder without sheets.
// It is registered in the map model like any layer,
// so it keeps its place among the layers and shows in the layer list, but it
// is never drawn and has no extent; the project writer writes its lines back
// as they were read, except that an "Addr" item of line 1 names this layer's
// own key, as in every block the writer makes.

#include "geo/LayerBase.h"

#include <QStringList>

class VGKeptBlock : public VGLayerBase {
public:
  // BlockType: the block's Type item; Lines: the block's lines as read, line 1
  // first. Name and Caption are those the layer class gives such a layer, so
  // that finding it, the layer list and its stored settings stay the same
  // once the class exists: a web map or tile server (line 1 "Satellite",
  // U+0008, caption) is named by its caption, a tile folder ("Raster",
  // U+0008, path) by its path, both without the group, and so placed by
  // their kind; a picture by its "Filename=" line, and so it lands in
  // "Background"; a legend by the first item of line 1, full name "="
  // caption.
  VGKeptBlock(const QString &BlockType, const QStringList &Lines);

  const QString &BlockType() const { return FBlockType; }
  // The lines to write back.
  QStringList BlockLines() const;

  TFExtent Extent() override { return TFExtent::Empty(); }
  bool Setup() override { return false; }
  // The stored layer settings of the model reach it too; a kept block has
  // nothing to take them, and its own settings travel with its lines.
  void ImportSettings(const TStringList &) override {}
  void ExportSettings(TStringList &) override {}
  int Repaint(const TFExtent &, TLgCanvas *, TObject *) override { return -1; }

private:
  QString FBlockType;
  QStringList FLines;
};
