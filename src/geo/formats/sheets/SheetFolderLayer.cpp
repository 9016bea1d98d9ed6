/*
 * Turns the names of JPEG files in a folder into grid cells, then draws the cells that meet the
 * viewport. SheetCell works out a column and row from one name; Open runs it over the folder and
 * fills FTiles, the cell ranges and FExtent, without decoding a picture. Repaint divides FExtent
 * by those ranges to place each sheet, decodes what it lacks into FTiles and copies it to the
 * canvas. ImportSettings can move the edges of FExtent afterwards, which stretches the sheets with
 * it.
 */
#include "geo/formats/sheets/SheetFolderLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/TimeStamp.h"
#include "core/LargeCanvas.h"
#include "geo/LayerKinds.h"
#include "geo/VectorLayer.h"
#include "geo/formats/sheets/JpegDecode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

constexpr int kMaxCell = 65535;

// Sheet letters in grid order; Й, Ъ, Ы and Ь name no sheet.
const QString &SheetLetters() {
  // A letter's index here becomes the column block in SheetCell, so inserting or reordering
  // letters would move sheets.
  static const QString letters = QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЭЮЯ");
  return letters;
}

// The run of digits starting at or after From; End is set past it. -1 when
// there is none or it does not fit.
qint64 NextNumber(const QString &S, qsizetype From, qsizetype &End) {
  qsizetype b = From;
  while (b < S.size() && !S[b].isDigit())
    ++b;
  qsizetype e = b;
  while (e < S.size() && S[e].isDigit())
    ++e;
  End = e;
  if (e == b)
    return -1;
  bool ok = false;
  const qint64 v = S.mid(b, e - b).toLongLong(&ok);
  // The 32-bit ceiling leaves room for SheetCell to multiply the number by 4 in 64 bits without
  // overflow.
  return ok && v <= std::numeric_limits<qint32>::max() ? v : -1;
}

bool InGrid(qint64 C, qint64 R) { return C >= 0 && C <= kMaxCell && R >= 0 && R <= kMaxCell; }

} // namespace

bool SheetCell(const QString &FileName, int &Column, int &Row, bool *OutOfGrid) {
  if (OutOfGrid)
    *OutOfGrid = false;
  const QString name = FileName.toUpper();
  qint64 c = -1000, r = -1000;
  const qsizetype px = name.indexOf(QLatin1Char('X')), py = name.indexOf(QLatin1Char('Y')),
                  pd = name.indexOf(QLatin1Char('.'));
  // The first dot must follow Y, since it ends the row text: "x12y7.jpg" gives column 12 and row
  // 7.
  if (px >= 0 && px < py && py < pd) {
    c = StrToInt(name.mid(px + 1, py - px - 1));
    r = StrToInt(name.mid(py + 1, pd - py - 1));
  } else if (const qsizetype letter = name.isEmpty() ? -1 : SheetLetters().indexOf(name[0]); letter >= 0) {
    qsizetype end = 0;
    const qint64 n1 = NextNumber(name, 0, end);
    const qint64 n2 = n1 < 0 ? -1 : NextNumber(name, end, end);
    if (n2 < 0)
      return false;
    // Each letter and first number name a block of 4 by 4 cells, and the second number counts
    // through it from 0, row by row. "Б2-7.jpg" has letter index 1, n1 = 2 and n2 = 7, so column 1
    // * 4 + 3 = 7 and row 2 * 4 + 1 = 9.
    c = letter * 4 + n2 % 4;
    r = n1 * 4 + n2 / 4;
  } else {
    qsizetype end = 0;
    const qint64 n = NextNumber(name, 0, end) - 1;
    if (n < 0 || end + 1 >= name.size())
      return false; // no number, sheet 0, or nothing after the separator
    const qsizetype m = QStringLiteral("АБВГ").indexOf(name[end + 1]);
    if (m < 0)
      return false;
    // Numbers run eight to a row from 1, each split into 2 by 2 cells lettered А, Б over В, Г.
    // "12-Б.jpg" gives n = 11 and m = 1, so row 1 * 2 + 0 = 2 and column 3 * 2 + 1 = 7.
    r = (n / 8) * 2 + m / 2;
    c = (n % 8) * 2 + m % 2;
  }
  if (!InGrid(c, r)) {
    if (OutOfGrid)
      *OutOfGrid = true;
    return false;
  }
  Column = int(c);
  Row = int(r);
  return true;
}

VGTileLayer::VGTileLayer() {
  Clock = [] {
    // One timer serves all layers and starts at the first call; Repaint uses only differences
    // between readings.
    static QElapsedTimer timer = [] {
      QElapsedTimer t;
      t.start();
      return t;
    }();
    return timer.elapsed();
  };
}

QString VGTileLayer::CellPath(int Column, int Row) const {
  const auto it = FTiles.find({Row, Column});
  return it == FTiles.end() ? QString() : it->second.Path;
}

