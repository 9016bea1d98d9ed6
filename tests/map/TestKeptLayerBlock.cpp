// Blocks of layer kinds kept as text: the names and captions they go by, which
// are those their layer classes give, and so the groups they land in.

#include "MapTestKit.h"

#include "map/KeptLayerBlock.h"

using namespace MapTest;

namespace {

struct TKeptCase {
  const char *Type;
  QStringList Lines;
  QString Name, Caption;
  const char *Group;
};

class KeptBlocks : public TModelFixture {};

} // namespace

TEST_F(KeptBlocks, GoByTheNamesOfTheirLayerClasses) {
  const QString type = QString(Item) + QStringLiteral("Type=");
  const TKeptCase cases[] = {
      // Web maps by caption, without the group their line 1 carries.
      {"VGLayerWMS", {Full("Satellite", "Схема OSM") + type + "VGLayerWMS", "URL=http://wms.example"},
       QStringLiteral("Схема OSM"), QStringLiteral("Схема OSM"), "Satellite"},
      // A tile server shows only the last part of a name that still holds a group.
      {"VGLayerWMTS", {Full("Satellite", "Model") + Sep + "Карта" + type + "VGLayerWMTS"},
       QStringLiteral("Model") + Sep + "Карта", QStringLiteral("Карта"), "Satellite"},
      // A tile folder by its path.
      {"VGTileLayer", {Full("Raster", "D:\\Листы\\") + type + "VGTileLayer", "Opacity=255"},
       QStringLiteral("D:\\Листы\\"), QStringLiteral("D:\\Листы\\"), "Raster"},
      // A picture by its file: it has no group in its name and lands in "Background".
      {"VGLayerPic", {Full("Raster", "plan.png") + "=План" + type + "VGLayerPic", "Filename=C:\\plan.png", "Opacity=1"},
       QStringLiteral("C:\\plan.png"), QStringLiteral("C:\\plan.png"), "Background"},
      // A picture block without its file line keeps the names of line 1.
      {"VGLayerPic", {Full("Raster", "plan.png") + "=План" + type + "VGLayerPic"}, Full("Raster", "plan.png"),
       QStringLiteral("План"), "Raster"},
      // A legend by its full name, with the caption after "=".
      {"TVGColorLegend", {Full("Legend", "CModel") + Sep + "Pipe=Легенда" + type + "TVGColorLegend"},
       Full("Legend", "CModel") + Sep + "Pipe", QStringLiteral("Легенда"), "Legend"},
  };
  for (const TKeptCase &c : cases) {
    SCOPED_TRACE(c.Lines.first().toStdString());
    TAlphaRender m;
    m.LoadGroups(StandardGroups());
    auto *kept = new VGKeptBlock(QString::fromLatin1(c.Type), c.Lines);
    ASSERT_TRUE(m.Add(kept));
    EXPECT_EQ(kept->Name, c.Name);
    EXPECT_EQ(kept->Caption, c.Caption);
    EXPECT_EQ(m.GetHierarhyLayer(m.GroupList().IndexOfName(QString::fromLatin1(c.Group)), 0), kept);
    EXPECT_EQ(kept->BlockLines(), c.Lines); // written back as read
  }
}
