// The profile of a sewage path: lines from the model's texts, and water that
// follows the depths at every repaint.
#include "ui/frames/ProfileReport.h"

#include "../../map/MapTestKit.h"
#include "../UiTestKit.h"

#include "map/MapModel.h"

#include <QCategoryAxis>
#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTabWidget>
#include <QToolButton>

using namespace MapTest;

namespace {

// Wells A (0, 0), B (40, 0), C (70, 0); conduit 1 drawn from A to B, conduit 2
// drawn from C to B, against the path A, B, C.
class ProfileReport : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    Wells = AddLayer(M, Full("Model", "Junction"), "Колодцы", {"Elevation", "MaxDepth", "ResDepth", "Name"});
    Pipes = AddLayer(M, Full("Model", "Conduit"), "Трубы", {"Length", "InOffset", "OutOffset", "Size"});
    A = Well(0, "10", "3", "A");
    B = Well(40, "9", "3", "B");
    C = Well(70, "8", "", "C");
    L1 = Pipe(A, B, "40", "0.5", "0.2", "600");
    L2 = Pipe(C, B, "", "0.3", "0.1", "");
    Nodes.AddObj(A, Wells);
    Nodes.AddObj(B, Wells);
    Nodes.AddObj(C, Wells);
    Links.AddObj(L1, Pipes);
    Links.AddObj(L2, Pipes);
    Frame = CreateProfileTab(&Pages, &M, Nodes, Links);
    Pages.resize(600, 400);
    Pages.show();
    Frame->Rebuild();
  }
  void Put(VGLayer *L, qint64 ID, const char *Col, const char *Text) {
    L->Sem()->Put(L->Sem()->ColID(QString::fromLatin1(Col)), ID, QString::fromUtf8(Text), 0);
  }
  qint64 Well(double X, const char *Elev, const char *Max, const char *Name) {
    const qint64 id = AddPoint(Wells, X, 0);
    Put(Wells, id, "Elevation", Elev);
    Put(Wells, id, "MaxDepth", Max);
    Put(Wells, id, "Name", Name);
    return id;
  }
  qint64 Pipe(qint64 From, qint64 To, const char *Len, const char *In, const char *Out, const char *Size) {
    const auto at = [this](qint64 N) { return Wells->GetGeom(N, false)->GetPoint(0); };
    const qint64 id = AddLine(Pipes, {at(From), at(To)});
    Pipes->SetMaster(id, true, Wells, From);
    Pipes->SetMaster(id, false, Wells, To);
    Put(Pipes, id, "Length", Len);
    Put(Pipes, id, "InOffset", In);
    Put(Pipes, id, "OutOffset", Out);
    Put(Pipes, id, "Size", Size);
    return id;
  }
  int WaterPixels() {
    const QImage img = Frame->Chart->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        n += img.pixelColor(x, y) == QColor(160, 160, 255);
    return n;
  }

  TAlphaRender M;
  VGLayer *Wells = nullptr, *Pipes = nullptr;
  qint64 A = 0, B = 0, C = 0, L1 = 0, L2 = 0;
  TIntList Nodes, Links;
  QTabWidget Pages;
  TProfileReportFrame *Frame = nullptr;
};

} // namespace

TEST_F(ProfileReport, LinesFollowTheLinksEndsAndDefaults) {
  EXPECT_EQ(Pages.tabText(0), QStringLiteral("Профиль   "));
  EXPECT_EQ(Frame->RefreshBtn->toolTip(), QStringLiteral("Обновить"));
  // Node A: conduit 1's InOffset; node B: conduit 2 is drawn from C, so its
  // OutOffset; node C: the last conduit again, from its first vertex.
  const QList<QPointF> invert{{0, 10.5}, {40, 9.1}, {41, 8.3}};
  EXPECT_EQ(Frame->LinkInvert->points(), invert);
  // Conduit 2 has no size (1 m high) and no length (1 m on).
  EXPECT_DOUBLE_EQ(Frame->LinkCrown->at(0).y(), 11.1);
  EXPECT_DOUBLE_EQ(Frame->LinkCrown->at(1).y(), 10.1);
  EXPECT_EQ(Frame->GroundLine->at(2), QPointF(41, 8));
  EXPECT_EQ(Frame->NodeInvert->at(1), QPointF(40, 9));
  EXPECT_EQ(Frame->TopAxis->categoriesLabels(), QStringList({"A", "B", "C"}));
  EXPECT_EQ(Frame->TopAxis->endValue("C"), 41);

  // Refresh reads the model anew and replaces, not adds.
  Put(Pipes, L1, "Length", "60");
  Frame->RefreshBtn->click();
  EXPECT_EQ(Frame->LinkInvert->count(), 3);
  EXPECT_EQ(Frame->NodeInvert->at(2), QPointF(61, 8));
}

TEST_F(ProfileReport, WaterFollowsTheDepthsAtEveryRepaint) {
  // No results: shafts, lines and labels only.
  SaveGrab(Pages, QStringLiteral("Dry"));  // three shafts, black pipe lines falling A to C, green ground, names on top
  EXPECT_EQ(WaterPixels(), 0);
  // A new time step: the model's depths change, the series stay as they were.
  Put(Wells, A, "ResDepth", "1");
  Put(Wells, B, "ResDepth", "0,5");
  const int low = WaterPixels();
  EXPECT_GT(low, 0);
  const QPointF water = Frame->ToPixel({20, 10.05});  // inside the water of conduit 1
  EXPECT_EQ(Frame->Chart->grab().toImage().pixelColor(water.toPoint()), QColor(160, 160, 255));
  Put(Wells, A, "ResDepth", "2,5");
  Put(Wells, B, "ResDepth", "2");
  SaveGrab(Pages, QStringLiteral("Wet"));  // blue water in shafts A and B and in the conduit between them
  EXPECT_GT(WaterPixels(), low);
}

TEST(ProfileReportShort, ALoneNodeOrNoLinksDrawWhatThereIs) {
  TIntList nodes, links;
  QTabWidget pages;
  TProfileReportFrame *f = CreateProfileTab(&pages, nullptr, nodes, links);
  f->Rebuild();
  EXPECT_EQ(f->LinkInvert->count(), 0);
  TAlphaRender m;
  m.LoadGroups(StandardGroups());
  VGLayer *wells = AddLayer(m, Full("Model", "Junction"), "Колодцы", {"Elevation"});
  nodes.AddObj(AddPoint(wells, 0, 0), wells);
  TProfileReportFrame *g = CreateProfileTab(&pages, &m, nodes, links);
  g->Rebuild();
  pages.resize(300, 200);
  pages.show();
  pages.grab();  // a repaint without links reads none
  EXPECT_EQ(g->LinkCrown->at(0), QPointF(0, 1));
}
