// Vector layer: drawing onto the large-image canvas.
//
// One area search per pass picks the objects; column numbers, multipliers and
// the width table are resolved once per pass. Every object takes its line
// colour from the colour column through Gradient, its width from the width
// column (through the width table when there is one), its label from the
// label column, an arrow from the sign of the arrow column, and the signs of
// the "Status" column; selected and current objects are highlighted, the
// current one drawn last. Sizes are capped (lines and fonts 700 pixels, line
// symbols 70, arrows 15) so that zooming in never makes huge drawing objects.
//
// Layers in degrees: map sizes are turned into pixels through the metres of
// one degree at the view centre (ProjMult) before their limits apply, so they
// draw as they would in a metric layer; pixel sizes are never divided.

#include "geo/VectorLayer.h"
#include "core/ProjectSeparators.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TimeStamp.h"
#include "core/FloatList.h"
#include "core/AttributeTable.h"
#include "core/LargeCanvas.h"
#include "geo/EarthProj.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

bool Finite(const TFPoint &P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

bool FiniteExtent(const TFExtent &E) {
  return !std::isinf(E.MinX) && !std::isinf(E.MinY) && !std::isinf(E.MaxX) && !std::isinf(E.MaxY);
}

// Nearest whole pixel, halves to even.
int N(double V) { return RoundToInt32(V); }

// A colour value 0x00BBGGRR as an opaque pixel value.
QRgb RgbOf(TColor C) { return qRgb(C & 255, (C >> 8) & 255, (C >> 16) & 255); }

// Whether View shows a good part of a layer that spans All (a quarter of its
// area or more, a side of no length counting as shown when it is in view):
// then most of its objects are in view, as far as their spread tells.
bool MostlyInView(const TFExtent &All, const TFExtent &View) {
  const TFExtent seen = All.Intersect(View);
  if (seen.IsEmpty())
    return false;
  const double w = All.Width() > 0 ? seen.Width() / All.Width() : 1;
  const double h = All.Height() > 0 ? seen.Height() / All.Height() : 1;
  return w * h >= 0.25;
}

QPoint Middle(const QPoint &A, const QPoint &B) { return {N((A.x() + B.x()) / 2.0), N((A.y() + B.y()) / 2.0)}; }

// Pixels of a pass before rounding (and before rows are flipped). A pixel
// that does not fit an int rounds to the int's smallest value, on the wrong
// side of the view, so lines and rings are cut where they leave a wide
// margin around the canvas before they are rounded; the cut ends lie so far
// off the canvas that thick pens and joins look the same.
class TRawPixels {
public:
  TRawPixels(const TLgCanvas &C, const TFPoint &View) : C(C), View(View) {}
  QPointF At(const TFPoint &P) const {
    double dx = (P.X - View.X) * C.Scale * C.MultX;
    double dy = (P.Y - View.Y) * C.Scale * C.MultY;
    if (C.Angle != 0) {
      const double rx = dx * C.CosA - dy * C.SinA;
      dy = dx * C.SinA + dy * C.CosA;
      dx = rx;
    }
    return {dx + C.Width() / 2.0, dy + C.Height() / 2.0};
  }
  bool Inside(const QPointF &P) const {
    return P.x() >= -kReach && P.x() <= C.Width() + kReach && P.y() >= -kReach && P.y() <= C.Height() + kReach;
  }
  // As the canvas's MapToPixel rounds, for a pixel within the margin.
  QPoint Round(const QPointF &P) const {
    const int row = Near(P.y());
    return {Near(P.x()), C.InvertY ? C.Height() - 1 - row : row};
  }
  // Cuts A-B to the margin; false when nothing of it is left.
  bool Cut(QPointF &A, QPointF &B) const {
    if (Inside(A) && Inside(B))
      return true;
    const double dx = B.x() - A.x(), dy = B.y() - A.y();
    double t0 = 0, t1 = 1;
    auto edge = [&](double P, double Q) {
      if (P == 0)
        return Q >= 0;
      const double t = Q / P;
      if (P < 0) {
        if (t > t1)
          return false;
        t0 = std::max(t0, t);
      } else {
        if (t < t0)
          return false;
        t1 = std::min(t1, t);
      }
      return true;
    };
    const double x0 = -kReach, x1 = C.Width() + kReach, y0 = -kReach, y1 = C.Height() + kReach;
    if (!(std::isfinite(dx) && std::isfinite(dy)) || !edge(-dx, A.x() - x0) || !edge(dx, x1 - A.x()) ||
        !edge(-dy, A.y() - y0) || !edge(dy, y1 - A.y()))
      return false;
    const QPointF a = A;
    if (t1 < 1)
      B = QPointF(a.x() + t1 * dx, a.y() + t1 * dy);
    if (t0 > 0)
      A = QPointF(a.x() + t0 * dx, a.y() + t0 * dy);
    return true;
  }
  // The part of a ring within the margin, as a filled polygon shows it.
  std::vector<QPointF> CutRing(std::vector<QPointF> Ring) const {
    const double x0 = -kReach, x1 = C.Width() + kReach, y0 = -kReach, y1 = C.Height() + kReach;
    auto clip = [&Ring](auto In, auto Cross) {
      std::vector<QPointF> out;
      for (size_t i = 0; i < Ring.size(); ++i) {
        const QPointF &a = Ring[i == 0 ? Ring.size() - 1 : i - 1], &b = Ring[i];
        if (In(b)) {
          if (!In(a))
            out.push_back(Cross(a, b));
          out.push_back(b);
        } else if (In(a)) {
          out.push_back(Cross(a, b));
        }
      }
      Ring = std::move(out);
    };
    auto atX = [](double X) {
      return [X](const QPointF &A, const QPointF &B) {
        return QPointF(X, A.y() + (B.y() - A.y()) * (X - A.x()) / (B.x() - A.x()));
      };
    };
    auto atY = [](double Y) {
      return [Y](const QPointF &A, const QPointF &B) {
        return QPointF(A.x() + (B.x() - A.x()) * (Y - A.y()) / (B.y() - A.y()), Y);
      };
    };
    clip([x0](const QPointF &P) { return P.x() >= x0; }, atX(x0));
    clip([x1](const QPointF &P) { return P.x() <= x1; }, atX(x1));
    clip([y0](const QPointF &P) { return P.y() >= y0; }, atY(y0));
    clip([y1](const QPointF &P) { return P.y() <= y1; }, atY(y1));
    return Ring;
  }

private:
  static constexpr double kReach = 1e6;
  // Nearest, halves to even, for a value well inside the int's range: adding
  // and taking away 1.5 * 2^52 rounds in the mode the program keeps.
  static int Near(double V) {
    constexpr double Shift = 6755399441055744.0;
    return V > -1e9 && V < 1e9 ? int((V + Shift) - Shift) : N(V);
  }
  const TLgCanvas &C;
  TFPoint View;
};

} // namespace

