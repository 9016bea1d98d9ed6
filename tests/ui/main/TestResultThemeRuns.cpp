// The first run of a project of each kind colours its map by the kind's
// result theme and shows the theme's legend, with no layer set up by hand:
// counted in the pixels of the map picture.

#include "MainFormTestKit.h"
#include "WaterProjectKit.h"

#include "../../map/MapTestKit.h"
#include "geo/LegendLayer.h"
#include "map/MapModel.h"
#include "map/ResultThemes.h"
#include "ui/main/MainActions.h"
#include "ui/map/MapFrame.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSet>

namespace {

// The hue classes (30° each) of the strongly coloured pixels of a picture,
// those with at least MinPixels pixels, inside or outside the rectangles.
QSet<int> Hues(const QImage &Shot, const QList<QRect> &Rects, bool Inside, int MinPixels) {
  QHash<int, int> counts;
  for (int y = 0; y < Shot.height(); ++y)
    for (int x = 0; x < Shot.width(); ++x) {
      bool in = false;
      for (const QRect &r : Rects)
        in = in || r.contains(x, y);
      if (in != Inside)
        continue;
      const QColor c = Shot.pixelColor(x, y).toHsv();
      if (c.hsvSaturationF() >= 0.6 && c.valueF() >= 0.5)
        ++counts[c.hsvHue() / 30];
    }
  QSet<int> hues;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() >= MinPixels)
      hues.insert(it.key());
  return hues;
}

class ResultThemeRuns : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Form->resize(1000, 700);
    Form->show();
  }
  // Opens and runs the project, then checks the map: at least MinHues hue
  // classes on the network and a legend per coloured layer, drawn with its bar.
  void ExpectThemeAfterRun(const QString &Project, int MinHues, const QString &Shot) {
    ASSERT_EQ(Form->LoadModelFile(Project, true), QString());
    // The panels take their widths and the map its first fit, as before any
    // click of a user.
    for (int i = 0; i < 20; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    TAlphaRender &m = *Form->Render();
    const TResultTheme *theme = ResultThemeOf(m.ModelType);
    ASSERT_NE(theme, nullptr);
    for (const TResultThemeLayer &l : theme->Layers)
      EXPECT_TRUE(m.GetLayer(MapTest::Full("Model", l.Layer))->ColorField.isEmpty()) << "coloured before the run";
    Form->Actions->UpdateAll();
    Form->Actions->Action("RunOfflineAction")->trigger();
    ASSERT_TRUE(Form->CalcRunning()) << Prompts.Messages.join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(WaitForRun());
    ASSERT_GT(Form->Context.RunDataCount, 0);

    // A legend per colour column; layers coloured alike share one.
    QList<TVGLegend *> shown;
    QStringList columns;
    for (const TResultThemeLayer &l : theme->Layers) {
      VGLayer *layer = m.GetLayer(MapTest::Full("Model", l.Layer));
      EXPECT_EQ(layer->ColorField, QLatin1String(l.Column));
      EXPECT_TRUE(layer->Visible) << l.Layer;
      if (columns.contains(QLatin1String(l.Column)))
        continue;
      columns << QLatin1String(l.Column);
      auto *legend = dynamic_cast<TVGLegend *>(m.GetLayer(QStringLiteral("Legend") + MapTest::Sep + 'C' + layer->Name));
      ASSERT_NE(legend, nullptr) << l.Layer;
      EXPECT_TRUE(legend->Visible);
      shown << legend;
    }
    // A legend settles to its width in a second drawing.
    m.Generate();
    m.Generate();
    QList<QRect> legends;
    for (TVGLegend *legend : shown)
      legends << legend->GetRect();
    const QImage shot = Form->Map->Image->grab().toImage();
    shot.save(TestOutDir() + QLatin1Char('/') + Shot + QStringLiteral(".png"));
    SaveGrab(*Form, Shot + QStringLiteral("-window"));
    EXPECT_GE(Hues(shot, legends, false, 4).size(), MinHues) << "colours of the network";
    for (const QRect &r : legends) {
      EXPECT_GT(r.width(), 40);
      EXPECT_GE(Hues(shot, {r}, true, 4).size(), 4) << "the legend's colour bar";
    }
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join('\n').toStdString();
  }
};

} // namespace

TEST_F(ResultThemeRuns, AFirstWaterRunColoursPressuresAndVelocities) {
  const QString project = Dir.filePath(QStringLiteral("Net1.darOdizo"));
  ASSERT_NO_FATAL_FAILURE(SaveImportedWaterProject(QStringLiteral("small"), QStringLiteral("Net1"), project));
  ExpectThemeAfterRun(project, 3, QStringLiteral("water-theme"));
}

TEST_F(ResultThemeRuns, AFirstSewageRunColoursDepthsAndFill) {
  const QString project = Dir.filePath(QStringLiteral("sewer.vavIruzoz"));
  ASSERT_NO_FATAL_FAILURE(SaveImportedSewageProject("sewer10_dyn_fixed", project));
  ExpectThemeAfterRun(project, 3, QStringLiteral("sewage-theme"));
}

TEST_F(ResultThemeRuns, AFirstHeatRunShowsTheNetworkInTemperaturesAndLosses) {
  const QString project = Dir.filePath(QStringLiteral("heat.zidIrez"));
  ASSERT_TRUE(QFile::copy(TestDataDir() + QStringLiteral("/heat/HeatRun.zidIrez"), project));
  QFile::setPermissions(project, QFile::ReadOwner | QFile::WriteOwner);
  // Its one pipe lies where the legends stand in a narrower map.
  Form->resize(1400, 800);
  ExpectThemeAfterRun(project, 2, QStringLiteral("heat-theme"));
}
