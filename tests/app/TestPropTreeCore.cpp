// The property tree below its widgets: lines from the structure table, cell
// texts, tooltips, colours, the choice of editor and the writes.
#include "app/PropTreeCore.h"

#include "PropTreeKit.h"

#include "app/PublishedMethods.h"
#include "core/TreeModel.h"
#include "core/Prompt.h"

#include "FailureText.h"

using namespace PropTreeTest;

namespace {

// Every test drives Core through Show: Attach binds the structure, the layer and the object
// current at that moment, then LayOut fills Root. Core stays with that object, so a test that
// makes another one current must call Show again to see its values.
class PropTreeCore : public TPropTreeFixture {
protected:
  void SetUp() override {
    TPropTreeFixture::SetUp();
    SetPrompt(&Recorder);
  }
  void TearDown() override {
    // Recorder is a member of this fixture, so the global prompt must let go of it before the
    // fixture is destroyed.
    SetPrompt(nullptr);
    TPropTreeFixture::TearDown();
  }
  // Shows the current object of nodes through the structure table (or none).
  QString Show(TMemTable *Struct) {
    const QString caption = Core.Attach(Struct, nodes, &M, nullptr, &Root);
    Core.LayOut(&Root);
    return caption;
  }
  // Node and position of structure row Row.
  std::pair<TSubTree *, int> At(int Row) {
    TSubTree *node = nullptr;
    const int pos = Root.Find(Row, 0, node);
    if (pos >= 0)
      return {node, pos};
    // If Find has no match, the children are searched by their data, which is the structure row.
    // This goes one level down; a row nested deeper would end as {nullptr, -1}.
    for (int i = 0; i < Root.Count(); ++i)
      if (TSubTree *s = Root.GeTSubTree(i))
        for (int k = 0; k < s->Count(); ++k)
          if (s->GetData(k) == Row)
            return {s, k};
    return {nullptr, -1};
  }
  // Callers name a structure row and need not know whether it lies in Root or in a child node.
  // Column 0 is the caption, the values start at 1.
  QString Text(int Row, int Col) {
    auto [n, p] = At(Row);
    return Core.CellText(n, p, Col);
  }

