// The tank calculator's dialog: the field entered chooses what is worked out.
#include "ui/frames/TankDim.h"

#include "FramesTestKit.h"
#include "../UiTestKit.h"

#include <QLineEdit>
#include <QTest>

namespace {

TEST(TankDim, TypingRecomputesTheChosenField) {
  TfmTankDim f;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Размер резервуара"));
  f.edDiam->setText(QStringLiteral("10"));
  f.edMaxLev->setText(QStringLiteral("5"));
  EXPECT_EQ(f.edVol->text(), QString()); // no target before a field is entered
  f.editEnter(f.edDiam);
  // A digit typed and erased leaves "10" in place, yet each change recomputes the volume: pi * 5 *
  // 5 * 5 = 392.70.
  QTest::keyClick(f.edDiam, Qt::Key_0);
  QTest::keyClick(f.edDiam, Qt::Key_Backspace);
  EXPECT_EQ(f.edVol->text(), QStringLiteral("392.70"));
  f.show();
  SaveGrab(f, "tank");
  f.edMaxLev->clear();
  f.editEnter(f.edVol);
  EXPECT_EQ(f.Dest, TTankField::MaxLev);
  f.edVol->setText(QStringLiteral("100"));
  // The level is the volume over the base area: 100 / 78.54 = 1.27.
  EXPECT_EQ(f.edMaxLev->text(), QStringLiteral("1.27"));
  // A zero diameter gives no base area to divide by, so the level keeps its last result.
  f.edDiam->setText(QStringLiteral("0"));
  EXPECT_EQ(f.edMaxLev->text(), QStringLiteral("1.27"));
  // A decimal comma is accepted: 1.5 gives an area of 1.767, and 100 / 1.767 = 56.59.
  f.edDiam->setText(QStringLiteral("1,5"));
  EXPECT_EQ(f.edMaxLev->text(), QStringLiteral("56.59"));
}

TEST(TankDim, ClosingTheWindowReturnsTheTexts) {
  OnModal<TfmTankDim>([](TfmTankDim &F) {
    F.editEnter(F.edVol);
    F.edVol->setText(QStringLiteral("50"));
    F.close();
  });
  QString d = QStringLiteral("4");
  QString h = QStringLiteral("oops");
  EditTankDim(d, h);
  EXPECT_EQ(d, QStringLiteral("4"));
  // The unreadable level is replaced by 50 / (pi * 2 * 2) = 3.98.
  EXPECT_EQ(h, QStringLiteral("3.98"));
}

} // namespace
