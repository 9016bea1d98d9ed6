#include "LayerTestKit.h"

#include "TestData.h"

#include "core/NetworkGraph.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"

#include <cmath>
#include <limits>

namespace {

using LayerTest = THistoryFixture;

// Lets a test spoil a stored geometry the way no public operation can.
class TProbeLayer : public VGLayer {
public:
  using VGLayer::Geom;
  using VGLayer::VGLayer;
};

// Ids found over an area, in cursor order.
std::vector<qint64> Found(VGLayer &L, const TFExtent &Area) {
  std::vector<qint64> ids;
  std::unique_ptr<TSearch> s;
  if (L.FindFirst(Area, s, nullptr))
    do
      ids.push_back(s->ID());
    while (s->Next());
  return ids;
}

} // namespace

TEST(VGLayer, NamesFromTheLayerName) {
  const struct {
    const char *Given, *Name, *Caption;
  } cases[] = {{"Junction=Узлы", "Junction", "Узлы"}, {"Трубы", "Трубы", "Трубы"}, {"a=b=c", "a", "b=c"}};
  for (const auto &c : cases) {
    VGLayer l(QString::fromUtf8(c.Given), 3);
    EXPECT_EQ(l.Name, QString::fromUtf8(c.Name));
    EXPECT_EQ(l.Caption, QString::fromUtf8(c.Caption));
    EXPECT_EQ(l.Sem()->Name, QString::fromUtf8(c.Caption));
    EXPECT_EQ(l.DefaultShapeType, 3);
    EXPECT_EQ(l.CurrentID, -1);
  }
}

TEST_F(LayerTest, NewGeomAddsRowsAndHandsOutCopies) {
  VGLayer l(QStringLiteral("L"), 1);
  int added = 0;
  l.OnAfterAdd = [&](VGLayer *) { ++added; };
  const qint64 a = l.NewGeom(*PointShape(1, 2));
  const qint64 b = l.NewGeom(*LineShape({{{0, 0}, {3, 4}}}));
  const qint64 named = 77;
  EXPECT_EQ(l.NewGeom(*PointShape(5, 5), &named), 77);
  EXPECT_NE(a, b);
  EXPECT_EQ(l.Sem()->GetKey(2), 77); // the newest row is the last
  EXPECT_EQ(added, 3);
  EXPECT_EQ(l.DefaultShapeType, 1);

  std::unique_ptr<TGeometry> copy = l.GetGeom(b, false);
  ASSERT_TRUE(copy);
  copy->SetPoint(0, {9, 9});
  EXPECT_EQ(l.FirstPoint(b), (TFPoint{0, 0})); // the layer keeps its own
  EXPECT_EQ(l.LastPoint(b), (TFPoint{3, 4}));

  EXPECT_EQ(FailureOf([&] { l.NewGeom(*PointShape(0, 0), &named); }),
            QStringLiteral("Попытка добавления существующего ключа"));
  auto shifted = PointShape(0, 0);
  shifted->SetPart(0, 1);
  EXPECT_EQ(FailureOf([&] { l.NewGeom(*shifted); }), QStringLiteral("Ошибка смещения геометрии"));
  auto strange = PointShape(0, 0);
  strange->ShapeType = 7;
  EXPECT_EQ(FailureOf([&] { l.NewGeom(*strange); }), QStringLiteral("Ошибка типа геометрии"));
  EXPECT_EQ(l.Sem()->Count(), 3);
}

// The caller's geometry gets its extent filled by NewGeom and SetGeom, so it
// may be read after the call without asking the layer for a copy; a const one
// is left as given.
TEST_F(LayerTest, NewGeomAndSetGeomFillTheCallersExtent) {
  VGLayer l(QStringLiteral("L"), 3);
  auto line = LineShape({{{0, 0}, {3, 4}}});
  line->Extent = TFExtent::Empty();
  const qint64 id = l.NewGeom(*line);
  EXPECT_EQ(line->Extent, (TFExtent{0, 0, 3, 4}));
  line->SetPoint(1, {-2, 7});
  l.SetGeom(id, *line);
  EXPECT_EQ(line->Extent, (TFExtent{-2, 0, 0, 7}));
  EXPECT_EQ(l.GetGeom(id, false)->Extent, line->Extent);

  auto kept = LineShape({{{1, 1}, {2, 2}}});
  kept->Extent = TFExtent::Empty();
  const TGeometry &frozen = *kept;
  l.SetGeom(id, frozen);
  EXPECT_TRUE(std::isnan(frozen.Extent.MinX)); // still empty
  EXPECT_EQ(l.GetGeom(id, false)->Extent, (TFExtent{1, 1, 2, 2}));
}

