// The command "Профиль канализации" of the main window.
#include "MainFormTestKit.h"

#include "../../map/MapTestKit.h"
#include "map/MapModel.h"
#include "ui/main/MainActions.h"
#include "ui/frames/ProfileReport.h"

#include <QAction>
#include <QLineSeries>
#include <QTabWidget>

namespace {

class MainFormProfile : public MainFormTest {
protected:
  QAction *Profile() { return Form->Actions->Action(QStringLiteral("BuildSewageProfileAction")); }
  void Load(const char *Template) {
    ASSERT_EQ(Form->LoadModelFile(TestDataDir() + "/../../res/templates/" + Template, false), QString());
    Prompts.Messages.clear();  // what loading said is not the command's
    Form->Actions->UpdateAll();
    ASSERT_TRUE(Profile()->isEnabled());
  }
};

} // namespace

TEST_F(MainFormProfile, TheTwoSelectedPointsOfASewageModelOpenTheirProfile) {
  Load("Empty.darOdizo");
  Profile()->trigger();
  EXPECT_EQ(Prompts.Messages, QStringList({"Требуется модель канализации"}));
  Load("Empty.vavIruzoz");
  Profile()->trigger();
  EXPECT_EQ(Prompts.Messages, QStringList({"Для построения профиля требуются ДВЕ выбранные точки"}));
  TAlphaRender &m = *Form->Render();
  VGLayer *junc = m.GetLayer(MapTest::Full("Model", "Junction"));
  VGLayer *pipe = m.GetLayer(MapTest::Full("Model", "Pipe"));
  ASSERT_TRUE(junc && pipe);
  const qint64 a = MapTest::AddPoint(junc, 0, 0), b = MapTest::AddPoint(junc, 50, 0);
  const qint64 p = MapTest::AddLine(pipe, {{0, 0}, {50, 0}});
  pipe->SetMaster(p, true, junc, a);
  pipe->SetMaster(p, false, junc, b);
  junc->AddMask(a, TTag::kMaskSelected);
  junc->AddMask(b, TTag::kMaskSelected);
  Profile()->trigger();
  ASSERT_EQ(Form->pcCenter->count(), 2);
  EXPECT_EQ(Form->pcCenter->tabText(1), "Профиль   ");
  EXPECT_EQ(Form->pcCenter->currentIndex(), 1);
  auto *frame = Form->pcCenter->widget(1)->findChild<TProfileReportFrame *>();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->LinkInvert->count(), 2);  // rebuilt on opening
}
