#pragma once
// VGLayer: the vector layer. Its objects are the rows of its attribute table
// Sem() (the row key is the object id); each row may carry one geometry, kept
// in an array in the same row order. Every network element, imported vector
// drawing and model table is a VGLayer or a class derived from it.
//
// Invariants:
//  - row position i of Sem() and Geom[i] describe the same object; Geom may be
//    shorter than the table (rows beyond its end have no geometry) and may
//    hold empty entries;
//  - the table's ids are hashed and unsorted: a new row is the last row, and
//    with the table's fast removal a deleted row is filled by the last row;
//    the geometry array follows the same rule;
//  - every stored geometry knows this layer and its id, and its extent is
//    filled; the extent index, when it exists, holds one entry per stored
//    geometry and bound, tagged with the row position;
//  - geometries never leave the layer: GetGeom hands out copies.
//
// Editing: every change records a journal line and an undo line through the
// single history (History) while CanUndo() is set; the words are read back by
// Perform. Operations open no undo transaction of their own (callers group
// edits); TransformLayer and ReprojectLayer (geo/LayerTransform.h) do.
// Other layers are named in journal and undo text by their registry handle
// (TObject::Handle), written as 16 hexadecimal digits.
//
// Drawing sizes follow one sign rule: a positive PenWidth, FontSize,
// ArrowSize or DrawCharSize is in map metres and scales with the map; a
// negative one is fixed, in pixels (points for fonts).
//
// For the map model that holds the layers:
//  - undoable editing needs SetCanUndo(true) on the layer and on Sem(); the
//    journal needs History->AddCmndObj(layer) for every layer (it registers
//    the table too) before History->EndOfHeader();
//  - layers of one model share their id counter: Sem()->SetNextIDPtr;
//  - journal replay calls Perform(line, &translation) with the recorded layer
//    handles (keys) mapped to the reloaded layers (objects), and the table's
//    own Perform, with the same translation, for lines recorded by a table
//    (it turns the layer part of written object references);
//  - redraw: install OnLongTimeOp / LongTime / OnBusy, call Repaint (or
//    CustomDraw, when bound, with the same arguments) for layers whose
//    NeedToRepaint is set; SymbolsFont must outlive the layer's drawing;
//  - Setup() shows the dialog installed in SetupDialog() by the user interface.
//
// Ownership: the layer owns its geometries, the extent index, the string
// lists and the colour scale. It owns its table unless PreservMode is set
// before destruction: 1 empties the table and leaves it alive, any other
// non-zero value leaves it whole and alive; either way another holder must
// own it then. User-interface thread only.

#include "core/Gradient.h"
#include "core/IdSearch.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/ExtentIndex.h"
#include "geo/LayerBase.h"

#include <QFont>
#include <QPoint>

#include <array>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class TFloatList;
class THashedStringList;
class TIntList;
class TMemTable;

// What a search of a layer leaves out: nothing, the pairs (id, layer) of an id
// list that name the searched layer, or the ids a test answers true for. Each
// hit is checked on its own; an unhashed list of more than a few pairs is
// hashed once per search first.
class TExclusion {
public:
  TExclusion() = default;
  TExclusion(const TIntList *List) : FList(List) {}
  template <class F>
    requires std::is_invocable_r_v<bool, F, qint64>
  TExclusion(F Test) : FTest(std::move(Test)) {}

  const TIntList *List() const { return FList; }
  const std::function<bool(qint64 ID)> &Test() const { return FTest; }

private:
  const TIntList *FList = nullptr;
  std::function<bool(qint64 ID)> FTest;
};