// A shape made in place is stored, undone and refused as NewGeom does with
// the same geometry.
TEST_F(LayerTest, NewShapeStoresWhatNewGeomStores) {
  const std::vector<TFPoint> line{{0, 0}, {3, 4}, {-1, 2}};
  auto viaGeom = UndoLayer(QStringLiteral("L"), 1), viaShape = UndoLayer(QStringLiteral("L"), 1);
  const qint64 named = 40;
  const qint64 a = viaGeom->NewGeom(*PointShape(1, 2));
  const qint64 b = viaGeom->NewGeom(*LineShape({{line[0], line[1], line[2]}}), &named);
  int added = 0;
  viaShape->OnAfterAdd = [&](VGLayer *) { ++added; };
  const TFPoint point{1, 2};
  EXPECT_EQ(viaShape->NewShape(1, &point, 1), a);
  EXPECT_EQ(viaShape->NewShape(3, line.data(), int(line.size()), &named), b);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(viaShape->DefaultShapeType, 3);
  for (const qint64 id : {a, b}) {
    EXPECT_EQ(viaShape->ExportGeom(id), viaGeom->ExportGeom(id)) << id;
    EXPECT_EQ(viaShape->GetGeom(id, false)->Extent, viaGeom->GetGeom(id, false)->Extent) << id;
  }

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TFPoint bad{0, nan};
  EXPECT_EQ(FailureOf([&] { viaShape->NewShape(1, &bad, 1); }),
            QStringLiteral("Координата геометрии не является конечным числом"));
  EXPECT_EQ(FailureOf([&] { viaShape->NewShape(7, &point, 1); }), QStringLiteral("Ошибка типа геометрии"));
  EXPECT_EQ(FailureOf([&] { viaShape->NewShape(1, &point, 1, &named); }),
            QStringLiteral("Попытка добавления существующего ключа"));
  EXPECT_EQ(viaShape->Sem()->Count(), 2);
  // No id was used up by the refusals.
  const qint64 next = viaGeom->NewGeom(*PointShape(1, 2));
  EXPECT_EQ(viaShape->NewShape(1, &point, 1), next);

  // Undo takes the shapes away as it takes NewGeom's objects away.
  while (History->CanUndo())
    History->Undo();
  EXPECT_EQ(viaShape->Sem()->Count(), 0);
  EXPECT_EQ(viaGeom->Sem()->Count(), 0);
}

TEST_F(LayerTest, RowsWithoutGeometry) {
  VGLayer l(QStringLiteral("L"), 1);
  l.Sem()->Add(5); // a table row added before any geometry
  const qint64 id = l.NewGeom(*PointShape(1, 1));
  l.Sem()->Add(9); // a row beyond the geometry array
  EXPECT_EQ(l.GetGeom(123, false), nullptr);
  EXPECT_EQ(l.GetGeom(9, false), nullptr);
  EXPECT_EQ(l.GetGeom(5, true), nullptr);
  EXPECT_EQ(FailureOf([&] { l.GetGeom(5, false); }), QStringLiteral("Попытка получения несуществующей геометрии"));
  EXPECT_EQ(FailureOf([&] { l.FirstPoint(123); }), QStringLiteral("Попытка получения несуществующей геометрии"));
  EXPECT_EQ(l.ExportGeom(5), QString());
  EXPECT_FALSE(l.ExportGeom(id).isEmpty());

  // A row beyond the array gets its geometry without journal or undo lines.
  l.SetCanUndo(true);
  l.SetGeom(9, *PointShape(4, 4));
  EXPECT_FALSE(History->CanUndo());
  EXPECT_EQ(l.FirstPoint(9), (TFPoint{4, 4}));
  l.SetGeom(5, *PointShape(3, 3));
  EXPECT_TRUE(History->CanUndo());
  EXPECT_EQ(Found(l, TFExtent{0, 0, 10, 10}).size(), 3u);

  VGLayer empty(QStringLiteral("E"), 1);
  empty.Sem()->Add(1);
  EXPECT_EQ(empty.DelGeom(1), QStringLiteral("No geom"));
  EXPECT_EQ(empty.Sem()->Count(), 1);
}

