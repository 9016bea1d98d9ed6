// The demand and geocoding commands of the main window over a model built in
// memory: what each checks first, its one undo step and its reports.
#include "app/DemandCommands.h"

#include "../tools/DemandTestKit.h"
#include "ReportTabsKit.h"

#include "app/ActionList.h"
#include "tools/FieldChoice.h"

using namespace DemandTest;

namespace {

// Adds the command object to the in-memory demand model. Its layer hooks read the fixture's
// members at each call, so a test can assign Tree halfway through; while Tree is null, no layer
// counts as chosen in the layer tree.
class DemandCommandsTest : public TDemandModel {
protected:
  void SetUp() override {
    TDemandModel::SetUp();
    C.JuncLayer = [this] { return Junc; };
    C.PumpLayer = [this] { return Pumps; };
    C.TreeLayer = [this] { return Tree; };
    C.ShowDemandWindow = [this](TAlphaRender &R) { Windows.append(&R); };
    // Nothing here may leave the machine: a closed local port.
    C.Service.CleanBase = C.Service.SuggestBase = QStringLiteral("https://127.0.0.1:1");
  }
  void TearDown() override {
    // A chooser set by one test must not answer the field question of the next.
    FieldChooser() = nullptr;
    TDemandModel::TearDown();
  }
  // Undo comments are compared with the caption in the action list, so rewording a caption does
  // not break the tests.
  static QString Caption(const char *Action) {
    const TActionList list;
    return QString::fromUtf8(list.Row(list.IndexOf(QLatin1String(Action))).Caption);
  }

  // Must stay declared before C, whose initializer takes Tabs.Tabs: members are initialized in
  // declaration order.
  ReportTest::TRecordedTabs Tabs;
  TDemandCommands C{M, Tabs.Tabs};
  VGLayer *Tree = nullptr;
  QList<TAlphaRender *> Windows;
};

} // namespace

TEST_F(DemandCommandsTest, AreaDemandSkipsJunctionsAtPumps) {
  const qint64 atPump = Junction(0, 0), free = Junction(50, 0);
  const qint64 pump = AddLine(Pumps, {{0, 0}, {0, 10}});
  // Ties the pump's first end to atPump; this link, not the matching coordinates alone, is set up
  // to make it a junction at a pump.
  Pumps->SetMaster(pump, true, Junc, atPump);
  Pipe(atPump, free);
  Junc->Sem()->SetMask(atPump, TTag::kMaskSelected);
  History->Clear();
  C.AddDemand();
  // With only the pump's junction selected nothing is left to receive demand, so the command ends
  // before its dialog.
  EXPECT_TRUE(Dialog.Asked.empty());
  EXPECT_EQ(Get(Junc, atPump, "Demand"), QStringLiteral("0"));

  Junc->Sem()->SetMask(free, TTag::kMaskSelected);
  // atPump is not deselected here, yet the whole volume of 5 has to land on the other junction.
  Dialog.Ok({QStringLiteral("DemPat=8"), QStringLiteral("DemVol=5")});
  C.AddDemand();
  EXPECT_EQ(Dialog.Asked.size(), 1u);
  EXPECT_EQ(Get(Junc, free, "Demand"), QStringLiteral("5.00000000")); // ten portions of 0.5, exact in binary
  EXPECT_EQ(Get(Junc, atPump, "Demand"), QStringLiteral("0"));
  EXPECT_EQ(History->UndoComment(), Caption("AddDemandAction"));
  History->Undo();
  EXPECT_EQ(Get(Junc, free, "Demand"), QStringLiteral("0"));
}

