#pragma once
// TAlphaRender: the map model of the open project. It owns every layer of the
// project, registers each in a group and finds it by its full layer name,
// keeps the drawing order, holds the view onto the map, draws the changed
// layers each into an image of its own and composes the stack onto a target
// image, answers hit tests and object references, and reads and writes the
// project text file.
//
// Full layer name: the group, U+0008 and the layer's name ("Model" U+0008
// "Junction"). Names are compared with only the Latin letters a..z folded to
// capitals; the group part is looked up among the group names without regard
// to case. Groups come from the project file and are drawn in their order
// (group 0 lowest); the last HiddenGroups() groups are hidden from the layer
// tree.
//
// Layer key: a layer's registry handle (TObject::Handle), written as 16
// upper-case hexadecimal digits in object references, in the project file's
// "Addr" items and in geometry ties. It is only ever compared with the keys of
// the registered layers, never used to reach a layer directly.
//
// Ownership: a registered layer is held through its ReferCount: Add raises it,
// the model lowers it when it lets the layer go (Del, Clear, destruction), and
// whoever brings it to 0 frees the layer. The per-layer images and the
// composition cache are the model's; the target image is the caller's.
//
// Re-entry: a redraw pumps the application's events so that the interface
// stays responsive; a command reaching the model meanwhile may not shift the
// layer list under the redraw, so Add and Del wait for the redraw's end (and
// ask it to stop), and a second Generate only asks it to stop.
// User-interface thread only.

#include "core/MethodTable.h"
#include "core/Object.h"
#include "core/StringList.h"
#include "core/UndoHistory.h"
#include "geo/LayerSource.h"
#include "geo/Geometry.h"
#include "map/LoadWarnings.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class QPainter;
class TAnsiList;
class TIntList;
class TLgCanvas;
class TMemTable;
class VGKeptBlock;
class VGLayerPic;
class VGTileLayer;
class VGLayer;
class VGLayerBase;

class TAlphaRender : public TObject, public ILayerSource, public IPerform, public IJournalLayer {
public:
  using TModelEvent = std::function<void(TAlphaRender *Sender)>;
  using TEvent = std::function<void()>;
  using TLayerEvent = std::function<void(VGLayerBase *Layer)>;
  using TChgLayerEvent = std::function<void(VGLayer *Layer, const QString &ID)>;
  using TChgSemEvent = std::function<void(TMemTable *Sem, const QString &ID)>;
  // A host routine that a layer's "OnErase" names; called with an empty text
  // after an object of that layer was erased.
  using TEraseMethod = std::function<void(const QString &IDs)>;
  // A host routine drawing a layer in place of its Repaint (VGLayer::TCustomDraw).
  using TCustomDraw = std::function<int(VGLayer *Layer, const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *Render)>;

  // The named routines a project file binds layers to: custom drawing ("Draw")
  // and erase hooks ("OnErase"). The main window fills them before any model
  // is read; a name that is missing leaves the layer unbound but kept for
  // saving.
  static TMethodTable<TCustomDraw> &DrawMethods();
  static TMethodTable<TEraseMethod> &EraseMethods();

  // One slot of the render list.
  struct TListRec {
    VGLayerBase *Layer = nullptr;
    bool IsReady = false;     // ReadyBitmap holds a usable picture
    bool Cleared = false;     // NextBitmap is clean since it was last drawn on
    QImage ReadyBitmap;       // the last completed picture
    TFExtent ReadyExtent = TFExtent::Empty(); // the map extent it shows
    QImage NextBitmap;        // the picture being drawn
  };

  // The model being edited shares the program's undo history: clearing or
  // loading it empties the history. A temporary model (another project read
  // for a comparison) leaves the history alone.
  enum class TRole { Edited, Temporary };

  explicit TAlphaRender(TRole Role = TRole::Edited);
  ~TAlphaRender() override;
  TAlphaRender(const TAlphaRender &) = delete;
  TAlphaRender &operator=(const TAlphaRender &) = delete;

