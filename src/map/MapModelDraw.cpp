// Map model: drawing the changed layers into images of their own and
// composing the stack onto the target image.
//
// Layer images are 32-bit ARGB with Qt's own alpha: every image starts
// transparent (Clear(0)) and the canvas paints opaque pixels, so a finished
// picture needs no further treatment before it is blended. Lines of a
// flow-animated layer carry a phase in their alpha, which each composition
// advances; the blend takes straight (not premultiplied) alpha as it is.

#include "map/MapModel.h"
#include "map/MapModelPrivate.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/AttributeTable.h"
#include "core/LargeCanvas.h"
#include "geo/EarthProj.h"
#include "geo/VectorLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace MapModelPrivate;

namespace {

// Animation routines that layers name in their "Animation" text.
using TAnimation = bool (TAlphaRender::*)(VGLayer *);

TAnimation AnimationMethod(const QString &Name) {
  if (SameLayerName(Name, u"Blink"))
    return &TAlphaRender::Blink;
  return nullptr;
}

// Source into Dest, byte for byte; Dest keeps its memory when it has the
// size and format already (a fresh 8 MB picture per redraw costs more in
// page faults than the copy itself).
void CopyPixels(const QImage &Source, QImage &Dest) {
  if (Dest.size() != Source.size() || Dest.format() != Source.format() || Dest.bytesPerLine() != Source.bytesPerLine())
    Dest = QImage(Source.size(), Source.format());
  std::memcpy(Dest.bits(), Source.constBits(), size_t(Source.sizeInBytes()));
}

// Blends a layer picture at full opacity, unstretched: an opaque pixel
// replaces the target's and a transparent one leaves it, as the painter's
// source-over blend does. A row with any other alpha (text edges, flow
// phases) then goes through the painter, which Painter opens on the first
// such row; its opaque pixels, set already, come out the same again.
void BlendWholeRows(QImage &Target, const QImage &Layer, std::optional<QPainter> &Painter) {
  const int w = Layer.width();
  for (int y = 0; y < Layer.height(); ++y) {
    const auto *src = reinterpret_cast<const quint32 *>(Layer.constScanLine(y));
    auto *dst = reinterpret_cast<quint32 *>(Target.scanLine(y));
    quint32 partial = 0;
    int x = 0;
#ifdef __SSE2__
    // Four pixels at a time; a group with nothing opaque leaves the target unread.
    __m128i partial4 = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
    auto group = [&](int At) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + At));
      const __m128i a = _mm_srli_epi32(s, 24);
      const __m128i opaque = _mm_cmpeq_epi32(a, full);
      partial4 = _mm_or_si128(partial4, _mm_andnot_si128(_mm_or_si128(opaque, _mm_cmpeq_epi32(a, zero)), full));
      if (_mm_movemask_epi8(opaque) == 0)
        return;
      auto *to = reinterpret_cast<__m128i *>(dst + At);
      const __m128i d = _mm_loadu_si128(to);
      _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, d)));
    };
    // Sixteen pixels with no alpha at all (most of a network layer's picture)
    // leave the target and the partial mark as they are.
    for (; x + 16 <= w; x += 16) {
      const auto *at = reinterpret_cast<const __m128i *>(src + x);
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                       _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alphaBits), zero)) == 0xFFFF)
        continue;
      for (int k = 0; k < 16; k += 4)
        group(x + k);
    }
    for (; x + 4 <= w; x += 4)
      group(x);
    partial = quint32(_mm_movemask_epi8(partial4));
#endif
    for (; x < w; ++x) {
      const quint32 s = src[x], a = s >> 24;
      if (a == 255)
        dst[x] = s;
      partial |= quint32(a - 1 < 254);
    }
    if (partial) {
      if (!Painter) {
        Painter.emplace(&Target);
        Painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
      }
      Painter->drawImage(QPoint(0, y), Layer, QRect(0, y, w, 1));
    }
  }
}

