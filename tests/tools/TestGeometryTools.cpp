// Houses closed from strokes, dead-end junctions pulled onto houses, the
// coordinates of the view and the paste of the model clipboard text.

#include "../map/MapEditKit.h"
#include "ParamDialogKit.h"
#include "ToolsTestKit.h"

#include "FailureText.h"
#include "core/IdList.h"
#include "tools/GeometryTools.h"

using namespace MapTest;
using namespace ToolsTest;

namespace {

// Runs four editing tools on a small model: closing strokes into house polygons, moving dead-end
// junctions onto walls, asking for the view's coordinates and pasting clipboard text. The tests
// build their shapes first, queue the user's replies in Dialog or Answers before the call where
// the tool asks for input, then compare points, selection marks or undo steps. The Paste fixture
// goes further: it writes its text from real objects and then deletes them, so whatever a test
// finds afterwards was made by the paste.
class GeometryTools : public MapEditFixture {
protected:
  VGLayer *Plain(const char *Name) { return AddLayer(M, Full("Background", Name), QString::fromUtf8(Name)); }
  TScriptedParamDialog Dialog;
};

// Shapes of a layer as "type:points", sorted.
QStringList Shapes(VGLayer &L) {
  QStringList out;
  for (int i = 0; i < L.Sem()->Count(); ++i) {
    const qint64 id = L.Sem()->GetKey(i);
    out << QString::number(L.GetGeom(id, false)->ShapeType) + QLatin1Char(':') + PointText(L, id);
  }
  // Sorting makes the order independent of ids. A ring starting at "0 0" or "10 0" comes before
  // "100 0", because a space sorts before a digit.
  out.sort();
  return out;
}

} // namespace

TEST_F(GeometryTools, StrokesCloseIntoHousesAndLeftoversGo) {
  VGLayer *h = Plain("Houses");
  // A rectangle of four strokes, gaps below 0.1, one drawn the other way.
  AddLine(h, {{0, 0}, {10, 0}});
  // Each corner of this rectangle has a gap of 0.05, here between (10, 0) and (10.05, 0).
  AddLine(h, {{10.05, 0}, {10, 10}});
  AddLine(h, {{0, 10}, {10, 10.05}});
  AddLine(h, {{0, 0.05}, {0, 9.95}});
  // Strokes 0.2 apart stay apart: the one of three vertices becomes a
  // polygon, the one of two goes.
  AddLine(h, {{100, 0}, {110, 0}, {110, 10}});
  AddLine(h, {{110.2, 10}, {100, 10}});
  // Must exist before the call, since it collects the captions of the stages that are checked
  // below.
  TFakeProgress bar;
  HousesFromLines(h);
  const QStringList shapes = Shapes(*h);
  ASSERT_EQ(shapes.size(), 2) << shapes.join(QLatin1Char(';')).toStdString();
  // Three vertices become four points: closing repeats the first one at the end.
  EXPECT_EQ(shapes[1], QStringLiteral("5:100 0, 110 0, 110 10, 100 0"));
  const QStringList ring = shapes[0].mid(2).split(QStringLiteral(", "));
  EXPECT_TRUE(shapes[0].startsWith(QLatin1String("5:")));
  EXPECT_EQ(ring.first(), ring.last());
  EXPECT_EQ(ring.size(), 9); // eight stroke ends and the closing vertex
  for (const char *oper : {"Осталось|", "Удаление|", "Замыкание|"})
    EXPECT_FALSE(bar.Shown.filter(QString::fromUtf8(oper)).isEmpty()) << oper;
  // A null layer must be accepted quietly; the test passes if the call simply returns.
  HousesFromLines(nullptr);
}

TEST_F(GeometryTools, DeadEndJunctionsMoveOntoTheNearestHouse) {
  VGLayer *houses = Plain("Houses");
  // The ring repeats its first point, so five points describe four walls.
  const std::vector<TFPoint> square = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
  houses->NewGeom(TGeometry(5, nullptr, 0, square.data(), 5));
  // With a reach of 2.5, near lies 2 below the bottom wall and moves to (10, 0). The others each
  // break one condition: far is 10 from the right wall, twice is 1 away but has two pipes, and
  // inside is 1 from the top wall but within the house.
  const qint64 near = Node(C.JuncLayer, 10, -2), far = Node(C.JuncLayer, 30, 10, QString()),
               twice = Node(C.JuncLayer, 10, 21), inside = Node(C.JuncLayer, 10, 19);
  // The outer ends of the pipes are dead ends too, so they are placed at least 40 from the house
  // to stay out of reach.
  const qint64 a = Node(C.JuncLayer, 10, -50), b = Node(C.JuncLayer, 10, 60), c = Node(C.JuncLayer, 60, 10);
  const qint64 p = Pipe(a, near);
  Pipe(c, far);
  Pipe(b, twice);
  Pipe(twice, inside);
  Answers.TextReply = QStringLiteral("2.5");
  MagnetFinalJunctions(houses, C.JuncLayer);
  EXPECT_EQ(Points(C.JuncLayer, near), (std::vector<TFPoint>{{10, 0}}));
  EXPECT_EQ(Points(C.PipeLayer, p).back(), (TFPoint{10, 0})); // the pipe follows
  EXPECT_TRUE(C.JuncLayer->Sem()->IsMask(near, TTag::kMaskSelected));
  EXPECT_EQ(Points(C.JuncLayer, far), (std::vector<TFPoint>{{30, 10}}));     // 10 m away
  EXPECT_EQ(Points(C.JuncLayer, twice), (std::vector<TFPoint>{{10, 21}}));   // two links
  EXPECT_EQ(Points(C.JuncLayer, inside), (std::vector<TFPoint>{{10, 19}})); // inside the house
  EXPECT_FALSE(C.JuncLayer->Sem()->IsMask(far, TTag::kMaskSelected));

  // A decimal comma must raise an error, not be cut down to 1 or taken as 1.5.
  Answers.TextReply = QStringLiteral("1,5");
  EXPECT_NE(FailureOf([&] { MagnetFinalJunctions(houses, C.JuncLayer); }), QString());
}