  // ================= layers, groups and names =================

  // Releases every layer and returns the model to the empty state (no groups);
  // the edited model empties the undo history. Fires OnClear. Refused during
  // a redraw ("Идет перерисовка карты"; a stop is requested).
  void Clear();
  // Registers Layer as the last of its group (by its name, WMS and tile-server
  // layers always in "Satellite", tile folders in "Raster", an unknown group in
  // "Background"); false when neither its group nor "Background" exists, and
  // the layer then stays the caller's. Applies the layer's stored settings
  // ("Settings" U+0008 "LayerSettings"). During a redraw the registration
  // waits for the redraw's end. A vector layer's table resolves object
  // references to this model's layers only while the layer is registered.
  bool Add(VGLayerBase *Layer);
  // Unregisters and frees a layer of "Background" or a group before it, or of
  // "Result", "Settings" or "Legend". Fires OnBeforeDelLayer first, always.
  // False when the layer is not registered or its group is protected. During
  // a redraw the layer is freed at the redraw's end.
  bool Del(VGLayerBase *Layer);
  // Moves CurrentLayer one place toward the start of its group.
  bool LayerUp();
  // The first registered vector layer (legends included) of that full name;
  // null when none or Name is empty.
  VGLayer *GetLayer(const QString &Name) const;
  // The same over layers of every kind; Reference is left alone when none.
  bool GetLayer(const QString &Name, VGLayerBase *&Reference) const override;
  // One line per layer in render order: name "=" caption, the layer attached.
  std::unique_ptr<TStringList> GetLayerList() const;
  // Sets the groups of an empty model from the group lines of a project file:
  // a leading "-" marks a hidden group (not for "Result" and "Legend"), a bare
  // "Edit" line is dropped, and the hidden editor group "Edit=Редакторы" is
  // appended when no group is named "Edit".
  void LoadGroups(const QStringList &Lines);
  // Index >= 0: the layers in group Index; negative: the number of groups.
  int GroupCount(int Index) const;
  QString GroupCaption(int Index) const;
  // The group lines (name "=" caption) in group order.
  const TStringList &GroupList() const { return FGroupList; }
  // Layer Pos of group Order (no range check).
  VGLayerBase *GetHierarhyLayer(int Order, int Pos) const;
  int HiddenGroups() const { return FHiddenGroups; }
  // The render list in order.
  int LayerCount() const { return int(FRenderList.size()); }
  const TListRec &Record(int Index) const { return FRenderList.at(size_t(Index)); }

  bool Modified() const { return FModified; }
  // Sets Modified and NeedAutoSave.
  void SetModified(bool Value);
  bool NeedAutoSave = false;

  // Change hooks given to every vector layer and its table.
  void HandlerChgLayer(VGLayer *Layer, const QString &ID);
  void HandlerChgSem(TMemTable *Sem, const QString &ID);
  // The counter of object ids shared by the tables of the model's layers.
  qint64 *NextIDPtr() { return &FNextID; }

  TRole Role() const { return FRole; }

  // ---- public state ----
  qint32 Projection = 0;
  QString ModelType;        // "Water", "Heat" or "Sewage"
  QString GlobalOfsX;       // global offsets of the model, as text
  QString GlobalOfsY;
  double LastEditMoment = 0; // day number with the time of day as fraction
  bool DebugMode = false;    // composition writes its paint counter
  const QFont *SymbolsFont = nullptr; // not owned; handed to every vector layer
  bool InvertY = false;      // map Y grows upward on the screen
  VGLayerBase *CurrentLayer = nullptr; // not owned; null after Clear

  TModelEvent RefreshLayerList;
  TEvent OnClear;
  TEvent OnSetScale;
  TChgLayerEvent OnChgLayer;
  TChgSemEvent OnChgSem;
  TLayerEvent OnBeforeDelLayer;

  // ================= view and coordinates =================

