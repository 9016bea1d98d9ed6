// The main window's widgets: the top pages with the selection-mode buttons,
// the left pages, the tool strip, the centre and right pages, the main log
// and the status bar, with their fixed names.
#include "ui/main/MainForm.h"

#include "ui/main/DataCalendar.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/main/ResultTabs.h"
#include "ui/main/StatusPanels.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/FrameLayerList.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tabs are appended, so the order of the calls fixes the page indexes, and code elsewhere relies
// on them: 2 for "SCADA" in pcTop, 0 for the map in pcCenter. The page comes without a layout; the
// caller gives it one.
QWidget *Page(QTabWidget *Control, const char *Name, const QString &Caption) {
  auto *page = new QWidget(Control);
  page->setObjectName(QLatin1String(Name));
  Control->addTab(page, Caption);
  return page;
}

QTabWidget *PageControl(QWidget *Parent, const char *Name) {
  auto *c = new QTabWidget(Parent);
  c->setObjectName(QLatin1String(Name));
  return c;
}

QToolButton *Toggle(QWidget *Parent, const char *Name, const QString &Caption, const QString &Hint = QString()) {
  auto *b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->setText(Caption);
  // Without a hint of its own the button shows its caption as the tooltip, which matters for the
  // buttons that show only a picture.
  b->setToolTip(Hint.isEmpty() ? Caption : Hint);
  b->setCheckable(true);
  b->setAutoRaise(true);
  return b;
}

} // namespace

// Actions must exist before this is called, because it fills the pages with their buttons.
QWidget *TMainForm::BuildTopPanel() {
  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  auto *row = new QHBoxLayout(pnlTop);
  row->setContentsMargins(0, 0, 0, 0);
  pcTop = PageControl(pnlTop, "pcTop");
  // Gives a page its row layout and returns the same page, so the call can wrap Page(). The SCADA
  // buttons below rely on the layout being there already.
  auto strip = [](QWidget *Page) {
    auto *l = new QHBoxLayout(Page);
    l->setContentsMargins(2, 2, 2, 2);
    l->setAlignment(Qt::AlignLeft);
    return Page;
  };
  tsRecent = strip(Page(pcTop, "tsRecent", QStringLiteral("Недавнее")));
  strip(Page(pcTop, "tsFile", QStringLiteral("Файл")));
  QWidget *scada = strip(Page(pcTop, "tsScada", QStringLiteral("SCADA")));
  // The names are plain ASCII, but the captions are Cyrillic in UTF-8, so they need fromUtf8; read
  // as Latin-1 they would come out garbled.
  for (auto [name, caption] : {std::pair{"sbShowPress", "Давление"}, {"sbShowFlow", "Поток"},
                               {"sbShowTemp", "Температура"}})
    scada->layout()->addWidget(Toggle(scada, name, QString::fromUtf8(caption)));
  strip(Page(pcTop, "tsSearch", QStringLiteral("Поиск")));
  strip(Page(pcTop, "tsCalc", QStringLiteral("Расчет")));
  strip(Page(pcTop, "tsReport", QStringLiteral("Отчеты")));
  strip(Page(pcTop, "tsConstruct", QStringLiteral("Разработка")));
  strip(Page(pcTop, "tsGeocode", QStringLiteral("Геокодирование")));
  Actions->BuildTopButtons(pcTop);
  // The index counts the pages in the order made above: "Недавнее" 0, "Файл" 1, "SCADA" 2. A page
  // put in before them shifts it.
  pcTop->setCurrentIndex(2); // "SCADA" until the settings say otherwise
  row->addWidget(pcTop, 1);

  TrackBar1 = new QSlider(Qt::Vertical, pnlTop);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  // The slider sets the window's opacity. The lower bound of 64 gives 64 / 255, about 0.25, so the
  // window can't be made fully invisible; 128 gives about 0.5 and 255 gives 1.0.
  TrackBar1->setRange(64, 255);
  TrackBar1->setValue(255);
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int V) { setWindowOpacity(V < 255 ? V / 255.0 : 1.0); });
  row->addWidget(TrackBar1);

  auto *sel = new QWidget(pnlTop);
  auto *selLayout = new QVBoxLayout(sel);
  selLayout->addWidget(new QLabel(QStringLiteral("Режим выделения:"), sel));
  auto *buttons = new QHBoxLayout();
  // A button group is exclusive by default, so checking one mode releases the other two, and a
  // click on the checked button does not release it. Since "=" is checked below, one mode is set
  // from the start.
  auto *group = new QButtonGroup(sel);
  SelEqButton = Toggle(sel, "SelEqButton", QStringLiteral("="));
  SelOrButton = Toggle(sel, "SelOrButton", QStringLiteral("ИЛИ"));
  SelAndButton = Toggle(sel, "SelAndButton", QStringLiteral("И"));
  for (QToolButton *b : {SelEqButton, SelOrButton, SelAndButton}) {
    group->addButton(b);
    buttons->addWidget(b);
  }
  SelEqButton->setChecked(true);
  selLayout->addLayout(buttons);
  row->addWidget(sel);
  return pnlTop;
}

