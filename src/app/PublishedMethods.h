#pragma once
// The closed list of routines that project files may name. A project binds a
// calculated column's getter ("Method") and write hook ("Put"), a layer's
// drawing ("Draw"), its erase hook ("OnErase") and its special editor (the
// EditMethod of Settings:LayerRestrict) by name; those names are part of the
// project format. Each name belongs to exactly one kind and lands only in the
// table of that kind, so project text reaches nothing else, and a name of
// another kind is never called. The window's units give the functions as
// they are built; a name without a function stays unbound (and is kept for
// saving).

#include "core/MethodTable.h"
#include "core/AttributeTable.h"
#include "map/MapModel.h"

#include <functional>

// An editor called with the layer whose current object is edited; true when
// it handled the edit.
using TEditorMethod = std::function<bool(VGLayer *Layer)>;

// The editor methods that Settings:LayerRestrict names, filled with the rest.
TMethodTable<TEditorMethod> &EditorMethods();

// One field per published name; the field's type is the name's kind.
struct TPublishedMethods {
  // calculated values of the results file
  TMemTable::TGetVirtData GetWJuncCalcData, GetWPipeCalcData, GetHJuncCalcData, GetHPipeCalcData,
      GetSJuncCalcData, GetSPipeCalcData;
  // names, labels and values of the time position
  TMemTable::TGetVirtData GetWJuncName, GetWPipeName, GetLabelData, GetCalcValue;
  // devices and calibration points
  TMemTable::TGetVirtData GetDeviceData, GetCalibrMsg, GetCalibrValue, GetDeviceValue;
  TMemTable::TPutVirtData SetDev, SetCoord;
  TAlphaRender::TEraseMethod ReinitDevs;
  TAlphaRender::TCustomDraw CustomDrawGrid;
  TEditorMethod ChooseObjField, EditLabelMethod, EditRuleMethod, EditTankVol;
};

// Empties the five tables (getters, putters, draw, erase and editor methods)
// and registers every bound field of Methods under its own name. Run once at
// start, before any model is read.
void InstallPublishedMethods(const TPublishedMethods &Methods);
