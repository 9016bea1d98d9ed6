#include "tools/CalibrationBoards.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "core/LargeCanvas.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace CalibrationBoards;

constexpr int kDefaultWidth = 60;  // pixels of a column without a width
constexpr int kMaxWidth = 4096;    // pixels; a wider column is a typing slip
constexpr QRgb Black = 0xFF000000, White = 0xFFFFFFFF;

int ColOf(TMemTable *T, const char *Name) { return T->ColID(QLatin1String(Name)); }

// A column width: the text as a number taken to the nearest pixel.
int WidthOf(const QString &Text) {
  const double w = StrToFloatDefault(Text, kDefaultWidth);
  return std::isfinite(w) ? std::clamp(RoundToInt32(std::clamp(w, -1.0, double(kMaxWidth))), 0, kMaxWidth)
                          : kDefaultWidth;
}

// A cell's number, a comma read as the point; a text that is none fails.
double Number(const QString &Text) { return StrToFloat(QString(Text).replace(QLatin1Char(','), QLatin1Char('.'))); }

// The columns the boards read, found once per redraw.
struct TEntryTable {
  TMemTable *T = nullptr;
  int NearVal = 0, CalcRes = 0, AbsDelta = 0, RelDelta = 0, Field = 0;
  bool Find(TMemTable *Table) {
    T = Table;
    NearVal = ColOf(T, "NearVal");
    CalcRes = ColOf(T, "CalcRes");
    AbsDelta = ColOf(T, "AbsDelta");
    RelDelta = ColOf(T, "RelDelta");
    Field = ColOf(T, "Field");
    return NearVal > 0 && CalcRes > 0 && AbsDelta > 0 && RelDelta > 0 && Field > 0;
  }
};

// An entry as its two value cells show it.
struct TEntry {
  QString Model, Measured;
  QRgb ModelColor = White, MeasuredColor = White;
};

TEntry ReadEntry(TEntryTable &E, qint64 Row) {
  TEntry r;
  // An entry removed from its table leaves its cells empty.
  if (E.T->IndexOf(Row) < 0)
    return r;
  const QString abs = E.T->Get(E.AbsDelta, Row, -1), rel = E.T->Get(E.RelDelta, Row, -1);
  const QString field = NamePart(E.T->Get(E.Field, Row, -1));
  r.Model = E.T->Get(E.CalcRes, Row, 1);
  r.Measured = E.T->Get(E.NearVal, Row, 1);
  if (r.Model.isEmpty() || r.Measured.isEmpty())
    return r;
  const double m = Number(r.Model), v = Number(r.Measured);
  double t = 0;
  if (abs.isEmpty() && rel.isEmpty()) {
    if (field == QLatin1String("ResPress"))
      t = 5;
    else if (field == QLatin1String("ResFlow"))
      t = 10 * v / 100;
  } else {
    if (!rel.isEmpty())
      t = Number(rel) * v / 100;
    if (!abs.isEmpty())
      t = Number(abs);
  }
  const QRgb red = ColorToQColor(LightRed).rgb(), blue = ColorToQColor(LightBlue).rgb();
  if (v < m - t) {
    r.ModelColor = red;
    r.MeasuredColor = blue;
  } else if (v > m + t) {
    r.ModelColor = blue;
    r.MeasuredColor = red;
  } else {
    r.ModelColor = r.MeasuredColor = ColorToQColor(LightGreen).rgb();
  }
  return r;
}

// A pixel of a text picture that is not fully transparent: its place in the
// picture and its premultiplied colour.
struct TInk {
  int X, Y;
  quint32 Pixel;
};

