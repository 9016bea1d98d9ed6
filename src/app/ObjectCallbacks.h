#pragma once
// TObjectCallbacks: what the property tree, the layer tree, the log and table
// frames and the map view ask of the main window about single objects. They
// know no model: they ask here for a field's display text and lookup list,
// hand over an edited value to be stored under undo, and ask to show or
// centre an object, to fill a new object's defaults, to chart an object's
// calculated values over the open results and to run a layer's special editor.
//
// Every callback works on the layer's current object (CurrentID) unless an id
// is passed. Questions go through Prompt(), the progress through Progress();
// what the frames must do (empty the tree, select a row, open a chart tab)
// comes in as hooks, so that everything here runs without a display.
// User-interface thread only.

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TAlphaRender;
class TMapContext;
class TMemTable;
class TObject;
class TStringList;
class VGLayer;
class VGLayerBase;
struct TMainContext;

class TObjectCallbacks {
public:
  // The property tree, as far as these callbacks use it; any hook may be unset.
  struct TPropertyTree {
    std::function<void()> Clear;      // shows nothing
    std::function<void()> BeforeInit; // hides an open in-place editor
    // Shows the current object of Layer, arranged by Struct (an editor
    // layer's table), or all columns when Struct is null.
    std::function<void(VGLayer *Layer, TMemTable *Struct)> InitStruct;
    std::function<VGLayer *()> ShownLayer; // the layer whose object is shown, null for none
    std::function<TMemTable *()> ShownStruct; // the table the lines are laid out by, null for none
    std::function<qint64()> ShownID;       // the id of the object shown
    std::function<int()> TimeBarPosition;  // the record the time slider chose
  };
  // The layer tree, as far as these callbacks use it.
  struct TLayerTree {
    std::function<void(VGLayer *Layer, qint64 ID)> SelectLayer;
    std::function<void()> SyncToRender;
  };
  // Opens a chart tab: the table, the title, the chart parameters and what
  // the chart frame rebuilds itself from (layer, field lines, id).
  using TShowChart = std::function<void(const TStringList &Table, const QString &Title, const TStringList &Params,
                                        VGLayer *Layer, const QString &Fields, qint64 ID)>;

  // All three are the window's and outlive this object.
  TObjectCallbacks(TMapContext &Map, TMainContext &Ctx);

  TPropertyTree PropTree;
  TLayerTree LayerTree;
  TShowChart ShowChart;
  std::function<void()> ShowMapTab;
  // A main-log line; Obj (may be null) is the layer the line points into.
  std::function<void(const QString &Text, TObject *Obj)> Log;

  // The display text of the current object's field FieldName.
  QString GetPropertyText(const QString &FieldName, VGLayer *Layer);
  // Stores an edited value of the current object under undo, converting it by
  // the column's type; the conversion failures reach the caller before
  // anything is written.
  void SetPropertyText(const QString &FieldName, const QString &Text, VGLayer *Layer);
  // "id=value" lines of the layer and column that Key names ("layer_column").
  QString GetLookupList(const QString &Key);

  // Shows the object in the property tree, the layer tree and the highlight;
  // without a layer the property tree is emptied.
  void ShowObjectProperties(VGLayer *Layer, qint64 ID);
  // After the model changed under them (undo, redo, a replayed journal): the
  // property tree and the highlight show their object as it is now, or
  // nothing where it is gone; an object erased and brought back (its erasing
  // undone) shows again. The tree is laid out anew: an edit still open in it
  // must have been ended before the change. (A run's results need no more
  // than the repaint the time slider's change gives: the tree reads its
  // values, and the highlight its calculated look, as it draws.)
  void RefreshShownObject();
  // Centres the map on the object (or on what its foreign key names); true
  // when the map moved.
  bool CenterOnObject(VGLayer *Layer, qint64 ID);
  // Writes the defaults of the layer's editor into a new object.
  void FillDefaults(VGLayer *Layer, qint64 ID);
  // Charts the fields (one column name a line) of the object over every
  // record of the open results.
  void BuildObjectChart(VGLayer *Layer, const QString &Fields, qint64 ID);
  // Runs the editor method that Settings:LayerRestrict names for the layer;
  // true when one ran.
  bool SpecialEdit(VGLayer *Layer);

  void RepaintProject();
  void LayerSettingsChanged(VGLayerBase *Layer);
  void BeforeDeleteLayer(VGLayerBase *Layer);

private:
  TAlphaRender &Render() const;
  QString ForeignKeyText(VGLayer *Layer, int Col, qint64 ID, const QString &Text);
  QString ConvertEdited(const QString &Type, const QString &Text) const;
  void StoreEdited(VGLayer *Layer, int Col, const QString &Value, const QString &FieldName);
  void Relink(VGLayer *Layer, const QString &Text, bool Start);
  void ShowInTree(VGLayer *Layer, qint64 ID);
  void ShowHighlight(VGLayer *Layer, qint64 ID);
  // The object the highlight copies; false when it shows none.
  bool Highlighted(VGLayer *&Layer, qint64 &ID) const;
  void LogOnce(VGLayer *Layer, qint64 ID, int Col, const QString &Message);

  TMapContext &FMap;
  TMainContext &FCtx;
  // (table, object, column) whose bad foreign key was already logged
  QSet<QString> FReported;
  // The object last shown, by its layer's handle, and whether it has been
  // seen gone since (erased, or its making undone).
  struct TShown {
    quint64 Layer = 0;
    qint64 ID = 0;
    bool Gone = false;
  } FShown;
};

// The display form of a "TIME" cell: whole seconds a line (bad text counts as
// 0), as hours and two-digit minutes, with seconds when asked.
QString TimeCellText(const QString &Text, bool WithSeconds);
// A date and time typed in the program's form ("d.m.yyyy", optionally
// followed by "h:n" or "h:n:s") as a day number; ERvError when it is none.
double ParseDateTimeText(const QString &Text);
