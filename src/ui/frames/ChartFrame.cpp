#include "ui/frames/ChartFrame.h"

#include "core/AttributeTable.h"
#include "core/Colors.h"
#include "geo/VectorLayer.h"
#include "ui/frames/FieldSelectDialog.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QScatterSeries>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int LineWidth = 3;
constexpr qreal MarkerSize = 8;  // px

QValueAxis *ValueAxis(QChart *C, Qt::Orientation O) {
  const auto axes = C->axes(O);
  return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.first());
}

} // namespace

TfrmChart::TfrmChart(QWidget *Parent) : QWidget(Parent) {
  auto *lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(this);
  FChart = new QChart;
  FChart->legend()->setVisible(true);
  Chart = new QChartView(FChart, Splitter);
  Chart->setRenderHint(QPainter::Antialiasing);
  Chart->setContextMenuPolicy(Qt::CustomContextMenu);
  Chart->viewport()->installEventFilter(this);
  Chart->viewport()->setMouseTracking(true);
  FieldsListCheckBox = new QListWidget(Splitter);
  FieldsListCheckBox->hide();
  Splitter->addWidget(Chart);
  Splitter->addWidget(FieldsListCheckBox);
  Splitter->setStretchFactor(0, 1);
  lay->addWidget(Splitter);
  RefreshButton = new QToolButton(Chart);
  RefreshButton->setIcon(QIcon(QStringLiteral(":/images/Refresh.png")));
  RefreshButton->setToolTip(QStringLiteral("Обновить"));
  PopupMenu = new QMenu(this);
  ChooseFieldsItem = PopupMenu->addAction(QStringLiteral("Выбрать столбцы"));
  SourceDataItem = PopupMenu->addAction(QStringLiteral("Исходные данные"));
  connect(ChooseFieldsItem, &QAction::triggered, this, [this] { ChooseFieldsItemClick(); });
  connect(SourceDataItem, &QAction::triggered, this, [this] { SourceDataItemClick(); });
  connect(Chart, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &P) { PopupMenu->popup(Chart->viewport()->mapToGlobal(P)); });
  connect(RefreshButton, &QToolButton::clicked, this, [this] { RefreshButtonClick(); });
  connect(FieldsListCheckBox, &QListWidget::itemChanged, this, [this] { FieldsListCheckBoxClick(); });
  // The hours thin out by the plot's width, known once the chart has laid
  // itself out after a change of size or of its axes.
  connect(FChart, &QChart::plotAreaChanged, this, [this](const QRectF &Area) {
    if (int(Area.width()) != FLabelledWidth)
      LayOutLabels();
  });
}

void TfrmChart::SetTitle(const QString &Title) { FChart->setTitle(Title); }
QString TfrmChart::Title() const { return FChart->title(); }

void TfrmChart::ClearChart() {
  FAxisLabels.clear();
  FChart->removeAllSeries();
  for (QAbstractAxis *a : FChart->axes()) {
    FChart->removeAxis(a);
    delete a;
  }
  FData = {};
}

void TfrmChart::AddSeries(const TChartSeries &S, int Index) {
  // Each series its own colour of the palette: a pen set by hand is kept by
  // the chart's theme, so a pen without one would draw every series black.
  const QColor colour = ColorToQColor(ChartColor(Index));
  if (S.Kind == TChartKind::Bar) {
    auto *set = new QBarSet(S.Title);
    set->setColor(colour);
    set->setBorderColor(colour.darker());
    for (const TChartPoint &p : S.Points)
      set->append(p.Y);
    auto *bars = new QBarSeries;
    bars->append(set);
    bars->setName(S.Title);
    FChart->addSeries(bars);
    return;
  }
  QXYSeries *xy = nullptr;
  if (S.Kind == TChartKind::Point) {
    auto *sc = new QScatterSeries;
    sc->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    sc->setMarkerSize(MarkerSize);
    sc->setColor(colour);
    sc->setBorderColor(colour);
    xy = sc;
  } else {
    xy = new QLineSeries;
    xy->setPen(QPen(colour, LineWidth));
    xy->setPointsVisible(S.Pointer);
    xy->setMarkerSize(MarkerSize);
  }
  xy->setName(S.Title);
  for (const TChartPoint &p : S.Points)
    xy->append(p.X, p.Y);
  FChart->addSeries(xy);
  for (int i = 0; i < int(S.Points.size()); ++i)
    if (S.Points[size_t(i)].HasColor)
      xy->setPointConfiguration(i, QXYSeries::PointConfiguration::Color, ColorToQColor(S.Points[size_t(i)].Color));
}

