#pragma once
// TActionList: the catalog of the main window's commands. One data row per
// command (name, caption with its line breaks, category, hint, help context,
// image index, shortcut and enabling rule) in the order of the window's
// action list, and beside each row its handler, attached by name once the
// command exists. The rules are evaluated here over a small state (what the
// model is, whether an object is being drawn, whether a run is going ...), so
// the widgets only copy the answers onto their actions.
//
// A command without a handler is a placeholder: it keeps its place in the
// menus and on the buttons but is disabled whatever its rule says.

#include <QString>

#include <functional>
#include <vector>

class TAlphaRender;
class VGLayer;

// The update handlers of the commands.
enum class TActionRule : unsigned char {
  Always,                   // no update handler
  IsModelLoaded,            // the model has Model:Junction and nothing is being drawn
  DisableWhileDrawing,      // nothing is being drawn
  IsWaterLoaded,            // a water model, nothing being drawn
  IsSewageLoaded,           // a sewage model, nothing being drawn
  IsLayerSelected,          // the current layer is a vector layer
  UndoActionUpdate,         // an undo step exists, nothing being drawn
  RedoActionUpdate,         // a redo step exists, nothing being drawn
  ClearUndoActionUpdate,    // an undo or redo step exists
  EscActionUpdate,          // the new-object layer holds an object
  CopyToBufferActionUpdate, // a model is bound and the map, a grid or a chart is active
};

enum class TModelKind : unsigned char { None, Water, Heat, Sewage };

// What the rules look at, gathered once per pass.
struct TActionState {
  TModelKind Kind = TModelKind::None;
  bool HasJunctionLayer = false;     // the model has the layer Model:Junction
  bool DrawingNewObject = false;     // IsDrawingNewObject
  bool NewObjHasObject = false;      // the new-object layer holds at least one object
  bool CurrentLayerIsVector = false; // the model's current layer is a VGLayer
  bool RunGoing = false;             // a water, heat or sewage run is under way
  bool CanUndo = false, CanRedo = false;
  bool CopySourceActive = false; // the map page, a string grid or a chart has the focus
};

struct TActionRow {
  const char *Name;
  const char *Caption; // UTF-8; "\n" where the caption breaks its line
  const char *Category;
  const char *Hint;
  int HelpContext;
  int ImageIndex; // position in the window's image list; -1 for none
  const char *ShortCut; // portable key text ("Ctrl+Z"); empty for none
  TActionRule Rule;
  // Opening a project and making a new one also wait for a run to end.
  bool NoRun;
};

class TActionList {
public:
  using THandler = std::function<void()>;

  TActionList();

  // The rows, in the order of the window's action list.
  static const std::vector<TActionRow> &Rows();
  int Count() const { return int(Rows().size()); }
  const TActionRow &Row(int Index) const { return Rows()[size_t(Index)]; }
  // The row of a command name; -1 when the catalog has none.
  int IndexOf(const QString &Name) const;

  // Attaches the handler of command Name (an unknown name is a program fault).
  void SetHandler(const QString &Name, THandler Handler);
  bool HasHandler(int Index) const { return bool(FHandlers[size_t(Index)]); }
  // Runs the handler of the row; false for a placeholder.
  bool Execute(int Index) const;

  // Whether the row's rule allows the command in state S.
  static bool RuleAllows(const TActionRow &Row, const TActionState &S);
  // The command's enabling: its rule, and only for a command with a handler.
  bool Enabled(int Index, const TActionState &S) const { return HasHandler(Index) && RuleAllows(Row(Index), S); }

private:
  std::vector<THandler> FHandlers;
};

// The new-object layer exists and holds object 0 or object 1.
bool IsDrawingNewObject(const VGLayer *NewObj);
// Exact comparisons of the model's kind.
bool IsWaterModel(const QString &ModelType);
bool IsHeatModel(const QString &ModelType);
bool IsSewageModel(const QString &ModelType);
// The state of the model and the new-object layer (NewObj may be null); the
// undo history's state comes from the program's history. RunGoing and
// CopySourceActive stay false for the caller to set.
TActionState ModelActionState(const TAlphaRender &Render, const VGLayer *NewObj);

// The caption of the named command on one line (an undo step is named by it);
// empty for an unknown name.
QString ActionCaption(const char *Action);
// Runs a command's body; a failure hides the progress window and is shown in
// an error box, so the command ends quietly.
void RunShowingFailure(const std::function<void()> &Body);
