/*
 * Exercises the main window's commands as a user meets them: in the menus, on the top buttons, on
 * the map's tool strip and in the settings dialog. A command is looked up by name in
 * Form->Actions, and its enabled state is compared as the model or the drawing changes. UpdateAll
 * refreshes those states on demand; where a check leaves it out, the window has to refresh them by
 * itself. Prompts collects the messages that a command gives the user.
 */
#include "MainFormTestKit.h"

#include "core/SettingsStore.h"
#include "core/UndoHistory.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "map/MapDrawing.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/frames/MenuSearchForm.h"

#include <QAbstractButton>
#include <QImage>
#include <QToolButton>
#include <QButtonGroup>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QImage>

namespace {

class MainActionsTest : public MainFormTest {
protected:
  QAction *A(const char *Name) { return Form->Actions->Action(QLatin1String(Name)); }

  // The item of the menu path "Файл/Импорт/..." (captions as shown).
  QAction *Item(const QString &Path) {
    // Goes down one menu level per part, comparing captions exactly, line breaks and double spaces
    // included. A caption that itself contains a slash can't be reached, and of two equal captions
    // on one level the later one wins.
    const QStringList parts = Path.split('/');
    QList<QAction *> items = Form->menuBar()->actions();
    QAction *found = nullptr;
    for (const QString &p : parts) {
      found = nullptr;
      for (QAction *a : items)
        if (a->text() == p)
          found = a;
      if (!found)
        return nullptr;
      // An item without a submenu leaves nothing to search, so a longer path ends in null on its
      // next part.
      items = found->menu() ? found->menu()->actions() : QList<QAction *>();
    }
    return found;
  }

  QMenu *TopMenu(const QString &Caption) {
    QAction *a = Item(Caption);
    return a ? a->menu() : nullptr;
  }

  // A failed assertion here returns from the helper only; the calling test goes on.
  void Load(const QString &File) {
    ASSERT_EQ(Form->LoadModelFile(File, false), QString()) << File.toStdString();
  }
  QString Template(const char *Name) { return TestDataDir() + "/../../res/templates/" + Name; }