TEST_F(LayerTest, StaleExtentIsReportedUntilCancelled) {
  TNullPrompt prompt;
  prompt.Reply = TAnswer::Ok;
  SetPrompt(&prompt);
  TProbeLayer l(QStringLiteral("L=Слой"), 1);
  const qint64 id = l.NewGeom(*PointShape(1, 1));
  l.Geom[0]->SetPoint(0, {2, 2}); // the stored extent no longer fits
  EXPECT_TRUE(l.GetGeom(id, false));
  EXPECT_TRUE(l.GetGeom(id, false));
  prompt.Reply = TAnswer::Cancel;
  l.GetGeom(id, false);
  l.GetGeom(id, false);
  SetPrompt(nullptr);
  EXPECT_EQ(prompt.Questions,
            QStringList(3, QStringLiteral("Ошибка EXTENT Слой ") + QString::number(id)));
  EXPECT_FALSE(l.ControlExtent);
}

TEST_F(LayerTest, DelGeomKeepsRowsGeometryAndIndexTogether) {
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast removal" : "ordered removal");
    VGLayer l(QStringLiteral("L"), 1);
    l.Sem()->SetFastRemove(fast);
    std::vector<qint64> ids;
    for (int i = 0; i < 4; ++i)
      ids.push_back(l.NewGeom(*PointShape(i * 10, 0)));
    EXPECT_EQ(Found(l, TFExtent{-1, -1, 100, 1}).size(), 4u); // builds the index
    int deleted = 0;
    l.OnDel = [&](VGLayer *) { ++deleted; };
    EXPECT_EQ(l.DelGeom(ids[1]), QString());
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(l.Sem()->Count(), 3);
    // Every remaining row keeps its own geometry, and the index finds each one.
    for (int row = 0; row < 3; ++row) {
      const qint64 id = l.Sem()->GetKey(row);
      const int i = int(std::find(ids.begin(), ids.end(), id) - ids.begin());
      EXPECT_EQ(l.FirstPoint(id), (TFPoint{i * 10.0, 0}));
      EXPECT_EQ(Found(l, TFExtent{i * 10.0, 0, i * 10.0, 0}), std::vector<qint64>{id});
    }
    EXPECT_EQ(l.Sem()->GetKey(1), fast ? ids[3] : ids[2]);
    EXPECT_TRUE(Found(l, TFExtent{9, -1, 11, 1}).empty());
    l.FastMode();
    EXPECT_EQ(Found(l, TFExtent{-1, -1, 100, 1}).size(), 3u);
  }
}

// Found by fuzzing the command replay: a row added through the table, an
// object deleted, then two undos gave the row back without its shape and left
// the shape past the last row, still in the extent.
TEST_F(LayerTest, TableRowsAndGeometriesStayInStepThroughUndoAndRedo) {
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast removal" : "ordered removal");
    History->Clear();
    TProbeLayer l(QStringLiteral("L"), 1);
    l.SetCanUndo(true);
    l.Sem()->SetCanUndo(true);
    l.Sem()->SetFastRemove(fast);
    const qint64 a = l.NewGeom(*PointShape(0, 0));
    const qint64 b = l.NewGeom(*PointShape(10, 0));
    l.Sem()->Add(50); // a row without a shape, recorded by the table
    {
      TUndoTransaction t(QStringLiteral("Удаление"));
      ASSERT_EQ(l.DelGeom(a), QString());
    }
    History->Undo(); // the deletion
    History->Undo(); // the added row
    EXPECT_EQ(l.Sem()->Count(), 2);
    EXPECT_LE(l.Geom.size(), 2u);
    EXPECT_EQ(PointsOf(l, a), (std::vector<TFPoint>{TFPoint{0, 0}}));
    EXPECT_EQ(PointsOf(l, b), (std::vector<TFPoint>{TFPoint{10, 0}}));
    EXPECT_EQ(l.Extent(), (TFExtent{0, 0, 10, 0}));

    History->Redo(); // the row again
    History->Redo(); // the deletion again
    EXPECT_EQ(l.Sem()->IndexOf(a), -1);
    EXPECT_GE(l.Sem()->IndexOf(50), 0);
    EXPECT_EQ(l.GetGeom(50, true), nullptr);
    EXPECT_EQ(PointsOf(l, b), (std::vector<TFPoint>{TFPoint{10, 0}}));
    EXPECT_EQ(l.Extent(), (TFExtent{10, 0, 10, 0}));
  }
}

