// The map view's context menu: which items show for the object under the
// cursor, and its commands acting at the place where the menu opened, each one
// undo step.

#include "MapFrameTestKit.h"

#include "core/AttributeTable.h"

#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using MapTest::AddLine;
using MapTest::AddPoint;

namespace {

// The order is that of the table, not sorted: callers either sort the result or rely on a new
// object coming last.
QList<qint64> Ids(VGLayer *L) {
  QList<qint64> ids;
  for (int i = 0; i < L->Sem()->Count(); ++i)
    ids.append(L->Sem()->GetKey(i));
  return ids;
}

// Names of the visible items of a menu and its submenus, in order.
QStringList VisibleItems(const QMenu *Menu) {
  QStringList names;
  for (QAction *a : Menu->actions()) {
    if (!a->isVisible())
      continue;
    names.append(a->objectName());
    // Only the type submenu is opened up. The other submenu met here, LinkedObjectsMenu, counts by
    // its own name, since its entries depend on the objects in the model.
    if (a->menu() && a->objectName() == QStringLiteral("miChgType"))
      names += VisibleItems(a->menu());
  }
  return names;
}

const QStringList Always = {QStringLiteral("ConnectIntoItem"), QStringLiteral("miRemoveVert"),
                            QStringLiteral("miEraseObj"), QStringLiteral("CoordListItem")};

} // namespace

// The commands act at the place remembered when the menu opened, so each test calls OpenAt before
// it triggers an item.
class MapMenu : public TMapFrameTest {
protected:
  // Opens the menu with the cursor on the map point (X, Y).
  void OpenAt(double X, double Y) {
    Point(Px(X, Y));
    // Calls the handler that prepares the menu instead of showing it, so no popup blocks the test.
    Frame->PopupMenuPopup();
  }
  void Tie(qint64 Pipe, VGLayer *From, qint64 FromID, VGLayer *To, qint64 ToID) {
    // The flag picks the end of the pipe: true is its first point, false its last, so From and To
    // should follow the direction in which the line was drawn.
    Map().PipeLayer->SetMaster(Pipe, true, From, FromID);
    Map().PipeLayer->SetMaster(Pipe, false, To, ToID);
  }
  // Loads another template in place of the water one.
  void LoadTemplate(const char *Name) {
    // The references to the layers are dropped before the model under them is replaced, and filled
    // again only once the new layers exist.
    Frame->ClearRefs();
    ASSERT_EQ(MapTest::Load(*Frame->Render, MapTest::TemplateLines(Name)), QString());
    Frame->FillRefs();
    for (int i = 0; i < Frame->Render->LayerCount(); ++i)
      Frame->Render->Record(i).Layer->Visible = true;
    // Px relies on this view, with (0, 0) in the middle and one pixel per unit.
    Frame->Render->SetViewPoint(TFPoint{0, 0});
    Frame->Render->SetScale(1);
  }
};

TEST_F(MapMenu, TheMenuShowsWhatTheObjectUnderTheCursorAllows) {
  struct TCase {
    const char *Template;
    const char *Layer; // null: nothing under the cursor
    QStringList Items; // besides the items every object gets
  };
  const QStringList pipeItems = {QStringLiteral("miInsertVert"), QStringLiteral("miDividePipe"),
                                 QStringLiteral("miSelectTopology"), QStringLiteral("miReverse")};
  const TCase cases[] = {
      {"Empty.darOdizo", nullptr, {}},
      {"Empty.darOdizo", "Junction", {"miChgType", "miChg2Resr", "miChg2Tank", "LinkedObjectsMenu"}},
      {"Empty.darOdizo", "Reservoir", {"miChgType", "miChg2Junc", "LinkedObjectsMenu"}},
      {"Empty.darOdizo", "Pipe", QStringList{"miChgType", "miChg2Pump", "miChg2Valv", "LinkedObjectsMenu"} + pipeItems},
      {"Empty.vavIruzoz", "Junction", {"miChgType", "miChg2Tank", "miChg2Outf", "LinkedObjectsMenu"}},
      {"Empty.vavIruzoz", "Outfall", {"LinkedObjectsMenu"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Template) + " " + (c.Layer ? c.Layer : "nothing"));
    // Loading afresh for each case also removes the object of the case before, so only one object
    // lies under the cursor.
    LoadTemplate(c.Template);
    if (c.Layer) {
      VGLayer *l = Frame->Render->GetLayer(MapTest::Full("Model", c.Layer));
      ASSERT_NE(l, nullptr);
      // A pipe needs a line, drawn here through (0, 0); the other layers get a point there. Either
      // way OpenAt(0, 0) hits it.
      if (QLatin1String(c.Layer) == QLatin1String("Pipe"))
        AddLine(l, {{-20, 0}, {20, 0}});
      else
        AddPoint(l, 0, 0);
    }
    OpenAt(0, 0);
    QStringList expected = c.Items;
    if (c.Layer)
      expected += Always;
    QStringList got = VisibleItems(Frame->PopupMenu);
    // Both lists are sorted, so the check is about which items show and not about their order in
    // the menu.
    expected.sort();
    got.sort();
    EXPECT_EQ(got, expected);
  }
  Grab();
}

