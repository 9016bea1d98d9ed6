// The rules editor over a water model made from the program's template: each
// user action writes its clause line into the rule's row, the window shows
// the row back, and a visit is one undo step.

#include "../UiTestKit.h"

#include "../../map/MapTestKit.h"

#include "app/ObjectEditors.h"
#include "core/Errors.h"
#include "core/UndoTransaction.h"
#include "map/MapContext.h"
#include "ui/frames/EditRuleForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using MapTest::Full;

namespace {

constexpr qint64 RuleID = 500, Junction = 100, Pump = 300, Tank = 103;

// Builds a small model of one junction, one tank, one pump and one empty rule, and offers helpers
// that read and write the rule's row directly. The tests can so compare what the window shows with
// what is stored.
class EditRuleForm : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(MapTest::Load(M, MapTest::TemplateLines("Empty.darOdizo")), QString());
    Rules = M.GetLayer(Full("Model", "Rule"));
    ASSERT_NE(Rules, nullptr);
    VGLayer *junc = M.GetLayer(Full("Model", "Junction")), *tank = M.GetLayer(Full("Model", "Tank"));
    PumpLayer = M.GetLayer(Full("Model", "Pump"));
    junc->NewGeom(TGeometry(TFPoint{0, 0}), &Junction);
    tank->NewGeom(TGeometry(TFPoint{10, 0}), &Tank);
    junc->Sem()->Put(junc->Sem()->ColID("Name"), Junction, "J1", 0);
    tank->Sem()->Put(tank->Sem()->ColID("Name"), Tank, "T1", 0);
    TGeometry line(3, nullptr, 0);
    // Both counts are zeroed first, so the two-point part added below is all the line holds.
    line.SetPointCnt(0);
    line.SetPartCnt(0);
    const TFPoint pts[2] = {{0, 0}, {10, 0}};
    line.AddPart(pts, 2);
    PumpLayer->NewGeom(line, &Pump);
    PumpLayer->Sem()->Put(PumpLayer->Sem()->ColID("Name"), Pump, "N1", 0);
    Rules->Sem()->Add(RuleID);
    // The editor is given no rule id; it opens the layer's current row.
    Rules->CurrentID = RuleID;
    History->SetEnabled(true);
  }
  // History is shared by the tests. This runs before M is destroyed, so no recorded step outlives
  // the tables it belongs to.
  void TearDown() override { History->Clear(); }

  QString Cell(const char *Col) { return Rules->Sem()->Get(Rules->Sem()->ColID(Col), RuleID, -1); }
  // A failing ASSERT leaves only this helper: the calling test goes on, with the failure recorded
  // under the column's name.
  void SetCell(const char *Col, const QString &Value) {
    ASSERT_TRUE(Rules->Sem()->Put(Rules->Sem()->ColID(Col), RuleID, Value, 0)) << Col;
  }
  QStringList Lines(const char *Col) { return TextLinesOf(Cell(Col)); }
  // Splits a cell into its clause lines, with or without a closing line break: "a\r\nb\r\n" and
  // "a\r\nb" both give two lines. Empty lines in between stay, since a line's position tells its
  // clause.
  static QStringList TextLinesOf(const QString &S) {
    QStringList l = S.split("\r\n");
    if (!l.isEmpty() && l.last().isEmpty() && S.endsWith("\r\n"))
      l.removeLast();
    // Splitting an empty string gives one empty entry, which the check above leaves in place; an
    // empty cell must count as no lines.
    if (S.isEmpty())
      l.clear();
    return l;
  }
  // The row of the template layer whose id is ID.
  int TemplateIndex(qint64 ID) { return M.GetLayer(Full("Settings", "RuleTemplate"))->Sem()->IndexOf(ID); }
  // The link-state text of a state for a kind of link.
  QString StateText(const char *State, const char *Kind) {
    // The status table has one row for each state and words it in a column for each kind of link,
    // so the expected texts come from the template and not from literals here.
    TMemTable *s = M.GetLayer(Full("Settings", "Status"))->Sem();
    qint64 id = -1;
    EXPECT_TRUE(s->Find(s->ColID("Name"), State, id));
    return s->Get(s->ColID(Kind), id, -1);
  }
  QString Ref(const char *Layer, qint64 ID) { return TAlphaRender::EncodeObj(M.GetLayer(Full("Model", Layer)), ID); }
  // Acts as a user's choice: setCurrentIndex alone does not send activated, which Qt keeps for
  // choices made by hand, so it is emitted here.
  static void Choose(QComboBox *Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
  }
  // The click goes to the viewport, because visualRect answers in viewport coordinates and the
  // viewport is what receives a table's mouse events.
  static void ClickRow(QTableWidget *Grid, int Row) {
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualRect(Grid->model()->index(Row, 0)).center());
  }

  TAlphaRender M;
  VGLayer *Rules = nullptr, *PumpLayer = nullptr;
  TPromptRecorder Prompts;
};

