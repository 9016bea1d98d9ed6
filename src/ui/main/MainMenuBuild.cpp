// The widgets that show the catalog's commands: the main menu, the large
// buttons of the top pages and the map tool buttons.
#include "ui/main/MainActions.h"

#include "core/Errors.h"
#include "ui/map/MapOwner.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>

// One line of a menu: a command (its name), "-" for a separator, ">" opening
// a sub-menu named by Caption, "<" closing it, or "!" and the object name of
// an item that is no command. Caption and Hint replace the command's own
// where given; Help is the item's help context.
struct TMenuItemDef {
  // Read as Latin-1, so it has to stay plain ASCII; the captions and hints are read as UTF-8.
  const char *Name;
  const char *Caption = nullptr;
  // 0 means that there is no help topic. For a command or a "!" item the property is then not set
  // at all.
  int Help = 0;
  const char *Hint = nullptr;
};

namespace {

using I = TMenuItemDef;
// Named entries for the two markers that carry no caption, to be copied into the tables below.
const I kSep{"-"};
const I kEnd{"<"};

struct TMenuDef {
  // The title in the menu bar.
  const char *Caption;
  // Help context of the whole menu. 0 has a second meaning: BuildMainMenu takes such a menu for
  // the private one and hides it.
  int Help;
  std::vector<TMenuItemDef> Items;
};

// The table is built on the first call and kept for the life of the program, so the returned
// reference and the pointers into Items stay valid. Entries stand in display order, and each name
// that is not a marker must be a command of the catalog.
const std::vector<TMenuDef> &Menus() {
  static const std::vector<TMenuDef> m = {
      {"Файл", 100,
       {{">", "Новый проект", 110},
        {"NewWaterAction", "Новая модель водоснабжения"},
        {"NewHeatAction"},
        {"NewSWMMAction"},
        kEnd,
        kSep,
        {"LoadProjectAction", "Загрузить проект ..."},
        {"SaveProjectAction", "Сохранить проект ..."},
        {"FastSaveAction", "Быстрое сохранение"},
        kSep,
        {">", "Импорт", 150},
        {"ImportWaterAction", "Импорт модели водоснабжения EPANET..."},
        {"ImportSewageAction"},
        kEnd,
        {">", "Экспорт", 160},
        {"ExportWaterAction"},
        {"ExportSewageAction", nullptr, 0, "Экспорт модели стоков..."},
        {"DivideProjectAction"},
        {"ExpMap2FileAction"},
        {"ExportMIFLayerAction"},
        {"ExportSHPLayerAction"},
        {"HoleMap2BMPAction"},
        {"ExportAllIn1MIFAction"},
        kEnd,
        kSep}},
      {"Редактирование", 200,
       {{"UndoAction", nullptr, 210},
        {"RedoAction", nullptr, 220},
        {"ClearUndoAction"},
        kSep,
        {"EscAction", nullptr, 230},
        kSep,
        {"CopyToBufferAction", nullptr, 240},
        {"PasteGeomAction"},
        kSep,
        {"ChooseProjectionAction", nullptr, 250},
        {"ChgGlobalOfsAction", "Изменить глобальное смещение"},
        {"GoToXYAction"},
        kSep,
        {"!SaveUndoItem", "Сохранить Undo"},
        {"!SaveRedoItem", "Сохранить Redo"}}},
      {"Выделение", 300,
       {{"SelectNoneAction", nullptr, 310},
        kSep,
        {"SelectOnScreenAction", nullptr, 320},
        {"SelectByAreaAction", nullptr, 330},
        {"SelectBySelectedAction", "Выделить выделенными площадными объектами"},
        {"SelectFinalJuncsAction"},
        {"SelectLinksFromJuncsAction"},
        {"InvertLayerSelectionAction", nullptr, 340},
        {"SelectByTopoAction"},
        {"SelectFinalDirAction"},
        {"SelectBypass"},
        {"SelectRefsAction"},
        {"SelectQueryAction"},
        kSep,
        {"EraseSelectedAction", nullptr, 350}}},
      {"Расчет", 400,
       {{"RunOfflineAction", "Обычный расчет", 410}, {"LocalBreakAction", nullptr, 430}, {"ZonesLast24Action", nullptr, 440}}},
      {"Зоны", 500,
       {{"FindZonesAction", "Поиск и заполнение зон водоснабжения", 510},
        {"RecalcZoneInflowAction", nullptr, 520},
        {"CheckMinInflowAction", nullptr, 530}}},
      {"Отчеты", 600,
       {{"TotalReportAction"},
        {"PipesReportAction", nullptr, 610},
        {"ReportProfileAction", nullptr, 620},
        {"EnergyReportAction", nullptr, 630},
        {"PressCalReportAction", nullptr, 640},
        {"FlowCalReportAction"},
        {"DiffCalReportAction", "Среднеквадратичное отклонение калибровок"},
        {"FlowDevCorrelation", "Корреляция \nдатчиков потока"},
        {"PressDevCorrelation"},
        {"TotalDevCorrelation"},
        {"BalansReportAction", nullptr, 650},
        {"WaterLossPerZoneAction"},
        {"Waterloss24hAction", nullptr, 660},
        {"CompareModelsAction"},
        {"BuildSewageProfileAction"},
        {"AVGDemandOfSelectedAction"},
        kSep,
        {"CloseAllReportsAction"}}},
      {"Утилиты", 700,
       {{">", "Этап разработки"},
        {"CorrectPipesAction"},
        {"LayerTransformAction"},
        {"ModelTransformAction"},
        {"ImportPipesAction", nullptr, 710},
        {"FillDiamAction", "Заполнить отсутствующий диаметр труб, используя ближайший минимальный"},
        {"TopoFromSemanticAction", nullptr, 780},
        {"TransferByDistAction", nullptr, 720},
        {"TransferByKeyAction", nullptr, 730},
        {"MagnetAction", nullptr, 790},
        {"MoveByOfsLayerAction", nullptr, 7170},
        {"RepairPipesExtLayerAction", "Соединить трубы, подходящие к объектам"},
        {"EraseCycledPipesAction"},
        {"MagnetFinalJuncsAction"},
        {"DivDemandAction"},
        {"EraseNodesAction"},
        {"GraphDistanceAction"},
        {"PipeSimplAction"},
        kEnd,
        {"DemandCenterAction"},
        {"RecalcLenAction", "Пересчет длины звеньев 3D"},
        {"ChgPipesDirAction", nullptr, 760},
        {"FillMinorLossAction"},
        {"FillPumpEfficAction"},
        {"FindDiamDiffAction", nullptr, 740},
        {"InterpolateBtwLayersAction"},
        {"CountIslandsAction", nullptr, 7110},
        {"ImportLUListAction", nullptr, 7150},
        {"FillStartTempAction", "Заполнить начальные условия по выбранному моменту", 7180},
        {"AddDemandAction"},
        {"RemoveClosedDemandAction"},
        {"InterpolHeightAction", "Узлы: интерполяция отсутствующих высот"},
        {"NetworkSimplificationAction"},
        {"SquareRegionsAction"},
        {"ReplaceDemandAction"},
        {"ReplaceReqPressureAction"},
        {"PipesFlowChgAction", "Трубы с переменным направлением потока"},
        {"SelectIntersectWithPipesAction"},
        {"EraseStartCondAction"}}},
      {"Программа", 800,
       {{"SettingsAction"},
        kSep,
        {"SetNewObjAction"},
        {"SetSelAction"},
        kSep,
        {"MenuItemSearchAction"},
        {"AboutAction", nullptr, 820}}},
      {"ЛУМ", 0,
       {{"PressDevAction"},
        {"FlowDevAction"},
        {"FastPressDevAction"},
        kSep,
        {"BGInterpolAction"},
        {"HouseFromLinesAction"},
        {"TestPipesTopologyAction"},
        {"AllignDevicesAction"},
        {"DetachLabelsDevicesAction"},
        {"GeneralAction"},
        {"PipeLenByNameAction"}}},
  };
  return m;
}

// A null pointer gives a null string, which lets an absent caption or hint be passed on without a
// test at each call.
QString Utf8(const char *S) { return S ? QString::fromUtf8(S) : QString(); }

} // namespace

