// The redraw keeps its pixels: a small scene of every shape the vector layers
// draw (short and long lines at all angles, lines across the image border,
// empty lines, bent lines, thick, selected and current objects, arrows,
// status signs, single-pixel and round points, filled polygons with vertex
// crosses, a translucent layer) is drawn in several views, and every picture
// is compared byte for byte with the control images in tests/data/redraw/.
// The control images were drawn by the map model before its drawing was made
// faster (see tests/data/SOURCES.md); the scene holds no text, whose pixels
// follow the fonts of the machine. What each view drew is left under the
// test's output folder for a person to look at.

#include "MapTestKit.h"

#include "TestData.h"

#include <QBuffer>
#include <QImage>

#include <vector>

using namespace MapTest;

namespace {

// A fixed sequence of pseudo-random numbers, the same on every machine.
class TSequence {
public:
  explicit TSequence(quint32 Seed) : FState(Seed) {}
  // A whole number in From .. To.
  int Next(int From, int To) {
    FState = FState * 1664525u + 1013904223u;
    return From + int((FState >> 8) % quint32(To - From + 1));
  }

private:
  quint32 FState;
};

QString Column(const char *Name, const char *Type) {
  return QString::fromLatin1(Name) + QStringLiteral("\r\nType=") + QString::fromLatin1(Type);
}

// The scene: map units are pixels at scale 1, the image shows -240..240 by
// -160..160 around the origin, and a tenth of the objects reach past it.
void BuildScene(TAlphaRender &M) {
  TSequence r(20261215);
  auto put = [](VGLayer *L, const char *Col, qint64 ID, const QString &V) {
    L->Sem()->Put(L->Sem()->ColID(QString::fromLatin1(Col)), ID, V, 0);
  };

  VGLayer *areas = AddLayer(M, Full("Background", "Areas"), QStringLiteral("Areas"));
  areas->PenColor = 0x404040;
  areas->BrushColor = 0xC0E0C0;
  areas->VertSize = 2;
  areas->Opacity = 180;
  for (int i = 0; i < 8; ++i) {
    TGeometry g(5, nullptr, 0);
    g.SetPointCnt(0);
    g.SetPartCnt(0);
    const double cx = r.Next(-260, 260), cy = r.Next(-180, 180), w = r.Next(10, 90), h = r.Next(10, 70);
    const TFPoint outer[] = {{cx - w, cy - h}, {cx + w, cy - h + 7}, {cx + w - 5, cy + h}, {cx - w, cy + h}};
    g.AddPart(outer, 4);
    if (i % 2 == 0) {
      const TFPoint hole[] = {{cx - w / 3, cy - h / 3}, {cx + w / 3, cy - h / 3}, {cx, cy + h / 3}};
      g.AddPart(hole, 3);
    }
    areas->NewGeom(g);
  }

  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Pipes"),
                            {Column("Value", "F"), Column("Dir", "F"), Column("Status", "N"), Column("Width", "F")});
  pipes->ColorField = QStringLiteral("Value");
  pipes->Gradient.Add(0, TBGR24::Create(0x0000FF));
  pipes->Gradient.Add(50, TBGR24::Create(0x00C000));
  pipes->Gradient.Add(100, TBGR24::Create(0xFF0000));
  pipes->ArrowField = QStringLiteral("Dir");
  pipes->ArrowSize = QStringLiteral("-8");
  pipes->WidthField = QStringLiteral("Width");
  std::vector<qint64> pipeIDs;
  for (int i = 0; i < 1500; ++i) {
    const double x = r.Next(-260, 260), y = r.Next(-180, 180);
    pipeIDs.push_back(AddLine(pipes, {{x, y}, {x + r.Next(-40, 40), y + r.Next(-40, 40)}}));
  }
  for (int i = 0; i < 40; ++i) { // lines of no length
    const double x = r.Next(-250, 250), y = r.Next(-170, 170);
    pipeIDs.push_back(AddLine(pipes, {{x, y}, {x, y}}));
  }
  for (int i = 0; i < 60; ++i) { // bent lines
    std::vector<TFPoint> pts{{double(r.Next(-250, 250)), double(r.Next(-170, 170))}};
    for (int n = r.Next(2, 5); n > 0; --n)
      pts.push_back({pts.back().X + r.Next(-30, 30), pts.back().Y + r.Next(-30, 30)});
    pipeIDs.push_back(AddLine(pipes, pts));
  }
  for (int i = 0; i < 12; ++i) { // long lines, beyond the image on both sides
    const double y = r.Next(-300, 300);
    pipeIDs.push_back(AddLine(pipes, {{-400, y}, {400, y + r.Next(-200, 200)}}));
  }
  for (size_t i = 0; i < pipeIDs.size(); ++i) {
    const qint64 id = pipeIDs[i];
    if (i % 7 != 0)
      put(pipes, "Value", id, QString::number(r.Next(-10, 110)));
    if (i % 5 == 0)
      put(pipes, "Dir", id, QString::number(r.Next(-1, 1)));
    if (i % 11 == 0)
      put(pipes, "Status", id, i % 2 ? QStringLiteral("4") : QStringLiteral("2"));
    if (i % 13 == 0)
      put(pipes, "Width", id, QString::number(r.Next(1500, 4400)));
    if (i % 37 == 0)
      pipes->AddMask(id, 0x20);
  }
  pipes->CurrentID = pipeIDs[100];

