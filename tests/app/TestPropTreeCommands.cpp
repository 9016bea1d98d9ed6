// The property tree's commands: moving structure lines, templates, the
// double-click actions, deleting the shown object and renaming a field.
#include "app/PropTreeCommands.h"

#include "PropTreeKit.h"

#include "FailureText.h"
#include "core/TreeModel.h"
#include "core/Prompt.h"

using namespace PropTreeTest;

namespace {

// Fixture for commands that act on the layout Core built last. A test fills the structure table
// with Row, calls Show, then runs Cmd; Main collects writes, charts and centring requests, and
// Recorder answers the prompts.
class PropTreeCommands : public TPropTreeFixture {
protected:
  void SetUp() override {
    TPropTreeFixture::SetUp();
    SetPrompt(&Recorder);
    Main.Install(Core);
  }
  // The prompt is registered by pointer and Recorder is a member, so it is unregistered here,
  // before the fixture is destroyed.
  void TearDown() override {
    SetPrompt(nullptr);
    TPropTreeFixture::TearDown();
  }
  // Attaches and lays out again. Call it after changing CurrentID or the rows; a null Struct shows
  // the object without structure lines, and a null Layer means nodes.
  void Show(TMemTable *Struct, VGLayer *Layer = nullptr) {
    Core.Attach(Struct, Layer ? Layer : nodes, &M, nullptr, &Root);
    Core.LayOut(&Root);
  }
  QList<qint64> Ids() {
    QList<qint64> r;
    for (int i = 0; i < edit->Sem()->Count(); ++i)
      r.append(edit->Sem()->GetKey(i));
    return r;
  }

