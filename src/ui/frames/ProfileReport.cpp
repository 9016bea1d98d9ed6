/*
 * Draws the profile along a path of nodes and links: inverts, crowns and ground as chart series,
 * shafts and water painted behind them. Rebuild reads the path and refills the series, the node
 * names and the axis ranges. The painted shapes are instead worked out from the path again at a
 * repaint, through CurrentShapes, and use the axes as Rebuild left them. The two functions at the
 * end create a frame and fill its lists but do not call Rebuild, so the series stay empty until
 * that is done.
 */
#include "ui/frames/ProfileReport.h"

#include <QIcon>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QColor kWater(160, 160, 255);
// A node at pixel column 100 gets a shaft from 97 to 104, whatever the zoom.
constexpr int ShaftLeft = 3, ShaftRight = 4;  // px either side of the node's column

// Paints behind every item of the chart, and so behind the series, at each repaint.
class TProfileView : public QChartView {
public:
  TProfileView(QChart *Chart, QWidget *Parent) : QChartView(Chart, Parent) {}
  std::function<void(QPainter &)> PaintBehind;

protected:
  void drawBackground(QPainter *Painter, const QRectF &Rect) override {
    // The base class fills the background brush, so it must run first or it would cover the
    // shapes.
    QChartView::drawBackground(Painter, Rect);
    if (PaintBehind) PaintBehind(*Painter);
  }
};

QLineSeries *Line(QChart *C, const QColor &Colour) {
  auto *s = new QLineSeries;
  QPen pen(Colour);
  pen.setWidth(2);
  s->setPen(pen);
  C->addSeries(s);
  return s;
}

// A node's invert: a black bar 8 px wide and 1 px high.
QImage InvertMark() {
  QImage img(8, 8, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before the bar is drawn.
  img.fill(Qt::transparent);
  for (int x = 0; x < 8; ++x) img.setPixelColor(x, 4, Qt::black);
  return img;
}

} // namespace

TProfileReportFrame::TProfileReportFrame(QWidget *Parent) : QWidget(Parent) {
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  FChart = new QChart;
  FChart->legend()->hide();
  FChart->setMargins(QMargins(2, 5, 2, 5));
  // The white wall is the view's own background, so that the shafts and the
  // water painted there stay behind the series.
  FChart->setBackgroundVisible(false);
  auto *view = new TProfileView(FChart, this);
  view->setBackgroundBrush(Qt::white);
  view->setRenderHint(QPainter::Antialiasing);
  view->PaintBehind = [this](QPainter &P) {
    const TProfileShapes s = CurrentShapes();
    // Maps through the axes of LinkInvert. That series is created further down, which is fine
    // because the member is read only when painting.
    const auto scene = [this](QPointF V) { return FChart->mapToScene(FChart->mapToPosition(V, LinkInvert)); };
    const auto shaft = [&](const TProfileBox &B) {
      const QPointF lo = scene({B.X, B.Bottom}), hi = scene({B.X, B.Top});
      // Scene y grows downwards, so the top elevation gives the rectangle's upper edge.
      return QRectF(QPointF(lo.x() - ShaftLeft, hi.y()), QPointF(lo.x() + ShaftRight, lo.y()));
    };
    // The same painter goes on to draw the chart, so pen and brush are put back afterwards.
    P.save();
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::white);
    // White shafts come first and the water over them; the other order would hide the water in the
    // nodes.
    for (const TProfileBox &b : s.Shafts) P.drawRect(shaft(b));
    P.setPen(Qt::NoPen);
    P.setBrush(kWater);
    for (const TProfileBox &b : s.NodeWater) P.drawRect(shaft(b));
    for (const auto &poly : s.LinkWater) {
      QPolygonF g;
      for (const QPointF &v : poly) g << scene(v);
      P.drawPolygon(g);
    }
    P.restore();
  };
  Chart = view;
  lay->addWidget(Chart);

  LinkInvert = Line(FChart, Qt::black);
  LinkCrown = Line(FChart, Qt::black);
  NodeInvert = new QScatterSeries;
  NodeInvert->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  // Equal to the size of the image from InvertMark, so the bar is not scaled.
  NodeInvert->setMarkerSize(8);
  NodeInvert->setLightMarker(InvertMark());
  NodeInvert->setPen(Qt::NoPen);
  FChart->addSeries(NodeInvert);
  GroundLine = Line(FChart, Qt::darkGreen);
  GroundLine->setPointLabelsVisible(true);
  GroundLine->setPointLabelsFormat(QStringLiteral("@yPoint"));
  GroundLine->setPointLabelsColor(Qt::darkGreen);

  FBottom = new QValueAxis;
  FBottom->setLineVisible(false);
  FBottom->setLabelFormat(QStringLiteral("%g"));
  FLeft = new QValueAxis;
  FLeft->setLineVisible(false);
  FLeft->setLabelFormat(QStringLiteral("%g"));
  TopAxis = new QCategoryAxis;
  TopAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  TopAxis->setMinorGridLineVisible(false);
  QPen dots(Qt::gray);
  dots.setStyle(Qt::DotLine);
  TopAxis->setGridLinePen(dots);
  TopAxis->setLabelsAngle(-90);
  FChart->addAxis(FBottom, Qt::AlignBottom);
  FChart->addAxis(FLeft, Qt::AlignLeft);
  FChart->addAxis(TopAxis, Qt::AlignTop);
  for (QXYSeries *s : std::initializer_list<QXYSeries *>{LinkInvert, LinkCrown, NodeInvert, GroundLine}) {
    s->attachAxis(FBottom);
    s->attachAxis(FLeft);
  }
  FBottom->setGridLineVisible(false);
  // No series is attached to the name axis, so it has to be told the range. The signal also covers
  // the changes made by applyNiceNumbers.
  connect(FBottom, &QValueAxis::rangeChanged, TopAxis, [this](qreal Min, qreal Max) { TopAxis->setRange(Min, Max); });

  // A child of the chart view and outside any layout, so it floats in the corner over the drawing.
  RefreshBtn = new QToolButton(Chart);
  RefreshBtn->setIcon(QIcon(QStringLiteral(":/images/Refresh.png")));
  RefreshBtn->setToolTip(QStringLiteral("Обновить"));
  RefreshBtn->move(2, 2);
  connect(RefreshBtn, &QToolButton::clicked, this, [this] { RefreshBtnClick(); });
}

