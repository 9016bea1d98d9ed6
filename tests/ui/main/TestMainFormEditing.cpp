// A drawn network made a model in the window, end to end: L-TOWN's pipes as
// plain lines of a new water model become pipes with shared junctions, the
// pass-through junctions are joined, and the skeleton is selected.
#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "../../tools/ParamDialogKit.h"
#include "app/ModelFile.h"
#include "core/Numbers.h"
#include "core/IdList.h"
#include "core/IdSet.h"
#include "inp/SectionTables.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"
#include "ui/main/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <map>
#include <set>

namespace {

using MapTest::Full;
using TPlace = std::pair<double, double>;

class MainFormEditing : public MainFormTest {
protected:
  // A new water model whose background layer "Линии" holds L-TOWN's pipes as
  // lines with their length in "Len", opened in the window. Degrees gets
  // the number of pipes at each node's place.
  void OpenDrawing() {
    TAlphaRender net;
    ASSERT_EQ(MapTest::Load(net, MapTest::TemplateLines("Empty.darOdizo")), QString());
    TMultyTable in;
    in.ImportFromINP(TMultyTable::AnsiToLines(FileBytes(OracleDataDir() + "/epanet/large/L-TOWN.inp")));
    TLoadWarnings warnings;
    ImportWaterModel(net, in, true, warnings);
    VGLayer *from = net.GetLayer(Full("Model", "Pipe"));
    ASSERT_NE(from, nullptr);

    TAlphaRender m;
    ASSERT_EQ(MapTest::Load(m, MapTest::TemplateLines("Empty.darOdizo")), QString());
    VGLayer *lines = MapTest::AddLayer(m, Full("Background", "Lines"), QStringLiteral("Линии"), {QStringLiteral("Len")});
    TMemTable &f = *from->Sem();
    const int length = f.ColID(QStringLiteral("Length"));
    for (int r = 0; r < f.Count(); ++r) {
      const qint64 id = f.GetKey(r);
      const qint64 l = lines->NewGeom(*from->GetGeom(id, true));
      lines->Sem()->Put(1, l, f.Get(length, id, -1), 0);
      TotalLength += StrToFloat(f.Get(length, id, -1));
      for (const TFPoint &p : {from->FirstPoint(id), from->LastPoint(id)})
        ++Degrees[{p.X, p.Y}];
    }
    Lines = f.Count();
    const QString project = Dir.filePath(QStringLiteral("drawing.darOdizo"));
    WriteModelFile(m, project);
    Form->resize(1200, 800);
    Form->show();
    ASSERT_EQ(Form->LoadModelFile(project, true), QString());
    Prompts.Messages.clear();
    Prompts.Questions.clear();
    Pipes = Form->Render()->GetLayer(Full("Model", "Pipe"));
    Junctions = Form->Render()->GetLayer(Full("Model", "Junction"));
    Drawn = Form->Render()->GetLayer(Full("Background", "Lines"));
    ASSERT_TRUE(Pipes && Junctions && Drawn);
    for (const char *name : {"Junction", "Pipe"})
      Form->Render()->GetLayer(Full("Model", name))->Visible = true;
  }
  void Trigger(const char *Name) {
    Form->Actions->UpdateAll();
    QAction *a = Form->Actions->Action(QLatin1String(Name));
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
  }
  void Picture(const QString &Name) {
    Form->Render()->FullExtent();
    Form->Render()->Rebuild();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    SaveGrab(*Form, Name);
  }
  int Links(qint64 Junction) { return Junctions->GetSlaveList(Junction, nullptr, nullptr); }
  double Length() {
    double sum = 0;
    TMemTable &s = *Pipes->Sem();
    for (int r = 0; r < s.Count(); ++r)
      sum += StrToFloat(s.Get(s.ColID(QStringLiteral("Length")), s.GetKey(r), -1));
    return sum;
  }

