/*
 * Runs the main window through starting, help, loading, picking, editing, undoing and closing. The
 * MainFormTest fixture supplies Form, the folder Dir and Prompts, which answers the window's
 * questions and records them. Objects are addressed by layer and row key, and one pick through
 * ShowObjectProperties must reach both the highlight layer CurObj and the property tree. The last
 * of the undo tests checks that agreement again after each undo and redo. What the window
 * remembers goes to ProgramSettings, where the tests read it back.
 */
#include "MainFormTestKit.h"
#include "../../map/MapTestKit.h"

#include "app/PublishedMethods.h"
#include "map/MapContext.h"
#include "ui/frames/ChartFrame.h"

#include "core/SettingsStore.h"
#include "core/UndoTransaction.h"
#include "core/TempFolder.h"
#include "map/MapModel.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/main/MainForm.h"
#include "ui/map/MapFrame.h"
#include "ui/main/ResultTabs.h"
#include "ui/main/StatusPanels.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "geo/VectorLayer.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <QDir>
#include <QTimer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST_F(MainFormTest, StartsCaptionedWithTheTemporaryFolderInTheLog) {
  EXPECT_EQ(Form->windowTitle(), "Ривело" + BuildSuffix());
  EXPECT_EQ(Form->Context.OrigCaption, "Ривело" + BuildSuffix());
  EXPECT_EQ(Form->Context.TempDirectory, Dir.filePath("tmp") + "/Rivelo/");
  EXPECT_TRUE(Form->frmLog->AsText().contains("Каталог временных файлов: " + Form->Context.TempDirectory + "\r\n"));
  // Without "pcTop" and "pcTree" the design pages show.
  EXPECT_EQ(Form->pcTop->tabText(Form->pcTop->currentIndex()), "SCADA");
  EXPECT_EQ(Form->pcTree->tabText(Form->pcTree->currentIndex()), "Слои");
  // Tab captions carry three trailing spaces, so comparisons of untrimmed text must include them.
  EXPECT_EQ(Form->pcCenter->tabText(0), "Карта   ");
  EXPECT_NE(Form->Context.DataManager, nullptr);
  // The three cursors of the tools come from the program's pictures.
  for (int cursor : {8, 9, 10})
    EXPECT_EQ(Form->MapCursor(cursor).shape(), Qt::BitmapCursor) << cursor;
  // A number past the program's own cursors falls back to the arrow.
  EXPECT_EQ(Form->MapCursor(11).shape(), Qt::ArrowCursor);
}

TEST_F(MainFormTest, AUsedCommandJoinsTheRecentStripUnlessStartedFromIt) {
  Form->pcTop->setCurrentIndex(1);
  Form->RecentAdd(Form->Actions->Action("LoadProjectAction"));
  auto *b = Form->tsRecent->findChild<QToolButton *>("sbRecent0");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->defaultAction(), Form->Actions->Action("LoadProjectAction"));
  // With page 0 current the command counts as started from the strip itself, so the list stays as
  // it was: "LoadProjectAction|", one name and its separator.
  Form->pcTop->setCurrentIndex(0);
  Form->RecentAdd(Form->Actions->Action("SaveProjectAction"));
  EXPECT_EQ(ProgramSettings->Values("RecentList"), "LoadProjectAction|");
  EXPECT_EQ(Form->tsRecent->findChild<QToolButton *>("sbRecent1"), nullptr);
}

TEST_F(MainFormTest, HelpThatExistsNowhereLeavesOneLogLine) {
  Form->ShowContextHelp(0);
  const QString log = Form->frmLog->AsText();
  // Counting, rather than just searching, also catches a message that is logged more than once.
  EXPECT_EQ(log.count("Не найден файл помощи: "), 1) << log.toStdString();
}

