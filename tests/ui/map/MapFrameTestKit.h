#pragma once
// Helpers of the map view tests: a fake owner that records what the map view
// asks of it, and a fixture with the map view on a loaded water template at
// one pixel per map unit, map point (0, 0) in the middle of the image. Mouse
// actions set the cursor first, since the handlers read the pointer from it.

#include "../../map/MapTestKit.h"
#include "../UiTestKit.h"

#include "core/UndoHistory.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "ui/map/MapFrame.h"
#include "ui/map/MapOwner.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <utility>

class TFakeOwner : public IMapOwner {
public:
  TMapTool DownTool() const override { return Tool; }
  void PressPickTool() override {
    Tool = TMapTool::Mouse;
    ++PickPresses;
  }
  void FocusCenter() override { ++Focused; }
  QCursor MapCursor(int Index) const override { return QCursor(Index == mcPick ? Qt::ArrowCursor : Qt::CrossCursor); }
  void FillDefaults(VGLayer *Layer, qint64 ID) override { Defaults.append({Layer, ID}); }
  bool ShowObjectProperties(VGLayer *Layer, qint64 ID) override {
    Shown.append({Layer, ID});
    return false;
  }
  void LogMessage(const QString &Text, TObject *) override { Log.append(Text); }

  TMapTool Tool = TMapTool::Mouse;
  int PickPresses = 0;
  int Focused = 0;
  QList<std::pair<VGLayer *, qint64>> Defaults;
  QList<std::pair<VGLayer *, qint64>> Shown;
  QStringList Log;
};

class TMapFrameTest : public MapTest::TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    Frame = std::make_unique<TfrmMap>(&Owner);
    Frame->resize(400, 300);
    Frame->Init();
    Frame->show();
    ASSERT_EQ(MapTest::Load(*Frame->Render, MapTest::TemplateLines("Empty.darOdizo")), QString());
    Frame->FillRefs();
    for (int i = 0; i < Frame->Render->LayerCount(); ++i) {
      VGLayerBase *l = Frame->Render->Record(i).Layer;
      if (l->Name.startsWith(QStringLiteral("Model") + MapTest::Sep))
        l->Visible = true;
    }
    Frame->Render->SetViewPoint(TFPoint{0, 0});
    Frame->Render->SetScale(1);
    History->Clear();
  }
  void TearDown() override {
    Frame.reset();
    TModelFixture::TearDown();
  }

  TMapContext &Map() { return *Frame->Map; }
  // The image pixel of a map point (Y grows upward on the screen).
  QPoint Px(double X, double Y) const {
    const QSize s = Frame->Image->Bitmap.size();
    return QPoint(int(s.width() / 2 + X), int(s.height() / 2 - Y));
  }
  // Puts the cursor on Pixel and lets the moves it causes arrive first.
  void Point(QPoint Pixel) {
    QCursor::setPos(Frame->Image->mapToGlobal(Pixel));
    QApplication::processEvents();
  }
  void Click(QPoint Pixel, Qt::KeyboardModifiers Keys = {}) {
    Point(Pixel);
    QTest::mouseClick(Frame->Image, Qt::LeftButton, Keys, Pixel);
  }
  // A double click in the order the platform gives it: a click, the double
  // click and its release.
  void DoubleClick(QPoint Pixel, Qt::KeyboardModifiers Keys = {}) {
    PressDoubleClick(Pixel, Keys);
    QTest::mouseRelease(Frame->Image, Qt::LeftButton, Keys, Pixel);
  }
  // The same without the last release: the button stays held for a drag.
  void PressDoubleClick(QPoint Pixel, Qt::KeyboardModifiers Keys = {}) {
    Click(Pixel, Keys);
    QTest::mouseDClick(Frame->Image, Qt::LeftButton, Keys, Pixel);
  }
  // A move with the left button held.
  void DragTo(QPoint Pixel, Qt::KeyboardModifiers Keys = {}) {
    Point(Pixel);
    SendMove(Pixel, Keys);
  }
  // The move event alone, the cursor left where it is: moving the offscreen
  // cursor also sends the image enter and leave events, which end panning.
  void SendMove(QPoint Pixel, Qt::KeyboardModifiers Keys = {}) {
    QMouseEvent e(QEvent::MouseMove, QPointF(Pixel), QPointF(Frame->Image->mapToGlobal(Pixel)), Qt::NoButton,
                  Qt::LeftButton, Keys);
    QApplication::sendEvent(Frame->Image, &e);
  }
  void Release(QPoint Pixel, Qt::KeyboardModifiers Keys = {}) {
    QTest::mouseRelease(Frame->Image, Qt::LeftButton, Keys, Pixel);
  }
  // Redraws and saves the picture under the test's output folder.
  void Grab(const QString &Name = QStringLiteral("map")) {
    Frame->GISTimerTimer();
    SaveGrab(*Frame, Name);
  }

  TFakeOwner Owner;
  std::unique_ptr<TfrmMap> Frame;
};