bool TfrmChart::InitChart(const TStringList &Table, const TStringList *Params) {
  WheelDown = false;
  FObjLayer = nullptr;
  ObjID = 0;
  FObjFields.clear();
  ShowTab = nullptr;
  BuildGraph = nullptr;
  TChartData data = BuildChartData(Table, Params);  // raises before anything changes
  ClearChart();
  FTable = Table;
  FData = std::move(data);
  bool bars = false;
  double minX = 0, maxX = 1, minY = 0, maxY = 1;
  bool any = false;
  for (const TChartSeries &s : FData.Series) {
    AddSeries(s, int(&s - FData.Series.data()));
    bars = bars || s.Kind == TChartKind::Bar;
    for (const TChartPoint &p : s.Points) {
      minX = any ? std::min(minX, p.X) : p.X;
      maxX = any ? std::max(maxX, p.X) : p.X;
      minY = any ? std::min(minY, p.Y) : p.Y;
      maxY = any ? std::max(maxY, p.Y) : p.Y;
      any = true;
    }
  }
  if (FData.Series.empty()) return true;
  QAbstractAxis *xAxis = nullptr;
  if (bars) {
    // Bars stand at their positions; their labels name the categories. The
    // axis drops a name it already has (or a null one), which would leave the
    // bars after it beyond its end: a repeat gets zero-width spaces.
    auto *cat = new QBarCategoryAxis;
    QStringList names;
    QSet<QString> used;
    for (const TChartPoint &p : FData.Series.front().Points) {
      QString text = p.Label.section(QLatin1Char('\r'), 0, 0);
      while (text.isNull() || used.contains(text))
        text += QChar(0x200B);
      used.insert(text);
      names << text;
    }
    cat->append(names);
    xAxis = cat;
  } else {
    // Points carry no label text of their own here: labelled points label
    // the axis, as many of them as its length shows whole (LayOutLabels).
    auto *cat = new QCategoryAxis;
    cat->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    std::vector<std::pair<double, QString>> labels;
    for (const TChartSeries &s : FData.Series)
      for (const TChartPoint &p : s.Points)
        if (!p.Label.isEmpty()) labels.emplace_back(p.X, QString(p.Label).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    std::stable_sort(labels.begin(), labels.end(), [](auto &a, auto &b) { return a.first < b.first; });
    double last = -INFINITY;
    for (const auto &[x, text] : labels)
      if (x > last) {  // the axis wants rising positions
        FAxisLabels.emplace_back(x, text);
        last = x;
      }
    xAxis = cat;
  }
  auto *yAxis = new QValueAxis;
  xAxis->setTitleText(FData.XTitle);
  yAxis->setTitleText(FData.YTitle);
  FChart->addAxis(xAxis, Qt::AlignBottom);
  FChart->addAxis(yAxis, Qt::AlignLeft);
  for (QAbstractSeries *s : FChart->series()) {
    s->attachAxis(xAxis);
    s->attachAxis(yAxis);
  }
  if (!bars) {
    const double pad = maxX > minX ? 0 : 1;
    static_cast<QValueAxis *>(xAxis)->setRange(minX - pad, maxX + pad);
  }
  if (!FData.AutoY)
    yAxis->setRange(FData.Y.Min, FData.Y.Max);
  else
    yAxis->setRange(minY, maxY > minY ? maxY : minY + 1);
  LayOutLabels();
  return true;
}

void TfrmChart::LayOutLabels() {
  auto *cat = qobject_cast<QCategoryAxis *>(ValueAxis(FChart, Qt::Horizontal));
  if (!cat || FAxisLabels.empty())
    return;
  const double width = FChart->plotArea().width() > 0 ? FChart->plotArea().width() : Chart->viewport()->width();
  const double range = cat->max() - cat->min();
  if (!(range > 0) || !(width > 0))
    return;
  const QFontMetricsF metrics(cat->labelsFont());
  double widest = 0;
  std::vector<double> xs;
  for (const auto &[x, text] : FAxisLabels) {
    for (const QString &line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, metrics.horizontalAdvance(line));
    xs.push_back(x);
  }
  int stride = LabelStride(xs, width / range, widest, metrics.height() / 2);
  // Every label of the axis, shown or not, takes a share of its length:
  // fewer still when their shares would cut them.
  while (stride < int(FAxisLabels.size()) && !LabelsFitAxis((FAxisLabels.size() + stride - 1) / stride, widest, width))
    stride *= 2;
  FLabelledWidth = int(width);
  // The axis is made anew, keeping its range. Its labels must differ, yet a
  // time of day comes again after midnight: a repeat gets zero-width spaces.
  const qreal lo = cat->min(), hi = cat->max();
  for (const QString &old : cat->categoriesLabels())
    cat->remove(old);
  QStringList used;
  for (size_t i = 0; i < FAxisLabels.size(); i += size_t(stride)) {
    QString text = FAxisLabels[i].second;
    while (used.contains(text))
      text += QChar(0x200B);
    cat->append(text, FAxisLabels[i].first);
    used << text;
  }
  cat->setRange(lo, hi);
}

bool TfrmChart::InitPie(const TStringList &List) {
  const std::vector<TPieSlice> slices = BuildPieData(List);
  ClearChart();
  FTable = List;
  // Qt draws no 3D pie: a flat one stands for it.
  auto *pie = new QPieSeries;
  for (const TPieSlice &s : slices) {
    QPieSlice *slice = pie->append(s.Label, s.Value);
    slice->setLabelVisible(true);
    slice->setColor(ColorToQColor(ChartColor(pie->count() - 1)));
  }
  FChart->addSeries(pie);
  FChart->legend()->setVisible(true);
  return true;
}

TAxisRange TfrmChart::XRange() const {
  const QValueAxis *a = ValueAxis(FChart, Qt::Horizontal);
  return a ? TAxisRange{a->min(), a->max()} : TAxisRange{};
}

TAxisRange TfrmChart::YRange() const {
  const QValueAxis *a = ValueAxis(FChart, Qt::Vertical);
  return a ? TAxisRange{a->min(), a->max()} : TAxisRange{};
}

void TfrmChart::SetRanges(TAxisRange X, TAxisRange Y) {
  if (QValueAxis *a = ValueAxis(FChart, Qt::Horizontal)) a->setRange(X.Min, X.Max);
  if (QValueAxis *a = ValueAxis(FChart, Qt::Vertical)) a->setRange(Y.Min, Y.Max);
  LayOutLabels();
}

void TfrmChart::ChartMouseDown(QPoint Pos) {
  WheelDown = true;
  WheelPos = Pos;
}

void TfrmChart::ChartMouseUp() { WheelDown = false; }

void TfrmChart::ChartMouseMove(QPoint Pos) {
  const QRectF area = FChart->plotArea();
  if (WheelDown) {
    SetRanges(PanRange(XRange(), -(Pos.x() - WheelPos.x()), area.width()),
              PanRange(YRange(), Pos.y() - WheelPos.y(), area.height()));
    WheelPos = Pos;
    return;
  }
  FLastHint.clear();
  const auto series = FChart->series();
  if (series.isEmpty() || FData.Series.empty()) return;
  const QPointF v = FChart->mapToValue(Chart->mapToScene(Pos), series.first());
  int s = 0, p = 0;
  if (NearestPoint(FData.Series, v.x(), v.y(), s, p)) {
    FLastHint = PointHint(FData.Series[size_t(s)], FData.Series[size_t(s)].Points[size_t(p)]);
    QToolTip::showText(Chart->viewport()->mapToGlobal(Pos), QString(FLastHint).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                       Chart);
  }
}

void TfrmChart::ChartMouseWheel(int Delta) { SetRanges(WheelRange(XRange(), Delta), WheelRange(YRange(), Delta)); }

bool TfrmChart::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched != Chart->viewport()) return QWidget::eventFilter(Watched, Event);
  switch (Event->type()) {
  case QEvent::MouseButtonPress:
    if (static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
      ChartMouseDown(static_cast<QMouseEvent *>(Event)->position().toPoint());
    return false;
  case QEvent::MouseMove:
    ChartMouseMove(static_cast<QMouseEvent *>(Event)->position().toPoint());
    return false;
  case QEvent::MouseButtonRelease:
    ChartMouseUp();
    return false;
  case QEvent::Resize:  // the button keeps to the chart's top right corner; the labels to the width
    RefreshButton->move(Chart->viewport()->width() - RefreshButton->width() - 4, 4);
    // The plot area follows the view's new size once the chart has laid itself out.
    QMetaObject::invokeMethod(this, &TfrmChart::LayOutLabels, Qt::QueuedConnection);
    return false;
  case QEvent::Wheel:
    ChartMouseWheel(static_cast<QWheelEvent *>(Event)->angleDelta().y());
    return true;
  default:
    return false;
  }
}

