#include "core/NetworkGraph.h"

#include "core/Errors.h"
#include "FailureText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 Nodes = 100, Links = 200; // two "layers"

// Adds a link both ways between junctions a and b, carried object id.
void Link(TOXU_Graph &g, qint64 a, qint64 b, double w, qint64 link) {
  g.AddRel(Nodes, a, Nodes, b, w, Links, link);
  g.AddRel(Nodes, b, Nodes, a, w, Links, link);
}

std::vector<qint64> Keys(const TIntList *list) {
  std::vector<qint64> keys;
  for (int i = 0; list && i < list->Count(); ++i)
    keys.push_back(list->GetKey(i));
  return keys;
}

} // namespace

TEST(Graph, NodesRelationsAndUnknownPairs) {
  TOXU_Graph g;
  EXPECT_EQ(g.AddRel(Nodes, 1, Nodes, 2, 5, Links, 10), 0);
  g.AddRel(Nodes, 1, Nodes, 2, 7, Links, 11); // a second relation between the same pair
  g.AddRel(Nodes, 3, Nodes, 3, 1, Links, 12); // a loop adds its node once
  g.AddRel(Links, 1, Nodes, 1, 1, 0, 0);      // the same id in another layer is another node
  EXPECT_EQ(g.Count(), 4);
  EXPECT_EQ(g.GetPos(Nodes, 3), 2);
  EXPECT_EQ(g.ObjListIndex(Links, 1), 3);
  EXPECT_EQ(g.GetPos(Nodes, 99), -1);
  quint64 layer = 1;
  qint64 id = -1;
  g.Decode(3, layer, id);
  EXPECT_EQ(layer, quint64(Links));
  EXPECT_EQ(id, 1);
  g.Decode(4, layer, id);
  EXPECT_EQ(layer, 0u);
  EXPECT_EQ(id, 0);

  EXPECT_EQ(g.FindRel(Nodes, 1, Nodes, 2), 5);
  EXPECT_TRUE(std::isnan(g.FindRel(Nodes, 2, Nodes, 1)));
  EXPECT_TRUE(std::isnan(g.FindRel(Nodes, 1, Nodes, 99)));
  EXPECT_TRUE(g.Remove(Nodes, 1, Nodes, 2));
  EXPECT_EQ(g.FindRel(Nodes, 1, Nodes, 2), 7);
  EXPECT_FALSE(g.Remove(Nodes, 1, Nodes, 99));

  TIntList found;
  g.FindAll(Nodes, 1, found); // successor 2, then predecessor (layer Links, id 1)
  ASSERT_EQ(found.Count(), 2);
  EXPECT_EQ(found.GetKey(0), 2);
  EXPECT_EQ(found.GetTag(1), Links);
  g.FindAll(Nodes, 3, found); // its own loop once: successor, not again as predecessor
  EXPECT_EQ(found.Count(), 1);

  const QString notFound = QStringLiteral("Элемент не найден.");
  EXPECT_EQ(FailureOf([&] { g.GetRes(Nodes, 99); }), notFound);
  EXPECT_EQ(FailureOf([&] { g.FindAll(Nodes, 99, found); }), notFound);
  EXPECT_EQ(FailureOf([&] { g.RemoveAll(Nodes, 99); }), notFound);
  EXPECT_EQ(FailureOf([&] { g.Fill(Nodes, 99, true); }), notFound);
  EXPECT_EQ(FailureOf([&] { g.FillCnt(Nodes, 99); }), notFound);
  EXPECT_EQ(FailureOf([&] { g.RevTrace(Nodes, 99); }), notFound);
  EXPECT_EQ(FailureOf([&] { g.RevPath(Nodes, 99); }), notFound);
  EXPECT_EQ(g.Count(), 4);
}