TEST_F(GeometryTools, CoordinatesAreAskedInTheModelsUnits) {
  // The projection decides the labels alone: longitude and latitude for 0x100, plain X and Y for
  // 0x207. The field names X and Y stay the same in both.
  for (const auto &[projection, x, y] : {std::tuple{0x100, "Долгота", "Широта"}, {0x200 + 7, "X", "Y"}}) {
    M.Projection = projection;
    M.SetViewPoint({37.6173456789, 55.755});
    // The reply is queued first because the dialog is answered inside GoToCoordinates.
    Dialog.Ok({QStringLiteral("X=37.5"), QStringLiteral("Y=55.25")});
    GoToCoordinates(M);
    const TParamRequest &r = Dialog.Asked.back();
    EXPECT_EQ(r.Caption, QStringLiteral("Координаты карты"));
    EXPECT_EQ(r.Struct[1], QStringLiteral("X\t") + QString::fromUtf8(x) + QStringLiteral("\tF"));
    EXPECT_EQ(r.Struct[2], QStringLiteral("Y\t") + QString::fromUtf8(y) + QStringLiteral("\tF"));
    // Presets carry five decimals, rounded and padded: 37.6173456789 becomes 37.61735 and 55.755
    // becomes 55.75500.
    EXPECT_EQ(r.Presets.Values(QStringLiteral("X")), QStringLiteral("37.61735"));
    EXPECT_EQ(r.Presets.Values(QStringLiteral("Y")), QStringLiteral("55.75500"));
    EXPECT_EQ(M.ViewPoint(), (TFPoint{37.5, 55.25}));
  }
  Dialog.Cancel();
  GoToCoordinates(M);
  // Cancel leaves the view where the last pass of the loop put it.
  EXPECT_EQ(M.ViewPoint(), (TFPoint{37.5, 55.25}));
  Dialog.Ok({QStringLiteral("X=east")});
  EXPECT_NE(FailureOf([&] { GoToCoordinates(M); }), QString());
}

namespace {

// The clipboard text of two junctions and a pipe between them, written as
// the copy writes it: junctions first, then the pipe with its end ties.
class Paste : public GeometryTools {
protected:
  void SetUp() override {
    GeometryTools::SetUp();
    const qint64 a = Node(C.JuncLayer, 0, 0), b = Node(C.JuncLayer, 10, 0);
    Put(C.JuncLayer, a, "Name", QStringLiteral("A"));
    Put(C.JuncLayer, b, "Name", QStringLiteral("B"));
    const qint64 p = Pipe(a, b, {{5, 5}});
    Put(C.PipeLayer, p, "Name", QStringLiteral("P"));
    // The line break inside the cell tests the escape: a raw one would end the row in the
    // clipboard text.
    Put(C.PipeLayer, p, "Comment", QStringLiteral("two\r\nlines"));
    // Writes a header with the layer name, its handle in hex and the columns, then one row per
    // object with hex id, cells and geometry, parted by tabs. Character 0x1A stands for a line
    // break inside a cell, and an empty line closes the block.
    const auto block = [](VGLayer *L, const std::vector<qint64> &IDs) {
      QStringList lines = {L->Name + QChar(0x1A) + QStringLiteral("Addr=") +
                           QString::number(L->Handle(), 16).toUpper() + QStringLiteral("\tName\tComment")};
      for (const qint64 id : IDs)
        lines << QString::number(id, 16).toUpper() + QLatin1Char('\t') + L->Sem()->Get(1, id, -1) + QLatin1Char('\t') +
                     L->Sem()->Get(L->Sem()->ColID(QStringLiteral("Comment")), id, -1).replace(QStringLiteral("\r\n"), QChar(0x1A)) +
                     QLatin1Char('\t') + L->ExportGeom(id);
      return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n");
    };
    // The text has to be taken before the deletion below, as it reads the cells and geometry of
    // the live objects.
    Junctions = block(C.JuncLayer, {a, b});
    Pipes = block(C.PipeLayer, {p});
    // Pipes go before the junctions they are tied to. Row 0 is deleted until none is left, and the
    // assertion ends the loop if a deletion fails, which would otherwise repeat forever.
    for (VGLayer *l : {C.PipeLayer, C.JuncLayer})
      while (Rows(l) > 0)
        ASSERT_EQ(l->DelGeom(l->Sem()->GetKey(0)), QString());
    History->Clear();
  }
  QString Junctions, Pipes;
};

} // namespace

