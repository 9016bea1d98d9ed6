#pragma once
// VGLayerBase: the root of every map layer (vector, shapefile, legends,
// pictures, map sheets, web maps). It holds what the map model needs of any
// layer: names, projection, visibility, opacity, scale limits and the redraw
// flags, and declares what every layer class answers (extent, set-up, settings
// text, opening a file, drawing). The class name of a layer is written into
// project files, so the class tree is part of the project format.
//
// Redraw protocol shared by the map model and every Repaint:
//  1. a change of a layer's data or settings sets NeedToRepaint (the map model
//     also sets it when the view changes);
//  2. the map model calls Repaint on the layers that need it; Repaint sets
//     InDraw, clears StopDraw, draws, clears NeedToRepaint, sets NeedToRebuild
//     and clears InDraw;
//  3. long drawing loops call OnLongTimeOp whenever more than LongTime ticks
//     (ReadTimeStamp) passed since the last call (TimeToStop does this); when
//     the handler set StopDraw, the loop stops, NeedToRebuild is set and the
//     repaint ends early;
//  4. long loops also ask OnBusy (when set) before each object: true ends the loop;
//  5. after compositing the map model clears NeedToRebuild.
//
// Ownership: the map model owns its layers. ReferCount is kept for holders
// that share a layer (the map model, table sets): each raises it when it takes
// the layer and lowers it when it lets go; the one that brings it to 0 frees
// the layer. User-interface thread only.

#include "core/Object.h"
#include "geo/Geometry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class TIniFile;
class TLgCanvas;
class TStringList;

class VGLayerBase : public TObject {
public:
  using TBusyEvent = std::function<bool()>;
  using TNotifyEvent = std::function<void(VGLayerBase *Sender)>;

  VGLayerBase() = default;
  ~VGLayerBase() override = default;
  VGLayerBase(const VGLayerBase &) = delete;
  VGLayerBase &operator=(const VGLayerBase &) = delete;

  // ---- what every layer class answers (the base raises "<op> not implemented.") ----
  // The layer's bounding box in its own coordinates.
  virtual TFExtent Extent();
  // Shows the layer's set-up dialog; true when the user confirmed a change.
  virtual bool Setup();
  // Reads the layer's settings from name=value lines (the layer's settings
  // text in the project file).
  virtual void ImportSettings(const TStringList &List);
  // Writes the layer's settings as name=value lines.
  virtual void ExportSettings(TStringList &List);
  // Reads the layer from a file; answers an error text, empty on success.
  virtual QString Open(const QString &FName);
  // Draws the part of the layer inside ViewPort (map coordinates) onto Canvas
  // (not owned; may be null). Render is the map model, a plain object through
  // which layers may reach other layers. Answers -1 when nothing was drawn,
  // else 0 or more. The base draws nothing.
  virtual int Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *Render);

  // ---- display settings in an ini section ----
  // Reads "MinScale", "MaxScale" (empty becomes "0"), "Visible" and "Opacity"
  // (defaults: the current values; low 8 bits kept).
  void LoadInfo(const QString &Sect, const TIniFile &Ini);
  // Writes them in that order. With a null Ini the settings ini file
  // (SettingsIniPath) is opened for the call and written back.
  void SaveInfo(const QString &Sect, TIniFile *Ini);

  // ---- pixel geometry for clipping lines to a drawing surface ----
  // 0 <= P.X <= Area.X and 0 <= P.Y <= Area.Y (Area: the far corner).
  static bool PtInRect(const TFPoint &P, const TFPoint &Area);
  // The segments A and B cross (touching at an end counts on one side).
  static bool LinesCross(const TFPoint &LineAP1, const TFPoint &LineAP2, const TFPoint &LineBP1,
                         const TFPoint &LineBP2);
  // Crossing point of the infinite lines through A and B; parallel lines give
  // infinite or NaN coordinates.
  static TFPoint Intersect(const TFPoint &LineAP1, const TFPoint &LineAP2, const TFPoint &LineBP1,
                           const TFPoint &LineBP2);
  // Cuts segment S-F to the rectangle of PtInRect: each edge crossed (bottom,
  // left, top, right) moves the end lying outside it onto the crossing.
  // True when an end is inside afterwards.
  static bool LineInRect(TFPoint &S, TFPoint &F, const TFPoint &Area);

  bool CanUndo() const { return FCanUndo; }
  void SetCanUndo(bool Value) { FCanUndo = Value; }

  // ---- public state ----
  qint32 Projection = 0; // projection code of the layer's coordinates
  // Full name of another layer tied to this one for editing its objects
  // ("Edit" in the project file, set by the map model).
  QString Editor;
  bool NeedToRepaint = false;
  bool NeedToRebuild = false;
  bool Selectable = true;
  TBusyEvent OnBusy;
  bool Visible = false;
  quint8 Opacity = 255;
  QString MinScale; // scale limits as number text; each class reads them its own way
  QString MaxScale;
  quint32 RepaintCount = 0;
  bool IsOverlayer = false;
  // Full layer name: group, U+0008, name; the map model's key.
  QString Name;
  QString Caption;
  qint32 ReferCount = 0;
  TNotifyEvent OnLongTimeOp;
  qint64 LongTime = 0; // period of OnLongTimeOp in ReadTimeStamp ticks; <= 0: never
  bool StopDraw = false;
  bool InDraw = false;

  // What drawing found that the user should hear of (a picture refused for
  // its size ...), oldest first, and forgotten: the map model hands it to its
  // log after each repaint. Any thread may add (Warn); see Warn.
  QStringList TakeWarnings();

protected:
  // Adds a line for TakeWarnings; download workers call it too.
  void Warn(const QString &Line);
  // For long drawing loops: when LongTime is above 0, OnLongTimeOp is set and
  // more than LongTime ticks passed since Start, calls OnLongTimeOp and renews
  // Start. Answers StopDraw after that (false when nothing was called).
  bool TimeToStop(qint64 &Start);

  bool FCanUndo = false;

private:
  std::mutex FWarnLock;
  QStringList FWarnings;
};

// Sets InDraw for a scope and clears it on every path.
class TInDrawGuard {
public:
  explicit TInDrawGuard(VGLayerBase &Layer) : FLayer(Layer) { FLayer.InDraw = true; }
  ~TInDrawGuard() { FLayer.InDraw = false; }
  TInDrawGuard(const TInDrawGuard &) = delete;
  TInDrawGuard &operator=(const TInDrawGuard &) = delete;

private:
  VGLayerBase &FLayer;
};
