#pragma once
// TfmGetMapObject: picks one map object by a click on a live preview of the
// map, or by its name from a list when one layer is given. While it is open
// the map model draws into the picker's own image.

#include <QDialog>
#include <QImage>
#include <QPoint>

#include <vector>

#include "app/MapObjectPick.h"

class QLineEdit;
class QListWidget;
class QSplitter;
class QToolButton;
class TAlphaRender;
class VGLayer;

class TfmGetMapObject : public QDialog {
  Q_OBJECT
public:
  TfmGetMapObject(TAlphaRender *Render, VGLayer *Layer, qint64 ID, QWidget *Parent = nullptr);
  ~TfmGetMapObject() override;

  void ImageClick(QPoint P);
  void ListBoxClick();
  void ListBoxDblClick();
  void edSearchChange();
  void Redraw();

  TAlphaRender *Render;
  VGLayer *Layer;
  qint64 ID;
  QImage *PrevImage = nullptr;
  QImage Bitmap; // the picker's own target
  QWidget *Image = nullptr;
  QLineEdit *edSearch = nullptr;
  QToolButton *sbClose = nullptr;
  QListWidget *ListBox = nullptr;
  QWidget *Panel1 = nullptr; // the search box and the list, right of the map
  QSplitter *Splitter = nullptr;
  QPoint PanFrom;
  bool PanMode = false;

protected:
  void showEvent(QShowEvent *Event) override;
  bool eventFilter(QObject *Obj, QEvent *Event) override;

private:
  // Sizes the list to its names and the picker to the map and the list.
  void FitPanel();
  bool Activated = false;
  std::vector<TPickName> FNames;
};

// Shows the picker at Pos; true with Layer and ID of the picked object. The
// map model gets its previous image back and the active window its caption
// on every path.
bool PickMapObject(TAlphaRender *Render, QPoint Pos, VGLayer *&Layer, qint64 &ID);
