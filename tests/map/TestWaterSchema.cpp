// The water kind's schema completion, the device layer and the quality
// columns, and the water template every new water model starts from.

#include "MapTestKit.h"

#include "TestData.h"

#include <QFile>

using namespace MapTest;

namespace {

// Checks how loading completes a water model, using the template itself, hand-written old layers,
// and copies of the template that were retyped or cut down. Each case passes its lines through
// Load, where an empty answer means success, and then reads the resulting tables by column number
// and row id. ColID answers 0 for an absent column, and the first column after the id is number 1.
// Two cases build on the template's own text, so they also depend on how it writes its layer
// headers and rows.
class WaterSchema : public TModelFixture {};

} // namespace

TEST_F(WaterSchema, TheTemplateLoadsAndSavesBackUnchanged) {
  TAlphaRender m;
  ExpectTemplateRoundTrip(m, "Empty.darOdizo");
  EXPECT_GT(TAlphaRender::FileVersion(), quint64(0x000200150003000A));
  // The enumerations speak the engine's words.
  const std::pair<const char *, QStringList> words[] = {
      {"Status", {"Open", "Closed", "CV", "Active"}},
      {"VType", {"PRV", "PSV", "PBV", "FCV", "TCV", "GPV"}},
      {"VolUnit", {"CFS", "GPM", "MGD", "IMGD", "AFD", "LPS", "LPM", "MLD", "CMH", "CMD"}},
      {"Headloss", {"H-W", "D-W", "C-M"}}};
  for (const auto &[layer, names] : words) {
    TMemTable *s = m.GetLayer(Full("Settings", layer))->Sem();
    for (const QString &n : names) {
      qint64 id = 0;
      EXPECT_TRUE(s->Find(s->ColID(QStringLiteral("Name")), n, id)) << layer << " " << n.toStdString();
    }
  }
  for (const char *overlay : {"New object", "Current object", "Selection"})
    EXPECT_NE(m.GetLayer(Full("Overlay", overlay)), nullptr) << overlay;
}