  TNullPrompt Recorder;
  TPropTreeCore Core;
  TSubTree Root;
};

TEST_F(PropTreeCore, WithoutStructureEveryColumnOnSilver) {
  Main.Install(Core);
  nodes->Sem()->SetMask(a, TTag::kMaskSelected);
  EXPECT_EQ(Show(nullptr), QStringLiteral(" Слой: Узлы, ID: %1, 1/2").arg(a));
  // Later selections do not change the caption line: it is made once.
  const int cols = nodes->Sem()->ColCnt(false);
  ASSERT_EQ(Root.Count(), cols);
  EXPECT_EQ(Core.CellText(&Root, cols - 1, 0), QStringLiteral("Скрытый"));
  EXPECT_EQ(Core.CellText(&Root, 0, 1), QStringLiteral("У-1"));
  // Without a structure the stored text comes back whole, line break included; a structure line
  // cuts such a text to "первая...".
  EXPECT_EQ(Core.CellText(&Root, 14, 1), QStringLiteral("первая\r\nвторая"));
  EXPECT_EQ(Core.CellText(nullptr, 0, 1), QStringLiteral("Значение"));
  EXPECT_EQ(Core.ColCnt(nullptr, 0), 1);
  TBgr c = 0;
  // The active flag is on, yet the line stays plain silver: the darker step for the active line
  // belongs to structure lines.
  ASSERT_TRUE(Core.RowColour(3, &Root, 2, true, 1, c));
  EXPECT_EQ(c, kSilver);
  EXPECT_EQ(Core.Hint(&Root, 0), QString());
}

TEST_F(PropTreeCore, StructureLinesTextsAndTooltips) {
  Main.Install(Core);
  // The first argument is the row's id, which Parent refers to; lines are addressed by the row's
  // index, so id 10 is index 0. The blanks around Name do not stop the value from being found, but
  // KeyName returns them untrimmed.
  Row(10, {"Field= Name ", "Hint=Имя узла"});
  Row(20, {"Hint=Раздел"});
  Row(30, {"Field=Elev", "Field2=Calc", "Parent=20", "Hint=Высота"});
  Row(40, {"Field=Nope", "Parent=20", "Hint=Нет столбца"});
  Row(50, {"Field=Notes"});
  Row(60, {"Field=Start"});
  Row(70, {"Field=Ref"});
  Show(edit->Sem());
  ASSERT_EQ(Root.Count(), 5);
  ASSERT_NE(Root.GeTSubTree(1), nullptr);
  EXPECT_EQ(Root.GeTSubTree(1)->Count(), 2);
  // GetData gives the structure index, not the id: ids 10, 20, 30 and 40 are indices 0 to 3, so
  // the heading's second child holds 3.
  EXPECT_EQ(Root.GeTSubTree(1)->GetData(1), 3);

  struct TCase {
    int Row;
    QString Caption, Value, Hint;
    int Cols;
  };
  const TCase cases[] = {
      {0, "Имя", "У-1", "Имя узла", 1},
      {1, "Раздел", "", "", 1},                       // heading: no tooltip
      {2, "Отметка", "12.5", "Высота", 2},
      {3, "Нет столбца", "", "Нет столбца", 1},       // names no column: tooltip kept
      {4, "Заметки", "первая...", "", 1},
      {5, "Начало", "09.12.2025 12:00", "", 1},
      {6, "Объект", "Колодец 7", "", 1},
  };
  for (const TCase &t : cases) {
    SCOPED_TRACE(t.Row);
    auto [n, p] = At(t.Row);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Core.CellText(n, p, 0), t.Caption);
    EXPECT_EQ(Core.CellText(n, p, 1), t.Value);
    EXPECT_EQ(Core.Hint(n, p), t.Hint);
    EXPECT_EQ(Core.ColCnt(n, p), t.Cols);
  }
  EXPECT_EQ(Text(2, 2), QStringLiteral("%1").arg(a * 10));
  // The header names the value columns by the structure's first captions.
  EXPECT_EQ(Core.CellText(nullptr, 0, 0), QStringLiteral("Колонка"));
  EXPECT_EQ(Core.CellText(nullptr, 0, 1), QStringLiteral("Поле"));
  EXPECT_EQ(Core.CellText(nullptr, 0, 2), QStringLiteral("Поле 2"));
  // The header counts 2 because the structure has a Field2 column at all; a line whose own Field2
  // is empty still counts 1.
  EXPECT_EQ(Core.ColCnt(nullptr, 0), 2);
  EXPECT_EQ(Core.KeyName(0), QStringLiteral(" Name "));
  EXPECT_EQ(FailureOf([&] { Core.KeyName(-1); }), QStringLiteral("Выход за перделы"));
  EXPECT_EQ(FailureOf([&] { Core.KeyName(7); }), QStringLiteral("Выход за перделы"));

  // Without the text callback every structure line shows "???".
  Core.OnGetText = nullptr;
  EXPECT_EQ(Text(0, 1), QStringLiteral("???"));
  EXPECT_EQ(Text(1, 0), QStringLiteral("???"));
}

TEST_F(PropTreeCore, WithoutField2ColumnOneValueColumn) {
  Main.Install(Core);
  VGLayer *plain = AddLayer(M, Full("Edit", "Plain"), QStringLiteral("Простой"), {QStringLiteral("Field")});
  plain->Sem()->Put(1, plain->Sem()->Add(1), QStringLiteral("Name"), 0);
  Show(plain->Sem());
  EXPECT_EQ(Core.ColCnt(nullptr, 0), 1);
  EXPECT_EQ(Core.ColCnt(&Root, 0), 1);
  EXPECT_EQ(Core.CellText(nullptr, 0, 1), QStringLiteral("Значение"));
}

// LayOut takes the rows in order and needs a parent laid out before its children. Row 5 is placed,
// then row 10 asks for 20, which has no node yet, and the failure leaves Root with the one line it
// had.
TEST_F(PropTreeCore, ChildBeforeParentStopsLayoutKeepingEarlierLines) {
  Main.Install(Core);
  Row(5, {"Field=Name"});
  Row(10, {"Field=Elev", "Parent=20"});
  Row(20, {"Hint=Раздел"});
  Core.Attach(edit->Sem(), nodes, &M, nullptr, &Root);
  EXPECT_EQ(FailureOf([&] { Core.LayOut(&Root); }), QStringLiteral("Выход за границы списка"));
  EXPECT_EQ(Root.Count(), 1);
  // A parent that is no row at all fails the same way.
  edit->Sem()->Put(edit->Sem()->ColID(QStringLiteral("Parent")), 10, QStringLiteral("99"), 0);
  Core.Attach(edit->Sem(), nodes, &M, nullptr, &Root);
  EXPECT_EQ(FailureOf([&] { Core.LayOut(&Root); }), QStringLiteral("Выход за границы списка"));
}