// A picture of the view as it is now (its extent the one requested, so
// that it covers the target pixel for pixel) at full opacity needs no
// stretching and no weighing of colours: the common case after a redraw.
// Blends it and answers true; false for any other, which the painter takes.
bool BlendUnstretched(QImage &Target, const QImage &Layer, const TFExtent &Ready, const TFExtent &Requested,
                      quint8 Opacity) {
  if (Opacity != 255 || Ready != Requested || !(Ready.Width() > 0) || !(Ready.Height() > 0) ||
      !std::isfinite(Ready.Width()) || !std::isfinite(Ready.Height()) || Layer.size() != Target.size() ||
      Layer.format() != QImage::Format_ARGB32 || Target.format() != QImage::Format_ARGB32)
    return false;
  std::optional<QPainter> painter;
  BlendWholeRows(Target, Layer, painter);
  return true;
}

} // namespace

QImage *TAlphaRender::SetTarget(QImage *Image) {
  QImage *previous = FTargetImage;
  FTargetImage = Image;
  // A new image of the old size holds nothing of the map yet: compose it whole.
  if (Image != previous)
    FRebuildReq = true;
  ComposeLayers();
  return previous;
}

void TAlphaRender::Rebuild() {
  for (TListRec &rec : FRenderList)
    rec.Layer->NeedToRepaint = true;
  FRebuildReq = true;
}

void TAlphaRender::InvalidateCalculated() {
  for (TListRec &rec : FRenderList) {
    auto *v = dynamic_cast<VGLayer *>(rec.Layer);
    if (!v)
      continue;
    TMemTable *sem = v->Sem();
    for (const QString *field : {&v->ColorField, &v->DrawField}) {
      if (field->isEmpty())
        continue;
      const int col = sem->ColID(*field);
      if (col > 0 && sem->IsVirtGet(col))
        v->NeedToRepaint = true;
    }
    if (v->Visible && v->CustomDraw)
      v->NeedToRepaint = true;
  }
}

// ---------------------------------------------------------------------------
// Redraw

void TAlphaRender::Generate() {
  if (FInDraw) {
    FStopReq = true;
    return;
  }
  if (!FTargetImage || FTargetImage->isNull())
    return;
  FInDraw = true;
  FStopReq = false;
  const double scale = FScale;
  try {
    FReqExtent = GetViewPort();
    // Add and Del wait while FInDraw is set, so the records stay where they are.
    const int count = LayerCount();
    for (int i = 0; i < count; ++i) {
      TListRec &rec = FRenderList[size_t(i)];
      if (rec.Layer->Visible && (rec.ReadyExtent != FReqExtent || rec.Layer->NeedToRepaint))
        DrawRecord(rec, scale);
    }
    ComposeLayers();
  } catch (const std::exception &e) {
    FInDraw = false;
    FlushDeferred();
    RaiseAssertion(FailureText(e), __FILE__, __LINE__);
  }
  FInDraw = false;
  FlushDeferred();
}

void TAlphaRender::DrawRecord(TListRec &Rec, double Scale) {
  FAllowStop = Rec.IsReady; // a layer without a picture to show is never cut short
  if (Rec.NextBitmap.size() != FTargetImage->size()) {
    Rec.NextBitmap = QImage(FTargetImage->size(), QImage::Format_ARGB32);
    Rec.Cleared = false;
  }
  int result = -1;
  {
    TLgCanvas canvas(Rec.NextBitmap);
    if (!Rec.Cleared) {
      canvas.Clear(0);
      Rec.Cleared = true;
    }
    canvas.Scale = Scale;
    canvas.MultX = FMultX;
    canvas.MultY = ProjectionKind(Projection) == pkDegrees ? FMultY / DegreeFactor() : FMultY;
    canvas.SetAngle(FAngle);
    canvas.InvertY = true;
    canvas.Projection = Projection;
    if (auto *v = dynamic_cast<VGLayer *>(Rec.Layer)) {
      const QString mult = ProgramSettings->Values(QStringLiteral("seMultSelected"));
      if (!mult.isEmpty())
        v->MultSelected = mult;
      result = v->CustomDraw ? v->CustomDraw(v, FReqExtent, &canvas, this) : v->Repaint(FReqExtent, &canvas, this);
    } else {
      result = Rec.Layer->Repaint(FReqExtent, &canvas, this);
      // A tile grid turned against the map's projection turns the view with it.
      if (const auto *tiles = dynamic_cast<const VGLayerWMTS *>(Rec.Layer))
        FAngle = tiles->Angle;
    }
  }
  for (const QString &line : Rec.Layer->TakeWarnings())
    if (LogHandler)
      LogHandler(Rec.Layer->Caption + QStringLiteral(": ") + line);
  switch (result) {
  case 1:
    Rec.IsReady = true;
    Rec.Cleared = false;
    Rec.ReadyExtent = FReqExtent;
    std::swap(Rec.ReadyBitmap, Rec.NextBitmap);
    break;
  case 0:
    Rec.IsReady = true;
    Rec.Cleared = false;
    break;
  case -1:
    // Its old picture may sit in the composition cache: compose again from here.
    if (Rec.IsReady)
      Rec.Layer->NeedToRebuild = true;
    Rec.ReadyExtent = FReqExtent;
    Rec.IsReady = false;
    break;
  default:
    break;
  }
}