// F1 over an open menu looks for the highlighted item's topic: its command,
// or the help context of a sub-menu; a closed menu no longer counts.
TEST_F(MainFormTest, HelpOverAnOpenMenuFindsTheHighlightedItemsTopic) {
  Form->show();
  QMenu *file = Form->menuBar()->actions().value(0)->menu();
  ASSERT_NE(file, nullptr);
  QAction *open = nullptr, *newProject = nullptr;
  for (QAction *a : file->actions()) {
    // Menu items can be separate actions, so the command behind one is read from its SourceAction
    // property.
    if (a->property("SourceAction").toString() == "LoadProjectAction")
      open = a;
    if (a->menu() && a->text() == "Новый проект")
      newProject = a;
  }
  ASSERT_NE(open, nullptr);
  ASSERT_NE(newProject, nullptr);
  // Empties the log, opens the menu and emits hovered by hand in place of a mouse, so the returned
  // text belongs to this one request. The menu must still be open when help is asked for.
  const auto helpOver = [&](QAction *Item) {
    Form->frmLog->Init(nullptr);
    file->popup(QPoint(0, 0));
    emit file->hovered(Item);
    Form->ShowContextHelp(0);
    file->close();
    return Form->frmLog->AsText();
  };
  EXPECT_TRUE(helpOver(open).contains("MainForm LoadProjectAction.html"));
  EXPECT_TRUE(helpOver(newProject).contains("MainForm 110.html"));
  Form->frmLog->Init(nullptr);
  // The menu was closed by the last call, so the earlier highlight must be forgotten.
  Form->ShowContextHelp(0);
  EXPECT_FALSE(Form->frmLog->AsText().contains("LoadProjectAction")) << Form->frmLog->AsText().toStdString();
}

