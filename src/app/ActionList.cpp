/*
 * Keeps the fixed table of commands and answers whether a command may be used in a given state of
 * the program. The row index joins the two halves of a command: kRows[i] describes it, and
 * FHandlers[i] holds its body in one particular TActionList. A body is attached by name through
 * SetHandler, then run by index through Execute. For enabling, ModelActionState takes a snapshot
 * of the model, the new-object layer and the undo history, and RuleAllows judges a row against
 * that snapshot alone, so one snapshot can serve a whole pass over the rows.
 */
#include "app/ActionList.h"

#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {

using R = TActionRule;
// Short names for the rules that many rows share, so that a row stays readable. The rules of
// single commands, such as undo, redo and copying, are written out with R:: in their rows.
constexpr R Model = R::IsModelLoaded, Drawing = R::DisableWhileDrawing, Water = R::IsWaterLoaded,
            Sewage = R::IsSewageLoaded, Layer = R::IsLayerSelected, Always = R::Always;

// Name, caption, category, hint, help context, image, shortcut, rule, no run.
// Grouped as the commands' handlers are: project files, engine texts, the
// clipboard, map exports, pipe import, the run, zones, zone reports, break
// localisation, devices and graphs, network reports, energy, calibration
// reports, comparison, balance, data transfer, editing, lengths, selection,
// demands and geocoding, undo and tabs, and the window's own commands.
const std::vector<TActionRow> kRows = {
    {"NewWaterAction", "Новый", "", "Новая гидравлическая модель", 3, 0, "", Drawing, true},
    {"NewHeatAction", "Новая модель теплоснабжения", "", "", 3, -1, "", Drawing, true},
    {"SaveProjectAction", "Сохр как", "", "Сохранить проект ...", 1, 3, "", Model, false},
    {"LoadProjectAction", "Открыть", "", "Загрузить проект ...", 2, 1, "", Drawing, true},
    {"NewSWMMAction", "Новая модель водоотведения", "", "", 0, -1, "", Drawing, true},
    {"FastSaveAction", "Сохранить", "", "Быстрое сохранение", 7, 2, "", Model, false},

    {"ImportWaterAction", "Импорт", "Import", "Импорт модели водоснабжения EPANET...", 5, 4, "", Water, false},
    {"ImportSewageAction", "Импорт модели водоотведения  SWMM ...", "Import", "Импорт модели водоотведения SWMM", 0,
     -1, "", Sewage, false},
    {"ExportSewageAction", "Экспорт\nмодели\nстоков", "Export", "Экспорт модели стоков", 0, -1, "", Sewage, false},
    {"ExportWaterAction", "Экспорт модели водоснабжения ...", "Export", "", 6, 5, "", Water, false},

    {"CopyToBufferAction", "Копировать в буффер обмена", "Export", "", 13, -1, "", R::CopyToBufferActionUpdate,
     false},
    {"PasteGeomAction", "Вставить геометрию", "", "", 0, -1, "", Model, false},

    {"ExpMap2FileAction", "Экспорт карты в файл ...", "Export", "", 0, -1, "", Model, false},
    {"ExportMIFLayerAction", "Экспорт слоя в MIF файл ...", "Export", "", 0, -1, "", Layer, false},
    {"ExportSHPLayerAction", "Экспорт слоя в SHP файл ...", "Export", "", 0, -1, "", Layer, false},
    {"DivideProjectAction", "Экспорт по районам водоснабжения ...", "Export", "", 0, -1, "", Water, false},
    {"HoleMap2BMPAction", "Экпорт всей карты в BMP...", "Export", "", 0, -1, "", Model, false},
    {"ExportAllIn1MIFAction", "Экспорт выбранных слоев в один MIF...", "Export", "", 0, -1, "", Model, false},

    {"ImportPipesAction", "Добавить трубы из слоя линий", "Import", "", 0, -1, "", Model, false},
    {"RepairPipesExtLayerAction", "Под домами", "Report", "Соединить трубы, подходящие к объектам", 0, -1, "", Model,
     false},

    {"RunOfflineAction", "Расчет", "Calc", "Обычный расчет", 8, 7, "", Model, false},

    {"FindZonesAction", "Поиск и заполнение зон потребления", "Zones", "", 0, -1, "", Model, false},
    {"RecalcZoneInflowAction", "Расчет минимума ночного втекания", "Zones", "", 0, -1, "", Model, false},
    {"CheckMinInflowAction", "Проверка ночного втекания выбранной даты", "Zones", "", 0, -1, "", Model, false},

    {"ZonesLast24Action", "Анализ за 24 часа по зонам", "Calc", "", 0, -1, "", Water, false},
    {"Waterloss24hAction", "Оплачено по зонам онлайн", "Report", "", 0, -1, "", Model, false},
    {"WaterLossPerZoneAction", "Потери", "Report", "", 0, -1, "", Water, false},

    {"LocalBreakAction", "Локализация от аварийной трубы", "Calc", "", 0, -1, "", Water, false},

    {"SelectFinalDirAction", "Выделить конечные узлы по направлению текущего звена", "Selection", "", 0, -1, "",
     Model, false},
    {"GraphDistanceAction", "Расстояние в графе связности от текущей точки", "GraphUtils", "", 0, -1, "", Model,
     false},
    {"DetachLabelsDevicesAction", "Убрать привязку меток и датчиков", "MapUtils", "", 0, -1, "", Model, false},
    {"FastPressDevAction", "Быстрый расчет контрольных точек", "GraphUtils", "", 0, -1, "", Model, false},
    {"PressDevAction", "Расчет контрольных точек", "GraphUtils", "", 0, -1, "", Model, false},
    {"AllignDevicesAction", "Прилепить датчики", "MapUtils", "", 0, -1, "", Model, false},
    {"FlowDevAction", "Расчет контрольных звеньев", "GraphUtils", "", 0, -1, "", Model, false},

    {"PipesReportAction", "Отчет по трубам", "Report", "", 0, -1, "", Model, false},
    {"ReportProfileAction", "Отчет по профилю", "Report", "", 0, -1, "", Model, false},
    {"TotalReportAction", "Сводный отчет", "Report", "", 0, -1, "", Model, false},
    {"PipesFlowChgAction", "PipesFlowChgAction", "Selection", "", 0, -1, "", Model, false},
    {"TestNetworkAction", "Автотест", "Calc", "", 0, -1, "", Always, false},
    {"AVGDemandOfSelectedAction", "Потребление выделенных узлов за сутки", "Report", "", 0, -1, "", Model, false},
    {"PipeLenByNameAction", "Экспорт длины труб по названию во внешний файл", "Export", "", 0, -1, "", Model,
     false},

    {"EnergyReportAction", "Отчет по электроэнергии", "Report", "", 0, -1, "", Model, false},

    {"PressCalReportAction", "Отчет калибровки давления", "Report", "", 0, -1, "", Model, false},
    {"FlowCalReportAction", "Отчет калибровки потока", "Report", "", 0, -1, "", Model, false},
    {"DiffCalReportAction", "Средневкадратичное отклонение калибровок", "Report", "", 0, -1, "", Model, false},
    {"FlowDevCorrelation", "Корреляция\nдатчиков\nпотока", "Report", "", 0, -1, "", Model, false},
    {"PressDevCorrelation", "Корреляция датчиков давления", "Report", "", 0, -1, "", Model, false},
    {"TotalDevCorrelation", "Корреляция датчиков общая", "Report", "", 0, -1, "", Model, false},

    {"CompareModelsAction", "Сравнение моделей", "Report", "", 0, -1, "", Model, false},

    {"BalansReportAction", "Баланс", "Report", "", 0, -1, "", Water, false},
    {"BuildSewageProfileAction", "Профиль канализации", "Report", "", 0, -1, "", Sewage, false},

    {"TransferByDistAction", "Копирование данных между слоями по расстоянию", "", "", 0, -1, "", Model, false},
    {"TransferByKeyAction", "Копирование данных между слоями по неполному ключу", "", "", 0, -1, "", Model, false},
    {"InterpolateBtwLayersAction", "Интерполяция данных между слоями", "", "", 0, -1, "", Model, false},
    {"ChgPipesDirAction", "Исправить направление труб по потоку", "", "", 0, -1, "", Model, false},
    {"TopoFromSemanticAction", "Исправить топологию слоя по данным семантики", "", "", 0, -1, "", Model, false},
    {"CountIslandsAction", "Подсчет островов слоя", "", "", 0, -1, "", Model, false},
    {"MagnetAction", "Магнит концов линий к точкам другого слоя", "", "", 0, -1, "", Model, false},
    {"ImportLUListAction", "Импорт справочника (имена столбцов должны совпадать)", "", "", 0, -1, "", Model, false},
    {"MoveByOfsLayerAction", "Сдвиг по слою векторов", "", "", 0, -1, "", Model, false},
    {"CorrectPipesAction", "Автоисправление линейного слоя", "", "", 0, -1, "", Model, false},
    {"InterpolHeightAction", "Интерполяция отсутствующих высот", "", "", 0, -1, "", Model, false},
    {"BGInterpolAction", "Интерполяция подложки", "", "", 0, -1, "", Model, false},

    {"FindDiamDiffAction", "Создать слой переходов диаметра", "Report", "", 0, -1, "", Model, false},
    {"FillStartTempAction", "Заполнить начальную температуру труб", "", "", 0, -1, "", Model, false},
    {"LayerTransformAction", "Аффинное преобразование выбранного слоя", "", "", 0, -1, "", Model, false},
    {"NetworkSimplificationAction", "Упрощение сети", "Calc", "", 0, -1, "", Model, false},
    {"FillDiamAction", "Диаметры", "", "Заполнить отсутствующий диаметр труб, используя ближайший минимальный", 0, -1,
     "", Model, false},
    {"FillMinorLossAction", "Заполнить малые потери на трубах", "", "", 0, -1, "", Model, false},
    {"ModelTransformAction", "Аффинное преобразование модели и подложки", "", "", 0, -1, "", Model, false},
    {"GoToXYAction", "Перейти в точку с координатами...", "MapUtils", "", 0, -1, "", Model, false},
    {"EraseNodesAction", "Удаление выделенных узлов", "MapUtils", "", 0, -1, "", Model, false},
    {"FindDoublePipesAction", "FindDoublePipesAction", "MapUtils", "", 0, -1, "", Always, false},
    {"TestPipesTopologyAction", "Проверка топологии труб", "MapUtils", "", 0, -1, "", Model, false},
    {"HouseFromLinesAction", "Дома из слоя линий", "MapUtils", "", 0, -1, "", Model, false},
    {"MagnetFinalJuncsAction", "Магнит конечных узлов к объектам выбранного слоя", "MapUtils", "", 0, -1, "", Model,
     false},
    {"EraseCycledPipesAction", "Удалить замкнутые трубы модели", "MapUtils", "", 0, -1, "", Model, false},
    {"SquareRegionsAction", "Определить квадратные райноны", "MapUtils", "", 0, -1, "", Model, false},
    {"PipeSimplAction", "Упрощение труб", "MapUtils", "", 0, -1, "", Model, false},
    {"FillPumpEfficAction", "Заполнить эффективность насосов", "Calc", "", 0, -1, "", Model, false},
    {"RemoveClosedDemandAction", "Убрать потребление на узлах между закрытыми трубами", "Demand", "", 0, -1, "",
     Model, false},
    {"EraseStartCondAction", "Удалить начальные условия", "Calc", "", 0, -1, "", Model, false},

    {"ChooseProjectionAction", "Выбор проекции", "", "", 0, -1, "", Model, false},
    {"RecalcLenAction", "Пересчет длины 3D", "Calc", "", 0, -1, "", Model, false},
    {"ChgGlobalOfsAction", "Изменить смещение ВСЕХ векторных слоев", "", "", 0, -1, "", Model, false},

    {"InvertLayerSelectionAction", "Инвертировать выделение слоя", "", "", 0, -1, "", Model, false},
    {"SelectNoneAction", "Снять все выделение", "", "", 0, -1, "", Model, false},
    {"SelectOnScreenAction", "Выделить объекты на экране", "", "", 0, -1, "", Model, false},
    {"EraseSelectedAction", "Удалить выделенные объекты слоя", "", "", 0, -1, "", Model, false},
    {"SelectByAreaAction", "Выделить объекты слоя областью", "", "", 0, -1, "", Model, false},
    {"SelectFinalJuncsAction", "Выделить конечные узлы", "", "", 0, -1, "", Model, false},
    {"SelectLinksFromJuncsAction", "Выделить звенья от узлов", "", "", 0, -1, "", Model, false},
    {"SelectQueryAction", "Выделить запросом...", "", "", 0, -1, "", Model, false},
    {"SetNewObjAction", "Настройка нового объекта", "", "", 0, -1, "", Model, false},
    {"SetSelAction", "Настройка области выделения", "", "", 0, -1, "", Model, false},
    {"SelectByTopoAction", "Выделить по топологии от текущего узла", "", "", 0, -1, "", Model, false},
    {"SelectBypass", "Выделить перемычки", "", "", 0, -1, "", Model, false},
    {"SelectBySelectedAction", "Выделить выделенным", "", "", 0, -1, "", Model, false},
    {"SelectRefsAction", "Выделить связанные ссылками объекты", "", "", 0, -1, "", Model, false},
    {"SelectIntersectWithPipesAction", "Пересечение с трубами", "", "", 0, -1, "", Model, false},

    {"GEOCodeTableAction", "Геокод.\nтаблиц", "GEO", "", 0, -1, "", Always, false},
    {"RevGEOCodeAction", "Адреса\nгеометрии", "GEO", "", 0, -1, "", Always, false},
    {"ReplaceDemandAction", "Заменить потребление", "", "", 0, -1, "", Model, false},
    {"ReplaceReqPressureAction", "Заменить требуемое давление", "", "", 0, -1, "", Model, false},
    {"DivDemandAction", "Усреднение потребления вводов домов", "Demand", "", 0, -1, "", Model, false},
    {"AddDemandAction", "Добавить потребление на выделенные узлы", "Demand", "", 0, -1, "", Model, false},
    {"DemandCenterAction", "Работа с потреблением", "Demand", "", 0, -1, "", Model, false},

    {"UndoAction", "Шаг назад", "", "", 9, -1, "Ctrl+Z", R::UndoActionUpdate, false},
    {"RedoAction", "Шаг вперед", "", "", 10, -1, "Ctrl+Y", R::RedoActionUpdate, false},
    {"ClearUndoAction", "Очистить историю изменений", "", "", 0, -1, "", R::ClearUndoActionUpdate, false},
    {"ClosePageAction", "X", "", "", 12, -1, "", Always, false},
    {"CloseAllReportsAction", "Закрыть все отчеты", "", "", 0, -1, "", Always, false},

    {"EscAction", "Прервать", "", "", 11, -1, "", R::EscActionUpdate, false},
    {"AboutAction", "О программе", "", "", 0, -1, "", Always, false},
    {"SearchAction", "Поиск", "", "Поиск объекта по имени", 0, 9, "", Model, false},
    {"GraphAction", "График", "", "График данных датчика", 0, 10, "", Always, false},
    {"ShowLayerLegendAction", "Легенда", "", "", 0, -1, "", Layer, false},
    {"SettingsAction", "Настройки", "", "", 0, -1, "", Always, false},
    {"MenuItemSearchAction", "Поиск в меню", "", "", 0, -1, "", Always, false},
    {"GeneralAction", "Отобразить скелет сети", "", "", 0, -1, "", Model, false},
};

} // namespace