void TfrmChart::RebuildLater(const QString &Fields) {
  // The new chart replaces this frame's tab, which deletes the frame: never
  // from inside a signal of its own list, button or menu. Clicks that come
  // before the event loop does make one rebuild, with the last fields.
  FPendingFields = Fields;
  if (FRebuildPosted)
    return;
  FRebuildPosted = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [self = QPointer<TfrmChart>(this)] {
    if (!self)
      return;
    self->FRebuildPosted = false;
    // Copies: the call deletes the frame with everything it holds.
    const TBuildGraph build = self->BuildGraph;
    VGLayer *const layer = self->FObjLayer;
    const QString fields = self->FPendingFields;
    const qint64 id = self->ObjID;
    if (build)
      build(layer, fields, id);
  });
}

void TfrmChart::RefreshButtonClick() {
  if (BuildGraph) RebuildLater(FObjFields);
}

void TfrmChart::SourceDataItemClick() {
  if (ShowTab) ShowTab(FTable, QStringLiteral("Данные ") + Title());
}

void TfrmChart::SetObjLayer(VGLayer *Value) {
  FObjLayer = Value;
  if (!Value || !Value->Sem()) return;
  QSignalBlocker block(FieldsListCheckBox);
  FieldsListCheckBox->clear();
  TMemTable &sem = *Value->Sem();
  for (int c = 1; c <= sem.ColCnt(false); ++c)
    if (sem.IsNum(c)) {
      auto *item = new QListWidgetItem(sem.ColCapt(c), FieldsListCheckBox);
      item->setData(Qt::UserRole, c);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  FieldsListCheckBox->show();
  // The list as wide as its captions, within a third of the tab (a tab not
  // laid out yet has no width of its own): the chart keeps the rest.
  const int most = Splitter->isVisible() ? Splitter->width() / 3 : 260;
  const int list = std::min(FieldsListCheckBox->sizeHintForColumn(0) + 2 * FieldsListCheckBox->frameWidth() +
                                FieldsListCheckBox->verticalScrollBar()->sizeHint().width() + 8,
                            most);
  Splitter->setSizes({std::max(Splitter->width() - list, 2 * list), list});
}

void TfrmChart::ForgetLayer(const VGLayerBase *Layer) {
  if (!Layer || static_cast<const VGLayerBase *>(FObjLayer) != Layer)
    return;
  FObjLayer = nullptr;
  QSignalBlocker block(FieldsListCheckBox);
  FieldsListCheckBox->clear();
  FieldsListCheckBox->hide();
}

void TfrmChart::SetObjFields(const QString &Value) {
  FObjFields = Value;
  QSignalBlocker block(FieldsListCheckBox);
  for (int i = 0; i < FieldsListCheckBox->count(); ++i)
    FieldsListCheckBox->item(i)->setCheckState(Qt::Unchecked);
  if (!FObjLayer || !FObjLayer->Sem()) return;
  for (const QString &line : Value.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
    const int col = FObjLayer->Sem()->ColID(line);
    for (int i = 0; i < FieldsListCheckBox->count(); ++i)
      if (col > 0 && FieldsListCheckBox->item(i)->data(Qt::UserRole).toInt() == col)
        FieldsListCheckBox->item(i)->setCheckState(Qt::Checked);
  }
}

void TfrmChart::FieldsListCheckBoxClick() {
  if (!BuildGraph || !FObjLayer) return;
  TMemTable &sem = *FObjLayer->Sem();
  QStringList lines;
  for (int i = 0; i < FieldsListCheckBox->count(); ++i)
    if (FieldsListCheckBox->item(i)->checkState() == Qt::Checked) {
      const int c = FieldsListCheckBox->item(i)->data(Qt::UserRole).toInt();
      lines << sem.ColName(c) + QLatin1Char('=') + sem.ColCapt(c);
    }
  if (!lines.isEmpty()) RebuildLater(lines.join(QStringLiteral("\r\n")));
}

void TfrmChart::ChooseFieldsItemClick() {
  if (!BuildGraph || !FObjLayer) return;
  const TFieldChoice chosen = SelectFields(*FObjLayer->Sem(), {QStringLiteral("Selected=") + FObjFields});
  if (!chosen.Lines.isEmpty()) RebuildLater(chosen.Lines.join(QStringLiteral("\r\n")));
}
