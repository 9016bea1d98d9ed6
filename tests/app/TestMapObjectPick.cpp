// The map object picker's choice of object and of names.
#include "app/MapObjectPick.h"

#include "../map/MapTestKit.h"

using namespace MapTest;

namespace {

// A junction at the origin and a well 3 metres to its right are both within reach of one click, so
// the layer asked for, the distance or the visibility decides which is picked.
class MapObjectPickTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.InvertY = true;
    Image = QImage(200, 200, QImage::Format_RGB32);
    M.SetTarget(&Image);
    M.SetScale(1); // one pixel per metre, pixel (100, 100) at the origin
    nodes = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Name")});
    wells = AddLayer(M, Full("Model", "Well"), QStringLiteral("Колодцы"), {QStringLiteral("Name")});
    node = AddPoint(nodes, 0, 0);
    well = AddPoint(wells, 3, 0);
  }
  TAlphaRender M;
  QImage Image;
  VGLayer *nodes = nullptr, *wells = nullptr;
  qint64 node = 0, well = 0;
};

} // namespace

TEST_F(MapObjectPickTest, GivenLayerOrNearestVisibleObject) {
  VGLayer *layer = wells;
  qint64 id = -1;
  // Pixel (101, 100): the junction lies nearer, but the wells were asked for.
  ASSERT_TRUE(PickAt(M, QPoint(101, 100), layer, id));
  EXPECT_EQ(layer, wells);
  EXPECT_EQ(id, well);
  // A null layer opens the pick to all visible layers: the junction is 1 pixel from the click, the
  // well 2.
  layer = nullptr;
  ASSERT_TRUE(PickAt(M, QPoint(101, 100), layer, id));
  EXPECT_EQ(layer, nodes);
  EXPECT_EQ(id, node);
  // Nothing within 5 pixels leaves Layer and ID alone.
  layer = nullptr;
  id = 77;
  EXPECT_FALSE(PickAt(M, QPoint(150, 150), layer, id));
  EXPECT_EQ(layer, nullptr);
  EXPECT_EQ(id, 77);
  nodes->Visible = false;
  // The failed pick left the layer null, so this again searches the visible layers; with the
  // junctions hidden, the well is the nearest.
  EXPECT_TRUE(PickAt(M, QPoint(101, 100), layer, id));
  EXPECT_EQ(layer, wells);
}

TEST_F(MapObjectPickTest, NamesSortedAndReachedByTypedText) {
  const qint64 b = AddPoint(wells, 10, 20);
  const qint64 a = AddPoint(wells, 30, 40);
  // Column 1 is Name, the only column the layer was made with. The mixed case shows that sorting
  // ignores it: the order is "Береговой", "КОЛОДЕЦ 1", "колодец 2".
  wells->Sem()->Put(1, well, QStringLiteral("колодец 2"), 0);
  wells->Sem()->Put(1, b, QStringLiteral("Береговой"), 0);
  wells->Sem()->Put(1, a, QStringLiteral("КОЛОДЕЦ 1"), 0);
  const std::vector<TPickName> names = PickNames(*wells);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].Name, QStringLiteral("Береговой"));
  // Pos is the row in the layer's table, not the place in the sorted list: "КОЛОДЕЦ 1" belongs to
  // the point added last, in row 2.
  EXPECT_EQ(names[1].Pos, 2);
  // Typed text matches without regard to case, and the first hit in sorted order wins: "кол" fits
  // entries 1 and 2 and gives 1.
  EXPECT_EQ(PickNameAt(names, QStringLiteral("кол")), 1);
  EXPECT_EQ(PickNameAt(names, QStringLiteral("КОЛОДЕЦ 2")), 2);
  EXPECT_EQ(PickNameAt(names, QStringLiteral("я")), -1);
  // Pos leads back to the object through GetKey. Centring moves the view to that point, 30 and 40,
  // and must keep the scale.
  CentreOnObject(M, *wells, wells->Sem()->GetKey(names[1].Pos));
  EXPECT_EQ(M.ViewPoint().X, 30.0);
  EXPECT_EQ(M.ViewPoint().Y, 40.0);
  EXPECT_EQ(M.Scale(), 1.0);
  VGLayer *plain = AddLayer(M, Full("Table", "Plain"), QStringLiteral("Без имён"), {QStringLiteral("Note")});
  // The layer has an object but no Name column, so there is nothing to list.
  AddPoint(plain, 0, 0);
  EXPECT_TRUE(PickNames(*plain).empty());
}
