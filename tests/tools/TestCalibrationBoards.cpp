// Calibration boards drawn into an image: the colours of the value cells by
// the allowed error, the boards passed over, the failures, and the corner in
// a turned view.

#include "../map/MapTestKit.h"

#include "core/Errors.h"
#include "core/LargeCanvas.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/CalibrationBoards.h"

#include <QCoreApplication>
#include <QImage>

#include <cmath>
#include <numbers>

using namespace MapTest;

namespace {

constexpr int W = 400, H = 300;      // the image, pixels
constexpr int FontSize = 8;          // the row is twice as high
constexpr int Row = 2 * FontSize;
constexpr int W1 = 60, W2 = 60, W3 = 60; // the default column widths

const QRgb Red = qRgb(255, 128, 128), Blue = qRgb(128, 128, 255), Green = qRgb(128, 255, 128),
           White = qRgb(255, 255, 255), Black = qRgb(0, 0, 0);

class CalibrationBoards : public ::testing::Test {
protected:
  void SetUp() override {
    M.LoadGroups(StandardGroups());
    Entries = AddLayer(M, Full("Model", "Calibr"), QStringLiteral("Калибровка"),
                       {"Name", "Field", "CalcRes", "NearVal", "AbsDelta", "RelDelta"});
    Boards = AddLayer(M, Full("Model", "CalGrid"), QStringLiteral("Табло калибровки"),
                      {"Capt", QStringLiteral("Cal\r\nPKTable=") + Full("Model", "Calibr") + QStringLiteral("\r\nPKField=Name"),
                       "Width", "Width2", "Width3"});
    Entry = Entries->Sem()->NextID();
    Entries->Sem()->Add(Entry);
    Board = AddPoint(Boards, 10, 20);
    Put(Boards, Board, "Capt", QStringLiteral("P1"));
    Put(Boards, Board, "Cal", QString::number(Entry));
    Image.fill(Qt::transparent);
  }
  static void Put(VGLayer *L, qint64 ID, const char *Col, const QString &V) {
    ASSERT_TRUE(L->Sem()->Put(L->Sem()->ColID(QLatin1String(Col)), ID, V, 0)) << Col;
  }
  void SetEntry(const char *Field, const char *Model, const char *Measured, const char *Abs = "", const char *Rel = "") {
    Put(Entries, Entry, "Field", QString::fromLatin1(Field));
    Put(Entries, Entry, "CalcRes", QString::fromLatin1(Model));
    Put(Entries, Entry, "NearVal", QString::fromLatin1(Measured));
    Put(Entries, Entry, "AbsDelta", QString::fromLatin1(Abs));
    Put(Entries, Entry, "RelDelta", QString::fromLatin1(Rel));
  }
  // The view centred on the map's origin, one pixel a map unit, turned by Angle.
  int Draw(double Angle = 0) {
    Image.fill(Qt::transparent);
    TLgCanvas canvas(Image);
    canvas.Font().setPointSize(FontSize);
    canvas.InvertY = true;
    canvas.SetAngle(Angle);
    return DrawCalibrationCallouts(Boards, TFExtent{-W / 2.0, -H / 2.0, W / 2.0, H / 2.0}, &canvas, M);
  }
  // The board's corner for the point (X, Y) in the unturned view.
  static QPoint Corner(double X, double Y) { return {int(std::lround(X + W / 2.0)), int(std::lround(H - 1 - (Y + H / 2.0)))}; }
  QRgb Pixel(int X, int Y) const { return Image.pixel(X, Y) | 0xFF000000u; }
  bool Transparent(int X, int Y) const { return qAlpha(Image.pixel(X, Y)) == 0; }
  // A pixel of the first row's model and measurement cells, clear of their texts.
  QRgb ModelCell(QPoint C) const { return Pixel(C.x() + W1 + W2 - 3, C.y() + Row + Row - 1); }
  QRgb MeasuredCell(QPoint C) const { return Pixel(C.x() + W1 + W2 + W3 - 3, C.y() + Row + Row - 1); }
  void Save(const char *Name) { Image.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(Name)); }