// The colour is white less a step per channel, and the steps add up: 0x0F for the active line,
// 0x05 for one level down, 0x10 when the field in the active column is calculated. The active
// child line gives FF - 0F - 05 = EB, and with its calculated second column chosen EB - 10 = DB.
TEST_F(PropTreeCore, RowColoursByActivityLevelAndCalculatedColumn) {
  Main.Install(Core);
  Row(10, {"Field=Name"});
  Row(20, {"Field=Elev", "Field2=Calc", "Parent=10"});
  Row(30, {"Field=Calc"});
  Show(edit->Sem());
  TSubTree *child = Root.GeTSubTree(0);
  ASSERT_NE(child, nullptr);
  struct TCase {
    int Line;
    const TSubTree *Node;
    int Pos;
    bool Active;
    int ActiveCol;
    TBgr Colour;
  };
  const TCase cases[] = {
      {-1, nullptr, 0, false, 1, 0xFFFFFF}, // outside the lines: the background
      {0, nullptr, 0, false, 1, kSilver},   // the header
      {1, &Root, 0, false, 1, 0xFFFFFF},
      {1, &Root, 0, true, 1, 0xF0F0F0},
      {2, child, 0, false, 1, 0xFAFAFA},
      {2, child, 0, true, 1, 0xEBEBEB},
      {2, child, 0, true, 2, 0xDBDBDB}, // its Field2 is calculated
      {3, &Root, 1, false, 1, 0xEFEFEF},
  };
  for (const TCase &t : cases) {
    TBgr c = 0;
    ASSERT_TRUE(Core.RowColour(t.Line, t.Node, t.Pos, t.Active, t.ActiveCol, c));
    EXPECT_EQ(c, t.Colour) << t.Line << " " << t.Active << " " << t.ActiveCol;
  }
  // Root keeps its lines after this, but the core has no layer to read: RowColour returns false
  // and the cell text is empty.
  Core.ForgetLayer();
  TBgr c = 0;
  EXPECT_FALSE(Core.RowColour(1, &Root, 0, false, 1, c));
  EXPECT_EQ(Core.CellText(&Root, 0, 1), QString());
}

// The name in EditMethod is looked up when the method is run, so an editor registered after Show
// is still found. An unknown name gives a message and false, and nothing is written.
TEST_F(PropTreeCore, EditMethodsOnlyFromTheRegistry) {
  Main.Install(Core);
  Row(10, {"Field=Calc", "EditMethod=NoSuchMethod"});
  Row(20, {"Field=Elev", "EditMethod=TestEditor"});
  Show(edit->Sem());
  EXPECT_FALSE(Core.RunMethod(0));
  EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("Метод не найден: NoSuchMethod")});
  EXPECT_TRUE(Main.Writes.isEmpty());
  VGLayer *called = nullptr;
  // The lambda refers to the local variable called, so it must be unregistered before the test
  // returns. The check in between is an EXPECT, which does not leave the test early.
  EditorMethods().Register(QStringLiteral("TestEditor"), [&](VGLayer *L) {
    called = L;
    return true;
  });
  EXPECT_TRUE(Core.RunMethod(1));
  EditorMethods().Unregister(QStringLiteral("TestEditor"));
  EXPECT_EQ(called, nodes);
}

// ---------------- editors ----------------

