// The context menu's one-object edits: which items show, conversion, erasing,
// bends and the coordinate list.

#include "MapEditKit.h"

#include "core/Errors.h"
#include "map/MapGeometry.h"

using namespace MapTest;

namespace {

class OneObjectEdits : public MapEditFixture {
protected:
  // j1 -p1- j -p2- j2
  void Star() {
    J1 = Node(C.JuncLayer, 0, 0);
    J = Node(C.JuncLayer, 50, 0, QStringLiteral("7"));
    J2 = Node(C.JuncLayer, 100, 0);
    P1 = Pipe(J1, J);
    P2 = Pipe(J, J2);
    Put(C.JuncLayer, J, "Name", QStringLiteral("N7"));
    History->Clear();
  }
  // A calibration row referring to (L, ID).
  void Refer(VGLayer *L, qint64 ID) {
    const qint64 cal = Node(C.CalLayer, 500, 500);
    Put(C.CalLayer, cal, "Ref", TAlphaRender::EncodeObj(L, ID));
    // As a loaded model registers the references it holds.
    C.CalLayer->Sem()->AddRef(C.CalLayer->Sem()->ColID(QStringLiteral("Ref")), L->Sem());
    History->Clear();
  }
  qint64 J1 = 0, J = 0, J2 = 0, P1 = 0, P2 = 0;
};

TEST_F(OneObjectEdits, MenuItemsFollowTheObjectKind) {
  struct Case {
    const char *Name;
    VGLayer *Layer;
    QStringList Shown;
  };
  const auto shown = [&](const TMapMenuItems &m) {
    QStringList s;
    const std::pair<bool, const char *> all[] = {
        {m.Chg2Resr, "Resr"},     {m.Chg2Tank, "Tank"},       {m.Chg2Outf, "Outf"},     {m.Chg2Shnt, "Shnt"},
        {m.Chg2Pump, "Pump"},     {m.Chg2Valv, "Valv"},       {m.Chg2HChg, "HChg"},     {m.Chg2ThSt, "ThSt"},
        {m.Chg2Junc, "Junc"},     {m.Chg2Pipe, "Pipe"},       {m.ChgType, "ChgType"},   {m.InsertVert, "InsertVert"},
        {m.SelectTopology, "Topo"}, {m.DividePipe, "Divide"}, {m.Reverse, "Reverse"},   {m.EraseObj, "Erase"},
        {m.ConnectInto, "Connect"}, {m.RemoveVert, "RemoveVert"}, {m.CoordList, "Coords"}, {m.LinkedObjects, "Linked"}};
    for (const auto &[on, name] : all)
      if (on)
        s.append(QLatin1String(name));
    return s;
  };
  const QStringList common = {"Erase", "Connect", "RemoveVert", "Coords", "Linked"};
  const qint64 j = Node(C.JuncLayer, 0, 0);
  const qint64 t = Node(C.TankLayer, 0, 0);
  const qint64 p = Pipe(j, Node(C.JuncLayer, 9, 0));
  const qint64 v = Link(C.ValvLayer, C.JuncLayer, j, C.JuncLayer, j);
  EXPECT_TRUE(shown(Edits.MenuItems(nullptr, 0)).isEmpty());
  EXPECT_FALSE(Edits.MenuItems(nullptr, 0).Any());
  EXPECT_EQ(shown(Edits.MenuItems(C.JuncLayer, j)), QStringList({"Resr", "Tank", "ChgType"}) + common);
  EXPECT_EQ(shown(Edits.MenuItems(C.TankLayer, t)), QStringList({"Junc", "ChgType"}) + common);
  EXPECT_EQ(shown(Edits.MenuItems(C.PipeLayer, p)),
            QStringList({"Pump", "Valv", "ChgType", "InsertVert", "Topo", "Divide", "Reverse"}) + common);
  EXPECT_EQ(shown(Edits.MenuItems(C.ValvLayer, v)), QStringList({"Pipe", "ChgType", "Divide", "Reverse"}) + common);
  // A label has no conversion; an id that is no row has no linked objects.
  EXPECT_EQ(shown(Edits.MenuItems(C.LablLayer, 12345)), QStringList({"Erase", "Connect", "RemoveVert", "Coords"}));
}

TEST_F(OneObjectEdits, LinkedObjectsListTiedLinksThenReferringRows) {
  Star();
  Refer(C.JuncLayer, J);
  const auto list = Edits.LinkedObjects(C.JuncLayer, J);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Layer, C.PipeLayer);
  EXPECT_EQ(list[2].Layer, C.CalLayer);
  EXPECT_EQ(list[0].Caption, QStringLiteral("Слой: ") + C.PipeLayer->Caption + QStringLiteral(" , объект:  (ID=") +
                                 QString::number(list[0].ID) + QStringLiteral(")"));
  EXPECT_EQ(list[0].Hint, TAlphaRender::EncodeObj(C.PipeLayer, list[0].ID));
}