TEST_F(WaterSchema, OldRowsAndColumnsAreBroughtUpToDate) {
  QStringList lines = WaterHeader();
  // Each block prepares something checked below: a Delta row whose parent 9 is not in its block, a
  // negative emitter exponent, one short and one custom headloss caption, a Name with a trailing
  // space, and SrcQual rows whose ids differ between the two editors, 57 and 5.
  lines << QString() << Head(Full("Model", "Calibr"), QStringLiteral("Калибровка")) + QStringLiteral("\tName")
        << QString() << Head(Full("Model", "Device"), QStringLiteral("Устройства")) + QStringLiteral("\tName")
        << QString() << Head(Full("Edit", "Device"), QStringLiteral("Редактор")) + QStringLiteral("\tField\tParent\tHint")
        << QStringLiteral("3\tDelta\t9") << QString()
        << Head(Full("Settings", "Bool"), QStringLiteral("Да/Нет")) + QStringLiteral("\tName\tCapt")
        << QStringLiteral("0\tNo\tНет") << QStringLiteral("1\tYes\tДа") << QString()
        << Head(Full("Model", "Option"), QStringLiteral("Параметры")) + QStringLiteral("\tEmitter Exponent")
        << QStringLiteral("1\t-0.5") << QString()
        << Head(Full("Model", "Pump"), QStringLiteral("Насосы")) + QStringLiteral("\tName\tCurve") << QString()
        << Head(Full("Settings", "Headloss"), QStringLiteral("Формулы")) + QStringLiteral("\tName\tCapt")
        << QStringLiteral("0\tH-W\tХ-В") << QStringLiteral("1\tD-W\tсвоя") << QString()
        << Head(Full("Edit", "Junction"), QStringLiteral("Редактор узлов")) + QStringLiteral("\tField\tHint\tDefault")
        << QStringLiteral("57\tSrcQual\tsrc") << QStringLiteral("58\tName \tимя") << QString()
        << Head(Full("Edit", "Tank"), QStringLiteral("Редактор баков")) + QStringLiteral("\tField\tHint")
        << QStringLiteral("5\tSrcQual") << QStringLiteral("6\tQualPat\tсвой");
  TAlphaRender m;
  // Switched on beforehand so that the check after the load means something: it fails if the load
  // turns the history off and leaves it so.
  History->SetEnabled(true);
  ASSERT_EQ(Load(m, lines), QString());
  EXPECT_TRUE(History->Enabled()); // given back after the completion

  TMemTable *option = m.GetLayer(Full("Model", "Option"))->Sem();
  // The old exponent -0.5 loses its sign in the same row. Overdemand is not in the block, so its
  // column is new and the existing row 1 must be filled with 1.
  EXPECT_EQ(option->Get(option->ColID(QStringLiteral("Emitter Exponent")), 1, -1), QStringLiteral("0.5"));
  EXPECT_EQ(option->Get(option->ColID(QStringLiteral("Overdemand")), 1, -1), QStringLiteral("1"));
  // Pressure-driven demand's options and a pump's constant power join older models.
  for (const char *col : {"Demand Model", "Minimum Pressure", "Required Pressure", "Pressure Exponent"})
    EXPECT_GT(option->ColID(QString::fromLatin1(col)), 0) << col;
  TMemTable *pump = m.GetLayer(Full("Model", "Pump"))->Sem();
  ASSERT_GT(pump->ColID(QStringLiteral("Power")), 0);
  EXPECT_EQ(pump->GetType(pump->ColID(QStringLiteral("Power"))), QStringLiteral("F"));

  TMemTable *headloss = m.GetLayer(Full("Settings", "Headloss"))->Sem();
  // Column 2 is Capt. The short caption of row 0 is replaced by the full name, while the custom
  // one of row 1 is kept, so completion must not overwrite every caption it finds.
  EXPECT_EQ(headloss->Get(2, 0, -1), QStringLiteral("Хазен-Вильямса"));
  EXPECT_EQ(headloss->Get(2, 1, -1), QStringLiteral("своя"));
  qint64 id = 0;
  // C-M was not in the block; it is looked up by name because the id of the added row is not what
  // matters here.
  ASSERT_TRUE(headloss->Find(1, QStringLiteral("C-M"), id));
  EXPECT_EQ(headloss->Get(2, id, -1), QStringLiteral("Шези-Манинга"));

  // Corrections go to the data manager through SetDev; a device layer
  // without Mult gets it on the three others only.
  TMemTable *device = m.GetLayer(Full("Model", "Device"))->Sem();
  // The block had only Name, and 0 means that Mult was not added to it.
  EXPECT_EQ(device->ColID(QStringLiteral("Mult")), 0);
  for (const char *col : {"Delta", "LimitMin", "LimitMax"})
    EXPECT_EQ(device->PutMethod(device->ColID(QString::fromLatin1(col))), QStringLiteral("SetDev")) << col;
  EXPECT_EQ(device->PutMethod(device->ColID(QStringLiteral("AbsDelta"))), QString());
  EXPECT_EQ(device->GetType(device->ColID(QStringLiteral("Time"))), QStringLiteral("D"));
  TMemTable *editDevice = m.GetLayer(Full("Edit", "Device"))->Sem();
  // Row 3 keeps the parent it came with, although no row 9 is in the block.
  EXPECT_EQ(editDevice->Get(editDevice->ColID(QStringLiteral("Parent")), 3, -1), QStringLiteral("9"));
  qint64 row = 0;
  // Column 1 is Field, the first in the block's header; the DeltaDev row is new.
  ASSERT_TRUE(editDevice->Find(1, QStringLiteral("DeltaDev"), row));
  EXPECT_EQ(m.GetLayer(Full("Model", "Device"))->OnErase, QStringLiteral("ReinitDevs"));

  // Quality rows hang under the source quality row, whatever its id.
  TMemTable *editJunction = m.GetLayer(Full("Edit", "Junction"))->Sem();
  const int parent = editJunction->ColID(QStringLiteral("Parent"));
  // Neither field is in the junction block, so both rows and the Parent column are added. Their
  // parent must be the id SrcQual has in this file, 57; the tank editor below expects 5 for the
  // same reason, so one fixed number could not pass both.
  for (const char *field : {"QualPat", "QualType"}) {
    ASSERT_TRUE(editJunction->Find(1, QString::fromLatin1(field), row)) << field;
    EXPECT_EQ(editJunction->Get(parent, row, -1), QStringLiteral("57")) << field;
  }
  // "Name " is trimmed late and then gets its default.
  EXPECT_EQ(editJunction->Get(1, 58, -1), QStringLiteral("Name"));
  EXPECT_EQ(editJunction->Get(3, 58, -1), QStringLiteral("J#"));
  TMemTable *editTank = m.GetLayer(Full("Edit", "Tank"))->Sem();
  EXPECT_EQ(editTank->Get(editTank->ColID(QStringLiteral("Parent")), 6, -1), QString()); // an existing row stays
  // Unlike QualPat in row 6, QualType was absent from the tank block, so it is added and gets its
  // parent, the SrcQual row 5.
  ASSERT_TRUE(editTank->Find(1, QStringLiteral("QualType"), row));
  EXPECT_EQ(editTank->Get(editTank->ColID(QStringLiteral("Parent")), row, -1), QStringLiteral("5"));
  ASSERT_TRUE(editTank->Find(1, QStringLiteral("MaxVol"), row));
  EXPECT_EQ(editTank->Get(editTank->ColID(QStringLiteral("EditMethod")), row, -1), QStringLiteral("EditTankVol"));

  // Layers the water kind needs are made from their blocks.
  for (const QString &name : {Full("Table", "QPattern"), Full("Settings", "SrcQType"), Full("Settings", "QType"),
                              Full("Table", "VPattern"), Full("Model", "DevGrid"), Full("Edit", "DevGrid")})
    EXPECT_NE(m.GetLayer(name), nullptr) << name.toStdString();
  TMemTable *srcType = m.GetLayer(Full("Settings", "SrcQType"))->Sem();
  // The row id is checked together with the name: FLOWPACED has to be row 3 of the layer made from
  // its block.
  EXPECT_EQ(srcType->Get(1, 3, -1), QStringLiteral("FLOWPACED"));
}

