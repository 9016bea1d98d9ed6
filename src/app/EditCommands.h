#pragma once
// TEditCommands: the model-editing commands of the main window.
//  - network: "Упрощение сети", "Удаление выделенных узлов", "Отобразить
//    скелет сети", "Удалить замкнутые трубы модели", "Упрощение труб",
//    "Проверка топологии труб", "FindDoublePipesAction";
//  - parameters: "Диаметры", "Заполнить малые потери на трубах", "Заполнить
//    эффективность насосов", "Убрать потребление на узлах между закрытыми
//    трубами", "Создать слой переходов диаметра", the initial conditions of
//    heat and sewage models ("Заполнить начальную температуру труб",
//    "Удалить начальные условия");
//  - geometry: both affine transforms, "Определить квадратные райноны",
//    "Магнит конечных узлов к объектам выбранного слоя", "Дома из слоя
//    линий", "Перейти в точку с координатами...";
//  - drawings into pipes: "Добавить трубы из слоя линий" (report in the log
//    tab "Импорт труб"), "Под домами";
//  - "Вставить геометрию" of the model clipboard text;
//  - "Легенда" of the current layer.
// Every command that changes the model is one undo step named by it.
// Failures are raised (ERvError) with the user's message. User-interface
// thread only.

#include <QString>

#include <functional>

class TMapContext;
class TObject;
class TReportTabs;
class VGLayerBase;

class TEditCommands {
public:
  // Both are the window's and outlive this object.
  TEditCommands(TMapContext &Map, const TReportTabs &Tabs);

  struct THooks {
    // The layer chosen in the layer tree (null: none).
    std::function<VGLayerBase *()> TreeLayer;
    // The layer tree is built again (a tool added or removed a layer).
    std::function<void()> SyncLayerTree;
    // A line of the main log; Obj, when given, is the layer of the object
    // whose id ends the line after "=".
    std::function<void(const QString &Text, TObject *Obj)> Log;
  } Hooks;

  void NetworkSimplificationActionExecute();
  void EraseNodesActionExecute();
  void GeneralActionExecute();
  // "Легенда": the colour and width legends of the current vector layer, for
  // the rules that colour or size it by a numeric column; a legend already
  // there is made visible again, a missing one is added to the model.
  void ShowLayerLegendActionExecute();
  void EraseCycledPipesActionExecute();
  void PipeSimplActionExecute();
  void TestPipesTopologyActionExecute();
  void FindDoublePipesActionExecute();

  void FillDiamActionExecute();
  void FillMinorLossActionExecute();
  void FillPumpEfficActionExecute();
  void RemoveClosedDemandActionExecute();
  void FindDiamDiffActionExecute();
  void FillStartTempActionExecute();
  void EraseStartCondActionExecute();

  void LayerTransformActionExecute();
  void ModelTransformActionExecute();
  void SquareRegionsActionExecute();
  void MagnetFinalJuncsActionExecute();
  void HouseFromLinesActionExecute();
  void GoToXYActionExecute();

  void ImportPipesActionExecute();
  void RepairPipesExtLayerActionExecute();

  // Pastes the model clipboard text Text; an error text of the paste is
  // shown in an error box, the layers that take no paste are logged once.
  void PasteGeometryText(const QString &Text);

private:
  // The initial conditions of heat and sewage models, fill or erase.
  void StartConditions(bool Fill, const QString &Caption);
  void Sync() const;

  TMapContext &FMap;
  const TReportTabs &FTabs;
};