QWidget *TMainForm::BuildToolStrip() {
  pnlIntruments = new QWidget(this);
  pnlIntruments->setObjectName(QStringLiteral("pnlIntruments"));
  auto *col = new QVBoxLayout(pnlIntruments);
  col->setContentsMargins(1, 1, 1, 1);
  ToolGroup = Actions->BuildMapTools(pnlIntruments, col);
  // The stretch takes the free height, which keeps the map tools at the top and pushes the three
  // toggles to the bottom.
  col->addStretch(1);
  sbQuality = Toggle(pnlIntruments, "sbQuality", QStringLiteral("Кач"));
  sbHDSM = Toggle(pnlIntruments, "sbHDSM", QStringLiteral("ЗП"));
  sbAutoLen = Toggle(pnlIntruments, "sbAutoLen", QStringLiteral("Длин"));
  // The toggles show pictures like the tools above them; their hints say what they switch.
  const std::pair<QToolButton *, const char *> pictures[] = {
      {sbQuality, ":/images/Quality.png"}, {sbHDSM, ":/images/HDSM.png"}, {sbAutoLen, ":/images/AutoLen.png"}};
  for (auto [b, picture] : pictures) {
    b->setIcon(QIcon(QLatin1String(picture)));
    b->setIconSize(QSize(22, 22));
    // The caption set by Toggle stays on the button but is not drawn.
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setFixedSize(32, 28);
    col->addWidget(b);
  }
  return pnlIntruments;
}

// Remembers the item last highlighted in this menu or, through the recursion, in its submenus.
// Only submenus present at the time of the call are connected; one added later would need its own
// call.
void TMainForm::TrackMenuItems(QMenu *Menu) {
  connect(Menu, &QMenu::hovered, this, [this](QAction *Item) { FLastMenuItem = Item; });
  for (QAction *item : Menu->actions())
    if (item->menu())
      TrackMenuItems(item->menu());
}

