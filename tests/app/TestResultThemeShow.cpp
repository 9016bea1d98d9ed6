// The result theme shown after the first run: only layers the user does not
// colour take it, labels and the rest of their look stay, legends stack, and
// metric scales turn into the units of a US model, also when the theme is
// restored from "Темы".

#include "../core/HistoryFixture.h"
#include "ProjectTestKit.h"

#include "app/ResultThemeShow.h"
#include "app/ViewsThemes.h"
#include "core/AttributeTable.h"
#include "core/Gradient.h"
#include "geo/LegendLayer.h"
#include "geo/VectorLayer.h"
#include "map/ResultThemes.h"

using namespace ProjectTest;

namespace {

QString Layer(const char *Group, const char *Name) { return QLatin1String(Group) + Sep + QLatin1String(Name); }

double Stop(const VGLayer &L, int I) {
  double v = 0;
  TBGR24 c;
  EXPECT_TRUE(L.Gradient.GetTable(I, v, c));
  return v;
}

// A model of the water template whose flow units are the row of
// Settings:VolUnit named Units.
struct TWaterModel {
  TAlphaRender M;
  VGLayer *Junctions = nullptr, *Pipes = nullptr;

  explicit TWaterModel(const char *Units = "CMH") {
    EXPECT_EQ(Load(M, TemplateLines("Empty.darOdizo")), QString());
    Junctions = M.GetLayer(Layer("Model", "Junction"));
    Pipes = M.GetLayer(Layer("Model", "Pipe"));
    TMemTable *units = M.GetLayer(Layer("Settings", "VolUnit"))->Sem();
    qint64 row = 0;
    EXPECT_TRUE(units->Find(units->ColID("Name"), QLatin1String(Units), row)) << Units;
    TMemTable *opt = M.GetLayer(Layer("Model", "Option"))->Sem();
    opt->Put(opt->ColID("VolUnit"), opt->GetKey(0), QString::number(row), 0);
  }
  TVGLegend *Legend(VGLayer *Of) { return dynamic_cast<TVGLegend *>(M.GetLayer(Layer("Legend", "C") + Of->Name)); }
};

class ResultThemeShow : public THistoryFixture {};

} // namespace

TEST_F(ResultThemeShow, OnlyLayersWithoutAColourRuleTakeTheThemeAndKeepTheirLabels) {
  TWaterModel w;
  TAlphaRender &M = w.M;
  VGLayer *Junctions = w.Junctions, *Pipes = w.Pipes;
  ASSERT_NE(Junctions, nullptr);
  ASSERT_NE(Pipes, nullptr);
  const auto Legend = [&w](VGLayer *Of) { return w.Legend(Of); };
  Junctions->DrawField = QStringLiteral("Name");
  Junctions->Visible = false;
  Pipes->ColorField = QStringLiteral("Diameter");
  ASSERT_TRUE(Pipes->Gradient.Add(100, TBGR24::Create(0x123456)));

  EXPECT_EQ(ShowResultTheme(M), QList<VGLayer *>{Junctions});
  EXPECT_EQ(Junctions->ColorField, QStringLiteral("ResPress"));
  EXPECT_EQ(Junctions->Gradient.TableSize(), 6);
  EXPECT_TRUE(Junctions->Visible);
  EXPECT_EQ(Junctions->DrawField, QStringLiteral("Name"));
  EXPECT_EQ(Pipes->ColorField, QStringLiteral("Diameter"));
  EXPECT_EQ(Pipes->Gradient.TableSize(), 1);
  ASSERT_NE(Legend(Junctions), nullptr);
  EXPECT_TRUE(Legend(Junctions)->Visible);
  EXPECT_EQ(Legend(Pipes), nullptr);

  // Coloured now, the junctions are left as they are the next time.
  Legend(Junctions)->Visible = false;
  EXPECT_TRUE(ShowResultTheme(M).isEmpty());
  EXPECT_FALSE(Legend(Junctions)->Visible);
}

TEST_F(ResultThemeShow, ScalesAreInTheModelsUnitsAndLegendsDoNotOverlap) {
  struct TCase {
    const char *Units;
    double Pressure30, Velocity06;
  } const cases[] = {// 30 m is 42.65 psi, 0.6 m/s 1.97 ft/s
                     {"CMH", 30, 0.6},
                     {"LPS", 30, 0.6},
                     {"GPM", 43, 2.0}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Units);
    TWaterModel w(c.Units);
    TAlphaRender &M = w.M;
    VGLayer *Junctions = w.Junctions, *Pipes = w.Pipes;
    const auto Legend = [&w](VGLayer *Of) { return w.Legend(Of); };
    ASSERT_EQ(ShowResultTheme(M).size(), 2);
    EXPECT_NEAR(Stop(*Junctions, 3), c.Pressure30, 1e-9);
    EXPECT_NEAR(Stop(*Pipes, 2), c.Velocity06, 1e-9);
    ASSERT_NE(Legend(Junctions), nullptr);
    ASSERT_NE(Legend(Pipes), nullptr);
    // Six stops and two caption lines at the legend's 9 points: 146 pixels.
    EXPECT_GE(Legend(Pipes)->GetRect().top(), Legend(Junctions)->GetRect().top() + 146);

    // Restored from "Темы" the theme comes in the same units; a theme of
    // the user's, saved in the model's units, comes back as it was saved.
    TViewsThemes views(M);
    VGLayer *themes = M.GetLayer(Layer("Settings", "LayerSettings"));
    qint64 id = 0;
    ASSERT_TRUE(themes->Sem()->Find(themes->Sem()->ColID("Name"), ResultThemeOf(M.ModelType)->Name, id));
    Junctions->Gradient.Clear();
    views.RestoreThemes(themes, id);
    EXPECT_NEAR(Stop(*Junctions, 3), c.Pressure30, 1e-9);
    views.SaveThemes(themes, 0);
    Junctions->Gradient.Clear();
    views.RestoreThemes(themes, 0);
    EXPECT_NEAR(Stop(*Junctions, 3), c.Pressure30, 1e-9);
  }
}