  double Scale() const { return FScale; }
  // Stores the scale (pixels per map unit) and fires OnSetScale.
  void SetScale(double Value);
  TFPoint ViewPoint() const { return FViewPoint; }
  void SetViewPoint(const TFPoint &Value) { FViewPoint = Value; }
  double Angle() const { return FAngle; }
  void ZoomTo(double Mult);
  // Moves the view by a pixel offset; nothing without a target image.
  void Pan(int XOfs, int YOfs);
  // The map extent covered by the target image (the unrotated view).
  TFExtent GetViewPort() const;
  // Image pixel to map point; (0, 0) without a target image. The two differ
  // only for a rotated view in degrees (rotation before or after the
  // correction of degrees of latitude).
  TFPoint ClientToGIS(QPoint Pos) const;
  TFPoint ClientToPos(QPoint Pos) const;
  double GetMultX() const;
  double GetMultY() const;
  // The target image's rectangle in its parent control (ImageOrigin, size).
  QRect GetImageRect() const;
  QPoint ImageOrigin;
  // The union of all layer extents; centres and scales the view on it.
  TFExtent FullExtent();
  void FitBounds(const TFExtent &Extent, bool Exact);
  // "1:" and the scale denominator.
  QString GetScale() const;
  // Metres per degree of longitude at the view point in degrees, else 1.
  double GetDegreeSize() const;
  // Length and area in metres where the projection allows, else NaN. They
  // may convert G in place: pass a copy.
  double Perim(TGeometry &G) const;
  double Square(TGeometry &G) const;
  // Screen pixels per inch, for GetScale; the map view sets the screen's.
  double PixelsPerInch = 96;
  // An extent of Size's width:height inside Extent, centred in it.
  static TFExtent FitExtentToAspect(QSize Size, const TFExtent &Extent);

  // ================= drawing and composition =================

  // Makes Image (not owned; may be null) the target and answers the previous
  // one; composes the ready pictures onto a new target at once.
  QImage *SetTarget(QImage *Image);
  QImage *Target() const { return FTargetImage; }
  // Redraws the changed visible layers and composes the map; during a redraw
  // it only asks that redraw to stop. Needs a target image.
  void Generate();
  bool InDraw() const { return FInDraw; }
  // Every layer draws again and the composition starts from the bottom.
  void Rebuild();
  // Flags the vector layers whose colour or label column is calculated, and
  // the visible ones drawn by a custom routine.
  void InvalidateCalculated();
  // Draws every layer over FullExtent (with a margin of a twentieth) into one
  // 24-bit picture at the model's scale and writes it to Stream as a BMP file.
  // Refused from inside a redraw, like Clear.
  void Map2BMP(QIODevice &Stream, const TFExtent &FullExtent);
  // Every pixel of a 32-bit image := Color (0xAARRGGBB).
  static void ClearBMP(QImage &Bitmap, quint32 Color);
  // Animation routine named "Blink": the layer's opacity runs a triangle wave
  // from 255 to 0 and back in 1 / Speed seconds; true when it changed.
  bool Blink(VGLayer *L);
  // Blink at a given moment (a day number).
  bool BlinkAt(VGLayer *L, double Moment);
  // Called after every composition that changed the target image.
  TEvent OnTargetChanged;
  int PaintCount() const { return FPaintCount; }

  // ================= picking, references and selection =================

  // 16 + 16 upper-case hexadecimal digits: the layer key and the id.
  static QString EncodeObj(const TObject *Layer, qint64 ID);
  // The registered vector layer and id of a reference; false (null, 0) for a
  // wrong length, text that is not hexadecimal or an unknown layer. The id
  // is not looked up.
  bool DecodeObj(const QString &S, VGLayer *&ResLayer, qint64 &ResID) const;
  // The "Name" cell of the referenced object; empty for an empty or
  // unreadable reference, an unknown layer, an object the layer no longer
  // holds or a table without "Name".
  QString DecodeObjName(const QString &Val) const;
  // Hit test at pixel P: legends by their box first, then the nearest object
  // within MaxDist (map units; a point object within reach wins). Mask, when
  // not empty, keeps only layers whose full name contains it. Answers the
  // distance, 0 for a legend, NaN (null, 0) when nothing was found.
  double GetNearestVisLayer(QPoint P, VGLayerBase *&ResLayer, qint64 &ResID, double MaxDist,
                            const QString &Mask);
  // Every object whose extent meets the square of half-side MaxDist around
  // pixel P: decimal id, layer attached.
  std::unique_ptr<TStringList> GetNearestVisList(QPoint P, double MaxDist);
  void ClearSelection();