// The order matters: Actions comes first because the top panel, the tool strip and the close
// button take their actions from it, and pcCenter must exist before the map page and ResultTabs.
void TMainForm::BuildLayout() {
  Actions = new TMainActions(this, [this] { return ActionState(); });
  Actions->BuildMainMenu(menuBar());
  for (QAction *top : menuBar()->actions())
    if (top->menu())
      TrackMenuItems(top->menu());
  MainMenuPrivate = Actions->MainMenuPrivate;
  SaveUndoItem = Actions->SaveUndoItem;
  SaveRedoItem = Actions->SaveRedoItem;
  SelectBypassItem = Actions->SelectBypassItem;
  auto *central = new QWidget(this);
  auto *outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(BuildTopPanel());

  // The vertical splitter holds the horizontal one above the log; the horizontal one holds the
  // left pages, the tool strip with the centre, and the right pages.
  auto *vertical = new QSplitter(Qt::Vertical, central);
  auto *horizontal = new QSplitter(Qt::Horizontal, vertical);
  pcTree = PageControl(horizontal, "pcTree");
  pcTree->setTabPosition(QTabWidget::West);
  QWidget *layers = Page(pcTree, "tsLayers", QStringLiteral("Слои"));
  auto *layersLayout = new QVBoxLayout(layers);
  layersLayout->setContentsMargins(0, 0, 0, 0);
  frmLayerList = new TfrmLayerList(layers);
  // The layer list has the only stretch in this column, so it takes the spare height and the
  // calendar below keeps its own.
  layersLayout->addWidget(frmLayerList, 1);
  Calendar = new TDataCalendar(layers);
  Calendar->setObjectName(QStringLiteral("Calendar"));
  layersLayout->addWidget(Calendar);
  QWidget *views = Page(pcTree, "tsViews", QStringLiteral("Виды"));
  QWidget *themes = Page(pcTree, "tsThemes", QStringLiteral("Темы"));
  // Just one page is made inside the call. C++ does not fix the order in which arguments are
  // evaluated, and the tab order follows the order of creation.
  BuildNamedLists(views, themes, Page(pcTree, "tsSelect", QStringLiteral("Выделение")));
  horizontal->addWidget(pcTree);

  auto *middle = new QWidget(horizontal);
  auto *middleLayout = new QHBoxLayout(middle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  middleLayout->addWidget(BuildToolStrip());
  auto *centre = new QWidget(middle);
  auto *centreLayout = new QVBoxLayout(centre);
  centreLayout->setContentsMargins(0, 0, 0, 0);
  centreLayout->setSpacing(0);
  pcCenter = PageControl(centre, "pcCenter");
  pcCenter->setTabPosition(QTabWidget::South);
  centreLayout->addWidget(pcCenter, 1);
  // An empty place under the map, hidden until SetPropertyPanelShown moves the time bar into it.
  // That method adds to the dock's layout, so the layout must be set here.
  TimeBarDock = new QWidget(centre);
  TimeBarDock->setObjectName(QStringLiteral("TimeBarDock"));
  (new QVBoxLayout(TimeBarDock))->setContentsMargins(0, 0, 0, 0);
  TimeBarDock->hide();
  centreLayout->addWidget(TimeBarDock);
  // This has to remain the first page of pcCenter: CopyToBufferActionExecute and the ShowMapTab
  // callback both take index 0 for the map.
  tsMap = Page(pcCenter, "tsMap", QStringLiteral("Карта   "));
  auto *mapLayout = new QVBoxLayout(tsMap);
  mapLayout->setContentsMargins(0, 0, 0, 0);
  Map = new TfrmMap(this, tsMap);
  mapLayout->addWidget(Map);
  middleLayout->addWidget(centre, 1);
  horizontal->addWidget(middle);

  pcRight = PageControl(horizontal, "pcRight");
  QWidget *prop = Page(pcRight, "tsProp", QStringLiteral("Свойства объекта"));
  auto *propLayout = new QVBoxLayout(prop);
  propLayout->setContentsMargins(0, 0, 0, 0);
  frmTreePropEdit = new TfrmTreePropEdit(prop);
  propLayout->addWidget(frmTreePropEdit);
  horizontal->addWidget(pcRight);
  // The map takes what the window gains; the side panels keep their widths
  // (the right one wide enough for the property tree's captions and values).
  horizontal->setStretchFactor(0, 0);
  // The indexes follow the addWidget calls above: 0 left pages, 1 centre, 2 right pages. A pane
  // added between them means changing these lines and the sizes.
  horizontal->setStretchFactor(1, 1);
  horizontal->setStretchFactor(2, 0);
  // These are starting widths; if the splitter's real width differs from their sum, the difference
  // is shared out by their weight.
  horizontal->setSizes({220, 800, kRightPanelWidth});

  frmLog = new TfrmLog(vertical);
  vertical->addWidget(horizontal);
  vertical->addWidget(frmLog);
  // Only the upper row gets a stretch here, so a taller window enlarges the map and its side
  // panels rather than the log.
  vertical->setStretchFactor(0, 1);
  vertical->setSizes({600, 120});
  outer->addWidget(vertical, 1);
  setCentralWidget(central);

  StatusBar = new TStatusPanels(this);
  statusBar()->addWidget(StatusBar, 1);

  ResultTabs = new TResultTabs(pcCenter, this, [this](const QString &S) { LogMessage(S, nullptr); });
  ResultTabs->CenterOnObject = [this](VGLayer *L, qint64 ID) { return CenterOnObject(L, ID); };
  // The button takes its text, icon and enabled state from the action and triggers it, so page
  // closing has one handler.
  ResultTabs->ClosePageButton->setDefaultAction(Actions->Action(QStringLiteral("ClosePageAction")));

  // The timer is only set up here, not started. Once running it calls AutoSaveTimer every 1000 ms
  // until stopped.
  AutoSave = new QTimer(this);
  AutoSave->setObjectName(QStringLiteral("AutoSave"));
  AutoSave->setInterval(1000);
  connect(AutoSave, &QTimer::timeout, this, &TMainForm::AutoSaveTimer);

  TimerGreet = new QTimer(this);
  TimerGreet->setObjectName(QStringLiteral("TimerGreet"));
  TimerGreet->setInterval(10);
  // Each start gives a single call of TimerGreetTimer, made from the event loop some 10 ms later
  // and not from within the code that started it.
  TimerGreet->setSingleShot(true);
  connect(TimerGreet, &QTimer::timeout, this, &TMainForm::TimerGreetTimer);
}
