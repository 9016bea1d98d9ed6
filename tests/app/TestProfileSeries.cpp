#include "app/ProfileSeries.h"

#include "FailureText.h"
#include "../map/MapTestKit.h"
#include "core/IdList.h"
#include "core/IdSet.h"
#include "map/MapModel.h"

#include <gtest/gtest.h>

namespace {

const int LayerN = 0;  // stands for the node layer's identity

TProfileNode Node(qint64 ID, const char *E, const char *Max, const char *Depth, const char *Name) {
  return {&LayerN, ID, QString::fromUtf8(E), QString::fromUtf8(Max), QString::fromUtf8(Depth), QString::fromUtf8(Name)};
}

TProfileLink Link(qint64 First, const char *Len, const char *In, const char *Out, const char *Size) {
  return {&LayerN, First, QString::fromUtf8(Len), QString::fromUtf8(In), QString::fromUtf8(Out), QString::fromUtf8(Size)};
}

} // namespace

TEST(ProfileSeries, OffsetsFollowTheLinksDrawingDirection) {
  struct Case { qint64 First; double Invert0, Invert1; };
  // Drawn from node 1: InOffset 0.5 at node 0, OutOffset 0.2 at node 2; drawn the other way round, swapped.
  const Case cases[] = {{1, 10.5, 8.2}, {2, 10.2, 8.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.First);
    const TProfilePath p{{Node(1, "10", "3", "", "A"), Node(2, "8", "2,5", "", "B")},
                         {Link(c.First, "40", "0.5", "0.2", "600\r\nx")}};
    const TProfileSeries s = ProfileRebuild(p);
    ASSERT_EQ(s.LinkInvert.size(), 2u);
    EXPECT_EQ(s.LinkInvert[0], QPointF(0, c.Invert0));
    EXPECT_EQ(s.LinkInvert[1], QPointF(40, c.Invert1));
    EXPECT_DOUBLE_EQ(s.LinkCrown[1].y(), c.Invert1 + 0.6);
    EXPECT_EQ(s.NodeInvert[1], QPointF(40, 8));
    EXPECT_EQ(s.GroundLine[1], QPointF(40, 10.5));  // a comma reads as the decimal point
    EXPECT_EQ(s.Names[1], QStringLiteral("B"));
  }
}

TEST(ProfileSeries, EmptyValuesTakeDefaultsAndShortPathsDrawWhatTheyHave) {
  const TProfilePath p{{Node(1, "5", "", "", ""), Node(2, "x", "", "", "")}, {Link(1, "", "", "", "")}};
  const TProfileSeries s = ProfileRebuild(p);
  EXPECT_EQ(s.LinkCrown[0], QPointF(0, 6));  // 1 m high
  EXPECT_EQ(s.NodeInvert[1], QPointF(1, 0));  // advanced 1 m; unreadable elevation 0
  const TProfileSeries lone = ProfileRebuild({{Node(1, "5", "2", "", "A")}, {}});
  ASSERT_EQ(lone.LinkCrown.size(), 1u);
  EXPECT_EQ(lone.LinkCrown[0], QPointF(0, 6));
  EXPECT_TRUE(ProfileShapes({{Node(1, "5", "2", "1", "A")}, {}}).LinkWater.empty());
}

TEST(ProfileSeries, WaterFollowsTheDepthsGiven) {
  TProfilePath p{{Node(1, "10", "3", "", "A"), Node(2, "8", "2", "", "B")}, {Link(1, "40", "0.5", "0.2", "")}};
  TProfileShapes dry = ProfileShapes(p);
  ASSERT_EQ(dry.Shafts.size(), 2u);
  EXPECT_DOUBLE_EQ(dry.Shafts[0].Top, 13);
  EXPECT_TRUE(dry.NodeWater.empty());
  EXPECT_TRUE(dry.LinkWater.empty());
  p.Nodes[0].ResDepth = QStringLiteral("1.5");
  const TProfileShapes wet = ProfileShapes(p);
  ASSERT_EQ(wet.NodeWater.size(), 1u);
  EXPECT_DOUBLE_EQ(wet.NodeWater[0].Top, 11.5);
  ASSERT_EQ(wet.LinkWater.size(), 1u);
  const std::array<QPointF, 4> link{QPointF(0, 10.5), QPointF(0, 11.5), QPointF(40, 8), QPointF(40, 8)};
  EXPECT_EQ(wet.LinkWater[0], link);  // node B without a depth counts 0 there
}

namespace {

// A sewage model: J1 -P1(40)- J2 -P2(30, drawn from O1)- O1, a bypass
// J1 -P3- O1 bent to 106 m of line (its Length cell, 1, does not count), and
// a tank T1 joined to nothing.
class ProfilePath : public MapTest::TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(MapTest::StandardGroups());
    M.ModelType = QStringLiteral("Sewage");
    Junc = MapTest::AddLayer(M, MapTest::Full("Model", "Junction"), "Узлы");
    Tank = MapTest::AddLayer(M, MapTest::Full("Model", "Tank"), "Накопители");
    Out = MapTest::AddLayer(M, MapTest::Full("Model", "Outfall"), "Выпуски");
    Pipe = MapTest::AddLayer(M, MapTest::Full("Model", "Pipe"), "Трубы", {"Length"});
    J1 = MapTest::AddPoint(Junc, 0, 0);
    J2 = MapTest::AddPoint(Junc, 40, 0);
    O1 = MapTest::AddPoint(Out, 70, 0);
    T1 = MapTest::AddPoint(Tank, 0, 50);
    P1 = Link(Junc, J1, Junc, J2, "40");
    P2 = Link(Out, O1, Junc, J2, "30");
    Link(Junc, J1, Out, O1, "1", {{35, 40}});
  }
  qint64 Link(VGLayer *A, qint64 AID, VGLayer *B, qint64 BID, const char *Length, std::vector<TFPoint> Bends = {}) {
    const auto at = [](VGLayer *L, qint64 N) { return L->GetGeom(N, false)->GetPoint(0); };
    Bends.insert(Bends.begin(), at(A, AID));
    Bends.push_back(at(B, BID));
    const qint64 id = MapTest::AddLine(Pipe, Bends);
    Pipe->SetMaster(id, true, A, AID);
    Pipe->SetMaster(id, false, B, BID);
    Pipe->Sem()->Put(1, id, QString::fromLatin1(Length), 0);
    return id;
  }
  TAlphaRender M;
  VGLayer *Junc = nullptr, *Tank = nullptr, *Out = nullptr, *Pipe = nullptr;
  qint64 J1 = 0, J2 = 0, O1 = 0, T1 = 0, P1 = 0, P2 = 0;
  TIntList Nodes, Links;
};

} // namespace

