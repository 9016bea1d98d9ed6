// The map model's registry: groups, names, adding, deleting, reordering,
// clearing, change tracking and events.

#include "MapTestKit.h"

#include "core/Object.h"
#include "map/KeptLayerBlock.h"

using namespace MapTest;

namespace {

// A layer that remembers the settings lines it was given.
class TSettingsProbe : public VGLayerBase {
public:
  explicit TSettingsProbe(const QString &N) { Name = N; }
  TFExtent Extent() override { return TFExtent::Empty(); }
  // The model hands stored settings over while a layer is being added, so the test can compare
  // these lines as soon as Add returns.
  void ImportSettings(const TStringList &List) override {
    for (int i = 0; i < List.Count(); ++i)
      Lines.append(List[i]);
  }
  QStringList Lines;
};

// Every group's first render index equals the layers of the groups before it.
void ExpectConsistentGroups(const TAlphaRender &M) {
  // The sum is the record index at which group g must start. With group sizes 2, 0 and 3 the first
  // layers are compared with records 0 and 2, and the sum ends at 5.
  int sum = 0;
  for (int g = 0; g < M.GroupCount(-1); ++g) {
    // An empty group has no first layer to ask for, and the record at its start index belongs to a
    // later group or does not exist.
    if (M.GroupCount(g) > 0) {
      EXPECT_EQ(M.GetHierarhyLayer(g, 0), M.Record(sum).Layer) << g;
    }
    sum += M.GroupCount(g);
  }
  // Catches a layer that is registered but counted in no group, or counted in two.
  EXPECT_EQ(sum, M.LayerCount());
}

// Loads the groups before each test, because Add refuses a layer when neither its own group nor
// "Background" exists.
class AlphaRenderRegistry : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
  }
  TAlphaRender M;
};

} // namespace

// The dash is stripped from the stored group line, and a missing "Edit" group is appended. The
// hidden count is not simply the number of dashes: the first row has two dashed lines and expects
// 1, the second has none and also expects 1.
TEST(AlphaRenderGroups, GroupLinesOfAProjectFile) {
  const struct {
    QStringList lines;
    QStringList groups;
    int hidden;
  } cases[] = {
      {{"Background=Подложка", "Model=Модель", "-Result=Результаты", "-Edit=Редакторы"},
       {"Background=Подложка", "Model=Модель", "Result=Результаты", "Edit=Редакторы"},
       1},
      {{"Model=Модель"}, {"Model=Модель", "Edit=Редакторы"}, 1},
      // A bare "Edit" line gives way to the captioned one and counts no more.
      {{"Model=Модель", "-Edit"}, {"Model=Модель", "Edit=Редакторы"}, 1},
      {{"A=a", "-Legend=L", "-Secret=S", "-edit=e"}, {"A=a", "Legend=L", "Secret=S", "edit=e"}, 2},
  };
  for (const auto &c : cases) {
    TAlphaRender m;
    m.LoadGroups(c.lines);
    QStringList groups;
    for (int i = 0; i < m.GroupList().Count(); ++i)
      groups.append(m.GroupList()[i]);
    EXPECT_EQ(groups, c.groups) << c.lines.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m.HiddenGroups(), c.hidden);
    // With -1 GroupCount answers the number of groups; with an index it answers the number of
    // layers in that group.
    EXPECT_EQ(m.GroupCount(-1), c.groups.size());
  }
}

TEST_F(AlphaRenderRegistry, NamesCompareWithLatinLettersFoldedOnly) {
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  VGLayer *c = AddLayer(M, Full("Model", "Узлы"), QStringLiteral("Узлы"));
  EXPECT_EQ(M.GetLayer(Full("model", "junction")), j);
  EXPECT_EQ(M.GetLayer(Full("MODEL", "Узлы")), c);
  EXPECT_EQ(M.GetLayer(Full("Model", "узлы")), nullptr); // Cyrillic case counts
  EXPECT_EQ(M.GetLayer(QString()), nullptr);

  // A web map is named by its caption alone.
  auto *kept = new VGKeptBlock(QStringLiteral("VGLayerWMS"), {Full("Satellite", "OSM") + Item + "Type=VGLayerWMS"});
  ASSERT_TRUE(M.Add(kept));
  EXPECT_EQ(M.GetLayer(QStringLiteral("osm")), nullptr); // not a vector layer
  // Starts with a different layer, so the check after the search proves that the found layer was
  // written into the variable.
  VGLayerBase *any = j;
  EXPECT_TRUE(M.GetLayer(QStringLiteral("osm"), any));
  EXPECT_EQ(any, kept);
  // The group prefix is no part of a web map's name, so the full name finds nothing.
  EXPECT_FALSE(M.GetLayer(Full("Satellite", "OSM"), any));
  EXPECT_EQ(any, kept); // left alone

  const std::unique_ptr<TStringList> list = M.GetLayerList();
  ASSERT_EQ(list->Count(), 3);
  // The web map was added last and still comes first, so the list does not follow the order of
  // adding. The two "Model" layers keep theirs. Each line is name=caption with the layer as its
  // object.
  EXPECT_EQ((*list)[0], QStringLiteral("OSM=OSM"));
  EXPECT_EQ(list->GetObject(1), j);
  EXPECT_EQ((*list)[2], Full("Model", "Узлы") + QStringLiteral("=Узлы"));
}

