// Diameters from the neighbouring pipes, minor losses from bends, pump
// efficiency curves, diameter changes and the demand of shut-off junctions.

#include "../map/MapEditKit.h"
#include "PipeNetworkFixture.h"
#include "ToolsTestKit.h"

#include "FailureText.h"
#include "tools/ParamFills.h"

using namespace MapTest;
using namespace ToolsTest;

namespace {

// Checks the tools that fill or clear attributes on small networks laid out by hand, where each
// expected cell can be worked out from the drawing. The diameter tests use the pipe network
// fixture, the others the map fixture with its pumps, tables and recorded answers. A test draws
// junctions and links, writes the cells a tool reads, runs the tool once or more and compares
// cells, selection marks, messages or found places. Several tests then undo the run, which must
// bring the earlier cells back in one step.
class ParamFills : public MapEditFixture {
protected:
  qint64 J(double X, double Y) { return Node(C.JuncLayer, X, Y); }
  // A pipe through the given points, its ends on new junctions.
  qint64 Drawn(const std::vector<TFPoint> &Pts, const char *MinorLoss = "") {
    const qint64 a = J(Pts.front().X, Pts.front().Y), b = J(Pts.back().X, Pts.back().Y);
    // The first and last points become junctions and only those between are passed on as vertices.
    // Pts must hold at least two points: with exactly two the range is empty, with fewer it would
    // be invalid.
    const qint64 p = Pipe(a, b, std::vector<TFPoint>(Pts.begin() + 1, Pts.end() - 1));
    Put(C.PipeLayer, p, "MinorLoss", QLatin1String(MinorLoss));
    return p;
  }
  bool Selected(VGLayer *L, qint64 ID) { return L->Sem()->IsMask(ID, TTag::kMaskSelected); }
  VGLayer *Table(const char *Name) { return M.GetLayer(Full("Table", Name)); }
  qint64 Row(VGLayer *L, const QStringList &Cells) {
    const qint64 id = L->Sem()->NextID();
    L->Sem()->Add(id);
    // Cells are given in column order and column numbers start at 1, so Cells[0] goes to column 1.
    for (int i = 0; i < Cells.size(); ++i)
      L->Sem()->Put(i + 1, id, Cells[i], 0);
    return id;
  }
};

class DiameterFillTest : public TPipeNetworkFixture {};

} // namespace

TEST_F(DiameterFillTest, DiametersComeFromTheNeighboursRingByRing) {
  std::vector<qint64> j;
  for (int i = 0; i < 12; ++i)
    j.push_back(Node(i * 10, 0));
  // Four groups that share no junction, so that no diameter passes from one to another: junctions
  // 0 to 3, 4 to 7, 8 to 9 and 10 to 11.
  const qint64 p01 = Pipe(j[0], j[1], "150"), p12 = Pipe(j[1], j[2]), p23 = Pipe(j[2], j[3], "100");
  const qint64 p45 = Pipe(j[4], j[5], "200"), p56 = Pipe(j[5], j[6], "0"), p67 = Pipe(j[6], j[7]);
  const qint64 nan = Pipe(j[8], j[9], "NAN"), alone = Pipe(j[10], j[11]);
  TFakeProgress progress;
  EXPECT_EQ(FillDiameters(M), -1); // the isolated pipe stays empty
  EXPECT_EQ(D(p12), "100");         // the smaller of 150 and 100
  // A diameter of "0" counts as none, so this pipe is filled from the 200 beside it and can hand
  // it on to p67.
  EXPECT_EQ(D(p56), "200");
  EXPECT_EQ(D(p67), "200"); // in the second pass
  EXPECT_EQ(D(nan), "NAN");
  EXPECT_EQ(D(alone), "");
  EXPECT_EQ(D(p01), "150");
  EXPECT_EQ(D(p23), "100");
  EXPECT_EQ(D(p45), "200");
  EXPECT_TRUE(progress.Shown.filter(QStringLiteral("Шаг 2|")).size() > 0);
  // The first pass fills p12 and p56 and the second p67, so the run has to end before a fourth,
  // although the isolated pipe is still empty.
  EXPECT_TRUE(progress.Shown.filter(QStringLiteral("Шаг 4|")).isEmpty());
  EXPECT_TRUE(Pipes->Sem()->IsMask(p67, TTag::kMaskSelected));
  EXPECT_FALSE(Pipes->Sem()->IsMask(p45, TTag::kMaskSelected));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Заполнение диаметров"));
  History->Undo();
  EXPECT_EQ(D(p67), "");
  EXPECT_EQ(D(p56), "0");
  Pipes->Sem()->Put(1, alone, QStringLiteral("50"), 0);
  // With 50 on the isolated pipe nothing is left empty and the answer is the number of pipes
  // filled: p12, p56 and p67, which the undo had emptied. The pipe with NAN is neither filled nor
  // reported as left.
  EXPECT_EQ(FillDiameters(M), 3);
}

