#pragma once
// TSearchForm: finds map objects while the user types, by id and by words in
// their attribute values, over the visible vector layers. A pick closes the
// dialog with the object; "Выделить на карте" selects every hit.

#include <QDialog>

#include <vector>

#include "app/ObjectSearch.h"

class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTimer;
class TAlphaRender;
class VGLayer;

class TSearchForm : public QDialog {
  Q_OBJECT
public:
  explicit TSearchForm(TAlphaRender *Render, QWidget *Parent = nullptr);

  // One tick of the timer: searches once the text has rested for half a second.
  void TimerTimer();
  // Takes the current row's object and closes with OK; nothing on an empty row.
  void GridDblClick();
  void SelectOnMapButtonClick();

  QLineEdit *Search = nullptr;
  QPushButton *SelectOnMapButton = nullptr;
  QTableWidget *Grid = nullptr;
  QStatusBar *StatusBar = nullptr;
  QTimer *Timer = nullptr;

  VGLayer *FLayer = nullptr;
  qint64 FID = 0;
  QString FLastSearch;
  qint64 FLastSearchMoment = 0; // milliseconds since the epoch

protected:
  void showEvent(QShowEvent *Event) override;
  bool eventFilter(QObject *Obj, QEvent *Event) override;

private:
  void Fill(const std::vector<TSearchRow> &Rows);
  TAlphaRender *FRender;
  std::vector<TSearchRow> FRows;
};

// Shows the dialog modally; true with Layer and ID of the picked object.
bool ShowSearchForm(TAlphaRender *Render, VGLayer *&Layer, qint64 &ID);
