// The unit shown beside each value: chosen by the model's kind, flow units,
// head-loss formula and quality kind, and per object where it changes from
// row to row.

#include "app/ColumnUnits.h"
#include "app/SemViewCore.h"

#include "../inp/InpTestKit.h"

#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <gtest/gtest.h>

namespace {

TModelUnits Units(TModelKind Kind, const char *Flow, const char *Headloss = "", const char *Quality = "",
                  const char *Power = "") {
  return {Kind, FlowUnitsOf(QString::fromLatin1(Flow)), QString::fromLatin1(Headloss), QString::fromLatin1(Quality),
          QString::fromUtf8(Power)};
}

// Sets a cell of the object ID by column name.
void Put(VGLayer *L, qint64 ID, const char *Col, const QString &Value) {
  const int c = L->Sem()->ColID(QString::fromLatin1(Col));
  ASSERT_GT(c, 0) << Col;
  L->Sem()->Put(c, ID, Value, 0);
}

int ColOf(VGLayer *L, const char *Col) { return L->Sem()->ColID(QString::fromLatin1(Col)); }

} // namespace

TEST(ColumnUnits, EachColumnTakesTheUnitOfItsModelsFlowUnits) {
  using K = TModelKind;
  const struct {
    TModelUnits U;
    const char *Layer, *Col, *Unit;
  } cases[] = {
      // Water: feet, inches and psi with the US flow units, metres and millimetres else.
      {Units(K::Water, "GPM"), "Junction", "Elevation", "фут"},
      {Units(K::Water, "LPS"), "Junction", "Elevation", "м"},
      {Units(K::Water, "GPM"), "Junction", "ResPress", "psi"},
      {Units(K::Water, "CMH"), "Junction", "ResPress", "м"},
      {Units(K::Water, "MGD"), "Junction", "Demand", "млн.галлон/сут"},
      {Units(K::Water, "LPS"), "Junction", "ResInflow", "л/с"},
      {Units(K::Water, "CFS"), "Pipe", "Diameter", "дюйм"},
      {Units(K::Water, "LPM"), "Pipe", "Diameter", "мм"},
      {Units(K::Water, "CFS"), "Tank", "Diameter", "фут"}, // a tank's diameter is a length
      {Units(K::Water, "AFD"), "Tank", "MaxVol", "куб.фут"},
      {Units(K::Water, "CMD"), "Pipe", "ResFlow", "м3/сут"},
      {Units(K::Water, "GPM"), "Pipe", "ResSpeed", "фут/с"},
      {Units(K::Water, "LPS"), "Pipe", "ResHLoss", "м/км"},
      {Units(K::Water, "GPM"), "Pump", "Power", "л.с."},
      {Units(K::Water, "GPM"), "Pump", "ResPower", "кВт"},
      {Units(K::Water, "LPS"), "Pump", "ResEffic", "%"},
      {Units(K::Water, "LPS", "D-W"), "Pipe", "Roughness", "мм"},
      {Units(K::Water, "GPM", "D-W"), "Pipe", "Roughness", "0.001 фут"},
      {Units(K::Water, "GPM", "H-W"), "Pipe", "Roughness", ""}, // a coefficient
      {Units(K::Water, "LPS", "", "Age"), "Junction", "ResQual", "ч"},
      {Units(K::Water, "LPS", "", "Chemical"), "Pipe", "ResQual", "мг/л"},
      {Units(K::Water, "LPS"), "Junction", "ResQual", ""}, // no quality run chosen
      {Units(K::Water, "LPS"), "Valve", "Setting", ""},    // by the valve's type
      {Units(K::Water, "LPS"), "Junction", "Name", ""},
      {Units(K::Water, "LPS"), "Pump", "Head", ""},        // the name of a curve
      // Heat: temperatures, the model's power unit, the water engine's lengths.
      {Units(K::Heat, "CMH", "", "", "МДж/ч"), "Junction", "HeatReq", "МДж/ч"},
      {Units(K::Heat, "CMH"), "Reservoir", "MaxPower", "кВт"},
      {Units(K::Heat, "CMH"), "Pipe", "RStartTemp", "°C"},
      {Units(K::Heat, "CMH"), "Pipe", "RDiameter", "мм"},
      {Units(K::Heat, "CMH"), "Junction", "ResPress", "м"}, // a head above the ground here
      // Sewage: feet with CFS, GPM and MGD, metres with CMS, LPS and MLD.
      {Units(K::Sewage, "CFS"), "Junction", "MaxDepth", "фут"},
      {Units(K::Sewage, "CMS"), "Junction", "MaxDepth", "м"},
      {Units(K::Sewage, "CMS"), "Pipe", "ResFlow", "м3/с"},
      {Units(K::Sewage, "MGD"), "Pipe", "ResVelocity", "фут/с"},
      {Units(K::Sewage, "LPS"), "Pipe", "Slope", "‰"},
      {Units(K::Sewage, "LPS"), "Junction", "Aponded", "м2"},
      {Units(K::Sewage, "LPS"), "Pipe", "ResCapacity", ""}, // a share of the section
      // The same column name in another kind of model.
      {Units(K::Water, "LPS"), "Pipe", "Slope", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ColumnUnit(c.U, QString::fromLatin1(c.Layer), QString::fromLatin1(c.Col)), QString::fromUtf8(c.Unit))
        << c.Layer << ' ' << c.Col << ' ' << c.U.Flow.Name.toStdString();
}

TEST(ColumnUnits, ACaptionGetsItsUnitOnce) {
  const struct {
    const char *Caption, *Unit, *Shown;
  } cases[] = {
      {"Отметка", "м", "Отметка, м"},
      {"Подъем", "м", "Подъем, м"},                       // ends in the letter, not in the unit
      {"Отн.ошибка %", "%", "Отн.ошибка %"},
      {"Полупериод остывания, ч", "°C", "Полупериод остывания, ч"},
      {"Давление подачи, м", "м", "Давление подачи, м"},
      {"Название", "", "Название"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CaptionWithUnit(QString::fromUtf8(c.Caption), QString::fromUtf8(c.Unit)), QString::fromUtf8(c.Shown))
        << c.Caption;
}

// A model made from the water template: the options choose the units, a
// valve's setting follows its type and a device its measured field.
TEST(ColumnUnits, TheModelsOptionsAndTheObjectChooseTheUnit) {
  TAlphaRender m;
  ASSERT_NO_FATAL_FAILURE(InpTest::NewWaterModel(m));
  const QChar sep(0x08);
  VGLayer *opt = m.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Option"));
  VGLayer *junc = m.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Junction"));
  VGLayer *pipe = m.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Pipe"));
  VGLayer *valve = m.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Valve"));
  VGLayer *dev = m.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Device"));
  ASSERT_TRUE(opt && junc && pipe && valve && dev);
  const qint64 o = opt->Sem()->GetKey(0);
  // The template counts in CMH: metres.
  EXPECT_EQ(LayerColumnCaption(m, junc, ColOf(junc, "Elevation")), QStringLiteral("Отметка, м"));
  EXPECT_EQ(LayerColumnCaption(m, pipe, ColOf(pipe, "ResFlow")), QStringLiteral("Расчетный расход, м3/ч"));
  Put(opt, o, "VolUnit", QStringLiteral("1")); // GPM
  Put(opt, o, "Headloss", QStringLiteral("1")); // D-W
  EXPECT_EQ(LayerColumnCaption(m, junc, ColOf(junc, "ResPress")), QStringLiteral("Расчетное давление, psi"));
  EXPECT_EQ(LayerColumnCaption(m, pipe, ColOf(pipe, "Diameter")), QStringLiteral("Диаметр, дюйм"));
  EXPECT_EQ(LayerColumnUnit(m, pipe, ColOf(pipe, "Roughness")), QStringLiteral("0.001 фут"));
  EXPECT_EQ(LayerColumnCaption(m, junc, ColOf(junc, "Name")), QStringLiteral("Название"));
  // The attribute table's headings say the same.
  TSemViewCore table;
  table.Init(junc, false, &m);
  table.ShowAll();
  QStringList headings;
  for (int g = 1; g < table.GridColCount(); ++g)
    headings << table.HeaderText(g);
  EXPECT_TRUE(headings.contains(QStringLiteral("Отметка, фут"))) << headings.join(" | ").toStdString();
  EXPECT_TRUE(headings.contains(QStringLiteral("Потребление, галлон/мин"))) << headings.join(" | ").toStdString();

  // A valve's setting: pressure, flow or a coefficient by its type (ids of Settings:VType).
  const qint64 v = valve->NewGeom(TGeometry(TFPoint{0, 0}));
  const struct {
    const char *Type, *Unit;
  } valves[] = {{"0", "psi"}, {"3", "галлон/мин"}, {"4", ""}, {"", ""}};
  for (const auto &c : valves) {
    Put(valve, v, "Type", QString::fromLatin1(c.Type));
    EXPECT_EQ(LayerColumnUnit(m, valve, ColOf(valve, "Setting"), v), QString::fromUtf8(c.Unit)) << c.Type;
  }
  EXPECT_EQ(LayerColumnUnit(m, valve, ColOf(valve, "Setting")), QString()); // the column as a whole

  // A device measures in the unit of the field it refers to.
  const qint64 j = junc->NewGeom(TGeometry(TFPoint{0, 0}));
  const qint64 d = dev->NewGeom(TGeometry(TFPoint{0, 0}));
  Put(dev, d, "Ref", TAlphaRender::EncodeObj(junc, j));
  Put(dev, d, "Field", QStringLiteral("ResPress"));
  EXPECT_EQ(LayerColumnCaption(m, dev, ColOf(dev, "DevValue"), d), QStringLiteral("Значение, psi"));
  Put(dev, d, "Field", QStringLiteral("Demand"));
  EXPECT_EQ(LayerColumnUnit(m, dev, ColOf(dev, "LimitMax"), d), QStringLiteral("галлон/мин"));
  EXPECT_EQ(LayerColumnUnit(m, dev, ColOf(dev, "Mult"), d), QString()); // a factor
  Put(dev, d, "Ref", QString());
  EXPECT_EQ(LayerColumnUnit(m, dev, ColOf(dev, "DevValue"), d), QString());
}

TEST(ColumnUnits, ASewageModelCountsInItsEnginesUnits) {
  TAlphaRender m;
  ASSERT_NO_FATAL_FAILURE(InpTest::NewSewageModel(m));
  const QChar sep(0x08);
  VGLayer *opt = m.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Option"));
  VGLayer *pipe = m.GetLayer(QStringLiteral("Model") + sep + QStringLiteral("Pipe"));
  ASSERT_TRUE(opt && pipe);
  Put(opt, opt->Sem()->GetKey(0), "VolUnit", QStringLiteral("3")); // CMS
  EXPECT_EQ(LayerColumnCaption(m, pipe, ColOf(pipe, "ResFlow")), QStringLiteral("Расчетный расход, м3/с"));
  EXPECT_EQ(LayerColumnCaption(m, pipe, ColOf(pipe, "InOffset")), QStringLiteral("Смещение начала, м"));
  Put(opt, opt->Sem()->GetKey(0), "VolUnit", QStringLiteral("0")); // CFS
  EXPECT_EQ(LayerColumnCaption(m, pipe, ColOf(pipe, "ResVelocity")), QStringLiteral("Скорость потока, фут/с"));
}