TEST_F(DiameterFillTest, ADiameterThatIsWrittenAsZeroFillsNothing) {
  // Below 0.5 a neighbour's diameter would be written as "0", leaving the
  // pipe as empty as before, pass after pass.
  std::vector<qint64> j;
  for (int i = 0; i < 7; ++i)
    j.push_back(Node(i * 10, 0));
  Pipe(j[0], j[1], "0.3");
  const qint64 between = Pipe(j[1], j[2]);
  Pipe(j[2], j[3], "150");
  Pipe(j[4], j[5], "0.4");
  const qint64 beyond = Pipe(j[5], j[6]);
  TFakeProgress progress;
  // The old fill never ended on its own: stop it where it had long finished.
  progress.CancelWhen = [](const QString &Oper, const QString &) { return Oper == QStringLiteral("Шаг 10"); };
  EXPECT_EQ(FillDiameters(M), -1);
  // Canceled would be set by the first show of step 10, so false means the fill ended by itself
  // and its -1 stands for the pipe beyond the 0.4 one.
  EXPECT_FALSE(progress.Canceled);
  // 0.3 is the smaller neighbour but is passed over, since it would be written as "0"; the 150 on
  // the other side is taken.
  EXPECT_EQ(D(between), "150");
  EXPECT_EQ(D(beyond), "");
}

TEST_F(DiameterFillTest, CancelTellsWhatIsLeft) {
  // A chain filled one pipe a pass: stopped in the second pass, the last pipe
  // is left without a diameter and the answer says so.
  std::vector<qint64> j;
  for (int i = 0; i < 4; ++i)
    j.push_back(Node(i * 10, 0));
  Pipe(j[0], j[1], "100");
  const qint64 second = Pipe(j[1], j[2]);
  const qint64 third = Pipe(j[2], j[3]);
  TFakeProgress progress;
  progress.CancelWhen = [](const QString &Oper, const QString &) { return Oper == QStringLiteral("Шаг 2"); };
  EXPECT_EQ(FillDiameters(M), -1);
  EXPECT_TRUE(progress.Canceled);
  EXPECT_EQ(D(second), "100");
  EXPECT_EQ(D(third), "");
}

TEST(BendCoefficient, RisesFrom45To135AndIsZeroOutside) {
  // Inside the range the expected value is the angle divided by 180: 67.5 gives 0.375. Both limits
  // belong to the range, while 44.9 and 135.1 already give 0.
  const std::pair<double, double> table[] = {{0, 0},      {44.9, 0},  {45, 0.25},  {90, 0.5},
                                             {135, 0.75}, {135.1, 0}, {170, 0},    {67.5, 0.375}};
  for (const auto &[m, k] : table)
    EXPECT_DOUBLE_EQ(BendCoefficient(m), k) << m;
}