  // The button ids of ToolGroup are the TMapTool values, so the cast finds the button.
  QAbstractButton *Tool(TMapTool T) { return Form->ToolGroup->button(int(T)); }
  // A pipe in progress is a record of NewObj under the key kPipeObj; abandoning the pipe removes
  // the record.
  bool PipeDrawn() { return Form->Map->Map->NewObj->Sem()->IndexOf(TMapDrawing::kPipeObj) >= 0; }
  void StartPipe() {
    Tool(TMapTool::NewPipe)->click();
    ASSERT_TRUE(Form->Map->Drawing->BeginPipe({10, 10}, nullptr, 0));
  }
  // Cursors made from pictures share the shape Qt::BitmapCursor, so only their images tell the pen
  // from the area cursor.
  bool SameCursor(const QCursor &A, const QCursor &B) {
    return A.shape() == B.shape() && A.pixmap().toImage() == B.pixmap().toImage();
  }
};

TEST_F(MainActionsTest, TheMenusListTheirItemsUnderTheirOwnCaptions) {
  QStringList tops;
  for (QAction *a : Form->menuBar()->actions())
    tops << a->text() + (a->isVisible() ? "" : " (скрыто)");
  EXPECT_EQ(tops.join(", "), "Файл, Редактирование, Выделение, Расчет, Зоны, Отчеты, Утилиты, Программа, ЛУМ (скрыто)");
  struct Case {
    const char *Path, *Command;
  };
  const Case cases[] = {
      {"Файл/Новый проект/Новая модель водоснабжения", "NewWaterAction"},
      {"Файл/Импорт/Импорт модели водоотведения  SWMM ...", "ImportSewageAction"},
      {"Файл/Экспорт/Экспорт\nмодели\nстоков", "ExportSewageAction"},
      {"Отчеты/Среднеквадратичное отклонение калибровок", "DiffCalReportAction"},
      {"Отчеты/Корреляция \nдатчиков потока", "FlowDevCorrelation"},
      {"Утилиты/Этап разработки/Соединить трубы, подходящие к объектам", "RepairPipesExtLayerAction"},
      {"Утилиты/Пересчет длины звеньев 3D", "RecalcLenAction"},
      {"Расчет/Обычный расчет", "RunOfflineAction"},
      {"Редактирование/Шаг назад", "UndoAction"},
  };
  for (const Case &c : cases) {
    QAction *item = Item(QString::fromUtf8(c.Path));
    ASSERT_NE(item, nullptr) << c.Path;
    // A menu item is either the command's own action or a separate one with "Item" appended to the
    // name, so "UndoAction" also matches an item called "UndoActionItem".
    EXPECT_TRUE(item == A(c.Command) || item->objectName() == QLatin1String(c.Command) + "Item") << c.Path;
  }
  EXPECT_EQ(Item("Файл/Экспорт/Экспорт\nмодели\nстоков")->toolTip(), "Экспорт модели стоков...");
  // Undo and redo answer the old keys on their menu items as well.
  EXPECT_EQ(Item("Редактирование/Шаг назад")->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
  EXPECT_EQ(Item("Редактирование/Шаг вперед")->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Shift+Alt+Backspace")}));

  // Every command has a place to be found, but the one the spine keeps as a
  // bare command and the close button's.
  QSet<QString> shown;
  // A std::function, since the lambda calls itself for submenus and needs a name of known type to
  // do so.
  std::function<void(const QList<QAction *> &)> walk = [&](const QList<QAction *> &Items) {
    for (QAction *a : Items) {
      // Cutting a trailing "Item" brings both forms down to the command name, which the rows below
      // are compared with.
      shown << a->objectName().remove(QRegularExpression("Item$"));
      if (a->menu())
        walk(a->menu()->actions());
    }
  };
  walk(Form->menuBar()->actions());
  for (QToolButton *b : Form->pcTop->findChildren<QToolButton *>())
    if (b->defaultAction())
      shown << b->defaultAction()->objectName().remove(QRegularExpression("Item$"));
  QStringList missing;
  for (const TActionRow &r : TActionList::Rows())
    if (!shown.contains(QLatin1String(r.Name)))
      missing << r.Name;
  // The names come in the order of the command rows, so reordering the rows can change this text.
  EXPECT_EQ(missing.join(QLatin1Char(' ')), "FindDoublePipesAction ClosePageAction");

  SaveGrab(*Form, "window");
  for (const char *caption : {"Файл", "Утилиты"}) {
    QMenu *m = TopMenu(QString::fromUtf8(caption));
    ASSERT_NE(m, nullptr);
    m->popup(QPoint(0, 0));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m));
    SaveGrab(*m, QString::fromUtf8(caption));
    m->hide();
  }
}

TEST_F(MainActionsTest, ThePrivateMenuShowsWithPrivateRelease) {
  Restart("[Settings]\r\nPrivateRelease=1\r\n");
  EXPECT_TRUE(Form->MainMenuPrivate->menuAction()->isVisible());
}

TEST_F(MainActionsTest, TheTopButtonsShowTheirCommands) {
  auto button = [&](const char *Name) { return Form->pcTop->findChild<QToolButton *>(Name); };
  EXPECT_EQ(button("sbOpen")->defaultAction(), A("LoadProjectAction"));
  EXPECT_EQ(button("sbExport")->text(), "Экспорт");
  EXPECT_EQ(button("sbExport")->defaultAction()->objectName(), "ExportWaterAction");
  EXPECT_EQ(button("sbFlow")->toolTip(), "Производство и потребление");
  EXPECT_EQ(button("sbPumpOpt")->text(), "Оптимизация");
  EXPECT_FALSE(button("sbPumpOpt")->isEnabled());
  // The device chart comes before the measured-data toggles.
  QWidget *scada = Form->pcTop->findChild<QWidget *>("tsScada");
  EXPECT_EQ(scada->layout()->itemAt(0)->widget(), button("sbGraph"));
  EXPECT_FALSE(button("sbGraph")->icon().isNull());
}

TEST_F(MainActionsTest, EveryMapToolAndToggleShowsAPictureOfItsOwn) {
  Form->show();
  QList<QImage> pictures;
  for (QToolButton *b : Form->pnlIntruments->findChildren<QToolButton *>()) {
    const std::string name = b->objectName().toStdString();
    ASSERT_FALSE(b->icon().isNull()) << name;
    // The picture stands alone: a short caption such as "DEV" is not drawn.
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
    EXPECT_FALSE(b->toolTip().isEmpty()) << name;
    const QImage picture = b->icon().pixmap(22, 22).toImage();
    // Each picture is compared with the ones before it at 22 by 22 pixels, so two buttons with one
    // image fail at the second.
    EXPECT_FALSE(pictures.contains(picture)) << name << " shares its picture";
    pictures << picture;
  }
  EXPECT_EQ(pictures.size(), 13);
  EXPECT_EQ(Form->findChild<QToolButton *>("sbLabel")->toolTip(), "Добавление метки");
  EXPECT_EQ(Form->findChild<QToolButton *>("sbHDSM")->toolTip(), "Потребление зависит от давления");
  // Both buttons are shown explicitly so that the saved picture includes them.
  Form->sbQuality->show();
  Form->sbHDSM->show();
  SaveGrab(*Form->pnlIntruments, "tool_strip");
}

TEST_F(MainActionsTest, CommandsFollowTheModelAndEveryOneHasAHandler) {
  Form->Actions->UpdateAll();
  EXPECT_TRUE(A("LoadProjectAction")->isEnabled());
  EXPECT_TRUE(A("GraphAction")->isEnabled());
  EXPECT_TRUE(A("AboutAction")->isEnabled());
  EXPECT_FALSE(A("SearchAction")->isEnabled());
  Load(Template("Empty.darOdizo"));
  // There is no UpdateAll after loading: the command's state has to follow the load by itself.
  EXPECT_TRUE(A("SearchAction")->isEnabled());
  // Every command of the list has its handler: none is a dead entry.
  const TActionList &list = Form->Actions->List;
  for (int i = 0; i < list.Count(); ++i)
    EXPECT_TRUE(list.HasHandler(i)) << list.Row(i).Name;
  // The device chart wants the device layer current: nothing else is drawn,
  // and the user is told why.
  Prompts.Messages.clear();
  A("GraphAction")->trigger();
  // Only the map page is there, so no chart page was opened.
  EXPECT_EQ(Form->pcCenter->count(), 1);
  ASSERT_EQ(Prompts.Messages.size(), 1);
  EXPECT_TRUE(Prompts.Messages.first().startsWith("График строится по данным датчика")) << Prompts.Messages.first().toStdString();
}

TEST_F(MainActionsTest, SettingsOpensTheDialogAndAppliesTheUndoSettingOnConfirmation) {
  Form->Actions->UpdateAll();
  ASSERT_TRUE(A("SettingsAction")->isEnabled());
  QString caption;
  // The modal dialog blocks inside trigger(), so its clicks are queued beforehand and run from the
  // dialog's own event loop. A failed assertion in the lambda leaves only the lambda.
  QTimer::singleShot(0, [&] {
    QWidget *d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    caption = d->windowTitle();
    d->findChild<QAbstractButton *>("cbCanUndo")->click();
    d->findChild<QAbstractButton *>("btnOK")->click();
  });
  A("SettingsAction")->trigger();
  EXPECT_EQ(caption, "Настройки программы (" + SettingsIniPath() + ")");
  // The box starts checked, so one click turns it off and "0" is stored; the history is then
  // disabled.
  EXPECT_EQ(ProgramSettings->Values("cbCanUndo"), "0");
  EXPECT_FALSE(History->Enabled());
  // The history is reached without the window, so the switch could outlast this test and leave
  // undo off for later ones.
  History->SetEnabled(true);
}

TEST_F(MainActionsTest, WhileAPipeIsDrawnOpeningWaitsUntilItIsAbandoned) {
  Form->resize(900, 700);
  Form->show();
  Load(TestDataDir() + "/map_water_project.darOdizo");
  StartPipe();
  EXPECT_TRUE(SameCursor(Form->Map->Image->cursor(), Form->MapCursor(mcPen)));
  // The menu search brings each command up to date before it looks.
  TfmMenuSearch search(Form.get());
  search.SetMenu(Form->menuBar());
  search.edMask->setText("Прервать");
  ASSERT_EQ(search.StringGrid->rowCount(), 1);
  EXPECT_EQ(search.StringGrid->item(0, 0)->text(), "Прервать");
  // The search has already refreshed the commands, so the running pipe shows here without
  // UpdateAll.
  EXPECT_FALSE(A("LoadProjectAction")->isEnabled());
  EXPECT_FALSE(A("UndoAction")->isEnabled());

  A("EscAction")->trigger();
  EXPECT_FALSE(PipeDrawn());
  EXPECT_TRUE(A("LoadProjectAction")->isEnabled());
  EXPECT_FALSE(A("EscAction")->isEnabled());
  EXPECT_EQ(A("UndoAction")->text(), "Назад: создание объекта");

  // The rules run by themselves once the program waits for events.
  ASSERT_TRUE(Form->Map->Drawing->BeginPipe({20, 20}, nullptr, 0));
  // BeginPipe is called directly and refreshes nothing, so the command keeps its old state until
  // the event loop has run.
  EXPECT_TRUE(A("LoadProjectAction")->isEnabled());
  QEventLoop idle;
  // Thirty milliseconds in the event loop give the window's own update time to run.
  QTimer::singleShot(30, &idle, &QEventLoop::quit);
  idle.exec();
  EXPECT_FALSE(A("LoadProjectAction")->isEnabled());

  // Another tool drops the drawing too, and brings back the arrow.
  Tool(TMapTool::Mouse)->click();
  EXPECT_FALSE(PipeDrawn());
  EXPECT_TRUE(A("LoadProjectAction")->isEnabled());
  EXPECT_EQ(Form->Map->Image->cursor().shape(), Qt::ArrowCursor);
  Tool(TMapTool::Select)->click();
  EXPECT_TRUE(SameCursor(Form->Map->Image->cursor(), Form->MapCursor(mcArea)));
}

TEST_F(MainActionsTest, BypassSelectionIsOfferedForHeatModelsOnly) {
  QAction *item = Item("Выделение/Выделить перемычки");
  ASSERT_NE(item, nullptr);
  Load(Template("Empty.zidIrez"));
  // The same action is shown and hidden as models change, so the pointer taken before loading
  // still serves.
  EXPECT_TRUE(item->isVisible());
  Load(Template("Empty.darOdizo"));
  EXPECT_FALSE(item->isVisible());
}

} // namespace