TProfileReportFrame::~TProfileReportFrame() = default;

TProfileShapes TProfileReportFrame::CurrentShapes() const { return ProfileShapes(ReadProfilePath(NodeList, LinkList)); }

QPointF TProfileReportFrame::ToPixel(QPointF Value) const {
  return Chart->mapFromScene(FChart->mapToScene(FChart->mapToPosition(Value, LinkInvert)));
}

void TProfileReportFrame::Rebuild() {
  // Holds back painting while series and axes do not yet match; it has to be switched on again at
  // the end.
  Chart->setUpdatesEnabled(false);
  const TProfileSeries s = ProfileRebuild(ReadProfilePath(NodeList, LinkList));
  const auto fill = [](QXYSeries *S, const std::vector<QPointF> &Points) {
    S->replace(QList<QPointF>(Points.begin(), Points.end()));
  };
  fill(LinkInvert, s.LinkInvert);
  fill(LinkCrown, s.LinkCrown);
  fill(NodeInvert, s.NodeInvert);
  fill(GroundLine, s.GroundLine);

  // The category axis wants rising, distinct labels: a repeated name gets
  // invisible blanks, a node at the distance of the previous one none.
  for (const QString &l : TopAxis->categoriesLabels()) TopAxis->remove(l);
  double last = -INFINITY;
  for (size_t i = 0; i < s.Names.size(); ++i) {
    // Names and NodeInvert run parallel, one entry for each node of the path.
    const double x = s.NodeInvert[i].x();
    // At distances 0, 50, 50 and 120 the third node gets no label. An unnamed node does not move
    // last, so a named one at the same distance can still be labelled.
    if (s.Names[i].isEmpty() || !(x > last)) continue;
    QString label = s.Names[i];
    while (TopAxis->categoriesLabels().contains(label)) label += QChar(0x200B);
    TopAxis->append(label, x);
    last = x;
  }

  // Ranges: the whole path, the elevations of every line and shaft.
  double x1 = 0, y0 = INFINITY, y1 = -INFINITY;
  for (const auto *pts : {&s.LinkInvert, &s.LinkCrown, &s.NodeInvert, &s.GroundLine})
    for (const QPointF &p : *pts) {
      x1 = std::max(x1, p.x());
      y0 = std::min(y0, p.y());
      y1 = std::max(y1, p.y());
    }
  // Without a point y0 is still infinite, and the axis falls back to 0 to 1.
  if (!std::isfinite(y0)) y0 = 0, y1 = 1;
  // Elevations from 100 to 104 get the least pad of 0.5, those from 100 to 140 get 2. A path 200
  // long gets 6 at either end, and one without length gets 1, so the range is never empty.
  const double pad = std::max(0.5, (y1 - y0) * 0.05);
  const double xpad = x1 > 0 ? x1 * 0.03 : 1;
  FBottom->setRange(-xpad, x1 + xpad);
  FBottom->applyNiceNumbers();
  // Read after applyNiceNumbers, which may have moved the left end outwards; the first name's
  // category has to begin there.
  TopAxis->setStartValue(FBottom->min());
  FLeft->setRange(y0 - pad, y1 + pad);
  FLeft->applyNiceNumbers();
  Chart->setUpdatesEnabled(true);
  Chart->viewport()->update();
}

TProfileReportFrame *FillProfileSheet(QWidget *Sheet, TAlphaRender *Render, const TIntList &NodeList,
                                      const TIntList &LinkList) {
  // Sheet must not have a layout yet, as a widget takes only one. It becomes the parent of the
  // frame and so deletes it.
  auto *lay = new QVBoxLayout(Sheet);
  lay->setContentsMargins(0, 0, 0, 0);
  auto *frame = new TProfileReportFrame(Sheet);
  frame->Render = Render;
  frame->NodeList.AddList(NodeList);
  frame->LinkList.AddList(LinkList);
  lay->addWidget(frame);
  return frame;
}

TProfileReportFrame *CreateProfileTab(QTabWidget *Pages, TAlphaRender *Render, const TIntList &NodeList,
                                      const TIntList &LinkList) {
  auto *sheet = new QWidget;
  TProfileReportFrame *frame = FillProfileSheet(sheet, Render, NodeList, LinkList);
  // The tab widget takes over the sheet and with it the frame, so the caller must not delete the
  // returned pointer.
  Pages->addTab(sheet, QStringLiteral("Профиль   "));
  return frame;
}