TEST_F(ProfilePath, TheShortestWayRunsFromTheSecondPointBackToTheFirst) {
  Out->AddMask(O1, TTag::kMaskSelected);
  Junc->AddMask(J1, TTag::kMaskSelected);  // junctions come first: J1 starts
  ASSERT_EQ(ChooseProfilePath(M, Nodes, Links), "");
  ASSERT_EQ(Nodes.Count(), 3);
  EXPECT_EQ(Nodes.GetKey(0), O1);
  EXPECT_EQ(Nodes.GetObj(0), Out);
  EXPECT_EQ(Nodes.GetKey(2), J1);
  ASSERT_EQ(Links.Count(), 2);
  EXPECT_EQ(Links.GetKey(0), P2);
  EXPECT_EQ(Links.GetObj(1), Pipe);
  EXPECT_EQ(Links.GetKey(1), P1);
}

// Two nodes on one spot (a well and its pump's outlet) joined by a line of
// no length: the way back goes on over it, wherever it lies on the way.
TEST_F(ProfilePath, ALineOfNoLengthOnTheWayIsPassed) {
  const qint64 J4 = MapTest::AddPoint(Junc, 40, 0); // on J2
  const qint64 O2 = MapTest::AddPoint(Out, 40, -30);
  const qint64 P4 = Link(Junc, J2, Junc, J4, "0");
  const qint64 P5 = Link(Junc, J4, Out, O2, "30");
  const struct {
    VGLayer *FirstLayer;
    qint64 First;
    VGLayer *SecondLayer;
    qint64 Second;
    std::vector<qint64> Nodes, Links;
  } cases[] = {
      {Junc, J1, Out, O2, {O2, J4, J2, J1}, {P5, P4, P1}}, // in the middle
      {Junc, J4, Out, O1, {O1, J2, J4}, {P2, P4}},         // at the first point
  };
  for (const auto &c : cases) {
    for (const auto &[l, id] : {std::pair{Junc, J1}, {Junc, J4}, {Out, O1}, {Out, O2}})
      l->RemMask(id, TTag::kMaskSelected);
    c.FirstLayer->AddMask(c.First, TTag::kMaskSelected);
    c.SecondLayer->AddMask(c.Second, TTag::kMaskSelected);
    ASSERT_EQ(ChooseProfilePath(M, Nodes, Links), "");
    std::vector<qint64> nodes, links;
    for (int i = 0; i < Nodes.Count(); ++i)
      nodes.push_back(Nodes.GetKey(i));
    for (int i = 0; i < Links.Count(); ++i)
      links.push_back(Links.GetKey(i));
    EXPECT_EQ(nodes, c.Nodes);
    EXPECT_EQ(links, c.Links);
  }
}

// The profile tab keeps its path while the model is edited: a node or pipe
// deleted since reads as one without values at the next repaint.
TEST_F(ProfilePath, AnObjectDeletedSinceReadsWithoutValues) {
  Junc->Sem()->Put(Junc->Sem()->AddCol(QStringLiteral("Elevation")), J2, QStringLiteral("7"), 0);
  Out->AddMask(O1, TTag::kMaskSelected);
  Junc->AddMask(J1, TTag::kMaskSelected);
  ASSERT_EQ(ChooseProfilePath(M, Nodes, Links), "");
  ASSERT_EQ(ReadProfilePath(Nodes, Links).Nodes[1].Elevation, QStringLiteral("7"));
  Pipe->DelGeom(P1);
  Junc->DelGeom(J2);
  TProfilePath p;
  EXPECT_EQ(FailureOf([&] { p = ReadProfilePath(Nodes, Links); }), QString());
  ASSERT_EQ(p.Nodes.size(), 3u);
  EXPECT_EQ(p.Nodes[1].Elevation, QString());
  ASSERT_EQ(p.Links.size(), 2u);
  EXPECT_EQ(p.Links[1].Length, QString());
  EXPECT_EQ(ProfileRebuild(p).NodeInvert.size(), 3u);
}

TEST_F(ProfilePath, OtherModelsAndOtherSelectionsAreRefused) {
  Junc->AddMask(J1, TTag::kMaskSelected);
  EXPECT_EQ(ChooseProfilePath(M, Nodes, Links), "Для построения профиля требуются ДВЕ выбранные точки");
  Tank->AddMask(T1, TTag::kMaskSelected);
  EXPECT_EQ(ChooseProfilePath(M, Nodes, Links), "Выбранные точки не соединены сетью");
  EXPECT_EQ(Nodes.Count(), 0);
  M.ModelType = QStringLiteral("Water");
  EXPECT_EQ(ChooseProfilePath(M, Nodes, Links), "Требуется модель канализации");
}
