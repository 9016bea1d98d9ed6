// Joining pipes at pass-through junctions, the simplification of a network
// and its skeleton.

#include "../map/MapEditKit.h"
#include "ToolsTestKit.h"

#include "FailureText.h"
#include "core/IdList.h"
#include "tools/NetworkSimplify.h"

#include <set>

using namespace MapTest;
using namespace ToolsTest;

namespace {

class NetworkSimplify : public MapEditFixture {
protected:
  qint64 J(double X, double Y) { return Node(C.JuncLayer, X, Y); }
  qint64 P(qint64 F, qint64 T, const char *Diameter = "100", const char *Length = "") {
    const qint64 id = Pipe(F, T);
    Put(C.PipeLayer, id, "Diameter", QLatin1String(Diameter));
    Put(C.PipeLayer, id, "Length", QLatin1String(Length));
    return id;
  }
  // The pipes as "from-to" pairs of junction ids, sorted.
  std::set<std::pair<qint64, qint64>> Links() {
    std::set<std::pair<qint64, qint64>> s;
    for (int i = 0; i < Rows(C.PipeLayer); ++i) {
      const qint64 id = C.PipeLayer->Sem()->GetKey(i);
      s.emplace(C.PipeLayer->MasterFID(id), C.PipeLayer->MasterLID(id));
    }
    return s;
  }
  std::set<qint64> Skeleton() {
    const std::unique_ptr<TIntList> l = BuildNetworkSkeleton(M);
    std::set<qint64> s;
    for (int i = 0; i < l->Count(); ++i) {
      EXPECT_EQ(l->GetObj(i), C.PipeLayer);
      s.insert(l->GetKey(i));
    }
    return s;
  }
  TFakeProgress Bar;
};

} // namespace

TEST_F(NetworkSimplify, TwoPipesBecomeOneThroughTheJunctionsPlace) {
  const qint64 a = J(0, 0), b = J(10, 0), c = J(10, 10);
  // The first pipe is drawn away from the junction, the second toward it:
  // both are turned so that the new pipe runs a -> b -> c.
  const qint64 p1 = Link(C.PipeLayer, C.JuncLayer, b, C.JuncLayer, a, {{5, 1}});
  const qint64 p2 = Link(C.PipeLayer, C.JuncLayer, c, C.JuncLayer, b);
  Put(C.PipeLayer, p1, "Length", QStringLiteral("12.5"));
  Put(C.PipeLayer, p1, "Diameter", QStringLiteral("150"));
  Put(C.PipeLayer, p2, "Length", QString()); // empty: counts 0
  Put(C.PipeLayer, p2, "Diameter", QStringLiteral("200"));
  ASSERT_TRUE(EraseNodes(C.PipeLayer, C.JuncLayer, b));
  ASSERT_EQ(Rows(C.PipeLayer), 1);
  EXPECT_EQ(C.JuncLayer->Sem()->IndexOf(b), -1);
  const qint64 p = C.PipeLayer->Sem()->GetKey(0);
  EXPECT_EQ(Cell(C.PipeLayer, p, "Length"), QStringLiteral("12.50"));
  EXPECT_EQ(Cell(C.PipeLayer, p, "Diameter"), QStringLiteral("150"));
  EXPECT_EQ(Points(C.PipeLayer, p), (std::vector<TFPoint>{{0, 0}, {5, 1}, {10, 0}, {10, 10}}));
  EXPECT_EQ(C.PipeLayer->MasterFID(p), a);
  EXPECT_EQ(C.PipeLayer->MasterLID(p), c);
  EXPECT_TRUE(C.PipeLayer->Sem()->IsMask(p, TTag::kMaskSelected));
  // Moving a still drags the joined pipe's end.
  C.JuncLayer->SetGeom(a, TGeometry(TFPoint{-1, 0}));
  EXPECT_EQ(Points(C.PipeLayer, p).front(), (TFPoint{-1, 0}));
}

