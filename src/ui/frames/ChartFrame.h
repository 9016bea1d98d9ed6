#pragma once
// TfrmChart: a chart tab. It paints the series of a table of values (or the
// slices of a pie) worked out in app/ChartSeries, pans by drag, zooms by the
// wheel about the centre, hints the nearest point and, for a chart of an
// object's fields, offers the layer's numeric columns to chart anew.

#include "app/ChartSeries.h"
#include "core/StringList.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QChart;
class QChartView;
class QListWidget;
class QMenu;
class QAction;
class QSplitter;
class QToolButton;
class VGLayer;
class VGLayerBase;

class TfrmChart : public QWidget {
  Q_OBJECT
public:
  using TShowTab = std::function<void(const TStringList &Table, const QString &Caption)>;
  using TBuildGraph = std::function<void(VGLayer *Layer, const QString &Fields, qint64 ID)>;

  explicit TfrmChart(QWidget *Parent = nullptr);

  // Raise the Russian message of an unknown series kind, a colour or a pie
  // value that is no number, or a pie table without two columns.
  bool InitChart(const TStringList &Table, const TStringList *Params);
  bool InitPie(const TStringList &List);

  void SetTitle(const QString &Title);
  QString Title() const;
  VGLayer *ObjLayer() const { return FObjLayer; }
  void SetObjLayer(VGLayer *Value);
  // Drops Layer, about to be deleted, if it is the one whose objects the
  // chart rebuilds from: the chart stays, without its field list.
  void ForgetLayer(const VGLayerBase *Layer);
  const QString &ObjFields() const { return FObjFields; }
  void SetObjFields(const QString &Value);
  qint64 ObjID = 0;
  TShowTab ShowTab;
  TBuildGraph BuildGraph;

  void SourceDataItemClick();
  // These ask BuildGraph from the event loop: the new chart replaces this
  // frame's tab, deleting the frame.
  void RefreshButtonClick();
  void ChooseFieldsItemClick();
  void FieldsListCheckBoxClick();
  // Mouse handlers in the chart view's pixels.
  void ChartMouseDown(QPoint Pos);
  void ChartMouseMove(QPoint Pos);
  void ChartMouseUp();
  void ChartMouseWheel(int Delta);
  // The hint the last mouse move showed ("" for none).
  const QString &LastHint() const { return FLastHint; }
  TAxisRange XRange() const;
  TAxisRange YRange() const;

  QChartView *Chart = nullptr;
  QToolButton *RefreshButton = nullptr;
  QListWidget *FieldsListCheckBox = nullptr;
  QSplitter *Splitter = nullptr;
  QMenu *PopupMenu = nullptr;
  QAction *ChooseFieldsItem = nullptr;
  QAction *SourceDataItem = nullptr;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  // Asks BuildGraph for a chart of Fields from the event loop.
  void RebuildLater(const QString &Fields);
  void ClearChart();
  // Series Index of the table, in the palette's colour Index.
  void AddSeries(const TChartSeries &S, int Index);
  void SetRanges(TAxisRange X, TAxisRange Y);

public:
  // Writes as many of the X labels as the axis's width shows whole, at a
  // nice stride (every 1, 2, 3, 4, 6, ... hours); after a change of size or range.
  void LayOutLabels();

private:
  std::vector<std::pair<double, QString>> FAxisLabels; // every label of the X axis, rising
  int FLabelledWidth = -1; // the plot width the labels were thinned for

  QChart *FChart = nullptr;
  TStringList FTable;
  TChartData FData;
  bool WheelDown = false;
  QPoint WheelPos;
  VGLayer *FObjLayer = nullptr;
  QString FObjFields;
  QString FLastHint;
  QString FPendingFields;     // of the rebuild asked for
  bool FRebuildPosted = false;
};