// Walks a flat run of table entries and fills Menu in the same order. A sub-menu is a slice of the
// same array, built by a recursive call, so no tree has to be stored.
void TMainActions::BuildMenu(QMenu *Menu, const TMenuItemDef *Items, int Count) {
  for (int k = 0; k < Count; ++k) {
    const TMenuItemDef &d = Items[k];
    const QString name = QString::fromLatin1(d.Name);
    if (name == QLatin1String("-")) {
      Menu->addSeparator();
      continue;
    }
    if (name == QLatin1String(">")) {
      int end = k + 1;
      // Stops at the first "<", so sub-menus cannot be nested: the end of an inner one would be
      // taken for the end of the outer one. Without any "<" the rest of the run goes into the
      // sub-menu.
      while (end < Count && QLatin1String(Items[end].Name) != QLatin1String("<"))
        ++end;
      QMenu *sub = Menu->addMenu(Utf8(d.Caption));
      sub->menuAction()->setProperty("HelpContext", d.Help);
      // The slice leaves out both markers. In the first menu ">" is at 0 and "<" at 4, so the call
      // gets the 3 entries from index 1.
      BuildMenu(sub, Items + k + 1, end - k - 1);
      // Moves to the closing marker, and the loop's own step then passes it: in that example the
      // next entry handled is 5, the separator.
      k = end;
      continue;
    }
    QAction *item = nullptr;
    if (name.startsWith(QLatin1Char('!'))) {
      item = Menu->addAction(Utf8(d.Caption));
      // The name without its "!" is the one BuildMainMenu searches for, so "!SaveUndoItem" is
      // found as SaveUndoItem. Renaming it here means renaming it there.
      item->setObjectName(name.mid(1));
    } else {
      QAction *a = Action(name);
      // Catches a table entry whose name the catalog does not know, before the pointer is used
      // below.
      RV_ASSERT(a, QStringLiteral("Нет команды ") + name);
      // The heat-only item is hidden on its own, the command stays.
      const bool own = d.Caption || d.Hint || name == QLatin1String("SelectBypass");
      // An entry without its own texts puts the command's QAction itself in the menu, as
      // NewHeatAction does. LoadProjectAction has a caption of its own and gets a proxy, because
      // changing the text of the shared action would change it wherever else that action is shown.
      item = own ? ProxyItem(a, Utf8(d.Caption), Utf8(d.Hint), Menu) : a;
      if (own) {
        // Only a proxy is renamed; a shared action has to keep the command's name. The suffix
        // makes SelectBypass into SelectBypassItem, which BuildMainMenu looks up.
        item->setObjectName(name + QStringLiteral("Item"));
        // Ties the proxy to the command's row in List, which is found by the command's name and
        // not by the item's.
        ShareUpdate(item, List.IndexOf(name));
      }
      Menu->addAction(item);
    }
    // Separators and sub-menus have already left through continue, so item is set here. For an
    // entry without a proxy the property lands on the command's own action.
    if (d.Help)
      item->setProperty("ItemHelpContext", d.Help);
  }
}

