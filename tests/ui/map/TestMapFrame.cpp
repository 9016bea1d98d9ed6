// The map view: its frame (zoom, redraw, wheel, panning, event order) and the
// pick and move tools (picking, the Ctrl-pick list, selection toggles, vertex
// drags, moving the selection).

#include "MapFrameTestKit.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/AttributeTable.h"

#include <QFile>
#include <QMenu>
#include <QWheelEvent>

#include <gtest/gtest.h>

using MapTest::AddLine;
using MapTest::AddPoint;

namespace {

// The undo steps' captions, newest first; the history is emptied on the way.
QStringList UndoSteps() {
  // Undoing is the only way it reads the captions, so the model goes back as well. Tests check the
  // changed geometry before calling this and the restored geometry after it.
  QStringList steps;
  while (History->CanUndo()) {
    steps.append(History->UndoComment());
    History->Undo();
  }
  return steps;
}

// The lines a journal got after its header, read back from its file.
QStringList JournalCommands(const QString &Path) {
  QFile f(Path);
  // The marker stands in for a line, so a missing journal passes a count of one but fails the
  // check of the line's content, with a readable message.
  if (!f.open(QIODevice::ReadOnly))
    return {QStringLiteral("<missing>")};
  QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // Keeps geometry and mask commands alone. The header and other entries, such as those for
  // objects the test creates, don't count.
  lines.removeIf([](const QString &l) { return !l.contains(QLatin1String("SetGeom")) && !l.contains(QLatin1String("AddMask")); });
  return lines;
}

} // namespace

using MapFrame = TMapFrameTest;