// One empty handler is made for each row, so a row index is valid in both tables and each command
// starts as a placeholder. The size is read from kRows at this moment, so a list must not be built
// before the static data of this source is initialised.
TActionList::TActionList() : FHandlers(kRows.size()) {}

// Hands out the shared table by reference. The rows are constant and live as long as the program,
// so references to rows and their text pointers may be kept.
const std::vector<TActionRow> &TActionList::Rows() { return kRows; }

// A linear search with an exact, case-sensitive comparison. If a name stood in the table twice,
// the first row would win and the second could not be reached by name, so names have to stay
// unique.
int TActionList::IndexOf(const QString &Name) const {
  // Name is compared as Latin-1, which is enough because command names are plain ASCII; only
  // captions and hints hold Cyrillic text.
  for (int i = 0; i < Count(); ++i)
    if (Name == QLatin1String(kRows[size_t(i)].Name))
      return i;
  // The -1 must be tested by the caller before it is used as an index: Row, HasHandler and Execute
  // index their vectors without a range check.
  return -1;
}

// Attaching again replaces the earlier handler. Attaching an empty function turns the command back
// into a placeholder, because HasHandler tests whether the function holds a target.
void TActionList::SetHandler(const QString &Name, THandler Handler) {
  const int i = IndexOf(Name);
  // A misspelt name has to stop here, since the next statement would turn -1 into a huge unsigned
  // index.
  RV_ASSERT(i >= 0, QStringLiteral("Нет команды ") + Name);
  // The handler was taken by value, so moving it in avoids a second copy of whatever it captured.
  FHandlers[size_t(i)] = std::move(Handler);
}

