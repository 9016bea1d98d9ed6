// The map view's drawing tools driven by mouse events: the pipe with its end
// nodes, the selection area, the single-point objects, the background object
// and abandoning a drawing.

#include "MapFrameTestKit.h"

#include "core/Numbers.h"
#include "core/AttributeTable.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using MapTest::AddLine;
using MapTest::AddPoint;

namespace {

// Undo caption expected from every pipe drawing here, finished or abandoned. The label test checks
// its own caption instead.
const QString CreateCaption = QStringLiteral("создание объекта");

// Finds the column by name on each call, so column order doesn't matter. The value comes back as
// text, so expected numbers must match its format, such as "12.50".
QString Cell(VGLayer *L, const char *Col, qint64 ID) {
  return L->Sem()->Get(L->Sem()->ColID(QLatin1String(Col)), ID, -1);
}

void Put(VGLayer *L, const char *Col, qint64 ID, const QString &V) {
  L->Sem()->Put(L->Sem()->ColID(QLatin1String(Col)), ID, V, 0);
}

// The ids of a layer's rows.
QList<qint64> Ids(VGLayer *L) {
  // Keeps row order. The tests index this list and take the last entry as the newest row, so don't
  // reorder it.
  QList<qint64> ids;
  for (int i = 0; i < L->Sem()->Count(); ++i)
    ids.append(L->Sem()->GetKey(i));
  return ids;
}

} // namespace

class MapTools : public TMapFrameTest {
protected:
  void SetUp() override {
    TMapFrameTest::SetUp();
    // The pipe is the default tool; tests of other tools replace it before their first click.
    Owner.Tool = TMapTool::NewPipe;
  }
};

TEST_F(MapTools, APipeFromEmptyMapToAReservoirIsOneStepAndStaysOutOfTheJournalWhileDrawn) {
  const qint64 r = AddPoint(Map().ResrLayer, 100, 0);
  const QString journal = TestOutDir() + QStringLiteral("/journal.Log");
  ASSERT_TRUE(History->SetCmndFile(journal));
  // The scratch layer NewObj is registered along with the model layers, which is why its handle is
  // expected once in the journal's header.
  for (VGLayer *l : {Map().JuncLayer, Map().PipeLayer, Map().ResrLayer, Map().NewObj})
    History->AddCmndObj(l);
  History->EndOfHeader();
  // Empties the undo list after the setup, so that CanUndo() after a single Undo() shows whether
  // the drawing really was one step.
  History->Clear();

  Click(Px(-100, 0));
  Point(Px(0, 30));
  SendMove(Px(0, 30)); // the rubber band
  // The start junction must exist right after the first click, while the pipe is still only a
  // rubber band.
  ASSERT_EQ(Ids(Map().JuncLayer).size(), 1);
  const qint64 j = Ids(Map().JuncLayer)[0];
  EXPECT_EQ(Owner.Defaults.value(0), std::make_pair(Map().JuncLayer, j));
  Click(Px(0, 30)); // a bend
  // The click is one unit off the reservoir at (100, 0) in both directions, so the end has to snap
  // to it.
  Click(Px(101, 1)); // the reservoir ends the pipe
  ASSERT_EQ(Ids(Map().PipeLayer).size(), 1);
  const qint64 p = Ids(Map().PipeLayer)[0];
  EXPECT_EQ(Map().PipeLayer->MasterFLayer(p), Map().JuncLayer);
  EXPECT_EQ(Map().PipeLayer->MasterFID(p), j);
  EXPECT_EQ(Map().PipeLayer->MasterLLayer(p), Map().ResrLayer);
  EXPECT_EQ(Map().PipeLayer->MasterLID(p), r);
  // Start, bend and end make three points; the mouse move must not add a fourth.
  EXPECT_EQ(Map().PipeLayer->GetGeom(p, false)->PointCnt(), 3);
  EXPECT_EQ(Owner.Defaults.last(), std::make_pair(Map().PipeLayer, p));
  EXPECT_EQ(Owner.Shown.last(), std::make_pair(Map().PipeLayer, p));
  EXPECT_EQ(Map().NewObj->Sem()->Count(), 0);
  Grab();

  QFile f(journal);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(f.readAll());
  f.close();
  History->SetCmndFile(QString());
  // The scratch layer appears in the header line only.
  const QString scratch = IntToHex16(qint64(Map().NewObj->Handle())) + QLatin1Char('\t');
  // Splitting at the line ends lets ^ match the start of each journal line. A second match would
  // mean that an edit of the scratch layer was written to the journal.
  EXPECT_EQ(text.split(QStringLiteral("\r\n")).filter(QRegularExpression(QLatin1Char('^') + scratch)).size(), 1)
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("NewGeom"))) << text.toStdString(); // the pipe and its junction

  EXPECT_EQ(History->UndoComment(), CreateCaption);
  History->Undo();
  EXPECT_FALSE(History->CanUndo());
  EXPECT_TRUE(Ids(Map().PipeLayer).isEmpty());
  EXPECT_TRUE(Ids(Map().JuncLayer).isEmpty());
}