TEST_F(MapMenu, TheLinkedObjectsOfAJunctionAreItsPipesAndChoosingOneShowsIt) {
  const qint64 j = AddPoint(Map().JuncLayer, 0, 0);
  const qint64 k = AddPoint(Map().JuncLayer, 50, 0);
  const qint64 p = AddLine(Map().PipeLayer, {{0, 0}, {50, 0}});
  Tie(p, Map().JuncLayer, j, Map().JuncLayer, k);
  OpenAt(0, 0);
  // The pipe starts at the same spot, yet the node is the one taken, and opening the menu already
  // makes it current.
  EXPECT_EQ(Frame->Render->CurrentLayer, Map().JuncLayer);
  EXPECT_EQ(Map().JuncLayer->CurrentID, j);
  // The entries are built while the menu opens, so the ties have to be set before OpenAt.
  const QList<QAction *> items = Frame->LinkedObjectsMenu->actions();
  ASSERT_EQ(items.size(), 1);
  EXPECT_TRUE(items[0]->text().startsWith(QStringLiteral("Слой: ") + Map().PipeLayer->Caption + QStringLiteral(" , объект: ")))
      << items[0]->text().toStdString();
  items[0]->trigger();
  EXPECT_EQ(Owner.Shown.last(), std::make_pair(Map().PipeLayer, p));
  Grab();
}

TEST_F(MapMenu, AJunctionBecomesATankWithItsTiesInOneStepAndSelectedOnesAskFirst) {
  TPromptRecorder prompt;
  const qint64 j = AddPoint(Map().JuncLayer, 0, 0);
  const qint64 k = AddPoint(Map().JuncLayer, 50, 0);
  const qint64 p = AddLine(Map().PipeLayer, {{0, 0}, {50, 0}});
  Tie(p, Map().JuncLayer, j, Map().JuncLayer, k);
  History->Clear();
  OpenAt(0, 0);
  Frame->miChg2Tank->trigger();
  ASSERT_EQ(Ids(Map().TankLayer).size(), 1);
  // The tank is a new object in another layer, so its ID is read from there and not assumed to
  // equal the junction's.
  const qint64 t = Ids(Map().TankLayer)[0];
  EXPECT_EQ(Ids(Map().JuncLayer), QList<qint64>{k});
  // The pipe's first end must now refer to the tank, both by layer and by ID; otherwise it would
  // point at a junction that is gone.
  EXPECT_EQ(Map().PipeLayer->MasterFLayer(p), Map().TankLayer);
  EXPECT_EQ(Map().PipeLayer->MasterFID(p), t);
  EXPECT_EQ(Owner.Shown.last(), std::make_pair(Map().TankLayer, t));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Преобразование"));
  // One undo has to bring back the junction, remove the tank and restore the tie, which shows that
  // the conversion is a single step.
  History->Undo();
  EXPECT_EQ(Ids(Map().JuncLayer).size(), 2);
  EXPECT_TRUE(Ids(Map().TankLayer).isEmpty());
  EXPECT_EQ(Map().PipeLayer->MasterFLayer(p), Map().JuncLayer);

  const qint64 m = AddPoint(Map().JuncLayer, 100, 0);
  for (qint64 id : {j, k, m})
    Map().JuncLayer->Sem()->SetMask(id, TTag::kMaskSelected);
  // Three selected nodes make the command ask about the whole selection, with their number in the
  // question. Cancelling must change nothing and show no further message.
  prompt.Reply = TAnswer::Cancel;
  OpenAt(100, 0);
  Frame->miChg2Tank->trigger();
  EXPECT_EQ(prompt.Questions, QStringList{QStringLiteral("Преобразовать выделенные объекты: 3")});
  EXPECT_EQ(Ids(Map().JuncLayer).size(), 3);
  EXPECT_TRUE(Ids(Map().TankLayer).isEmpty());
  EXPECT_TRUE(prompt.Messages.isEmpty());
  Grab();
}

TEST_F(MapMenu, ErasingAJunctionTakesItsPipesInOneStep) {
  const qint64 j = AddPoint(Map().JuncLayer, 0, 0);
  const qint64 a = AddPoint(Map().JuncLayer, -50, 0);
  const qint64 b = AddPoint(Map().JuncLayer, 50, 0);
  Tie(AddLine(Map().PipeLayer, {{-50, 0}, {0, 0}}), Map().JuncLayer, a, Map().JuncLayer, j);
  Tie(AddLine(Map().PipeLayer, {{0, 0}, {50, 0}}), Map().JuncLayer, j, Map().JuncLayer, b);
  History->Clear();
  OpenAt(0, 0);
  Frame->miEraseObj->trigger();
  QList<qint64> left = Ids(Map().JuncLayer);
  // The order of the table after a removal doesn't matter here, so both sides are compared sorted.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (QList<qint64>{a, b}));
  EXPECT_TRUE(Ids(Map().PipeLayer).isEmpty());
  // A null layer with ID -1 tells the owner that no object is shown any more.
  EXPECT_EQ(Owner.Shown.last(), std::make_pair(static_cast<VGLayer *>(nullptr), qint64(-1)));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удаление объекта"));
  History->Undo();
  EXPECT_EQ(Ids(Map().PipeLayer).size(), 2);
  // The first undo restored both pipes; nothing left to undo means they were erased in the same
  // step as the node.
  EXPECT_FALSE(History->CanUndo());
  Grab();
}