// The journal form of the same mix-up: "Del" sent to a layer's table. A row
// with a shape leaves only with it (DelGeom); a row without one may go, and
// the shape of the row that takes its place moves with that row.
TEST_F(LayerTest, TableDeletesOnlyRowsWithoutShapeAndShapesFollowTheRows) {
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast removal" : "ordered removal");
    TProbeLayer l(QStringLiteral("L"), 1);
    l.Sem()->SetFastRemove(fast);
    const qint64 a = l.NewGeom(*PointShape(0, 0));
    const qint64 b = l.NewGeom(*PointShape(10, 0));
    EXPECT_EQ(FailureOf([&] { l.Sem()->Perform(QStringLiteral("Del\t") + IntToHex16(a)); }),
              QStringLiteral("Объект %1 слоя \"L\" имеет геометрию и удаляется только вместе с ней").arg(a));
    EXPECT_EQ(l.Sem()->Count(), 2);
    EXPECT_EQ(PointsOf(l, b), (std::vector<TFPoint>{TFPoint{10, 0}}));

    // Rows: 7 (no shape), b, c; the table removes 7.
    l.Sem()->Add(7);
    ASSERT_EQ(l.DelGeom(a), QString());
    const qint64 c = l.NewGeom(*PointShape(20, 5));
    EXPECT_EQ(Found(l, TFExtent{-1, -1, 30, 10}).size(), 2u); // builds the index
    l.Sem()->Perform(QStringLiteral("Del\t") + IntToHex16(7));
    EXPECT_EQ(l.Sem()->Count(), 2);
    EXPECT_EQ(l.Geom.size(), 2u);
    for (int row = 0; row < 2; ++row)
      EXPECT_EQ(l.Geom[size_t(row)]->ID(), l.Sem()->GetKey(row));
    EXPECT_EQ(PointsOf(l, b), (std::vector<TFPoint>{TFPoint{10, 0}}));
    EXPECT_EQ(PointsOf(l, c), (std::vector<TFPoint>{TFPoint{20, 5}}));
    EXPECT_EQ(Found(l, TFExtent{19, 4, 21, 6}), std::vector<qint64>{c});
    EXPECT_EQ(l.Extent(), (TFExtent{10, 0, 20, 5}));
  }
}

// A NaN coordinate never passes the extent check, so every GetGeom of such an
// object asked "Ошибка EXTENT": no door lets one in.
TEST_F(LayerTest, NonFiniteCoordinatesNeverEnterTheLayer) {
  TNullPrompt prompt;
  SetPrompt(&prompt);
  auto l = UndoLayer(QStringLiteral("L"), 1);
  const qint64 id = l->NewGeom(*PointShape(1, 1));
  const double inf = std::numeric_limits<double>::infinity();
  const QString refused = QStringLiteral("Координата геометрии не является конечным числом");
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
    TGeometry g(TFPoint{0, bad});
    EXPECT_EQ(FailureOf([&] { l->NewGeom(g); }), refused);
    EXPECT_EQ(FailureOf([&] { l->SetGeom(id, g); }), refused);
    const QString text = QString::fromLatin1(g.ExportToStr());
    EXPECT_EQ(FailureOf([&] { l->Perform(QStringLiteral("NewGeom\t") + IntToHex16(99) + QLatin1Char('\t') + text); }),
              refused);
    EXPECT_EQ(FailureOf([&] { l->Perform(QStringLiteral("SetGeom\t") + IntToHex16(id) + QLatin1Char('\t') + text); }),
              refused);
  }
  EXPECT_EQ(l->Sem()->Count(), 1);
  EXPECT_EQ(PointsOf(*l, id), (std::vector<TFPoint>{TFPoint{1, 1}}));
  EXPECT_TRUE(prompt.Questions.isEmpty());
  SetPrompt(nullptr);
}

