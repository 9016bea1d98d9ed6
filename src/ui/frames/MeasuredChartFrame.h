#pragma once
// TfrmSCADA: the measured values of one device over an interval as a line
// with diamond marks, a shade per day, a hint for the point left of the mouse
// and a command copying the series as a table.

#include "app/ScadaSeries.h"

#include <QPoint>
#include <QWidget>

#include <utility>
#include <vector>

class QAction;
class QCategoryAxis;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QMenu;
class QScatterSeries;
class QValueAxis;
class TDataManager;

class TfrmSCADA : public QWidget {
  Q_OBJECT
public:
  explicit TfrmSCADA(QWidget *Parent = nullptr);

  // Fills the chart from the store's cache; nothing for a negative DevNo.
  // Answers false, as callers ignore it.
  bool Init(TDataManager *Data, int DevNo, double MinMoment, double MaxMoment);
  void miCopyAsTableClick();
  // The unit of the measured values, the title of the value axis.
  void SetValueUnit(const QString &Unit);
  // The mouse at Pos of the chart view's pixels.
  void ChartMouseMove(QPoint Pos);
  // The hint the last mouse move showed ("" for none).
  const QString &LastHint() const { return FLastHint; }
  const TScadaSeries &Points() const { return FPoints; }
  // A moment and a value to the chart view's pixels.
  QPointF ToPixel(double Moment, double Value) const;

  TDataManager *Data = nullptr;  // not owned
  int Dev = -1;
  // The device's object id, by which its owner finds it again.
  qint64 DeviceID = -1;
  double MinMoment = 0, MaxMoment = 0;

  QChartView *Chart = nullptr;
  QLineSeries *Series1 = nullptr;
  // The diamonds of odd and of even (lighter) days; left out where the
  // points stand closer than 3 px, since they merge into the line there.
  QScatterSeries *Marks = nullptr, *LightMarks = nullptr;
  // The time axis places the points; its own labels show only while there
  // are none. The points' labels ("hh:mm", with the date at the first point
  // of a day) label the bottom instead, as many as fit side by side.
  QDateTimeAxis *TimeAxis = nullptr;
  QCategoryAxis *LabelAxis = nullptr;
  QMenu *PopupMenu = nullptr;
  QAction *miCopyAsTable = nullptr;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  // The line (a per-column envelope where points are dense) and the marks
  // for the plot's width.
  void PlaceMarks();
  void PlaceLabels(int Width);

  QChart *FChart = nullptr;
  QValueAxis *FValues = nullptr;
  TScadaSeries FPoints;
  std::vector<double> FChartX;  // the points' X on the time axis (ms)
  std::pair<double, double> FSpan;  // of the points' X, at least a minute
  int FDrawnWidth = -1;  // the plot width the line and the marks were placed for
  QString FLastHint;
};