TEST_F(NetworkSimplify, AJunctionWithAPipeBackToItselfIsNotJoined) {
  // A pipe from the junction to itself (here of no length, as imported
  // drawings leave them) and a pipe on to the network, in either order of
  // the junction's links: joining would tie the new pipe to the junction
  // it removes.
  for (const bool loopFirst : {true, false}) {
    SCOPED_TRACE(loopFirst ? "loop first" : "loop second");
    History->Clear();
    const double x = loopFirst ? 0 : 100;
    const qint64 a = J(x, 0), b = J(x + 10, 0);
    if (loopFirst)
      P(b, b);
    P(a, b);
    if (!loopFirst)
      P(b, b);
    const auto before = Links();
    const int junctions = Rows(C.JuncLayer);
    EXPECT_EQ(FailureOf([&] { EXPECT_FALSE(EraseNodes(C.PipeLayer, C.JuncLayer, b)); }), QString());
    EXPECT_EQ(Links(), before);
    EXPECT_EQ(Rows(C.JuncLayer), junctions);
  }
  EXPECT_EQ(FailureOf([&] { EXPECT_EQ(SimplifyNetwork(M), 0); }), QString());
  EXPECT_EQ(Rows(C.PipeLayer), 4);
}

TEST_F(NetworkSimplify, JunctionsThatDoNotQualifyStay) {
  // A ring of two pipes, a pipe and a pump, a referenced junction, a dead end.
  const qint64 a = J(0, 0), b = J(10, 0);
  P(a, b);
  P(b, a);
  const qint64 c = J(20, 0), d = J(30, 0), e = J(40, 0);
  P(d, c);
  Link(C.PumpLayer, C.JuncLayer, d, C.JuncLayer, e);
  const qint64 f = J(50, 0), g = J(60, 0), h = J(70, 0);
  P(f, g);
  P(g, h);
  const qint64 cal = Node(C.CalLayer, 500, 500);
  Put(C.CalLayer, cal, "Ref", TAlphaRender::EncodeObj(C.JuncLayer, g));
  C.CalLayer->Sem()->AddRef(C.CalLayer->Sem()->ColID(QStringLiteral("Ref")), C.JuncLayer->Sem());
  const auto before = Links();
  for (const qint64 j : {a, b, d, g, h})
    EXPECT_FALSE(EraseNodes(C.PipeLayer, C.JuncLayer, j)) << j;
  EXPECT_EQ(Links(), before);
  EXPECT_EQ(Rows(C.JuncLayer), 8);
}

TEST_F(NetworkSimplify, OnlyLoadFreeJunctionsBetweenAlikePipesAreJoinedAndCounted) {
  const int hot = C.JuncLayer->Sem()->AddCol(QStringLiteral("HotWater=ГВС"));
  struct Case {
    const char *What;
    const char *D1, *D2;
    const char *Demand, *InitQual, *HotWater;
    bool Joined;
  } cases[] = {
      {"plain", "100", "100", "", "", "", true},
      {"zero demand lines", "100", "100", "0\r\n-0", "", "", true},
      {"texts differ", "100", "100.0", "", "", "", false},
      {"demand", "100", "100", "0\r\n2", "", "", false},
      {"initial quality", "100", "100", "", "0.5", "", false},
      {"hot water", "100", "100", "", "", "-3", false},
  };
  std::vector<qint64> middle, first;
  double x = 0;
  for (const Case &c : cases) {
    const qint64 a = J(x, 0), b = J(x + 10, 0), d = J(x + 20, 0);
    P(a, b, c.D1, "10");
    P(b, d, c.D2, "5");
    Put(C.JuncLayer, b, "Demand", QLatin1String(c.Demand));
    Put(C.JuncLayer, b, "InitQual", QLatin1String(c.InitQual));
    C.JuncLayer->Sem()->Put(hot, b, QLatin1String(c.HotWater), 0);
    middle.push_back(b);
    first.push_back(a);
    x += 100;
  }
  // A pipe and a pump: a candidate, since a pump is not compared, but no join.
  const qint64 p = J(1000, 0), q = J(1010, 0), r = J(1020, 0);
  P(p, q, "");
  Link(C.PumpLayer, C.JuncLayer, q, C.JuncLayer, r);
  History->Clear();

  EXPECT_EQ(SimplifyNetwork(M), 2);
  EXPECT_EQ(Answers.Messages, QStringList{QStringLiteral("Удалено узлов: 2")});
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(C.JuncLayer->Sem()->IndexOf(middle[i]) < 0, cases[i].Joined) << cases[i].What;
  EXPECT_EQ(Rows(C.PipeLayer), 11);
  TIntList fromFirst;
  C.JuncLayer->GetSlaveList(first[0], &fromFirst, nullptr);
  ASSERT_EQ(fromFirst.Count(), 1);
  EXPECT_EQ(Cell(C.PipeLayer, fromFirst.GetKey(0), "Length"), QStringLiteral("15.00"));
}

