// The map views and themes kept in the settings layers of a project.

#include "../core/HistoryFixture.h"
#include "ProjectTestKit.h"

#include "app/ViewsThemes.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <QImage>

using namespace ProjectTest;

namespace {

QString Layer(const char *Group, const char *Name) { return QLatin1String(Group) + Sep + QLatin1String(Name); }

// A project loaded from the empty template and drawn on an image of 200 by 100. At scale 1 with
// the centre at (500, 300) the view spans X 400 to 600 and Y 250 to 350, the numbers the tests
// expect.
class ViewsThemes : public THistoryFixture {
protected:
  void SetUp() override {
    THistoryFixture::SetUp();
    // Load returns the error text, so an empty string means success.
    ASSERT_EQ(Load(M, TemplateLines("Empty.darOdizo")), QString());
    M.SetTarget(&Image);
    M.SetScale(1);
    M.SetViewPoint({500, 300});
    View = M.GetLayer(Layer("Settings", "MapView"));
    Theme = M.GetLayer(Layer("Settings", "LayerSettings"));
    ASSERT_NE(View, nullptr);
    ASSERT_NE(Theme, nullptr);
  }
  void TearDown() override {
    M.SetTarget(nullptr);
    THistoryFixture::TearDown();
  }
  QString Cell(VGLayer *L, const char *Col, qint64 ID) { return L->Sem()->Get(L->Sem()->ColID(Col), ID, -1); }
  void Put(VGLayer *L, const char *Col, qint64 ID, const QString &V) { L->Sem()->Put(L->Sem()->ColID(Col), ID, V, 0); }
  // The pointer starts as null, so a layer that is not found can be caught by the caller's ASSERT.
  VGLayerBase *Base(const char *Group, const char *Name) {
    VGLayerBase *l = nullptr;
    M.GetLayer(Layer(Group, Name), l);
    return l;
  }