TEST_F(MapTools, AFirstClickOnAPipeSplitsItAndADoubleClickOnEmptyMapEndsAtANewJunction) {
  const qint64 a = AddPoint(Map().JuncLayer, -100, 0);
  const qint64 b = AddPoint(Map().JuncLayer, 100, 0);
  Put(Map().JuncLayer, "Elevation", a, QStringLiteral("10"));
  Put(Map().JuncLayer, "Elevation", b, QStringLiteral("20"));
  const qint64 old = AddLine(Map().PipeLayer, {{-100, 0}, {100, 0}});
  Map().PipeLayer->SetMaster(old, true, Map().JuncLayer, a);
  Map().PipeLayer->SetMaster(old, false, Map().JuncLayer, b);
  Put(Map().PipeLayer, "Length", old, QStringLiteral("200"));
  History->Clear();

  Click(Px(-50, 2)); // splits at (-50, 0)
  ASSERT_EQ(Ids(Map().JuncLayer).size(), 3);
  const qint64 split = Ids(Map().JuncLayer)[2];
  // The click was two units above the pipe, so the new junction must lie on the line and not under
  // the cursor.
  EXPECT_EQ(Map().JuncLayer->FirstPoint(split), (TFPoint{-50, 0}));
  // The split is 50 units along a pipe of 200, a quarter of the way from 10 to 20: 10 + 10 * 50 /
  // 200 = 12.50.
  EXPECT_EQ(Cell(Map().JuncLayer, "Elevation", split), QStringLiteral("12.50"));
  ASSERT_EQ(Ids(Map().PipeLayer).size(), 2);
  for (qint64 id : Ids(Map().PipeLayer)) {
    // The old pipe keeps its id and the longer part, from -50 to 100, which is 150. The new row
    // gets the remaining 50.
    const double len = id == old ? 150 : 50;
    EXPECT_EQ(Cell(Map().PipeLayer, "Length", id), QString::number(len, 'f', 2));
  }

  DoubleClick(Px(-50, 60));
  ASSERT_EQ(Ids(Map().JuncLayer).size(), 4);
  const qint64 end = Ids(Map().JuncLayer)[3];
  EXPECT_EQ(Map().JuncLayer->FirstPoint(end), (TFPoint{-50, 60}));
  ASSERT_EQ(Ids(Map().PipeLayer).size(), 3);
  // Row 0 is the old pipe and row 1 the piece split off, so the drawn pipe is row 2.
  const qint64 p = Ids(Map().PipeLayer)[2];
  EXPECT_EQ(Map().PipeLayer->MasterFID(p), split);
  EXPECT_EQ(Map().PipeLayer->MasterLID(p), end);
  // The double click's first click left a duplicate point: it is dropped.
  EXPECT_EQ(Map().PipeLayer->GetGeom(p, false)->PointCnt(), 2);
  EXPECT_EQ(History->UndoComment(), CreateCaption);
  // One undo must take back the split, the end junction and the drawn pipe together, leaving the
  // original pipe and its two junctions.
  History->Undo();
  EXPECT_EQ(Ids(Map().PipeLayer), QList<qint64>{old});
  EXPECT_EQ(Ids(Map().JuncLayer), (QList<qint64>{a, b}));
  Grab();
}