TEST_F(MainFormTest, StoredPageIndicesAreRestoredAndPageChangesStored) {
  // The old window goes first and the new one is built only after the ini file is written, because
  // the stored indices take effect when a window is constructed.
  Form.reset();
  QFile ini(Dir.filePath("config/ui_tests/ui_tests.ini"));
  QDir().mkpath(Dir.filePath("config/ui_tests"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Settings]\r\npcTop=1\r\npcTree=3\r\n");
  ini.close();
  Form = std::make_unique<TMainForm>(nullptr, std::make_unique<TProgramSecrets>(Dir.filePath("secrets"), false));
  Form->StartScreen = nullptr;
  EXPECT_EQ(Form->pcTop->tabText(Form->pcTop->currentIndex()), "Файл");
  EXPECT_EQ(Form->pcTree->tabText(Form->pcTree->currentIndex()), "Выделение");
  Form->pcTop->setCurrentIndex(4);
  // The value is read from the settings object; the ini file itself isn't looked at again.
  EXPECT_EQ(ProgramSettings->Values("pcTop"), "4");
}

TEST_F(MainFormTest, AProjectIsDrawnOnTheMapAndNamedInTheCaption) {
  Form->resize(900, 700);
  Form->show();
  const QString file = TestDataDir() + "/map_water_project.darOdizo";
  EXPECT_EQ(Form->LoadModelFile(file, true), QString());
  EXPECT_EQ(Form->windowTitle(), QFileInfo(file).absoluteFilePath() + " - " + Form->Context.OrigCaption);
  EXPECT_EQ(ProgramSettings->Values("RecentFile0"), QFileInfo(file).absoluteFilePath());
  EXPECT_TRUE(Form->StatusBar->Text(0).startsWith("M=1:"));
  auto *map = Form->Map;
  ASSERT_NE(map, nullptr);
  const QImage shot = map->Image->grab().toImage();
  SaveGrab(*Form, "window");
  // Counts the pixels that differ from opaque white, so anything drawn in another colour raises
  // the number.
  int inked = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      inked += shot.pixel(x, y) != 0xFFFFFFFF;
  // The project shows only its junctions (its stored layer settings), a point
  // each without the symbol font.
  EXPECT_GE(inked, 3);
}

TEST_F(MainFormTest, WithoutAProjectTheStartScreenChoosesATemplateOrAProject) {
  // The timer is stopped so that the start screen comes only from the direct calls below and the
  // count of calls is exact.
  Form->TimerGreet->stop();
  const QString project = QFileInfo(TestDataDir() + "/map_water_project.darOdizo").absoluteFilePath();
  const QString water = QDir::cleanPath(TestDataDir() + "/../../res/templates/Empty.darOdizo");
  struct Case {
    const char *Name;
    const char *ShowGreet;
    QString Chosen;
    bool IsNew;
    int Calls;
    QString LastFile;
  };
  // The project case has to stay last: it leaves a name in LastFileName, and the switched-off
  // case, which loads nothing, expects that name to be empty.
  const Case cases[] = {
      {"switched off", "0", project, false, 0, QString()},
      {"template", "-1", water, true, 1, QString()},
      {"project", "-1", project, false, 1, project},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    ProgramSettings->SetValue("cbShowGreet", c.ShowGreet);
    ProgramSettings->SetValue("RecentFile0", QString());
    int calls = 0;
    // The reference parameter tells the window whether the returned path is a template to open
    // unnamed or a project to open under its own name.
    Form->StartScreen = [&](bool &IsNew) {
      ++calls;
      IsNew = c.IsNew;
      return c.Chosen;
    };
    Form->TimerGreetTimer();
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(Form->Context.LastFileName, c.LastFile);
    // A template opens as a new model: no name, no recent file.
    EXPECT_EQ(ProgramSettings->Values("RecentFile0"), c.LastFile);
    if (c.Calls > 0) {
      // The layer is looked up by "Model" and "Junction" joined with character 8.
      EXPECT_NE(Form->Render()->GetLayer(QStringLiteral("Model") + QChar(8) + "Junction"), nullptr);
    }
  }
  // The function refers to variables of the loop body, which no longer exist; once unset, it can't
  // be called later by the window.
  Form->StartScreen = nullptr;
}

TEST_F(MainFormTest, PickedObjectsAreHighlightedCentredOnAndCharted) {
  // The window binds the editors whose dialogs exist.
  EXPECT_TRUE(EditorMethods().Find("ChooseObjField"));
  EXPECT_TRUE(EditorMethods().Find("EditLabelMethod"));
  EXPECT_TRUE(EditorMethods().Find("EditRuleMethod"));
  EXPECT_TRUE(EditorMethods().Find("EditTankVol"));
  EXPECT_TRUE(TMemTable::Putters().Find("SetCoord"));

  ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", true), QString());
  TMapContext &map = *Form->Map->Map;
  ASSERT_TRUE(map.JuncLayer && map.CurObj);
  VGLayer *junc = map.JuncLayer;
  ASSERT_GT(junc->Sem()->Count(), 1);
  // The second object is picked, so a highlight that simply took the first would fail.
  const qint64 id = junc->Sem()->GetKey(1);
  Form->ShowObjectProperties(junc, id);
  ASSERT_EQ(map.CurObj->Sem()->Count(), 1);
  // The highlight keeps a reference to its source: the layer and key encoded in one value of the
  // Ref column.
  EXPECT_EQ(map.CurObj->Sem()->Get(map.CurObj->Sem()->ColID("Ref"), map.CurObj->Sem()->GetKey(0), -1),
            TAlphaRender::EncodeObj(junc, id));

  // A log line pointing at the object brings the map page back, centred on it.
  TStringList lines;
  // A log page is opened first to leave the map page; otherwise a current index of 0 would prove
  // nothing.
  Form->ShowLogTab(lines, "Отчет", false);
  ASSERT_TRUE(Form->CenterOnObject(junc, id));
  EXPECT_EQ(Form->pcCenter->currentIndex(), 0);
  const TFPoint at = junc->GetGeom(id, false)->GetPoint(0);
  EXPECT_EQ(Form->Render()->ViewPoint().X, at.X);
  EXPECT_EQ(Form->Render()->ViewPoint().Y, at.Y);

  // Without results the chart has its header only, and knows what to rebuild from.
  Form->ObjectCallbacks->BuildObjectChart(junc, "Elev", id);
  auto *chart = Form->pcCenter->currentWidget()->findChild<TfrmChart *>();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->ObjLayer(), junc);
  EXPECT_EQ(chart->ObjID, id);
  EXPECT_EQ(chart->ObjFields(), "Elev");
}

