#pragma once
// The commands of the layer tree: loading, refreshing, exporting, deleting,
// renaming, raising, grouping and projecting layers, spreading a layer's
// settings over the themes, adding and deleting single objects. They act on
// the layer of the tree's active row and ask through Prompt() and Progress();
// what needs a dialog of the user interface comes in as a callback.
// Failures are raised as ERvError with the Russian text.
// User-interface thread only.

#include "app/LayerTree.h"

#include <QString>
#include <QStringList>

#include <functional>

class TMemTable;

class TLayerCommands {
public:
  explicit TLayerCommands(TLayerTree &Tree) : FTree(Tree) {}

  // The row the commands act on (the tree grid's active row).
  TLayerTree::TRow Active;

  // The filter of the open dialogs.
  static QString OpenFilter();

  void LoadLayers();
  // Opens a folder of map sheets; the last folder is kept under "LastPath" in
  // the section Section of the settings ini file.
  void AddMapSheets(const QString &Section);
  void DeleteLayer();
  void RefreshFromFile();
  void RenameLayer();
  void RaiseLayer();
  void GroupLayer();
  void FillAllThemes();
  void ChooseLayerProjection();
  void ExportMIF();
  // Centres on the first object whose column 1 is the typed text.
  void FindObject();
  void LayerSetup();
  // Whether "+" and "-" are enabled.
  bool AddItemEnabled() const;
  void AddItem();
  void DelItem();

  // The column chooser: table, parameter lines → chosen "name=caption" lines.
  std::function<QStringList(TMemTable *Table, const QStringList &Params)> SelectFields;
  // The projection chooser: old code → new code (old on Cancel).
  std::function<int(int Code)> ChooseProjection;
  std::function<void(VGLayerBase *Layer)> ChgLayerSettings;
  std::function<void(VGLayer *Layer, qint64 ID)> FillDefaults;
  // After a layer's set-up dialog, without ChgLayerSettings: keep its scale
  // limits, visibility and opacity.
  std::function<void(VGLayerBase *Layer)> SaveLayerInfo;

private:
  TAlphaRender *BoundRender() const;
  VGLayer *Overlay() const;
  void Sync();
  void ShowProp(VGLayer *L, qint64 ID);

  TLayerTree &FTree;
};

// Writes Layer into File with its extension made ".mif" and beside it the
// ".mid" twin, both in Windows-1251 and replaced together; a failure of the
// writer or of a file (nothing replaced) is raised as ERvError.
void WriteLayerMIF(VGLayer &Layer, const QString &File);
// "Экспорт слоя в MIF файл ...": the map model's current layer, when it is a
// vector layer, into the file the save question chooses. False when nothing
// was written (Cancel, no vector layer).
bool ExportCurrentLayerMIF(TAlphaRender &Model);
