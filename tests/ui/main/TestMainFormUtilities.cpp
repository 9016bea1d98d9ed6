// The data-transfer and layer tools from the window's menu, on a water model
// made from a real network: a traced copy of its pipes corrected into a
// network again, and junction heights copied back from surveyed points.
#include "MainFormTestKit.h"
#include "WaterProjectKit.h"

#include "../../inp/InpTestKit.h"
#include "../../map/MapTestKit.h"
#include "../../tools/ParamDialogKit.h"

#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"
#include "map/MapContext.h"
#include "tools/LayerTools.h"
#include "ui/frames/LogFrame.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"
#include "ui/frames/FrameLayerList.h"

#include <QAction>
#include <QApplication>

#include <cmath>
#include <set>

using namespace MapTest;
using namespace InpTest;

namespace {

// A fixed pseudo-random direction per call.
struct TTurn {
  quint64 State = 1234567;
  TFPoint Shift(const TFPoint &P, double By) {
    // The multiplication and addition wrap modulo 2^64, which unsigned arithmetic defines. With
    // the fixed start value, each new TTurn repeats the same sequence, so a failure can be
    // reproduced.
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits divided by 2^53 give a fraction in [0, 1), scaled to an angle in radians
    // below a full turn. Only the direction varies: the point moves by By, up to rounding.
    const double a = double(State >> 11) / double(quint64(1) << 53) * 6.283185307179586;
    return {P.X + By * std::cos(a), P.Y + By * std::sin(a)};
  }
};

class MainFormUtilitiesTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Form->resize(1200, 800);
    Form->show();
    // The network imported into a new water model and saved as a project,
    // which the window opens as the user would.
    ASSERT_NO_FATAL_FAILURE(SaveImportedWaterProject(QStringLiteral("large"), QStringLiteral("L-TOWN"),
                                                     Dir.filePath(QStringLiteral("L-TOWN.darOdizo"))));
    ASSERT_EQ(Form->LoadModelFile(Dir.filePath(QStringLiteral("L-TOWN.darOdizo")), true), QString());
    Form->Render()->FullExtent();
    Pipes = Form->Map->Map->PipeLayer;
    Junctions = Form->Map->Map->JuncLayer;
    ASSERT_TRUE(Pipes && Junctions);
    // More than 700 pipes ensures that TracedPipes reaches indexes 0, 150, 300, 450 and 600, where
    // it adds its duplicates.
    ASSERT_GT(Pipes->Sem()->Count(), 700);
  }
  // Runs a command of the menu as the user would.
  void Run(const char *Name) {
    // Tests change the current layer directly, so the enabled states are refreshed before
    // isEnabled is checked.
    Form->Actions->UpdateAll();
    QAction *a = Form->Actions->Action(QLatin1String(Name));
    ASSERT_TRUE(a && a->isEnabled()) << Name;
    a->trigger();
    QApplication::processEvents();
  }
  // A plain line layer holding a copy of every pipe's shape.
  VGLayer *TracedPipes(bool Damaged) {
    VGLayer *l = AddLayer(*Form->Render(), Full("Background", Damaged ? "Traced" : "Plain"),
                          Damaged ? QStringLiteral("Обводка") : QStringLiteral("Копия"));
    TTurn turn;
    for (int i = 0; i < Pipes->Sem()->Count(); ++i) {
      std::unique_ptr<TGeometry> g = Pipes->GetGeom(Pipes->Sem()->GetKey(i), false);
      std::vector<TFPoint> pts;
      for (int v = 0; v < g->PointCnt(); ++v)
        pts.push_back(g->GetPoint(v));
      // Each pipe end gets its own shift, so two ends that shared a point can lie up to 0.04
      // apart, when their 0.02 shifts point in opposite directions. Vertices between the ends keep
      // their place.
      if (Damaged) {
        pts.front() = turn.Shift(pts.front(), 0.02);
        pts.back() = turn.Shift(pts.back(), 0.02);
      }
      const qint64 id = AddLine(l, pts);
      // The duplicate reuses the already shifted points, so it raises the object count but adds no
      // new end position.
      if (Damaged && i % 150 == 0)
        AddLine(l, pts); // five duplicates
      (void)id;
    }
    return l;
  }
  // Coordinates are compared exactly, without a tolerance: three pipes meeting in one point add
  // one entry, while ends 0.02 apart add two. The size therefore shows whether ends really
  // coincide.
  static std::set<std::pair<double, double>> Ends(VGLayer &L) {
    std::set<std::pair<double, double>> ends;
    for (int i = 0; i < L.Sem()->Count(); ++i) {
      const qint64 id = L.Sem()->GetKey(i);
      for (const TFPoint &p : {L.FirstPoint(id), L.LastPoint(id)})
        ends.insert({p.X, p.Y});
    }
    return ends;
  }

  VGLayer *Pipes = nullptr, *Junctions = nullptr;
};

} // namespace