  // ================= layer files, journal replay, pasting =================

  // Opens a file (or, with a trailing backslash or slash, a folder of map
  // tiles) as a new layer chosen by the extension (".CSV", ".SHP", ".MIF",
  // ".WMS", ".WMTS", ".DXF", ".KML", ".HGT", ".JPG", compared in capitals),
  // names it uniquely (" (1)", " (2)" ...) and registers it. KML and HGT are
  // converted into the model's projection; an HGT name's N/S and E/W give the
  // signs. Answers the layer, null when nothing could be opened; an empty name
  // returns null at once, any other fires RefreshLayerList at the end. The
  // error text of a file read only in part (or of a failure) goes to
  // ReadError and to LogHandler; every line of the opened layer's LastErr
  // (what its reader went on past) goes to LogHandler too, one call a line.
  VGLayerBase *OpenLayer(const QString &FName, QString *ReadError = nullptr);
  // Replays a command journal (MapJournal.h) of ProjectFile on the loaded
  // layers. Refused (false, nothing replayed) when its identity line is
  // missing or names another project or another state of the project file.
  // True when it ran to the end or to an empty command line; false when it
  // stopped on a header line naming no layer, on an unknown key or on Cancel;
  // commands applied before a stop stay applied. StopReason gets the line
  // number (from 1) and the reason of a stop. Shows the progress window.
  bool ApplyScript(const QStringList &Script, const QString &ProjectFile, QString *StopReason = nullptr);

  // ---- the model's own recorded edit ----
  // The projection code and the global offsets set as one edit, with every
  // vector layer's code when Layers: the edited model records its inverse
  // for Undo (each layer's own former code included) and journals it (once
  // StartJournal has registered the model), so that Undo and a replay leave
  // the model's code and offsets, and the codes of layers the journal does
  // not follow, in step with the coordinates of its layers. The tile layers
  // take the new offsets; every layer is redrawn; the model counts as changed.
  void SetProjectionAndOffsets(qint32 Code, const QString &OfsX, const QString &OfsY, bool Layers = false);
  // The model's word: "SetProjection" TAB code (8 hexadecimal digits) TAB
  // offset X TAB offset Y, then for each layer given its name TAB its code;
  // any other command is ignored. A layer the model lacks is passed over.
  // Answers "".
  QString Perform(const QString &Command, TIntList *AddrTranslation = nullptr) override;
  // The name that stands for the model itself in the journal's header; no
  // layer is named so (a layer's name holds no "=").
  static QString JournalModelName() { return QStringLiteral("=Map"); }
  TObject *JournalSem() override { return nullptr; }
  QString JournalName() const override { return JournalModelName(); }
  // Pastes one layer group of copied model objects into the layer of the same
  // name as new, selected objects, tying pipe ends to nodes pasted earlier in
  // the same paste (the translation lists live for the whole paste). Only
  // layers of the group "Model" take pastes: a group of any other (or a
  // missing) layer is skipped, its name appended to Skipped. Answers the
  // first problem's text, empty on success; objects pasted before it stay.
  // A row whose geometry text is damaged (not whole hexadecimal bytes, not
  // what the text's own counts announce, a point that is NaN, infinite or
  // beyond kMaxCoordinate) is refused: nothing of it is pasted, and the
  // answer names its line, FirstLine being the number of List's first line
  // in the pasted text.
  QString AddObjects(const QStringList &List, TIntList &LayTranslation, TIntList &IDTranslation,
                     QStringList *Skipped = nullptr, int FirstLine = 1);
  // The farthest from zero a map coordinate lies in any projection of a map
  // (local metres reach it): a pasted place beyond it is damage, not a place.
  static constexpr double kMaxCoordinate = 1e11;
  // Replaces each line of Values by the decimal id of the first object of
  // the master layer PKTable whose PKField equals it (letter case aside).
  // Answers empty, or the error text ("Слой не найден: ", "Не найдено поле ",
  // "В справочнике ") with the lines before the failing one replaced.
  QString ResolvePastedLookups(QStringList &Values, const QString &PKTable, const QString &PKField);
  // Where OpenLayer logs a partly read file; may be unset.
  std::function<void(const QString &Msg)> LogHandler;