  QImage Image{200, 100, QImage::Format_ARGB32};
  TAlphaRender M;
  TViewsThemes V{M};
  VGLayer *View = nullptr, *Theme = nullptr;
};

TEST_F(ViewsThemes, AViewIsStoredAndRestoredOnlyBesideRowZeroAndTheFourColumns) {
  V.SaveMapViews(View, 0);
  EXPECT_EQ(Cell(View, "MinX", 0), "400");
  EXPECT_EQ(Cell(View, "MaxY", 0), "350");
  EXPECT_EQ(History->UndoComment(), "Сохранение просмотра");
  // Moves the view away, so that the restored bounds must come from the table.
  M.SetViewPoint({0, 0});
  V.RestoreMapViews(View, 0);
  EXPECT_DOUBLE_EQ(M.GetViewPort().MinX, 400);
  EXPECT_DOUBLE_EQ(M.GetViewPort().MaxY, 350);

  // Row 5 exists, row 0 does not: nothing is stored or restored for any row.
  TMemTable *t = View->Sem();
  t->Add(5);
  for (const char *c : {"MinX", "MinY", "MaxX", "MaxY"})
    Put(View, c, 5, "1");
  // From here row 0 is missing while row 5 is complete. Saving leaves the 1 in MinX, and restoring
  // leaves the view at -100, which is 0 minus half the image width.
  t->DelRow(0, 0, 0, false);
  M.SetViewPoint({0, 0});
  V.SaveMapViews(View, 5);
  EXPECT_EQ(Cell(View, "MinX", 5), "1");
  V.RestoreMapViews(View, 5);
  EXPECT_DOUBLE_EQ(M.GetViewPort().MinX, -100);
}

// All four bound columns are needed. With MaxY gone, MinX keeps its 5 and the view keeps the 400
// from SetUp.
TEST_F(ViewsThemes, AViewWithoutABoundColumnIsNeitherStoredNorRestored) {
  View->Sem()->DelCol(View->Sem()->ColID("MaxY"));
  Put(View, "MinX", 0, "5");
  V.SaveMapViews(View, 0);
  EXPECT_EQ(Cell(View, "MinX", 0), "5");
  V.RestoreMapViews(View, 0);
  EXPECT_DOUBLE_EQ(M.GetViewPort().MinX, 400);
  V.SaveMapViews(nullptr, 0); // no layer bound: nothing at all
  V.RestoreMapViews(nullptr, 0);
}

// A bound of -5e10 is cut to -1e10. The tolerance of 1e4 allows for rounding when the view is
// fitted to so wide a span.
TEST_F(ViewsThemes, BoundsBeyondTheLimitAreClampedAndAMalformedNumberFails) {
  for (auto [c, v] : {std::pair{"MinX", "-5e10"}, {"MinY", "-10"}, {"MaxX", "1e10"}, {"MaxY", "10"}})
    Put(View, c, 0, v);
  V.RestoreMapViews(View, 0);
  EXPECT_NEAR(M.GetViewPort().MinX, -1e10, 1e4);
  EXPECT_NEAR(M.GetViewPort().MaxX, 1e10, 1e4);
  Put(View, "MinY", 0, "");
  // The huge bounds changed the scale, so it is set back before the expected -100 can hold again.
  M.SetScale(1);
  M.SetViewPoint({0, 0});
  V.RestoreMapViews(View, 0); // an empty bound: the view stays
  EXPECT_DOUBLE_EQ(M.GetViewPort().MinX, -100);
  // A decimal comma is an error here, unlike in the tank calculator; an empty bound is simply
  // passed over.
  Put(View, "MinY", 0, "1,5");
  EXPECT_ANY_THROW(V.RestoreMapViews(View, 0));
}

// A theme keeps two parallel lists, layer names and setting texts, paired by their position. The
// values are changed between saving and restoring, so each check shows whether the theme or the
// later change won.
TEST_F(ViewsThemes, AThemeRestoresTheLayersThatExistButNeverTheCurrentObjectAndOverlaysEndVisible) {
  VGLayerBase *pipes = Base("Model", "Pipe");
  VGLayerBase *junctions = Base("Model", "Junction");
  VGLayerBase *current = Base("Overlay", "Current object");
  VGLayerBase *selection = Base("Overlay", "Selection");
  ASSERT_TRUE(pipes && junctions && current && selection);
  pipes->Opacity = 40;
  junctions->Visible = false;
  current->Opacity = 50;
  selection->Visible = false;
  V.SaveThemes(Theme, 0);
  EXPECT_EQ(History->UndoComment(), "Сохранение темы");
  const QStringList names = Cell(Theme, "LayerName", 0).split("\r\n");
  const QStringList texts = Cell(Theme, "SettingsText", 0).split("\r\n");
  ASSERT_EQ(names.size(), texts.size());
  EXPECT_TRUE(names.contains(Layer("Model", "Pipe")));
  EXPECT_FALSE(texts.join("").contains("\r\n"));

  // A layer that is gone leads the theme: it is skipped, the rest restored.
  Put(Theme, "LayerName", 0, Layer("Model", "Gone") + "\r\n" + Cell(Theme, "LayerName", 0));
  // The extra entry goes to the front of both lists. Adding it to one alone would shift the pairs
  // and give layers the settings of their neighbours.
  Put(Theme, "SettingsText", 0, "Visible=0\r\n" + Cell(Theme, "SettingsText", 0));
  pipes->Opacity = 255;
  junctions->Visible = true;
  current->Opacity = 77;
  bool synced = false;
  V.SyncLayerTree = [&] { synced = true; };
  V.RestoreThemes(Theme, 0);
  EXPECT_EQ(pipes->Opacity, 40);
  EXPECT_FALSE(junctions->Visible);
  // The theme was saved with 50, yet the later 77 stays: the current object's layer is left out of
  // restoring.
  EXPECT_EQ(current->Opacity, 77);
  // The selection was saved hidden, so its being visible comes from the restore's last step, not
  // from the stored text.
  EXPECT_TRUE(selection->Visible);
  EXPECT_TRUE(synced);

  // No row of that id: still the overlays end visible.
  selection->Visible = false;
  V.RestoreThemes(Theme, 99);
  EXPECT_TRUE(selection->Visible);
  V.SaveThemes(Theme, 99);
  // Saving to an unknown id does not create the row.
  EXPECT_EQ(Theme->Sem()->IndexOf(99), -1);
}

} // namespace