// Builds the menus first and looks up single items afterwards, since the searches at the end find
// only what BuildMenu has already named.
void TMainActions::BuildMainMenu(QMenuBar *Bar) {
  for (const TMenuDef &m : Menus()) {
    QMenu *menu = Bar->addMenu(Utf8(m.Caption));
    menu->menuAction()->setProperty("HelpContext", m.Help);
    BuildMenu(menu, m.Items.data(), int(m.Items.size()));
    // Only the menu with help context 0 comes here. Hiding its menu action takes the title off the
    // bar while the menu and its items remain, and MainMenuPrivate keeps it at hand for showing it
    // later.
    if (!m.Help) {
      MainMenuPrivate = menu;
      menu->setObjectName(QStringLiteral("MainMenuPrivate"));
      menu->menuAction()->setVisible(false);
    }
  }
  // The menu items of undo and redo answer the old keys as well.
  Action(QStringLiteral("UndoAction"))
      ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
  Action(QStringLiteral("RedoAction"))
      ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace)});
  // findChild searches through all levels, so items inside the menus are reached from the bar. It
  // gives null when the name is absent, so these three names have to match the table.
  SelectBypassItem = Bar->findChild<QAction *>(QStringLiteral("SelectBypassItem"));
  SaveUndoItem = Bar->findChild<QAction *>(QStringLiteral("SaveUndoItem"));
  SaveRedoItem = Bar->findChild<QAction *>(QStringLiteral("SaveRedoItem"));
}

