#pragma once
// TfmStartForm: the start screen. It offers a new water-supply,
// district-heating or sewage model made from the templates beside the
// program, a project file from disk and the recently opened projects. It only
// chooses a file; the main window opens it.
// User-interface thread only.

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class TSettings;

class TfmStartForm : public QDialog {
  Q_OBJECT
public:
  // Modal results besides Rejected: a project chosen, a template chosen.
  enum { ResultOk = 1, ResultYes = 2 };
  static constexpr int RowHeight = 42; // pixels

  // ProgramDir: the folder of the templates. Store: the settings store with
  // the recent files; not owned.
  TfmStartForm(const QString &ProgramDir, TSettings &Store, QWidget *Parent = nullptr);

  // Kind 0 water supply, 1 district heating, 2 sewage.
  void NewButtonClick(int Kind);
  void SpeedButton4Click();
  void sgListClick(int Row);
  void ClearListButtonClick();
  // The row of the list under the mouse pointer; -1 when the pointer is
  // elsewhere.
  int PointerRow() const;
  // The tint of a project row by its extension; the button face for others.
  static QColor RowColor(const QString &FileName, const QColor &Face);
  // The text of a project row: its file name without folder and extension.
  static QString RowText(const QString &FileName);

  QToolButton *WaterButton = nullptr, *HeatButton = nullptr, *SewageButton = nullptr, *SpeedButton4 = nullptr;
  QLabel *Label1 = nullptr;
  QPushButton *ClearListButton = nullptr;
  QTableWidget *sgList = nullptr;
  QString ResFName;
  // The recent projects, one per row, newest first.
  QStringList Files;

  static const QString OpenFilter;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void ShowEmptyList();

  QString FProgramDir;
  TSettings &FStore;
};

// Shows the start screen; IsNew is true for a template. Answers the chosen
// file, empty when the window was closed without a choice. ProgramDir: the
// folder of the templates (empty: the program's folder).
QString ShowStartForm(bool &IsNew, QWidget *Parent = nullptr, const QString &ProgramDir = QString());
