// The sewage kind's schema completion and the sewage template every new
// sewage model starts from.

#include "MapTestKit.h"

#include "TestData.h"

#include <QFile>

using namespace MapTest;

namespace {

// Loads small hand-written sewage models into a TAlphaRender and checks what loading adds or
// changes in their editors, links and columns. These cases start from the header made here, the
// water header with its second line set to Type=Sewage, and append blocks, each after an empty
// line. EditorFields then reads an editor's rows back for comparison. Where a change must happen
// once, the saved model is loaded into a second TAlphaRender and checked again. The template case
// reads a ready file instead.
QStringList SewageHeader() {
  QStringList lines = WaterHeader();
  lines[1] = QStringLiteral("Type=Sewage");
  return lines;
}

// Gives the Field column of one editor layer in row order, so comparing it with a list checks
// order and count as well as names. An absent layer gives one marker entry, which no expected list
// contains, so the comparison fails with a readable value.
QStringList EditorFields(TAlphaRender &M, const char *Name) {
  QStringList fields;
  VGLayer *l = M.GetLayer(Full("Edit", Name));
  if (!l)
    return {QStringLiteral("<missing>")};
  TMemTable *s = l->Sem();
  // Rows are counted by position but read by key, because ids need not start at 0: the old curve
  // editor below has rows 5 and 6.
  for (int i = 0; i < s->Count(); ++i)
    fields << s->Get(s->ColID(QStringLiteral("Field")), s->GetKey(i), -1);
  return fields;
}

class SewageSchema : public TModelFixture {};

} // namespace

TEST_F(SewageSchema, TheTemplateLoadsAndSavesBackUnchanged) {
  TAlphaRender m;
  ExpectTemplateRoundTrip(m, "Empty.vavIruzoz");
  // The enumerations speak the sewage engine's words.
  const std::pair<const char *, QStringList> words[] = {
      {"OutfallType", {"FREE", "NORMAL"}},
      {"Status", {"ON", "OFF"}},
      {"ShapeType", {"CIRCULAR", "FORCE_MAIN", "EGG", "RECT_CLOSED"}},
      {"Bool", {"NO", "YES"}},
      {"PatType", {"HOURLY", "DAILY", "MONTHLY", "WEEKEND"}},
      {"QHCurveType", {"PUMP1", "PUMP2", "PUMP3", "PUMP4"}},
      {"VolUnit", {"CFS", "GPM", "MGD", "CMS", "LPS", "MLD"}},
      {"FlowRout", {"STEADY", "KINWAVE", "DYNWAVE"}},
      {"InertDamp", {"NONE", "PARTIAL", "FULL"}}};
  for (const auto &[layer, names] : words) {
    TMemTable *s = m.GetLayer(Full("Settings", layer))->Sem();
    for (const QString &n : names) {
      qint64 id = 0;
      EXPECT_TRUE(s->Find(s->ColID(QStringLiteral("Name")), n, id)) << layer << " " << n.toStdString();
    }
  }
  TMemTable *flag = m.GetLayer(Full("Settings", "Bool"))->Sem();
  // The loop above only proves that both names exist somewhere; this ties NO to row 0, so swapped
  // rows would fail.
  EXPECT_EQ(flag->Get(flag->ColID(QStringLiteral("Name")), 0, -1), QStringLiteral("NO"));
  for (const char *overlay : {"New object", "Current object", "Selection"})
    EXPECT_NE(m.GetLayer(Full("Overlay", overlay)), nullptr) << overlay;
}