TEST_F(PropTreeCore, EditorChoicePerRow) {
  Main.Install(Core);
  // rows and cases run in parallel, so a new row needs its entry at the same place in both. No row
  // has a Parent, which makes the index also the position in Root that the later calls use as a
  // fixed number.
  const QStringList rows = {
      "Field=Calc",                                  // 0 calculated: none
      "Field=Calc|EditMethod=X",                     // 1 method
      "Field=Ref",                                   // 2 object reference
      "Field=Start",                                 // 3 moment
      "Field=Day|Required=1",                        // 4 date
      "Field=File",                                  // 5 file
      "Field=Notes",                                 // 6 several lines
      "Field=Zone",                                  // 7 key into a layer without geometry
      "Field=Well",                                  // 8 key into a layer with geometry
      "Field=Lost",                                  // 9 key into a missing layer
      "Field=Name|Group=1",                          // 10 grouped
      "Field=Name|Group=0",                          // 11 group "0" is none
      "Field=Pattern",                               // 12 key into a reference table
      "Field=Nope",                                  // 13 no column
  };
  for (int i = 0; i < rows.size(); ++i) {
    QStringList cells = rows[i].split(QLatin1Char('|'));
    Row(100 + i, cells);
  }
  Set(a, QStringLiteral("Well"), QString::number(well));
  Show(edit->Sem());
  struct TCase {
    TEditorKind Kind;
    bool ReadOnly;
    TButtonAction Button;
    QString Text, Mask;
  };
  const QString momentMask = QStringLiteral("00.00.9999 99:99;_");
  // An edit method turns a calculated column from no editor into a read-only box with a button.
  // Read-only boxes show something other than text to be typed: a reference shows the object's
  // name, and Notes shows "первая...", which would replace the whole text if it were written back.
  // A key whose layer is missing stays a writable box.
  const TCase cases[] = {
      {TEditorKind::None, false, TButtonAction::None, "", ""},
      {TEditorKind::Edit, true, TButtonAction::Method, QString::number(a * 10), ""},
      {TEditorKind::Edit, true, TButtonAction::Object, "Колодец 7", ""},
      {TEditorKind::Edit, false, TButtonAction::None, "09.12.2025 12:00", momentMask},
      {TEditorKind::Edit, false, TButtonAction::None, "10.12.2025", "00.00.9999;_"},
      {TEditorKind::Edit, false, TButtonAction::File, "", ""},
      {TEditorKind::Edit, true, TButtonAction::Group, "первая...", ""},
      {TEditorKind::List, false, TButtonAction::None, "", ""},
      {TEditorKind::Edit, true, TButtonAction::Lookup, QString::number(well), ""},
      {TEditorKind::Edit, false, TButtonAction::Group, "", ""},
      {TEditorKind::Edit, false, TButtonAction::Group, "У-1", ""},
      {TEditorKind::Edit, false, TButtonAction::None, "У-1", ""},
      {TEditorKind::List, false, TButtonAction::None, "", ""},
      {TEditorKind::None, false, TButtonAction::None, "", ""},
  };
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].toStdString());
    const TEditorChoice e = Core.ChooseEditor(&Root, i, 1);
    const TCase &t = cases[i];
    EXPECT_EQ(e.Kind, t.Kind);
    EXPECT_EQ(e.ReadOnly, t.ReadOnly);
    EXPECT_EQ(e.Button, t.Button);
    EXPECT_EQ(e.Text, t.Text);
    EXPECT_EQ(e.Mask, t.Mask);
  }
  EXPECT_TRUE(Core.ChooseEditor(&Root, 4, 1).Required);
  EXPECT_EQ(Core.ChooseEditor(&Root, 0, 0).Kind, TEditorKind::None);

  // The list is sorted by text ignoring case and starts on the stored id.
  const TEditorChoice zone = Core.ChooseEditor(&Root, 7, 1);
  EXPECT_EQ(zone.Items, (QStringList{"Восток", "Запад", "север"}));
  // Ids follows the sorted order of Items, so an index in the list leads straight to a key: the
  // stored z3 is entry 1, hence Selected.
  EXPECT_EQ(zone.Ids, (std::vector<qint64>{z2, z3, z1}));
  EXPECT_EQ(zone.Selected, 1);
  EXPECT_EQ(Core.IDLookup.Count(), 3);
  // A layer that cannot be picked gets a list too.
  wells->Selectable = false;
  EXPECT_EQ(Core.ChooseEditor(&Root, 8, 1).Kind, TEditorKind::List);

  // The other object: an empty moment opens empty, an empty date as day 0.
  nodes->CurrentID = b;
  // Making b current does not reach the core by itself; Show has to attach again.
  Show(edit->Sem());
  EXPECT_EQ(Core.ChooseEditor(&Root, 3, 1).Text, QString());
  EXPECT_EQ(Core.ChooseEditor(&Root, 4, 1).Text, QStringLiteral("30.12.1899"));
  EXPECT_EQ(Core.ChooseEditor(&Root, 7, 1).Selected, -1);

  // A key that is no whole number fails with its value named, not a crash.
  Set(b, QStringLiteral("Zone"), QStringLiteral("2x"));
  EXPECT_EQ(FailureOf([&] { Core.ChooseEditor(&Root, 7, 1); }),
            QStringLiteral("Значение ключа не является целым числом: \"2x\""));
}