TEST_F(MapFrame, ZoomInThenOutRestoresTheScaleAndTheWheelZoomsBySetting) {
  Frame->Render->SetScale(0.37);
  Frame->ZoomInButtonClick();
  EXPECT_DOUBLE_EQ(Frame->Render->Scale(), 0.74);
  Frame->ZoomOutButtonClick();
  EXPECT_EQ(Frame->Render->Scale(), 0.37); // doubling and halving are exact

  // A speed of 50 means a factor of 1.5 for one wheel notch, which is a delta of 120: 0.37 becomes
  // 0.555. With the inverse setting the same turn divides by 1.5 and returns to 0.37.
  ProgramSettings->SetInt(QStringLiteral("seZoomSpeed"), 50);
  auto wheel = [&](int Delta) {
    QWheelEvent e(QPointF(10, 10), QPointF(Frame->Image->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, Delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Frame->Image, &e);
  };
  wheel(120);
  EXPECT_DOUBLE_EQ(Frame->Render->Scale(), 0.37 * 1.5);
  ProgramSettings->SetBool(QStringLiteral("cbInverseZoom"), true);
  wheel(120);
  EXPECT_DOUBLE_EQ(Frame->Render->Scale(), 0.37);
  ProgramSettings->SetInt(QStringLiteral("seZoomSpeed"), 0);
  ProgramSettings->SetBool(QStringLiteral("cbInverseZoom"), false);
  // The settings outlive the test, so both keys are blanked for the tests that follow.
  ProgramSettings->SetValue(QStringLiteral("seZoomSpeed"), QString());
  ProgramSettings->SetValue(QStringLiteral("cbInverseZoom"), QString());
  Grab();
}

TEST_F(MapFrame, ARedrawErrorIsLoggedOncePerFailingTickAndDrawingResumes) {
  VGLayer *l = MapTest::AddLayer(*Frame->Render, MapTest::Full("Background", "Broken"), QStringLiteral("Сломанный"));
  AddPoint(l, 0, 0);
  bool broken = true;
  // The flag is captured by reference, so the same layer can fail at first and draw normally later
  // without being replaced.
  l->CustomDraw = [&](VGLayer *, const TFExtent &, TLgCanvas *, TObject *) -> int {
    if (broken)
      throw ERvError(QStringLiteral("нет данных"));
    return 1;
  };
  for (int tick = 0; tick < 2; ++tick) {
    // The repaint is asked for again before each tick, so that the second tick really draws and
    // fails anew: two ticks, two log entries.
    l->NeedToRepaint = true;
    Frame->GISTimerTimer();
  }
  ASSERT_EQ(Owner.Log.size(), 2);
  EXPECT_TRUE(Owner.Log[0].contains(QStringLiteral("нет данных"))) << Owner.Log[0].toStdString();
  broken = false;
  l->NeedToRepaint = true;
  Frame->GISTimerTimer();
  // The count staying at 2 shows that the good tick added no message and that the earlier errors
  // did not stop the timer's work.
  EXPECT_EQ(Owner.Log.size(), 2);
  Grab();
}

TEST_F(MapFrame, TheLeftButtonPansTheViewAndEnteringTheImageStopsIt) {
  Point(Px(0, 0));
  QTest::mousePress(Frame->Image, Qt::LeftButton, {}, Px(0, 0));
  EXPECT_TRUE(Frame->PanMode);
  SendMove(Px(30, -20)); // the map follows the pointer: right and down
  // The pointer went 30 pixels right and 20 down. For the map to follow it at one pixel per unit,
  // the view centre moves the other way, from (0, 0) to (-30, 20).
  EXPECT_NEAR(Frame->Render->ViewPoint().X, -30, 1e-9);
  EXPECT_NEAR(Frame->Render->ViewPoint().Y, 20, 1e-9);
  Release(Px(30, -20));
  EXPECT_FALSE(Frame->PanMode);
  // Set by hand, as if the button had been released where the image could not see it; now only the
  // enter event can end the panning.
  Frame->PanMode = true;
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(Frame->Image, &enter);
  EXPECT_FALSE(Frame->PanMode);
  Grab();
}

TEST_F(MapFrame, AClickAwayFromObjectsClearsTheHighlightAndCallsNothing) {
  // An object in CurObj plays the part of an existing highlight, which a click on an empty place
  // has to remove.
  AddPoint(Map().CurObj, 50, 50);
  const qint64 j = AddPoint(Map().JuncLayer, 100, 0);
  Click(Px(-100, 0));
  EXPECT_TRUE(Owner.Shown.isEmpty());
  EXPECT_EQ(Map().CurObj->Sem()->Count(), 0);
  EXPECT_GT(Owner.Focused, 0);
  // Two units right of the node and one above it, so the pick must allow some distance from the
  // object.
  Click(Px(102, 1));
  ASSERT_EQ(Owner.Shown.size(), 1);
  EXPECT_EQ(Owner.Shown[0], std::make_pair(Map().JuncLayer, j));
  Grab();
}

TEST_F(MapFrame, APendingPickHandlerTakesTheNextPickOnlyOnce) {
  const qint64 j = AddPoint(Map().JuncLayer, 0, 0);
  QList<qint64> got;
  // Returning true takes the pick. The first click reaches this handler and shows nothing; the
  // second finds no handler and goes to the owner, hence one ID here and one entry in Shown.
  Frame->AddImageClickHandler([&](VGLayer *, qint64 ID) {
    got.append(ID);
    return true;
  });
  Click(Px(0, 0));
  Click(Px(0, 0));
  EXPECT_EQ(got, QList<qint64>{j});
  EXPECT_EQ(Owner.Shown.size(), 1);
  Grab();
}

TEST_F(MapFrame, ACtrlClickListsTheCandidatesAndChoosingOneShowsIt) {
  const int name = Map().JuncLayer->Sem()->ColID(QStringLiteral("Name"));
  const qint64 a = AddPoint(Map().JuncLayer, 0, 0);
  Map().JuncLayer->Sem()->Put(name, a, QStringLiteral("У1"), 0);
  // The pipe runs one unit above the node, close enough for one click at (0, 0) to find both.
  const qint64 p = AddLine(Map().PipeLayer, {{-50, 1}, {50, 1}});
  Click(Px(0, 0), Qt::ControlModifier);
  const QList<QAction *> items = Frame->PopupObj->actions();
  ASSERT_EQ(items.size(), 2);
  QStringList captions;
  for (QAction *i : items)
    captions.append(i->text());
  const QString junc = QStringLiteral("Слой: ") + Map().JuncLayer->Caption + QStringLiteral(", объект: У1 (ID=") +
                       QString::number(a) + QLatin1Char(')');
  // The pipe was given no name, so its caption has nothing between the two spaces before the
  // bracket.
  const QString pipe = QStringLiteral("Слой: ") + Map().PipeLayer->Caption + QStringLiteral(", объект:  (ID=") +
                       QString::number(p) + QLatin1Char(')');
  EXPECT_TRUE(captions.contains(junc)) << captions.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(captions.contains(pipe)) << captions.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Owner.Shown.isEmpty());
  // Captions were gathered in the order of the actions, so an index in one list fits the other.
  // The order of the candidates itself is left open.
  items[captions.indexOf(pipe)]->trigger();
  ASSERT_EQ(Owner.Shown.size(), 1);
  EXPECT_EQ(Owner.Shown[0], std::make_pair(Map().PipeLayer, p));
  // The list opened by the click is a popup and is closed here so that it doesn't stay over the
  // later tests.
  Frame->PopupObj->close();
  Grab();
}