// Each case fills the rule's row, opens the editor inside an undo transaction, acts on it, and
// checks window and row while it is still open. One undo must then bring the whole row back.
TEST_F(EditRuleForm, EachActionWritesItsClauseAndAVisitIsOneUndoStep) {
  // What the object picker was called with: the number of calls, and the layer and id it was told
  // to start from at the last one.
  struct TPick {
    int Calls = 0;
    VGLayer *StartLayer = nullptr;
    qint64 StartID = -1;
  };
  // Act may be null, when opening the editor is itself the thing tested. Check runs before the
  // editor closes.
  struct Case {
    const char *Name;
    std::map<const char *, QString> Row;
    std::function<void(TfmEditRule &, TPick &)> Act;
    std::function<void(TfmEditRule &, const TPick &)> Check;
  };
  const QString tank = Ref("Tank", Tank), pump = Ref("Pump", Pump), junc = Ref("Junction", Junction);
  const Case cases[] = {
      {"empty LogOp gets IF",
       {{"Name", "R1"}},
       nullptr,
       [&](TfmEditRule &F, const TPick &) {
         // Nobody touched the editor: opening it on a rule without conditions writes the first IF
         // by itself.
         EXPECT_EQ(Cell("LogOp"), "IF");
         ASSERT_EQ(F.sgCond->rowCount(), 1);
         EXPECT_TRUE(F.sgCond->item(0, 0)->text().startsWith("Ежели ")) << F.sgCond->item(0, 0)->text().toStdString();
         EXPECT_EQ(F.edName->text(), "R1");
       }},
      {"a closed link on condition 3",
       {{"LogOp", "IF\r\nAND\r\nOR\r\n"}, {"Template", "9\r\n26\r\n26\r\n"}, {"If", junc + "\r\n" + pump + "\r\n"},
        {"IfVal", "1.5\r\nOPEN\r\n"}},
       [&](TfmEditRule &F, TPick &) {
         // Row 2 is the third condition, for which If and IfVal have no line yet. The choice must
         // add a third line to IfVal and leave the first two alone.
         F.sgCond->setCurrentCell(2, 0);
         EXPECT_TRUE(F.cbVal->isVisibleTo(&F));
         EXPECT_FALSE(F.edVal->isVisibleTo(&F));
         EXPECT_TRUE(F.cbOp->isVisibleTo(&F));
         EXPECT_EQ(F.cbOp->currentText(), "Или");
         Choose(F.cbVal, 1);
       },
       [&](TfmEditRule &F, const TPick &) {
         EXPECT_EQ(Lines("IfVal"), QStringList({"1.5", "OPEN", "CLOSED"}));
         EXPECT_EQ(F.sgCond->item(0, 0)->text(), "Ежели Давление узла J1 меньше 1.5");
         EXPECT_EQ(F.sgCond->item(1, 0)->text(), "и Состояние насоса N1 равно " + StateText("Open", "Pump"));
         // The third condition has no object, yet its state is worded for a pump: the kind of link
         // comes from its template.
         EXPECT_TRUE(F.sgCond->item(2, 0)->text().endsWith(StateText("Closed", "Pump")));
         EXPECT_FALSE(F.sgCond->item(2, 0)->text().contains("CLOSED"));
       }},
      {"a chosen template clears object and value",
       {{"LogOp", "IF"}, {"Template", "9"}, {"If", junc}, {"IfVal", "30"}},
       [&](TfmEditRule &F, TPick &) {
         EXPECT_EQ(F.edObj->text(), "J1");
         EXPECT_EQ(F.edVal->text(), "30");
         // The combo lists the templates in the order of the layer's rows, so a row index serves
         // as the combo index. What gets stored is the id, here 1.
         Choose(F.cbTemplate, TemplateIndex(1));
       },
       [&](TfmEditRule &F, const TPick &) {
         EXPECT_EQ(Cell("Template"), "1");
         EXPECT_EQ(Cell("If"), "");
         EXPECT_EQ(Cell("IfVal"), "");
         EXPECT_TRUE(F.edObj->isVisibleTo(&F));
         EXPECT_EQ(F.edObj->text(), "");
       }},
      {"a new Then action",
       {},
       [&](TfmEditRule &F, TPick &) {
         // The Then grid has a row to click even without an action; the click turns to its page,
         // which stays disabled until actAdd makes one.
         ClickRow(F.sgThen, 0);
         ASSERT_EQ(F.PageControl->currentIndex(), 1);
         EXPECT_FALSE(F.Then.Page->isEnabled()); // no action yet
         F.actAdd->trigger();
       },
       [&](TfmEditRule &F, const TPick &) {
         // An action without an object is stored as "0", and the grid shows only its opening word.
         EXPECT_EQ(Cell("Then"), "0");
         EXPECT_EQ(F.sgThen->item(0, 0)->text(), "тогда ");
         EXPECT_TRUE(F.Then.Page->isEnabled());
       }},
      {"deleting the only condition",
       {{"LogOp", "IF"}, {"Template", "9"}, {"If", junc}, {"IfVal", "30"}, {"Then", pump}},
       [&](TfmEditRule &F, TPick &) { F.actDel->trigger(); },
       [&](TfmEditRule &F, const TPick &) {
         // The last condition is emptied rather than removed: IF stays, and the Then action is not
         // touched.
         EXPECT_EQ(Cell("LogOp"), "IF");
         EXPECT_EQ(Cell("Template") + Cell("If") + Cell("IfVal"), "");
         EXPECT_EQ(Cell("Then"), pump);
         EXPECT_EQ(F.PageControl->currentIndex(), 0);
       }},
      {"only pump and tank conditions pick",
       {{"LogOp", "IF\r\nAND\r\nAND\r\n"}, {"Template", "9\r\n26\r\n1\r\n"}, {"If", "\r\n\r\n" + tank + "\r\n"},
        {"Then", "0"}},
       [&](TfmEditRule &F, TPick &P) {
         F.sbGetIfObj->click(); // junction pressure: nothing
         EXPECT_EQ(P.Calls, 0);
         // The second condition has no object stored, so the starting layer follows from its
         // template: the pumps.
         F.sgCond->setCurrentCell(1, 0);
         F.sbGetIfObj->click();
         EXPECT_EQ(P.Calls, 1);
         EXPECT_EQ(P.StartLayer, PumpLayer);
         F.sgCond->setCurrentCell(2, 0);
         F.sbGetIfObj->click(); // starts from the stored tank, which stays
         EXPECT_EQ(P.Calls, 2);
         EXPECT_EQ(P.StartLayer, M.GetLayer(Full("Model", "Tank")));
         EXPECT_EQ(P.StartID, Tank);
         ClickRow(F.sgThen, 0);
         F.Then.sbGetObj->click();
         // The action's "0" names no object, so the picker starts without a layer.
         EXPECT_EQ(P.StartLayer, nullptr);
       },
       [&](TfmEditRule &F, const TPick &P) {
         EXPECT_EQ(P.Calls, 3);
         // The first line stays empty, which keeps the pump and the tank at the positions of
         // conditions 2 and 3.
         EXPECT_EQ(Lines("If"), QStringList({"", pump, tank}));
         EXPECT_EQ(Cell("Then"), pump);
         EXPECT_EQ(F.Then.lblObj->text(), PumpLayer->Caption);
         EXPECT_EQ(F.Then.edObj->text(), "N1");
       }},
      {"switching the rule off and on",
       {},
       [&](TfmEditRule &F, TPick &) {
         F.cbDisabled->click();
         // The switch is kept twice, as the row's selection mask and as the Disabled column; both
         // must change together.
         EXPECT_TRUE(Rules->Sem()->IsMask(RuleID, TTag::kMaskSelected));
         EXPECT_EQ(Cell("Disabled"), "1");
         F.cbDisabled->click();
       },
       [&](TfmEditRule &, const TPick &) {
         EXPECT_FALSE(Rules->Sem()->IsMask(RuleID, TTag::kMaskSelected));
         EXPECT_EQ(Cell("Disabled"), "0");
       }},
      {"a tab click keeps the page",
       {{"Else", pump}},
       [&](TfmEditRule &F, TPick &) {
         QTabBar *bar = F.PageControl->tabBar();
         QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
         // Pages follow the clicked grid row (0 conditions, 1 Then, 2 Else), so a click on the tab
         // itself must change nothing.
         EXPECT_EQ(F.PageControl->currentIndex(), 0);
         ClickRow(F.sgElse, 0);
       },
       [&](TfmEditRule &F, const TPick &) { EXPECT_EQ(F.PageControl->currentIndex(), 2); }},
      {"a stored setting shows with its radio button",
       {{"Then", pump}, {"ThenVal", "12.5"}},
       [&](TfmEditRule &F, TPick &) { ClickRow(F.sgThen, 0); },
       [&](TfmEditRule &F, const TPick &) {
         // The text 12.5 is no link state, so it opens as a setting, and only the field of the
         // checked radio button is enabled.
         EXPECT_TRUE(F.Then.rbSet->isChecked());
         EXPECT_FALSE(F.Then.rbState->isChecked());
         EXPECT_EQ(F.Then.edSet->text(), "12.5");
         EXPECT_TRUE(F.Then.edSet->isEnabled());
         EXPECT_FALSE(F.Then.cbState->isEnabled());
         EXPECT_EQ(F.sgThen->item(0, 0)->text(), "тогда " + PumpLayer->Caption + " N1 12.5");
       }},
      {"the Else radio buttons write like the Then ones",
       {{"Else", pump}, {"ElseVal", "OPEN"}},
       [&](TfmEditRule &F, TPick &) {
         ClickRow(F.sgElse, 0);
         EXPECT_TRUE(F.Else.rbState->isChecked());
         F.Else.edSet->setText("7.5");
         F.Else.rbSet->click();
         EXPECT_EQ(Cell("ElseVal"), "7.5");
         EXPECT_TRUE(F.Else.edSet->isEnabled());
         EXPECT_FALSE(F.Else.cbState->isEnabled());
         // The combo is disabled at this point; Choose works all the same because it emits the
         // signal itself. The radio click after it makes CLOSED the stored value.
         Choose(F.Else.cbState, 1);
         F.Else.rbState->click();
       },
       [&](TfmEditRule &F, const TPick &) {
         EXPECT_EQ(Cell("ElseVal"), "CLOSED");
         EXPECT_FALSE(F.Else.rbSet->isChecked());
         EXPECT_FALSE(F.Else.edSet->isEnabled());
         EXPECT_EQ(F.sgElse->item(0, 0)->text(), "иначе " + PumpLayer->Caption + " N1 " + StateText("Closed", "Pump"));
       }},
  };
  const char *const columns[] = {"Name", "LogOp", "Template", "If", "IfVal", "Then", "ThenVal", "Else", "ElseVal",
                                 "Disabled"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char *col : columns)
      SetCell(col, c.Row.count(col) ? c.Row.at(col) : QString());
    // Filling the row must not count as a step, or the check below that a single undo empties the
    // history would fail.
    History->Clear();
    QStringList before;
    for (const char *col : columns)
      before << Cell(col);
    TPick pick;
    {
      // Declared before the editor, so the editor is destroyed first and whatever it writes until
      // then still falls inside the one step.
      TUndoTransaction undo(QStringLiteral("Изменение правила"));
      // Layer and ID carry the starting object in and the picked one out. A start in another
      // layer, such as the stored tank, is handed back unchanged; otherwise the pump is picked.
      TfmEditRule f(M, [&](VGLayer *&Layer, qint64 &ID) {
        ++pick.Calls;
        pick.StartLayer = Layer;
        pick.StartID = ID;
        if (Layer == nullptr || Layer == PumpLayer) {
          Layer = PumpLayer;
          ID = Pump;
        }
        return true;
      });
      f.show();
      if (c.Act)
        c.Act(f, pick);
      c.Check(f, pick);
      SaveGrab(f, QString::fromUtf8(c.Name).replace(' ', '_'));
    }
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("\n").toStdString();
    // This holds even for cases that only look, such as the tab click: their LogOp starts empty,
    // so opening the editor has written IF.
    ASSERT_TRUE(History->CanUndo());
    EXPECT_EQ(History->UndoComment(), "Изменение правила");
    History->Undo();
    EXPECT_FALSE(History->CanUndo());
    QStringList after;
    for (const char *col : columns)
      after << Cell(col);
    EXPECT_EQ(after, before);
    // The mask is not one of the columns compared above, so its return is checked apart.
    EXPECT_FALSE(Rules->Sem()->IsMask(RuleID, TTag::kMaskSelected));
  }
}