// WriteEdit takes the row, the column, the read-only flag, the new text and the starting text;
// WriteList takes the new and the starting index. The result tells whether a write was made, not
// whether the value changed: putting back a required text also returns true.
TEST_F(PropTreeCore, WritesOnlyChangesAndKeepsRequiredValues) {
  Main.Install(Core);
  Row(10, {"Field=Name", "Required=1"});
  Row(20, {"Field=Notes"});
  Row(30, {"Field=Zone", "Required=1"});
  Row(40, {"Field=Elev"});
  Show(edit->Sem());
  nodes->CurrentID = b; // writes go to the shown object all the same
  EXPECT_FALSE(Core.WriteEdit(3, 1, false, QStringLiteral("12.5"), QStringLiteral("12.5")));
  EXPECT_TRUE(Core.WriteEdit(3, 1, false, QStringLiteral("13"), QStringLiteral("12.5")));
  EXPECT_EQ(Get(a, QStringLiteral("Elev")), QStringLiteral("13"));
  EXPECT_EQ(nodes->CurrentID, b);
  // A required box left empty gets its starting text back.
  EXPECT_TRUE(Core.WriteEdit(0, 1, false, QString(), QStringLiteral("У-1")));
  // The stored name is the same before and after, so the log of writes is what proves that the
  // starting text was sent.
  EXPECT_EQ(Main.Writes.last(), QStringLiteral("Name=У-1"));
  // A read-only box writes only once emptied.
  EXPECT_FALSE(Core.WriteEdit(1, 1, true, QStringLiteral("первая..."), QStringLiteral("первая...")));
  // The box shows a shortened first line of Notes. Writing that back would cut the value, so a
  // read-only box passes on nothing but the emptied text.
  EXPECT_TRUE(Core.WriteEdit(1, 1, true, QString(), QStringLiteral("первая...")));
  EXPECT_EQ(Get(a, QStringLiteral("Notes")), QString());
  // Lists: the chosen entry's id; no change writes nothing; required keeps the start.
  Core.ChooseEditor(&Root, 2, 1);
  EXPECT_FALSE(Core.WriteList(2, 1, 1, 1));
  // The index is translated by the ids that the ChooseEditor call above left in the core, where
  // entry 0 is z2. The list must therefore be built before it is written.
  EXPECT_TRUE(Core.WriteList(2, 1, 0, 1));
  EXPECT_EQ(Get(a, QStringLiteral("Zone")), QString::number(z2));
  // -1 means that no entry is chosen. The row is required, so the starting index 0 is written
  // again and the key stays z2.
  EXPECT_TRUE(Core.WriteList(2, 1, -1, 0));
  EXPECT_EQ(Get(a, QStringLiteral("Zone")), QString::number(z2));
  // Without the write callback nothing is written.
  const int writes = int(Main.Writes.size());
  Core.OnSetText = nullptr;
  EXPECT_FALSE(Core.WriteEdit(3, 1, false, QStringLiteral("1"), QStringLiteral("13")));
  EXPECT_EQ(Main.Writes.size(), writes);
}

TEST_F(PropTreeCore, UnchangedValueWithoutStructureIsNotWritten) {
  Main.Install(Core);
  Show(nullptr);
  EXPECT_EQ(Core.ChooseEditor(&Root, 0, 1).Text, QStringLiteral("У-1"));
  EXPECT_FALSE(Core.WriteEdit(0, 1, false, QStringLiteral("У-1"), QStringLiteral("У-1")));
  // Without a structure no line is marked as required, so an emptied box really writes the empty
  // text.
  EXPECT_TRUE(Core.WriteEdit(0, 1, false, QString(), QStringLiteral("У-1")));
  EXPECT_EQ(Main.Writes, QStringList{QStringLiteral("Name=")});
}