TEST_F(MapFrame, ShiftClicksSelectAndUnselectInOneStepEachAndShowTheObject) {
  const qint64 j = AddPoint(Map().JuncLayer, 10, 10);
  // Adding the point may leave undo steps of its own; from here on the history holds only what the
  // clicks do.
  History->Clear();
  Click(Px(10, 10), Qt::ShiftModifier);
  EXPECT_TRUE(Map().JuncLayer->Sem()->IsMask(j, TTag::kMaskSelected));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Выделение объекта"));
  Click(Px(10, 10), Qt::ShiftModifier);
  EXPECT_FALSE(Map().JuncLayer->Sem()->IsMask(j, TTag::kMaskSelected));
  EXPECT_EQ(Owner.Shown.size(), 2);
  EXPECT_EQ(UndoSteps(), (QStringList{QStringLiteral("Снятие выделения объекта"), QStringLiteral("Выделение объекта")}));
  Grab();
}

TEST_F(MapFrame, DraggingAVertexIsOneStepAndOneJournalLineAndCtrlSnapsToWholeUnits) {
  const QString journal = TestOutDir() + QStringLiteral("/journal.Log");
  // The order matters: the journal is opened, the pipe layer is registered with it, and the header
  // is ended before the pipe is made and changed.
  ASSERT_TRUE(History->SetCmndFile(journal));
  History->AddCmndObj(Map().PipeLayer);
  History->EndOfHeader();
  const qint64 p = AddLine(Map().PipeLayer, {{-60, 0}, {0, 0}, {60, 0}});
  History->Clear();
  // Takes hold of the middle vertex, index 1, and leaves the button down for the moves that
  // follow.
  PressDoubleClick(Px(0, 0));
  DragTo(Px(10, 10), Qt::ControlModifier); // the first move only arms the drag
  EXPECT_EQ(Map().PipeLayer->GetGeom(p, false)->GetPoint(1), (TFPoint{0, 0}));
  // With Ctrl the point lands on whole map units: 20.5 goes to the even 20.
  Frame->Render->SetViewPoint(TFPoint{0.5, 0.5});
  // Px still counts from the image centre, which now shows (0.5, 0.5), so this pixel is map point
  // (20.5, 30.5). Both halves round to the even neighbour, giving (20, 30).
  DragTo(Px(20, 30), Qt::ControlModifier);
  EXPECT_EQ(Map().PipeLayer->GetGeom(p, false)->GetPoint(1), (TFPoint{20, 30}));
  Release(Px(20, 30));
  const QStringList lines = JournalCommands(journal);
  // The history is shared, so the journal is detached before the first assertion that could leave
  // the test early.
  History->SetCmndFile(QString());
  ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("SetGeom\t") + IntToHex16(p) + QLatin1Char('\t')))
      << lines[0].toStdString();
  EXPECT_EQ(Owner.Shown.last(), std::make_pair(Map().PipeLayer, p));
  // A drag of several moves has to give a single step. Reading it also undoes it, which is why the
  // vertex is back at (0, 0) on the next line.
  EXPECT_EQ(UndoSteps(), QStringList{QStringLiteral("перемещение")});
  EXPECT_EQ(Map().PipeLayer->GetGeom(p, false)->GetPoint(1), (TFPoint{0, 0}));
  Grab();
}