// A rule names its objects by reference; saved and opened again, the
// reference names the same tank, also in a file that typed the column as text.
TEST_F(WaterSchema, ARulesObjectsSurviveSavingAndOpeningAgain) {
  TAlphaRender m;
  ASSERT_EQ(Load(m, TemplateLines("Empty.darOdizo")), QString());
  VGLayer *tanks = m.GetLayer(Full("Model", "Tank"));
  VGLayer *rules = m.GetLayer(Full("Model", "Rule"));
  ASSERT_NE(tanks, nullptr);
  ASSERT_NE(rules, nullptr);
  TMemTable *r = rules->Sem();
  for (const char *col : {"If", "Then", "Else"})
    EXPECT_EQ(r->GetType(r->ColID(QLatin1String(col))), QStringLiteral("OBJ")) << col;
  // The rule layer names its editor (opened from the layer tree) and takes new rules.
  TMemTable *restrict = m.GetLayer(Full("Settings", "LayerRestrict"))->Sem();
  qint64 row = -1;
  ASSERT_TRUE(restrict->Find(restrict->ColID("Layer"), Full("Model", "Rule"), row));
  EXPECT_EQ(restrict->Get(restrict->ColID("EditMethod"), row, -1), QStringLiteral("EditRuleMethod"));
  EXPECT_EQ(restrict->Get(restrict->ColID("NoAdd"), row, -1), QStringLiteral("0"));
  // The id NewGeom answers is also the tank's row in the layer's table, where the name is put
  // next.
  const qint64 tank = tanks->NewGeom(TGeometry(TFPoint{1, 2}));
  tanks->Sem()->Put(tanks->Sem()->ColID("Name"), tank, QStringLiteral("Бак 1"), 0);
  const qint64 rule = r->Add(r->NextID());
  // The clause stores an encoded reference made of the layer and the object's id, not the tank's
  // name, so reading the name back later proves that the reference still leads to the same tank.
  r->Put(r->ColID("If"), rule, TAlphaRender::EncodeObj(tanks, tank), 0);
  r->Put(r->ColID("Then"), rule, QStringLiteral("0"), 0); // an action without its link yet
  const QStringList saved = Save(m);

  TAlphaRender again;
  ASSERT_EQ(Load(again, saved), QString());
  // Load can succeed and still leave warnings, so they are searched separately for the Russian
  // stem of "reference", in either case.
  EXPECT_TRUE(again.Warnings().Lines().filter(QStringLiteral("ссылк"), Qt::CaseInsensitive).isEmpty())
      << again.Warnings().Lines().join('\n').toStdString();
  TMemTable *r2 = again.GetLayer(Full("Model", "Rule"))->Sem();
  // The rule is read by the id it had before saving, so row ids must survive the round trip too.
  const QString ref = r2->Get(r2->ColID("If"), rule, -1);
  EXPECT_EQ(again.DecodeObjName(ref), QStringLiteral("Бак 1"));
  EXPECT_EQ(r2->Get(r2->ColID("Then"), rule, -1), QStringLiteral("0"));

  // The same file with the clause columns typed as text, as older ones were.
  QStringList old = saved;
  // Column types stand in the layer's header line, so only the line that starts with the rule
  // layer's name is changed, once for each clause column.
  for (QString &line : old)
    if (line.startsWith(Full("Model", "Rule") + QLatin1Char('=')))
      for (const char *col : {"If", "Then", "Else"})
        line.replace(QStringLiteral("\t%1=%1%2Type=OBJ").arg(QLatin1String(col), Item),
                     QStringLiteral("\t%1=%1%2Type=C").arg(QLatin1String(col), Item));
  // If the header were written differently, the replacement would match nothing and the rest would
  // merely repeat the case above.
  ASSERT_NE(old, saved);
  TAlphaRender older;
  ASSERT_EQ(Load(older, old), QString());
  TMemTable *r3 = older.GetLayer(Full("Model", "Rule"))->Sem();
  // Loading turns the text column back into OBJ, and the reference stored in it still decodes to
  // the tank.
  EXPECT_EQ(r3->GetType(r3->ColID("If")), QStringLiteral("OBJ"));
  EXPECT_EQ(older.DecodeObjName(r3->Get(r3->ColID("If"), rule, -1)), QStringLiteral("Бак 1"));
}