  // ================= project text file =================

  // Reads a project file (its lines in Text) into the model, which is cleared
  // first. RelPath: the project's folder (FILE columns are relative to it).
  // Answers the collected error text, empty when all went well; problems the
  // load went on with land in Warnings(). Failures of the header numbers and of
  // the finishing steps reach the caller after the finishing steps.
  QString ImportTabBase(TAnsiList &Text, const QString &RelPath);
  // Appends the lines of the project file to Text. District (may be null):
  // the polygon of a per-district export. A layer block that fails raises
  // "Ошибка экспорта слоя ..."; values whose TABs were turned into blanks are
  // reported in Warnings().
  void ExportTabBase(TStringList &Text, const QString &RelPath, const TGeometry *District);
  // ExportTabBase into a file through a temporary file, so that the old file
  // stays whole when anything fails. RelPath is the file's folder.
  void SaveTabBase(const QString &FileName, const TGeometry *District);
  // Problems of the last load or save that did not stop it.
  TLoadWarnings &Warnings() { return FWarnings; }
  // The version number written into project files.
  static quint64 FileVersion();
  // A version number as the file's Version line writes it: upper-case
  // hexadecimal without leading zeros (3.23.3.14 gives "300170003000E").
  static QString VersionText(quint64 Version);

protected:
  // Schema completion of a loaded model by its kind (ModelType), run by the
  // reader's finishing steps. The steps of each kind are written with the
  // step kinds below; the routines after them are shared by the kinds.
  // CompleteSchema runs the kind's completion; a link it gave a column to a
  // table the model lacks is taken back (a new column stays without it and
  // Warnings() says so), so that the load can resolve every link.
  void CompleteSchema(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion);
  void CompleteWaterModel(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion);
  void CompleteHeatModel(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion);
  void CompleteSewageModel(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion);
  void RenameEditorLayers(const TStringList &List);
  void MarkTableLayersNoGeom();
  void AddSelectionColumns();
  void AddCalibrationColumns();
  void AddCalibrationBoard(const QString &RelPath, TIntList &AddrMap, bool SetEditor);
  void AddSelectionList(const QString &RelPath, TIntList &AddrMap);
  void CompleteDeviceLayer();
  void CompleteQualityColumns();
  // The pumps' constant power and the options of pressure-driven demand.
  void CompletePowerAndDemandModel();
  // The outfalls of a fixed stage.
  void CompleteFixedOutfalls();
  // The result columns of a heat run on consumers, sources and pipes (supply
  // and return), with their units, and the editor rows that show them.
  void AddHeatResultColumns();
  // The option DateRepl (where a run starts: now, the latest measured moment
  // or the calendar's day) with its choice table and editor row.
  void AddRunStartOption(const QString &RelPath, TIntList &AddrMap);
  void CompleteSewageResults();
  // The object columns of the water rules (If, Then, Else) typed OBJ, with
  // the references of a file that typed them as text translated.
  void RuleReferenceColumns(const TIntList &AddrMap);
  // The layer restrictions' row that opens a rule in the rules editor.
  void AddRuleEditorRestriction(const QString &RelPath, TIntList &AddrMap);
  // Step kinds.
  void AddColumns(const QString &LayerName, const QStringList &Definitions);
  bool EnsureEditorRow(VGLayer *Editor, const QString &Field, const QList<QPair<QString, QString>> &Cells);
  // The id of the first editor row whose Field is Field (case ignored), -1 when none.
  qint64 EditorRowID(VGLayer *Editor, const QString &Field);
  // Writes one cell of the editor row Field when the row and the column exist.
  void SetEditorCell(VGLayer *Editor, const QString &Field, const QString &Col, const QString &Value);
  void RemoveEditorRow(VGLayer *Editor, const QString &Field);
  // Ensures editor rows that carry a hint only: pairs of Field and Hint.
  void EnsureHintedRows(VGLayer *Editor, std::initializer_list<std::pair<const char *, const char *>> Rows);
  // The table of a layer, null when the layer is missing.
  TMemTable *LayerSem(const QString &LayerName) const;
  // Reads an embedded block (text in the program, lines separated by CR LF)
  // when no layer of its full name exists; its errors go to Warnings().
  void CreateMissingLayer(const QString &Block, const QString &RelPath, TIntList &AddrMap);
  // Writes the object lines of a vector layer's block. Whatever fails here
  // fails the whole save (ExportTabBase raises "Ошибка экспорта слоя ...");
  // virtual so that such a failure can be brought about.
  virtual void WriteLayerObjects(TStringList &Text, VGLayer *Layer, const QString &RelPath,
                                 const TGeometry *District);

private:
  // registry
  void Unregister(int Index);
  void ApplyStoredSettings(VGLayerBase *Layer);
  void BindVectorLayer(VGLayer *Layer);
  void LayerAddedHook(VGLayer *Sender);
  void LayerObjectErasedHook(VGLayer *Sender);
  void HideEmptiedLayer(VGLayer *Layer);
  static void ReleaseLayer(VGLayerBase *Layer);
  void FlushDeferred();
  int GroupOfIndex(int Index) const;
  int TargetGroup(const VGLayerBase *Layer) const;
  int GroupIndex(const QString &Name) const;
  // The projection edit carried out: Layers are (name, code) pairs.
  void ApplyProjection(qint32 Code, const QString &OfsX, const QString &OfsY,
                       const std::vector<std::pair<QString, qint32>> &Layers);