TEST_F(MapTools, AbandoningAPipeDeletesTheScratchAndClosesTheStepAndTheJournalPause) {
  const QString journal = TestOutDir() + QStringLiteral("/journal.Log");
  ASSERT_TRUE(History->SetCmndFile(journal));
  History->EndOfHeader();
  Click(Px(0, 0));
  // Recording pauses with the first click and must resume however the drawing ends.
  EXPECT_FALSE(History->Recording());
  EXPECT_EQ(Map().NewObj->Sem()->Count(), 1);
  // A right click abandons the drawing before the menu is built.
  const QPoint at = Px(40, 40);
  Point(at);
  // The event is built by hand and needs the same point twice, in widget and in screen
  // coordinates.
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, Frame->Image->mapToGlobal(at));
  QApplication::sendEvent(Frame->Image, &e);
  EXPECT_EQ(Owner.Tool, TMapTool::Mouse);
  // Asked before the journal file is detached on the next line, so the answer reflects the
  // abandoned drawing alone.
  EXPECT_TRUE(History->Recording());
  History->SetCmndFile(QString());
  EXPECT_EQ(Map().NewObj->Sem()->Count(), 0);
  EXPECT_EQ(History->UndoComment(), CreateCaption);
  History->Undo(); // the closed step takes the junction of the first click
  EXPECT_TRUE(Ids(Map().JuncLayer).isEmpty());
  Grab();
}

TEST_F(MapTools, AnAreaClosedNearItsFirstPointIsAPolygonAndShiftKeepsTheEarlierAreas) {
  Owner.Tool = TMapTool::Select;
  auto draw = [&](double X, Qt::KeyboardModifiers Keys) {
    // Three corners of a 40-unit square, then a click at (2, 1) from the first corner, near enough
    // to close the area.
    for (const TFPoint &p : {TFPoint{X, 0}, TFPoint{X + 40, 0}, TFPoint{X + 40, 40}, TFPoint{X + 2, 1}})
      Click(Px(p.X, p.Y), Keys);
  };
  draw(-100, {});
  ASSERT_EQ(Map().SelLayer->Sem()->Count(), 1);
  const std::unique_ptr<TGeometry> g = Map().SelLayer->GetGeom(Map().SelLayer->Sem()->GetKey(0), false);
  EXPECT_EQ(g->ShapeType, 5);
  ASSERT_EQ(g->PointCnt(), 4);
  // The closing click is stored as the first point itself: from X = -100 the last point is (-100,
  // 0), not (-98, 1).
  EXPECT_EQ(g->GetPoint(3), g->GetPoint(0));
  EXPECT_EQ(Map().NewObj->Sem()->Count(), 0);
  draw(0, Qt::ShiftModifier);
  EXPECT_EQ(Map().SelLayer->Sem()->Count(), 2);
  // Without Shift the new area replaces both earlier ones, so the count falls from 2 to 1.
  draw(50, {});
  EXPECT_EQ(Map().SelLayer->Sem()->Count(), 1);
  // Selection areas are not model edits and must leave nothing to undo.
  EXPECT_FALSE(History->CanUndo());
  Grab();
}

TEST_F(MapTools, ALabelIsOneStepAndLeavesThePickToolDown) {
  Owner.Tool = TMapTool::Label;
  Click(Px(5, 5));
  ASSERT_EQ(Ids(Map().LablLayer).size(), 1);
  const qint64 l = Ids(Map().LablLayer)[0];
  EXPECT_EQ(Map().LablLayer->FirstPoint(l), (TFPoint{5, 5}));
  EXPECT_EQ(Owner.Shown.last(), std::make_pair(Map().LablLayer, l));
  EXPECT_EQ(Owner.Tool, TMapTool::Mouse);
  // One click finishes the label, after which the tool returns to the mouse through a single press
  // of the pick button.
  EXPECT_EQ(Owner.PickPresses, 1);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Создание метки"));
  Grab();
}

TEST_F(MapTools, TheBackgroundToolRefusesModelLayers) {
  // Has to exist before the click, since the refusal is read from its Messages.
  TPromptRecorder prompt;
  Owner.Tool = TMapTool::AddObj;
  // A model layer as the current layer is what makes the tool refuse; the click must then create
  // no undo step.
  Frame->Render->CurrentLayer = Map().JuncLayer;
  Click(Px(0, 0));
  EXPECT_EQ(prompt.Messages, QStringList{QStringLiteral("Для добавления в слои модели используйте другие инструменты")});
  EXPECT_FALSE(History->CanUndo());
  Grab();
}