TEST_F(AlphaRenderRegistry, LayersGoToTheEndOfTheirGroup) {
  VGLayer *pipe = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  VGLayer *file = AddLayer(M, QStringLiteral("/maps/roads.shp"), QStringLiteral("roads"));
  VGLayer *junction = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  // A web map goes to "Satellite" and a tile folder to "Raster", whatever their names say.
  auto *wms = new VGKeptBlock(QStringLiteral("VGLayerWMS"), {Full("Model", "Map") + Item + "Type=VGLayerWMS"});
  auto *tiles = new VGKeptBlock(QStringLiteral("VGTileLayer"), {Full("Model", "Sheets") + Item + "Type=VGTileLayer"});
  ASSERT_TRUE(M.Add(wms));
  ASSERT_TRUE(M.Add(tiles));
  VGLayer *unknown = AddLayer(M, Full("Nowhere", "X"), QStringLiteral("X"));
  ExpectConsistentGroups(M);
  const int background = M.GroupList().IndexOfName(QStringLiteral("Background"));
  const int model = M.GroupList().IndexOfName(QStringLiteral("Model"));
  // "Background" takes both the file path, which names no group, and the layer whose group is
  // unknown.
  EXPECT_EQ(M.GroupCount(background), 2);
  EXPECT_EQ(M.GetHierarhyLayer(background, 0), file);
  EXPECT_EQ(M.GetHierarhyLayer(background, 1), unknown);
  EXPECT_EQ(M.GetHierarhyLayer(M.GroupList().IndexOfName(QStringLiteral("Satellite")), 0), wms);
  EXPECT_EQ(M.GetHierarhyLayer(M.GroupList().IndexOfName(QStringLiteral("Raster")), 0), tiles);
  EXPECT_EQ(M.GetHierarhyLayer(model, 0), pipe);
  EXPECT_EQ(M.GetHierarhyLayer(model, 1), junction);
  // The model takes one reference of its own when it registers a layer.
  EXPECT_EQ(pipe->ReferCount, 1);
  EXPECT_TRUE(pipe->NeedToRepaint);
  EXPECT_TRUE(pipe->SimpleDraw);
}

TEST(AlphaRenderGroupsMissing, AddWithoutGroupRegistersNothing) {
  TAlphaRender m;
  m.LoadGroups({QStringLiteral("Model=Модель")});
  // A layer on the stack works here only because Add must refuse it: the model takes no reference
  // and will not free it.
  VGLayer layer(Full("Nowhere", "X") + QStringLiteral("=X"), -1);
  EXPECT_FALSE(m.Add(&layer)); // no "Background" either: the layer stays ours
  EXPECT_EQ(m.LayerCount(), 0);
  EXPECT_EQ(layer.ReferCount, 0);
}