TEST_F(SewageSchema, OldCurveEditorBecomesThePumpCurveEditor) {
  QStringList lines = SewageHeader();
  // The old state: a pump curve table that names no editor, a pattern table that names the editor
  // Other, which these lines do not define, and a Curve editor holding only Name and Type.
  lines << QString() << Head(Full("Table", "QHCurve"), QStringLiteral("Кривые")) + QStringLiteral("\tName\tX\tY")
        << QString() << Head(Full("Table", "DPattern"), QStringLiteral("Графики"), {QStringLiteral("Edit=") + Full("Edit", "Other")}) + QStringLiteral("\tName\tData")
        << QString() << Head(Full("Edit", "Curve"), QStringLiteral("Старый")) + QStringLiteral("\tField\tHint")
        << QStringLiteral("5\tName\tсвоя") << QStringLiteral("6\tType\tтип");
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());
  // The old rows Name and Type now belong to the QHCurve editor, with no X or Y added, and Curve
  // is a new editor with Name, X and Y.
  EXPECT_EQ(EditorFields(m, "QHCurve"), (QStringList{QStringLiteral("Name"), QStringLiteral("Type")}));
  EXPECT_EQ(EditorFields(m, "Curve"), (QStringList{QStringLiteral("Name"), QStringLiteral("X"), QStringLiteral("Y")}));
  EXPECT_EQ(m.GetLayer(Full("Table", "QHCurve"))->Editor, Full("Edit", "QHCurve"));
  // TankCurve is not in the lines, so the load itself made it and linked it to the general editor.
  EXPECT_EQ(m.GetLayer(Full("Table", "TankCurve"))->Editor, Full("Edit", "Curve"));
  EXPECT_EQ(m.GetLayer(Full("Table", "DPattern"))->Editor, Full("Edit", "Pattern"));
  // The pattern editor made from its block gets its type row at once, so the next load adds nothing.
  const QStringList pattern{QStringLiteral("Name"), QStringLiteral("Data"), QStringLiteral("Type")};
  EXPECT_EQ(EditorFields(m, "Pattern"), pattern);
  TAlphaRender again;
  ASSERT_EQ(Load(again, Save(m)), QString());
  EXPECT_EQ(EditorFields(again, "Pattern"), pattern);
  // The split is made once: a second load keeps both editors as they are.
  EXPECT_EQ(EditorFields(again, "QHCurve"), (QStringList{QStringLiteral("Name"), QStringLiteral("Type")}));
  // Counting the rows after the second load catches any that were added twice.
  EXPECT_EQ(EditorFields(again, "Calibr").size(), 10);
  EXPECT_EQ(EditorFields(again, "Label"), (QStringList{QStringLiteral("Name"), QStringLiteral("Ref"), QStringLiteral("Field")}));
}

TEST_F(SewageSchema, WithoutAnOldCurveEditorThePumpCurvesGetOneOnce) {
  QStringList lines = SewageHeader();
  lines << QString()
        << Head(Full("Table", "QHCurve"), QStringLiteral("Кривые"), {QStringLiteral("Edit=") + Full("Edit", "Mine")}) +
               QStringLiteral("\tName\tX\tY");
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());
  // With no old editor to take over, the pump editor is built whole and has four fields, against
  // the two kept in the case above. The table's link to Mine is replaced too.
  const QStringList pump{QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("X"), QStringLiteral("Y")};
  const QStringList general{QStringLiteral("Name"), QStringLiteral("X"), QStringLiteral("Y")};
  EXPECT_EQ(m.GetLayer(Full("Table", "QHCurve"))->Editor, Full("Edit", "QHCurve"));
  EXPECT_EQ(EditorFields(m, "QHCurve"), pump);
  EXPECT_EQ(EditorFields(m, "Curve"), general);
  // The next load finds both editors and splits nothing again.
  TAlphaRender again;
  ASSERT_EQ(Load(again, Save(m)), QString());
  EXPECT_EQ(EditorFields(again, "QHCurve"), pump);
  EXPECT_EQ(EditorFields(again, "Curve"), general);
}

// An older model gets the fixed outfall: the type row once, the stage column
// and its editor row.
TEST_F(SewageSchema, AnOlderModelGetsTheFixedOutfall) {
  QStringList lines = SewageHeader();
  lines << QString() << Head(Full("Settings", "OutfallType"), QStringLiteral("Типы выпусков")) + QStringLiteral("\tName\tCapt")
        << QStringLiteral("0\tFREE\tсвободный") << QStringLiteral("1\tNORMAL\tнормальный") << QString()
        << Head(Full("Model", "Outfall"), QStringLiteral("Выпуски")) + QStringLiteral("\tName\tElevation") << QString()
        << Head(Full("Edit", "Outfall"), QStringLiteral("Редактор выпусков")) + QStringLiteral("\tField\tHint")
        << QStringLiteral("1\tName\tимя");
  TAlphaRender m;
  ASSERT_EQ(Load(m, lines), QString());
  // Counts the FIXED rows instead of just finding one, so a duplicate added by the second load
  // would show as 2.
  auto fixedRows = [](TAlphaRender &M) {
    TMemTable *types = M.GetLayer(Full("Settings", "OutfallType"))->Sem();
    return types->FindAll(types->ColID(QStringLiteral("Name")), QStringLiteral("FIXED"), nullptr);
  };
  EXPECT_EQ(fixedRows(m), 1);
  TMemTable *outfall = m.GetLayer(Full("Model", "Outfall"))->Sem();
  // ColID gives 0 for a column that is not there, so a number above 0 means Stage was added; the
  // next line needs that number.
  ASSERT_GT(outfall->ColID(QStringLiteral("Stage")), 0);
  EXPECT_EQ(outfall->GetType(outfall->ColID(QStringLiteral("Stage"))), QStringLiteral("F"));
  EXPECT_TRUE(EditorFields(m, "Outfall").contains(QStringLiteral("Stage")));
  TAlphaRender again;
  ASSERT_EQ(Load(again, Save(m)), QString());
  EXPECT_EQ(fixedRows(again), 1);
}