class VGLayer : public VGLayerBase, public IPerform, public IJournalLayer, public IRowOwner {
public:
  using TModifyEvent = std::function<void(VGLayer *Sender, const QString &ID)>;
  using TLayerEvent = std::function<void(VGLayer *Sender)>;
  // A host routine that draws the layer in place of Repaint (same arguments).
  using TCustomDraw = std::function<int(VGLayer *Layer, const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *Render)>;
  // Callback type of the host's per-object handlers.
  using THandlerLayID = std::function<bool(VGLayer *Layer, qint64 ID)>;
  // The setup dialog; installed by the user interface (none: Setup answers false).
  using TSetupDialog = std::function<bool(VGLayer &Layer)>;
  static TSetupDialog &SetupDialog();

  // LayerName "name=caption" gives both parts, otherwise both are LayerName.
  // The table resolves object references with AnyLayerSem until a map model
  // that registers the layer narrows that to its own layers.
  VGLayer(const QString &LayerName, int DefShpType);
  ~VGLayer() override;

  TMemTable *Sem() const { return SemObj.get(); }
  // The table of the live vector layer whose handle is Layer; null when the
  // handle names no live vector layer.
  static TMemTable *AnyLayerSem(qint64 Layer);

  // ---- objects ----
  // A copy of the object's geometry, owned by the caller; null for an id that
  // is not a row or a row beyond the geometry array. A row with an empty entry
  // gives null with AllowNil, else raises "Попытка получения несуществующей
  // геометрии". With ControlExtent a copy whose extent is stale asks
  // "Ошибка EXTENT ..." (OK / Cancel; Cancel stops asking for this layer).
  std::unique_ptr<TGeometry> GetGeom(qint64 ID, bool AllowNil) const;
  // The point count and a point (as TGeometry::GetPoint gives it) of the
  // stored geometry, read in place: for writers that visit every object, to
  // whom GetGeom's copy costs more than the read. GeomPointCnt checks and
  // asks as GetGeom does and answers -1 where GetGeom gives null; GeomPoint
  // needs an object with a geometry.
  int GeomPointCnt(qint64 ID, bool AllowNil) const;
  TFPoint GeomPoint(qint64 ID, int Index) const;
  // Adds an object with a copy of G; pID names the id (else the table's next
  // free id). Answers the id. Raises "Ошибка типа геометрии" (shape type
  // outside -1..6), "Ошибка смещения геометрии" (first part not at 0),
  // "Попытка добавления существующего ключа".
  // G stays the caller's; a G the caller may change gets its Extent filled,
  // a const one (or a temporary) is left as it is: read GetGeom for its extent.
  qint64 NewGeom(TGeometry &G, const qint64 *pID = nullptr);
  qint64 NewGeom(const TGeometry &G, const qint64 *pID = nullptr);
  // The same for a geometry of one part through Count points (a point for
  // shape type 1), made in place: for importers that add many objects.
  qint64 NewShape(int ShapeType, const TFPoint *Points, int Count, const qint64 *pID = nullptr);
  // Replaces the geometry of a row by a copy of G (ties of the stored one stay).
  // A single point moves the line ends tied to it. Journalled whatever
  // CanUndo says; a row beyond the geometry array writes neither line.
  // G's Extent is filled as by NewGeom.
  void SetGeom(qint64 ID, TGeometry &G);
  void SetGeom(qint64 ID, const TGeometry &G);
  // The same for a row that has no geometry yet: the stored geometry takes
  // G's points over instead of copying them, and G is left empty. A row that
  // has one, or a G tied to other shapes, goes through SetGeom. For readers.
  void TakeGeom(qint64 ID, TGeometry &&G);
  // Deletes the object: answers "" or the reason of a refusal ("No geom", the
  // table's foreign-key text), in which case nothing changed.
  QString DelGeom(qint64 ID);
  // Frees every geometry; PreservMode 0 closes the table, 1 empties its rows
  // and keeps its columns, other values leave it alone. Always true.
  bool Clear(int PreservMode);
  bool HaveGeom() const { return !Geom.empty(); }
  TFPoint FirstPoint(qint64 ID) const;
  TFPoint LastPoint(qint64 ID) const;
  // Geometry text of the stored geometry ("" for a row without one).
  QString ExportGeom(qint64 ID) const;
  // Appends that text to Out.
  void AppendGeom(qint64 ID, QString &Out) const;
  // Set or clear mask bits; answer the previous mask. An id that is not a
  // row raises "Выход индекса за границу".
  quint8 AddMask(qint64 ID, quint8 Mask);
  quint8 RemMask(qint64 ID, quint8 Mask);
  // Adds every selected object (mask bit $20) in row order, with this layer.
  void GetSelList(TIntList &List) const;
  bool Setup() override;

