// Object references, hit tests and the selection of the map model.

#include "FailureText.h"
#include "MapTestKit.h"

#include <cmath>

using namespace MapTest;

namespace {

class AlphaRenderPick : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.InvertY = true;
    Image = QImage(200, 200, QImage::Format_RGB32);
    M.SetTarget(&Image);
    M.SetScale(1); // one pixel per metre, pixel (100, 100) at the map's origin
  }
  TAlphaRender M;
  QImage Image;
};

} // namespace

TEST_F(AlphaRenderPick, ReferencesEncodeAndDecodeAgainstTheRegisteredLayers) {
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Name")});
  const qint64 id = AddPoint(j, 0, 0);
  j->Sem()->Put(1, id, QStringLiteral("J1"), 0);
  const QString key = QStringLiteral("%1").arg(j->Handle(), 16, 16, QLatin1Char('0')).toUpper();
  EXPECT_EQ(TAlphaRender::EncodeObj(j, 5), key + QStringLiteral("0000000000000005"));
  EXPECT_EQ(TAlphaRender::EncodeObj(j, -1), key + QStringLiteral("FFFFFFFFFFFFFFFF"));

  VGLayer *layer = nullptr;
  qint64 found = 0;
  const QString ref = TAlphaRender::EncodeObj(j, id);
  EXPECT_TRUE(M.DecodeObj(ref, layer, found));
  EXPECT_EQ(layer, j);
  EXPECT_EQ(found, id);
  // Leading zeros of a half may stand as blanks (layer keys of this run have
  // none, the small object id has).
  EXPECT_TRUE(M.DecodeObj(ref.left(16) + QStringLiteral("   ") + ref.mid(19), layer, found))
      << "blanks in the object half";
  EXPECT_EQ(M.DecodeObjName(ref), QStringLiteral("J1"));

  const QString bad[] = {ref.left(31), ref + QLatin1Char('0'), ref.left(10) + QLatin1Char('G') + ref.mid(11),
                         ref.left(20) + QLatin1Char('-') + ref.mid(21)};
  for (const QString &s : bad) {
    layer = j;
    found = 7;
    EXPECT_FALSE(M.DecodeObj(s, layer, found)) << s.toStdString();
    EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(found, 0);
  }
  // Unreadable text answers no name instead of raising.
  EXPECT_EQ(M.DecodeObjName(QStringLiteral("ZZ") + ref.mid(2)), QString());
  EXPECT_EQ(M.DecodeObjName(QString()), QString());
  // So does a reference to an object erased since.
  const qint64 gone = AddPoint(j, 9, 9);
  j->Sem()->Put(1, gone, QStringLiteral("J2"), 0);
  const QString toGone = TAlphaRender::EncodeObj(j, gone);
  EXPECT_EQ(M.DecodeObjName(toGone), QStringLiteral("J2"));
  ASSERT_EQ(j->DelGeom(gone), QString());
  EXPECT_EQ(M.DecodeObjName(toGone), QString());

  VGLayer *file = AddLayer(M, QStringLiteral("roads.shp"), QStringLiteral("roads"));
  const QString stale = TAlphaRender::EncodeObj(file, 1);
  EXPECT_EQ(M.DecodeObjName(stale), QString()); // a layer without "Name"
  ASSERT_TRUE(M.Del(file));
  EXPECT_FALSE(M.DecodeObj(stale, layer, found)); // deleted
  EXPECT_EQ(M.DecodeObjName(stale), QString());
}