  VGLayer *valves = AddLayer(M, Full("Model", "Valve"), QStringLiteral("Valves"));
  valves->PenColor = 0x8000A0;
  valves->PenWidth = QStringLiteral("2"); // map metres: thicker as the map grows
  for (int i = 0; i < 40; ++i) {
    const double x = r.Next(-250, 250), y = r.Next(-170, 170);
    AddLine(valves, {{x, y}, {x + r.Next(-25, 25), y + r.Next(-25, 25)}, {x + r.Next(-25, 25), y}});
  }

  VGLayer *junctions = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Junctions"), {Column("Value", "F")});
  junctions->ColorField = QStringLiteral("Value");
  junctions->Gradient.Add(0, TBGR24::Create(0x000000));
  junctions->Gradient.Add(100, TBGR24::Create(0xFF8000));
  std::vector<qint64> junctionIDs;
  // The draws are sequenced (the order of a call's arguments is the
  // compiler's): y before x, the order the control pictures were made in.
  for (int i = 0; i < 800; ++i) {
    const double y = r.Next(-170, 170), x = r.Next(-250, 250);
    junctionIDs.push_back(AddPoint(junctions, x, y));
  }
  for (size_t i = 0; i < junctionIDs.size(); ++i) {
    if (i % 3 != 0)
      put(junctions, "Value", junctionIDs[i], QString::number(r.Next(0, 100)));
    if (i % 41 == 0)
      junctions->AddMask(junctionIDs[i], 0x20);
  }
  junctions->CurrentID = junctionIDs[7];

  VGLayer *tanks = AddLayer(M, Full("Model", "Tank"), QStringLiteral("Tanks"));
  tanks->PenColor = 0x0060C0;
  tanks->BrushColor = 0x80FFFF;
  tanks->PenWidth = QStringLiteral("-7");
  for (int i = 0; i < 30; ++i) {
    const double y = r.Next(-170, 170), x = r.Next(-250, 250);
    AddPoint(tanks, x, y);
  }
}

// Pixel by pixel; the first differing pixels are named.
::testing::AssertionResult SamePixels(const QImage &Drawn, const QImage &Control) {
  const QImage a = Drawn.convertToFormat(QImage::Format_ARGB32);
  const QImage b = Control.convertToFormat(QImage::Format_ARGB32);
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "size " << a.width() << "x" << a.height() << " instead of " << b.width()
                                         << "x" << b.height();
  int differ = 0;
  QString first;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y) && ++differ <= 5)
        first += QStringLiteral(" (%1,%2) %3 instead of %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
  if (differ == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ:" << first.toStdString();
}

QImage Control(const QString &Name) {
  const QString path = TestDataDir() + QStringLiteral("/redraw/") + Name;
  QImage i(path);
  EXPECT_FALSE(i.isNull()) << path.toStdString();
  return i;
}

class RedrawPixels : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.InvertY = true;
    M.SetTarget(&Image);
    BuildScene(M);
    M.SetScale(1);
    M.SetViewPoint({0, 0});
  }
  // Redraws and compares with the control image of that name.
  void Expect(const char *Name) {
    M.Generate();
    const QString name = QLatin1String(Name) + QStringLiteral(".png");
    Image.save(TestOutDir() + QLatin1Char('/') + name);
    EXPECT_TRUE(SamePixels(Image, Control(name))) << Name;
  }
  TAlphaRender M;
  QImage Image{480, 320, QImage::Format_ARGB32};
};

} // namespace

TEST_F(RedrawPixels, EveryViewDrawsTheControlPicture) {
  Expect("start");
  M.Pan(37, -23);
  Expect("panned");
  M.SetScale(1.25);
  Expect("zoomed-in");
  M.SetScale(0.5);
  Expect("zoomed-out");
  M.SetScale(3.5);
  Expect("close-up");
  // An edit of one upper layer redraws it alone over the cached blend below.
  VGLayer *junctions = M.GetLayer(Full("Model", "Junction"));
  std::unique_ptr<TSearch> inView;
  ASSERT_TRUE(junctions->FindFirst(M.GetViewPort(), inView, {}));
  junctions->AddMask(inView->ID(), 0x20);
  junctions->NeedToRepaint = true;
  Expect("edited");
}

TEST_F(RedrawPixels, TheWholeMapPictureIsTheControlPicture) {
  QBuffer bmp;
  bmp.open(QIODevice::WriteOnly);
  M.Map2BMP(bmp, {-100, -60, 100, 60});
  const QImage drawn = QImage::fromData(bmp.data(), "BMP");
  ASSERT_FALSE(drawn.isNull());
  drawn.save(TestOutDir() + QStringLiteral("/whole-map.png"));
  EXPECT_TRUE(SamePixels(drawn, Control(QStringLiteral("whole-map.png"))));
}
