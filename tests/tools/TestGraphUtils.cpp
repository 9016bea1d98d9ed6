// The network graph of a model's links and the choice of flow-meter pipes.

#include "../map/MapEditKit.h"

#include "core/NetworkGraph.h"
#include "core/Progress.h"
#include "core/StringList.h"
#include "core/IdSet.h"
#include "tools/GraphUtils.h"

#include <cmath>

using namespace MapTest;

namespace {

qint64 H(VGLayer *L) { return qint64(L->Handle()); }

// Pipes, valves and pumps of the water template, each between two junctions
// of its own, so that a pair of nodes names one link. The template's link
// states: Closed 1, CV 2; its valve states: Close 2.
class NetworkGraph : public MapEditFixture {
protected:
  struct TEnds {
    qint64 F, L;
  };
  TEnds Add(VGLayer *Layer, const char *Col, const char *Value, const std::vector<TFPoint> &Inner = {}) {
    const double y = 100.0 * double(Links.size());
    const qint64 f = Node(C.JuncLayer, 0, y), l = Node(C.JuncLayer, 10, y);
    const qint64 id = Link(Layer, C.JuncLayer, f, C.JuncLayer, l, Inner);
    if (Col)
      Put(Layer, id, Col, QString::fromLatin1(Value));
    Links.push_back({f, l});
    return {f, l};
  }
  // "=" both ways, ">" start to end only, "-" none, for every link in order.
  QString Shape(const TOXU_Graph &G) const {
    QString s;
    const qint64 j = H(C.JuncLayer);
    for (const TEnds &e : Links) {
      const bool fwd = !std::isnan(G.FindRel(j, e.F, j, e.L)), back = !std::isnan(G.FindRel(j, e.L, j, e.F));
      s += fwd && back ? QLatin1Char('=') : fwd ? QLatin1Char('>') : back ? QLatin1Char('<') : QLatin1Char('-');
    }
    return s;
  }
  std::vector<TEnds> Links;
};

TEST_F(NetworkGraph, FlagsChooseLinksAndDirections) {
  // open pipe, check-valve pipe, closed pipe, shut start valve, shut end
  // valve, open valve, closed valve, pump, stopped pump
  Add(C.PipeLayer, nullptr, "", {{0, 10}, {10, 10}}); // 30 of line
  Add(C.PipeLayer, "Status", "2");
  Add(C.PipeLayer, "Status", "1");
  Add(C.PipeLayer, "SValve", "2");
  Add(C.PipeLayer, "FValve", "2");
  Add(C.ValvLayer, nullptr, "");
  Add(C.ValvLayer, "Status", "1");
  Add(C.PumpLayer, nullptr, "");
  Add(C.PumpLayer, "Status", "1");
  const struct {
    quint8 Flags;
    const char *Shape;
  } cases[] = {
      {0, "=>--->->-"},  {1, "=>--->->-"},  {2, "==--->->-"}, {4, "=>-------"},
      {8, "========="},  {10, "========="}, {16, "==---=-=-"}, {18, "==---=-=-"},
      {20, "==-------"}, {27, "========="},
  };
  const qint64 j = H(C.JuncLayer);
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.Flags));
    const auto g = BuildNetworkGraph(M, c.Flags);
    EXPECT_EQ(Shape(*g), QLatin1String(c.Shape));
    const double w = g->FindRel(j, Links[0].F, j, Links[0].L);
    EXPECT_NEAR(w, c.Flags & GraphFlags::LineWeights ? 30.0 : 1.0, 1e-12); // exact sums of whole numbers
  }
}

