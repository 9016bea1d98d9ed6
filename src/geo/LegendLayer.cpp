/*
 * Draws a framed box that lists the entries of another layer's drawing rule, and loads, saves and
 * edits its settings. Repaint and SetupExt both start at FindSource, which finds the source layer
 * anew through the map model and refuses it unless its rule can be shown. The derived classes
 * supply the rule column, the entry texts and the samples; the layout and the measuring of the box
 * are done here.
 */
#include "geo/LegendLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/AttributeTable.h"
#include "core/LargeCanvas.h"
#include "geo/LayerSource.h"

#include <algorithm>

namespace {

// Runs Body; a failure leaves as the legends' assertion failure.
template <class F> decltype(auto) LegendGuard(const char *File, int Line, F &&Body) {
  try {
    return Body();
  } catch (const std::exception &E) {
    RaiseAssertion(QStringLiteral("Необработанное исключение: ") + FailureText(E), File, Line);
  }
}
// A macro, so that file and line are those of the guarded method; the variadic form lets the body
// contain commas. A return inside the body leaves only the lambda, so a method with a result must
// return the guard's value, as Repaint does.
#define LEGEND_GUARD(...) LegendGuard(__FILE__, __LINE__, [&]() -> decltype(auto) { __VA_ARGS__ })

constexpr int kDefaultFontSize = 12; // points, when the legend has none
constexpr int kMaxFontSize = 700;    // points, the largest size map labels take

// The smallest qint32 counts as a failed conversion and gives Default, so that number itself
// cannot be a setting.
qint32 TruncOr(double V, qint32 Default) {
  const qint32 I = TruncToInt32(V);
  return I == std::numeric_limits<qint32>::min() ? Default : I;
}

} // namespace

TVGLegend::TGradientEditor &TVGLegend::GradientEditor() {
  static TGradientEditor Editor;
  return Editor;
}

TVGLegend::TWidthListEditor &TVGLegend::WidthListEditor() {
  static TWidthListEditor Editor;
  return Editor;
}

TVGLegend::TVGLegend(const QString &LayerName, QChar Kind) : VGLayer(LayerName, -1), FKind(Kind) {}

// Eight characters, for example "Legend", U+0008, "C"; FindSource cuts off exactly this length to
// get the source layer's full name.
QString TVGLegend::Prefix() const { return QStringLiteral("Legend") + QChar(0x08) + FKind; }

void TVGLegend::Move(int DX, int DY) {
  FLeft += DX;
  FTop += DY;
}

void TVGLegend::ExportToText(TStringList *Text) {
  LEGEND_GUARD(if (Text) Text->Add(Name + QLatin1Char('=') + Caption + QChar(0x1A) + QStringLiteral("Type=") +
                                    ClassName()););
}

// Only the exact text "0" hides the legend; a missing Visible shows it. Opacity is clamped before
// the cast to a byte, so 300 becomes 255 and not 44. LabelSize is stored unchecked, since Repaint
// limits it when it is used.
void TVGLegend::ImportSettings(const TStringList &List) {
  LEGEND_GUARD(
      FLeft = TruncOr(StrToFloatDefault(List.Values(QStringLiteral("X")), 0), 0);
      FTop = TruncOr(StrToFloatDefault(List.Values(QStringLiteral("Y")), 0), 0);
      Opacity = quint8(std::clamp(TruncOr(StrToFloatDefault(List.Values(QStringLiteral("Opacity")), 255), 255), 0, 255));
      Visible = List.Values(QStringLiteral("Visible")) != QLatin1String("0");
      if (HasLabelSize()) FontSize = List.Values(QStringLiteral("LabelSize")););
}

void TVGLegend::ExportSettings(TStringList &List) {
  LEGEND_GUARD(
      List.Add(QStringLiteral("X=%1").arg(FLeft)); List.Add(QStringLiteral("Y=%1").arg(FTop));
      List.Add(QStringLiteral("Opacity=%1").arg(Opacity));
      List.Add(QStringLiteral("Visible=") + (Visible ? QStringLiteral("-1") : QStringLiteral("0")));
      if (HasLabelSize()) List.Add(QStringLiteral("LabelSize=") + FontSize););
}