TEST_F(ParamFills, MinorLossesSumTheBendsOfPipesWithoutOne) {
  const qint64 right = Drawn({{0, 0}, {10, 0}, {10, 10}});
  // The direction turns by 45° at (110, 0) and again at (120, 10), so the sum is 0.25 + 0.25 =
  // 0.5, the same as for one right angle.
  const qint64 twice45 = Drawn({{100, 0}, {110, 0}, {120, 10}, {120, 20}});
  const qint64 straight = Drawn({{200, 0}, {210, 0}, {210, 0}, {220, 0}}); // a repeated vertex is no bend
  const qint64 zero = Drawn({{300, 0}, {310, 0}, {310, 10}}, "0");
  const qint64 back = Drawn({{400, 0}, {410, 0}, {400, 1.75}}); // about 170°
  FillMinorLosses(C.PipeLayer);
  EXPECT_EQ(Cell(C.PipeLayer, right, "MinorLoss"), QStringLiteral("0.5"));
  EXPECT_EQ(Cell(C.PipeLayer, twice45, "MinorLoss"), QStringLiteral("0.5"));
  EXPECT_EQ(Cell(C.PipeLayer, straight, "MinorLoss"), QString());
  // Unlike a diameter, a minor loss of "0" counts as given: the right angle in this pipe would
  // otherwise have made it 0.5.
  EXPECT_EQ(Cell(C.PipeLayer, zero, "MinorLoss"), QStringLiteral("0"));
  EXPECT_EQ(Cell(C.PipeLayer, back, "MinorLoss"), QString());
  // A bend over 135° adds nothing to the loss, so the cell stays empty and the selection is what
  // points the user to the pipe.
  EXPECT_TRUE(Selected(C.PipeLayer, back));
  EXPECT_FALSE(Selected(C.PipeLayer, right));
  EXPECT_EQ(Answers.Messages, QStringList{QStringLiteral("Изменено труб: 2\r\nИз них с поворотами >135°: 1")});
  FillMinorLosses(nullptr); // nothing, no message
  EXPECT_EQ(Answers.Messages.size(), 1);
}

TEST_F(ParamFills, PumpsShareTheEfficiencyCurveOfTheirKindAndFlow) {
  VGLayer *qh = Table("QHCurve"), *ec = Table("ECurve");
  const qint64 curve = Row(qh, {QStringLiteral("H1"), QStringLiteral("0\r\n50\r\n120.7"), QStringLiteral("60\r\n50\r\n20")});
  const qint64 a = J(0, 0), b = J(10, 0);
  const qint64 fixed1 = Link(C.PumpLayer, C.JuncLayer, a, C.JuncLayer, b);
  const qint64 fixed2 = Link(C.PumpLayer, C.JuncLayer, b, C.JuncLayer, a);
  const qint64 speed = Link(C.PumpLayer, C.JuncLayer, a, C.JuncLayer, b);
  const qint64 stabNoPress = Link(C.PumpLayer, C.JuncLayer, b, C.JuncLayer, a);
  // All four pumps use the same head curve, so only their kind can tell their efficiency curves
  // apart.
  for (const qint64 p : {fixed1, fixed2, speed, stabNoPress})
    Put(C.PumpLayer, p, "Curve", QString::number(curve));
  Put(C.PumpLayer, speed, "Speed", QStringLiteral("1"));
  Put(C.PumpLayer, stabNoPress, "Junction", QString::number(a));

  Answers.Reply = TAnswer::No;
  FillPumpEfficiency(M);
  EXPECT_EQ(Rows(ec), 0);
  Answers.Reply = TAnswer::Yes;
  FillPumpEfficiency(M);
  EXPECT_EQ(Answers.Questions.last(), QStringLiteral("Заменить кривую эффективности для ВСЕХ насосов?"));
  // Two rows serve four pumps: one for the pump with a Speed, one shared by the other three. A
  // Junction alone does not make a pump another kind.
  ASSERT_EQ(Rows(ec), 2);
  const QString fixedRow = Cell(C.PumpLayer, fixed1, "Effic");
  EXPECT_EQ(Cell(C.PumpLayer, fixed2, "Effic"), fixedRow);
  EXPECT_EQ(Cell(C.PumpLayer, stabNoPress, "Effic"), fixedRow);
  const qint64 f = fixedRow.toLongLong(), v = Cell(C.PumpLayer, speed, "Effic").toLongLong();
  EXPECT_EQ(Cell(ec, f, "Name"), QStringLiteral("Effic-120"));
  // The flows are 0, 1/4, 1/2, 3/4, 1, 1.5 and 2 times 120, the curve's last flow of 120.7 cut to
  // a whole number; uncut, the second would be 30.18.
  EXPECT_EQ(Cell(ec, f, "X"), QStringLiteral("0\r\n30.00\r\n60.00\r\n90.00\r\n120.00\r\n180.00\r\n240.00"));
  EXPECT_EQ(Cell(ec, f, "Y"), QStringLiteral("0\r\n20\r\n40\r\n50\r\n60\r\n65\r\n45"));
  EXPECT_EQ(Cell(ec, v, "Name"), QStringLiteral("Freq-120"));
  EXPECT_EQ(Cell(ec, v, "X").split(QStringLiteral("\r\n")).size(), 9);
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Эффективность насосов"));
  History->Undo();
  EXPECT_EQ(Rows(ec), 0);
  EXPECT_EQ(Cell(C.PumpLayer, fixed1, "Effic"), QString());
}