TEST_F(MainFormTest, ResultTabsReplaceInPlaceAndTheMapNeverCloses) {
  TStringList lines;
  lines.Add("строка");
  Form->ShowLogTab(lines, "Отчет А", false);
  Form->ShowLogTab(lines, "Отчет Б", false);
  // The pages are now map 0, "Отчет А" 1 and "Отчет Б" 2, the last one current.
  QWidget *b = Form->pcCenter->currentWidget();
  EXPECT_EQ(Form->pcCenter->tabText(1), "Отчет А   ");
  // Replaced in place, in the background: "Отчет Б" stays active.
  Form->ShowLogTab(lines, "Отчет А", true);
  EXPECT_EQ(Form->pcCenter->count(), 3);
  EXPECT_EQ(Form->pcCenter->tabText(1), "Отчет А   ");
  EXPECT_EQ(Form->pcCenter->currentWidget(), b);
  Form->pcCenter->setCurrentIndex(0);
  // Closing with the map current must do nothing, hence still 3; the next close removes "Отчет Б",
  // leaving 2, and CloseAllTabs leaves the map alone.
  Form->ResultTabs->ClosePage();
  EXPECT_EQ(Form->pcCenter->count(), 3);
  Form->pcCenter->setCurrentIndex(2);
  Form->ResultTabs->ClosePage();
  EXPECT_EQ(Form->pcCenter->count(), 2);
  Form->CloseAllTabs();
  EXPECT_EQ(Form->pcCenter->count(), 1);
  EXPECT_EQ(Form->pcCenter->widget(0), Form->tsMap);
}

TEST_F(MainFormTest, ClosingAnUnmodifiedModelAsksNothingAndAModifiedOneKeepsItsAutosaveOnCancel) {
  Form->show();
  // The path needn't exist: it only serves to work out the autosave's name, under which an empty
  // file is then made by hand.
  Form->Context.LastFileName = "/p/a.darOdizo";
  const QString autosave = ProjectTempFile(Form->Context.TempDirectory, "/p/a.darOdizo", ".autosave");
  QFile f(autosave);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  Form->Render()->SetModified(true);
  // Cancelling refuses the close, and the autosave has to survive, since the changes are still
  // unsaved.
  Prompts.Reply = TAnswer::Cancel;
  EXPECT_FALSE(Form->close());
  EXPECT_EQ(Prompts.Questions, QStringList({"Сохранить изменения модели?"}));
  EXPECT_TRUE(QFile::exists(autosave));
  Form->Render()->SetModified(false);
  EXPECT_TRUE(Form->close());
  // Still the one question from before: the unmodified model closed without asking, and its
  // autosave was deleted.
  EXPECT_EQ(Prompts.Questions.size(), 1);
  EXPECT_FALSE(QFile::exists(autosave));
}

} // namespace

TEST_F(MainFormTest, PropertyTreeOnItsPageShowsPickedObjectsAndIsEmptiedWithTheModel) {
  auto *page = Form->pcRight->findChild<QWidget *>("tsProp");
  ASSERT_NE(page, nullptr);
  TfrmTreePropEdit *tree = page->findChild<TfrmTreePropEdit *>();
  ASSERT_EQ(tree, Form->frmTreePropEdit);
  ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", true), QString());
  VGLayer *shown = nullptr;
  // Stops at the first vector layer that has a record; the cast gives null for other kinds of
  // layer.
  for (int i = 0; i < Form->Render()->LayerCount() && !shown; ++i)
    if (auto *l = dynamic_cast<VGLayer *>(Form->Render()->Record(i).Layer); l && l->Sem()->Count() > 0)
      shown = l;
  ASSERT_NE(shown, nullptr);
  // A layer without a current object shows empty values.
  tree->InitStruct(nullptr, shown, Form->Render(), nullptr);
  EXPECT_EQ(tree->RowText(0, 1), QString());
  const qint64 id = shown->Sem()->GetKey(0);
  Form->ShowObjectProperties(shown, id);
  EXPECT_EQ(tree->UserObj(), shown);
  EXPECT_EQ(tree->ID(), id);
  EXPECT_TRUE(tree->TopPanel->text().startsWith(QStringLiteral(" Слой: ") + shown->Caption));
  Form->Render()->Clear();
  // Clear empties the model, so a tree that kept its pointer would refer to a layer no longer in
  // it.
  EXPECT_EQ(tree->UserObj(), nullptr);
  EXPECT_EQ(tree->TopPanel->text(), QStringLiteral(" Редактор свойств"));
}

