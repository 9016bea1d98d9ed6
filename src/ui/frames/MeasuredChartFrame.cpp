/*
 * Loads one device's measured values, converts them to positions on a time axis and draws line,
 * marks and labels to suit the plot's width. Init fills FPoints and FChartX, which stay parallel:
 * index i means the same point in both, and labels, hints and pixel conversion rely on it. Init
 * then resets FDrawnWidth and calls PlaceMarks, which rebuilds the line and marks and ends in
 * PlaceLabels. A change of the plot area calls PlaceMarks again, so the drawing follows the window
 * without reading the data anew. Mouse moves reach the chart through an event filter on its
 * viewport.
 */
#include "ui/frames/MeasuredChartFrame.h"

#include "calc/DataManager.h"
#include "core/Numbers.h"
#include "core/FloatList.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr double UnixDay = 25569;  // 1 January 1970 as a day number
constexpr double MsPerDay = 86400000;
constexpr int HintRange = 15;      // px below the mouse that still count
constexpr qreal MarkSize = 9;
constexpr int MarkSpacing = 3;     // px per point below which no marks are drawn
constexpr qreal LabelGap = 8;      // px between two point labels

// The time axis shows local time: a moment's wall-clock fields as local time.
qint64 LocalOffsetMs(qint64 Day) {
  // Day 25570 gives 2 January 1970. The offset is sampled at noon, so one value serves the whole
  // day; a zone three hours ahead of UTC gives 10800000 ms.
  const QDate d = QDate(1970, 1, 1).addDays(Day - qint64(UnixDay));
  return qint64(QDateTime(d, QTime(12, 0)).offsetFromUtc()) * 1000;
}

} // namespace

TfrmSCADA::TfrmSCADA(QWidget *Parent) : QWidget(Parent) {
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  FChart = new QChart;
  FChart->legend()->hide();
  Series1 = new QLineSeries;
  Marks = new QScatterSeries;
  LightMarks = new QScatterSeries;
  FChart->addSeries(Series1);
  FChart->addSeries(Marks);
  FChart->addSeries(LightMarks);
  const QColor colour = Series1->color();  // the theme's, known once added
  for (QScatterSeries *m : {Marks, LightMarks}) {
    m->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
    m->setMarkerSize(MarkSize);
    m->setPen(QPen(colour.darker(), 1));
  }
  Marks->setColor(colour);
  // QColor::rgb puts 255 in the alpha byte; the mask passes on only the 24 colour bits, and
  // fromRgb makes the result opaque again.
  LightMarks->setColor(QColor::fromRgb(ScadaShade(colour.rgb() & 0xFFFFFFu, true)));
  TimeAxis = new QDateTimeAxis;
  TimeAxis->setFormat(QStringLiteral("h:mm"));
  FValues = new QValueAxis;
  LabelAxis = new QCategoryAxis;
  // Puts a label at its own value; by default it would stand in the middle of the stretch since
  // the previous one.
  LabelAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  LabelAxis->setVisible(false);
  for (QAbstractAxis *a : std::initializer_list<QAbstractAxis *>{TimeAxis, LabelAxis})
    a->setTitleText(QStringLiteral("Время"));
  FChart->addAxis(TimeAxis, Qt::AlignBottom);
  FChart->addAxis(LabelAxis, Qt::AlignBottom);
  FChart->addAxis(FValues, Qt::AlignLeft);
  // A series can be attached only to an axis of the same chart, so this follows both addSeries and
  // addAxis.
  for (QXYSeries *s : std::initializer_list<QXYSeries *>{Series1, Marks, LightMarks}) {
    s->attachAxis(TimeAxis);
    s->attachAxis(FValues);
  }
  // Attached too, so that the label axis follows the time axis's range.
  Series1->attachAxis(LabelAxis);
  Chart = new QChartView(FChart, this);
  Chart->setRenderHint(QPainter::Antialiasing);
  Chart->setContextMenuPolicy(Qt::CustomContextMenu);
  // Mouse events of a scroll area go to its viewport, not to the view. Without tracking, moves
  // would arrive only while a button is held.
  Chart->viewport()->installEventFilter(this);
  Chart->viewport()->setMouseTracking(true);
  lay->addWidget(Chart);
  PopupMenu = new QMenu(this);
  miCopyAsTable = PopupMenu->addAction(QStringLiteral("Скопировать в табличном виде"));
  connect(miCopyAsTable, &QAction::triggered, this, [this] { miCopyAsTableClick(); });
  connect(Chart, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &P) { PopupMenu->popup(Chart->viewport()->mapToGlobal(P)); });
  // PlaceLabels changes the axes, which can alter the plot area and raise this signal again; the
  // width test in PlaceMarks ends the cycle once the width is settled.
  connect(FChart, &QChart::plotAreaChanged, this, [this] { PlaceMarks(); });
}