// Runs the body without looking at the rule. A caller that must respect the rule asks Enabled with
// a current state first. Index has to lie in 0 .. Count() - 1.
bool TActionList::Execute(int Index) const {
  // Calling an empty std::function would throw std::bad_function_call, so a placeholder is
  // answered with false instead.
  if (!HasHandler(Index))
    return false;
  // The handler runs synchronously, and an exception from it passes through to the caller. Bodies
  // that should report their own failure are wrapped in RunShowingFailure.
  FHandlers[size_t(Index)]();
  // True says only that a handler was called and returned, not that the command achieved anything.
  return true;
}

// A pure function of the row and the snapshot: it reads no globals and ignores whether a handler
// is attached, which Enabled adds on top.
bool TActionList::RuleAllows(const TActionRow &Row, const TActionState &S) {
  // Most rules share this condition. Those that leave it out below stay available in the middle of
  // drawing an object.
  const bool idle = !S.DrawingNewObject;
  // The switch has no default branch, so a compiler that checks enum switches can point out a rule
  // added to TActionRule but not handled here.
  switch (Row.Rule) {
  case R::Always:
    return true;
  // The test is for the junction layer, not for a kind of model: Kind may be None and the rule
  // still holds when the layer exists.
  case R::IsModelLoaded:
    return S.HasJunctionLayer && idle;
  // NoRun is consulted under this rule only; setting it in a row with another rule has no effect.
  // Example: with nothing being drawn and a run going, a row with NoRun gives true && !(true &&
  // true), which is false, while the same row is allowed again once RunGoing is false.
  case R::DisableWhileDrawing:
    return idle && !(Row.NoRun && S.RunGoing);
  // The kind is compared with Water alone, so a heat model does not enable these rows, nor the
  // sewage rows below. Heat commands rely on the general IsModelLoaded rule.
  case R::IsWaterLoaded:
    return S.Kind == TModelKind::Water && idle;
  case R::IsSewageLoaded:
    return S.Kind == TModelKind::Sewage && idle;
  // Drawing is not considered here: a current vector layer is enough, even while a new object is
  // under construction.
  case R::IsLayerSelected:
    return S.CurrentLayerIsVector;
  // Stepping through the history is held back during drawing, although clearing it, two cases
  // below, is not.
  case R::UndoActionUpdate:
    return S.CanUndo && idle;
  case R::RedoActionUpdate:
    return S.CanRedo && idle;
  // Either direction is enough, because clearing concerns the whole history: after undoing the
  // only step CanUndo is false, but CanRedo still leaves something to clear.
  case R::ClearUndoActionUpdate:
    return S.CanUndo || S.CanRedo;
  // This must not depend on idle, since the command serves exactly the time when an object is
  // being drawn.
  case R::EscActionUpdate:
    return S.NewObjHasObject;
  // Both parts are needed: a focused map without a junction layer, or a model without a copy
  // source in focus, leaves the command disabled.
  case R::CopyToBufferActionUpdate:
    return S.HasJunctionLayer && S.CopySourceActive;
  }
  // Reached only by a value outside the enumerators, for example one cast from a number; such a
  // row stays disabled.
  return false;
}

