// The network tools read link states the way a model made from the water
// template stores them: Settings:Status ids Open 0, Closed 1, CV 2.

#include "../map/MapEditKit.h"
#include "ReportTabsKit.h"

#include "app/MainContext.h"
#include "app/SupplyZones.h"
#include "core/IdList.h"
#include "core/NetworkGraph.h"
#include "tools/GraphUtils.h"
#include "tools/ParamFills.h"

#include <cmath>

using namespace MapTest;

namespace {

class LinkStateTools : public MapEditFixture {
protected:
  bool Sel(VGLayer *L, qint64 ID) { return L->Sem()->IsMask(ID, TTag::kMaskSelected); }

  TMainContext Ctx;
  ReportTest::TRecordedTabs Tabs;
  TSupplyZones Zones{C, Ctx, Tabs.Tabs};
};

// a - p - b - X - c - q - d, and X's twin Y from d to a junction e that has a
// demand and no other link. X and Y take the state of the case.
TEST_F(LinkStateTools, OpenClosedAndCheckValvePipes) {
  const struct {
    const char *Name;
    const char *Status;
    bool WalkPasses;  // the topology walk from p reaches q
    bool Forward;     // the network graph (zone search, inflow check, final nodes) carries b to c
    bool Backward;    // and c to b
    bool Meter;       // a flow meter on X counts
    bool DemandGoes;  // e's demand is removed as shut off
  } cases[] = {
      {"Open", "0", true, true, true, true, false},
      {"Closed", "1", false, false, false, false, true},
      {"CV", "2", true, true, false, true, false},
  };
  const qint64 j = qint64(C.JuncLayer->Handle());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const double y = 100.0 * double(&c - cases);
    const qint64 a = Node(C.JuncLayer, 0, y), b = Node(C.JuncLayer, 10, y), cc = Node(C.JuncLayer, 20, y),
                 d = Node(C.JuncLayer, 30, y), e = Node(C.JuncLayer, 40, y);
    const qint64 p = Pipe(a, b), x = Pipe(b, cc), q = Pipe(cc, d), yPipe = Pipe(d, e);
    for (const qint64 link : {x, yPipe})
      Put(C.PipeLayer, link, "Status", QLatin1String(c.Status));
    Put(C.JuncLayer, e, "Demand", QStringLiteral("1.5"));
    const qint64 meter = Node(C.DevLayer, 0, y - 50);
    Put(C.DevLayer, meter, "Ref", TAlphaRender::EncodeObj(C.PipeLayer, x));
    Put(C.DevLayer, meter, "Field", QStringLiteral("ResFlow=Расход"));
    C.PipeLayer->Sem()->RemAll(TTag::kMaskSelected);
    C.JuncLayer->Sem()->RemAll(TTag::kMaskSelected);

    M.CurrentLayer = C.PipeLayer;
    C.PipeLayer->CurrentID = p;
    Net.SelectTopology();
    EXPECT_EQ(Sel(C.PipeLayer, q), c.WalkPasses);

    const auto g = BuildNetworkGraph(M, 0);
    EXPECT_EQ(!std::isnan(g->FindRel(j, b, j, cc)), c.Forward);
    EXPECT_EQ(!std::isnan(g->FindRel(j, cc, j, b)), c.Backward);

    const auto meters = Zones.GetFlowDevices();
    EXPECT_EQ(meters->IndexOf(meter) >= 0, c.Meter);

    C.JuncLayer->Sem()->RemAll(TTag::kMaskSelected);
    const QString demand = Cell(C.JuncLayer, e, "Demand");
    RemoveClosedDemands(M);
    EXPECT_EQ(Sel(C.JuncLayer, e), c.DemandGoes);
    EXPECT_EQ(Cell(C.JuncLayer, e, "Demand") == demand, !c.DemandGoes);
  }
}

} // namespace