TEST_F(MainFormTest, AnElevationEditedInThePropertyTreeShowsThereAndOneUndoRestoresIt) {
  // This project names the junction elevation "Elev".
  ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", true), QString());
  VGLayer *junc = Form->Map->Map->JuncLayer;
  ASSERT_NE(junc, nullptr);
  TMemTable *sem = junc->Sem();
  const int col = sem->ColID("Elev");
  ASSERT_GE(col, 0);
  const qint64 id = sem->GetKey(0);
  // The original text is kept, so that the undo is compared with the exact cell and not with a
  // rounded number.
  const QString before = sem->Get(col, id, -1);
  Form->ShowObjectProperties(junc, id);
  TfrmTreePropEdit *tree = Form->frmTreePropEdit;
  ASSERT_EQ(tree->ID(), id);

  const int row = PropertyTreeRow(*tree, "Elev");
  ASSERT_GE(row, 0);
  ASSERT_TRUE(tree->WriteEdit(row, 1, false, "123.45", tree->RowText(row, 1)));
  // Compared as numbers, because the stored or shown text may be formatted differently from
  // "123.45".
  EXPECT_DOUBLE_EQ(sem->Get(col, id, -1).toDouble(), 123.45);
  EXPECT_DOUBLE_EQ(tree->RowText(row, 1).toDouble(), 123.45);

  Form->Actions->UpdateAll();
  QAction *undo = Form->Actions->Action(QLatin1String("UndoAction"));
  ASSERT_TRUE(undo->isEnabled());
  undo->trigger();
  EXPECT_EQ(sem->Get(col, id, -1), before);
  // The object is shown again before the tree is read, so this checks the restored value and not
  // the tree's own refresh after an undo.
  Form->ShowObjectProperties(junc, id);
  EXPECT_EQ(tree->RowText(row, 1).toDouble(), before.toDouble());
}

