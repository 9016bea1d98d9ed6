// The map object picker borrows the map model's drawing and gives it back.
#include "ui/frames/MapObjectPicker.h"

#include "../../map/MapTestKit.h"
#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

using namespace MapTest;

namespace {

// M draws into View at scale 1 until a picker borrows it, so a test can compare the target, the
// picture and the title of Main before and after. The two wells lie apart, at 0, 0 and 30, 30,
// which makes a move of the view visible.
class GetMapObjectForm : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.InvertY = true;
    View = QImage(200, 200, QImage::Format_ARGB32);
    M.SetTarget(&View);
    M.SetScale(1);
    wells = AddLayer(M, Full("Model", "Well"), QStringLiteral("Колодцы"), {QStringLiteral("Name")});
    a = AddPoint(wells, 0, 0);
    b = AddPoint(wells, 30, 30);
    wells->Sem()->Put(1, a, QStringLiteral("Южный"), 0);
    wells->Sem()->Put(1, b, QStringLiteral("Северный"), 0);
    Main.setWindowTitle(QStringLiteral("Модель"));
    Main.show();
    QApplication::setActiveWindow(&Main);
  }
  TAlphaRender M;
  QImage View;
  QWidget Main;
  VGLayer *wells = nullptr;
  qint64 a = 0, b = 0;
};

} // namespace

TEST_F(GetMapObjectForm, NameTypedInAnyCasePicksAndEverythingIsGivenBack) {
  QString captionWhileOpen;
  bool targetWhileOpen = false;
  // The borrowed state is noted inside the callback, because it has been given back by the time
  // PickMapObject returns.
  OnModal<TfmGetMapObject>([&](TfmGetMapObject &d) {
    captionWhileOpen = Main.windowTitle();
    targetWhileOpen = M.Target() == &d.Bitmap;
    EXPECT_TRUE(d.ListBox->isVisible());
    // Three capitals are enough to find Северный, and the view moves to its point at 30, 30 before
    // anything is confirmed.
    d.edSearch->setText(QStringLiteral("СЕВ"));
    EXPECT_EQ(M.ViewPoint().X, 30.0); // centred on it
    SaveGrab(d, QStringLiteral("map_object_picker"));
    d.ListBoxDblClick();
  });
  VGLayer *layer = wells;
  qint64 id = -1;
  EXPECT_TRUE(PickMapObject(&M, QPoint(0, 0), layer, id));
  EXPECT_EQ(id, b);
  EXPECT_TRUE(targetWhileOpen);
  EXPECT_EQ(captionWhileOpen, QStringLiteral("Выбор объекта карты"));
  EXPECT_EQ(M.Target(), &View);
  EXPECT_EQ(Main.windowTitle(), QStringLiteral("Модель"));
}

TEST_F(GetMapObjectForm, TheListIsWideEnoughForItsNames) {
  const QString longest = QStringLiteral("JUNCTION-OF-THE-NORTHERN-MAIN-117");
  wells->Sem()->Put(1, AddPoint(wells, 10, 10), longest, 0);
  int room = 0, needed = 0, search = 0;
  OnModal<TfmGetMapObject>([&](TfmGetMapObject &d) {
    // Lets pending layout events run, so that the widths read next are the final ones.
    QCoreApplication::processEvents();
    // The viewport leaves out the list's frame and scroll bar, so this is the width a name really
    // has.
    room = d.ListBox->viewport()->width();
    needed = d.ListBox->fontMetrics().horizontalAdvance(longest);
    search = d.edSearch->width();
    SaveGrab(d, QStringLiteral("map_object_picker_names"));
    d.sbClose->click();
  });
  VGLayer *layer = wells;
  qint64 id = 0;
  PickMapObject(&M, QPoint(0, 0), layer, id);
  EXPECT_GE(room, needed); // no name cut to "JUNCTIO…"
  EXPECT_GE(search, 150);
}

TEST_F(GetMapObjectForm, CloseButtonLeavesLayerAndId) {
  OnModal<TfmGetMapObject>([](TfmGetMapObject &d) { d.sbClose->click(); });
  // Recognisable starting values: a cancelled pick must leave both exactly as they were.
  VGLayer *layer = nullptr;
  qint64 id = 42;
  // A colour to be overwritten: if the map were not redrawn into View, pixel 0, 0 would still hold
  // it.
  const QRgb stale = qRgb(1, 2, 3);
  View.fill(stale);
  EXPECT_FALSE(PickMapObject(&M, QPoint(0, 0), layer, id));
  EXPECT_EQ(layer, nullptr);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(M.Target(), &View);
  // The map view's image was drawn again once the picker closed.
  EXPECT_NE(View.pixel(0, 0), stale);
}