  // ---- ties of line ends to point objects ----
  // Start: true for the first vertex, false for the last. Missing ids raise
  // "Попытка получения несуществующей геометрии" before anything changes.
  void SetMaster(qint64 ID, bool Start, VGLayer *ExtLayer, qint64 ExtID);
  // Raises "Объект не имеет запрашиваемой топологии" for an untied end.
  void RemoveMaster(qint64 ID, bool Start);
  VGLayer *MasterFLayer(qint64 ID) const;
  VGLayer *MasterLLayer(qint64 ID) const;
  qint64 MasterFID(qint64 ID) const;
  qint64 MasterLID(qint64 ID) const;
  // Adds (id, layer) of the objects tied to point object ID (Start null: by
  // either end) not yet in List; answers how many were added. Without a List
  // (null) it only counts, one per tied end (a line tied by both ends twice).
  int GetSlaveList(qint64 ID, TIntList *List, const bool *Start) const;
  // Moves every tie to point SrcID over to point DstID of DstLayer.
  void TransferMaster(qint64 SrcID, VGLayer *DstLayer, qint64 DstID);
  // Moves the end ties of line SrcID over to line DstID of DstLayer.
  void TransferSlave(qint64 SrcID, VGLayer *DstLayer, qint64 DstID);
  // Reverses a single-part object, keeping its ends on the same point objects.
  void ReverseGeom(qint64 ID);
  // Sets Projection, recorded (word "SetProjection") so that undoing a
  // reprojection gives the layer its former code back.
  void SetProjection(qint32 Code);

  // ---- rows removed through the table ----
  // A row with a stored geometry leaves only through DelGeom; any other row
  // may go through the table, and the geometries follow the rows that move.
  bool FollowsRowsOf(const TMemTable *Table) const override { return Table == SemObj.get(); }
  QString RowLeaving(qint64 ID, int Pos) override;
  void RowLeft(int Pos, int Moved) override;

  // ---- journal and undo ----
  // Carries out one journal or undo line of this layer. AddrTranslation
  // (journal replay) maps recorded layer handles (keys) to the live layers
  // (objects); without it handles resolve through the live-object registry.
  // Answers "".
  QString Perform(const QString &Command, TIntList *AddrTranslation = nullptr) override;
  TObject *JournalSem() override;
  QString JournalName() const override { return Name; }

  // ---- extent index and searches ----
  TFExtent Extent() override;
  // Drops the extent index (rebuilt by the next search); used before mass edits.
  void FastMode();
  // Cursor over the objects whose geometry lies in or crosses Area, in row
  // order, leaving out those Exc names. Costs what the index finds near Area,
  // whatever the size of the layer.
  bool FindFirst(const TFExtent &Area, std::unique_ptr<TSearch> &SearchRec, const TExclusion &Exc);
  // Cursor over every object in row order (left in SearchRec even when empty).
  bool First(std::unique_ptr<TSearch> &SearchRec);
  // The object at the least distance below Rad (FindNearest) or with the
  // least largest vertex distance not above Rad (FindClosest); -1 if none.
  // Among equal distances the first in row order wins.
  qint64 FindNearest(const TGeometry &G, double Rad, double &MinDist, const TExclusion &ExcList);
  qint64 FindClosest(const TGeometry &G, double Rad, double &MinDist, const TExclusion &ExcList);
  // Distance from Point to object ID; Point becomes the nearest point of the
  // object and ID the vertex that begins the nearest segment.
  double Distance2Shape(TFPoint &Point, qint64 &ID) const;
  // Decimal ids (sorted as text, CR LF lines) of this layer's objects lying
  // on the ends of the objects of Layer listed in IDList (decimal ids).
  QString ConnectedList(VGLayer *Layer, const THashedStringList &IDList, const THashedStringList *Exclude,
                        const THashedStringList *Include);
  // The same from Src (id, layer) into Dst (id, this layer), leaving out Exc.
  void ConnectedTo(const TIntList &Src, TIntList &Dst, const TIntList *Exc);