TEST(Graph, FillAndRepeatedFills) {
  TOXU_Graph g; // A(1) -> B(2) -> C(3), D(4) -> C
  g.AddRel(Nodes, 1, Nodes, 2, 2, 0, 0);
  g.AddRel(Nodes, 2, Nodes, 3, 3, 0, 0);
  g.AddRel(Nodes, 4, Nodes, 3, 1, 0, 0);
  EXPECT_EQ(g.Fill(Nodes, 1, true), 2);
  EXPECT_EQ(g.GetRes(0), 0);
  EXPECT_EQ(g.GetRes(1), 2);
  EXPECT_EQ(g.GetRes(2), 5);
  EXPECT_TRUE(std::isnan(g.GetRes(Nodes, 4)));
  // A second source without clearing keeps the nearer distance.
  g.Fill(Nodes, 4, false);
  EXPECT_EQ(g.GetRes(Nodes, 3), 1);
  EXPECT_EQ(g.GetRes(Nodes, 2), 2);
  EXPECT_EQ(g.GetRes(Nodes, 4), 0);

  int nan = -1;
  g.Res = {3, 4, NaN, 0};
  EXPECT_NEAR(g.MaxRes(nan), std::sqrt(25.0 / 3), 1e-12);
  EXPECT_EQ(nan, 1);
  g.Res = {3, 4, NaN};
  EXPECT_NEAR(g.MaxRes(nan), 3.5355339, 1e-6);
  g.Res = {NaN, NaN};
  EXPECT_TRUE(std::isnan(g.MaxRes(nan)));
  EXPECT_EQ(nan, 2);

  g.Res = {5, NaN, 1, 2};
  const std::vector<double> nearer{4, 7, NaN, 3};
  EXPECT_TRUE(g.MinArray(nearer));
  EXPECT_EQ(g.Res, (std::vector<double>{4, 7, 1, 2}));
  const std::vector<double> shorter{0, 0};
  EXPECT_FALSE(g.MinArray(shorter));
  EXPECT_EQ(g.Res[0], 4);
}

TEST(Graph, ZonesNumberedBySize) {
  TOXU_Graph g;
  Link(g, 1, 2, 1, 0); // three nodes
  Link(g, 2, 3, 1, 0);
  Link(g, 10, 11, 1, 0); // five nodes
  Link(g, 11, 12, 1, 0);
  Link(g, 12, 13, 1, 0);
  Link(g, 13, 14, 1, 0);
  g.AddRel(Nodes, 20, Nodes, 20, 1, 0, 0); // a single node
  std::vector<int> zone(size_t(g.Count()) + 1, -7);
  EXPECT_EQ(g.Zones_(zone), 3);
  EXPECT_EQ(zone[size_t(g.GetPos(Nodes, 1))], 2);
  EXPECT_EQ(zone[size_t(g.GetPos(Nodes, 3))], 2);
  EXPECT_EQ(zone[size_t(g.GetPos(Nodes, 12))], 1);
  EXPECT_EQ(zone[size_t(g.GetPos(Nodes, 20))], 3);
  EXPECT_EQ(zone.back(), 0);
  std::vector<int> tooShort(2);
  EXPECT_THROW(g.Zones_(tooShort), ERvError);
}

TEST(Graph, TracesBack) {
  TOXU_Graph g; // A(1) - B(2) - C(3), links 12 and 23
  Link(g, 1, 2, 4, 12);
  Link(g, 2, 3, 1, 23);
  g.AddRel(Nodes, 9, Nodes, 9, 1, 0, 0); // unreached
  g.Fill(Nodes, 1, true);
  EXPECT_EQ(Keys(g.RevTrace(Nodes, 3).get()), (std::vector<qint64>{3, 2, 1}));
  EXPECT_EQ(Keys(g.RevTrace(Nodes, 1).get()), (std::vector<qint64>{1}));
  EXPECT_EQ(g.RevTrace(Nodes, 9), nullptr);
  const auto path = g.RevPath(Nodes, 3);
  EXPECT_EQ(Keys(path.get()), (std::vector<qint64>{23, 12}));
  EXPECT_EQ(path->GetTag(0), Links);
  EXPECT_EQ(g.RevPath(Nodes, 1)->Count(), 0);
  EXPECT_EQ(g.RevPath(Nodes, 9)->Count(), 0);

  // Zero weights leave a reached node without a strictly nearer neighbour:
  // the walk ends there instead of going round for ever.
  TOXU_Graph flat; // A -> B weight 1, B - C weight 0
  flat.AddRel(Nodes, 1, Nodes, 2, 1, Links, 12);
  Link(flat, 2, 3, 0, 23);
  flat.Fill(Nodes, 1, true);
  EXPECT_EQ(flat.GetRes(Nodes, 3), 1);
  EXPECT_EQ(Keys(flat.RevTrace(Nodes, 3).get()), (std::vector<qint64>{3}));
  EXPECT_EQ(flat.RevPath(Nodes, 3)->Count(), 0);
  EXPECT_EQ(Keys(flat.RevTrace(Nodes, 2).get()), (std::vector<qint64>{2, 1}));

  // A node added after the fill has no result yet and counts as unreached.
  flat.AddRel(Nodes, 7, Nodes, 3, 1, Links, 73);
  EXPECT_EQ(Keys(flat.RevTrace(Nodes, 3).get()), (std::vector<qint64>{3}));
  EXPECT_EQ(flat.RevPath(Nodes, 3)->Count(), 0);
  EXPECT_EQ(flat.RevTrace(Nodes, 7), nullptr);
}

