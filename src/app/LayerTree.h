#pragma once
// TLayerTree: the layer tree of the open model as node positions of a
// TSubTree, and what the tree does on clicks, ticks and drawing, without
// widgets. Levels below the root:
//   0  shown layer groups (a group without layers keeps its place, invisible);
//   1  the layers of a group, data word = the layer's registry handle, check
//      box = Visible;
//   2  objects of a vector layer (data word = id, selected ones first), or the
//      table groups of a grouped table;
//   3  objects of a table group (ids from TMemTable::GroupID).
// Layers are reached from a data word only through ObjectByHandle, so a
// layer freed since the last SyncToRender resolves to nothing.
// User-interface thread only.

#include "core/TreeModel.h"

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

class TAlphaRender;
class VGLayer;
class VGLayerBase;

class TLayerTree {
public:
  // One row of the tree: a node and a position in it.
  struct TRow {
    TSubTree *Node = nullptr;
    int Pos = -1;
    bool Valid() const { return Node && Pos >= 0 && Pos < Node->Count(); }
  };
  enum class TMenu { Main, Layer };

  TLayerTree();
  // The node tree filled; the tree's own until a tree grid lends its root.
  TSubTree &Root() { return *FRootPtr; }
  void SetRoot(TSubTree *Root) { FRootPtr = Root ? Root : &FRoot; }
  TAlphaRender *Render() const { return FRender; }

  // Rebuilds the node positions from Render, keeping existing child nodes
  // (and so their expansion) at their positions.
  void SyncToRender(TAlphaRender *Render);

  // Level of a row: 0 group, 1 layer, 2 object or table group, 3 object of a table group.
  static int Level(const TRow &Row) { return Row.Node ? Row.Node->Level() : -1; }
  // The layer of a layer row, the layer above a level-2 row; null otherwise.
  VGLayerBase *SelectedLayer(const TRow &Row) const;
  VGLayer *SelectedVector(const TRow &Row) const;
  // The vector layers listed under a group row (level 0), in tree order;
  // none for any other row.
  std::vector<VGLayer *> GroupVectors(const TRow &Row) const;
  // The layer a row belongs to, at any level below the groups.
  VGLayerBase *LayerOf(const TRow &Row) const;

  // Display text of a row (column 0).
  QString NodeText(const TRow &Row) const;
  // Background of a visible line of the given node level (line -1: outside the rows).
  QColor RowBrush(int Line, int NodeLevel) const;
  // Font colour of a row.
  QColor FontColor(const TRow &Row) const;

  // After the tree grid toggled a layer's check box.
  void NodeChecked(const TRow &Row);
  // A click on a row (already made the active row).
  void Click(const TRow &Row, bool Shift);
  // Mouse-up: which context menu the tree offers; other than the right
  // button on a layer row, that layer becomes the current layer.
  TMenu MouseUp(const TRow &Row, bool RightButton);
  // Double-click on an object row: centre on the object, else its special
  // editor. Answers false for group and layer rows (the grid toggles those).
  bool DblClick(const TRow &Row);

  // Finds the row of L, or of its object ID when L's object list is
  // expanded, and expands everything above it. LayerRow gets L's row,
  // ObjectRow the object's (Node null when it was not looked for or not
  // found). False for a grouped table or a layer not in the tree.
  bool SelectLayer(VGLayer *L, qint64 ID, TRow &LayerRow, TRow &ObjectRow);

  // Colours in the usual RGB sense.
  QColor BGColor = QColor(0xFF, 0xFF, 0xFF);
  QColor DecEven = QColor(0xF8, 0xF8, 0xF8);
  QColor DecLevel = QColor(0xFF, 0xFF, 0xF0); // lowers blue by 15 per level
  // True while the tree calls ShowPropHandler or PosBackground.
  bool FixRow = false;

  std::function<void()> RepaintProject;
  std::function<bool(VGLayer *Layer, qint64 ID)> PosBackground;
  std::function<bool(VGLayer *Layer)> SpecialEdit;
  std::function<bool(VGLayer *Layer, qint64 ID)> ShowPropHandler;

private:
  // The object id of an object row; false for other rows.
  bool ObjectID(const TRow &Row, VGLayer *&Layer, qint64 &ID) const;
  void ShowProp(VGLayer *Layer, qint64 ID);

  TSubTree FRoot;
  TSubTree *FRootPtr = &FRoot;
  TAlphaRender *FRender = nullptr;
};

// Whether a vector layer's table is grouped.
bool LayerGrouped(const VGLayer *L);