  VGLayer *Pipes = nullptr, *Junctions = nullptr, *Drawn = nullptr;
  std::map<TPlace, int> Degrees;
  int Lines = 0;
  double TotalLength = 0;
};

} // namespace

TEST_F(MainFormEditing, ADrawnNetworkBecomesPipesIsSimplifiedAndShowsItsSkeleton) {
  OpenDrawing();
  TScriptedParamDialog dialog;

  // 1. The lines become pipes; one junction per distinct end point, with as
  // many pipes as the original node had.
  Form->Render()->CurrentLayer = Drawn;
  dialog.Ok({QStringLiteral("LenFld=Len")});
  Trigger("ImportPipesAction");
  EXPECT_EQ(Prompts.Messages, QStringList{QStringLiteral("Импорт труб выполнен без ошибок.")});
  ASSERT_EQ(Pipes->Sem()->Count(), Lines);
  ASSERT_EQ(Junctions->Sem()->Count(), int(Degrees.size()));
  for (int r = 0; r < Junctions->Sem()->Count(); ++r) {
    const qint64 j = Junctions->Sem()->GetKey(r);
    const TFPoint p = Junctions->FirstPoint(j);
    ASSERT_EQ(Links(j), Degrees[TPlace(p.X, p.Y)]) << p.X << ' ' << p.Y;
  }
  EXPECT_NEAR(Length(), TotalLength, 1e-6);
  Picture(QStringLiteral("imported"));

  // 2. Junctions between two pipes go, one join each.
  const int junctions = Junctions->Sem()->Count(), pipes = Pipes->Sem()->Count();
  Prompts.Messages.clear();
  Trigger("NetworkSimplificationAction");
  ASSERT_EQ(Prompts.Messages.size(), 1);
  ASSERT_TRUE(Prompts.Messages[0].startsWith(QStringLiteral("Удалено узлов: ")));
  const int joined = Prompts.Messages[0].mid(15).toInt();
  EXPECT_GT(joined, 0);
  EXPECT_EQ(Junctions->Sem()->Count(), junctions - joined);
  EXPECT_EQ(Pipes->Sem()->Count(), pipes - joined);
  // Each join rounds its sum to hundredths.
  EXPECT_NEAR(Length(), TotalLength, 0.005 * joined + 1e-6);
  Picture(QStringLiteral("simplified"));

  // 3. The skeleton: the pipes of the graph's 2-core, found here by peeling
  // junctions of one pipe until none is left.
  std::map<qint64, int> degree;
  std::map<qint64, std::vector<qint64>> at;
  TMemTable &ps = *Pipes->Sem();
  for (int r = 0; r < ps.Count(); ++r) {
    const qint64 p = ps.GetKey(r);
    for (const qint64 j : {Pipes->MasterFID(p), Pipes->MasterLID(p)}) {
      ++degree[j];
      at[j].push_back(p);
    }
  }
  std::vector<qint64> peel;
  for (const auto &[j, d] : degree)
    if (d == 1)
      peel.push_back(j);
  std::set<qint64> gone;
  while (!peel.empty()) {
    const qint64 j = peel.back();
    peel.pop_back();
    for (const qint64 p : at[j])
      if (gone.insert(p).second) {
        const qint64 other = Pipes->MasterFID(p) == j ? Pipes->MasterLID(p) : Pipes->MasterFID(p);
        if (--degree[other] == 1)
          peel.push_back(other);
      }
  }
  ps.RemAll(TTag::kMaskSelected);
  Trigger("GeneralAction");
  int core = 0;
  for (int r = 0; r < ps.Count(); ++r) {
    const qint64 p = ps.GetKey(r);
    core += gone.count(p) ? 0 : 1;
    ASSERT_EQ(ps.IsMask(p, TTag::kMaskSelected), !gone.count(p)) << p;
  }
  EXPECT_GT(core, 0);
  EXPECT_LT(core, ps.Count());
  Picture(QStringLiteral("skeleton"));
}