// Two live models, the edited one and a project read for a comparison: a
// table's object references resolve to the layers of its own model only.
TEST_F(AlphaRenderPick, TableReferencesResolveOnlyToLayersOfTheirOwnModel) {
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Name")});
  VGLayer *d = AddLayer(M, Full("Model", "Device"), QStringLiteral("Устройства"),
                        {QStringLiteral("Ref=Объект\r\nType=OBJ")});
  TAlphaRender other(TAlphaRender::TRole::Temporary);
  other.LoadGroups(StandardGroups());
  VGLayer *foreign = AddLayer(other, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Name")});
  VGLayer *foreignDevices = AddLayer(other, Full("Model", "Device"), QStringLiteral("Устройства"),
                                     {QStringLiteral("Ref=Объект\r\nType=OBJ")});
  const qint64 mine = AddPoint(j, 0, 0);
  const qint64 theirs = AddPoint(foreign, 0, 0);
  ASSERT_EQ(mine, theirs); // the same id in both models: only the layer tells them apart
  const qint64 dev = AddPoint(d, 1, 1);
  const qint64 foreignDev = AddPoint(foreignDevices, 1, 1);
  d->Sem()->Translated = foreignDevices->Sem()->Translated = true;

  EXPECT_EQ(d->Sem()->GetLayerSem(qint64(j->Handle())), j->Sem());
  EXPECT_EQ(d->Sem()->GetLayerSem(qint64(foreign->Handle())), nullptr);
  EXPECT_EQ(foreignDevices->Sem()->GetLayerSem(qint64(j->Handle())), nullptr);
  EXPECT_TRUE(d->Sem()->Put(1, dev, TAlphaRender::EncodeObj(j, mine), 0));
  EXPECT_EQ(FailureOf([&] { d->Sem()->Put(1, dev, TAlphaRender::EncodeObj(foreign, theirs), 0); }),
            QStringLiteral("Нарушение ссылки между таблицами (Put)"));
  EXPECT_TRUE(foreignDevices->Sem()->Put(1, foreignDev, TAlphaRender::EncodeObj(foreign, theirs), 0));
  EXPECT_EQ(FailureOf([&] { foreignDevices->Sem()->Put(1, foreignDev, TAlphaRender::EncodeObj(j, mine), 0); }),
            QStringLiteral("Нарушение ссылки между таблицами (Put)"));
  EXPECT_EQ(d->Sem()->Get(1, dev, -1), TAlphaRender::EncodeObj(j, mine));

  // A layer the model lets go belongs to no model and no longer asks it.
  VGLayer *kept = AddLayer(M, Full("Background", "Streets"), QStringLiteral("Улицы"));
  ++kept->ReferCount;
  ASSERT_TRUE(M.Del(kept));
  EXPECT_EQ(kept->Sem()->GetLayerSem(qint64(foreign->Handle())), foreign->Sem());
  delete kept;
}

TEST_F(AlphaRenderPick, APointWithinReachBeatsANearerLine) {
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  VGLayer *junctions = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  const qint64 pipe = AddLine(pipes, {{-50, 1}, {50, 1}}); // 1 pixel from the click
  const qint64 junction = AddPoint(junctions, 3, 0);       // 3 pixels from it
  VGLayerBase *layer = nullptr;
  qint64 id = 0;
  const double d = M.GetNearestVisLayer(QPoint(100, 100), layer, id, 5, QString());
  EXPECT_EQ(layer, junctions);
  EXPECT_EQ(id, junction);
  EXPECT_NEAR(d, 3, 1e-12);

  junctions->Visible = false;
  EXPECT_NEAR(M.GetNearestVisLayer(QPoint(100, 100), layer, id, 5, QString()), 1, 1e-12);
  EXPECT_EQ(layer, pipes);
  EXPECT_EQ(id, pipe);

  pipes->Selectable = false;
  EXPECT_TRUE(std::isnan(M.GetNearestVisLayer(QPoint(100, 100), layer, id, 5, QString())));
  EXPECT_EQ(layer, nullptr);
  EXPECT_EQ(id, 0);
}

TEST_F(AlphaRenderPick, EqualDistancesGoToTheLayerSearchedFirst) {
  // Later groups first; within a group, earlier layers first.
  VGLayer *background = AddLayer(M, QStringLiteral("a.shp"), QStringLiteral("a"));
  VGLayer *first = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  VGLayer *second = AddLayer(M, Full("Model", "Pipe2"), QStringLiteral("Трубы 2"));
  for (VGLayer *l : {background, first, second})
    AddLine(l, {{-50, 2}, {50, 2}});
  VGLayerBase *layer = nullptr;
  qint64 id = 0;
  M.GetNearestVisLayer(QPoint(100, 100), layer, id, 5, QString());
  EXPECT_EQ(layer, first);

  // The mask keeps the model only, although the background has a nearer object.
  AddLine(background, {{-50, 0.5}, {50, 0.5}});
  M.GetNearestVisLayer(QPoint(100, 100), layer, id, 5, QString());
  EXPECT_EQ(layer, background);
  M.GetNearestVisLayer(QPoint(100, 100), layer, id, 5, QStringLiteral("Model") + Sep);
  EXPECT_EQ(layer, first);

  const std::unique_ptr<TStringList> near = M.GetNearestVisList(QPoint(100, 100), 5);
  ASSERT_EQ(near->Count(), 4);
  EXPECT_EQ(near->GetObject(0), first);
  EXPECT_EQ(near->GetObject(1), second);
  EXPECT_EQ(near->GetObject(2), background);
  EXPECT_EQ(near->GetObject(3), background);
  EXPECT_EQ((*near)[0], QString::number(first->Sem()->GetKey(0)));
}

TEST_F(AlphaRenderPick, ClearSelectionUnselectsEverythingAndFlagsTheLayers) {
  VGLayer *a = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  VGLayer *b = AddLayer(M, Full("Table", "DPattern"), QStringLiteral("Графики"));
  for (VGLayer *l : {a, b}) {
    const qint64 id = AddPoint(l, 0, 0);
    AddPoint(l, 1, 1);
    l->AddMask(id, TTag::kMaskSelected);
    l->NeedToRepaint = false;
  }
  M.ClearSelection();
  for (VGLayer *l : {a, b}) {
    EXPECT_EQ(l->Sem()->SelCount(), 0);
    EXPECT_TRUE(l->NeedToRepaint);
  }
}