QString VGTileLayer::Open(const QString &FName) {
  InvertY = true;
  FXMin = FYMin = 1;
  FXMax = FYMax = 0;
  struct TFound {
    QString Path;
    int C, R;
  };
  std::vector<TFound> found;
  const QDir dir(FName);
  // The sorted order settles which file wins a shared cell: "012-Б.jpg" comes before "12-Б.jpg",
  // so the latter is kept.
  const QStringList names = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden | QDir::System,
                                          QDir::Name | QDir::IgnoreCase);
  for (const QString &name : names) {
    int c = 0, r = 0;
    bool outOfGrid = false;
    if (!SheetCell(name, c, r, &outOfGrid)) {
      if (outOfGrid) {
        FXMin = FYMin = 1;
        FXMax = FYMax = 0;
        return QStringLiteral("Номер листа вне сетки 0–65535: %1").arg(dir.filePath(name));
      }
      continue;
    }
    if (found.empty()) {
      FXMin = FXMax = c;
      FYMin = FYMax = r;
    }
    FXMin = std::min(FXMin, c);
    FXMax = std::max(FXMax, c);
    FYMin = std::min(FYMin, r);
    FYMax = std::max(FYMax, r);
    // The file is opened only when Repaint needs it, so the path is made absolute to survive a
    // change of working directory.
    found.push_back({QFileInfo(dir.filePath(name)).absoluteFilePath(), c, r});
  }
  if (found.empty()) {
    FXMin = FYMin = 1;
    FXMax = FYMax = 0;
    return QStringLiteral("Пустой набор изображений");
  }
  // The far edges take one more because a sheet fills its whole cell: columns 3 to 5 span 3 to 6,
  // three units wide.
  FExtent = {double(FXMin), double(FYMin), double(FXMax) + 1, double(FYMax) + 1};
  FTiles.clear();
  for (const TFound &f : found) // a later sheet of the same cell replaces an earlier one
    FTiles[{f.R, f.C}] = TTile{f.Path, QImage()};
  FFolder = FName;
  Name = FName;
  Caption = FName;
  return QString();
}

int VGTileLayer::Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *) {
  const TInDrawGuard inDraw(*this);
  int result = -1;
  qint64 stamp = ReadTimeStamp();
  if (Visible && Canvas && !FTiles.empty()) {
    const double lo = StrToFloatDefault(MinScale, 20);
    const double hi = StrToFloatDefault(MaxScale, 20000);
    // The scale denominator on screen, with 0.0254 metres to the inch: 96 pixels per inch at a
    // Canvas->Scale of 0.5 give about 7559, inside the default limits.
    const double d = VGLayer::ScreenPixelsPerInch() / Canvas->Scale / 0.0254;
    if (lo > d || d > hi || lo >= hi)
      return -1;
    const int nx = FXMax - FXMin + 1;
    const int ny = FYMax - FYMin + 1;
    const TFExtent &E = FExtent;
    qint64 decodeMs = 0;
    bool decoded = false;
    // Only the cells that hold a sheet are visited: a sparse grid costs what its sheets cost.
    for (auto &[cell, tile] : FTiles) {
      const auto [r, c] = cell;
      if (TimeToStop(stamp)) {
        NeedToRebuild = true;
        return 0;
      }
      // Rows count down from the north while Y grows upwards, hence FYMax - r: with rows 4 to 6,
      // row 4 gets offset 2, the top strip.
      const TFExtent C{E.MinX + E.Width() / nx * (c - FXMin), E.MinY + E.Height() / ny * (FYMax - r),
                       E.MinX + E.Width() / nx * (c - FXMin + 1), E.MinY + E.Height() / ny * (FYMax - r + 1)};
      const TFExtent I = ViewPort.Intersect(C);
      if (I.IsEmpty() || tile.Path.isEmpty())
        continue;
      if (tile.Image.isNull()) {
        const qint64 t0 = Clock();
        try {
          QFile f(tile.Path);
          if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable sheet");
          const QByteArray bytes = f.readAll();
          tile.Image = DecodeJpegToDIB(bytes.constData(), size_t(bytes.size()), false);
        } catch (const std::exception &e) {
          // A sheet that does not load is dropped for the layer's life, and
          // the user is told which and why.
          Warn(QStringLiteral("лист %1 не показан: %2").arg(tile.Path, FailureText(e)));
          tile.Path.clear();
        }
        decodeMs += Clock() - t0;
        decoded = true;
        if (tile.Image.isNull())
          continue;
      }
      QRect dest, source;
      if (MapPart(ViewPort, C, Canvas->Width(), Canvas->Height(), InvertY, tile.Image.width(),
                  tile.Image.height(), dest, source)) {
        Canvas->SmoothStretch = true;
        Canvas->CopyRect(dest, tile.Image, source);
        result = 1;
      }
      // Checked after drawing, so every pass that stops here has decoded at least one more sheet
      // and repeated repaints come to an end. At 400 ms a sheet and a budget of 1000, the third
      // sheet (1200) ends the pass.
      if (decoded && decodeMs > DecodeBudgetMs) {
        NeedToRepaint = true;
        NeedToRebuild = true;
        return 1;
      }
    }
  }
  NeedToRepaint = false;
  NeedToRebuild = true;
  return result;
}

void VGTileLayer::ExportSettings(TStringList &List) { ExportRasterSettings(List); }

void VGTileLayer::ImportSettings(const TStringList &List) {
  ImportRasterSettings(List);
  // Each edge is replaced on its own; an empty text leaves the current one.
  if (!MinX.isEmpty())
    FExtent.MinX = StrToFloat(MinX);
  if (!MinY.isEmpty())
    FExtent.MinY = StrToFloat(MinY);
  if (!MaxX.isEmpty())
    FExtent.MaxX = StrToFloat(MaxX);
  if (!MaxY.isEmpty())
    FExtent.MaxY = StrToFloat(MaxY);
}

void RegisterTileLayerKind(TLayerKinds &Kinds) {
  // The factory ignores the name it is given, as Open sets Name from the folder.
  Kinds.Register(QStringLiteral("VGTileLayer"), TLayerBlock::Kept,
                 [](const QString &) { return std::make_unique<VGTileLayer>(); });
}