TEST_F(PropTreeCore, MapPicksForKeysAndReferences) {
  Main.Install(Core);
  Row(10, {"Field=Well"});
  Row(20, {"Field=Ref"});
  Show(edit->Sem());
  VGLayer *other = AddLayer(M, Full("Model", "well"), QStringLiteral("колодцы"), {QStringLiteral("Name")});
  const qint64 o = AddPoint(other, 1, 1);
  QString text;
  // A cancelled pick returns false without a message; the comparison with the whole message list
  // below would reveal one.
  Main.PickOk = false;
  EXPECT_FALSE(Core.PickLookup(0, text));
  Main.PickOk = true;
  Main.PickLayer = other; // the name differs in letter case only
  Main.PickID = o;
  EXPECT_FALSE(Core.PickLookup(0, text));
  EXPECT_EQ(Recorder.Messages, QStringList{QStringLiteral("Ожидался объект из другого слоя")});
  EXPECT_TRUE(Main.Writes.isEmpty());
  Main.PickLayer = wells;
  Main.PickID = well;
  EXPECT_TRUE(Core.PickLookup(0, text));
  EXPECT_EQ(Get(a, QStringLiteral("Well")), QString::number(well));
  EXPECT_EQ(text, QString::number(well));
  Main.PickLayer = other;
  // A reference stores the layer along with the id, so the layer refused for the key is accepted
  // here. PickID still holds well, and the expected code pairs other with that id.
  EXPECT_TRUE(Core.PickObject(1, 1, text));
  EXPECT_EQ(Get(a, QStringLiteral("Ref")), TAlphaRender::EncodeObj(other, well));
}

