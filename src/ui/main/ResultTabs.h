#pragma once
// The result tabs of the main window's centre page control: the map page
// first, which never closes, then one page per report. A report opened with
// the caption of an open tab replaces that tab in place. The small "X" button
// sits on the active result tab and closes it.

#include "app/ReportTabs.h"
#include "core/StringList.h"
#include "ui/frames/LogFrame.h"
#include "ui/frames/ReportTableFrame.h"
#include "ui/frames/ChartFrame.h"

#include <QObject>

#include <functional>

class QTabWidget;
class QToolButton;

class TResultTabs : public QObject {
  Q_OBJECT
public:
  // Center: the page control with the map page at index 0; Window: the main
  // window, whose updates are locked while a page is replaced; Log: the main
  // log's plain lines. Neither is owned.
  TResultTabs(QTabWidget *Center, QWidget *Window, std::function<void(const QString &)> Log);

  // A new page captioned Caption and three blanks, in place of the first
  // page of the same trimmed caption, else last. KeepActive leaves the page
  // that was active active (unless it was the one replaced).
  QWidget *AddResultTab(const QString &Caption, bool KeepActive);
  TfrmLog *ShowLogTab(const TStringList &List, const QString &Caption, bool KeepActive);
  // Raises EAssertionFailed when the table text cannot be read.
  TfrmTab *ShowTableTab(const TStringList &List, const QString &Caption);
  // A chart of Table (Params may be null) titled Caption; its table button
  // opens a table tab and its field list asks BuildObjectChart. The failures
  // of TfrmChart::InitChart are raised before any tab changes.
  TfrmChart *ShowChartTab(const TStringList &Table, const QString &Caption, const TStringList *Params);
  TfrmChart *ShowPieTab(const TStringList &List, const QString &Caption);
  // The four kinds of tab as the hooks of the reports below the widgets;
  // valid while this object lives.
  TReportTabs ReportHooks();
  // Every chart tab drops Layer, about to be deleted (see TfrmChart::ForgetLayer).
  void ForgetLayer(const VGLayerBase *Layer);
  // Closes every page but the map.
  void CloseAllTabs();
  // "X": closes the active page unless it is the map.
  void ClosePage();
  // Shows the close button on the active result tab, hides it on the map.
  void CenterChange();

  QTabWidget *Center() const { return FCenter; }
  QToolButton *ClosePageButton = nullptr;
  // Given to the frames of new tabs.
  TfrmLog::TPosBackground CenterOnObject;
  // Table tabs' chart button; opens a chart tab unless replaced.
  TfrmTab::TShowChart ShowChart;
  // Given to chart tabs: builds an object's chart anew with other fields.
  TfrmChart::TBuildGraph BuildObjectChart;
  const TAlphaRender *Model = nullptr;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void ClosePageAt(int Index);

  QTabWidget *FCenter;
  QWidget *FWindow;
  std::function<void(const QString &)> FLog;
};
