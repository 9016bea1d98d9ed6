// The editors that model data name: the column choosers of label layers, the
// rule editor's guard and the coordinate write method of node layers.

#include "app/ObjectEditors.h"
#include "app/PublishedMethods.h"

#include "../map/MapTestKit.h"
#include "core/Errors.h"
#include "map/MapContext.h"

namespace {

using MapTest::AddLayer;
using MapTest::AddPoint;
using MapTest::Full;

// Checks the editors that layers call by a published name, mostly through EditorMethods and the
// table's write hooks, as model data would reach them. The fixture publishes the methods of E,
// then makes a node layer whose X and Y columns are hooked to SetCoord and a label that refers to
// node J1. SelectFields stands in for the column dialog: it records its parameters in Asked and
// returns Answer. The published methods are shared by the process, so TearDown withdraws them
// before E goes away.
class ObjectEditors : public MapTest::TModelFixture {
protected:
  TAlphaRender M;
  TMapContext Map{M};
  TObjectEditors E{Map};
  VGLayer *Junc = nullptr, *Label = nullptr;
  qint64 J1 = 0, L1 = 0;
  std::vector<QStringList> Asked;
  QStringList Answer;

  void SetUp() override {
    MapTest::TModelFixture::SetUp();
    M.LoadGroups(MapTest::StandardGroups());
    E.SelectFields = [this](TMemTable &, const QStringList &Params) {
      Asked.push_back(Params);
      return Answer;
    };
    TPublishedMethods methods;
    E.Publish(methods);
    // Has to come before the Junction layer, whose X and Y columns name SetCoord, so that the name
    // is known when they are made.
    InstallPublishedMethods(methods);
    Junc = AddLayer(M, Full("Model", "Junction"), "Узлы", {"Name", "X\rPut=SetCoord", "Y\rPut=SetCoord"});
    Map.JuncLayer = Junc;
    Map.CurObj = AddLayer(M, Full("Overlay", "Current object"), "Текущий");
    J1 = AddPoint(Junc, 5, 3);
    Label = AddLayer(M, Full("Model", "Label"), "Метки", {"Ref", "Field"});
    Label->Sem()->SetCanUndo(true);
    L1 = AddPoint(Label, 0, 0);
    Put(Label, L1, "Ref", TAlphaRender::EncodeObj(Junc, J1));
    Put(Label, L1, "Field", QStringLiteral("Name=Название"));
    // The choosers get just the layer, so the label they edit is the current one.
    Label->CurrentID = L1;
  }
  void TearDown() override {
    InstallPublishedMethods({});
    MapTest::TModelFixture::TearDown();
  }
  // Goes through the table and so sets off the column's write hook: putting X on the node layer
  // also moves the node.
  static void Put(VGLayer *L, qint64 ID, const char *Col, const QString &Value) {
    L->Sem()->Put(L->Sem()->ColID(QLatin1String(Col)), ID, Value, 0);
  }
  QString Field() { return Label->Sem()->Get(Label->Sem()->ColID("Field"), L1, -1); }
  TFPoint Point() { return Junc->GetGeom(J1, false)->GetPoint(0); }
};

// The dialog answers with two columns, but the first alone is stored, without a line break. The
// present choice is passed in as Selected, and an empty answer clears the cell.
TEST_F(ObjectEditors, ChooseObjFieldTakesOneColumn) {
  Answer = {QStringLiteral("X=X"), QStringLiteral("Y=Y")};
  ASSERT_TRUE(EditorMethods().Find(QStringLiteral("ChooseObjField"))(Label));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], (QStringList{"Selected=Name=Название", "OnlyOne"}));
  EXPECT_EQ(Field(), QStringLiteral("X=X"));
  Answer.clear(); // nothing chosen, or Cancel
  E.ChooseObjField(Label);
  EXPECT_EQ(Field(), QString());
}