// A right-click on the map or a table edit moves the layer's current object
// without showing it; the buttons of the tree still write the object shown,
// whose values the group dialog was filled with.
TEST_F(PropTreeCore, ButtonsWriteTheShownObjectWhenAnotherIsCurrent) {
  Main.Install(Core);
  Row(10, {"Field=Well"});
  Row(20, {"Field=Ref"});
  Row(30, {"Field=X", "Group=1"});
  Row(40, {"Field=Y", "Group=1"});
  Row(50, {"Field=File", "EditMethod=TestEditor"});
  Set(a, QStringLiteral("X"), QStringLiteral("0\r\n1"));
  Set(a, QStringLiteral("Y"), QStringLiteral("5\r\n6"));
  // b gets a Y of its own, so a group write that reached the wrong object would show after the
  // loop.
  Set(b, QStringLiteral("Y"), QStringLiteral("7"));
  Set(a, QStringLiteral("Ref"), QString());
  Show(edit->Sem());
  Main.PickOk = true;
  Main.PickLayer = wells;
  Main.PickID = well;
  const auto addPoint = [](std::vector<TGroupColumn> &Cols, bool) {
    Cols[0].Data.append(QStringLiteral("2"));
    return true;
  };
  // The method writes to L->CurrentID, which is b when the button is pressed. RunMethod has to
  // make the shown object current for the call and put b back afterwards, or the text would land
  // in b.
  EditorMethods().Register(QStringLiteral("TestEditor"), [](VGLayer *L) {
    L->Sem()->Put(L->Sem()->ColID(QStringLiteral("File")), L->CurrentID, QStringLiteral("метод"), 0);
    return true;
  });
  const struct {
    const char *Name;
    std::function<bool()> Press;
    const char *Field;
    QString Shown;
  } cases[] = {
      {"key picked on the map", [&] { QString t; return Core.PickLookup(0, t); }, "Well", QString::number(well)},
      {"object picked on the map", [&] { QString t; return Core.PickObject(1, 1, t); }, "Ref",
       TAlphaRender::EncodeObj(wells, well)},
      {"group dialog", [&] { bool multi = false; return Core.EditGroup(2, 1, addPoint, multi); }, "X",
       QStringLiteral("0\r\n1\r\n2")},
      {"edit method", [&] { return Core.RunMethod(4); }, "File", QStringLiteral("метод")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    nodes->CurrentID = b;
    ASSERT_TRUE(c.Press());
    EXPECT_EQ(Get(a, QLatin1String(c.Field)), c.Shown);
    EXPECT_EQ(Get(b, QLatin1String(c.Field)), QString());
    EXPECT_EQ(nodes->CurrentID, b);
    // and the lines show that object's values
    EXPECT_EQ(Text(2, 1), FirstLineShown(Get(a, QStringLiteral("X"))));
  }
  EditorMethods().Unregister(QStringLiteral("TestEditor"));
  // The untouched column of the group keeps each object's own value.
  EXPECT_EQ(Get(a, QStringLiteral("Y")), QStringLiteral("5\r\n6"));
  EXPECT_EQ(Get(b, QStringLiteral("Y")), QStringLiteral("7"));
}

// The columns that share the row's Group value are edited as one table, with the stored lines
// split into Data. When the dialog returns true, the lines are joined again with \r\n and both
// columns are written as one step, so a single Undo restores them.
TEST_F(PropTreeCore, GroupDialogEditsTheGroupAsOneTable) {
  Main.Install(Core);
  // The curve structure: Name alone, X and Y together in group "1".
  Row(10, {"Field=Name", "Group=0", "Hint=Произвольное название"});
  Row(20, {"Field=X", "Group=1", "Hint=Список значений"});
  Row(30, {"Field=Y", "Group=1", "Hint=Список соответствий"});
  Row(40, {"Field=Dur", "Group=2"});
  Row(50, {"Field=Day", "Group=2", "Required=1"});
  Set(a, QStringLiteral("X"), QStringLiteral("0\r\n1"));
  Set(a, QStringLiteral("Y"), QStringLiteral("5\r\n6"));
  // Drops whatever the setup left in the history, so the undo comment and the Undo below belong to
  // the dialog.
  History->Clear();
  Show(edit->Sem());
  std::vector<TGroupColumn> seen;
  bool multi = false;
  auto dialog = [&](std::vector<TGroupColumn> &Cols, bool) {
    seen = Cols;
    for (TGroupColumn &c : Cols)
      c.Data.append(c.Data.isEmpty() ? QStringLiteral("1") : QStringLiteral("2"));
    return true;
  };
  EXPECT_FALSE(Core.EditGroup(0, 1, dialog, multi)); // group "0" is none
  EXPECT_TRUE(seen.empty());
  // Row 1 is X; Y comes along because it carries the same group, while the columns of group "2"
  // stay out.
  ASSERT_TRUE(Core.EditGroup(1, 1, dialog, multi));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].FieldName, QStringLiteral("X"));
  EXPECT_EQ(seen[1].Data, (QStringList{"5", "6"}));
  EXPECT_TRUE(multi);
  EXPECT_EQ(Get(a, QStringLiteral("X")), QStringLiteral("0\r\n1\r\n2"));
  EXPECT_EQ(Get(a, QStringLiteral("Y")), QStringLiteral("5\r\n6\r\n2"));
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Изменение группы"));
  History->Undo();
  EXPECT_EQ(Get(a, QStringLiteral("X")), QStringLiteral("0\r\n1"));
  EXPECT_EQ(Get(a, QStringLiteral("Y")), QStringLiteral("5\r\n6"));

  // Times and dates are shown in display form; seconds by the setting.
  TStringList settings;
  settings.Add(QStringLiteral("cbUseSeconds=1"));
  Core.Settings = &settings;
  // UseSeconds reads cbUseSeconds through Core.Settings, and the flag makes the duration end in
  // seconds.
  const std::vector<TGroupColumn> g = Core.GroupColumns(QStringLiteral("2"), 1, Core.UseSeconds());
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].Data, QStringList{QStringLiteral("1:30:00")});
  EXPECT_EQ(g[1].Data, QStringList{QStringLiteral("10.12.2025")});
  EXPECT_TRUE(g[1].Required);
}

TEST(PropTreeTexts, MomentsAndLines) {
  // The first line alone is read, and a comma serves as the decimal point. Day 46000 counted from
  // 30.12.1899 is 09.12.2025, and 0.25 of a day is 06:00.
  EXPECT_EQ(MomentText(QStringLiteral("46000,25\r\n1")), QStringLiteral("09.12.2025 06:00"));
  EXPECT_EQ(MomentText(QStringLiteral("NAN")), QString());
  // Unlike NAN, which gives an empty text, a text that is no number is read as 0 and shows day 0.
  EXPECT_EQ(MomentText(QStringLiteral("abc")), QStringLiteral("30.12.1899 00:00"));
  EXPECT_EQ(FirstLineShown(QStringLiteral("a\nb")), QStringLiteral("a..."));
  // Each channel stops at zero. With the step of 5 seen in the child lines, three levels take 15
  // from 10, and a plain subtraction would borrow from the neighbouring channel.
  EXPECT_EQ(SubtractBgr(0x0A0A0A, kLevelStep, 3), 0u);
}

} // namespace