TEST_F(MapMenu, ABendGoesExactlyWhereTheMenuOpenedAndComesOutThere) {
  const qint64 p = AddLine(Map().PipeLayer, {{-50, 0}, {0, 0}, {50, 0}});
  // Three units off the line, still near enough to hit the pipe. The new vertex takes the menu's
  // place itself, (20, 3), not the nearest point of the line, and goes between (0, 0) and (50, 0)
  // as index 2.
  OpenAt(20, 3);
  Frame->miInsertVert->trigger();
  std::unique_ptr<TGeometry> g = Map().PipeLayer->GetGeom(p, false);
  ASSERT_EQ(g->PointCnt(), 4);
  EXPECT_EQ(g->GetPoint(2), (TFPoint{20, 3}));
  EXPECT_EQ(g->GetPoint(3), (TFPoint{50, 0}));
  Grab();
  // One unit from the new bend, so that vertex is the one removed; the old middle one stays at
  // index 1.
  OpenAt(20, 4);
  Frame->miRemoveVert->trigger();
  g = Map().PipeLayer->GetGeom(p, false);
  ASSERT_EQ(g->PointCnt(), 3);
  EXPECT_EQ(g->GetPoint(1), (TFPoint{0, 0}));
}

TEST_F(MapMenu, ThePolygonCoordinateListShowsPerimeterAndArea) {
  VGLayer *areas = MapTest::AddLayer(*Frame->Render, MapTest::Full("Background", "Areas"), QStringLiteral("Участки"));
  TGeometry square(5, nullptr, 0);
  square.SetPointCnt(0);
  square.SetPartCnt(0);
  // The ring is closed by repeating its first corner, so four corners take five points. Sides of
  // 10 give the perimeter 40 and the area 100 expected below.
  const TFPoint pts[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  square.AddPart(pts, 5);
  areas->NewGeom(square);
  // The menu opens on the middle of the left edge of the square.
  OpenAt(0, 5);
  QString status;
  QStringList xs;
  // The coordinate list is modal and holds up trigger() until it closes, so reading its status
  // line and closing it are queued beforehand.
  QTimer::singleShot(0, [&] {
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
      return;
    status = w->findChild<QStatusBar *>()->currentMessage();
    w->close();
  });
  Frame->CoordListItem->trigger();
  EXPECT_EQ(status, QStringLiteral("Периметр: 40.00, площадь: 100.00"));
  Grab();
}

TEST_F(MapMenu, NetworkCommandsActWhereTheMenuOpened) {
  TPromptRecorder prompt;
  const qint64 a = AddPoint(Map().JuncLayer, -50, 0);
  const qint64 b = AddPoint(Map().JuncLayer, 50, 0);
  const qint64 p = AddLine(Map().PipeLayer, {{-50, 0}, {50, 0}});
  Tie(p, Map().JuncLayer, a, Map().JuncLayer, b);
  History->Clear();

  // Only one pipe passes here, so the command can't connect anything and must say so; the recorder
  // catches the message.
  OpenAt(0, 0);
  Frame->ConnectIntoItem->trigger();
  EXPECT_EQ(prompt.Messages, QStringList{QStringLiteral("Требуется пересечение двух труб")});

  // The cut is made at the menu's place, not in the middle of the pipe: the new node is the third
  // in the table and lies at (10, 0).
  OpenAt(10, 0);
  Frame->miDividePipe->trigger();
  ASSERT_EQ(Ids(Map().PipeLayer).size(), 2);
  ASSERT_EQ(Ids(Map().JuncLayer).size(), 3);
  EXPECT_EQ(Map().JuncLayer->FirstPoint(Ids(Map().JuncLayer)[2]), (TFPoint{10, 0}));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Деление трубы"));

  // This point lies on the part from -50 to 10. The selection has to pass through the new node to
  // reach the other part, so both pipes and all three nodes end up selected.
  OpenAt(-20, 0);
  Frame->miSelectTopology->trigger();
  for (qint64 id : Ids(Map().PipeLayer))
    EXPECT_TRUE(Map().PipeLayer->Sem()->IsMask(id, TTag::kMaskSelected));
  EXPECT_EQ(Map().JuncLayer->Sem()->SelCount(), 3);
  Grab();
}
