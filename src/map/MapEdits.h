#pragma once
// The map's one-object edits that its context menu offers: which menu items
// show for the object under the cursor, the list of linked objects, type
// conversion, erasing with the links tied to the object, reversing, inserting
// and removing a bend, and the coordinate list with length, perimeter and area.
//
// Each edit that changes the model more than once runs in one undo
// transaction named after it; single changes (reversing, a bend) open none.
// Questions and error boxes go through Prompt() (core/Prompt.h).

#include "geo/Geometry.h"
#include "map/MapGeometry.h"

#include <QString>
#include <QStringList>

#include <vector>

class TMapContext;
class TMemTable;
class VGLayer;
class VGLayerBase;

// Which items of the map's context menu show for one object.
struct TMapMenuItems {
  bool Chg2Resr = false, Chg2Tank = false, Chg2Outf = false, Chg2Shnt = false;
  bool Chg2Pump = false, Chg2Valv = false, Chg2HChg = false, Chg2ThSt = false;
  bool Chg2Junc = false, Chg2Pipe = false;
  bool ChgType = false; // any of the ten above
  bool InsertVert = false, SelectTopology = false;
  bool DividePipe = false, Reverse = false;
  bool EraseObj = false, ConnectInto = false, RemoveVert = false, CoordList = false;
  bool LinkedObjects = false; // ID is a row of the layer's table
  // True when at least one item shows.
  bool Any() const;
};

// The conversion a menu item asks for.
enum class TMapConversion { ToResr, ToTank, ToOutf, ToShnt, ToJunc, ToPump, ToValv, ToHChg, ToThSt, ToPipe };

// One line of the linked-objects submenu.
struct TLinkedObject {
  QString Caption; // "Слой: " caption " , объект: " name " (ID=" id ")" or "ID=" id
  QString Hint;    // the object reference (TAlphaRender::EncodeObj)
  VGLayer *Layer = nullptr;
  qint64 ID = -1;
};

// The coordinate list of one object.
struct TCoordList {
  QStringList X, Y; // each point's X and Y, fixed with 8 decimals
  QString Status;   // "Длина: …" for a line, "Периметр: …, площадь: …" for a polygon, else empty
};

class TMapEdits {
public:
  explicit TMapEdits(TMapContext &Context) : C(Context) {}

  // The menu for a hit (Layer, ID); Layer null (no hit) shows nothing. Does
  // not change the current object: the caller makes the hit current.
  TMapMenuItems MenuItems(const VGLayerBase *Layer, qint64 ID) const;
  // The linked-objects submenu of (Layer, ID): the links tied to it, then the
  // rows of other tables referring to it.
  std::vector<TLinkedObject> LinkedObjects(VGLayer *Layer, qint64 ID) const;

  // The menu's conversion on the current object (Render.CurrentLayer and its
  // CurrentID), or on every selected object of that layer after asking
  // "Преобразовать выделенные объекты: " n (Cancel converts none); one undo
  // step "Преобразование". Answers the target layer (null when the reference
  // is missing or nothing was converted); shows the converted object. A
  // refused object raises its text after the step has closed.
  VGLayer *ChangeType(TMapConversion To);
  // Convert Src's current object or its selected objects (as above, without
  // the transaction of their own) into Dst; the ties move with them.
  VGLayer *ChgNodeType(VGLayer *Src, VGLayer *Dst);
  VGLayer *ChgLinkType(VGLayer *Src, VGLayer *Dst);
  // Every still-empty cell of DstID takes SrcID's value of the same-named
  // column when both columns refer to the same table and field (or neither).
  static void CopySameSemantic(TMemTable *SrcSem, qint64 SrcID, TMemTable *DstSem, qint64 DstID);

  // Erases (L, ID) and the links tied to it as one undo step "Удаление
  // объекта"; a refused deletion rolls all of it back. Answers the refusal's
  // text, empty on success.
  QString EraseLayerObject(VGLayer *L, qint64 ID);
  // The menu's erase on the current object: the table's FastRemove from the
  // setting FastRemove (default on), then EraseLayerObject; an error box with
  // the refusal. Answers that text.
  QString EraseCurrent();
  // Reverses the current object (undoable by the layer).
  void ReverseCurrent();
  // Inserts At itself as a bend of the current object after its nearest
  // segment; false when it has fewer than two points.
  bool InsertVertex(const TFPoint &At);
  // Removes the vertex of (L, ID) within MaxDist of At; never the first point,
  // and not below two points (three for a polygon). False when nothing changed.
  bool RemoveVertex(VGLayer *L, qint64 ID, const TFPoint &At);
  // X and Y of every point and the length, or perimeter and area, text.
  TCoordList CoordList(const TGeometry &G) const;

private:
  VGLayer *ConvertSelected(VGLayer *Src, VGLayer *Dst, bool Link);
  void ConvertOne(VGLayer *Src, qint64 ID, VGLayer *Dst, bool Link);

  TMapContext &C;
};