bool TfrmSCADA::Init(TDataManager *AData, int DevNo, double AMinMoment, double AMaxMoment) {
  if (DevNo < 0) return false;
  Data = AData;
  Dev = DevNo;
  MinMoment = AMinMoment;
  MaxMoment = AMaxMoment;
  TFloatList values;
  if (Data) Data->GetMeasures(DevNo, MinMoment, MaxMoment, values);
  FPoints = ScadaSeries(values);
  const size_t n = FPoints.Count();
  FChartX.resize(n);
  // The offset is looked up only when the day changes. The start value matches no real day, so the
  // first point makes a lookup.
  qint64 day = std::numeric_limits<qint64>::min(), offset = 0;
  double lo = INFINITY, hi = -INFINITY;
  for (size_t i = 0; i < n; ++i) {
    const qint64 d = FloorToInt64(FPoints.X[i]);
    if (d != day) offset = LocalOffsetMs(day = d);
    // For 25570.5 in a zone three hours ahead: 1.5 * 86400000 - 10800000 = 118800000 ms, which the
    // axis shows as 12:00 on 2 January.
    FChartX[i] = (FPoints.X[i] - UnixDay) * MsPerDay - double(offset);
    lo = std::min(lo, FPoints.Y[i]);
    hi = std::max(hi, FPoints.Y[i]);
  }
  if (n == 0) {
    lo = 0, hi = 1;
    TimeAxis->setRange(QDateTime::currentDateTime().addDays(-1), QDateTime::currentDateTime());
  } else {
    // A single point would give a span of zero, and PlaceLabels divides by the range built from
    // it.
    FSpan = {FChartX.front(), std::max(FChartX.back(), FChartX.front() + 60000)};  // the range follows with the width
  }
  // Values from 10 to 30 get a pad of 1, so the axis runs from 9 to 31. A flat series at 500 gets
  // 5, and one at 0 gets 1, so the range is never empty.
  const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::fabs(lo) * 0.01);
  FValues->setRange(lo - pad, hi + pad);
  // PlaceMarks works with widths of at least 1, so -1 makes it redraw although the width is
  // unchanged.
  FDrawnWidth = -1;
  PlaceMarks();
  Chart->viewport()->update();
  return false;
}

void TfrmSCADA::PlaceMarks() {
  const int width = std::max(1, int(FChart->plotArea().width()));
  if (width == FDrawnWidth) return;
  FDrawnWidth = width;
  const std::vector<QPointF> line = ScadaEnvelope(FChartX, FPoints.Y, width);
  Series1->replace(QList<QPointF>(line.begin(), line.end()));
  const size_t n = FPoints.Count();
  // At 600 px, 200 points still get marks and 201 do not. The lists then stay empty, and replace
  // clears the old marks.
  const bool show = n > 0 && double(n) * MarkSpacing <= width;
  QList<QPointF> dark, light;
  if (show)
    for (size_t i = 0; i < n; ++i) (FPoints.Light[i] ? light : dark).append(QPointF(FChartX[i], FPoints.Y[i]));
  Marks->replace(dark);
  LightMarks->replace(light);
  PlaceLabels(width);
}

