// The map-sheet folder layer: sheet names to grid cells, the folder's grid,
// JPEG decoding, and repaints that spread decoding over several redraws.

#include "geo/LayerKinds.h"
#include "geo/formats/sheets/SheetFolderLayer.h"
#include "geo/formats/sheets/JpegDecode.h"

#include "TestData.h"
#include "core/Errors.h"
#include "core/StringList.h"
#include "core/LargeCanvas.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Lets the process's address space grow by Bytes beyond what it holds now.
void LimitAddressSpaceGrowth(rlim_t Bytes) {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    std::_Exit(4);
  const rlim_t now = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
  const rlimit limit{now + Bytes, now + Bytes};
  if (setrlimit(RLIMIT_AS, &limit) != 0)
    std::_Exit(5);
}

QString FreshFolder(const QString &Name) {
  const QString path = TestOutDir() + QLatin1Char('/') + Name + QLatin1Char('/');
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// A sheet in one colour with a darker band at its north edge.
void WriteSheet(const QString &Path, QColor Color) {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Color);
  QPainter(&image).fillRect(0, 0, 64, 8, Color.darker(300));
  ASSERT_TRUE(image.save(Path, "JPG", 95));
}

} // namespace

TEST(VGTileLayer, SheetNamesGiveColumnAndRow) {
  const struct {
    const char *Name;
    bool IsSheet;
    int Column, Row;
  } cases[] = {
      {"X10Y20.jpg", true, 10, 20}, {"x3y4.JPG", true, 3, 4},
      {"А-3-6.jpg", true, 2, 13},   // letter А: 0 * 4 + 6 mod 4, 3 * 4 + 6 div 4
      {"12-В.jpg", true, 6, 3},     // sheet 12, lower left quarter
      {"64-Г.jpg", true, 15, 15},   {"12В.jpg", false, 0, 0}, // no separator before the quarter
      {"Й-1-1.jpg", false, 0, 0},   {"0-А.jpg", false, 0, 0},  // no sheet 0
      {"А-3.jpg", false, 0, 0},     {"plan.jpg", false, 0, 0}, {"X70000Y1.jpg", false, 0, 0},
  };
  for (const auto &c : cases) {
    int col = -1, row = -1;
    EXPECT_EQ(SheetCell(QString::fromUtf8(c.Name), col, row), c.IsSheet) << c.Name;
    if (c.IsSheet) {
      EXPECT_EQ(col, c.Column) << c.Name;
      EXPECT_EQ(row, c.Row) << c.Name;
    }
  }
  int col = 0, row = 0;
  EXPECT_THROW(SheetCell(QStringLiteral("XaY1.jpg"), col, row), ERvError);
}

TEST(VGTileLayer, FolderSpansTheGridOfItsSheets) {
  const QString dir = FreshFolder(QStringLiteral("sheets"));
  WriteSheet(dir + QStringLiteral("X10Y20.jpg"), Qt::red);
  WriteSheet(dir + QStringLiteral("X11Y21.jpg"), Qt::blue);
  WriteSheet(dir + QStringLiteral("notes.jpg"), Qt::green);
  VGTileLayer layer;
  EXPECT_EQ(layer.Open(dir), QString());
  EXPECT_EQ(layer.Extent(), (TFExtent{10, 20, 12, 22}));
  EXPECT_EQ(layer.SheetCount(), 2);
  EXPECT_TRUE(layer.CellPath(11, 20).isEmpty());
  EXPECT_TRUE(layer.CellPath(10, 21).isEmpty());
  EXPECT_TRUE(layer.CellPath(10, 20).endsWith(QStringLiteral("X10Y20.jpg")));
  EXPECT_EQ(layer.Name, dir);

  VGTileLayer empty;
  EXPECT_EQ(empty.Open(FreshFolder(QStringLiteral("nosheets"))), QStringLiteral("Пустой набор изображений"));
  EXPECT_EQ(empty.SheetCount(), 0);

  // A sheet beyond the grid refuses the folder, naming the file.
  WriteSheet(dir + QStringLiteral("X70000Y1.jpg"), Qt::green);
  VGTileLayer absurd;
  const QString refused = absurd.Open(dir);
  EXPECT_TRUE(refused.contains(QStringLiteral("X70000Y1.jpg"))) << refused.toStdString();
  EXPECT_EQ(absurd.SheetCount(), 0);
}