// The walk back follows a shortest way, not merely the first in-neighbour
// that lies nearer to the start: S - X - T is 9 + 100, S - Y - T is 5 + 5.
TEST(Graph, TracesBackAlongTheShortestWay) {
  TOXU_Graph g;
  Link(g, 1, 2, 9, 12);
  Link(g, 2, 3, 100, 23);
  Link(g, 1, 4, 5, 14);
  Link(g, 4, 3, 5, 43);
  g.Fill(Nodes, 1, true);
  ASSERT_EQ(g.GetRes(Nodes, 3), 10);
  EXPECT_EQ(Keys(g.RevTrace(Nodes, 3).get()), (std::vector<qint64>{3, 4, 1}));
  EXPECT_EQ(Keys(g.RevPath(Nodes, 3).get()), (std::vector<qint64>{43, 14}));
  // Of two parallel links the shorter one is on the way.
  TOXU_Graph twin;
  Link(twin, 1, 2, 7, 71);
  Link(twin, 1, 2, 3, 31);
  twin.Fill(Nodes, 1, true);
  EXPECT_EQ(Keys(twin.RevPath(Nodes, 2).get()), (std::vector<qint64>{31}));
}

// A relation without a usable weight (NaN) reaches nothing; before, two nodes
// behind it kept handing the NaN label to each other and the fill never ended.
TEST(Graph, FillPassesOverRelationsOfNoWeight) {
  TOXU_Graph g; // A -> B of weight NaN, B - C of weight 1, A - D of weight 2
  g.AddRel(Nodes, 1, Nodes, 2, NaN, 0, 0);
  Link(g, 2, 3, 1, 23);
  Link(g, 1, 4, 2, 14);
  EXPECT_EQ(g.Fill(Nodes, 1, true), 1);
  EXPECT_TRUE(std::isnan(g.GetRes(Nodes, 2)));
  EXPECT_TRUE(std::isnan(g.GetRes(Nodes, 3)));
  EXPECT_EQ(g.GetRes(Nodes, 4), 2);
}

// The two-sided fill passes over such a relation too; before, the NaN label
// went back and forth between the nodes behind it and the fill never ended.
TEST(Graph, TwoSidedFillPassesOverRelationsOfNoWeight) {
  TOXU_Graph g; // A - B of weight NaN, B - C of weight 1; D - E of weight 1
  Link(g, 1, 2, NaN, 12);
  Link(g, 2, 3, 1, 23);
  Link(g, 4, 5, 1, 45);
  int pos = -1, neg = -1, cross = -1;
  EXPECT_EQ(g.SyncFill(g.GetPos(Nodes, 1), g.GetPos(Nodes, 4), pos, neg, cross), 4);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(neg, 1);
  EXPECT_EQ(cross, 0);
  EXPECT_TRUE(std::isnan(g.GetRes(Nodes, 2)));
  EXPECT_TRUE(std::isnan(g.GetRes(Nodes, 3)));
  EXPECT_EQ(g.GetRes(Nodes, 5), -2);
}