TEST_F(OneObjectEdits, JunctionToTankMovesTheTiesAndIsOneStep) {
  Star();
  Defaulted.clear();
  M.CurrentLayer = C.JuncLayer;
  C.JuncLayer->CurrentID = J;
  ASSERT_EQ(Edits.ChangeType(TMapConversion::ToTank), C.TankLayer);
  const qint64 tank = C.TankLayer->CurrentID;
  EXPECT_EQ(Rows(C.JuncLayer), 2);
  EXPECT_EQ(C.PipeLayer->MasterLLayer(P1), C.TankLayer);
  EXPECT_EQ(C.PipeLayer->MasterLID(P1), tank);
  EXPECT_EQ(C.PipeLayer->MasterFID(P2), tank);
  EXPECT_EQ(Cell(C.TankLayer, tank, "Name"), QStringLiteral("N7"));
  EXPECT_EQ(Cell(C.TankLayer, tank, "Elevation"), QStringLiteral("7"));
  EXPECT_EQ(Defaulted, QStringList{C.TankLayer->Name + QStringLiteral("#") + QString::number(tank)});
  EXPECT_EQ(Shown.last(), C.TankLayer->Name + QStringLiteral("#") + QString::number(tank));

  EXPECT_EQ(History->UndoComment(), QStringLiteral("Преобразование"));
  History->Undo();
  EXPECT_EQ(Rows(C.TankLayer), 0);
  EXPECT_EQ(Rows(C.JuncLayer), 3);
  EXPECT_EQ(C.PipeLayer->MasterLID(P1), J);
  EXPECT_EQ(C.PipeLayer->MasterLLayer(P1), C.JuncLayer);
}

TEST_F(OneObjectEdits, ConvertingTheSelectionAsksFirst) {
  Star();
  for (qint64 id : {J1, J, J2})
    C.JuncLayer->Sem()->SetMask(id, TTag::kMaskSelected);
  M.CurrentLayer = C.JuncLayer;
  C.JuncLayer->CurrentID = J;

  Answers.Reply = TAnswer::Cancel;
  EXPECT_EQ(Edits.ChangeType(TMapConversion::ToResr), nullptr);
  EXPECT_EQ(Answers.Questions, QStringList{QStringLiteral("Преобразовать выделенные объекты: 3")});
  EXPECT_EQ(Rows(C.ResrLayer), 0);

  Answers.Reply = TAnswer::Ok;
  EXPECT_EQ(Edits.ChangeType(TMapConversion::ToResr), C.ResrLayer);
  EXPECT_EQ(Rows(C.ResrLayer), 3);
  EXPECT_EQ(Rows(C.JuncLayer), 0);
  History->Undo();
  EXPECT_EQ(Rows(C.JuncLayer), 3);
}

TEST_F(OneObjectEdits, ASelectedRowWithoutGeometryIsRefusedInsteadOfConverted) {
  // A row added through the table has no place on the map to convert.
  const qint64 a = Node(C.JuncLayer, 0, 0);
  const qint64 bare = C.JuncLayer->Sem()->NextID();
  C.JuncLayer->Sem()->OldAdd(bare);
  for (qint64 id : {a, bare})
    C.JuncLayer->Sem()->SetMask(id, TTag::kMaskSelected);
  M.CurrentLayer = C.JuncLayer;
  C.JuncLayer->CurrentID = a;
  Answers.Reply = TAnswer::Ok;
  try {
    Edits.ChangeType(TMapConversion::ToTank);
    FAIL() << "converted";
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Попытка получения несуществующей геометрии"));
  }
  EXPECT_EQ(Rows(C.TankLayer), 0);
  EXPECT_EQ(Rows(C.JuncLayer), 2);
}

