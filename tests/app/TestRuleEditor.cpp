// The rows the rules editor shows for a rule's stored lines, and its failures,
// over a small hand-built model.

#include "../map/MapTestKit.h"

#include "app/RuleEditor.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

using MapTest::AddLayer;
using MapTest::Full;

namespace {

constexpr qint64 RuleID = 500, PumpID = 300;

class RuleEditor : public testing::Test {
protected:
  void SetUp() override {
    M.LoadGroups(MapTest::StandardGroups());
    Rules = AddLayer(M, Full("Model", "Rule"), "Правила",
                     {"Name", "LogOp", "Template", "If", "IfVal", "Then", "ThenVal", "Else", "ElseVal", "Disabled"});
    Rules->Sem()->Add(RuleID);
    Rules->CurrentID = RuleID;
    VGLayer *t = AddLayer(M, Full("Settings", "RuleTemplate"), "Шаблоны", {"Name", "AddName", "Property", "Rel", "Layer"});
    Row(t, 1, {"Состояние насоса", "равно", "STATUS", "Is", Full("Model", "Pump")});
    VGLayer *s = AddLayer(M, Full("Settings", "Status"), "Состояния", {"Name", "Pump"});
    Row(s, 0, {"Open", "Включен"});
    Row(s, 1, {"Closed", "Выключен"});
    Pump = AddLayer(M, Full("Model", "Pump"), "Насосы", {"Name"});
    Row(Pump, PumpID, {"N1"});
  }
  static void Row(VGLayer *L, qint64 ID, const QStringList &Cells) {
    L->Sem()->Add(ID);
    for (int i = 0; i < Cells.size(); ++i)
      L->Sem()->Put(i + 1, ID, Cells[i], 0);
  }
  void Set(const char *Col, const QString &Value) { Rules->Sem()->Put(Rules->Sem()->ColID(Col), RuleID, Value, 0); }

  TAlphaRender M;
  VGLayer *Rules = nullptr, *Pump = nullptr;
};

TEST_F(RuleEditor, StoredLinesBecomeTheRowsOfTheThreeLists) {
  const QString pump = TAlphaRender::EncodeObj(Pump, PumpID);
  Set("LogOp", "IF\r\nAND\r\n");
  Set("Template", "1\r\n");
  Set("If", pump);
  // A state is translated by the template's layer; without a template it shows nothing.
  Set("IfVal", "closed\r\nOPEN\r\n");
  // Without an object a Then row shows only its prefix, an Else row its raw value.
  Set("Then", "0\r\n" + pump + "\r\n");
  Set("ThenVal", "5\r\nclosed\r\n");
  Set("Else", "0");
  Set("ElseVal", "Closed");
  Set("Disabled", "1");
  TRuleEditor e(M);
  const TRuleRows rows = e.ShowRule();
  EXPECT_EQ(rows.Cond, QStringList({"Ежели Состояние насоса N1 равно Выключен", "и "}));
  EXPECT_EQ(rows.Then, QStringList({"тогда ", "Насосы N1 Выключен"}));
  EXPECT_EQ(rows.Else, QStringList({"иначе Closed"}));
  EXPECT_TRUE(rows.Disabled);
  const TCondView c = e.Condition(0);
  EXPECT_TRUE(c.ObjVisible);
  EXPECT_TRUE(c.StateValue);
  EXPECT_EQ(c.StateIndex, 1);
  EXPECT_EQ(c.ObjName, "N1");
  // A write past the last line pads the cell with empty lines.
  e.SetActionSetting(TRulePage::Else, 2, "7");
  EXPECT_EQ(Rules->Sem()->Get(Rules->Sem()->ColID("ElseVal"), RuleID, -1), "Closed\r\n\r\n7\r\n");
  Set("Else", "");
  EXPECT_EQ(e.ShowRule().Else, QStringList({""}));
  EXPECT_FALSE(e.Action(TRulePage::Else, 0).HasLines);
}

TEST_F(RuleEditor, DeletingTheFirstConditionMakesTheNextOneOpenTheRule) {
  // A rule whose first condition is joined by "AND" or "OR" is refused by the
  // engine, and the editor offers no operator for the first condition.
  for (const char *op : {"AND", "OR"}) {
    const QString pump = TAlphaRender::EncodeObj(Pump, PumpID);
    Set("LogOp", QStringLiteral("IF\r\n%1\r\n").arg(QLatin1String(op)));
    Set("Template", "1\r\n1\r\n");
    Set("If", pump + "\r\n" + pump + "\r\n");
    Set("IfVal", "OPEN\r\nCLOSED\r\n");
    TRuleEditor e(M);
    e.Delete(TRulePage::Cond, 0);
    EXPECT_EQ(e.ShowRule().Cond, QStringList({"Ежели Состояние насоса N1 равно Выключен"})) << op;
    const int logOp = Rules->Sem()->ColID("LogOp");
    EXPECT_EQ(Rules->Sem()->SubCnt(logOp, RuleID), 1) << op;
    EXPECT_EQ(Rules->Sem()->GetSub(logOp, RuleID, 1), "IF") << op;
  }
}

TEST_F(RuleEditor, AMissingColumnStopsTheRefresh) {
  Rules->Sem()->DelCol(Rules->Sem()->ColID("ElseVal"));
  TRuleEditor e(M);
  try {
    e.ShowRule();
    ADD_FAILURE() << "no failure";
  } catch (const EAssertionFailed &x) {
    EXPECT_EQ(x.Text(), "Ошибка поиска столбцов");
  }
}

} // namespace
