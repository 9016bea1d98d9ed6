#pragma once
// TSelectionCommands: the commands of the menu "Выделение" and their
// neighbours. Each picks model objects by a rule (in the view, inside a drawn
// area or a selected area object, by their number of links, reachable from
// the current junction ...) and combines every result with the selection
// already there by the selection mode: "=" takes the result, "ИЛИ" adds the
// hits, "И" keeps only what was selected and hit. Most commands set the mode
// back to "=" when they end, so "ИЛИ" and "И" apply to one command only.
//
// A selected object has mask bit TTag::kMaskSelected; the rules write it
// straight into the layer's id set, outside the undo history, and flag the
// layer for repaint. Only the inversion (undoable masks) and the deletion of
// the selected objects are undo steps.
//
// The mode lives here; the window's three buttons show it (OnModeChanged) and
// set it (SetMode). A missing layer or column makes a command do nothing.
// User-interface thread only.

#include <QString>

#include <functional>
#include <vector>

class TMapContext;
class TObject;
class TReportTabs;
class TTag;
class VGLayer;

enum class TSelMode { Eq, Or, And }; // "=", "ИЛИ", "И"

// One rule result for one row of a table's id set: with "=" a hit selects and
// a miss deselects, "ИЛИ" selects hits only, "И" deselects misses only. The
// table editor and the selection commands share it.
void CombineMask(TTag &Tag, qint64 ID, bool Hit, TSelMode Mode);

class TSelectionCommands {
public:
  // What the window gives; any hook may be unset.
  struct THooks {
    std::function<VGLayer *()> TreeLayer;                 // the vector layer chosen in the layer tree
    std::function<std::vector<VGLayer *>()> TreeGroup;    // the vector layers of the group row chosen there
    std::function<void(const QString &Text, TObject *Obj)> Log; // a main-log line
    std::function<void(bool Running)> RedrawTimer;        // stops and restarts the map's redraw
    std::function<void()> ForceEditClose;                 // ends an edit open in the property tree
    std::function<VGLayer *()> ShownLayer;                // the layer the property tree shows
    std::function<void()> ClearProperties;                // empties the property tree
    std::function<void()> ShowQuery;                      // the query window, without waiting
  };

  // Map and Tabs are the window's and outlive this object.
  TSelectionCommands(TMapContext &Map, const TReportTabs &Tabs);

  THooks Hooks;
  std::function<void(TSelMode Mode)> OnModeChanged;

  TSelMode Mode() const { return FMode; }
  void SetMode(TSelMode Mode);

  // One rule result for an object of a layer, by the current mode.
  void CombineSelection(VGLayer *Layer, qint64 ID, bool Hit);
  // Selects the junctions of Layer with exactly LinkCount tied link ends, by
  // the mode; answers the number of hits. Progress "Выделение концов" with
  // Cancel.
  int SelectJunctionsByLinkCount(VGLayer *Layer, int LinkCount);
  // Asks, then deletes the selected objects of Layer (with the links tied to
  // a deleted point) as one undo step "Удаление выделенных объектов";
  // refusals go to the log tab "Ошибки удаления". Progress with Cancel.
  void EraseSelectedObjects(VGLayer *Layer);

  void SelectNoneActionExecute();
  void SelectOnScreenActionExecute();
  void SelectByAreaActionExecute();
  void SelectBySelectedActionExecute();
  void SelectFinalJuncsActionExecute();
  void SelectLinksFromJuncsActionExecute();
  void InvertLayerSelectionActionExecute();
  void SelectByTopoActionExecute();
  void SelectBypassExecute();
  void SelectRefsActionExecute();
  void SelectQueryActionExecute();
  void EraseSelectedActionExecute();
  void SelectIntersectWithPipesActionExecute();
  void SetNewObjActionExecute();
  void SetSelActionExecute();

private:
  VGLayer *CurrentVector() const;
  VGLayer *TreeLayer() const;
  // Sets the mode back to "=" when it goes out of scope.
  class TPressEq;

  TMapContext &FMap;
  const TReportTabs &FTabs;
  TSelMode FMode = TSelMode::Eq;
};