TEST_F(MainFormUtilitiesTest, TracedPipesBecomeANetworkAgain) {
  VGLayer *plain = TracedPipes(false);
  VGLayer *traced = TracedPipes(true);
  Form->SyncLayerList();
  const size_t junctionEnds = Ends(*plain).size();
  // Confirms that the damage did pull shared ends apart; otherwise the check after the correction
  // would prove nothing.
  ASSERT_GT(Ends(*traced).size(), junctionEnds);

  ASSERT_TRUE(Form->frmLayerList->SelectLayer(traced, traced->Sem()->GetKey(0)));
  // The scripted answer must be in place before Run, because the command is triggered inside that
  // call.
  TScriptedParamDialog dialog;
  dialog.Ok({});
  Run("CorrectPipesAction");
  EXPECT_EQ(traced->Sem()->Count(), plain->Sem()->Count()); // the duplicates are gone
  EXPECT_EQ(Ends(*traced).size(), junctionEnds);           // and the ends meet again
  Form->Render()->FitBounds(traced->Extent(), false);
  Form->Render()->Rebuild();
  QApplication::processEvents();
  SaveGrab(*Form, QStringLiteral("corrected"));

  // The plain copy is counted first and the corrected one second, so lines[0] is the reference for
  // lines[1]. Equal text means equal counts, and the filter drops unrelated log lines.
  Form->Render()->CurrentLayer = plain;
  Run("CountIslandsAction");
  Form->Render()->CurrentLayer = traced;
  Run("CountIslandsAction");
  const QStringList lines = Form->frmLog->AsText().split(QStringLiteral("\r\n")).filter(QStringLiteral("островов"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Количество островов в слое: ")));
  SaveGrab(*Form, QStringLiteral("islands"));
}

TEST_F(MainFormUtilitiesTest, HeightsComeBackFromShiftedSurveyPoints) {
  VGLayer *survey = AddLayer(*Form->Render(), Full("Background", "Survey"), QStringLiteral("Съемка"),
                             {QStringLiteral("Z=Отметка")});
  TMemTable &junctions = *Junctions->Sem();
  const int elevation = junctions.ColID(QStringLiteral("Elevation"));
  ASSERT_GT(elevation, 0);
  std::map<qint64, QString> own;
  TTurn turn;
  for (int i = 0; i < junctions.Count(); ++i) {
    const qint64 id = junctions.GetKey(i);
    // Heights are kept as text, so the final comparison demands the same string back, not just a
    // close number.
    own[id] = junctions.Get(elevation, id, -1);
    const qint64 p = AddPoint(survey, 0, 0);
    // The survey point ends up 1 unit from its junction, within the LimRad of 2 passed to the
    // command below.
    survey->SetGeom(p, TGeometry(turn.Shift(Junctions->FirstPoint(id), 1)));
    survey->Sem()->Put(1, p, own[id], 0);
    // The junction's own height is blanked, so a value found there afterwards must have come from
    // the survey layer.
    junctions.Put(elevation, id, QString(), 0);
  }
  Form->SyncLayerList();
  TScriptedParamDialog dialog;
  dialog.Ok({"SrcLayer=" + survey->Name, "SrcField=Z", "DstLayer=" + Junctions->Name, "DstField=Elevation",
             "LimRad=2"});
  Run("TransferByDistAction");
  EXPECT_EQ(Prompts.Messages.last(), "Скопировано данных объектов: " + QString::number(junctions.Count()));
  // Mismatches are summed and checked once, giving one failure with a total instead of one per
  // junction.
  int wrong = 0;
  for (const auto &[id, z] : own)
    wrong += junctions.Get(elevation, id, -1) != z;
  EXPECT_EQ(wrong, 0);
  Form->Render()->Rebuild();
  QApplication::processEvents();
  SaveGrab(*Form, QStringLiteral("heights"));
}