TEST_F(LayerTest, DelGeomRefusesAReferencedObjectAndUntiesTheRest) {
  auto junctions = UndoLayer(QStringLiteral("Junction=Узлы"), 1);
  auto pipes = UndoLayer(QStringLiteral("Pipe=Трубы"), 3);
  const qint64 j1 = junctions->NewGeom(*PointShape(0, 0));
  const qint64 j2 = junctions->NewGeom(*PointShape(10, 0));
  const qint64 p = pipes->NewGeom(*LineShape({{{0, 0}, {10, 0}}}));
  pipes->SetMaster(p, true, junctions.get(), j1);
  pipes->SetMaster(p, false, junctions.get(), j2);
  const int from = pipes->Sem()->AddCol(QStringLiteral("From\r\nType=N"));
  ASSERT_TRUE(pipes->Sem()->AddPK(from, junctions->Sem()));
  pipes->Sem()->Put(from, p, QString::number(j1), 0);

  EXPECT_EQ(junctions->DelGeom(j1), QStringLiteral("Нарушение связи с таблицей Трубы"));
  EXPECT_EQ(junctions->Sem()->Count(), 2);
  EXPECT_EQ(pipes->MasterFID(p), j1);

  {
    TUndoTransaction t(QStringLiteral("Удаление"));
    EXPECT_EQ(junctions->DelGeom(j2), QString());
  }
  EXPECT_EQ(pipes->MasterLLayer(p), nullptr);
  EXPECT_EQ(pipes->LastPoint(p), (TFPoint{10, 0}));
  History->Undo();
  EXPECT_EQ(junctions->FirstPoint(j2), (TFPoint{10, 0}));
  EXPECT_EQ(pipes->MasterLLayer(p), junctions.get());
  EXPECT_EQ(pipes->MasterLID(p), j2);
}

TEST_F(LayerTest, ClearKeepsWhatItsModeSays) {
  const struct {
    int Mode;
    int Columns, Rows;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 2}};
  for (const auto &c : cases) {
    VGLayer l(QStringLiteral("L"), 1);
    l.Sem()->AddCol(QStringLiteral("Name"));
    int modified = 0;
    l.OnModify = [&](VGLayer *, const QString &ID) {
      ++modified;
      EXPECT_TRUE(ID.isEmpty());
    };
    l.NewGeom(*PointShape(0, 0));
    l.NewGeom(*PointShape(1, 1));
    EXPECT_TRUE(l.Clear(c.Mode));
    EXPECT_FALSE(l.HaveGeom());
    EXPECT_EQ(l.Sem()->ColCnt(false), c.Columns) << c.Mode;
    EXPECT_EQ(l.Sem()->Count(), c.Rows) << c.Mode;
    EXPECT_EQ(modified, 1);
    l.NeedToRepaint = false;
    l.Clear(c.Mode); // nothing left: no event, nothing to redraw
    EXPECT_EQ(modified, 1);
    EXPECT_FALSE(l.NeedToRepaint);
    EXPECT_TRUE(l.Extent().IsEmpty());
  }
}