  // ---- drawing ----
  // Answers -1 when nothing was drawn, 0 when stopped through StopDraw, 1 after drawing.
  int Repaint(const TFExtent &LViewPort, TLgCanvas *LCanvas, TObject *Render) override;
  void DrawLabel(const TGeometry &G, const QString &Text, bool SimpleDraw);
  // Metres per map unit at the viewport centre: 1 unless the layer is in degrees.
  double GetProjMult(const TFExtent &LViewPort) const;
  // Screen resolution used for the scale limits (pixels per inch).
  static double ScreenPixelsPerInch();

  // ---- settings text ----
  void ImportSettings(const TStringList &List) override;
  void ExportSettings(TStringList &List) override;
  // The settings text through an ini section (null Ini: the settings file).
  // They hide the root's LoadInfo and SaveInfo, which stay on its interface.
  void LoadInfo(const QString &Sect, const TIniFile &Ini);
  void SaveInfo(const QString &Sect, TIniFile *Ini);

  const QString &HeightField() const { return HgtField; }
  void SetHeightField(const QString &Value) { HgtField = Value; }

  // ---- drawing settings (public state) ----
  QString DrawField;
  TColor PenColor = 0;
  TColor BrushColor = 8421504;
  QString PenWidth = QStringLiteral("-1");
  QString FontSize = QStringLiteral("12");
  QString FontName;
  QString ColorField;
  QString WidthField;
  QString ArrowField;
  QString Animation; // looked up by the map model; not used here
  QString ArrowSize;
  qint32 Speed = 0; // not used here
  qint32 VertSize = 0;
  TGradient Gradient;
  TStringList FWidthSize; // "value=width" lines for WidthField
  TColor ColCurrent = 16711680;
  QString MultCurrent = QStringLiteral("3");
  TColor ColSelected = 255;
  QString MultSelected = QStringLiteral("5");
  quint16 DrawCharCode = 0;
  qint32 DrawCharSize = 0;
  TColor DrawCharColor = 0;
  const QFont *SymbolsFont = nullptr; // not owned; set by the layer's owner
  TStringList Params;                 // kept for the owner
  bool NoGeom = false;
  bool AnimateFlow = false;
  qint32 FlowFld = 0;
  float AnimateSpeed = 0;
  QString OnErase; // stored and bound by the map model; not called here

  qint64 CurrentID = -1;
  TLgCanvas *Canvas = nullptr; // canvas of the running or last pass; not owned
  TFPoint ViewPoint;
  double ProjMult = 0;
  bool ControlExtent = true;
  qint32 PreservMode = 0;
  bool SimpleDraw = false;
  qint32 DefaultShapeType = 0;
  TStringList LastErr;
  TLayerEvent OnAfterAdd;
  TLayerEvent OnDel;
  TModifyEvent OnModify;
  QString CustomDrawMethod;
  TCustomDraw CustomDraw;

protected:
  // The stored geometry of a row, null when the row has none.
  TGeometry *StoredAt(int Pos) const {
    return Pos >= 0 && size_t(Pos) < Geom.size() ? Geom[size_t(Pos)].get() : nullptr;
  }
  // The stored geometry of an id; raises "Попытка получения несуществующей
  // геометрии" for an id that is not a row or a row without geometry.
  TGeometry &Stored(qint64 ID) const;
  int RowOf(qint64 ID) const; // raises like Stored for a missing id
  // GetGeom's question about a geometry whose extent is stale.
  void AskIfStale(const TGeometry &G, qint64 ID) const;

