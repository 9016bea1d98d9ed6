/*
 * Works the projection dialog from OnModal handlers, each set up before the ChooseProjection call
 * it serves, and checks the code that comes back: the projection button's id times 256 plus the
 * zone.
 */
#include "ui/frames/ProjectionForm.h"

#include "../UiTestKit.h"
#include "FramesTestKit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QSpinBox>

#include <gtest/gtest.h>

TEST(ProjectionForm, AutomaticZoneIsKeptOnOk) {
  OnModal<TChooseProjForm>([](TChooseProjForm &D) {
    EXPECT_EQ(D.windowTitle(), QStringLiteral("Выбор проекции"));
    EXPECT_EQ(D.ProjButtons->checkedButton()->text(), QStringLiteral("Гаусса-Крюгера"));
    EXPECT_TRUE(D.AutoZone->isChecked());
    EXPECT_FALSE(D.ZoneEdit->isEnabled());
    EXPECT_TRUE(D.ZonePanel->isVisible());
    SaveGrab(D, QStringLiteral("ProjectionAutoZone"));  // Gauss-Kruger ticked, zone greyed
    D.accept();
  });
  // 767 is 2 * 256 + 255: button 2, with the low byte that ticks the automatic zone.
  EXPECT_EQ(ChooseProjection(767), 767);
}

TEST(ProjectionForm, ClicksReachTheCode) {
  OnModal<TChooseProjForm>([](TChooseProjForm &D) {
    EXPECT_EQ(D.ZoneEdit->value(), 7);
    EXPECT_TRUE(D.ZoneEdit->isEnabled());
    D.ProjButtons->button(1)->click();
    EXPECT_FALSE(D.ZonePanel->isVisible());
    D.accept();
  });
  // 519 is 2 * 256 + 7, so the dialog opens on zone 7; button 1 hides the zone, and the answer is
  // 1 * 256 + 0.
  EXPECT_EQ(ChooseProjection(519), 256);
  OnModal<TChooseProjForm>([](TChooseProjForm &D) {
    EXPECT_FALSE(D.ZonePanel->isVisible());
    D.ProjButtons->button(2)->click();
    EXPECT_TRUE(D.ZonePanel->isVisible());
    EXPECT_FALSE(D.AutoZone->isChecked());
    EXPECT_EQ(D.ZoneEdit->value(), 0);
    D.AutoZone->click();
    EXPECT_FALSE(D.ZoneEdit->isEnabled());
    D.reject();
  });
  EXPECT_EQ(ChooseProjection(256), 256);
}
