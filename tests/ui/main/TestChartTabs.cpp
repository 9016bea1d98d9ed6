/*
 * Checks how tables, charts, pies and logs become pages of a tab widget, both through TResultTabs
 * directly and through the hooks it hands to reports. Data travels as tab-separated lines, header
 * first, and chart settings as separate lines such as "Type Value=TBarSeries". Each test builds
 * its own TTabs, whose map page holds index 0, so result pages count from 1. A failure must
 * surface as ERvError and leave the pages as they were.
 */
#include "ui/main/ResultTabs.h"

#include "../UiTestKit.h"

#include "core/Errors.h"

#include <QChart>
#include <QChartView>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

TStringList Lines(const QStringList &L) {
  TStringList s;
  for (const QString &l : L) s.Add(l);
  return s;
}

// Center belongs to Window, which deletes it. Tabs is declared last because its initializer uses
// Center, Window and a lambda writing to Log, which must exist first.
struct TTabs {
  QWidget Window;
  QTabWidget *Center = new QTabWidget(&Window);
  QStringList Log;
  TResultTabs Tabs{Center, &Window, [this](const QString &S) { Log << S; }};
  TTabs() { Center->addTab(new QWidget, QStringLiteral("Карта")); }
  QString Caption(int I) const { return Center->tabText(I).trimmed(); }
};

} // namespace

TEST(ChartTabs, TableChartAndSourceDataGoRoundTheTabs) {
  TTabs t;
  TfrmTab *table = t.Tabs.ShowTableTab(Lines({QStringLiteral("Name=Имя\tV=Длина"), QStringLiteral("a\t1"),
                                              QStringLiteral("b\t2")}), QStringLiteral("Трубы"));
  // The hook is called on the next line, so the test stops here if nobody filled it.
  ASSERT_TRUE(table->ShowChart);
  table->ShowChart(Lines({QStringLiteral("Name=Имя\tValue=Значение"), QStringLiteral("a\t1"), QStringLiteral("b\t2")}),
                   QStringLiteral("График Длина"), Lines({QStringLiteral("Type Value=TBarSeries")}));
  ASSERT_EQ(t.Center->count(), 3);
  EXPECT_EQ(t.Caption(2), QStringLiteral("График Длина"));
  auto *chart = t.Center->widget(2)->findChild<TfrmChart *>();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Title(), QStringLiteral("График Длина"));
  EXPECT_EQ(chart->Chart->chart()->series().size(), 1);
  t.Window.resize(500, 300);
  t.Window.show();
  t.Center->resize(500, 300);
  SaveGrab(*t.Center, QStringLiteral("BarChartTab"));  // two bars, "a" at 1 and "b" at 2
  // The chart hands back the lines it was drawn from: the pages are then map 0, table 1, chart 2,
  // source data 3.
  chart->SourceDataItemClick();
  ASSERT_EQ(t.Center->count(), 4);
  EXPECT_EQ(t.Caption(3), QStringLiteral("Данные График Длина"));
}

TEST(ChartTabs, AChartThatFailsLeavesTheTabs) {
  TTabs t;
  t.Tabs.ShowPieTab(Lines({QStringLiteral("A\tB"), QStringLiteral("x\t1")}), QStringLiteral("Доли"));
  ASSERT_EQ(t.Center->count(), 2);
  QWidget *pie = t.Center->widget(1);
  EXPECT_THROW(t.Tabs.ShowPieTab(Lines({QStringLiteral("A\tB\tC")}), QStringLiteral("Доли")), ERvError);
  const TStringList kind = Lines({QStringLiteral("Type B=TAreaSeries")});
  EXPECT_THROW(t.Tabs.ShowChartTab(Lines({QStringLiteral("A\tB"), QStringLiteral("1\t2")}), QStringLiteral("Доли"), &kind),
               ERvError);
  ASSERT_EQ(t.Center->count(), 2);
  // The failed calls used the caption of this page, "Доли"; finding the same widget shows that
  // neither of them replaced or removed it.
  EXPECT_EQ(t.Center->widget(1), pie);
}

TEST(ChartTabs, ReportHooksOpenEveryKindOfTabAndPassFailuresOn) {
  TTabs t;
  const TReportTabs hooks = t.Tabs.ReportHooks();
  TStringList log;
  log.AddObject(QStringLiteral("Труба=7"), nullptr);
  hooks.ShowLogTab(log, QStringLiteral("Журнал"));
  hooks.ShowTableTab(Lines({QStringLiteral("A\tB"), QStringLiteral("x\t1")}), QStringLiteral("Таблица"));
  const TStringList params = Lines({QStringLiteral("Type B=TBarSeries")});
  hooks.ShowChartTab(Lines({QStringLiteral("A\tB"), QStringLiteral("1\t2")}), QStringLiteral("График"), &params);
  hooks.ShowPieTab(Lines({QStringLiteral("A\tB"), QStringLiteral("x\t1")}), QStringLiteral("Доли"));
  ASSERT_EQ(t.Center->count(), 5);
  EXPECT_EQ(t.Caption(1), QStringLiteral("Журнал"));
  ASSERT_NE(t.Center->widget(1)->findChild<TfrmLog *>(), nullptr);
  // The log ends its single line with CRLF.
  EXPECT_EQ(t.Center->widget(1)->findChild<TfrmLog *>()->AsText(), QStringLiteral("Труба=7\r\n"));
  ASSERT_NE(t.Center->widget(2)->findChild<TfrmTab *>(), nullptr);
  ASSERT_NE(t.Center->widget(3)->findChild<TfrmChart *>(), nullptr);
  EXPECT_EQ(t.Caption(4), QStringLiteral("Доли"));
  EXPECT_THROW(hooks.ShowPieTab(Lines({QStringLiteral("A\tB\tC")}), QStringLiteral("Доли")), ERvError);
  // A hook nobody filled shows nothing.
  TReportTabs none;
  none.ShowTableTab(log, QStringLiteral("Ничего"));
  EXPECT_EQ(t.Center->count(), 5);
}