namespace {

// A large button: its page, name and command, and a caption or hint of its
// own where the button differs from the command.
struct TButtonDef {
  // Page and Name are object names. Action is a command of the catalog, or null for a button that
  // has none.
  const char *Page, *Name, *Action;
  const char *Caption = nullptr;
  const char *Hint = nullptr;
};

// The order of the rows is the order of the buttons on each page; rows of different pages do not
// affect each other.
const TButtonDef kButtons[] = {
    {"tsFile", "sbOpen", "LoadProjectAction"},
    {"tsFile", "sbFastSave", "FastSaveAction"},
    {"tsFile", "sbSaveAs", "SaveProjectAction"},
    {"tsFile", "sbImport", "ImportWaterAction"},
    {"tsFile", "sbExport", "ExportWaterAction", "Экспорт"},
    {"tsScada", "sbGraph", "GraphAction"},
    {"tsSearch", "sbSearch", "SearchAction"},
    {"tsCalc", "sbPumpOpt", nullptr, "Оптимизация", "Оптимизация насосов"},
    {"tsCalc", "sbLegend", "ShowLayerLegendAction"},
    {"tsCalc", "sbRun", "RunOfflineAction"},
    {"tsCalc", "sbTestNetwork", "TestNetworkAction"},
    {"tsReport", "sbFlow", "BalansReportAction", nullptr, "Производство и потребление"},
    {"tsReport", "sbLoss", "WaterLossPerZoneAction", nullptr, "Онлайн потери по зонам "},
    {"tsReport", "sbFlowDevCorrelation", "FlowDevCorrelation"},
    {"tsConstruct", "sbFillDiam", "FillDiamAction"},
    {"tsConstruct", "sbPipesHouses", "RepairPipesExtLayerAction"},
    {"tsGeocode", "GEOCodeTableButton", "GEOCodeTableAction"},
    {"tsGeocode", "RevGEOCodeButton", "RevGEOCodeAction"},
};

} // namespace

