#pragma once
// TNetworkReports: summaries of the open model and of its last calculation.
//  - "Отчет по трубам": pipe lengths by diameter class (the diameter taken to
//    the nearest whole millimetre), both as typed and as drawn (the line's
//    length, sloped by the end nodes' elevations), with a pie of the lengths;
//  - "Отчет по профилю": chosen junction columns along the shortest route
//    from the selected junction to the current one, as a chart;
//  - "Трубы с переменным направлением потока": selects the pipes whose flow
//    changes its sign during the run (flows cut to two decimals);
//  - "Сводный отчет": the model's kind, its layers' row counts, flow units,
//    head-loss formula and quality start values;
//  - "Экспорт длины труб по названию во внешний файл": writes the drawn
//    length of each pipe named in a TAB-separated table's first column into
//    its `Len` column;
//  - "Потребление выделенных узлов за сутки": the mean total demand of the
//    selected junctions per record;
//  - "Автотест": the network's self-tests (suspicious points, loops on a
//    pipe, repeated and short links) in one log tab, each test that finds
//    nothing saying so.
// Failures are raised (ERvError) with the user's message; nothing is shown
// then. Results are read through the results files; the window's
// TimePosition comes back on every way out. User-interface thread only.

#include <QString>
#include <QStringList>

#include <functional>

class TMapContext;
class TMemTable;
class TObjectCallbacks;
class TReportTabs;
class TResultsFiles;
struct TMainContext;

class TNetworkReports {
public:
  struct THooks {
    // The column chooser over a table: the chosen "name=caption" lines,
    // none when cancelled.
    std::function<QStringList(TMemTable &Table, const QStringList &Params)> SelectFields;
  };

  // All are the window's and outlive this object.
  TNetworkReports(TMapContext &Map, TMainContext &Ctx, const TResultsFiles &Results, TObjectCallbacks &Objects,
                  const TReportTabs &Tabs);

  THooks Hooks;

  void PipesReportActionExecute();
  void ReportProfileActionExecute();
  void PipesFlowChgActionExecute();
  void TotalReportActionExecute();
  void PipeLenByNameActionExecute();
  void AVGDemandOfSelectedActionExecute();
  void TestNetworkActionExecute();

private:
  TMapContext &FMap;
  TMainContext &FCtx;
  const TResultsFiles &FResults;
  TObjectCallbacks &FObjects;
  const TReportTabs &FTabs;
};