// Two sheets at the grid's opposite corners span 65536 x 65536 cells; the
// folder keeps two sheets and draws them. Run in a child process whose
// address space may grow by 50 MB only, so that a cell-per-square grid fails.
TEST(VGTileLayer, HugeSparseGridCostsOnlyItsSheets) {
  const QString dir = FreshFolder(QStringLiteral("huge"));
  WriteSheet(dir + QStringLiteral("X0Y0.jpg"), Qt::red);
  WriteSheet(dir + QStringLiteral("X65535Y65535.jpg"), Qt::blue);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LimitAddressSpaceGrowth(50 << 20);
        VGTileLayer layer;
        if (!layer.Open(dir).isEmpty() || layer.SheetCount() != 2 || layer.Extent() != TFExtent{0, 0, 65536, 65536})
          std::_Exit(2);
        layer.Visible = true;
        QImage image(64, 64, QImage::Format_BGR888);
        image.fill(Qt::white);
        TLgCanvas canvas(image);
        canvas.InvertY = true;
        layer.Repaint(layer.Extent(), &canvas, nullptr);
        // Rows grow southward: the last sheet is the south-east corner.
        if (layer.Repaint(TFExtent{65535, 0, 65536, 1}, &canvas, nullptr) != 1 || image.pixelColor(32, 32).blue() < 200)
          std::_Exit(3);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(VGTileLayer, DecodedSheetMatchesTheReferenceReader) {
  // The small picture lives in Qt's own memory; the large one, past 4 MB, in a
  // mapping of its own that its last copy gives back.
  QByteArray bytes;
  for (const QSize size : {QSize(97, 61), QSize(1500, 1000)}) {
    QImage source(size, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x) {
        const int u = x * 255 / size.width(), v = y * 255 / size.height();
        source.setPixelColor(x, y, QColor(u, v, 255 - u));
      }
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "JPG", 90));
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    const QImage reference = QImageReader(&buffer).read();
    ASSERT_FALSE(reference.isNull());
    for (bool quality : {true, false}) {
      QImage decoded = DecodeJpegToDIB(bytes.constData(), size_t(bytes.size()), quality);
      const QImage copy = decoded;
      decoded = QImage();
      ASSERT_EQ(copy.size(), reference.size());
      EXPECT_EQ(copy.format(), QImage::Format_BGR888);
      int worst = 0;
      for (int y = 0; y < copy.height(); ++y) {
        const uchar *bgr = copy.constScanLine(y);
        for (int x = 0; x < copy.width(); ++x) {
          const QRgb b = reference.pixel(x, y);
          worst = std::max({worst, std::abs(bgr[3 * x + 2] - qRed(b)), std::abs(bgr[3 * x + 1] - qGreen(b)),
                            std::abs(bgr[3 * x] - qBlue(b))});
        }
      }
      // The fast settings skip fancy upsampling, which the reference reader uses.
      EXPECT_LE(worst, quality ? 6 : 12) << quality << ' ' << size.width();
    }
  }
  const QByteArray broken = bytes.left(bytes.size() / 3) + QByteArray(64, 'z');
  try {
    DecodeJpegToDIB(broken.constData(), size_t(broken.size()), false);
    // libjpeg may fill a cut stream with grey and only warn; a header cut short is fatal.
    const QByteArray header = bytes.left(20);
    DecodeJpegToDIB(header.constData(), size_t(header.size()), false);
    ADD_FAILURE() << "a cut header decoded";
  } catch (const ERvError &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("JPEG error #"))) << e.Message().toStdString();
  }
}

