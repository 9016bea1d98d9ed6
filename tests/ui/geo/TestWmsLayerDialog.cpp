// The web-map set-up dialogs: the WMS layer chooser and the tile-server
// layer's property dialog, answered offscreen by the test.

#include "ui/geo/LayerSetupDialog.h"
#include "ui/PropertyDialog.h"
#include "ui/geo/WmsLayerDialog.h"

#include "../UiTestKit.h"
#include "core/StringList.h"
#include "geo/formats/pic/PictureLayer.h"
#include "geo/formats/wms/WmsLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs Answer on the modal dialog of type T once it shows.
template <class T> void AnswerModal(const std::function<void(T &)> &Answer) {
  QTimer::singleShot(0, [Answer] {
    auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    Answer(*dialog);
  });
}

} // namespace

TEST(WMSLayerSettings, ListsTheTitlesTickedByLayers) {
  TfmWMSLayerSettings form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("WMS layer settings"));
  EXPECT_EQ(form.size(), QSize(326, 394));
  EXPECT_EQ(form.CheckList->geometry(), QRect(3, 3, 319, 343));
  TStringList params;
  params.SetText(QStringLiteral("URL=http://127.0.0.1:9/\nLayers=3,1,x"));
  form.Fill({"Все", "Дороги", "Реки"}, params);
  ASSERT_EQ(form.CheckList->count(), 3);
  EXPECT_EQ(form.CheckList->item(1)->text(), QStringLiteral("Дороги"));
  EXPECT_EQ(form.CheckList->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(form.CheckList->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(form.CheckList->item(2)->checkState(), Qt::Checked);
  form.CheckList->item(1)->setCheckState(Qt::Checked);
  form.Store(params);
  EXPECT_EQ(params.Values(QStringLiteral("Layers")), QStringLiteral("1,2,3"));
  SaveGrab(form, QStringLiteral("wms-layers"));
}

// However the chooser is closed, the ticks are stored; none removes the line.
TEST(WMSLayerSettings, ClosingStoresTheTicks) {
  InstallLayerSetup();
  TStringList params;
  params.SetText(QStringLiteral("Layers=2"));
  AnswerModal<TfmWMSLayerSettings>([](TfmWMSLayerSettings &Form) {
    Form.CheckList->item(1)->setCheckState(Qt::Unchecked);
    Form.close();
  });
  VGLayerWMS::ChooseLayers()({"a", "b"}, params);
  EXPECT_EQ(params.IndexOfName(QStringLiteral("Layers")), -1);
  AnswerModal<TfmWMSLayerSettings>([](TfmWMSLayerSettings &Form) {
    Form.CheckList->item(0)->setCheckState(Qt::Checked);
    Form.reject();
  });
  VGLayerWMS::ChooseLayers()({"a", "b"}, params);
  EXPECT_EQ(params.Values(QStringLiteral("Layers")), QStringLiteral("1"));
}

// The tile-server set-up shows its six parameters in the property dialog;
// OK stores them, Cancel changes nothing.
TEST(WMSLayerSettings, TileServerSetupGoesThroughThePropertyDialog) {
  InstallLayerSetup();
  VGLayerWMTS layer;
  TStringList settings;
  settings.SetText(QStringLiteral("URL=http://127.0.0.1:9/{ZOOM}/{X}/{Y}.png\nMemLimit=50\nTimeout=700"));
  layer.ImportSettings(settings);
  QString title, shownLimit, shownOpacity;
  AnswerModal<TfmPropertyEditor>([&](TfmPropertyEditor &Editor) {
    title = Editor.windowTitle();
    shownLimit = Editor.GetValue(QStringLiteral("MemLimit"));
    shownOpacity = Editor.GetValue(QStringLiteral("Opacity"));
    Editor.SetValue(QStringLiteral("MemLimit"), QStringLiteral("5"));
    Editor.SetValue(QStringLiteral("Opacity"), QStringLiteral("77"));
    Editor.reject();
  });
  EXPECT_TRUE(layer.Setup());
  EXPECT_EQ(title, QStringLiteral("Настройка слоя"));
  EXPECT_EQ(shownLimit, QStringLiteral("50"));
  EXPECT_EQ(shownOpacity, QStringLiteral("255"));
  EXPECT_EQ(layer.Params().Values(QStringLiteral("MemLimit")), QStringLiteral("50"));
  AnswerModal<TfmPropertyEditor>([&](TfmPropertyEditor &Editor) {
    Editor.SetValue(QStringLiteral("MemLimit"), QStringLiteral("5"));
    Editor.SetValue(QStringLiteral("Opacity"), QStringLiteral("77"));
    Editor.accept();
  });
  EXPECT_TRUE(layer.Setup());
  EXPECT_EQ(layer.Params().Values(QStringLiteral("MemLimit")), QStringLiteral("5"));
  EXPECT_EQ(layer.Params().Values(QStringLiteral("Timeout")), QStringLiteral("700"));
  EXPECT_EQ(layer.Opacity, 77);
}

// The raster set-up: the layer's texts in the property dialog; OK places the
// layer by the typed texts and keeps them as typed, Cancel changes nothing.
TEST(WMSLayerSettings, RasterSetupPlacesTheLayerByTheTypedTexts) {
  InstallLayerSetup();
  // SetExtent writes the settings file: it goes to a folder of the test.
  const QByteArray oldHome = qgetenv("APPDATA");
  qputenv("APPDATA", (TestOutDir() + QStringLiteral("/appdata")).toUtf8());
  VGLayerPic layer;
  layer.Name = QStringLiteral("plan");
  layer.SetExtent({1, 2, 3, 4});
  QString title, shownMaxY;
  AnswerModal<TfmPropertyEditor>([&](TfmPropertyEditor &Editor) {
    title = Editor.windowTitle();
    shownMaxY = Editor.GetValue(QStringLiteral("MaxY"));
    Editor.SetValue(QStringLiteral("MinX"), QStringLiteral("10"));
    Editor.reject();
  });
  EXPECT_FALSE(layer.Setup());
  EXPECT_EQ(title, QStringLiteral("Настройка растрового слоя"));
  EXPECT_EQ(shownMaxY, QStringLiteral("4.00"));
  EXPECT_EQ(layer.Extent(), (TFExtent{1, 2, 3, 4}));
  AnswerModal<TfmPropertyEditor>([&](TfmPropertyEditor &Editor) {
    Editor.SetValue(QStringLiteral("MinX"), QStringLiteral("10"));
    Editor.SetValue(QStringLiteral("MaxX"), QStringLiteral("20.5"));
    Editor.SetValue(QStringLiteral("Opacity"), QStringLiteral("90"));
    Editor.accept();
  });
  EXPECT_TRUE(layer.Setup());
  EXPECT_EQ(layer.Extent(), (TFExtent{10, 2, 20.5, 4}));
  EXPECT_EQ(layer.MaxX, QStringLiteral("20.5"));
  EXPECT_EQ(layer.Opacity, 90);
  qputenv("APPDATA", oldHome);
}