TEST_F(AlphaRenderRegistry, DeleteOnlyFromTheUserGroupsAndThreeOthers) {
  VGLayer *file = AddLayer(M, QStringLiteral("roads.shp"), QStringLiteral("roads"));
  VGLayer *junction = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  VGLayer *legend = AddLayer(M, Full("Legend", "CModel") + Sep + "Junction", QStringLiteral("Легенда"));
  VGLayer *table = AddLayer(M, Full("Table", "DPattern"), QStringLiteral("Графики"));
  QList<VGLayerBase *> before;
  // The hook runs before the group is checked, so a handler must not take the call as proof that
  // the layer will go.
  M.OnBeforeDelLayer = [&](VGLayerBase *L) { before.append(L); };
  M.SetModified(false);

  EXPECT_FALSE(M.Del(junction));
  EXPECT_FALSE(M.Del(table));
  EXPECT_EQ(before, (QList<VGLayerBase *>{junction, table})); // fired all the same
  EXPECT_FALSE(M.Modified());
  EXPECT_EQ(M.LayerCount(), 4);

  // The handles are read while the layers still exist; after Del the pointers are dangling and
  // only the handles may be used.
  const quint64 legendKey = legend->Handle(), fileKey = file->Handle();
  const int legendGroup = M.GroupList().IndexOfName(QStringLiteral("Legend"));
  EXPECT_TRUE(M.Del(legend));
  EXPECT_TRUE(M.Del(file));
  EXPECT_EQ(ObjectByHandle(legendKey), nullptr); // freed
  EXPECT_EQ(ObjectByHandle(fileKey), nullptr);
  EXPECT_TRUE(M.Modified());
  EXPECT_EQ(M.LayerCount(), 2);
  // The group itself stays, with no layers, so the index taken before the deletion is still valid.
  EXPECT_EQ(M.GroupCount(legendGroup), 0);
  ExpectConsistentGroups(M);
  EXPECT_EQ(M.GetHierarhyLayer(M.GroupList().IndexOfName(QStringLiteral("Model")), 0), junction);

  // Del must refuse a layer it never registered; freeing this one would destroy a stack object.
  VGLayer stranger(QStringLiteral("x=x"), -1);
  EXPECT_FALSE(M.Del(&stranger));
}

TEST_F(AlphaRenderRegistry, DeletingTheCurrentLayerLeavesNoCurrentLayer) {
  VGLayer *file = AddLayer(M, QStringLiteral("roads.shp"), QStringLiteral("roads"));
  M.CurrentLayer = file;
  EXPECT_TRUE(M.Del(file));
  // Del frees the layer, so a current layer left set would point to freed memory.
  EXPECT_EQ(M.CurrentLayer, nullptr);
}

TEST_F(AlphaRenderRegistry, LayerUpWithinItsGroupOnly) {
  VGLayer *a = AddLayer(M, Full("Model", "A"), QStringLiteral("A"));
  VGLayer *b = AddLayer(M, Full("Model", "B"), QStringLiteral("B"));
  EXPECT_FALSE(M.LayerUp()); // no current layer
  M.CurrentLayer = a;
  EXPECT_FALSE(M.LayerUp()); // first of its group
  M.CurrentLayer = b;
  // Reset so that the later check shows LayerUp itself set the flag.
  b->NeedToRebuild = false;
  EXPECT_TRUE(M.LayerUp());
  const int model = M.GroupList().IndexOfName(QStringLiteral("Model"));
  EXPECT_EQ(M.GetHierarhyLayer(model, 0), b);
  EXPECT_EQ(M.GetHierarhyLayer(model, 1), a);
  EXPECT_TRUE(b->NeedToRebuild);
  // The current layer is still b, which now stands first, so a second step up is refused.
  EXPECT_FALSE(M.LayerUp());
}

TEST_F(AlphaRenderRegistry, StoredSettingsReachANewLayerAsLines) {
  // The rows must be in place before the probe is added, since the settings are looked up during
  // Add. Column 1 holds the layer name, column 2 its settings.
  VGLayer *stored = AddLayer(M, Full("Settings", "LayerSettings"), QStringLiteral("Настройки"),
                             {QStringLiteral("LayerName"), QStringLiteral("SettingsText")});
  TMemTable *sem = stored->Sem();
  sem->Add(1);
  // A row for another layer comes first, so taking the first row without comparing names would
  // fail the test.
  sem->Put(1, 1, QStringLiteral("Other"), 0);
  sem->Put(2, 1, QStringLiteral("Visible=0"), 0);
  sem->Add(2);
  sem->Put(1, 2, Full("model", "probe"), 0); // letter case aside
  // The tab separates two settings, which reach the layer as two lines.
  sem->Put(2, 2, QStringLiteral("Visible=-1\tOpacity=128"), 0);
  auto *probe = new TSettingsProbe(Full("Model", "Probe"));
  ASSERT_TRUE(M.Add(probe));
  EXPECT_EQ(probe->Lines, (QStringList{QStringLiteral("Visible=-1"), QStringLiteral("Opacity=128")}));
}