  TNullPrompt Recorder;
  TPropTreeCore Core;
  TSubTree Root;
  // Cmd is constructed from Core, so Core has to stay declared above it: members are initialised
  // in declaration order.
  TPropTreeCommands Cmd{Core};
};

TEST_F(PropTreeCommands, MoveUpSwapsRowsButNotAboveTheParent) {
  Row(10, {"Field=Name"});
  Row(20, {"Field=Elev"});
  Row(30, {"Hint=Раздел"});
  Row(40, {"Field=Notes", "Parent=30"});
  Show(edit->Sem());
  EXPECT_FALSE(Cmd.MoveUp(0));
  // Index 1 is refused too, so the line at index 0 keeps its place; index 2 is the first that
  // moves here.
  EXPECT_FALSE(Cmd.MoveUp(1));
  EXPECT_EQ(Ids(), (QList<qint64>{10, 20, 30, 40}));
  ASSERT_TRUE(Cmd.MoveUp(2));
  EXPECT_EQ(Ids(), (QList<qint64>{10, 30, 20, 40}));
  EXPECT_EQ(Core.StructText(Core.StructHint, 1), QStringLiteral("Раздел"));
  EXPECT_EQ(Core.StructText(Core.StructField, 2), QStringLiteral("Elev"));
  ASSERT_TRUE(Cmd.MoveUp(3)); // its parent is not right above it
  EXPECT_EQ(Ids(), (QList<qint64>{10, 30, 40, 20}));
  // Parent holds the key of the parent line, not its index, so it still reads 30 after both lines
  // have changed position.
  EXPECT_EQ(Core.StructText(Core.StructParent, 2), QStringLiteral("30"));
  // Right below its parent the line stays, so the layout keeps working.
  Show(edit->Sem());
  EXPECT_FALSE(Cmd.MoveUp(2));
  EXPECT_EQ(Ids(), (QList<qint64>{10, 30, 40, 20}));
  EXPECT_NO_THROW(Show(edit->Sem()));
  ASSERT_NE(Root.GeTSubTree(1), nullptr);
  // The child node carries its row index: key 40 now sits at index 2, under key 30 at index 1.
  EXPECT_EQ(Root.GeTSubTree(1)->GetData(0), 2);
}

TEST_F(PropTreeCommands, TemplateCopiesValuesToAnotherObject) {
  // Keys run from 1 to 8 in list order, so a line's index is its key less one: Start is 3, Day 4,
  // Dur 5, Nope 7.
  for (const char *f : {"Name", "Elev", "Notes", "Start", "Day", "Dur", "Calc", "Nope"})
    Row(edit->Sem()->Count() + 1, {QStringLiteral("Field=") + QLatin1String(f)});
  Set(a, QStringLiteral("Notes"), QString());
  Show(edit->Sem());
  Cmd.SaveTemplate();
  const int saved = Core.StructSaved;
  EXPECT_EQ(Core.StructText(saved, 0), QStringLiteral("У-1"));
  // Times, dates and moments are kept as the write reads them back.
  EXPECT_EQ(Core.StructText(saved, 5), QStringLiteral("1:30:00"));
  // Day 46001 is 10.12.2025, so 46000.5 is noon on the day before; likewise 5400 seconds give
  // 1:30:00.
  EXPECT_EQ(Core.StructText(saved, 4), QStringLiteral("10.12.2025"));
  EXPECT_EQ(Core.StructText(saved, 3), QStringLiteral("09.12.2025 12:00"));
  EXPECT_EQ(Core.StructText(saved, 7), QString());

  // The old text makes a cleared field distinguishable from one the template never wrote.
  Set(b, QStringLiteral("Notes"), QStringLiteral("старое"));
  nodes->CurrentID = b;
  Show(edit->Sem());
  // Drops earlier steps, so the Undo below can only meet those made by UseTemplate.
  History->Clear();
  Cmd.UseTemplate();
  EXPECT_EQ(Get(b, QStringLiteral("Name")), QStringLiteral("У-1"));
  EXPECT_EQ(Get(b, QStringLiteral("Elev")), QStringLiteral("12.5"));
  EXPECT_EQ(Get(b, QStringLiteral("Dur")), QStringLiteral("5400"));
  EXPECT_EQ(Get(b, QStringLiteral("Day")), QStringLiteral("46001"));
  EXPECT_DOUBLE_EQ(Get(b, QStringLiteral("Start")).toDouble(), 46000.5);
  EXPECT_EQ(Get(b, QStringLiteral("Notes")), QString()); // an empty Saved empties the field
  EXPECT_EQ(Main.Writes.size(), 8);
  // One undo step per field: one undo takes back the last field only.
  History->Undo();
  // Dur comes before Calc and Nope in the list, so undoing only the last step leaves it at 5400.
  EXPECT_EQ(Get(b, QStringLiteral("Dur")), QStringLiteral("5400"));
  EXPECT_EQ(Get(b, QStringLiteral("Name")), QStringLiteral("У-1"));
}

TEST_F(PropTreeCommands, TemplatesNeedTheirCallbacksAndSavedColumn) {
  Row(1, {"Field=Name", "Saved=X"});
  Show(edit->Sem());
  Core.OnGetText = nullptr;
  Cmd.SaveTemplate();
  EXPECT_EQ(Core.StructText(Core.StructSaved, 0), QStringLiteral("X"));
  Core.OnSetText = nullptr;
  // Saved still holds X, so a write that slipped through would change Name from У-1 to X.
  Cmd.UseTemplate();
  EXPECT_EQ(Get(a, QStringLiteral("Name")), QStringLiteral("У-1"));
}

TEST_F(PropTreeCommands, DoubleClickActions) {
  Row(1, {"Field=Elev"});
  Row(2, {"Field=Elev", "Field2=Calc"});
  Row(3, {"Field=Pattern"});
  Row(4, {"Field=Ref"});
  Row(5, {"Field=Zone"});
  Row(6, {"Field=Name"});
  Show(edit->Sem());
  QList<qint64> asked;
  // The key goes in and out by reference: guide receives the field's current value p2, and since
  // it returns true the p1 it leaves there is stored in Pattern.
  auto guide = [&](TAlphaRender *, TMemTable *T, qint64 &ID) {
    EXPECT_EQ(T, patterns->Sem());
    asked.append(ID);
    ID = p1;
    return true;
  };
  Cmd.DblClick(0, guide);
  Cmd.DblClick(1, guide);
  // Field2 adds a second name=caption line to the same chart request, separated by a carriage
  // return and line feed.
  EXPECT_EQ(Main.Charts, (QStringList{"Elev=Отметка", "Elev=Отметка\r\nCalc=Отметка"}));
  Cmd.DblClick(2, guide);
  EXPECT_EQ(asked, QList<qint64>{p2});
  EXPECT_EQ(Get(a, QStringLiteral("Pattern")), QString::number(p1));
  Cmd.DblClick(3, guide);
  Cmd.DblClick(4, guide);
  ASSERT_EQ(Main.Centred.size(), 2);
  EXPECT_EQ(Main.Centred[0], qMakePair(wells, well));
  EXPECT_EQ(Main.Centred[1], qMakePair(zones, z3));
  Cmd.DblClick(5, guide); // a plain text: nothing
  EXPECT_EQ(Main.Charts.size(), 2);
  // An empty reference-table key opens nothing.
  nodes->CurrentID = b;
  Show(edit->Sem());
  Cmd.DblClick(2, guide);
  EXPECT_EQ(asked.size(), 1);
  // Without the chart callback nothing reacts.
  Core.BuildGraph = nullptr;
  Cmd.DblClick(3, guide);
  EXPECT_EQ(Main.Centred.size(), 2);
}

TEST_F(PropTreeCommands, DeleteAsksAndShowsRefusals) {
  QStringList erased;
  QString refusal = QStringLiteral("Объект связан с другими");
  // The callback returns the refusal text, empty meaning success. It captures refusal by
  // reference, so clearing the string later makes the same callback succeed.
  Core.EraseObject = [&](VGLayer *, qint64 ID) {
    erased.append(QString::number(ID));
    return refusal;
  };
  zones->CurrentID = z1;
  Show(nullptr, zones); // no geometry: nothing at all
  EXPECT_FALSE(Cmd.DeleteShown());
  EXPECT_TRUE(Recorder.Questions.isEmpty());
  Show(nullptr);
  Recorder.Reply = TAnswer::No;
  EXPECT_FALSE(Cmd.DeleteShown());
  EXPECT_EQ(Recorder.Questions, QStringList{QStringLiteral("Удалить текущий объект?")});
  EXPECT_TRUE(erased.isEmpty());
  Recorder.Reply = TAnswer::Yes;
  EXPECT_FALSE(Cmd.DeleteShown());
  EXPECT_EQ(Recorder.Messages, QStringList{refusal});
  // A refused deletion leaves the object shown; only the successful one below resets UserObj to
  // null.
  EXPECT_EQ(Core.UserObj(), nodes);
  refusal.clear();
  EXPECT_TRUE(Cmd.DeleteShown());
  // The key appears twice because the refused attempt had already reached the callback; the answer
  // No never did.
  EXPECT_EQ(erased, (QStringList{QString::number(a), QString::number(a)}));
  EXPECT_EQ(Core.UserObj(), nullptr);
}

TEST_F(PropTreeCommands, RenameCaptionOrColumnName) {
  Row(1, {"Field=Elev"});
  Row(2, {"Field=Nope"});
  Show(edit->Sem());
  // The line exists but names no column, so Rename throws instead of returning false, which is its
  // result for a cancelled prompt.
  EXPECT_EQ(FailureOf([&] { Cmd.Rename(1); }), QStringLiteral("Столбец не найден: *Nope*"));
  Recorder.TextReply = QStringLiteral("Высота");
  EXPECT_TRUE(Cmd.Rename(0));
  EXPECT_EQ(nodes->Sem()->ColCapt(2), QStringLiteral("Высота"));
  Recorder.TextCancel = true;
  EXPECT_FALSE(Cmd.Rename(0));
  Recorder.TextCancel = false;
  Show(nullptr);
  Recorder.TextReply = QStringLiteral("Height");
  // With no structure attached, Rename changes the column's name instead of its caption, and index
  // 1 leads to column 2.
  EXPECT_TRUE(Cmd.Rename(1));
  EXPECT_EQ(nodes->Sem()->ColName(2), QStringLiteral("Height"));
}

} // namespace