// Narrower than a test for a non-empty layer. A layer holding only object 5 does not count as
// drawing, though NewObjHasObject is true for it, so the cancel command is enabled while the idle
// rules hold too. A null layer means nothing is being drawn.
bool IsDrawingNewObject(const VGLayer *NewObj) {
  return NewObj && (NewObj->Sem()->IndexOf(0) >= 0 || NewObj->Sem()->IndexOf(1) >= 0);
}

// The comparison is case-sensitive and nothing is trimmed: "water" or "Water " is not a water
// model. The same goes for the two tests below.
bool IsWaterModel(const QString &ModelType) { return ModelType == QLatin1String("Water"); }
bool IsHeatModel(const QString &ModelType) { return ModelType == QLatin1String("Heat"); }
bool IsSewageModel(const QString &ModelType) { return ModelType == QLatin1String("Sewage"); }

// Collects the facts by value, so the result does not follow later changes: it has to be gathered
// anew after a command changes the model, the layer or the history.
TActionState ModelActionState(const TAlphaRender &Render, const VGLayer *NewObj) {
  TActionState s;
  // An unknown or empty model type matches none of the tests and leaves Kind at None, which
  // disables the water and sewage rows but not the ones that need just a junction layer.
  if (IsWaterModel(Render.ModelType))
    s.Kind = TModelKind::Water;
  else if (IsHeatModel(Render.ModelType))
    s.Kind = TModelKind::Heat;
  else if (IsSewageModel(Render.ModelType))
    s.Kind = TModelKind::Sewage;
  // The layer's full name joins its two parts with the control character 0x08, not with a visible
  // colon. It is static because the state is gathered often and the name never changes.
  static const QString junction = QStringLiteral("Model") + QChar(0x0008) + QStringLiteral("Junction");
  s.HasJunctionLayer = Render.GetLayer(junction) != nullptr;
  s.DrawingNewObject = IsDrawingNewObject(NewObj);
  // The null test comes first, so a program without a new-object layer gets false here, as
  // IsDrawingNewObject gives it above.
  s.NewObjHasObject = NewObj && NewObj->Sem()->Count() > 0;
  // dynamic_cast answers null both for no current layer and for a layer of another class, so one
  // test covers the two cases.
  s.CurrentLayerIsVector = dynamic_cast<const VGLayer *>(Render.CurrentLayer) != nullptr;
  // History is the program-wide undo history and must already exist when the state is gathered,
  // since it is used without a null test.
  s.CanUndo = History->CanUndo();
  s.CanRedo = History->CanRedo();
  return s;
}

// Takes a name in Latin-1 and returns a new string, so the result does not depend on the temporary
// list.
QString ActionCaption(const char *Action) {
  // IndexOf and Row are not static, so a list is built just for the lookup. Its handlers stay
  // empty and are not used.
  const TActionList list;
  const int at = list.IndexOf(QLatin1String(Action));
  // The index is tested before Row is reached. Each line break becomes one space:
  // "Экспорт\nмодели\nстоков" is returned as "Экспорт модели стоков". The caption is decoded as
  // UTF-8, because Latin-1 would garble the Cyrillic letters.
  return at < 0 ? QString() : QString::fromUtf8(list.Row(at).Caption).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// For command bodies called from the event loop, where an exception must not escape. Only
// exceptions derived from std::exception are caught; others still pass through.
void RunShowingFailure(const std::function<void()> &Body) {
  try {
    Body();
  } catch (const std::exception &e) {
    // The progress window goes first, so it is not left standing behind the error box while the
    // user reads it.
    Progress().Hide();
    Prompt().Message(TPromptKind::Error, FailureText(e));
  }
}