inline QPoint VGLayer::ToPixel(const TFPoint &P) const {
  return Canvas->MapToPixel(P.X, P.Y, ViewPoint.X, ViewPoint.Y);
}

struct VGLayer::TPass {
  int ColorCol = 0;
  int ArrowCol = 0;
  int WidthCol = 0;
  int StatusCol = 0;
  int LabelCol = 0;
  std::unique_ptr<TFloatList> Widths; // (value, width), sorted by value
  double MultCurrent = 0;
  double MultSelected = 0;
  double A0 = 0; // arrow size, pixels
  int W0 = 0;    // line width: above 0 from map metres, below 0 fixed pixels
  bool Labels = false;
  // No column, arrow or label reads anything per object: an object that is
  // neither current nor selected is drawn in the layer's own pen and brush.
  bool Plain = false;
  QRgb PlainLine = 0;
  QRgb PlainFill = 0;
  int PlainWidth = 0;
  // The pen and brush last given to the canvas, so that a run of objects
  // drawn alike sets them once (the canvas's serials tell whether anything
  // else changed them since).
  QRgb PenRgb = 0;
  int PenWidth = -1;
  quint64 PenSerial = ~quint64(0);
  QRgb BrushRgb = 0;
  quint64 BrushSerial = ~quint64(0);
};