TEST(Graph, RemoveAllKeepsTheOthers) {
  TOXU_Graph g; // a chain 1 - 2 - 3 - 4 and a branch 2 - 5
  Link(g, 1, 2, 1, 12);
  Link(g, 2, 3, 1, 23);
  Link(g, 3, 4, 1, 34);
  Link(g, 2, 5, 2, 25);
  g.Fill(Nodes, 1, true);
  const std::vector<qint64> traceOf5 = Keys(g.RevTrace(Nodes, 5).get());
  TIntList before;
  g.FindAll(Nodes, 5, before);

  g.RemoveAll(Nodes, 3); // a node in the middle of the index range
  EXPECT_EQ(g.Count(), 4);
  EXPECT_EQ(g.GetPos(Nodes, 3), -1);
  EXPECT_EQ(g.GetPos(Nodes, 4), 2);
  EXPECT_EQ(g.GetRes(Nodes, 5), 3);
  EXPECT_EQ(g.GetRes(Nodes, 4), 3); // its old result moved with it
  EXPECT_EQ(Keys(g.RevTrace(Nodes, 5).get()), traceOf5);
  TIntList after;
  g.FindAll(Nodes, 5, after);
  EXPECT_EQ(Keys(&after), Keys(&before));
  g.FindAll(Nodes, 2, after);
  EXPECT_EQ(Keys(&after), (std::vector<qint64>{1, 5}));

  g.Fill(Nodes, 1, true);
  EXPECT_EQ(g.GetRes(Nodes, 5), 3);
  EXPECT_TRUE(std::isnan(g.GetRes(Nodes, 4))); // cut off now
}

TEST(Graph, CountsTwoSidedFillAndLevels) {
  TOXU_Graph tree; // A -> B, A -> C, B -> D; E unreached
  tree.AddRel(Nodes, 1, Nodes, 2, 1, 0, 0);
  tree.AddRel(Nodes, 1, Nodes, 3, 1, 0, 0);
  tree.AddRel(Nodes, 2, Nodes, 4, 1, 0, 0);
  tree.AddRel(Nodes, 5, Nodes, 5, 1, 0, 0);
  tree.FillCnt(Nodes, 1);
  EXPECT_EQ(tree.Res, (std::vector<double>{3, 1, 0, 0, 0}));

  TOXU_Graph chain; // 1 - 2 - 3 - 4 - 5
  for (qint64 i = 1; i < 5; ++i)
    Link(chain, i, i + 1, 1, i);
  int pos = -1, neg = -1, cross = -1;
  EXPECT_EQ(chain.SyncFill(0, chain.GetPos(Nodes, 5), pos, neg, cross), 2);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(neg, 1);
  EXPECT_EQ(cross, 2);
  EXPECT_EQ(chain.GetRes(Nodes, 3), 3);
  EXPECT_EQ(chain.GetRes(Nodes, 4), -2);

  TOXU_Graph line; // A -> B -> C, unit weights
  line.AddRel(Nodes, 1, Nodes, 2, 1, 0, 0);
  line.AddRel(Nodes, 2, Nodes, 3, 1, 0, 0);
  line.Fill(0, true);
  std::vector<int> levels(3, -1);
  line.RevStep(levels);
  EXPECT_EQ(levels, (std::vector<int>{3, 4, 4}));
  std::vector<int> wrong(2);
  EXPECT_EQ(FailureOf([&] { line.RevStep(wrong); }), QStringLiteral("Size mismatch"));
  // A node added since the fill is left out of the walk.
  line.AddRel(Nodes, 4, Nodes, 3, 1, 0, 0);
  line.RevStep(levels);
  EXPECT_EQ(levels, (std::vector<int>{3, 4, 4}));
  // A result too large to count down level by level still ends the walk.
  line.Res = {0, 1, std::numeric_limits<double>::infinity()};
  line.RevStep(levels);
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 1}));
}

TEST(Graph, CopiesShareNothing) {
  TOXU_Graph g;
  Link(g, 1, 2, 1, 12);
  g.Fill(0, true);
  TOXU_Graph copy;
  g.AssignTo(copy);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetRes(Nodes, 2), 1);
  Link(copy, 2, 3, 1, 23);
  copy.Fill(0, true);
  copy.RemoveAll(Nodes, 1);
  EXPECT_EQ(g.Count(), 2);
  EXPECT_EQ(g.GetPos(Nodes, 3), -1);
  EXPECT_EQ(g.FindRel(Nodes, 1, Nodes, 2), 1);
  EXPECT_EQ(g.GetRes(Nodes, 2), 1);
}