  TAlphaRender M;
  VGLayer *Entries = nullptr, *Boards = nullptr;
  qint64 Entry = 0, Board = 0;
  QImage Image{W, H, QImage::Format_ARGB32};
};

TEST_F(CalibrationBoards, TheCellsTellWhetherTheMeasurementLiesWithinTheAllowedError) {
  struct TCase {
    const char *Field, *Model, *Measured, *Abs, *Rel;
    QRgb ModelColor, MeasuredColor;
  } cases[] = {
      // a pressure may be 5 off
      {"ResPress", "35.2", "29.0", "", "", Red, Blue},
      {"ResPress", "35.2", "31.0", "", "", Green, Green},
      // a flow 10 per cent of the measurement: 11.1 of 111, 11.2 of 112
      {"ResFlow=Расход", "100", "111", "", "", Green, Green},
      {"ResFlow", "100", "112", "", "", Blue, Red},
      // the absolute error wins over the relative one
      {"ResFlow", "100", "97", "2", "50", Red, Blue},
      {"ResFlow", "100", "97", "", "50", Green, Green},
      // another field allows nothing
      {"ResHead", "10", "10.1", "", "", Blue, Red},
  };
  const QPoint c = Corner(10, 20);
  for (const TCase &k : cases) {
    SetEntry(k.Field, k.Model, k.Measured, k.Abs, k.Rel);
    ASSERT_EQ(Draw(), 1);
    const std::string at = std::string(k.Field) + " " + k.Model + " / " + k.Measured;
    EXPECT_EQ(ModelCell(c), k.ModelColor) << at;
    EXPECT_EQ(MeasuredCell(c), k.MeasuredColor) << at;
    // the caption cell and the heading row stay white inside a black frame
    EXPECT_EQ(Pixel(c.x() + W1 - 3, c.y() + 2 * Row - 1), White) << at;
    EXPECT_EQ(Pixel(c.x(), c.y()), Black) << at;
    EXPECT_EQ(Pixel(c.x() + W1 + W2 + W3, c.y() + 2 * Row + 1), Black) << at;
    EXPECT_TRUE(Transparent(c.x() + W1 + W2 + W3 + 2, c.y() + 5)) << at;
  }
  EXPECT_FALSE(Boards->NeedToRepaint);
  EXPECT_TRUE(Boards->NeedToRebuild);
  Save("calibration_board.png");
}

TEST_F(CalibrationBoards, BoardsThatCannotBeDrawnAreLeftOut) {
  SetEntry("ResPress", "35.2", "29.0");
  const QPoint c = Corner(10, 20);
  // A row without its entry has a caption and white cells.
  Put(Boards, Board, "Capt", QStringLiteral("Заголовок\r\nP1"));
  Put(Boards, Board, "Cal", QStringLiteral("\r\n") + QString::number(Entry));
  ASSERT_EQ(Draw(), 1);
  EXPECT_EQ(ModelCell(c), White);
  EXPECT_EQ(Pixel(c.x() + W1 + W2 - 3, c.y() + 3 * Row - 1), Red);
  // Fewer captions than entries: not drawn.
  Put(Boards, Board, "Cal", QString::number(Entry) + QStringLiteral("\r\n") + QString::number(Entry) +
                                QStringLiteral("\r\n") + QString::number(Entry));
  ASSERT_EQ(Draw(), 1);
  EXPECT_TRUE(Transparent(c.x(), c.y()));
  Put(Boards, Board, "Cal", QString::number(Entry));
  Put(Boards, Board, "Capt", QStringLiteral("P1"));
  // Wider columns as typed; a comma reads as the point.
  Put(Boards, Board, "Width", QStringLiteral("80,4"));
  ASSERT_EQ(Draw(), 1);
  EXPECT_EQ(Pixel(c.x() + 80 + W2 - 3, c.y() + 2 * Row - 1), Red);
  Put(Boards, Board, "Width", QString());
  // A hidden layer and missing columns answer -1 and draw nothing.
  Boards->Visible = false;
  EXPECT_EQ(Draw(), -1);
  EXPECT_TRUE(Transparent(c.x(), c.y()));
  Boards->Visible = true;
  Entries->Sem()->DelCol(Entries->Sem()->ColID(QStringLiteral("RelDelta")));
  EXPECT_EQ(Draw(), -1);
  EXPECT_TRUE(Transparent(c.x(), c.y()));
}