// Puts one button on its page for each row of the table. The pages must already exist and have a
// box layout, because the layout is cast to QBoxLayout without a check of its type.
void TMainActions::BuildTopButtons(QTabWidget *Pages) {
  QHash<QWidget *, int> placed; // buttons already put on each page
  for (const TButtonDef &d : kButtons) {
    QWidget *page = Pages->findChild<QWidget *>(QLatin1String(d.Page));
    RV_ASSERT(page && page->layout(), QStringLiteral("Нет страницы ") + QLatin1String(d.Page));
    QAction *shown = nullptr;
    if (d.Action) {
      QAction *a = Action(QLatin1String(d.Action));
      RV_ASSERT(a, QStringLiteral("Нет команды ") + QLatin1String(d.Action));
      shown = a;
      // The button shares the command's action unless it has its own texts: sbOpen uses
      // LoadProjectAction directly, while sbExport gets a proxy with a shorter caption.
      if (d.Caption || d.Hint) {
        // Named as its command, so that context help finds the command's topic.
        shown = ProxyItem(a, Utf8(d.Caption), Utf8(d.Hint), page);
        shown->setObjectName(a->objectName());
      }
    } else {
      // Pump optimisation has no command: shown, never enabled.
      shown = new QAction(Utf8(d.Caption), page);
      shown->setToolTip(Utf8(d.Hint));
      shown->setIcon(ImageListIcon(8));
      shown->setEnabled(false);
    }
    QToolButton *b = BigButton(page, QLatin1String(d.Name), shown);
    auto *box = static_cast<QBoxLayout *>(page->layout());
    // Whatever place the button has in the layout, it is taken out and put back at the page's next
    // free position, so the table alone decides the order.
    box->removeWidget(b);
    // A page not yet in the hash starts at 0. On tsCalc the buttons get 0 for sbPumpOpt, then 1, 2
    // and 3, and anything else in the layout is pushed behind them.
    box->insertWidget(placed[page]++, b);
  }
}

// Creates the tool buttons in the order of the local table and returns their group. Strip is the
// parent of the group and the buttons, so the caller must not delete them.
QButtonGroup *TMainActions::BuildMapTools(QWidget *Strip, QBoxLayout *Column) {
  struct TTool {
    TMapTool Tool;
    const char *Name, *Hint, *Caption, *Picture;
  };
  const TTool tools[] = {
      {TMapTool::Mouse, "sbMouse", "Указание объекта", "", ":/images/Mouse.png"},
      {TMapTool::NewPipe, "sbNewPipe", "Добавление трубы", "", ":/cursors/Pen.png"},
      {TMapTool::Select, "SelectButton", "Добавление области", "", ":/cursors/Area.png"},
      {TMapTool::Move, "sbMove", "Перемещение выделенных объектов", "", ":/images/Move.png"},
      {TMapTool::Label, "sbLabel", "Добавление метки", "Text", ":/images/Label.png"},
      {TMapTool::AddDev, "sbAddDev", "Добавление устройства", "DEV", ":/images/Device.png"},
      {TMapTool::AddCal, "sbAddCal", "Добавление калибровки", "Cal", ":/images/Calibr.png"},
      {TMapTool::AddObj, "sbAddObj", "Добавление объекта подложки", "+", ":/images/AddObj.png"},
      {TMapTool::AddCalGrid, "sbAddCalGrid", "Добавление табло калибровки", "TC", ":/images/CalGrid.png"},
      {TMapTool::AddDevGrid, "AddDevGridButton", "Добавление табло датчиков", "TD", ":/images/DevGrid.png"},
  };
  // A button group is exclusive by default: checking one tool releases the one before, so one tool
  // at a time is active.
  auto *group = new QButtonGroup(Strip);
  for (const TTool &t : tools) {
    auto *b = new QToolButton(Strip);
    b->setObjectName(QLatin1String(t.Name));
    b->setToolTip(Utf8(t.Hint));
    // Needed for the group, as a button that is not checkable could not show the chosen tool.
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFixedSize(32, 28);
    // Every tool shows its picture; a caption stays the button's text (for
    // the translation and the accessibility names), not drawn.
    b->setText(QLatin1String(t.Caption));
    b->setIcon(QIcon(QLatin1String(t.Picture)));
    b->setIconSize(QSize(22, 22));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The id is the enum value, so a button can be found from its tool and the tool read back from
    // the checked id, whatever the order in the column.
    group->addButton(b, int(t.Tool));
    Column->addWidget(b);
  }
  // Done after the loop, because the group knows a button only once it has been added. The Mouse
  // row must stay in the table: button() returns null for an unknown id.
  group->button(int(TMapTool::Mouse))->setChecked(true);
  return group;
}
