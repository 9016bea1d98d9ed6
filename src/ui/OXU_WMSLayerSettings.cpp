/*
 * Lets the user tick the layers of a WMS service and edit the parameters of a WMTS layer. For WMS,
 * Fill turns the stored parameters into ticks, and Store turns the ticks back into parameters once
 * the dialog closes. WMTS uses the general property editor instead. InstallWebLayerDialogs hands
 * both dialogs to the layer classes, so it has to run before a layer needs one.
 */
#include "ui/OXU_WMSLayerSettings.h"

#include "core/StringList.h"
#include "geo/formats/wms/VornGisLayerWMS.h"
#include "geo/formats/wmts/VORNGisLayerWMTS.h"
#include "ui/OXU_PropEdit.h"

#include <QListWidget>
#include <QStringList>

namespace {

constexpr int ClientW = 326, ClientH = 394; // pixels
constexpr int ListMargin = 3;               // list's left and top offset, pixels
constexpr int ListW = 319, ListH = 343;     // list's size in the client area above, pixels

} // namespace

TfmWMSLayerSettings::TfmWMSLayerSettings(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("WMS layer settings"));
  CheckList = new QListWidget(this);
  CheckList->setGeometry(ListMargin, ListMargin, ListW, ListH);
  resize(ClientW, ClientH);
}

// The list stays 7 pixels narrower and 51 lower than the window: a window of 400 by 500 gives it
// 393 by 449.
void TfmWMSLayerSettings::resizeEvent(QResizeEvent *Event) {
  QDialog::resizeEvent(Event);
  // Anchored on all four sides: the margins to the client edges stay.
  CheckList->setGeometry(ListMargin, ListMargin, width() - (ClientW - ListW), height() - (ClientH - ListH));
}

void TfmWMSLayerSettings::Fill(const QStringList &Titles, const TStringList &Params) {
  CheckList->clear();
  // One flag per title, in the same order; the loop below indexes both together.
  const QList<bool> ticked = WmsTickedLayers(int(Titles.size()), Params.Values(QStringLiteral("Layers")));
  for (qsizetype i = 0; i < Titles.size(); ++i) {
    auto *item = new QListWidgetItem(Titles[i], CheckList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked[i] ? Qt::Checked : Qt::Unchecked);
  }
}

void TfmWMSLayerSettings::Store(TStringList &Params) const {
  QList<bool> ticked;
  for (int i = 0; i < CheckList->count(); ++i)
    ticked.append(CheckList->item(i)->checkState() == Qt::Checked);
  WmsStoreLayers(ticked, Params);
}

void ChooseWmsLayers(const QStringList &Titles, TStringList &Params) {
  TfmWMSLayerSettings form;
  form.Fill(Titles, Params);
  // The dialog has no OK or Cancel, so the ticks are stored however it is closed.
  form.exec();
  form.Store(Params);
}

bool EditWmtsProperties(const QString &Title, const TStringList &Struct, TStringList &Values) {
  TfmPropertyEditor editor;
  editor.setWindowTitle(Title);
  editor.Init(Struct);
  // Values stays as it was unless the user accepts.
  if (editor.exec() != QDialog::Accepted)
    return false;
  editor.GetValues(Values);
  return true;
}

void InstallWebLayerDialogs() {
  VGLayerWMS::ChooseLayers() = [](const QStringList &Titles, TStringList &Params) { ChooseWmsLayers(Titles, Params); };
  VGLayerWMTS::PropertyDialog() = [](const QString &Title, const TStringList &Struct, TStringList &Values) {
    return EditWmtsProperties(Title, Struct, Values);
  };
}