TEST_F(NetworkGraph, ALayerWithoutStatusCarriesEveryLinkBothWaysFromThereOn) {
  TAlphaRender m;
  m.LoadGroups(StandardGroups());
  VGLayer *junc = AddLayer(m, Full("Model", "Junction"), QStringLiteral("Узлы"));
  VGLayer *pipe = AddLayer(m, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  VGLayer *valve = AddLayer(m, Full("Model", "Valve"), QStringLiteral("Клапаны"), {QStringLiteral("Status")});
  VGLayer *states = AddLayer(m, Full("Settings", "Status"), QStringLiteral("Состояния"), {QStringLiteral("Name")});
  states->Sem()->Add(2);
  states->Sem()->Put(1, 2, QStringLiteral("Closed"), 0);
  const qint64 a = AddPoint(junc, 0, 0), b = AddPoint(junc, 10, 0), c = AddPoint(junc, 20, 0);
  auto link = [&](VGLayer *L, qint64 F, qint64 T) {
    const qint64 id = AddLine(L, {junc->FirstPoint(F), junc->FirstPoint(T)});
    L->SetMaster(id, true, junc, F);
    L->SetMaster(id, false, junc, T);
    return id;
  };
  link(pipe, a, b);
  valve->Sem()->Put(1, link(valve, b, c), QStringLiteral("2"), 0);
  const auto g = BuildNetworkGraph(m, 0);
  const qint64 j = H(junc);
  EXPECT_FALSE(std::isnan(g->FindRel(j, b, j, a)));
  EXPECT_FALSE(std::isnan(g->FindRel(j, b, j, c))); // closed, yet present after a layer without states
  EXPECT_FALSE(std::isnan(g->FindRel(j, c, j, b)));

  TAlphaRender none;
  EXPECT_EQ(BuildNetworkGraph(none, 0)->Count(), 0);
}

TEST_F(NetworkGraph, PipesOnlyCutAtValvesAndUntiedEndsMeetInOneNode) {
  const qint64 a = Node(C.JuncLayer, 0, 0), b = Node(C.JuncLayer, 10, 0), c = Node(C.JuncLayer, 20, 0),
               d = Node(C.JuncLayer, 30, 0);
  Link(C.PipeLayer, C.JuncLayer, a, C.JuncLayer, b);
  Link(C.ValvLayer, C.JuncLayer, b, C.JuncLayer, c);
  Link(C.PipeLayer, C.JuncLayer, c, C.JuncLayer, d);
  const qint64 j = H(C.JuncLayer);
  auto reaches = [&](quint8 Flags, qint64 From, qint64 To) {
    const auto g = BuildNetworkGraph(M, Flags);
    g->Fill(j, From, true);
    return !std::isnan(g->GetRes(j, To));
  };
  EXPECT_TRUE(reaches(18, a, d));
  EXPECT_FALSE(reaches(18 | GraphFlags::PipesOnly, a, d));

  // Two pipes left open at one end each: both end in (0, 0).
  const qint64 e = Node(C.JuncLayer, 0, 50), f = Node(C.JuncLayer, 30, 50);
  const qint64 p = AddLine(C.PipeLayer, {{0, 50}, {10, 50}}), q = AddLine(C.PipeLayer, {{20, 50}, {30, 50}});
  C.PipeLayer->SetMaster(p, true, C.JuncLayer, e);
  C.PipeLayer->SetMaster(q, false, C.JuncLayer, f);
  EXPECT_TRUE(reaches(0, e, f));
  const auto g = BuildNetworkGraph(M, 0);
  EXPECT_GE(g->GetPos(0, 0), 0);
}

// Answers Cancel from the given division on.
class TCancelFrom : public TNullProgress {
public:
  explicit TCancelFrom(int Division) : FDivision(Division) {}
  bool Show(const QString &, const QString &Oper, bool) override {
    if (Oper.startsWith(QStringLiteral("Устройство ")))
      ++FShown;
    return false;
  }
  bool Percent(int) override { return FShown >= FDivision; }
  bool IsCanceled() const override { return FShown >= FDivision; }

private:
  int FDivision;
  int FShown = 0;
};

// A ring r0 - r1 - r2 - r3 - r0 with a tail of three pipes at r0 and one at r2.
class ControlLinks : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    for (int i = 0; i < 4; ++i)
      R[i] = Node(C.JuncLayer, i % 2 ? 10 : 0, i < 2 ? 0 : 10);
    for (int i = 0; i < 4; ++i)
      Ring[i] = Pipe(R[i], R[(i + 1) % 4]);
    qint64 prev = R[0];
    for (int i = 0; i < 3; ++i) {
      const qint64 t = Node(C.JuncLayer, -10.0 * (i + 1), 0);
      Pipe(prev, t);
      prev = t;
    }
    Pipe(R[2], Node(C.JuncLayer, 20, 10));
  }
  void TearDown() override {
    SetProgress(nullptr);
    MapEditFixture::TearDown();
  }
  static QStringList Lines(const TStringList &L) {
    QStringList s;
    for (int i = 0; i < L.Count(); ++i)
      s << L[i];
    return s;
  }
  bool Selected(qint64 ID) { return C.PipeLayer->Sem()->IsMask(ID, TTag::kMaskSelected); }
  qint64 R[4] = {}, Ring[4] = {};
};

TEST_F(ControlLinks, TheLongestRingThenTheIslandItLeaves) {
  const auto lines = FindControlLinks(M, 10);
  ASSERT_NE(lines, nullptr);
  // Among equal rings the later pipe wins; the island needs both sides at
  // least as large as the ring it lay on.
  EXPECT_EQ(Lines(*lines), QStringList({QStringLiteral("Кольцо: 3=%1").arg(Ring[3]),
                                        QStringLiteral("Остров: 3=%1").arg(Ring[0])}));
  ASSERT_EQ(lines->Count(), 2);
  EXPECT_EQ(lines->GetObject(0), C.PipeLayer);
  EXPECT_TRUE(Selected(Ring[3]));
  EXPECT_TRUE(Selected(Ring[0]));
  EXPECT_FALSE(Selected(Ring[1]));
  EXPECT_TRUE(C.PipeLayer->NeedToRepaint);
}

TEST_F(ControlLinks, NoRingNoCountNoPipesOrCancel) {
  EXPECT_EQ(FindControlLinks(M, 0)->Count(), 0);
  EXPECT_EQ(FindControlLinks(M, -3)->Count(), 0);

  TCancelFrom cancel(2);
  SetProgress(&cancel);
  const auto kept = FindControlLinks(M, 10);
  EXPECT_EQ(Lines(*kept), QStringList{QStringLiteral("Кольцо: 3=%1").arg(Ring[3])});
  EXPECT_TRUE(Selected(Ring[3]));
  SetProgress(nullptr);

  // With the ring cut for good there is none left to find.
  C.PipeLayer->DelGeom(Ring[3]);
  EXPECT_EQ(FindControlLinks(M, 10)->Count(), 0);

  TAlphaRender none;
  EXPECT_EQ(FindControlLinks(none, 10), nullptr);
}

} // namespace
