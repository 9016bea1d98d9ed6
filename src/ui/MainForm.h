#pragma once

#include <QMainWindow>

// The program's main window.
class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainForm(QWidget *parent = nullptr);

  // Caption with the build suffix, before a file name is added.
  QString OrigCaption;
};

// " (x64)" in a 64-bit build, " (x32)" in a 32-bit one.
QString BuildSuffix();