TVGLegend::TSource TVGLegend::FindSource(TObject *LRender) const {
  const auto *Models = dynamic_cast<const ILayerSource *>(LRender);
  // A null LRender also ends here, because the cast of a null pointer gives null.
  if (!Models || !Name.startsWith(Prefix()))
    return {};
  VGLayerBase *Found = nullptr;
  if (!Models->GetLayer(Name.mid(Prefix().size()), Found))
    return {};
  auto *Source = dynamic_cast<VGLayer *>(Found);
  if (!Source || !Source->Sem())
    return {};
  TMemTable &Sem = *Source->Sem();
  const QString Field = RuleField(*Source);
  const int Col = Field.isEmpty() ? 0 : Sem.ColID(Field);
  // A rule that names a missing column just means no legend, so no error text of the lookup is
  // left on the source's table.
  Sem.LastErr.clear();
  // An empty rule field arrives here as column 0. The column test comes first, so IsNum is asked
  // only about a positive column.
  if (Col <= 0 || !Sem.IsNum(Col) || EntryCount(*Source) < 1)
    return {};
  return {Source, Col};
}

void TVGLegend::DrawSample(TLgCanvas &, const VGLayer &, int, const QRect &) const {}
void TVGLegend::DrawExtra(TLgCanvas &, const VGLayer &, const QRect &, int) const {}

int TVGLegend::Repaint(const TFExtent &, TLgCanvas *LCanvas, TObject *LRender) {
  // Rows are 2 * Fs pixels high: the layer caption, the column caption, then the entries. With Fs
  // 12 and 3 entries the height is (3 + 2) * 24 + 2 = 122, and entry 0 starts 50 below FTop. The
  // box is drawn with the width of the previous redraw: if the widest text takes 100, a new legend
  // draws at 0, stores 130 and asks for another redraw, which finds 130 and clears the flag.
  return LEGEND_GUARD(
      const TSource S = FindSource(LRender); if (!S.Layer || !LCanvas) return -1;
      TLgCanvas &C = *LCanvas;
      // A size below one point would turn the box inside out; one from a
      // damaged file beyond the labels' largest would overflow the box
      // height and stall the redraw in the text layout.
      const double Size = StrToFloatDefault(FontSize, kDefaultFontSize);
      const qint32 Fs = Size >= 1 ? TruncToInt32(std::min(Size, double(kMaxFontSize))) : kDefaultFontSize;
      C.Font().setPointSize(Fs);
      const int N = EntryCount(*S.Layer);
      FHeight = (N + 2) * Fs * 2 + 2;
      const QRect Box(FLeft, FTop, FWidth, FHeight);
      C.Pen() = QPen(Qt::black);
      C.Brush() = QBrush(Qt::white);
      C.Rectangle(Box);
      C.Brush() = QBrush();
      int W = 0;
      const QRect Inner = Box.adjusted(2, 2, -2, -2);
      C.TextRect(Inner, S.Layer->Caption);
      W = C.TextExtent(S.Layer->Caption).width();
      const QString ColCaption = S.Layer->Sem()->ColCapt(S.Col);
      C.TextRect(QRect(Inner.left(), FTop + 2 * Fs, Inner.width(), Inner.height()), ColCaption);
      W = std::max(W, C.TextExtent(ColCaption).width());
      for (int I = 0; I < N; ++I) {
        const QRect Cell(FLeft + 25, FTop + (I + 2) * 2 * Fs + 2, 80, 2 * Fs);
        const QString Text = EntryText(*S.Layer, I);
        C.TextRect(Cell, Text);
        // The full text is measured, not the 80 pixel cell, so a long entry widens the box at the
        // next redraw.
        W = std::max(W, C.TextExtent(Text).width());
        DrawSample(C, *S.Layer, I, Cell);
      }
      DrawExtra(C, *S.Layer, Box, Fs);
      const int Needed = W + 30;
      NeedToRepaint = Needed != FWidth;
      NeedToRebuild = true;
      FWidth = Needed;
      return 1;);
}

// Both layers are marked for redraw whenever the editor returns, as EditRule does not tell whether
// anything changed.
void TVGLegend::SetupExt(TObject *LRender) {
  LEGEND_GUARD(const TSource S = FindSource(LRender); if (!S.Layer) return; EditRule(*S.Layer, S.Col);
               S.Layer->NeedToRepaint = true; NeedToRepaint = true;);
}