namespace {

TEST_F(MainFormTest, ANewWaterModelShowsItsLayersAndWhatIsDrawnOnThem) {
  Form->Project().ProgramDir = TestDataDir() + "/../../res/templates";
  Form->resize(1000, 700);
  Form->show();
  Form->NewWaterModel();
  TAlphaRender *r = Form->Render();
  for (const char *name : {"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve", "Label", "Device"}) {
    VGLayer *l = r->GetLayer(MapTest::Full("Model", name));
    ASSERT_NE(l, nullptr) << name;
    EXPECT_TRUE(l->Visible) << name;
  }
  // Two junctions and the pipe between them, as drawing them leaves them.
  VGLayer *junctions = r->GetLayer(MapTest::Full("Model", "Junction"));
  VGLayer *pipes = r->GetLayer(MapTest::Full("Model", "Pipe"));
  const qint64 a = MapTest::AddPoint(junctions, 0, 0), b = MapTest::AddPoint(junctions, 100, 60);
  const qint64 p = MapTest::AddLine(pipes, {{0, 0}, {100, 60}});
  // The pipe's ends are tied to the junctions at the same coordinates: true for the first point,
  // at a, and false for the last, at b.
  pipes->SetMaster(p, true, junctions, a);
  pipes->SetMaster(p, false, junctions, b);
  // The view is fitted before the picture is generated; otherwise the new objects might lie
  // outside it.
  r->FitBounds(r->FullExtent(), false);
  r->Generate();
  const QImage shot = Form->Map->Image->grab().toImage();
  SaveGrab(*Form, "new_water_model");
  int inked = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      inked += shot.pixel(x, y) != 0xFFFFFFFF;
  EXPECT_GE(inked, 100); // the pipe's line at least
}

TEST_F(MainFormTest, NewModelsAreUnnamedAndShowTheDeviceToolsOfTheirKind) {
  Form->Project().ProgramDir = TestDataDir() + "/../../res/templates";
  // isTabVisible wants an index, so the page is found by name and its position looked up at each
  // call.
  auto scadaShown = [&] {
    return Form->pcTop->isTabVisible(Form->pcTop->indexOf(Form->pcTop->findChild<QWidget *>("tsScada")));
  };
  Form->NewHeatModel();
  EXPECT_EQ(Form->windowTitle(), "Новая модель теплоснабжения - " + Form->Context.OrigCaption);
  EXPECT_EQ(Form->Context.LastFileName, "");
  EXPECT_TRUE(scadaShown());
  // isHidden looks at the button's own state; isVisible would also depend on its parents being
  // shown, and this test doesn't show the window.
  EXPECT_FALSE(Form->findChild<QToolButton *>("sbShowTemp")->isHidden());
  Form->NewSewageModel();
  EXPECT_EQ(Form->windowTitle(), "Новая модель водоотведения - " + Form->Context.OrigCaption);
  EXPECT_FALSE(scadaShown());
  // The autosave ticks every second from the start.
  EXPECT_TRUE(Form->AutoSave->isActive());
  EXPECT_EQ(Form->AutoSave->interval(), 1000);
}

} // namespace

namespace {

// What shows the current object: the highlight holds exactly the object's
// geometry and the property tree shows it with the table's values; or, when
// the object is gone, neither shows anything.
void ExpectShownAsItIs(TMainForm &Form, VGLayer *L, qint64 ID, const char *Step) {
  // The step name joins each failure message, as the helper runs after many steps.
  SCOPED_TRACE(Step);
  VGLayer *cur = Form.Map->Map->CurObj;
  TfrmTreePropEdit *tree = Form.frmTreePropEdit;
  TMemTable *t = L->Sem();
  // A key missing from the table means the object was erased, so highlight and tree must both be
  // empty.
  if (t->IndexOf(ID) < 0) {
    EXPECT_EQ(cur->Sem()->Count(), 0);
    EXPECT_EQ(tree->UserObj(), nullptr);
    return;
  }
  ASSERT_EQ(cur->Sem()->Count(), 1);
  const qint64 copy = cur->Sem()->GetKey(0);
  EXPECT_EQ(cur->GetGeom(copy, false)->ExportToStr(), L->GetGeom(ID, false)->ExportToStr());
  EXPECT_EQ(cur->Sem()->Get(cur->Sem()->ColID("Ref"), copy, -1), TAlphaRender::EncodeObj(L, ID));
  ASSERT_EQ(tree->UserObj(), L);
  ASSERT_EQ(tree->ID(), ID);
  EXPECT_TRUE(tree->TopPanel->text().contains(QStringLiteral(", ID: ") + QString::number(ID) + ", "));
  int compared = 0;
  // Rows are read until FieldOf throws past the last one; 200 is only an upper bound for the loop.
  for (int row = 0; row < 200; ++row) {
    QString field;
    try {
      field = tree->FieldOf(row, 1);
    } catch (...) {
      break;
    }
    // Fields without a column and column 0 are skipped as well, since both meet the condition col
    // <= 0.
    const int col = t->ColID(field);
    // Lookups and moments show another text than the cell; plain values show the cell.
    if (col <= 0 || !t->PKTableName(col).isEmpty() || t->GetType(col) == "OBJ" || t->GetType(col) == "TIME")
      continue;
    EXPECT_EQ(tree->RowText(row, 1), t->Get(col, ID, -1)) << field.toStdString();
    ++compared;
  }
  // Guards against passing with nothing compared: if all rows were skipped, the count would be 0.
  EXPECT_GE(compared, 3);
}

} // namespace