  // The registered vector layer whose key is Key, null when none.
  VGLayer *LayerByKey(qint64 Key) const;

  // view
  double DegreeFactor() const; // c: the correction of degrees of latitude
  TFExtent ProjectionBounds() const;
  int TargetWidth() const;
  int TargetHeight() const;

  // drawing
  // Raises "Идет перерисовка карты, повторите действие" (and asks the redraw
  // to stop) when called from inside a redraw.
  void CheckNotDrawing();
  void DrawRecord(TListRec &Rec, double Scale);
  void ComposeLayers();
  void BlendLayerBitmap(QPainter &Painter, const TFExtent &ReadyExtent, const QImage &Bitmap, quint8 Opacity);
  void StopLongOperation(VGLayerBase *Sender);
  static void AdvanceFlowPhase(QImage &Bitmap);
  bool RunAnimation(VGLayer *Layer);

  // project file reader
  // Reads one layer block and registers its layer; answers the block's error
  // text. A layer whose group the model lacks (and "Background" with it) is
  // left out with a warning and no error. The block's object references are
  // translated later, by TranslatePendingRefs, which a caller runs once the
  // blocks they may point into are read.
  QString ReadLayerBlock(TAnsiList &Lines, const QString &RelPath, TIntList &AddrMap);
  // The picture layer of a block's lines; null (with a load warning) when the
  // picture cannot be opened, so that the block is kept as text, not lost.
  std::unique_ptr<VGLayerBase> ReadPictureBlock(const QStringList &Lines);
  // The map-sheet folder of a block's lines; null (with a load warning) when
  // the folder holds no sheet now, so that the block is kept as text.
  std::unique_ptr<VGLayerBase> ReadTileBlock(const QStringList &Lines);
  // The web map or tile-server layer of a block's lines (Type names which).
  std::unique_ptr<VGLayerBase> ReadWebMapBlock(const QString &Type, const QStringList &Lines);
  QString ReadVectorBlock(TAnsiList &Lines, const TStringList &Items, const QString &RelPath, TIntList &AddrMap,
                          QString &Error);
  void ReadObjects(TAnsiList &Lines, VGLayer &Layer, TIntList &AddrMap, QString &Error, int &LinkErrors);
  // Stores Geom for object ID with its ends tied to the nodes that the tie
  // block names (file keys translated through AddrMap); false, with the shape
  // stored as read and untied, when a node is missing or a tie fails.
  bool TieObject(VGLayer &Layer, qint64 ID, TGeometry &Geom, const TIntList &AddrMap, quint64 FLayer, qint64 FID,
                 quint64 LLayer, qint64 LID);
  // Translates the object references of one OBJ column from the file's layer
  // keys (AddrMap) to the live layers' keys.
  void TranslateObjectRefs(VGLayer *Layer, int Col, const TIntList &AddrMap);
  // Translates the OBJ columns of every layer read since the last call, once
  // the blocks their references may point into are read, and marks their
  // tables translated.
  void TranslatePendingRefs(const TIntList &AddrMap);
  // Takes a failed or dropped layer's key out of the address map, so that
  // links and references to it count as missing.
  static void ForgetKey(TIntList &AddrMap, qint64 Key, const VGLayer *Layer);
  // A block whose layer has no group in the model: reported, not loaded.
  void WarnNoGroup(const VGLayerBase &Layer);
  void FinishTabBaseImport(const QString &RelPath, TIntList &AddrMap, qint64 FileVersion);
  void ResolveModelLinks();