TEST_F(MapFrame, ATiedEndTakesNoVertexButTheObjectBecomesCurrent) {
  const qint64 j = AddPoint(Map().JuncLayer, -60, 0);
  const qint64 p = AddLine(Map().PipeLayer, {{-60, 0}, {60, 0}});
  // Ties the pipe's first end, the one at (-60, 0), to the node; a tied end must not be dragged
  // off its node.
  Map().PipeLayer->SetMaster(p, true, Map().JuncLayer, j);
  Map().JuncLayer->Visible = false; // the pipe's end is hit, not the node
  History->Clear();
  PressDoubleClick(Px(-60, 0));
  EXPECT_EQ(Frame->MoveVertex, -1);
  DragTo(Px(-50, 10));
  // The first move of a drag only arms it, so a second one is needed to show that the end stays
  // put.
  DragTo(Px(-40, 20));
  Release(Px(-40, 20));
  EXPECT_EQ(Map().PipeLayer->GetGeom(p, false)->GetPoint(0), (TFPoint{-60, 0}));
  EXPECT_EQ(Owner.Shown.last(), std::make_pair(Map().PipeLayer, p));
  // The bracket opened by the double click closes without an empty step.
  EXPECT_FALSE(History->CanUndo());
  EXPECT_EQ(Map().PipeLayer->GetGeom(p, false)->GetPoint(0), (TFPoint{-60, 0}));
  Grab();
}

TEST_F(MapFrame, TheMoveToolMovesTheSelectionInOneStepAndAPressAloneLeavesNone) {
  Owner.Tool = TMapTool::Move;
  const qint64 a = AddPoint(Map().JuncLayer, 0, 0);
  const qint64 b = AddPoint(Map().JuncLayer, 40, 0);
  // This node is not selected and must keep its place while the other two move.
  const qint64 c = AddPoint(Map().JuncLayer, 80, 0);
  Map().JuncLayer->Sem()->SetMask(a, TTag::kMaskSelected);
  Map().JuncLayer->Sem()->SetMask(b, TTag::kMaskSelected);
  History->Clear();
  // A press and release without a move must leave no step behind.
  Click(Px(0, 0));
  EXPECT_FALSE(History->CanUndo());

  Point(Px(0, 0));
  QTest::mousePress(Frame->Image, Qt::LeftButton, {}, Px(0, 0));
  DragTo(Px(5, 5)); // opens the step, moves nothing
  // The shift is counted from where the step was opened, not from the press: from (5, 5) to (15,
  // 10) is (10, 5), so the node at (40, 0) lands on (50, 5).
  DragTo(Px(15, 10));
  Release(Px(15, 10));
  EXPECT_EQ(Map().JuncLayer->FirstPoint(a), (TFPoint{10, 5}));
  EXPECT_EQ(Map().JuncLayer->FirstPoint(b), (TFPoint{50, 5}));
  EXPECT_EQ(Map().JuncLayer->FirstPoint(c), (TFPoint{80, 0}));
  EXPECT_EQ(UndoSteps(), QStringList{QStringLiteral("Перемещение выделенной группы")});
  EXPECT_EQ(Map().JuncLayer->FirstPoint(a), (TFPoint{0, 0}));
  Grab();
}