  void Journal(const QString &Command);
  void PushUndo(const QString &Command);
  void PushUndoFor(VGLayer *Layer, const QString &Command);

  // Extent index upkeep.
  void BuildExtentIndex();
  void IndexAdd(const TFExtent &E, int Pos);
  void IndexReplace(const TFExtent &Old, const TFExtent &New, int Pos);
  void IndexRemove(const TFExtent &E, int Pos);
  void IndexRetag(const TFExtent &E, int From, int To);
  // Row positions of the stored geometries whose boxes meet Area and that
  // Exc leaves in, in row order unless told otherwise (builds the index when
  // missing); SearchShapes keeps those whose shapes lie in or cross Area.
  void SearchExtent(const TFExtent &Area, const TExclusion &Exc, std::vector<int> &Rows, bool InRowOrder);
  void SearchShapes(const TFExtent &Area, const TExclusion &Exc, std::vector<int> &Rows);
  template <class TDist, class TSkip>
  qint64 FindBest(const TGeometry &G, double Rad, double &MinDist, const TExclusion &ExcList, TDist Dist, TSkip Skip);
  void ConnectedAt(const TFPoint &P, const std::function<void(qint64 ID)> &Hit);

  std::unique_ptr<TExtentIndex> IndexG; // null until a search needs it
  std::vector<std::unique_ptr<TGeometry>> Geom;
  std::unique_ptr<TMemTable> SemObj;

private:
  // Files a new object's stored geometry at row position Pos (its row is
  // there already): index, undo entry, journal line with G's text, events.
  qint64 AddStored(std::unique_ptr<TGeometry> Stored, int Pos, const TGeometry &G);
  struct TPass;
  int DrawPass(const TFExtent &LViewPort, qint64 Start);
  void DrawObject(const TGeometry &G, qint64 ID, int Pos, TPass &Pass);
  void DrawGeom(const TGeometry &G);
  void DrawPolygonRing(const std::vector<QPoint> &Ring);
  void DrawVertexCross(const QPoint &P);
  void DrawSymbol(const QPoint &P, int Size, const QString &Text, const TGeometry *Along);
  int SymbolSize(int Cap) const;
  QPoint ToPixel(const TFPoint &P) const;
  // Direction (radians, NaN when no piece is visible) of the longest segment
  // piece visible on the canvas, and the piece's clipped ends. The direction
  // follows the digitising order, or with Upright is folded into -pi/2..pi/2
  // (before the canvas turn) so that text along it never stands on its head.
  double LongestVisibleSegment(const TGeometry &G, QPoint &P1, QPoint &P2, bool Upright = false) const;
  void DrawTextAlong(const TGeometry &G, const QString &Text);
  void DrawArrowHead(const TGeometry &G, double A, double B);
  void DrawCrossTick(const TGeometry &G, double X);
  void DrawTriangleSign(const TGeometry &G, double X);

  QString HgtField;
  std::vector<QPoint> FPartPixels; // the pixels of one part of a line being drawn, kept between objects
  bool FRemovingObject = false; // DelGeom is removing the row with its geometry
  // A run entry of the history: objects this layer made one after another in
  // the history's fresh-rows scope Scope share it; its place and the next id.
  struct TUndoRun {
    quint64 Scope = 0;
    qsizetype Place = -1;
    qint64 Next = 0;
  };
  // Counts ID into Run's entry when it follows the run in Scope (and Same
  // says the entry fits it), else opens a new entry with the text Head makes.
  template <class F> void AddToUndoRun(TUndoRun &Run, quint64 Scope, qint64 ID, bool Same, F Head);
  TUndoRun FRun;     // "DelGeoms" of the objects made
  TUndoRun FMaskRun; // "RemMasks" of bits FMaskRunBits added to them
  quint8 FMaskRunBits = 0;
};
