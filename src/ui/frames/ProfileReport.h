#pragma once
// TProfileReportFrame: the longitudinal profile of a sewage path. Ground,
// inverts and crowns are series recomputed by Rebuild ("Refresh"); the shafts
// and the water are painted behind them at every repaint from the depths the
// model holds at that moment, so the water follows the displayed time step.

#include "app/ProfileSeries.h"
#include "core/IdList.h"

#include <QWidget>

#include <memory>

class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QTabWidget;
class QToolButton;
class QValueAxis;
class TAlphaRender;

class TProfileReportFrame : public QWidget {
  Q_OBJECT
public:
  explicit TProfileReportFrame(QWidget *Parent = nullptr);
  ~TProfileReportFrame() override;

  void Rebuild();
  void RefreshBtnClick() { Rebuild(); }
  // The shafts and water the next repaint draws, from the model's values now.
  TProfileShapes CurrentShapes() const;
  // Distance and elevation in metres to the chart view's pixels.
  QPointF ToPixel(QPointF Value) const;

  TAlphaRender *Render = nullptr;  // kept; the drawing reads the lists' layers
  TIntList NodeList, LinkList;

  QChartView *Chart = nullptr;
  QToolButton *RefreshBtn = nullptr;
  QLineSeries *LinkInvert = nullptr;
  QLineSeries *LinkCrown = nullptr;
  QScatterSeries *NodeInvert = nullptr;
  QLineSeries *GroundLine = nullptr;
  QCategoryAxis *TopAxis = nullptr;  // the node names, on their distances

private:
  QChart *FChart = nullptr;
  QValueAxis *FBottom = nullptr;
  QValueAxis *FLeft = nullptr;
};

// A new frame filling Sheet, with copies of the path's lists.
TProfileReportFrame *FillProfileSheet(QWidget *Sheet, TAlphaRender *Render, const TIntList &NodeList,
                                      const TIntList &LinkList);
// A sheet captioned "Профиль   " holding a new frame with copies of the
// path's lists, added last to Pages. The caller activates it and calls Rebuild.
TProfileReportFrame *CreateProfileTab(QTabWidget *Pages, TAlphaRender *Render, const TIntList &NodeList,
                                      const TIntList &LinkList);