void TAlphaRender::StopLongOperation(VGLayerBase *Sender) {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents();
  Sender->StopDraw = FStopReq && FAllowStop;
}

// ---------------------------------------------------------------------------
// Composition

bool TAlphaRender::RunAnimation(VGLayer *Layer) {
  if (!Layer->Animation.isEmpty())
    if (const TAnimation method = AnimationMethod(Layer->Animation); method && (this->*method)(Layer))
      return true;
  if (!Layer->AnimateFlow)
    return false;
  for (TListRec &rec : FRenderList)
    if (rec.Layer == Layer)
      AdvanceFlowPhase(rec.ReadyBitmap);
  return true;
}

void TAlphaRender::ComposeLayers() {
  if (!FTargetImage || FTargetImage->isNull())
    return;
  RV_GUARD(
      const int count = LayerCount();
      int k = count;
      if (FRebuildReq) k = 0;
      else for (int i = 0; i < count; ++i) {
        TListRec &rec = FRenderList[size_t(i)];
        auto *v = dynamic_cast<VGLayer *>(rec.Layer);
        if (rec.IsReady && v && v->Visible && v->HaveGeom() && RunAnimation(v)) {
          k = i;
          break;
        }
        if (rec.Layer->NeedToRebuild) {
          k = i;
          break;
        }
      }
      FRebuildReq = false;
      QImage &target = *FTargetImage;
      if (k == count && target.width() == FPrevWidth && target.height() == FPrevHeight) return;
      FPrevWidth = target.width();
      FPrevHeight = target.height();

      // Start from the cached blend when it holds at least the two lowest layers.
      // While nothing has been blended the picture is the white start: the
      // cache then keeps nothing, and the next composition starts from white
      // and blends the same nothing below it again.
      bool blank = true;
      if (FMiddleResultCnt < k && FMiddleResult.size() == target.size() && FMiddleResultCnt >= 1) {
        blank = false;
        CopyPixels(FMiddleResult, target);
      } else {
        FMiddleResultCnt = -1;
        ClearBMP(target, 0xFFFFFFFFu);
      }
      for (int i = FMiddleResultCnt + 1; i < count; ++i) {
        TListRec &rec = FRenderList[size_t(i)];
        if (rec.IsReady && !rec.ReadyBitmap.isNull() && rec.Layer->Visible) {
          if (!BlendUnstretched(target, rec.ReadyBitmap, rec.ReadyExtent, FReqExtent, rec.Layer->Opacity)) {
            QPainter p(&target);
            BlendLayerBitmap(p, rec.ReadyExtent, rec.ReadyBitmap, rec.Layer->Opacity);
          }
          blank = false;
        }
        rec.Layer->NeedToRebuild = false;
        if (i == k - 1) {
          if (blank)
            FMiddleResult = QImage();
          else
            CopyPixels(target, FMiddleResult);
          FMiddleResultCnt = i;
        }
      }
      ++FPaintCount;
      if (DebugMode) {
        QPainter p(&target);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, target.width(), target.height()), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Перерисовка: ") + QString::number(FPaintCount));
      }
      if (OnTargetChanged) OnTargetChanged(););
}