TEST_F(MainFormTest, UndoAndRedoShowTheCurrentObjectAsItIsNowOrNothing) {
  ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/map_water_project.darOdizo", true), QString());
  TMapContext &map = *Form->Map->Map;
  // A step is taken as the menu takes it: enabled by the window's update first.
  auto take = [this](const char *Action) {
    // A failed assertion returns only from this lambda, so the steps after it still run.
    Form->Actions->UpdateAll();
    QAction *a = Form->Actions->Action(QLatin1String(Action));
    ASSERT_TRUE(a->isEnabled()) << Action;
    a->trigger();
  };
  for (VGLayer *l : {map.JuncLayer, map.PipeLayer}) {
    SCOPED_TRACE(l->Caption.toStdString());
    // A new object of its own, which no label refers to, so that it may be erased.
    const TFPoint at = l->FirstPoint(l->Sem()->GetKey(0));
    // A junction gets type 1 with one point, a pipe type 3 with two. The counts are set to zero
    // first, so that AddPart supplies the whole shape.
    TGeometry g(l == map.JuncLayer ? 1 : 3, nullptr, 0);
    g.SetPointCnt(0);
    g.SetPartCnt(0);
    const TFPoint points[] = {{at.X + 7, at.Y + 3}, {at.X + 40, at.Y + 25}};
    g.AddPart(points, l == map.JuncLayer ? 1 : 2);
    const qint64 id = l->NewGeom(g);
    l->Sem()->Put(l->Sem()->ColID("Name"), id, QStringLiteral("Новый"), 0);
    // Creating and naming the object must not be undoable here: with the history empty, the first
    // undo can only take back the move.
    History->Clear();
    Form->ShowObjectProperties(l, id);
    ExpectShownAsItIs(*Form, l, id, "shown");
    {
      // Moved 500 m, as a drag on the map does, which shows the object at its new place.
      TUndoTransaction step(QStringLiteral("перемещение"));
      // The transaction lasts until the block ends, so the move is one complete step before
      // anything is undone. A first point at X + 7 goes to X + 507, with Y unchanged.
      const std::unique_ptr<TGeometry> g = l->GetGeom(id, false);
      for (int k = 0; k < g->PointCnt(); ++k)
        g->SetPoint(k, TFPoint{g->GetPoint(k).X + 500, g->GetPoint(k).Y});
      l->SetGeom(id, *g);
    }
    Form->ShowObjectProperties(l, id);
    const QString moved = l->GetGeom(id, false)->ExportToStr();
    take("UndoAction");
    // Makes sure first that the undo changed the geometry; the helper only checks that the
    // displays agree with the layer.
    ASSERT_NE(l->GetGeom(id, false)->ExportToStr(), moved);
    ExpectShownAsItIs(*Form, l, id, "move undone");
    take("RedoAction");
    ASSERT_EQ(l->GetGeom(id, false)->ExportToStr(), moved);
    ExpectShownAsItIs(*Form, l, id, "move redone");
    ASSERT_EQ(Form->Map->EraseLayerObject(l, id), QString());
    ExpectShownAsItIs(*Form, l, id, "erased");
    take("UndoAction");
    // The erased object must come back under its old key, by which the tree and the highlight
    // refer to it.
    ASSERT_GE(l->Sem()->IndexOf(id), 0);
    ExpectShownAsItIs(*Form, l, id, "erase undone");
    take("RedoAction");
    ASSERT_LT(l->Sem()->IndexOf(id), 0);
    ExpectShownAsItIs(*Form, l, id, "erase redone");
    // A second undo of the same erase shows that the redo left the step in the history.
    take("UndoAction");
    ExpectShownAsItIs(*Form, l, id, "erase undone again");
  }
}
