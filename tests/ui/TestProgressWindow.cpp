// The progress window, offscreen: what Show and Percent display and answer,
// the refresh limit, the Cancel button's rectangle, the cancel state
// and the boxes raised over an operation.

#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class StatusForm : public ::testing::Test {
protected:
  void SetUp() override {
    Form.Clock = [this] { return Now; };
  }
  // A left press queued for the window at P (window coordinates), to be
  // taken by the next call that processes events.
  void QueuePress(const QPoint &P) {
    QWidget *target = Form.childAt(P);
    if (!target)
      target = &Form;
    const QPointF local = target->mapFrom(&Form, P);
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, local, target->mapToGlobal(local),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  }
  QRect ButtonRect() const { return QRect(Form.Button()->mapTo(&Form, QPoint(0, 0)), Form.Button()->size()); }

  qint64 Now = 1000;
  TOXU_StatusForm Form;
};

} // namespace

TEST_F(StatusForm, InstallsItselfAsTheProgress) {
  EXPECT_EQ(&Progress(), &Form);
  EXPECT_TRUE(Form.IsHided());
  {
    TOXU_StatusForm other;
    EXPECT_EQ(&Progress(), &other);
  }
  EXPECT_NE(dynamic_cast<TNullProgress *>(&Progress()), nullptr); // gone with its window
  SetProgress(&Form);
}

TEST_F(StatusForm, PercentShowsChangesOnly) {
  EXPECT_FALSE(Form.Percent(-1)); // shows nothing
  EXPECT_TRUE(Form.IsHided());
  EXPECT_FALSE(Form.Percent(-1));
  EXPECT_FALSE(Form.Percent(5));
  EXPECT_EQ(Form.MessageText(), QStringLiteral("5% "));
  EXPECT_FALSE(Form.IsHided());
  // The same value again processes nothing: a queued press waits for the next call.
  QueuePress(ButtonRect().center());
  EXPECT_FALSE(Form.Percent(5));
  EXPECT_TRUE(Form.Percent(6));
  EXPECT_EQ(Form.MessageText(), QStringLiteral("6% "));
}

TEST_F(StatusForm, TextsRefreshAtMostThirtyTimesASecond) {
  Form.Show(QStringLiteral("first"), QStringLiteral("Загрузка"));
  EXPECT_EQ(Form.MessageText(), QStringLiteral("first "));
  EXPECT_EQ(Form.OperationText(), QStringLiteral(" Загрузка:"));
  Now += 10;
  Form.Show(QStringLiteral("second"), QStringLiteral(":"));
  EXPECT_EQ(Form.MessageText(), QStringLiteral("first "));
  Form.Show(QStringLiteral("forced"), QStringLiteral(":"), true);
  EXPECT_EQ(Form.MessageText(), QStringLiteral("forced "));
  Now += 40;
  Form.Show(QStringLiteral("later"), QStringLiteral(":"));
  EXPECT_EQ(Form.MessageText(), QStringLiteral("later "));
  EXPECT_EQ(Form.OperationText(), QStringLiteral(" Загрузка:")); // ":" keeps the operation
  Now += 40;
  Form.Show(QStringLiteral("alone"), QString());
  EXPECT_EQ(Form.OperationText(), QString());
  EXPECT_EQ(Form.findChild<QLabel *>(QStringLiteral("MsgLbl"))->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

TEST_F(StatusForm, PressesOnTheButtonRectangleEdgesIncluded) {
  const QRect b = ButtonRect();
  const struct {
    QPoint At;
    bool Counts;
  } cases[] = {
      {b.center(), true},
      {QPoint(b.left() + b.width(), b.center().y()), true}, // the right edge, outside the button widget
      {QPoint(b.left(), b.top() + b.height()), true},
      {QPoint(b.left() + b.width() + 1, b.center().y()), false},
      {QPoint(b.left() - 1, b.center().y()), false},
  };
  Form.Show(QString(), QStringLiteral("Работа"));
  for (const auto &c : cases) {
    QueuePress(c.At);
    Now += 40;
    EXPECT_EQ(Form.Show(QStringLiteral("x%1").arg(Now), QStringLiteral(":")), c.Counts) << c.At.x() << "," << c.At.y();
  }
}

TEST_F(StatusForm, CancelLastsUntilShownAfresh) {
  Form.Show(QString(), QStringLiteral("Работа"));
  QTest::mouseClick(Form.Button(), Qt::LeftButton);
  EXPECT_TRUE(Form.IsCanceled());
  Form.Hide();
  EXPECT_TRUE(Form.IsHided());
  Form.Show(QString(), QStringLiteral("Работа"));
  EXPECT_FALSE(Form.IsCanceled());
  // Closed by its title bar.
  Form.close();
  EXPECT_TRUE(Form.IsCanceled());
  Form.Hide();
  Form.Show(QString(), QStringLiteral("Снова"));
  EXPECT_FALSE(Form.IsCanceled());
  EXPECT_FALSE(Form.IsHided());
}

TEST_F(StatusForm, OtherWindowsWaitWhileShown) {
  QWidget other;
  other.show();
  Form.Show(QString(), QStringLiteral("Работа"));
  EXPECT_TRUE(Form.isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), &Form);
  EXPECT_TRUE(Form.windowFlags() & Qt::WindowStaysOnTopHint);
  Form.Hide();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(StatusForm, StepsAsideForAQuestionAndComesBack) {
  QWidget main;
  main.show();
  Form.Show(QString(), QStringLiteral("Импорт"));
  QTest::mouseClick(Form.Button(), Qt::LeftButton); // a Cancel pressed before the question
  QMessageBox box(QMessageBox::Question, QStringLiteral("Rivelo"), QStringLiteral("Импортировать настройки?"),
                  QMessageBox::Yes | QMessageBox::No, &main);
  box.setModal(true);
  box.show();
  EXPECT_FALSE(Form.isVisible()); // nothing covers the question
  // The operation goes on reporting while the box is up: the box keeps the screen.
  Form.Show(QStringLiteral("10%"), QStringLiteral(":"));
  EXPECT_FALSE(Form.isVisible());
  box.hide();
  // Back after the box, the operation and its Cancel unchanged.
  EXPECT_TRUE(Form.isVisible());
  EXPECT_FALSE(Form.IsHided());
  EXPECT_TRUE(Form.IsCanceled());
  // Once the operation is over, a box leaves the window hidden.
  Form.Hide();
  box.show();
  box.hide();
  EXPECT_FALSE(Form.isVisible());
  EXPECT_TRUE(Form.IsHided());
}