TEST_F(EditRuleForm, TheRuleCommandCaptionsTheEditorAndNeedsTheLayers) {
  QString caption;
  // Queued before the command runs, because the command blocks in the editor's modal loop. The
  // timer fires inside that loop, and closing the dialog lets the command return.
  QTimer::singleShot(0, [&] {
    auto *d = qobject_cast<TfmEditRule *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    caption = d->windowTitle();
    QTest::keyClicks(d->edName, "Night");
    d->close();
  });
  // The rule command as the window binds it: the editor inside its undo step.
  const auto command = [](TAlphaRender &Render) {
    // The test opens no transaction of its own here: the undo step checked below comes from
    // EditRuleMethod.
    TMapContext map(Render);
    TObjectEditors editors(map);
    editors.EditRules = [](TAlphaRender &R) { EditRules(R, nullptr); };
    editors.EditRuleMethod(nullptr);
  };
  command(M);
  EXPECT_EQ(caption, "Редактор правил 500");
  EXPECT_EQ(Cell("Name"), "Night");
  EXPECT_EQ(History->UndoComment(), "Изменение правила");
  History->Undo();
  EXPECT_EQ(Cell("Name"), "");

  // A model with the standard groups but none of the layers. The command has to fail before a
  // dialog opens, as no timer is waiting to close one.
  TAlphaRender bare;
  bare.LoadGroups(MapTest::StandardGroups());
  // Returns the error's text whichever of the two types is thrown; without an error the fixed
  // answer makes the comparison fail.
  const auto failure = [&] {
    try {
      command(bare);
    } catch (const EAssertionFailed &e) {
      return e.Text();
    } catch (const ERvError &e) {
      return e.Message();
    }
    return QStringLiteral("no failure");
  };
  EXPECT_EQ(failure(), "Не найден слой шаблонов правил");
  // With the templates present the search gets one step further and fails on the other layers,
  // with a different message.
  MapTest::AddLayer(bare, Full("Settings", "RuleTemplate"), "Шаблоны");
  EXPECT_EQ(failure(), "Ошибка поиска слоев");
}

} // namespace