// Source-over of a premultiplied pixel S onto an opaque one D, with the
// painter's own rounding (a product by 255 - alpha rounded as x * a / 255):
// the result is the painter's to the bit, and opaque.
inline quint32 OverOpaque(quint32 D, quint32 S) {
  const quint32 a = S >> 24;
  if (a == 255)
    return S;
  const quint32 ia = 255 - a;
  quint32 rb = (D & 0xFF00FF) * ia;
  rb = ((rb + ((rb >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
  quint32 ag = ((D >> 8) & 0xFF00FF) * ia;
  ag = (ag + ((ag >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
  return S + (rb | ag);
}

// A text picture, and its inked pixels for laying it over opaque ones: most
// of a text's rectangle is empty, and skipping it is what makes the texts
// cheap to draw. A text mostly lies on one cell colour, and a value on one
// of the few: the inked pixels laid over the last colours are kept.
struct TSprite {
  QImage Image;
  std::vector<TInk> Ink;            // row by row, left to right
  std::vector<qsizetype> RowStarts; // where each row's ink starts in Ink, and its end last

  // Ink laid over the opaque colour Under, pixel for pixel.
  const std::vector<quint32> &LaidOver(quint32 Under) {
    for (const TLaid &l : FLaid)
      if (l.Under == Under && l.Pixels.size() == Ink.size())
        return l.Pixels;
    TLaid &l = FLaid[FNextLaid];
    FNextLaid = (FNextLaid + 1) % int(std::size(FLaid));
    l.Under = Under;
    l.Pixels.resize(Ink.size());
    for (size_t i = 0; i < Ink.size(); ++i)
      l.Pixels[i] = OverOpaque(Under, Ink[i].Pixel);
    return l.Pixels;
  }

private:
  struct TLaid {
    quint32 Under = 0;
    std::vector<quint32> Pixels;
  };
  TLaid FLaid[4]; // white, and the three colours of a value's cell
  int FNextLaid = 0;
};

// Texts drawn once are kept as small pictures in black: captions, headings
// and one-decimal values repeat from board to board and from one redraw (at
// every pan) to the next, and a picture is copied much faster than its
// glyphs are laid out and drawn. The redraw runs on one thread only.
class TTextSprites {
public:
  // FontKey: Font.key(), found once per redraw.
  TSprite &Get(const QFont &Font, const QString &FontKey, const QString &Text) {
    if (FontKey != FFont || FSprites.size() >= kMaxSprites) {
      FFont = FontKey;
      FSprites.clear();
    }
    auto it = FSprites.find(Text);
    if (it == FSprites.end()) {
      const QFontMetrics fm(Font);
      TSprite sprite;
      sprite.Image = QImage(std::max(fm.horizontalAdvance(Text), 1), std::max(fm.height(), 1),
                            QImage::Format_ARGB32_Premultiplied);
      sprite.Image.fill(Qt::transparent);
      QPainter p(&sprite.Image);
      p.setFont(Font);
      p.setPen(Qt::black);
      p.drawText(0, fm.ascent(), Text);
      p.end();
      for (int y = 0; y < sprite.Image.height(); ++y) {
        sprite.RowStarts.push_back(qsizetype(sprite.Ink.size()));
        const quint32 *row = reinterpret_cast<const quint32 *>(sprite.Image.constScanLine(y));
        for (int x = 0; x < sprite.Image.width(); ++x)
          if (row[x] >> 24)
            sprite.Ink.push_back({x, y, row[x]});
      }
      sprite.RowStarts.push_back(qsizetype(sprite.Ink.size()));
      it = FSprites.insert(Text, std::move(sprite));
    }
    return *it;
  }

private:
  static constexpr qsizetype kMaxSprites = 8192; // some tens of MB of small pictures and their ink at most
  QString FFont; // the font's key: no font object outlives the application
  QHash<QString, TSprite> FSprites;
};

// The surface's rows, looked up once per redraw: a board writes to each of
// its rows several times, and a lookup through the canvas costs more than
// the writing.
class TRows {
public:
  explicit TRows(TLgCanvas &Canvas) : FCanvas(Canvas), FWidth(Canvas.Width()), FBPP(Canvas.BytesPerPixel()) {}
  uchar *operator[](int Y) {
    if (FRows.empty()) // first wanted by a board that shows
      for (int y = 0; y < FCanvas.Height(); ++y)
        FRows.push_back(FCanvas.GetScanLine(y));
    return FRows[size_t(Y)];
  }
  // Opaque pixels From up to (not including) To of row Y, clipped to the
  // surface: the painter would blend a fill into an ARGB32 image span by
  // span.
  void Span(int Y, int From, int To, QRgb Color) {
    From = std::max(From, 0);
    To = std::min(To, FWidth);
    uchar *row = (*this)[Y];
    if (!row || From >= To)
      return;
    if (FBPP == 4) {
      std::fill_n(reinterpret_cast<quint32 *>(row) + From, To - From, quint32(Color));
      return;
    }
    const uchar bgr[3] = {uchar(qBlue(Color)), uchar(qGreen(Color)), uchar(qRed(Color))};
    for (uchar *p = row + qsizetype(From) * 3, *end = row + qsizetype(To) * 3; p < end; p += 3)
      std::copy_n(bgr, 3, p);
  }
  // A text picture's first Width columns laid over opaque pixels of a 32-bit
  // surface at (X, Y), written straight into it: the painter's general path
  // converts, blends and converts back every span, which cost most of a
  // redraw. Under: the colour of the cell the text lies on.
  void OverOpaque(int X, int Y, TSprite &Sprite, int Width, quint32 Under) {
    const std::vector<quint32> &laid = Sprite.LaidOver(Under);
    for (int r = 0; r + 1 < int(Sprite.RowStarts.size()); ++r) {
      quint32 *row = reinterpret_cast<quint32 *>((*this)[Y + r]) + X;
      for (qsizetype i = Sprite.RowStarts[size_t(r)], end = Sprite.RowStarts[size_t(r) + 1]; i < end; ++i) {
        const TInk &k = Sprite.Ink[size_t(i)];
        if (k.X >= Width) // the rest of the row lies past the column's edge
          break;
        quint32 &d = row[k.X];
        d = d == Under ? laid[size_t(i)] : ::OverOpaque(d, k.Pixel);
      }
    }
  }

private:
  TLgCanvas &FCanvas;
  std::vector<uchar *> FRows;
  int FWidth, FBPP;
};

TTextSprites &Sprites() {
  static TTextSprites sprites;
  return sprites;
}

} // namespace

int DrawCalibrationCallouts(VGLayer *Layer, const TFExtent &ViewPort, TLgCanvas *Canvas, const TAlphaRender &Render) {
  if (!Layer || !Canvas || !Layer->Visible)
    return -1;
  try {
    TMemTable *b = Layer->Sem();
    const int capt = ColOf(b, "Capt"), cal = ColOf(b, "Cal"), w1c = ColOf(b, "Width"), w2c = ColOf(b, "Width2"),
              w3c = ColOf(b, "Width3");
    if (capt <= 0 || cal <= 0 || w1c <= 0 || w2c <= 0 || w3c <= 0)
      return -1;
    VGLayer *entries = Render.GetLayer(b->PKTableName(cal));
    TEntryTable e;
    if (!entries || !e.Find(entries->Sem()))
      return -1;

    const TFPoint c = ViewPort.Center();
    const TLgCanvas &cv = *Canvas;
    const QFont &font = Canvas->Font();
    const QString fontKey = font.key();
    int f = font.pointSize();
    if (f <= 0)
      f = std::max(font.pixelSize(), 1);
    const int rowH = 2 * f;
    const QString headings[] = {QStringLiteral("Параметр"), QStringLiteral("Модель"), QStringLiteral("Замер")};
    TRows lines(*Canvas);

    for (int pos = 0; pos < b->Count(); ++pos) {
      const qint64 id = b->GetKey(pos);
      const QString calText = b->Get(cal, id, -1), captText = b->Get(capt, id, -1);
      const QList<QStringView> calLines = TextLines::Split(calText), captLines = TextLines::Split(captText);
      const int n = int(calLines.size());
      if (n == 0 || captLines.size() != calLines.size() || Layer->GeomPointCnt(id, true) != 1)
        continue;
      const TFPoint p = Layer->GeomPoint(id, 0);
      if (!std::isfinite(p.X) || !std::isfinite(p.Y))
        continue;
      const int w1 = WidthOf(b->Get(w1c, id, -1)), w2 = WidthOf(b->Get(w2c, id, -1)), w3 = WidthOf(b->Get(w3c, id, -1));

      // The corner follows the point through the view's turn; the board does not turn.
      double dx = (p.X - c.X) * cv.Scale * cv.MultX, dy = (p.Y - c.Y) * cv.Scale * cv.MultY;
      if (cv.Angle != 0) {
        const double rx = dx * cv.CosA - dy * cv.SinA, ry = dx * cv.SinA + dy * cv.CosA;
        dx = rx;
        dy = ry;
      }
      const double px = dx + cv.Width() / 2.0;
      double py = dy + cv.Height() / 2.0;
      if (cv.InvertY)
        py = cv.Height() - 1 - py;
      const qint64 boardW = qint64(w1) + w2 + w3 + 1, boardH = qint64(rowH) * (n + 1) + 2;
      // A board wholly off the surface draws nothing (and its far corner
      // could not be counted in pixels).
      if (!(px > -boardW - 1 && px < cv.Width() + 1.0 && py > -boardH - 1 && py < cv.Height() + 1.0))
        continue;
      const int left = RoundToInt32(px), top = RoundToInt32(py);

      std::vector<TEntry> rows(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        if (!calLines[i].trimmed().isEmpty())
          rows[size_t(i)] = ReadEntry(e, StrToInt64(calLines[i].trimmed().toString()));

      const int w = int(boardW), h = int(boardH);
      const int c1 = left + w1, c2 = c1 + w2, c3 = c2 + w3;
      // A one-pixel black frame and every cell filled once, row by row: a
      // thousand boards cover the screen many times over, so pixels are
      // what costs.
      for (int y = std::max(top, 0); y < std::min(top + h, cv.Height()); ++y) {
        if (y == top || y == top + h - 1) {
          lines.Span(y, left, left + w, Black);
          continue;
        }
        lines.Span(y, left, left + 1, Black);
        lines.Span(y, left + w - 1, left + w, Black);
        const int band = (y - top - 1) / rowH; // 0: the headings
        if (band == 0) {
          lines.Span(y, left + 1, left + w - 1, White);
          continue;
        }
        const TEntry &r = rows[size_t(band - 1)];
        lines.Span(y, left + 1, c1, White);
        lines.Span(y, c1, c2, r.ModelColor);
        lines.Span(y, c2, c3, r.MeasuredColor);
      }
      // Every pixel of the board on the surface is opaque now: a text lying
      // wholly on them is laid over directly, one reaching past the surface's
      // edge through the painter, which clips it.
      const int bottom = std::min(top + h, cv.Height());
      const bool direct = cv.BytesPerPixel() == 4;
      // A text wider than its column is cut at the column's edge.
      const auto out = [&](int X, int Y, const QString &T, int Right, QRgb Under) {
        if (T.isEmpty() || Right <= X)
          return;
        TSprite &s = Sprites().Get(font, fontKey, T);
        const int sw = std::min(s.Image.width(), Right - X), sh = s.Image.height();
        if (direct && X >= 0 && X + sw <= cv.Width() && Y >= 0 && Y + sh <= bottom) {
          lines.OverOpaque(X, Y, s, sw, Under);
          return;
        }
        Canvas->Paint(Y, Y + sh - 1, [&](QPainter &pt) { pt.drawImage(QPoint(X, Y), s.Image, QRect(0, 0, sw, sh)); });
      };
      out(left + 3, top + 1, headings[0], c1, White);
      out(c1 + 2, top + 1, headings[1], c2, White);
      out(c2 + 2, top + 1, headings[2], c3, White);
      for (int i = 0; i < n; ++i) {
        const int y = rowH * (i + 1) + top + 1;
        const TEntry &r = rows[size_t(i)];
        out(left + 3, y, captLines[i].toString(), c1, White);
        out(c1 + 2, y, r.Model, c2, r.ModelColor);
        out(c2 + 2, y, r.Measured, c3, r.MeasuredColor);
      }
    }
    Layer->NeedToRepaint = false;
    Layer->NeedToRebuild = true;
    return 1;
  } catch (const std::exception &x) {
    RaiseAssertion(FailureText(x), __FILE__, __LINE__);
  }
}