// An older project without the restriction row that opens a rule in the
// rules editor gains it when opened, also when it has no restrictions layer.
TEST_F(WaterSchema, OlderProjectsGainTheRulesEditor) {
  const QString rule = Full("Model", "Rule");
  const QStringList full = TemplateLines("Empty.darOdizo");
  QStringList noRow = full, noLayer;
  // The row is recognised by its id 1 followed by the rule layer's name; the size check after it
  // makes sure that exactly one line went.
  noRow.removeIf([&](const QString &L) { return L.startsWith(QStringLiteral("1\t") + rule + QLatin1Char('\t')); });
  ASSERT_EQ(noRow.size(), full.size() - 1);
  bool inRestrictions = false;
  for (const QString &line : full) {
    if (line.startsWith(Full("Settings", "LayerRestrict") + QLatin1Char('=')))
      inRestrictions = true;
    // Skips the whole restrictions block, from its header to the next empty line. That empty line
    // clears the flag but is skipped as well, so it goes with the block.
    if (inRestrictions) {
      inRestrictions = !line.isEmpty();
      continue;
    }
    noLayer << line;
  }
  // noRow is one line shorter than the template, so this holds only if at least two lines were
  // cut, which shows that the block's header was found.
  ASSERT_LT(noLayer.size(), noRow.size());
  for (const QStringList &lines : {noRow, noLayer}) {
    TAlphaRender m;
    ASSERT_EQ(Load(m, lines), QString());
    VGLayer *restrictions = m.GetLayer(Full("Settings", "LayerRestrict"));
    // For noLayer the layer itself has to come from the load, not just its row.
    ASSERT_NE(restrictions, nullptr);
    TMemTable *sem = restrictions->Sem();
    qint64 id = 0;
    ASSERT_TRUE(sem->Find(sem->ColID(QStringLiteral("Layer")), rule, id));
    EXPECT_EQ(sem->Get(sem->ColID(QStringLiteral("EditMethod")), id, -1), QStringLiteral("EditRuleMethod"));
  }
}