TEST_F(LayerTest, MasksSelectAndUndoOnlyWhatChanged) {
  auto l = UndoLayer(QStringLiteral("L"), 1);
  const qint64 a = l->NewGeom(*PointShape(0, 0));
  const qint64 b = l->NewGeom(*PointShape(1, 1));
  History->Clear();
  EXPECT_EQ(l->AddMask(b, 0x20), 0);
  TIntList sel;
  l->GetSelList(sel);
  ASSERT_EQ(sel.Count(), 1);
  EXPECT_EQ(sel.GetKey(0), b);
  EXPECT_EQ(sel.GetObj(0), l.get());
  History->Clear();
  EXPECT_EQ(l->AddMask(b, 0x20), 0x20);
  EXPECT_FALSE(History->CanUndo()); // nothing changed, nothing recorded
  EXPECT_EQ(l->RemMask(a, 0x20), 0);
  EXPECT_FALSE(History->CanUndo());

  // Adding two bits of which one was set: undo takes back only the new one.
  EXPECT_EQ(l->AddMask(b, 0x21), 0x20);
  History->Undo();
  EXPECT_TRUE(l->Sem()->IsMask(b, 0x20));
  EXPECT_FALSE(l->Sem()->IsMask(b, 0x01));
  EXPECT_EQ(l->RemMask(b, 0x21), 0x20);
  History->Undo();
  EXPECT_EQ(l->Sem()->GetTag(l->Sem()->IndexOf(b)), 0x20);
  EXPECT_EQ(FailureOf([&] { l->AddMask(999, 1); }), QStringLiteral("Выход индекса за границу"));
}

// A junction layer and a pipe layer: the pipe follows its junction, one undo
// puts both back, and the journal rebuilds the same model in fresh layers.
TEST_F(LayerTest, MovingATiedJunctionUndoAndJournalReplay) {
  const QString journal = TestOutDir() + QStringLiteral("/scenario.journal");
  ASSERT_TRUE(History->SetCmndFile(journal));
  qint64 counter = 1;
  auto junctions = UndoLayer(QStringLiteral("Junction=Узлы"), 1);
  auto pipes = UndoLayer(QStringLiteral("Pipe=Трубы"), 3);
  for (VGLayer *l : {junctions.get(), pipes.get()}) {
    l->Sem()->SetNextIDPtr(&counter);
    l->Sem()->AddCol(QStringLiteral("Name=Имя"));
    History->AddCmndObj(l);
  }
  History->EndOfHeader();

  qint64 j1 = 0, j2 = 0, p = 0;
  {
    TUndoTransaction t(QStringLiteral("Ввод"));
    j1 = junctions->NewGeom(*PointShape(0, 0));
    j2 = junctions->NewGeom(*PointShape(10, 0));
    p = pipes->NewGeom(*LineShape({{{0, 0}, {5, 5}, {10, 0}}}));
    pipes->SetMaster(p, true, junctions.get(), j1);
    pipes->SetMaster(p, false, junctions.get(), j2);
    junctions->Sem()->Put(1, j2, QStringLiteral("Колодец 2"), 0);
    pipes->Sem()->Put(1, p, QStringLiteral("Труба"), 0);
  }
  EXPECT_EQ(Found(*pipes, TFExtent{9, -1, 11, 1}), std::vector<qint64>{p}); // index in place

  std::map<QString, int> events;
  auto count = [&](VGLayer *L, const QString &ID) { ++events[L->Name + QLatin1Char('/') + ID]; };
  junctions->OnModify = count;
  pipes->OnModify = count;
  {
    TUndoTransaction t(QStringLiteral("Перемещение"));
    junctions->SetGeom(j2, *PointShape(20, 5));
  }
  EXPECT_EQ(events, (std::map<QString, int>{{QStringLiteral("Junction/") + QString::number(j2), 1},
                                            {QStringLiteral("Pipe/") + QString::number(p), 1}}));
  EXPECT_EQ(PointsOf(*pipes, p), (std::vector<TFPoint>{{0, 0}, {5, 5}, {20, 5}}));
  EXPECT_EQ(pipes->Extent(), (TFExtent{0, 0, 20, 5}));
  EXPECT_EQ(Found(*pipes, TFExtent{19, 4, 21, 6}), std::vector<qint64>{p});
  EXPECT_TRUE(Found(*pipes, TFExtent{11, -1, 12, 1}).empty());

  History->Undo();
  EXPECT_EQ(junctions->FirstPoint(j2), (TFPoint{10, 0}));
  EXPECT_EQ(PointsOf(*pipes, p), (std::vector<TFPoint>{{0, 0}, {5, 5}, {10, 0}}));
  EXPECT_EQ(pipes->MasterLID(p), j2);
  EXPECT_EQ(Found(*pipes, TFExtent{9, -1, 11, 1}), std::vector<qint64>{p});
  History->Redo();
  EXPECT_EQ(pipes->LastPoint(p), (TFPoint{20, 5}));

  // A restart: fresh layers of the same names and columns take the journal.
  VGLayer junctions2(QStringLiteral("Junction=Узлы"), 1), pipes2(QStringLiteral("Pipe=Трубы"), 3);
  junctions2.Sem()->AddCol(QStringLiteral("Name=Имя"));
  pipes2.Sem()->AddCol(QStringLiteral("Name=Имя"));
  const QString copy = TestOutDir() + QStringLiteral("/scenario.copy");
  QFile::remove(copy);
  ASSERT_TRUE(QFile::copy(journal, copy));
  History->SetCmndFile(QString());
  ASSERT_NO_FATAL_FAILURE(ReplayJournal(copy, {&junctions2, &pipes2}));
  for (VGLayer *l : {junctions.get(), pipes.get()}) {
    VGLayer &again = l == junctions.get() ? junctions2 : pipes2;
    ASSERT_EQ(again.Sem()->Count(), l->Sem()->Count());
    for (int row = 0; row < l->Sem()->Count(); ++row) {
      const qint64 id = l->Sem()->GetKey(row);
      EXPECT_EQ(again.Sem()->GetKey(row), id);
      EXPECT_EQ(PointsOf(again, id), PointsOf(*l, id));
      EXPECT_EQ(again.Sem()->Get(1, id, -1), l->Sem()->Get(1, id, -1));
    }
  }
  EXPECT_EQ(pipes2.MasterFLayer(p), &junctions2);
  EXPECT_EQ(pipes2.MasterLLayer(p), &junctions2);
  EXPECT_EQ(pipes2.MasterFID(p), j1);
  EXPECT_EQ(pipes2.MasterLID(p), j2);
  // The replayed model moves like the original.
  junctions2.SetGeom(j2, *PointShape(30, 0));
  EXPECT_EQ(pipes2.LastPoint(p), (TFPoint{30, 0}));
}

