// Placement of pressure devices on small graphs whose nodes are objects of a layer.

#include "calc/DevicePlacement.h"
#include "core/NetworkGraph.h"
#include "core/Progress.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks two ways of choosing nodes for pressure devices, a fast one and an exhaustive one, on
// paths and stars small enough to work out by hand. A test joins nodes, which adds them to the
// layer and the graph together, then runs a placement. It compares both results: the tab-separated
// lines returned and the objects flagged in the layer. The fast way flags the two ends without
// listing them, while the exhaustive way lists each choice.
class TPlace : public ::testing::Test {
public:
  VGLayer Layer{QStringLiteral("Junction=Узлы"), 1};
  TOXU_Graph Graph;
  // Joins the objects both ways with the length.
  void Join(qint64 A, qint64 B, double Length) {
    // Neighbouring lines share nodes, so an object is added only if the layer does not hold it
    // yet.
    for (qint64 id : {A, B})
      if (Layer.Sem()->IndexOf(id) < 0)
        Layer.Sem()->Add(id);
    Graph.AddRel(qint64(Layer.Handle()), A, qint64(Layer.Handle()), B, Length, 0, 0);
    Graph.AddRel(qint64(Layer.Handle()), B, qint64(Layer.Handle()), A, Length, 0, 0);
  }
  void Path(int N) {
    for (int i = 1; i < N; ++i)
      Join(i, i + 1, 1);
  }
  QList<qint64> Selected() {
    QList<qint64> r;
    for (int i = 0; i < Layer.Sem()->Count(); ++i)
      if (Layer.Sem()->IsMask(Layer.Sem()->GetKey(i), 0x20))
        r << Layer.Sem()->GetKey(i);
    return r;
  }
  QString Ref(qint64 ID) { return TAlphaRender::EncodeObj(&Layer, ID); }
};

TEST_F(TPlace, FastTakesBothEndsThenTheFarthestNode) {
  Path(5);
  EXPECT_EQ(CalcPressDevFast(Graph, 2), QStringList{QStringLiteral("ID\tValue\t$RefObj")});
  EXPECT_EQ(Selected(), (QList<qint64>{1, 5}));
  // Node 3 is 2 away from both ends, while nodes 2 and 4 are 1 away from the nearer one.
  EXPECT_EQ(CalcPressDevFast(Graph, 3).value(1), QStringLiteral("3\t2.00\t") + Ref(3));
  EXPECT_TRUE(Layer.NeedToRepaint);
}

TEST_F(TPlace, ExhaustivePicksTheCentreOfAStarFirst) {
  for (int leaf = 2; leaf <= 5; ++leaf)
    Join(1, leaf, 1);
  // The value is the root mean square distance to the nearest device. From the centre it is
  // sqrt(4/5); a leaf chosen first would give sqrt((1 + 4 + 4 + 4) / 5), about 1.61.
  const QStringList lines = CalcPressDevPositions(Graph, 2);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("ID\tValue\tNAN\t$RefObj"));
  EXPECT_EQ(lines[1], QStringLiteral("1\t0.89\t0\t") + Ref(1)); // sqrt(4/5)
  // Any leaf leaves sqrt(3/5); which one depends on the workers' order.
  const qint64 leaf = lines[2].section(QLatin1Char('\t'), 0, 0).toLongLong();
  EXPECT_EQ(lines[2], QString::number(leaf) + QStringLiteral("\t0.77\t0\t") + Ref(leaf));
  EXPECT_EQ(Selected(), (QList<qint64>{1, leaf}));
}

TEST_F(TPlace, MoreDevicesThanNodes) {
  Path(3);
  EXPECT_EQ(CalcPressDevPositions(Graph, 5).size(), 4); // every node, then the end
  // The two ends are not listed, so five devices give the heading and three lines. Once each node
  // is taken, the remaining distance is 0.00.
  const QStringList fast = CalcPressDevFast(Graph, 5);
  ASSERT_EQ(fast.size(), 4);
  EXPECT_TRUE(fast[1].startsWith(QStringLiteral("2\t1.00\t")));
  EXPECT_TRUE(fast[3].contains(QStringLiteral("\t0.00\t")));
}

TEST_F(TPlace, FastEndsWhenTheLongestWayIsInfinite) {
  // A line to a node that lies nowhere is infinitely long.
  Join(1, 2, std::numeric_limits<double>::infinity());
  Join(2, 3, 1);
  // Node 2 is infinitely far from node 1 but 1 away from node 3, and the nearer device counts.
  EXPECT_EQ(CalcPressDevFast(Graph, 3), (QStringList{QStringLiteral("ID\tValue\t$RefObj"),
                                                     QStringLiteral("2\t1.00\t") + Ref(2)}));
  EXPECT_EQ(Selected(), (QList<qint64>{1, 2, 3}));
}

// Cancels when the progress shows the given choice.
class TCancelAt : public TNullProgress {
public:
  explicit TCancelAt(const QString &Oper) : FOper(Oper) {}
  bool Show(const QString &, const QString &Oper, bool) override { return Oper == FOper; }

private:
  QString FOper;
};

TEST_F(TPlace, CancelKeepsTheChoicesMade) {
  Path(6);
  TCancelAt cancel(QStringLiteral("Расчет 2"));
  SetProgress(&cancel);
  const QStringList lines = CalcPressDevPositions(Graph, 5);
  // The progress object is a local, so it is taken out before the checks, where an early return
  // could leave a dangling pointer.
  SetProgress(nullptr);
  EXPECT_EQ(lines.size(), 3);
  EXPECT_EQ(Selected().size(), 2);
}

} // namespace