void TfrmSCADA::PlaceLabels(int Width) {
  // categoriesLabels returns a copy, so removing from the axis does not disturb the loop.
  for (const QString &l : LabelAxis->categoriesLabels()) LabelAxis->remove(l);
  const bool any = FPoints.Count() > 0;
  TimeAxis->setVisible(!any);
  LabelAxis->setVisible(any);
  if (!any) return;
  // The range leaves room for half a dated label beyond the first and the
  // last point, where the axis would otherwise hide their labels.
  const QFontMetricsF fm(LabelAxis->labelsFont());
  const double shortWidth = fm.horizontalAdvance(QStringLiteral("00:00"));
  const double longWidth = fm.horizontalAdvance(QStringLiteral("0000.00.00 00:00"));
  const double half = longWidth / 2 + 2, span = FSpan.second - FSpan.first;
  // Solves room / (span + 2 * room) = half / Width. With half 50, Width 600 and a span of 1000000
  // ms, room is 100000: 1200000 ms over 600 px is 2000 ms per px, and 50 px are those 100000 ms. A
  // narrow plot gets no room, which also keeps the divisor positive.
  const double room = Width > 4 * half ? half * span / (Width - 2 * half) : 0;
  const double x0 = FSpan.first - room, x1 = FSpan.second + room;
  TimeAxis->setRange(QDateTime::fromMSecsSinceEpoch(TruncToInt64(x0)),
                     QDateTime::fromMSecsSinceEpoch(TruncToInt64(x1)));
  LabelAxis->setStartValue(x0);
  std::vector<double> px(FChartX.size());
  // Pixels from the plot's left edge, on the widened range just set.
  for (size_t i = 0; i < px.size(); ++i) px[i] = (FChartX[i] - x0) / (x1 - x0) * Width;
  const std::vector<size_t> picks = ScadaAxisLabels(px, FPoints, shortWidth, longWidth, LabelGap, Width);
  // The axis wants distinct labels on rising values: a repeated label gets
  // invisible blanks, and a point the clock change put back gets none.
  QHash<QString, int> seen;
  double last = -INFINITY;
  for (size_t i : picks) {
    if (!(FChartX[i] > last)) continue;
    const QString &text = FPoints.Labels[i];
    // The count is read before it rises: the first "00:00" gets no blank, the second one, the
    // third two.
    LabelAxis->append(text + QString(seen[text]++, QChar(0x200B)), FChartX[i]);
    last = FChartX[i];
  }
}

void TfrmSCADA::SetValueUnit(const QString &Unit) { FValues->setTitleText(Unit); }

void TfrmSCADA::miCopyAsTableClick() { QGuiApplication::clipboard()->setText(ScadaCopyText(FPoints)); }

QPointF TfrmSCADA::ToPixel(double Moment, double Value) const {
  // The binary search needs the points' X in ascending order. A moment that is a point's own takes
  // its stored axis position, so the result lies on the drawn mark.
  const auto i = std::lower_bound(FPoints.X.begin(), FPoints.X.end(), Moment) - FPoints.X.begin();
  const double x = size_t(i) < FChartX.size() && FPoints.X[size_t(i)] == Moment
                       ? FChartX[size_t(i)]
                       : (Moment - UnixDay) * MsPerDay;
  return Chart->mapFromScene(FChart->mapToScene(FChart->mapToPosition(QPointF(x, Value), Series1)));
}

void TfrmSCADA::ChartMouseMove(QPoint Pos) {
  FLastHint.clear();
  if (FPoints.Count() == 0) return;
  const auto value = [this](QPoint P) {
    return FChart->mapToValue(FChart->mapFromScene(Chart->mapToScene(P)), Series1);
  };
  const QPointF m = value(Pos);
  // Turns 15 px into value units at the present scale: where 300 px show 0 to 100, it is 5. Values
  // fall as pixel y grows, hence fabs.
  const double tol = std::fabs(value(Pos + QPoint(0, HintRange)).y() - m.y());
  const int i = ScadaHintIndex(FChartX, FPoints.Y, m.x(), m.y(), tol);
  if (i < 0) return;
  // Uses the measured moment and not FChartX, which is shifted for the axis.
  FLastHint = ScadaHintText(FPoints.X[size_t(i)], FPoints.Y[size_t(i)]);
  QToolTip::showText(Chart->viewport()->mapToGlobal(Pos), FLastHint, Chart);
}

bool TfrmSCADA::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == Chart->viewport() && Event->type() == QEvent::MouseMove)
    ChartMouseMove(static_cast<QMouseEvent *>(Event)->position().toPoint());
  return QWidget::eventFilter(Watched, Event);
}
