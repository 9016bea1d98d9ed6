// The reference book below its widgets: names, the inspector's lines and
// editors, new entries, the group dialog and the chart.
#include "app/ReferenceBookCore.h"

#include "PropTreeKit.h"

#include "FailureText.h"

using namespace PropTreeTest;

namespace {

// Builds a table of two entries with a plain name, a grouped multi-line column and two key
// columns. The keys lead to different layers, so a list taken from the wrong one would show.
class GuideCore : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    zones = AddLayer(M, Full("Model", "Zone"), QStringLiteral("Зоны"), {QStringLiteral("Name")});
    kinds = AddLayer(M, Full("Table", "Kind"), QStringLiteral("Виды"), {QStringLiteral("Title")});
    z1 = zones->Sem()->Add(zones->Sem()->NextID());
    z2 = zones->Sem()->Add(zones->Sem()->NextID());
    zones->Sem()->Put(1, z1, QStringLiteral("Юг"), 0);
    // "Апрель" sorts before "Юг" but is added second, so a list in row order can be told from a
    // sorted one.
    zones->Sem()->Put(1, z2, QStringLiteral("Апрель"), 0);
    k1 = kinds->Sem()->Add(kinds->Sem()->NextID());
    kinds->Sem()->Put(1, k1, QStringLiteral("Жилой"), 0);
    const QString pk = QStringLiteral("\r\nType=C\r\nPKTable=");
    // Columns count from 1 in the order listed: Name 1, Data 2, Zone 3, Kind 4. The text after
    // \r\n sets a column's group or the table and field its key refers to.
    table = AddLayer(M, Full("Table", "Pattern"), QStringLiteral("Профили"),
                     {QStringLiteral("Name=Название"), QStringLiteral("Data=Множители\r\nGroup=Value"),
                      QStringLiteral("Zone=Зона") + pk + Full("Model", "Zone") + QStringLiteral("\r\nPKField=Name"),
                      QStringLiteral("Kind=Вид") + pk + Full("Table", "Kind") + QStringLiteral("\r\nPKField=Title")});
    e1 = table->Sem()->Add(table->Sem()->NextID());
    e2 = table->Sem()->Add(table->Sem()->NextID());
    T().Put(1, e1, QStringLiteral("Суточный"), 0);
    T().Put(2, e1, QStringLiteral("1\r\n0.5\r\n2"), 0);
    T().Put(3, e1, QString::number(z2), 0);
    T().Put(1, e2, QStringLiteral("Ночной"), 0);
    T().Put(2, e2, QStringLiteral("3"), 0);
    table->Sem()->SetCanUndo(true);
    // Clearing the history last leaves the undo steps of the test itself as the only ones.
    History->Clear();
  }
  TMemTable &T() { return *table->Sem(); }

  TAlphaRender M;
  VGLayer *zones = nullptr, *kinds = nullptr, *table = nullptr;
  qint64 z1 = 0, z2 = 0, k1 = 0, e1 = 0, e2 = 0;
};

TEST_F(GuideCore, NamesAndStartingEntry) {
  // Grid row 0 is the title, so two entries make three rows and e2 stands in row 2.
  TGuideCore g(&M, &T(), e2);
  EXPECT_EQ(g.GridRowCount(), 3);
  EXPECT_EQ(g.GridText(0), QStringLiteral("Название"));
  EXPECT_EQ(g.GridText(2), QStringLiteral("Ночной"));
  EXPECT_EQ(g.FirstGridRow(), 2);
  // An id that is not in the table still proposes row 1 but selects nothing; the lines appear
  // after SelectGridRow. A row past the end is refused and the selected entry stays.
  TGuideCore unknown(&M, &T(), 12345);
  EXPECT_EQ(unknown.FirstGridRow(), 1);
  EXPECT_EQ(unknown.LineCount(), 0); // nothing selected yet
  ASSERT_TRUE(unknown.SelectGridRow(1));
  EXPECT_EQ(unknown.ID, e1);
  EXPECT_FALSE(unknown.SelectGridRow(3));
  EXPECT_EQ(unknown.ID, e1);
  // Without "Name" the first column names the entries.
  TGuideCore kindsBook(&M, kinds->Sem(), k1);
  EXPECT_EQ(kindsBook.GridText(1), QStringLiteral("Жилой"));
}

TEST_F(GuideCore, EmptyTableAndNewEntry) {
  VGLayer *empty = AddLayer(M, Full("Table", "Curve"), QStringLiteral("Кривые"), {QStringLiteral("Name")});
  TGuideCore g(&M, empty->Sem(), 0);
  // An empty table keeps a second row for the placeholder, and the new entry takes that row over.
  EXPECT_EQ(g.GridRowCount(), 2);
  EXPECT_EQ(g.GridText(1), QStringLiteral("<<< Список пуст >>>"));
  EXPECT_EQ(g.FirstGridRow(), 0);
  EXPECT_EQ(g.LineCount(), 0);
  EXPECT_EQ(g.AddEntry(), 1);
  EXPECT_EQ(g.GridText(1), QStringLiteral("Новая запись"));
  ASSERT_TRUE(g.SelectGridRow(1));
  EXPECT_EQ(g.LineCount(), 1);
}