TEST_F(DemandCommandsTest, ErrorsOfTheTools) {
  C.DivDemand();
  C.ReplaceDemand();
  C.ReplaceReqPressure();
  // Each command names the layer it lacks, and the messages come in call order.
  EXPECT_EQ(Ask.Messages, (QStringList{"Требуется выбрать векторный слой подложки", "Не выбран слой потребления",
                                       "Не выбран слой этажности"}));
  EXPECT_FALSE(History->CanUndo()) << "a refused command leaves no step";

  // A failure inside is shown and its step closed.
  Tree = Addr;
  AddLine(Addr, {{0, 0}, {10, 0}, {10, 10}});
  Junction(1, 1, QStringLiteral("7"), QStringLiteral("1"));
  Ask.TextReply = QStringLiteral("x");
  // Drops whatever the setup recorded, so CanUndo below speaks for the command alone.
  History->Clear();
  C.DivDemand();
  // Ask keeps the three refusals from above; the failure adds the fourth message.
  EXPECT_EQ(Ask.Messages.size(), 4);
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(DemandCommandsTest, ReplacingDemandIsOneStep) {
  const qint64 j = Junction(0, 0, QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("ул Мира 1"));
  // The two spellings of the address differ in punctuation, and the junction still takes the 12 in
  // place of its 3.
  Address(0, 0, QStringLiteral("ул. Мира, 1"), QStringLiteral("12"), true);
  // The source here is the map's current layer; Tree stays null throughout this test.
  M.CurrentLayer = Addr;
  History->Clear();
  Dialog.Ok({QStringLiteral("LUValue=7")});
  C.ReplaceDemand();
  EXPECT_EQ(Get(Junc, j, "Demand"), QStringLiteral("12.00000000"));
  EXPECT_TRUE(Ask.Messages.isEmpty());
  EXPECT_EQ(History->UndoComment(), Caption("ReplaceDemandAction"));
  History->Undo();
  EXPECT_EQ(Get(Junc, j, "Demand"), QStringLiteral("3"));
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(DemandCommandsTest, GeocodingNeedsATreeLayerAndReportsInATab) {
  C.GEOCodeTable();
  C.RevGEOCode();
  EXPECT_TRUE(Tabs.Shown.empty());
  EXPECT_FALSE(History->CanUndo());

  // Every object done: no request, no tab.
  Tree = Addr;
  const qint64 done = Address(0, 0, QStringLiteral("г Самара ул Мира 1"), {});
  FieldChooser() = [](TMemTable &, const QStringList &) { return QStringList{QStringLiteral("DaData")}; };
  C.GEOCodeTable();
  EXPECT_TRUE(Tabs.Shown.empty());

  // The run stops at an address the service cannot be asked for, and says so.
  const qint64 pending = Address(0, 0, {}, {}, true);
  Set(Addr, pending, "ReqPress", QStringLiteral("ул Ленина 5"));
  // The address is read from whichever column the chooser returns, here ReqPress, which was filled
  // with the address text just above.
  FieldChooser() = [](TMemTable &, const QStringList &) { return QStringList{QStringLiteral("ReqPress")}; };
  C.GEOCodeTable();
  ASSERT_EQ(Tabs.Shown.size(), 1u);
  EXPECT_EQ(Tabs.Shown[0].Caption, QStringLiteral("Геокодирование"));
  ASSERT_EQ(Tabs.Shown[0].Lines.size(), 2);
  // The line joins the address and the object's ID with an equals sign; the entry at the same
  // index in Objects holds the layer.
  EXPECT_EQ(Tabs.Shown[0].Lines[0], "Нет данных по адресу:  ул Ленина 5=" + QString::number(pending));
  EXPECT_EQ(Tabs.Shown[0].Objects[0], Addr);
  // Only the prefix is compared, as the rest is the text of the error itself.
  EXPECT_TRUE(Tabs.Shown[0].Lines[1].startsWith(QStringLiteral("Текст ошибки: ")));
  (void)done;
}

TEST_F(DemandCommandsTest, EverySevenAreAttached) {
  TActionList actions;
  QStringList started;
  // Captures a local by reference while C outlives the test body, so no action may be started
  // during teardown.
  C.Started = [&](const QString &Action) { started.append(Action); };
  C.AttachTo(actions);
  const char *names[] = {"AddDemandAction",          "DemandCenterAction", "DivDemandAction",
                         "ReplaceDemandAction",      "ReplaceReqPressureAction",
                         "GEOCodeTableAction",       "RevGEOCodeAction"};
  for (const char *n : names)
    EXPECT_TRUE(actions.HasHandler(actions.IndexOf(QLatin1String(n)))) << n;
  // Running through the list has to reach the window hook with this model and also report the
  // action's name to Started, once each.
  EXPECT_TRUE(actions.Execute(actions.IndexOf(QStringLiteral("DemandCenterAction"))));
  EXPECT_EQ(Windows, QList<TAlphaRender *>{&M});
  EXPECT_EQ(started, QStringList{QStringLiteral("DemandCenterAction")});
}