TEST_F(MapFrame, TheHoverHintShowsTheColourColumnOfTheModelObjectUnderThePointer) {
  const qint64 j = AddPoint(Map().JuncLayer, 20, 20);
  Map().JuncLayer->Sem()->Put(Map().JuncLayer->Sem()->ColID(QStringLiteral("Elevation")), j, QStringLiteral("12.5"), 0);
  Point(Px(20, 20));
  SendMove(Px(20, 20), {});
  EXPECT_EQ(Frame->Image->toolTip(), QString()); // no colour column yet
  Map().JuncLayer->ColorField = QStringLiteral("Elevation");
  // The pointer hasn't moved since the last event, so the hint has to be worked out afresh on
  // every move, not just when another object is met. It shows the column's caption, not its name
  // Elevation.
  SendMove(Px(20, 20), {});
  EXPECT_EQ(Frame->Image->toolTip(), QStringLiteral("Отметка = 12.5"));
  Grab();
}

// Built without the fixture, so no template is loaded and the layer references are never filled.
// The handlers are called directly and must cope with that for each of these tools.
TEST(MapFrameWithoutModel, ToolsDoNothingBeforeAProjectIsLoaded) {
  History->Clear();
  TFakeOwner owner;
  TfrmMap frame(&owner);
  frame.Init();
  for (TMapTool tool : {TMapTool::Mouse, TMapTool::NewPipe, TMapTool::Select, TMapTool::Label, TMapTool::AddObj}) {
    owner.Tool = tool;
    frame.ImageClick();
    frame.ImageDblClick();
    frame.ImageMouseMove(Qt::LeftButton, 5, 5);
    frame.ImageMouseUp(Qt::LeftButton, 5, 5);
  }
  frame.PopupMenuPopup();
  // With no object to act on, the popup handler has to hide every item of the menu.
  for (QAction *a : frame.PopupMenu->actions())
    EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
  EXPECT_TRUE(owner.Shown.isEmpty());
  EXPECT_FALSE(History->CanUndo());
}

// Whichever way the platform delivers a double click, the handlers see one
// press per click, the click before the release, and no click after the
// double click: a pick, then the vertex drag's object at the release.
TEST_F(MapFrame, ADoubleClickGivesTheHandlersOnePressPerClickAndNoSecondClick) {
  const qint64 j = AddPoint(Map().JuncLayer, 0, 0);
  const QPoint at = Px(0, 0);
  // Events are sent one by one because QTest's double click would fix the sequence, and here the
  // sequence is what varies. On a release no button is held any more.
  auto send = [&](QEvent::Type Type) {
    QMouseEvent e(Type, QPointF(at), QPointF(Frame->Image->mapToGlobal(at)), Qt::LeftButton,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame->Image, &e);
  };
  using Seq = std::vector<QEvent::Type>;
  const Seq withSecondPress = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                               QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
  const Seq withoutSecondPress = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease};
  for (const Seq &seq : {withSecondPress, withoutSecondPress}) {
    // The counters start again for each sequence, so both are held to the same numbers.
    Owner.Shown.clear();
    Owner.Focused = 0;
    Point(at);
    for (QEvent::Type t : seq)
      send(t);
    // Both sequences have to end at 2, so the extra press before the double click in the first one
    // must not be counted again.
    EXPECT_EQ(Owner.Focused, 2);
    const std::pair<VGLayer *, qint64> junction(Map().JuncLayer, j);
    // The first entry comes from the plain click, the second from the release that ends the double
    // click. MoveLayer being null afterwards shows that the drag is over.
    EXPECT_EQ(Owner.Shown, (QList<std::pair<VGLayer *, qint64>>{junction, junction}));
    EXPECT_EQ(Frame->MoveLayer, nullptr);
  }
  Grab();
}