TEST_F(GuideCore, InspectorTextsAndEditors) {
  TGuideCore g(&M, &T(), e1);
  EXPECT_EQ(g.LineCount(), 4);
  EXPECT_EQ(g.LineText(1, 0), QStringLiteral("Множители"));
  EXPECT_EQ(g.LineText(1, 1), QStringLiteral("1..."));
  EXPECT_EQ(g.LineText(2, 1), QStringLiteral("Апрель"));
  // The Group in the column's description gives the button. The box is read-only because it shows
  // "1..." instead of the three stored lines.
  const TEditorChoice data = g.ChooseEditor(1);
  EXPECT_EQ(data.Kind, TEditorKind::Edit);
  EXPECT_TRUE(data.ReadOnly);
  EXPECT_EQ(data.Button, TButtonAction::Group);
  const TEditorChoice name = g.ChooseEditor(0);
  EXPECT_FALSE(name.ReadOnly);
  EXPECT_EQ(name.Button, TButtonAction::None);
  // Each key column lists its own layer, in row order.
  const TEditorChoice zone = g.ChooseEditor(2);
  EXPECT_EQ(zone.Items, (QStringList{"Юг", "Апрель"}));
  EXPECT_EQ(zone.Selected, 1);
  const TEditorChoice kind = g.ChooseEditor(3);
  EXPECT_EQ(kind.Items, QStringList{QStringLiteral("Жилой")});
  EXPECT_EQ(kind.Selected, -1);
  g.WriteList(3, 0);
  EXPECT_EQ(T().Get(4, e1, -1), QString::number(k1));
  g.WriteList(3, -1); // no entry: nothing
  EXPECT_EQ(T().Get(4, e1, -1), QString::number(k1));
  // An unchanged box still writes once; a read-only one does not.
  int changes = 0;
  // Counts the writes. The lambda refers to a local variable, so the callback is removed again
  // right after the two calls.
  T().OnChange = [&](TMemTable *, const QString &) { ++changes; };
  g.WriteEdit(0, false, QStringLiteral("Суточный"));
  g.WriteEdit(1, true, QStringLiteral("1..."));
  T().OnChange = nullptr;
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(T().Get(2, e1, -1), QStringLiteral("1\r\n0.5\r\n2"));
  // A key that is no whole number fails naming it.
  T().Put(3, e1, QStringLiteral("юг"), 0);
  EXPECT_EQ(FailureOf([&] { g.ChooseEditor(2); }),
            QStringLiteral("Значение ключа не является целым числом: \"юг\""));
  // The same text that makes ChooseEditor fail is simply shown by LineText, so painting a line
  // survives a bad key.
  EXPECT_EQ(g.LineText(2, 1), QStringLiteral("юг"));
  // A key whose row is gone shows as stored, as the property grid paints it.
  T().Put(3, e1, QStringLiteral("999"), 0);
  EXPECT_EQ(FailureOf([&] { EXPECT_EQ(g.LineText(2, 1), QStringLiteral("999")); }), QString());
}

TEST_F(GuideCore, GroupDialogWritesChangedColumnsInOneStep) {
  TGuideCore g(&M, &T(), e1);
  std::vector<TGroupColumn> seen;
  auto dialog = [&](std::vector<TGroupColumn> &Cols, bool) {
    seen = Cols;
    // Data is the one column in its group, so a single table column arrives, and the added line
    // becomes the fourth stored one.
    Cols[0].Data.append(QStringLiteral("4"));
    return true;
  };
  ASSERT_TRUE(g.EditGroup(1, dialog));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].Required);
  EXPECT_EQ(T().Get(2, e1, -1), QStringLiteral("1\r\n0.5\r\n2\r\n4"));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Изменение группы"));
  EXPECT_FALSE(g.EditGroup(1, [](std::vector<TGroupColumn> &, bool) { return false; }));
}

TEST_F(GuideCore, ChartPoints) {
  TGuideCore g(&M, &T(), e1);
  std::vector<QPointF> p;
  g.ChartPoints(p);
  EXPECT_EQ(p, (std::vector<QPointF>{{0, 1}, {1, 0.5}, {2, 2}}));
  T().Put(2, e1, QStringLiteral("1\r\nx\r\n2"), 0);
  EXPECT_FALSE(FailureOf([&] { g.ChartPoints(p); }).isEmpty());
  // The old points are dropped first and new ones are added one by one, so the failure at "x"
  // leaves the point before it.
  EXPECT_EQ(p, (std::vector<QPointF>{{0, 1}}));

  VGLayer *curves = AddLayer(M, Full("Table", "Curve"), QStringLiteral("Кривые"),
                             {QStringLiteral("Name"), QStringLiteral("X"), QStringLiteral("Y")});
  const qint64 c = curves->Sem()->Add(curves->Sem()->NextID());
  curves->Sem()->Put(2, c, QStringLiteral("0\r\n10"), 0);
  curves->Sem()->Put(3, c, QStringLiteral("5\r\n7.5"), 0);
  TGuideCore k(&M, curves->Sem(), c);
  k.ChartPoints(p);
  // With X and Y columns the lines are paired by number: 0 with 5, 10 with 7.5.
  EXPECT_EQ(p, (std::vector<QPointF>{{0, 5}, {10, 7.5}}));
  curves->Sem()->Put(3, c, QStringLiteral("5\r\n7.5\r\n9"), 0);
  // Y now has three lines and X two, so the third point asks for an X that does not exist.
  EXPECT_EQ(FailureOf([&] { k.ChartPoints(p); }), QStringLiteral("Выход за границы списка"));
}

} // namespace
