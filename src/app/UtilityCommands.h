#pragma once
// The data-transfer and layer-tool commands of the main window: transfers by
// place and by key, interpolation between layers, of heights and of a picture,
// common ends from node names, islands, magnets, reference tables, shifts by
// vectors, line correction and pipe directions. Each asks its parameters
// through the parameter dialog, runs its tool inside one undo step named by
// the command's caption (so one Undo takes the whole command back), and
// reports in a message box, the main log or a result tab. A failure closes the
// undo step first and is shown in an error box.
//
// What belongs to the window comes in as callbacks. User-interface thread only.

#include <QString>

#include <functional>

class TAlphaRender;
class TResultsFiles;
class TStringList;
class VGLayer;
struct TMainContext;

class TUtilityCommands {
public:
  // All three are the window's and outlive this object.
  TUtilityCommands(TAlphaRender &Render, TMainContext &Context, TResultsFiles &Results);

  // The window's result tab, main log and layer tree.
  std::function<void(const TStringList &Table, const QString &Caption)> ShowTableTab;
  std::function<void(const QString &Line)> LogMessage;
  std::function<void()> SyncLayerList;
  // The map view's junction layer; the layer tree's active vector layer.
  std::function<VGLayer *()> JuncLayer;
  std::function<VGLayer *()> SelectedLayer;
  // The time bar lost its records (the results file is gone).
  std::function<void()> ResultsDropped;

  // The commands, by their action names without "Action".
  void TransferByDist();
  void TransferByKey();
  void InterpolateBtwLayers();
  void InterpolHeight();
  void BGInterpol();
  void TopoFromSemantic();
  void CountIslands();
  void Magnet();
  void ImportLUList();
  void MoveByOfsLayer();
  void CorrectPipes();
  void ChgPipesDir();

  // Attaches the twelve commands to their rows by name.
  void AttachTo(class TActionList &Actions);

private:
  TAlphaRender &FRender;
  TMainContext &FContext;
  TResultsFiles &FResults;
};