namespace {

// The canvas's pen and brush for the next object, set only when they differ
// from what the pass gave it last.
template <class TPassState> void UsePen(TLgCanvas *Canvas, TPassState &Pass, QRgb Line, int Width) {
  if (Pass.PenSerial == Canvas->PenSerial() && Pass.PenRgb == Line && Pass.PenWidth == Width)
    return;
  QPen pen = Canvas->Pen();
  pen.setColor(QColor::fromRgb(Line));
  pen.setWidth(Width);
  // Thin lines end on their last pixel's edge; thick ones get round ends and joins.
  pen.setCapStyle(Width > 1 ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(Width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
  Canvas->SetPen(pen);
  Pass.PenSerial = Canvas->PenSerial();
  Pass.PenRgb = Line;
  Pass.PenWidth = Width;
}

template <class TPassState> void UseBrush(TLgCanvas *Canvas, TPassState &Pass, QRgb Fill) {
  if (Pass.BrushSerial == Canvas->BrushSerial() && Pass.BrushRgb == Fill)
    return;
  Canvas->SetBrush(QBrush(QColor::fromRgb(Fill)));
  Pass.BrushSerial = Canvas->BrushSerial();
  Pass.BrushRgb = Fill;
}

} // namespace

double VGLayer::ScreenPixelsPerInch() {
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      return screen->logicalDotsPerInch();
  return 96;
}

double VGLayer::GetProjMult(const TFExtent &LViewPort) const {
  if (ProjectionKind(Projection) != pkDegrees)
    return 1;
  const TFPoint c = LViewPort.Center();
  const int zone = GaussKrugerZone(c.X);
  double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
  WgsToGaussKruger(c.Y, c.X, e1, n1, zone);
  WgsToGaussKruger(c.Y, c.X + 1, e2, n2, zone);
  return std::hypot(e2 - e1, n2 - n1);
}


// ---------------------------------------------------------------------------
// The pass

int VGLayer::Repaint(const TFExtent &LViewPort, TLgCanvas *LCanvas, TObject *) {
  TInDrawGuard inDraw(*this);
  const qint64 start = ReadTimeStamp();
  FlowFld = 0;
  StopDraw = false;
  if (!Visible)
    return -1;
  ++RepaintCount;
  NeedToRepaint = false;
  NeedToRebuild = true;
  if (!LCanvas)
    return -1;
  Canvas = LCanvas;
  try {
    return DrawPass(LViewPort, start);
  } catch (const std::exception &e) {
    RaiseAssertion(FailureText(e) + QLatin1Char(' ') + Name, __FILE__, __LINE__);
  }
}

int VGLayer::DrawPass(const TFExtent &LViewPort, qint64 Start) {
  const double scale = Canvas->Scale;
  const double denominator = ScreenPixelsPerInch() / scale / 0.0254;
  const double minScale = StrToFloatDefault(MinScale, 0), maxScale = StrToFloatDefault(MaxScale, 0);
  if ((minScale != 0 && denominator > minScale) || (maxScale != 0 && maxScale > denominator))
    return -1;
  ViewPoint = LViewPort.Center();
  ProjMult = GetProjMult(LViewPort);

  TPass pass;
  const float arrow = float(StrToFloatDefault(ArrowSize, 0));
  pass.A0 = arrow < 0 ? -arrow : arrow * scale / ProjMult;
  // A size that reads as NaN ("NAN" in a settings text) draws no arrows.
  pass.A0 = pass.A0 >= 2 ? std::min(pass.A0, 15.0) : 0;
  auto numericCol = [this](const QString &Field) {
    if (Field.isEmpty())
      return 0;
    const int col = SemObj->ColID(Field);
    return col > 0 && SemObj->IsNum(col) ? col : 0;
  };
  pass.ColorCol = numericCol(ColorField);
  pass.ArrowCol = numericCol(ArrowField);
  pass.WidthCol = numericCol(WidthField);
  pass.StatusCol = numericCol(QStringLiteral("Status"));
  FlowFld = AnimateFlow ? numericCol(QStringLiteral("ResFlow")) : 0;
  pass.LabelCol = DrawField.isEmpty() ? 0 : SemObj->ColID(DrawField);
  if (pass.WidthCol && FWidthSize.Count() > 0) {
    pass.Widths = std::make_unique<TFloatList>();
    for (int i = 0; i < FWidthSize.Count(); ++i)
      pass.Widths->Add(StrToFloatDefault(FWidthSize.Names(i), 0), StrToFloatDefault(FWidthSize.ValueFromIndex(i), 0));
    pass.Widths->SetSorted(true);
  }
  pass.MultCurrent = StrToFloatDefault(MultCurrent, 0);
  pass.MultSelected = StrToFloatDefault(MultSelected, 0);
  const double pen = StrToFloatDefault(PenWidth, 0);
  if (pen < 0)
    pass.W0 = N(pen) < 0 ? N(pen) : -1;
  else
    pass.W0 = std::clamp(N(pen * scale / ProjMult), 1, 700);

  // The objects in view in row order, as FindFirst finds them, with their
  // ids taken now: an edit made while the pass hands control to the
  // interface may move rows, and each object is then found by its id.
  // The buffers of the thread's last pass are borrowed and given back on
  // every way out, so that a redraw of a large layer allocates nothing; a
  // pass started meanwhile (through the interface) makes its own.
  thread_local std::vector<int> keptRows;
  thread_local std::vector<qint64> keptIds;
  std::vector<int> rows = std::exchange(keptRows, {});
  std::vector<qint64> ids = std::exchange(keptIds, {});
  const auto giveBack = qScopeGuard([&] {
    keptRows = std::move(rows);
    keptIds = std::move(ids);
  });
  rows.clear();
  ids.clear();
  // Most of the layer in view: the boxes, the shapes and the ids are read in
  // one walk over the rows, and the rows come out as the search would give
  // them (the index files exactly the boxes with four finite sides). The
  // shapes lie far apart in memory and each is best reached once; the
  // index's cells, visited in hash order, would reach them at random. A
  // view just short of the whole layer (a zoom back out whose scale came
  // back a hair off) walks too. Else the search.
  if (MostlyInView(VGLayer::Extent(), LViewPort)) {
    for (size_t i = 0; i < Geom.size(); ++i) {
      const TGeometry *g = Geom[i].get();
      if (g && std::isfinite(g->Extent.MinX) && std::isfinite(g->Extent.MaxX) && std::isfinite(g->Extent.MinY) &&
          std::isfinite(g->Extent.MaxY) && g->InExtent(LViewPort)) {
        rows.push_back(int(i));
        ids.push_back(g->ID());
      }
    }
  } else {
    SearchShapes(LViewPort, {}, rows);
    for (const int pos : rows)
      ids.push_back(Geom[size_t(pos)]->ID());
  }
  if (rows.empty())
    return -1;
  const double fontSize = StrToFloatDefault(FontSize, 10);
  const int points = std::min(std::max(fontSize < 0 ? N(-fontSize) : N(fontSize * scale / ProjMult), 1), 700);
  pass.Labels = points >= 5;
  pass.Plain = !pass.ColorCol && !pass.WidthCol && !FlowFld && !(pass.LabelCol && pass.Labels) && !pass.ArrowCol &&
               !(pass.A0 > 0) && !pass.StatusCol;
  pass.PlainLine = RgbOf(PenColor);
  pass.PlainFill = RgbOf(BrushColor);
  pass.PlainWidth = N(std::abs(pass.W0));
  QFont font = Canvas->Font();
  if (!FontName.isEmpty())
    font.setFamily(FontName);
  font.setPointSize(points);
  Canvas->SetFont(font);

  // The clock is read every few objects: reading it costs more than
  // drawing a short line, and a few objects late is no later for the eye.
  constexpr int ObjectsPerClockRead = 16;
  int untilClock = 1;
  const size_t last = rows.size() - 1;
  const bool readsCells = pass.ColorCol || pass.ArrowCol || pass.WidthCol || pass.StatusCol || pass.LabelCol || FlowFld;
  for (size_t i = 0; i <= last; ++i) {
    if (--untilClock == 0) {
      untilClock = ObjectsPerClockRead;
      if (TimeToStop(Start)) {
        NeedToRebuild = true;
        return 0;
      }
    }
    if (OnBusy && OnBusy())
      break;
    if (ids[i] == CurrentID && i < last) {
      // The current object is drawn last, on top.
      std::swap(ids[i], ids[last]);
      std::swap(rows[i], rows[last]);
    }
    const qint64 id = ids[i];
    int pos = rows[i];
    if (size_t(pos) >= Geom.size() || !Geom[size_t(pos)] || Geom[size_t(pos)]->ID() != id)
      pos = SemObj->IndexOf(id);
    else if (readsCells)
      SemObj->GetKey(pos); // remembered, so the object's cell reads find the row at once
    if (const TGeometry *g = StoredAt(pos))
      DrawObject(*g, id, pos, pass);
  }
  return 1;
}

void VGLayer::DrawObject(const TGeometry &G, qint64 ID, int Pos, TPass &Pass) {
  if (Pass.Plain && ID != CurrentID && !(SemObj->GetTag(Pos) & TTag::kMaskSelected)) {
    if (Pass.PlainWidth <= 0)
      return;
    UsePen(Canvas, Pass, Pass.PlainLine, Pass.PlainWidth);
    UseBrush(Canvas, Pass, Pass.PlainFill);
    DrawGeom(G);
    return;
  }
  // Cells are read in place where the table keeps their text (Get's copy
  // would cost more than drawing a short line); Held keeps a calculated text.
  QString held;
  auto cell = [&](int Col) { return SemObj->CellView(Col, Pos, ID, held); };
  auto number = [&](int Col, double Default) {
    const QStringView text = cell(Col);
    return text.isEmpty() ? Default : StrToFloatDefault(text.toString(), Default);
  };
  QRgb line = RgbOf(PenColor), fill = RgbOf(BrushColor);
  double w = std::abs(Pass.W0);
  // A value that does not read leaves this object in the defaults only.
  if (Pass.ColorCol) {
    fill = line;
    const double v = number(Pass.ColorCol, kNaN);
    if (!std::isnan(v)) {
      const TBGR24 c = Gradient.AtPos(v);
      line = fill = qRgb(c.B, c.G, c.R);
    }
  }
  if (Pass.WidthCol) {
    const QStringView text = cell(Pass.WidthCol);
    if (!text.isEmpty()) {
      const QString value = text.toString();
      if (Pass.Widths) {
        const double v = StrToFloatDefault(value, kNaN);
        if (!std::isnan(v))
          w = Pass.Widths->LineInterpol(v);
      } else {
        w = std::clamp(N(std::abs(w * StrToFloatDefault(value, 0) / 1000)), 1, 700);
      }
    }
  }
  if (!SimpleDraw && ID == CurrentID) {
    line = RgbOf(ColCurrent);
    w *= Pass.MultCurrent;
  }
  if (SemObj->GetTag(Pos) & TTag::kMaskSelected) {
    line = fill = RgbOf(ColSelected);
    w *= Pass.MultSelected;
  }
  const int width = N(w);
  if (width <= 0)
    return; // a line of no width shows nothing, not even its label
  UsePen(Canvas, Pass, line, width);
  UseBrush(Canvas, Pass, fill);
  if (FlowFld) {
    double s = number(FlowFld, 0);
    if (s != 0)
      s = 1 / s;
    if (s > 0 && s < 1)
      s = 1;
    else if (s < 0 && s > -1)
      s = -1;
    AnimateSpeed = float(s);
  }
  DrawGeom(G);
  if (Pass.LabelCol && Pass.Labels)
    DrawLabel(G, cell(Pass.LabelCol).toString(), false);
  if (Pass.ArrowCol || Pass.A0 > 0) {
    const double direction = Pass.ArrowCol ? number(Pass.ArrowCol, kNaN) : 1;
    if (!std::isnan(direction))
      DrawArrowHead(G, direction, Pass.A0);
  }
  if (Pass.StatusCol) {
    const QStringView status = cell(Pass.StatusCol);
    if (status == u"4")
      DrawTriangleSign(G, 5);
    else if (status == u"2")
      DrawCrossTick(G, 5);
  }
}


// ---------------------------------------------------------------------------
// Shapes

int VGLayer::SymbolSize(int Cap) const {
  const double z = DrawCharSize == 0 ? 10 : DrawCharSize;
  const int size = z < 0 ? N(-z) : N(z * Canvas->Scale / ProjMult);
  return std::min(std::max(size, 1), Cap);
}

void VGLayer::DrawSymbol(const QPoint &P, int Size, const QString &Text, const TGeometry *Along) {
  const QFont savedFont = Canvas->Font();
  const QColor savedColor = Canvas->FontColor;
  const QBrush savedBrush = Canvas->Brush();
  QFont font = SymbolsFont ? *SymbolsFont : savedFont;
  font.setPointSize(Size);
  Canvas->SetFont(font);
  Canvas->FontColor = ColorToQColor(DrawCharColor);
  Canvas->SetBrush(Qt::NoBrush);
  if (Along) {
    DrawTextAlong(*Along, Text);
  } else {
    const QSize extent = Canvas->TextExtent(Text);
    Canvas->TextOut(P.x() - extent.width() / 2, P.y() - extent.height() / 2, Text);
  }
  Canvas->SetFont(savedFont);
  Canvas->FontColor = savedColor;
  // The dots that follow keep their fill.
  Canvas->SetBrush(savedBrush);
}

void VGLayer::DrawVertexCross(const QPoint &P) {
  const int v = VertSize;
  Canvas->MoveTo(P.x() + v, P.y() + v);
  Canvas->LineTo(P.x() - v, P.y() - v);
  Canvas->MoveTo(P.x() - v, P.y() + v);
  Canvas->LineTo(P.x() + v, P.y() - v);
  Canvas->MoveTo(P.x(), P.y());
}

void VGLayer::DrawPolygonRing(const std::vector<QPoint> &Ring) {
  if (Ring.empty())
    return;
  Canvas->Polygon(Ring.data(), int(Ring.size()));
  if (VertSize > 0)
    for (const QPoint &p : Ring)
      DrawVertexCross(p);
}

void VGLayer::DrawGeom(const TGeometry &G) {
  if (G.PartCnt() == 0 || G.PointCnt() == 0)
    return;
  const int n = G.PointCnt();
  switch (G.ShapeType) {
  case 1: {
    if (!Finite(G.GetPoint(0)))
      return;
    const QPoint p = ToPixel(G.GetPoint(0));
    if (DrawCharCode != 0) {
      const int size = SymbolSize(700);
      if (size > 4)
        DrawSymbol(p, size, QString(QChar(DrawCharCode)), nullptr);
    }
    Canvas->FillCirc(p.x(), p.y());
    for (int i = 1; i < n; ++i) {
      const QPoint q = ToPixel(G.GetPoint(i));
      Canvas->FillCirc(q.x(), q.y());
    }
    break;
  }
  case 3: {
    if (!FiniteExtent(G.Extent))
      return;
    // Animated lines and vertex crosses go segment by segment; plain lines
    // go part by part, so that thick ones get their joins.
    const bool stepwise = FlowFld || VertSize > 0;
    const TRawPixels raw(*Canvas, ViewPoint);
    if (!stepwise && n == 2 && G.PartCnt() == 1 && G.GetPart(0) == 0 && DrawCharCode == 0) {
      // The most common shape of a network: a pipe without bends.
      QPointF a = raw.At(G.GetPoint(0)), b = raw.At(G.GetPoint(1));
      if (raw.Cut(a, b)) {
        const QPoint ends[2] = {raw.Round(a), raw.Round(b)};
        Canvas->Polyline(ends, 2);
      }
      break;
    }
    std::vector<QPoint> &part = FPartPixels;
    part.clear();
    auto flush = [&] {
      if (part.size() > 1)
        Canvas->Polyline(part.data(), int(part.size()));
      part.clear();
    };
    int nextPart = 0;
    QPointF previous;
    bool previousIn = false;
    for (int i = 0; i < n; ++i) {
      const QPointF here = raw.At(G.GetPoint(i));
      const bool hereIn = raw.Inside(here);
      bool starts = false;
      for (; nextPart < G.PartCnt() && G.GetPart(nextPart) <= i; ++nextPart)
        starts = starts || G.GetPart(nextPart) == i;
      // The piece of the segment from the previous point that is drawn.
      QPointF from = previous, to = here;
      const bool drawn = !starts && (i > 0) && raw.Cut(from, to);
      previous = here;
      const bool cameIn = !previousIn; // the piece begins at a cut
      previousIn = hereIn;
      if (!stepwise) {
        if (starts) {
          flush();
          if (hereIn)
            part.push_back(raw.Round(here));
        } else if (!drawn) {
          flush();
        } else {
          if (cameIn) {
            flush();
            part.push_back(raw.Round(from));
          }
          part.push_back(raw.Round(to));
          if (!hereIn)
            flush();
        }
      } else if (starts) {
        if (hereIn)
          Canvas->MoveTo(raw.Round(here).x(), raw.Round(here).y());
      } else if (drawn) {
        if (cameIn)
          Canvas->MoveTo(raw.Round(from).x(), raw.Round(from).y());
        const QPoint p = raw.Round(to);
        if (FlowFld)
          Canvas->Animate(p.x(), p.y(), AnimateSpeed);
        else
          Canvas->LineTo(p.x(), p.y());
        if (VertSize > 0 && hereIn)
          DrawVertexCross(p);
      }
    }
    flush();
    if (DrawCharCode != 0) {
      const int size = SymbolSize(70);
      if (size > 4)
        DrawSymbol(QPoint(), size, QString(QChar(DrawCharCode)), &G);
    }
    break;
  }
  case 5: {
    const TRawPixels raw(*Canvas, ViewPoint);
    std::vector<QPointF> ring;
    auto drawRing = [&] {
      const bool inside = std::all_of(ring.begin(), ring.end(), [&](const QPointF &P) { return raw.Inside(P); });
      const std::vector<QPointF> cut = inside ? std::move(ring) : raw.CutRing(std::move(ring));
      std::vector<QPoint> pixels;
      pixels.reserve(cut.size());
      for (const QPointF &p : cut)
        pixels.push_back(raw.Round(p));
      DrawPolygonRing(pixels);
      ring.clear();
    };
    for (int part = 0; part < G.PartCnt(); ++part) {
      const int from = G.GetPart(part), to = part + 1 < G.PartCnt() ? G.GetPart(part + 1) : n;
      if (part > 0)
        drawRing();
      for (int i = from; i < to; ++i)
        ring.push_back(raw.At(G.GetPoint(i)));
    }
    drawRing();
    break;
  }
  case 103: {
    if (n < 2 || G.GetPoint(0) == G.GetPoint(1) || !Finite(G.GetPoint(0)))
      return;
    const TRawPixels raw(*Canvas, ViewPoint);
    QPointF a = raw.At(G.GetPoint(0)), b = raw.At(G.GetPoint(1));
    const QPoint p0 = raw.Round(a);
    const QPen saved = Canvas->Pen();
    QPen wide = saved;
    wide.setWidth(saved.width() * 2);
    Canvas->SetPen(wide);
    if (raw.Inside(a))
      Canvas->FillCirc(p0.x(), p0.y());
    Canvas->SetPen(saved);
    if (raw.Cut(a, b)) {
      const QPoint from = raw.Round(a), to = raw.Round(b);
      Canvas->MoveTo(from.x(), from.y());
      Canvas->LineTo(to.x(), to.y());
    }
    break;
  }
  default:
    break;
  }
}

// ---------------------------------------------------------------------------
// Text, arrows and signs along lines

double VGLayer::LongestVisibleSegment(const TGeometry &G, QPoint &P1, QPoint &P2, bool Upright) const {
  if (!FiniteExtent(G.Extent))
    return kNaN;
  const TFPoint area{double(Canvas->Width() - 1), double(Canvas->Height() - 1)};
  double best = -1;
  int bestAt = -1;
  const TRawPixels raw(*Canvas, ViewPoint);
  for (int i = 0; i + 1 < G.PointCnt(); ++i) {
    QPointF ra = raw.At(G.GetPoint(i)), rb = raw.At(G.GetPoint(i + 1));
    if (!raw.Cut(ra, rb))
      continue;
    const QPoint a = raw.Round(ra), b = raw.Round(rb);
    TFPoint s{double(a.x()), double(a.y())}, f{double(b.x()), double(b.y())};
    if (!LineInRect(s, f, area))
      continue;
    const double length = s - f;
    if (length > best) {
      best = length;
      bestAt = i;
      P1 = QPoint(N(s.X), N(s.Y));
      P2 = QPoint(N(f.X), N(f.Y));
    }
  }
  if (bestAt < 0)
    return kNaN;
  const TFPoint a = G.GetPoint(bestAt), b = G.GetPoint(bestAt + 1);
  double direction = std::atan2(b.Y - a.Y, b.X - a.X);
  if (Upright && direction > kPi / 2)
    direction -= kPi;
  else if (Upright && direction < -kPi / 2)
    direction += kPi;
  return direction + Canvas->Angle;
}

void VGLayer::DrawTextAlong(const TGeometry &G, const QString &Text) {
  QPoint p1, p2;
  const double angle = LongestVisibleSegment(G, p1, p2, true);
  if (std::isnan(angle))
    return;
  const QBrush saved = Canvas->Brush();
  Canvas->SetBrush(Qt::NoBrush);
  const QPoint m = Middle(p1, p2);
  Canvas->TextOut32(m.x(), m.y(), Text, angle);
  Canvas->SetBrush(saved);
}

void VGLayer::DrawArrowHead(const TGeometry &G, double A, double B) {
  if (A == 0 || B == 0)
    return;
  QPoint p1, p2;
  double theta = LongestVisibleSegment(G, p1, p2);
  if (std::isnan(theta))
    return;
  if (A < 0)
    theta += kPi;
  const double s = std::sin(theta + kPi / 2), c = std::cos(theta + kPi / 2);
  const QPoint m = Middle(p1, p2);
  const QPoint head[3] = {
      {N(m.x() + (0.66 * c - s) * B), N(m.y() - (c + 0.66 * s) * B)},
      m,
      {N(m.x() + (-s - 0.66 * c) * B), N(m.y() - (c - 0.66 * s) * B)},
  };
  Canvas->Polyline(head, 3);
}

void VGLayer::DrawCrossTick(const TGeometry &G, double X) {
  QPoint p1, p2;
  const double theta = LongestVisibleSegment(G, p1, p2);
  if (std::isnan(theta))
    return;
  const double s = std::sin(theta + kPi / 2), c = std::cos(theta + kPi / 2);
  const QPoint m = Middle(p1, p2);
  Canvas->MoveTo(N(m.x() + c * X), N(m.y() - s * X));
  Canvas->LineTo(N(m.x() - c * X), N(m.y() + s * X));
}

void VGLayer::DrawTriangleSign(const TGeometry &G, double X) {
  QPoint p1, p2;
  const double theta = LongestVisibleSegment(G, p1, p2);
  if (std::isnan(theta))
    return;
  const QPoint m = Middle(p1, p2);
  auto corner = [&](double Turn) {
    return QPoint(N(m.x() + 2 * X * std::cos(theta + kPi + Turn)), N(m.y() - 2 * X * std::sin(theta + kPi + Turn)));
  };
  const QPoint outline[4] = {m, corner(-0.5), corner(0.5), m};
  Canvas->Polyline(outline, 4);
}

// ---------------------------------------------------------------------------
// Labels

void VGLayer::DrawLabel(const TGeometry &G, const QString &Text, bool Simple) {
  if (Text.isEmpty() || !Canvas || G.PointCnt() == 0)
    return;
  TFPoint anchor;
  if (G.ShapeType == 3) {
    TFPoint s, f;
    G.GetMaxPart(s, f);
    anchor = {(s.X + f.X) / 2, (s.Y + f.Y) / 2};
  } else {
    anchor = G.MassCenter();
  }
  if (!Finite(anchor))
    return;
  const QColor savedColor = Canvas->FontColor;
  const QFont savedFont = Canvas->Font();
  const QBrush savedBrush = Canvas->Brush();
  QPoint at = ToPixel(anchor);
  Canvas->FontColor = ColorToQColor(PenColor);
  QColor brushColor = savedBrush.color();
  QString lines = Text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  for (QString line : lines.split(QLatin1Char('\n'))) {
    const QStringList sub = line.replace(ItemSep, QLatin1Char('\n')).split(QLatin1Char('\n'));
    // A plain line is written on a clear background; a line with directives
    // keeps the canvas brush (the object's fill) unless told otherwise.
    bool opaque = sub.size() > 1 && savedBrush.style() != Qt::NoBrush;
    // Lines after the first are directives for the text of the first.
    for (qsizetype i = 1; i < sub.size(); ++i) {
      const QString &d = sub[i];
      qint64 v = 0;
      auto hexAfter = [&](const char *Key) {
        const QLatin1String key(Key);
        return d.startsWith(key) && TryHexToInt64(d.mid(key.size()), v);
      };
      if (hexAfter("FontColor="))
        Canvas->FontColor = ColorToQColor(TColor(v));
      else if (hexAfter("FontSize=")) {
        QFont f = Canvas->Font();
        f.setPointSize(std::max(1, int(IntDiv(v * savedFont.pointSize(), 100))));
        Canvas->SetFont(f);
      } else if (hexAfter("BrushColor="))
        brushColor = ColorToQColor(TColor(v));
      else if (d == QLatin1String("Transparent"))
        opaque = false;
      else if (d == QLatin1String("Opaque"))
        opaque = true;
    }
    Canvas->SetBrush(opaque ? QBrush(brushColor) : QBrush(Qt::NoBrush));
    const QString text = sub.isEmpty() ? QString() : sub[0];
    if (G.ShapeType == 3 && !Simple) {
      DrawTextAlong(G, text);
    } else {
      Canvas->TextOut(at.x(), at.y(), text);
      at.ry() += Canvas->TextHeight(text);
    }
  }
  Canvas->FontColor = savedColor;
  Canvas->SetFont(savedFont);
  Canvas->SetBrush(savedBrush);
}