TEST_F(CalibrationBoards, AnEntryThatIsNoIntegerFails) {
  SetEntry("ResPress", "35.2", "29.0");
  Put(Boards, Board, "Cal", QStringLiteral("x1"));
  EXPECT_THROW(Draw(), EAssertionFailed);
  Put(Boards, Board, "Cal", QString::number(Entry));
  Put(Entries, Entry, "CalcRes", QStringLiteral("много"));
  EXPECT_THROW(Draw(), EAssertionFailed);
}

TEST_F(CalibrationBoards, InATurnedViewTheCornerFollowsThePointAndTheBoardStaysUpright) {
  SetEntry("ResPress", "35.2", "31.0");
  const double angle = std::numbers::pi / 2;
  ASSERT_EQ(Draw(angle), 1);
  // (10, 20) turned a quarter: (10 cos - 20 sin, 10 sin + 20 cos) = (-20, 10).
  const QPoint c = Corner(-20, 10);
  EXPECT_EQ(Pixel(c.x(), c.y()), Black);
  // The frame's right and bottom sides run straight, the cells are where an
  // upright board has them.
  const int right = c.x() + W1 + W2 + W3, bottom = c.y() + 2 * Row + 1;
  for (int y = c.y(); y <= bottom; y += 7)
    EXPECT_EQ(Pixel(right, y), Black) << y;
  for (int x = c.x(); x <= right; x += 9)
    EXPECT_EQ(Pixel(x, bottom), Black) << x;
  EXPECT_EQ(ModelCell(c), Green);
  EXPECT_EQ(MeasuredCell(c), Green);
  EXPECT_TRUE(Transparent(Corner(10, 20).x() + 5, Corner(10, 20).y() + 5));
}

// A text reaching past the image's edge goes through the painter, one lying
// wholly on the board is laid over its cells directly: both give the same
// pixels. Two boards cut by the left and the bottom edge are compared with a
// whole one, pixel for pixel, where their texts are cut.
TEST_F(CalibrationBoards, TextsCutByTheImageEdgeMatchWholeOnes) {
  SetEntry("ResPress", "35.2", "29.0"); // red and blue cells under the values
  for (const QPointF at : {QPointF(-265, -51), QPointF(-100, -129)}) {
    const qint64 id = AddPoint(Boards, at.x(), at.y());
    Put(Boards, id, "Capt", QStringLiteral("P1"));
    Put(Boards, id, "Cal", QString::number(Entry));
  }
  ASSERT_EQ(Draw(), 1);
  const QPoint whole = Corner(10, 20), left = Corner(-265, -51), bottom = Corner(-100, -129);
  ASSERT_LT(left.x() + W1, -2);                 // the model's value starts left of the image
  ASSERT_GT(bottom.y() + Row + Row, H);         // the first entry's row ends below it
  const int boardW = W1 + W2 + W3 + 1, boardH = 2 * Row + 2;
  struct TPart {
    QPoint Corner;
    QRect Seen; // of the board, relative to its corner
  } parts[] = {{left, QRect(-left.x(), 0, boardW + left.x(), boardH)},
               {bottom, QRect(0, 0, boardW, H - bottom.y())}};
  for (const TPart &k : parts) {
    int inked = 0; // pixels of cut texts: neither a cell's colour nor the frame's
    for (int y = k.Seen.top(); y <= k.Seen.bottom(); ++y)
      for (int x = k.Seen.left(); x <= k.Seen.right(); ++x) {
        const QRgb cut = Image.pixel(k.Corner.x() + x, k.Corner.y() + y);
        ASSERT_EQ(cut, Image.pixel(whole.x() + x, whole.y() + y)) << x << ", " << y << " of the board at " << k.Corner.x();
        const bool inRow = (k.Corner.x() < 0 && x >= W1 && x < W1 + W2) || (k.Corner.x() >= 0 && y > Row);
        inked += inRow && cut != Red && cut != Blue && cut != White && cut != Black;
      }
    EXPECT_GT(inked, 0) << "no cut text seen on the board at " << k.Corner.x();
  }
}

} // namespace