TEST_F(ParamFills, DiameterChangesAreComparedAsNumbers) {
  const qint64 a = J(0, 0), b = J(10, 0), c = J(20, 0), d = J(30, 0), e = J(40, 0);
  // Only the first entry names std::tuple: the list's element type is deduced from it, and the
  // plain braces after it are converted to that type.
  for (const auto &[f, t, dia] : {std::tuple{a, b, "100"}, {b, c, "150"}, {c, d, "150.0"}, {d, e, "150"}})
    Put(C.PipeLayer, Pipe(f, t), "Diameter", QLatin1String(dia));
  const int layers = M.LayerCount();
  FindDiameterChanges(M);
  ASSERT_EQ(M.LayerCount(), layers + 1);
  VGLayer *found = M.GetLayer(QStringLiteral("Места перехода диаметра"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Caption, found->Name);
  // Only b joins different diameters, 100 and 150; at c and d, 150 and 150.0 are equal as numbers.
  // Column 0 makes LayerText leave the text before the bar empty.
  EXPECT_EQ(LayerText(*found, 0), QStringList{QStringLiteral("|10 0")});
  FindDiameterChanges(M); // a new layer every time
  EXPECT_EQ(M.LayerCount(), layers + 2);

  Put(C.PipeLayer, Pipe(e, J(50, 0)), "Diameter", QString()); // no number: the run fails
  EXPECT_NE(FailureOf([&] { FindDiameterChanges(M); }), QString());
  // The failed run must leave no result layer behind, so the count is still that of the two good
  // runs.
  EXPECT_EQ(M.LayerCount(), layers + 2);
}

TEST_F(ParamFills, DemandGoesOnlyWhereEveryCountedLinkIsClosed) {
  const qint64 a = J(0, 0), shut = J(10, 0), open = J(20, 0), b = J(30, 0), alone = J(40, 0), dry = J(50, 0);
  Put(C.PipeLayer, Pipe(a, shut), "Status", QStringLiteral("1"));
  Put(C.PipeLayer, Pipe(shut, a), "Status", QStringLiteral("1"));
  Put(C.PipeLayer, Pipe(open, b), "Status", QStringLiteral("1"));
  Pipe(open, a); // an empty Status is not the closed state
  VGLayer *lines = AddLayer(M, Full("Background", "Lines"), QStringLiteral("Линии"));
  const qint64 l = AddLine(lines, {{40, 0}, {40, 10}}); // a link of a layer without Status
  // The line is the only link of this junction, and without a Status it is not counted. No counted
  // link is open, so the demand goes as it does at the shut junction.
  lines->SetMaster(l, true, C.JuncLayer, alone);
  const QString pattern = QString::number(Row(Table("DPattern"), {QStringLiteral("P1")}));
  for (const qint64 j : {shut, open, alone, dry}) {
    Put(C.JuncLayer, j, "Demand", j == dry ? QStringLiteral("0") : QStringLiteral("0\r\n1.5"));
    Put(C.JuncLayer, j, "Pattern", pattern);
  }
  const QString kept = Cell(C.JuncLayer, open, "Demand"); // as the table stores it
  RemoveClosedDemands(M);
  for (const qint64 j : {shut, alone}) {
    EXPECT_EQ(Cell(C.JuncLayer, j, "Demand"), QStringLiteral("0")) << j; // what an empty demand reads
    EXPECT_EQ(Cell(C.JuncLayer, j, "Pattern"), QString()) << j;
    EXPECT_TRUE(Selected(C.JuncLayer, j));
  }
  EXPECT_EQ(Cell(C.JuncLayer, open, "Demand"), kept);
  // With a demand of 0 there is nothing to remove, so the junction keeps its pattern and is not
  // selected, though it has no link at all.
  EXPECT_EQ(Cell(C.JuncLayer, dry, "Pattern"), pattern);
  EXPECT_FALSE(Selected(C.JuncLayer, dry));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удаление закрытого потребления"));
  History->Undo();
  EXPECT_EQ(Cell(C.JuncLayer, shut, "Demand"), kept);
}
