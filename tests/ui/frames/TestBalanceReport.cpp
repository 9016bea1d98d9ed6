/*
 * Feeds a balance tab fake step data through its callbacks and checks that pressing refresh again
 * rereads the series rather than appending to it.
 */
#include "ui/frames/BalanceReport.h"

#include "../UiTestKit.h"

#include <QChartView>
#include <QLineSeries>
#include <QSplineSeries>
#include <QTabWidget>

#include <gtest/gtest.h>

TEST(BalansReport, RefreshReadsTheStepsAgainWithoutDoubling) {
  QTabWidget pages;
  TBalansReportFrame *f = CreateBalansTab(&pages);
  EXPECT_EQ(pages.tabText(0), QStringLiteral("Баланс   "));
  int count = 3;
  f->RunDataCount = [&] { return count; };
  f->RunJunc = [] { return 2; };
  f->RunResr = [] { return 1; };
  // Positive values add up to Outflow, negative ones with the sign turned to Inflow: step 2 gives
  // 3, 2 and -7, so 5 and 7.
  f->GetJuncBlock = [](int Step, std::vector<float> &D) { D = {1.0f + float(Step), 2, -3.0f - float(Step) * 2}; };
  f->Rebuild();
  f->RefreshBtnClick();
  ASSERT_EQ(f->Inflow->count(), 3);
  EXPECT_EQ(f->Outflow->at(2), QPointF(2, 5));
  EXPECT_EQ(f->Inflow->at(2), QPointF(2, 7));
  EXPECT_EQ(f->Inflow->pen().width(), 3);
  count = 4;  // a run stored one more step
  f->RefreshBtnClick();
  EXPECT_EQ(f->Outflow->count(), 4);
  pages.resize(500, 300);
  pages.show();
  SaveGrab(pages, QStringLiteral("Balance"));  // produced (blue) rising 3 to 9 above consumed (red) 3 to 6
}
