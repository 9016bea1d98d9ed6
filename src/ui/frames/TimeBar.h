#pragma once
// TfrmTimeBar: the time slider tbTimeBar over the read-only time field edTime.
// The slider chooses the record of the results that calculated values show;
// the main window sets its range and answers its changes with the record's
// clock text. Changes made through SetRange and SetPosition are not reported,
// so OnChange hears only the user.

#include <QWidget>

#include <functional>

class QLineEdit;
class QSlider;

class TfrmTimeBar : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTimeBar(QWidget *Parent = nullptr);

  // Enabled exactly when the results hold a record; Max the last record.
  void SetRange(bool Enabled, int Max);
  void SetPosition(int Position);
  int Position() const;
  bool Enabled() const;
  void SetTimeText(const QString &Text);

  // The user moved the slider.
  std::function<void()> OnChange;

  QSlider *tbTimeBar = nullptr;
  QLineEdit *edTime = nullptr;
};