  // project file writer
  void WriteLayerBlock(TStringList &Text, VGLayer *Layer, const QString &RelPath, const TGeometry *District);
  QString DistrictGeometry(VGLayer *Layer, qint64 ID, const TGeometry &District);
  static void WriteKeptBlock(TStringList &Text, const VGKeptBlock &Layer);
  static void WritePictureBlock(TStringList &Text, VGLayerPic &Layer);
  static void WriteTileBlock(TStringList &Text, VGTileLayer &Layer);
  // A web map or tile-server block: "Satellite", the caption, the class, the settings lines.
  static void WriteWebMapBlock(TStringList &Text, VGLayerBase &Layer);

  TRole FRole;
  qint64 FNextID = 0;
  bool FModified = false;
  int FPaintCount = 0;
  bool FInDraw = false;
  bool FStopReq = false;
  bool FAllowStop = false;
  TStringList FGroupList;
  int FDefaultGroup = -1;
  int FHiddenGroups = 0;
  std::vector<QPoint> FTypes; // per group: X first render index, Y layer count
  QImage *FTargetImage = nullptr;
  std::vector<TListRec> FRenderList;
  QImage FMiddleResult;       // blend of the layers 0 .. FMiddleResultCnt
  int FMiddleResultCnt = 0;
  TFExtent FReqExtent = TFExtent::Empty();
  int FPrevWidth = 0;
  int FPrevHeight = 0;
  TFPoint FViewPoint;
  double FScale = 0;
  double FMultX = 1;
  double FMultY = 1;
  double FAngle = 0;
  bool FRebuildReq = false;
  qint64 FLongTime = 0;
  std::vector<VGLayerBase *> FPendingAdd; // registrations waiting for the redraw's end
  std::vector<VGLayerBase *> FPendingDel; // deletions waiting for the redraw's end
  TLoadWarnings FWarnings;
  // OBJ columns of the layers read whose references wait for the rest of the file.
  struct TPendingRefs {
    quint64 Layer; // the layer's key in this run
    std::vector<int> Cols;
  };
  std::vector<TPendingRefs> FPendingRefs;
};