void TAlphaRender::BlendLayerBitmap(QPainter &Painter, const TFExtent &ReadyExtent, const QImage &Bitmap,
                                    quint8 Opacity) {
  const TFExtent &r = FReqExtent;
  const TFExtent &e = ReadyExtent;
  const TFExtent in = r.Intersect(e);
  if (in.IsEmpty())
    return;
  // Pixel rows grow downward while map Y grows upward (the model is drawn with InvertY).
  const double tw = Painter.device()->width(), th = Painter.device()->height();
  const double dl = RoundHalfEven((in.MinX - r.MinX) / r.Width() * tw);
  const double dr = RoundHalfEven((in.MaxX - r.MinX) / r.Width() * tw);
  const double dt = RoundHalfEven(th - (in.MaxY - r.MinY) / r.Height() * th);
  const double db = RoundHalfEven(th - (in.MinY - r.MinY) / r.Height() * th);
  // A view that is not a finite area of the map (no scale yet) places nothing.
  // Otherwise the overlap lies inside both extents, so every value below is a
  // pixel of the target or of the layer's picture.
  if (!std::isfinite(dl) || !std::isfinite(dr) || !std::isfinite(dt) || !std::isfinite(db))
    return;
  const double bw = Bitmap.width(), bh = Bitmap.height();
  const double sl = RoundHalfEven((in.MinX - e.MinX) / e.Width() * bw);
  const double sr = RoundHalfEven((in.MaxX - e.MinX) / e.Width() * bw);
  const double st = RoundHalfEven(bh - (in.MaxY - e.MinY) / e.Height() * bh);
  const double sb = RoundHalfEven(bh - (in.MinY - e.MinY) / e.Height() * bh);
  QRect source = Bitmap.rect();
  if (std::isfinite(sl) && std::isfinite(sr) && std::isfinite(st) && std::isfinite(sb))
    source = QRect(RoundToInt32(sl), RoundToInt32(st), RoundToInt32(sr - sl), RoundToInt32(sb - st));
  Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  Painter.setOpacity(Opacity / 255.0);
  Painter.drawImage(QRect(RoundToInt32(dl), RoundToInt32(dt), RoundToInt32(dr - dl), RoundToInt32(db - dt)), Bitmap,
                    source);
}

void TAlphaRender::ClearBMP(QImage &Bitmap, quint32 Color) {
  if (Bitmap.isNull())
    return;
  Bitmap.fill(QColor::fromRgba(Color));
}

void TAlphaRender::AdvanceFlowPhase(QImage &Bitmap) {
  if (Bitmap.isNull() || Bitmap.depth() != 32)
    return;
  for (int y = 0; y < Bitmap.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(Bitmap.scanLine(y));
    for (int x = 0; x < Bitmap.width(); ++x) {
      const int a = qAlpha(row[x]);
      if (a != 0)
        row[x] = (row[x] & 0x00FFFFFFu) | (quint32(a > 128 ? a - 1 : a + 127) << 24);
    }
  }
}

bool TAlphaRender::Blink(VGLayer *L) { return BlinkAt(L, NowDateTime()); }

bool TAlphaRender::BlinkAt(VGLayer *L, double Moment) {
  if (!L->HaveGeom())
    return false;
  const double t = Moment * 86400 * (L->Speed > 0 ? L->Speed : 1);
  const double f = t - std::floor(t);
  const quint8 o = quint8(RoundToInt32(std::abs(f * 511 - 255)) & 0xFF); // 256 wraps to 0
  const bool changed = o != L->Opacity;
  L->Opacity = o;
  return changed;
}

// ---------------------------------------------------------------------------
// Picture of the whole map

void TAlphaRender::Map2BMP(QIODevice &Stream, const TFExtent &FullExtent) {
  CheckNotDrawing();
  const int w = RoundToInt32(FullExtent.Width() * FScale * 1.1);
  const int h = RoundToInt32(FullExtent.Height() * FScale * 1.1);
  const TFPoint saved = FViewPoint;
  FInDraw = true; // the timer of the map view starts no redraw meanwhile
  FViewPoint = FullExtent.Center();
  try {
    TLgCanvas canvas(w, h, QImage::Format_BGR888);
    canvas.Clear(0xFFFFFF);
    canvas.Scale = FScale;
    canvas.MultX = 1;
    canvas.MultY = 1;
    canvas.SetAngle(0);
    canvas.InvertY = true;
    canvas.Projection = Projection;
    for (int i = 0; i < LayerCount(); ++i)
      FRenderList[size_t(i)].Layer->Repaint(FullExtent, &canvas, nullptr);
    canvas.SaveToBMP(Stream);
  } catch (...) {
    FViewPoint = saved;
    FInDraw = false;
    FlushDeferred();
    throw;
  }
  FViewPoint = saved;
  FInDraw = false;
  FlushDeferred();
}