TEST_F(NetworkSimplify, AnUnreadableDemandStopsBeforeAnyJoin) {
  const qint64 a = J(0, 0), b = J(10, 0), c = J(20, 0), d = J(30, 0), e = J(40, 0);
  P(a, b);
  P(b, c);
  P(c, d);
  P(d, e);
  // A column of plain text may hold what no number column takes.
  C.JuncLayer->Sem()->SetType(C.JuncLayer->Sem()->ColID(QStringLiteral("Demand")), QStringLiteral("C"));
  Put(C.JuncLayer, d, "Demand", QStringLiteral("1\r\nmuch"));
  EXPECT_NE(FailureOf([&] { SimplifyNetwork(M); }), QString());
  EXPECT_EQ(Rows(C.PipeLayer), 4);
  EXPECT_TRUE(Answers.Messages.isEmpty());
}

TEST_F(NetworkSimplify, TheSkeletonPrunesDeadEndsUpToTheFixedPoints) {
  // A tree alone: nothing.
  const qint64 t1 = J(0, 100), t2 = J(10, 100), t3 = J(20, 100), t4 = J(10, 110);
  P(t1, t2);
  P(t2, t3);
  P(t2, t4);
  EXPECT_TRUE(Skeleton().empty());

  // A ring with a dead end hanging off it, listed root first; a chain from
  // the ring to a tank; a dead end beyond a pump.
  const qint64 r1 = J(0, 0), r2 = J(10, 0), r3 = J(5, 10);
  const std::set<qint64> ring = {P(r1, r2), P(r2, r3), P(r3, r1)};
  qint64 last = r1;
  for (int i = 1; i <= 5; ++i) {
    const qint64 n = J(-10.0 * i, 0);
    P(last, n);
    last = n;
  }
  const qint64 k1 = J(20, 0), k2 = J(30, 0), tank = Node(C.TankLayer, 40, 0);
  const std::set<qint64> toTank = {P(r2, k1), P(k1, k2), Link(C.PipeLayer, C.JuncLayer, k2, C.TankLayer, tank)};
  const qint64 u = J(5, 20), e1 = J(5, 30), e2 = J(5, 40);
  Link(C.PumpLayer, C.JuncLayer, r3, C.JuncLayer, u);
  P(u, e1);
  P(e1, e2);

  std::set<qint64> want = ring;
  want.insert(toTank.begin(), toTank.end());
  EXPECT_EQ(Skeleton(), want);
  // The dead end root first takes a pass per junction, in order.
  EXPECT_FALSE(Bar.Shown.filter(QStringLiteral("Итерация 5|")).isEmpty());
  EXPECT_EQ(Rows(C.JuncLayer), 17); // nothing changed

  Bar.CancelWhen = [](const QString &Oper, const QString &) { return Oper.startsWith(QStringLiteral("Итерация")); };
  EXPECT_TRUE(Skeleton().empty());
}
