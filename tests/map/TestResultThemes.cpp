// The result themes every model kind ships with: in the templates, added to
// older projects when they load, and never in place of a user's own theme.

#include "MapTestKit.h"

#include "TestData.h"
#include "map/ResultThemes.h"

using namespace MapTest;

namespace {

struct TThemeRow {
  int Rows = 0; // rows of the theme's name
  QString Layers, Settings;
};

TThemeRow ThemeRow(TAlphaRender &M) {
  TThemeRow r;
  const TResultTheme *theme = ResultThemeOf(M.ModelType);
  VGLayer *l = M.GetLayer(Full("Settings", "LayerSettings"));
  if (!theme || !l)
    return r;
  TMemTable *s = l->Sem();
  const int name = s->ColID(QStringLiteral("Name"));
  for (int i = 0; i < s->Count(); ++i)
    if (s->Get(name, s->GetKey(i), -1) == theme->Name) {
      ++r.Rows;
      r.Layers = s->Get(s->ColID(QStringLiteral("LayerName")), s->GetKey(i), -1);
      r.Settings = s->Get(s->ColID(QStringLiteral("SettingsText")), s->GetKey(i), -1);
    }
  return r;
}

class ResultThemes : public TModelFixture {};

} // namespace

TEST_F(ResultThemes, TemplatesAndOlderProjectsOfEveryKindCarryTheirThemeOnce) {
  const std::pair<QStringList, const char *> files[] = {
      {TemplateLines("Empty.darOdizo"), "Water"},
      {TemplateLines("Empty.vavIruzoz"), "Sewage"},
      {TemplateLines("Empty.zidIrez"), "Heat"},
      {FileLines(TestDataDir() + "/old_sewage_curve_editor.vavIruzoz"), "Sewage"},
      {FileLines(TestDataDir() + "/heat/HeatRun.zidIrez"), "Heat"}};
  for (const auto &[lines, kind] : files) {
    SCOPED_TRACE(std::to_string(&lines - &files[0].first));
    TAlphaRender m;
    ASSERT_EQ(Load(m, lines), QString());
    ASSERT_EQ(m.ModelType, QLatin1String(kind));
    const TResultTheme *theme = ResultThemeOf(m.ModelType);
    ASSERT_NE(theme, nullptr);
    QString names, settings;
    ResultThemeCells(*theme, names, settings);
    const TThemeRow row = ThemeRow(m);
    EXPECT_EQ(row.Rows, 1);
    EXPECT_EQ(row.Layers, names);
    EXPECT_EQ(row.Settings, settings);
    // Every layer the theme colours is a layer of the kind, with its column.
    for (const TResultThemeLayer &l : theme->Layers) {
      VGLayer *layer = m.GetLayer(Full("Model", l.Layer));
      ASSERT_NE(layer, nullptr) << l.Layer;
      EXPECT_GT(layer->Sem()->ColID(QLatin1String(l.Column)), 0) << l.Layer << " " << l.Column;
    }
    // Listed among the themes, not taken for the one kept with the project.
    TMemTable *s = m.GetLayer(Full("Settings", "LayerSettings"))->Sem();
    EXPECT_EQ(s->GetKey(0), 0);
  }
}

TEST_F(ResultThemes, AUsersOwnThemeOfThatNameStaysAsItWas) {
  TAlphaRender m;
  ASSERT_EQ(Load(m, FileLines(TestDataDir() + "/heat/HeatRun.zidIrez")), QString());
  TMemTable *s = m.GetLayer(Full("Settings", "LayerSettings"))->Sem();
  qint64 id = 0;
  ASSERT_TRUE(s->Find(s->ColID(QStringLiteral("Name")), ResultThemeOf(m.ModelType)->Name, id));
  const QString own = QStringLiteral("Visible=-1") + Sep + QStringLiteral("ColorField=Diameter") + Sep;
  s->Put(s->ColID(QStringLiteral("LayerName")), id, Full("Model", "Pipe"), 0);
  s->Put(s->ColID(QStringLiteral("SettingsText")), id, own, 0);
  TAlphaRender again;
  ASSERT_EQ(Load(again, Save(m)), QString());
  const TThemeRow row = ThemeRow(again);
  EXPECT_EQ(row.Rows, 1);
  EXPECT_EQ(row.Layers, Full("Model", "Pipe"));
  EXPECT_EQ(row.Settings, own);
}