// A few hundred bytes of JPEG may claim any size: the header is read and the
// picture refused before anything is allocated for it; the layer names the
// sheet once and draws the others.
TEST(VGTileLayer, ASheetClaimingAHugePictureIsRefusedUndecoded) {
  const QString dir = FreshFolder(QStringLiteral("huge"));
  WriteSheet(dir + QStringLiteral("X0Y0.jpg"), Qt::red);
  WriteSheet(dir + QStringLiteral("X1Y0.jpg"), Qt::blue);
  QFile f(dir + QStringLiteral("X1Y0.jpg"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // The frame header: FF C0, its length, the precision, then height and width.
  const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(sof, 0);
  for (int k : {5, 7}) {
    bytes[sof + k] = char(0x9C);
    bytes[sof + k + 1] = char(0x40); // 40000
  }
  f.seek(0);
  f.write(bytes);
  f.close();
  try {
    DecodeJpegToDIB(bytes.constData(), size_t(bytes.size()), false);
    ADD_FAILURE() << "a sheet of 40000 x 40000 was decoded";
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Размер изображения 40000 × 40000 точек больше допустимого"));
  }
  VGTileLayer layer;
  ASSERT_EQ(layer.Open(dir), QString());
  layer.Visible = true;
  QImage target(64, 32, QImage::Format_BGR888);
  TLgCanvas canvas(target);
  canvas.InvertY = true;
  layer.Repaint(layer.Extent(), &canvas, nullptr);
  const QStringList warned = layer.TakeWarnings();
  ASSERT_EQ(warned.size(), 1);
  EXPECT_TRUE(warned[0].contains(QStringLiteral("X1Y0.jpg"))) << warned[0].toStdString();
  EXPECT_TRUE(warned[0].contains(QStringLiteral("больше допустимого")));
  layer.Repaint(layer.Extent(), &canvas, nullptr);
  EXPECT_TRUE(layer.TakeWarnings().isEmpty());
}

TEST(VGTileLayer, RepaintsStopAfterTheSheetThatCrossesTheDecodingBudget) {
  const QString dir = FreshFolder(QStringLiteral("budget"));
  for (const char *name : {"X0Y0.jpg", "X1Y0.jpg", "X0Y1.jpg", "X1Y1.jpg"})
    WriteSheet(dir + QLatin1String(name), Qt::red);
  QFile bad(dir + QStringLiteral("X2Y1.jpg"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  VGTileLayer layer;
  ASSERT_EQ(layer.Open(dir), QString());
  layer.Visible = true;
  qint64 now = 0;
  layer.Clock = [&now] { return now += 350; }; // every decoding takes 350 ms
  QImage image(120, 80, QImage::Format_BGR888);
  image.fill(Qt::white);
  TLgCanvas canvas(image);
  canvas.InvertY = true;
  const TFExtent view = layer.Extent();
  // 350, 700, 1050: the third sheet crosses the budget.
  layer.NeedToRepaint = true;
  EXPECT_EQ(layer.Repaint(view, &canvas, nullptr), 1);
  EXPECT_TRUE(layer.NeedToRepaint);
  // The fourth sheet and the broken one (dropped), then nothing is left to decode.
  EXPECT_EQ(layer.Repaint(view, &canvas, nullptr), 1);
  EXPECT_FALSE(layer.NeedToRepaint);
  EXPECT_TRUE(layer.CellPath(2, 1).isEmpty());
  const qint64 before = now;
  EXPECT_EQ(layer.Repaint(view, &canvas, nullptr), 1);
  EXPECT_EQ(now, before); // sheets kept decoded
  EXPECT_FALSE(layer.NeedToRepaint);
  EXPECT_FALSE(layer.InDraw);
  // The four sheets cover the left two thirds; the dropped cell stays white.
  EXPECT_LT(image.pixelColor(20, 60).green(), 80);
  EXPECT_LT(image.pixelColor(60, 20).green(), 80);
  EXPECT_EQ(image.pixelColor(100, 60), QColor(Qt::white));
}

TEST(VGTileLayer, EmptyCoordinateTextsKeepTheGridPlacement) {
  const QString dir = FreshFolder(QStringLiteral("placed"));
  WriteSheet(dir + QStringLiteral("X5Y6.jpg"), Qt::red);
  VGTileLayer layer;
  ASSERT_EQ(layer.Open(dir), QString());
  TStringList lines;
  lines.Add(QStringLiteral("Opacity=200"));
  lines.Add(QStringLiteral("MaxX=100.5"));
  lines.Add(QStringLiteral("MinY="));
  layer.ImportSettings(lines);
  EXPECT_EQ(layer.Extent(), (TFExtent{5, 6, 100.5, 7}));
  TStringList out;
  layer.ExportSettings(out);
  EXPECT_EQ(out.Text(), QStringLiteral("Opacity=200\r\nVisible=0\r\nMinScale=\r\nMaxScale=\r\nMinX=\r\nMinY=\r\n"
                                       "MaxX=100.5\r\nMaxY=\r\n"));
  EXPECT_NE(dynamic_cast<VGTileLayer *>(LayerKinds().Create(QStringLiteral("VGTileLayer")).get()), nullptr);
}
