// The registry of layer classes: which block a project's Type value stands
// for, and the layers the format folders make.

#include "geo/LayerKinds.h"
#include "geo/ColorLegend.h"
#include "geo/formats/shp/ShapefileLayer.h"

#include <gtest/gtest.h>

// A name the registry does not know counts as Vector, so "vglayerwms" lands there while
// "VGLayerWMS" is Kept.
TEST(LayerKinds, BlocksOfTheProjectTypeNames) {
  const struct {
    const char *Type;
    TLayerBlock Block;
  } cases[] = {
      {"VGLayer", TLayerBlock::Vector},     {"VGLayerSHP", TLayerBlock::Vector}, {"Unheard", TLayerBlock::Vector},
      {"vglayerwms", TLayerBlock::Vector}, // names compare exactly
      {"VGLayerWMS", TLayerBlock::Kept},    {"VGLayerWMTS", TLayerBlock::Kept},  {"VGTileLayer", TLayerBlock::Kept},
      {"VGLayerPic", TLayerBlock::Kept},    {"TVGColorLegend", TLayerBlock::Vector}, {"TVGDrawLegend", TLayerBlock::Vector},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LayerKinds().BlockOf(QLatin1String(c.Type)), c.Block) << c.Type;
}

// Create picks the class by the exact type name. The optional second argument is "name=caption",
// so the plain layer gets the caption after the equals sign.
TEST(LayerKinds, FactoriesMakeTheirClasses) {
  const std::unique_ptr<VGLayerBase> shp = LayerKinds().Create(QStringLiteral("VGLayerSHP"));
  ASSERT_NE(dynamic_cast<VGLayerSHP *>(shp.get()), nullptr);
  const std::unique_ptr<VGLayerBase> plain = LayerKinds().Create(QStringLiteral("VGLayer"), QStringLiteral("Model\x08Pipe=Трубы"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->ClassName(), QStringLiteral("VGLayer"));
  EXPECT_EQ(plain->Caption, QStringLiteral("Трубы"));
  for (const char *web : {"VGLayerWMS", "VGLayerWMTS"}) {
    const std::unique_ptr<VGLayerBase> layer = LayerKinds().Create(QLatin1String(web));
    ASSERT_NE(layer, nullptr) << web;
    EXPECT_EQ(layer->ClassName(), QLatin1String(web));
  }
  // An unknown type gives null here, with no fallback to a plain layer; callers have to test the
  // result.
  EXPECT_EQ(LayerKinds().Create(QStringLiteral("Unheard")), nullptr);
}

// Unlike Create, CreateForBlock answers unknown and even empty types with a plain VGLayer. The
// file formats give one too: "VGLayerSHP" makes a VGLayer here but a VGLayerSHP through Create.
// The two legend types keep their own classes.
TEST(LayerKinds, ProjectBlocksMakeTheirLayers) {
  const struct {
    const char *Type;
    const char *Class;
  } cases[] = {{"VGLayer", "VGLayer"},        {"VGLayerSHP", "VGLayer"}, {"VGLayerMIF", "VGLayer"},
               {"Unheard", "VGLayer"},        {"", "VGLayer"},           {"TVGColorLegend", "TVGColorLegend"},
               {"TVGDrawLegend", "TVGDrawLegend"}};
  for (const auto &c : cases) {
    const std::unique_ptr<VGLayer> l = LayerKinds().CreateForBlock(QLatin1String(c.Type), QStringLiteral("G\x08N=Cap"));
    ASSERT_NE(l, nullptr) << c.Type;
    EXPECT_EQ(l->ClassName(), QLatin1String(c.Class)) << c.Type;
    // The caption comes from the "name=caption" text whichever class was chosen.
    EXPECT_EQ(l->Caption, QStringLiteral("Cap")) << c.Type;
  }
}