TEST_F(Paste, JunctionsAndTheirPipeComeBackTiedInOneStep) {
  QStringList skipped;
  // A block that is no map layer, put in twice to show that it is skipped without disturbing its
  // neighbours and is named a single time.
  const QString settings = Full("Settings", "SelList") + QStringLiteral("\tName\r\n1\tx\r\n\r\n");
  const QString text = QStringLiteral("Rivelo layers\r\n") + settings + Junctions + settings + Pipes;
  EXPECT_EQ(PasteGeometry(M, text, &skipped), QString());
  EXPECT_EQ(skipped, QStringList{Full("Settings", "SelList")}); // once
  ASSERT_EQ(Rows(C.JuncLayer), 2);
  ASSERT_EQ(Rows(C.PipeLayer), 1);
  const qint64 p = C.PipeLayer->Sem()->GetKey(0);
  EXPECT_EQ(Cell(C.PipeLayer, p, "Comment"), QStringLiteral("two\r\nlines"));
  // The ties are checked by the junctions' names, so the test does not depend on which ids the
  // paste gives.
  EXPECT_EQ(Cell(C.JuncLayer, C.PipeLayer->MasterFID(p), "Name"), QStringLiteral("A"));
  EXPECT_EQ(Cell(C.JuncLayer, C.PipeLayer->MasterLID(p), "Name"), QStringLiteral("B"));
  EXPECT_EQ(Points(C.PipeLayer, p), (std::vector<TFPoint>{{0, 0}, {5, 5}, {10, 0}}));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Вставить геометрию"));
  History->Undo();
  EXPECT_EQ(Rows(C.JuncLayer) + Rows(C.PipeLayer), 0);
  EXPECT_FALSE(History->CanUndo());
}

// A damaged geometry stops the paste with the number of its line in the text.
TEST_F(Paste, ADamagedGeometryNamesItsLineInTheText) {
  QStringList lines = Junctions.split(QStringLiteral("\r\n"));
  // Geometry is the last field of a row, so cutting one character damages it and leaves id and
  // cells whole.
  lines[2].chop(1); // the second junction, on line 4 after "Rivelo layers" and the header
  EXPECT_TRUE(PasteGeometry(M, QStringLiteral("Rivelo layers\r\n") + lines.join(QStringLiteral("\r\n")))
                  .startsWith(QStringLiteral("Строка 4: объект не вставлен")));
  // The junction pasted before the damaged line stays.
  EXPECT_EQ(Rows(C.JuncLayer), 1);
}

// None of these texts is an error: the paste returns an empty message and takes what it can.
// Cutting two characters removes the empty line that closes the pipe block, so the junctions
// arrive and the pipe does not.
TEST_F(Paste, WhatIsNotTheModelTextOrNotClosedIsLeftOut) {
  struct Case {
    const char *What;
    QString Text;
    int Junctions, Pipes;
  } cases[] = {
      {"another first line", QStringLiteral("Other layers\r\n") + Junctions + Pipes, 0, 0},
      {"nothing", QString(), 0, 0},
      {"last block open", QStringLiteral("Rivelo layers\r\n") + Junctions + Pipes.chopped(2), 2, 0},
      {"line feeds alone", QString(QStringLiteral("Rivelo layers\r\n") + Junctions).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), 2, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PasteGeometry(M, c.Text), QString()) << c.What;
    EXPECT_EQ(Rows(C.JuncLayer), c.Junctions) << c.What;
    EXPECT_EQ(Rows(C.PipeLayer), c.Pipes) << c.What;
    // Empties the layers again, so that each case counts its own rows.
    while (History->CanUndo())
      History->Undo();
  }
  // A pipe whose nodes were not pasted before it stops the paste with the
  // reason; blocks before it stay.
  const QString error = PasteGeometry(M, QStringLiteral("Rivelo layers\r\n") + Pipes + Junctions);
  EXPECT_TRUE(error.contains(QStringLiteral("Сбой установки связи"))) << error.toStdString();
  // The junction block comes after the failing pipe and is never reached.
  EXPECT_EQ(Rows(C.JuncLayer), 0);
}