// Unlike the single chooser, every line is stored with its CR LF, the last one too, and OnlyOne is
// not passed.
TEST_F(ObjectEditors, EditLabelMethodEndsEveryChosenLine) {
  Answer = {QStringLiteral("X=X"), QStringLiteral("Y=Y")};
  ASSERT_TRUE(EditorMethods().Find(QStringLiteral("EditLabelMethod"))(Label));
  EXPECT_EQ(Asked[0], QStringList{"Selected=Name=Название"});
  EXPECT_EQ(Field(), QStringLiteral("X=X\r\nY=Y\r\n"));
  History->Undo();
  EXPECT_EQ(Field(), QStringLiteral("Name=Название"));
  Answer.clear();
  E.EditLabelMethod(Label);
  EXPECT_EQ(Field(), QString());
}

TEST_F(ObjectEditors, AReferenceThatNamesNoLayerAsksNothing) {
  Put(Label, L1, "Ref", QStringLiteral("not a reference"));
  EXPECT_FALSE(E.ChooseObjField(Label));
  EXPECT_FALSE(E.EditLabelMethod(Label));
  EXPECT_TRUE(Asked.empty());
  EXPECT_EQ(Field(), QStringLiteral("Name=Название"));
}

// Publish binds the rule editor just when EditRules is set, so the name is missing after SetUp and
// the methods are published again here. The guard for the template layer runs before the editor,
// which is why ran stays 0.
TEST_F(ObjectEditors, RuleEditingNeedsTheTemplateLayer) {
  // Without the rule editor the name stays unbound.
  EXPECT_FALSE(EditorMethods().Find(QStringLiteral("EditRuleMethod")));
  int ran = 0;
  E.EditRules = [&](TAlphaRender &R) {
    ++ran;
    EXPECT_EQ(&R, &M);
  };
  TPublishedMethods methods;
  E.Publish(methods);
  InstallPublishedMethods(methods);
  const TEditorMethod edit = EditorMethods().Find(QStringLiteral("EditRuleMethod"));
  ASSERT_TRUE(edit);
  try {
    edit(Label);
    ADD_FAILURE();
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Не найден слой шаблонов правил"));
  }
  EXPECT_EQ(ran, 0);
  AddLayer(M, Full("Settings", "RuleTemplate"), "Шаблоны");
  // The method found above reads EditRules when it is called, so the replacement takes effect
  // without publishing again.
  E.EditRules = [&](TAlphaRender &) {
    ++ran;
    throw ERvError(QStringLiteral("сбой"));
  };
  EXPECT_THROW(edit(Label), ERvError);
  EXPECT_EQ(ran, 1);
  // The step was closed although the editor failed.
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Изменение правила"));
}

// The typed value is relative to the global offset: 7 with an offset of 100 puts X at 107. Each
// column moves its own coordinate, so Y stays 3 until it is written itself. The highlight is
// emptied, as it would still mark the old place.
TEST_F(ObjectEditors, SetCoordMovesTheNodeByTheGlobalOffset) {
  M.GlobalOfsX = QStringLiteral("100");
  AddPoint(Map.CurObj, 1, 1);
  Put(Junc, J1, "X", QStringLiteral("7"));
  EXPECT_EQ(Point().X, 107);
  EXPECT_EQ(Point().Y, 3);
  EXPECT_EQ(Map.CurObj->Sem()->Count(), 0);
  Put(Junc, J1, "Y", QStringLiteral("-2.5"));
  EXPECT_EQ(Point().Y, -2.5);
  // The text is converted before the shape is touched, so a bad number leaves the node at 107.
  EXPECT_THROW(E.SetCoord(Junc->Sem(), QStringLiteral("X"), J1, QStringLiteral("abc")), ERvError);
  EXPECT_EQ(Point().X, 107);
  // Another layer's table, or another column, moves nothing.
  E.SetCoord(Label->Sem(), QStringLiteral("X"), L1, QStringLiteral("9"));
  E.SetCoord(Junc->Sem(), QStringLiteral("Name"), J1, QStringLiteral("9"));
  EXPECT_EQ(Point().X, 107);
  EXPECT_EQ(Label->GetGeom(L1, false)->GetPoint(0).X, 0);
}

} // namespace
