#pragma once
// TReportTabs: how reports, analyses and tools below the widgets show their
// output in the result tabs of the main window. The window fills the four
// hooks from its result tabs; tests fill them with a recorder. Whoever runs a
// report holds one and passes it on; the report never knows a widget.
//
// The lines and tables are what the frames read:
//  - a log tab shows one line per list item; an item whose object is a layer
//    points at the object whose id ends the line after "=";
//  - a table or chart tab reads table text: a first line of TAB-separated
//    column definitions, then one TAB-separated row a line;
//  - a pie tab reads a two-column table text (label, value).
// A new tab replaces an open tab of the same caption. A hook left unset shows
// nothing. A table text the frame cannot read fails with the frame's error
// before any tab changes. User-interface thread only.

#include <QString>

#include <functional>

class TStringList;

class TReportTabs {
public:
  using TLogTab = std::function<void(const TStringList &Lines, const QString &Caption, bool KeepActive)>;
  using TTableTab = std::function<void(const TStringList &Table, const QString &Caption)>;
  // Params: the chart's settings lines ("TimeStep=1", "AxisXType=Date",
  // "Series[1].Pointer.Visible=false" ...), null for none.
  using TChartTab = std::function<void(const TStringList &Table, const QString &Caption, const TStringList *Params)>;
  using TPieTab = std::function<void(const TStringList &Table, const QString &Caption)>;

  TLogTab LogTab;
  TTableTab TableTab;
  TChartTab ChartTab;
  TPieTab PieTab;

  // KeepActive leaves the active tab active.
  void ShowLogTab(const TStringList &Lines, const QString &Caption, bool KeepActive = false) const {
    if (LogTab)
      LogTab(Lines, Caption, KeepActive);
  }
  void ShowTableTab(const TStringList &Table, const QString &Caption) const {
    if (TableTab)
      TableTab(Table, Caption);
  }
  void ShowChartTab(const TStringList &Table, const QString &Caption, const TStringList *Params = nullptr) const {
    if (ChartTab)
      ChartTab(Table, Caption, Params);
  }
  void ShowPieTab(const TStringList &Table, const QString &Caption) const {
    if (PieTab)
      PieTab(Table, Caption);
  }
};