// A network graph names a node's layer by its handle; the device placement
// turns a chosen node back into its layer to select the object there.
TEST_F(LayerTest, GraphNodesResolveToTheirLayers) {
  auto junctions = std::make_unique<VGLayer>(QStringLiteral("Junction=Узлы"), 1);
  VGLayer pipes(QStringLiteral("Pipe=Трубы"), 3);
  const qint64 a = junctions->NewGeom(*PointShape(0, 0));
  const qint64 b = junctions->NewGeom(*PointShape(1, 0));
  const auto handle = [](const VGLayer &L) { return qint64(L.Handle()); };
  TOXU_Graph graph;
  graph.AddRel(handle(*junctions), a, handle(*junctions), b, 1, handle(pipes), 7);
  TOXU_Graph copy; // a worker's
  graph.AssignTo(copy);

  qint64 id = 0;
  EXPECT_EQ(graph.DecodeAs<VGLayer>(1, id), junctions.get());
  EXPECT_EQ(id, b);
  junctions->Sem()->SetMask(id, TTag::kMaskSelected);
  EXPECT_EQ(junctions->Sem()->SelCount(), 1);
  quint64 layer = 0;
  copy.Decode(0, layer, id);
  EXPECT_EQ(layer, junctions->Handle());
  EXPECT_EQ(id, a);
  EXPECT_EQ(graph.DecodeAs<VGLayer>(2, id), nullptr); // past the nodes
  EXPECT_EQ(id, 0);
  EXPECT_EQ(graph.DecodeAs<TMemTable>(0, id), nullptr); // not a table

  junctions.reset(); // the copy outlives the layer: its nodes name nothing
  EXPECT_EQ(copy.DecodeAs<VGLayer>(0, id), nullptr);
  EXPECT_EQ(id, a);
}