TEST_F(AlphaRenderRegistry, ObjectHooksRefreshAndHideAnEmptiedLayer) {
  VGLayer *devices = AddLayer(M, Full("Model", "Device"), QStringLiteral("Датчики"), {QStringLiteral("Name")});
  int refreshed = 0;
  QStringList erased;
  M.RefreshLayerList = [&](TAlphaRender *Sender) {
    EXPECT_EQ(Sender, &M);
    ++refreshed;
  };
  // The registered name and the layer's OnErase differ in letter case, and the hook is still
  // found.
  TAlphaRender::EraseMethods().Register(QStringLiteral("ReinitDevs"), [&](const QString &IDs) { erased.append(IDs); });
  devices->OnErase = QStringLiteral("reinitdevs");
  const qint64 a = AddPoint(devices, 0, 0);
  const qint64 b = AddPoint(devices, 1, 1);
  EXPECT_EQ(refreshed, 2);
  EXPECT_TRUE(devices->NeedToRepaint);

  // The layer gets a picture, then everything is erased.
  QImage target(40, 40, QImage::Format_RGB32);
  M.SetTarget(&target);
  M.SetScale(1);
  M.Generate();
  ASSERT_TRUE(M.Record(0).IsReady);
  EXPECT_EQ(devices->DelGeom(a), QString());
  // One of the two points is left, so the picture stays in use; only erasing the last object drops
  // it.
  EXPECT_TRUE(M.Record(0).IsReady);
  devices->NeedToRebuild = false;
  EXPECT_EQ(devices->DelGeom(b), QString());
  // Two points added and two erased make four refreshes.
  EXPECT_EQ(refreshed, 4);
  EXPECT_EQ(erased, (QStringList{QString(), QString()}));
  EXPECT_FALSE(M.Record(0).IsReady); // its old picture is no longer shown
  EXPECT_TRUE(devices->NeedToRebuild);
  // The registry is static and outlives this test, while the hook holds a reference to the local
  // list. Left registered, it could be called after that list is gone.
  TAlphaRender::EraseMethods().Clear();

  devices->OnErase = QStringLiteral("Missing");
  AddPoint(devices, 2, 2);
  EXPECT_EQ(devices->DelGeom(devices->Sem()->GetKey(0)), QString()); // a missing hook is skipped
}

TEST_F(AlphaRenderRegistry, ChangesSetModifiedAndTheEditMoment) {
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Name")});
  QStringList semChanges, layerChanges;
  M.OnChgSem = [&](TMemTable *Sem, const QString &ID) {
    EXPECT_EQ(Sem, j->Sem());
    semChanges.append(ID);
  };
  M.OnChgLayer = [&](VGLayer *L, const QString &ID) {
    EXPECT_EQ(L, j);
    layerChanges.append(ID);
  };
  // Both handlers are already set, yet each list ends with a single id, so adding an object fires
  // neither of them. The Put below fires one and SetGeom the other.
  const qint64 id = AddPoint(j, 0, 0);
  M.SetModified(false);
  EXPECT_FALSE(M.NeedAutoSave);
  M.LastEditMoment = 0;
  j->Sem()->Put(1, id, QStringLiteral("J1"), 0);
  EXPECT_TRUE(M.Modified());
  EXPECT_TRUE(M.NeedAutoSave);
  EXPECT_GT(M.LastEditMoment, 40000); // a day number of this century
  j->SetGeom(id, TGeometry(TFPoint{5, 5}));
  EXPECT_EQ(semChanges, QStringList{QString::number(id)});
  EXPECT_EQ(layerChanges, QStringList{QString::number(id)});
}

TEST_F(AlphaRenderRegistry, ClearEmptiesTheModelAndTheEditedModelsHistory) {
  AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  int cleared = 0;
  M.OnClear = [&] { ++cleared; };
  // Even a transaction without changes leaves something to undo, which is enough to see whether
  // Clear drops the history.
  History->StartTransaction(QStringLiteral("правка"));
  History->StopTransaction(QStringLiteral("правка"));
  ASSERT_TRUE(History->CanUndo());

  TAlphaRender temporary(TAlphaRender::TRole::Temporary);
  temporary.LoadGroups(StandardGroups());
  temporary.Clear();
  EXPECT_TRUE(History->CanUndo()); // a temporary model leaves the shared history alone

  M.Clear();
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(History->CanUndo());
  // Clear removes the groups along with the layers, so LoadGroups is needed again before anything
  // can be added.
  EXPECT_EQ(M.GroupCount(-1), 0);
  EXPECT_EQ(M.GetLayerList()->Count(), 0);
  EXPECT_FALSE(M.Modified());
}