TEST_F(OneObjectEdits, AReferencedJunctionIsNotConverted) {
  Star();
  Refer(C.JuncLayer, J);
  M.CurrentLayer = C.JuncLayer;
  C.JuncLayer->CurrentID = J;
  try {
    Edits.ChangeType(TMapConversion::ToTank);
    FAIL() << "converted";
  } catch (const ERvError &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Нарушение связи с таблицей "))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(C.CalLayer->Sem()->Name)) << e.Message().toStdString();
  }
  EXPECT_EQ(Rows(C.TankLayer), 0);
  EXPECT_EQ(Rows(C.JuncLayer), 3);
  // The step closed on the way out, empty.
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Преобразование"));
  History->Undo();
  EXPECT_EQ(Rows(C.JuncLayer), 3);
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(OneObjectEdits, CopySameSemanticFillsOnlyEmptyCellsOfMatchingColumns) {
  const qint64 a = Node(C.JuncLayer, 0, 0, QStringLiteral("5"));
  Put(C.JuncLayer, a, "Name", QStringLiteral("A"));
  const qint64 t = Node(C.TankLayer, 0, 0);
  Put(C.TankLayer, t, "Name", QStringLiteral("kept"));
  TMapEdits::CopySameSemantic(C.JuncLayer->Sem(), a, C.TankLayer->Sem(), t);
  EXPECT_EQ(Cell(C.TankLayer, t, "Name"), QStringLiteral("kept"));
  EXPECT_EQ(Cell(C.TankLayer, t, "Elevation"), QStringLiteral("5"));
}

TEST_F(OneObjectEdits, ErasingAJunctionTakesItsPipesInOneStep) {
  Star();
  Shown.clear();
  EXPECT_EQ(Edits.EraseLayerObject(C.JuncLayer, J), QString());
  EXPECT_EQ(Rows(C.JuncLayer), 2);
  EXPECT_EQ(Rows(C.PipeLayer), 0);
  EXPECT_EQ(Shown, QStringList{QStringLiteral("nil#-1")});
  EXPECT_EQ(History->UndoComment(), QStringLiteral("Удаление объекта"));
  History->Undo();
  EXPECT_EQ(Rows(C.JuncLayer), 3);
  EXPECT_EQ(Rows(C.PipeLayer), 2);
  EXPECT_EQ(C.PipeLayer->MasterLID(P1), J);
}

TEST_F(OneObjectEdits, ARefusedDeletionErasesNothing) {
  Star();
  Node(C.JuncLayer, 9, 9); // an earlier step that must survive the rollback
  Refer(C.PipeLayer, P2);
  const QString error = Edits.EraseLayerObject(C.JuncLayer, J);
  EXPECT_TRUE(error.startsWith(QStringLiteral("Нарушение связи с таблицей "))) << error.toStdString();
  EXPECT_EQ(Rows(C.JuncLayer), 4);
  EXPECT_EQ(Rows(C.PipeLayer), 2);
  EXPECT_EQ(C.PipeLayer->MasterLID(P1), J);
  EXPECT_FALSE(History->CanRedo());

  M.CurrentLayer = C.JuncLayer;
  C.JuncLayer->CurrentID = J;
  EXPECT_EQ(Edits.EraseCurrent(), error);
  EXPECT_EQ(Answers.Messages, QStringList{error});
}

TEST_F(OneObjectEdits, ABendGoesAtTheClickAndRemovingKeepsALine) {
  const qint64 p = Pipe(Node(C.JuncLayer, 0, 0), Node(C.JuncLayer, 100, 0), {{50, 0}});
  M.CurrentLayer = C.PipeLayer;
  C.PipeLayer->CurrentID = p;
  ASSERT_TRUE(Edits.InsertVertex(TFPoint{70, 3}));
  EXPECT_EQ(Points(C.PipeLayer, p), (std::vector<TFPoint>{{0, 0}, {50, 0}, {70, 3}, {100, 0}}));

  EXPECT_FALSE(Edits.RemoveVertex(C.PipeLayer, p, TFPoint{1, 1})); // never the first point
  EXPECT_TRUE(Edits.RemoveVertex(C.PipeLayer, p, TFPoint{51, 1}));
  EXPECT_TRUE(Edits.RemoveVertex(C.PipeLayer, p, TFPoint{69, 3}));
  EXPECT_EQ(Points(C.PipeLayer, p), (std::vector<TFPoint>{{0, 0}, {100, 0}}));
  EXPECT_FALSE(Edits.RemoveVertex(C.PipeLayer, p, TFPoint{99, 0})); // a line keeps two points
  EXPECT_EQ(Points(C.PipeLayer, p), (std::vector<TFPoint>{{0, 0}, {100, 0}}));
  EXPECT_EQ(C.PipeLayer->MasterLLayer(p), C.JuncLayer);
}

TEST_F(OneObjectEdits, CoordinateListOfAPolygonGivesPerimeterAndArea) {
  const auto g = MakeShape(5, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  const TCoordList list = Edits.CoordList(*g);
  EXPECT_EQ(list.X.first(), QStringLiteral("0.00000000"));
  EXPECT_EQ(list.Y[2], QStringLiteral("10.00000000"));
  EXPECT_EQ(list.Status, QStringLiteral("Периметр: 40.00, площадь: 100.00"));
  EXPECT_EQ(Edits.CoordList(*MakeShape(3, {{0, 0}, {3, 4}})).Status, QStringLiteral("Длина: 5.00"));
}

} // namespace
