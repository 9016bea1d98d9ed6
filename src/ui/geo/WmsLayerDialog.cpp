/*
 * Provides modal settings dialogs for raster and web-map layers and registers them as the layers'
 * handlers. The layer chooser turns a stored parameter into ticks by position and writes the ticks
 * back on closing, while the other two dialogs go through a property editor and change nothing
 * unless it is accepted. InstallRasterLayerDialogs connects these functions to the layer classes,
 * which then reach them through callbacks.
 */
#include "ui/geo/WmsLayerDialog.h"

#include "core/StringList.h"
#include "geo/RasterLayer.h"
#include "geo/formats/wms/WmsLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"
#include "ui/PropertyDialog.h"

#include <QListWidget>
#include <QStringList>

namespace {

constexpr int ClientW = 326, ClientH = 394; // pixels
constexpr int ListMargin = 3;               // list's left and top offset, pixels
constexpr int ListW = 319, ListH = 343;     // list's size in the client area above, pixels

} // namespace

TfmWMSLayerSettings::TfmWMSLayerSettings(QWidget *Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("WMS layer settings"));
  // Created before the dialog is resized, since resizeEvent uses it.
  CheckList = new QListWidget(this);
  CheckList->setGeometry(ListMargin, ListMargin, ListW, ListH);
  resize(ClientW, ClientH);
}

void TfmWMSLayerSettings::resizeEvent(QResizeEvent *Event) {
  QDialog::resizeEvent(Event);
  // Anchored on all four sides: the margins to the client edges stay.
  CheckList->setGeometry(ListMargin, ListMargin, width() - (ClientW - ListW), height() - (ClientH - ListH));
}

void TfmWMSLayerSettings::Fill(const QStringList &Titles, const TStringList &Params) {
  CheckList->clear();
  // Ticks are matched to titles by position, so Titles must keep the order in which the parameter
  // was stored.
  const QList<bool> ticked = WmsTickedLayers(int(Titles.size()), Params.Values(QStringLiteral("Layers")));
  for (qsizetype i = 0; i < Titles.size(); ++i) {
    auto *item = new QListWidgetItem(Titles[i], CheckList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked[i] ? Qt::Checked : Qt::Unchecked);
  }
}

void TfmWMSLayerSettings::Store(TStringList &Params) const {
  QList<bool> ticked;
  // Reads every row in list order, because a layer is identified only by its position.
  for (int i = 0; i < CheckList->count(); ++i)
    ticked.append(CheckList->item(i)->checkState() == Qt::Checked);
  WmsStoreLayers(ticked, Params);
}

void ChooseWmsLayers(const QStringList &Titles, TStringList &Params) {
  TfmWMSLayerSettings form;
  form.Fill(Titles, Params);
  form.exec();
  // The result of exec is ignored, so closing the window also stores the ticks.
  form.Store(Params);
}

bool EditWmtsProperties(const QString &Title, const TStringList &Struct, TStringList &Values) {
  TfmPropertyEditor editor;
  editor.setWindowTitle(Title);
  editor.Init(Struct);
  if (editor.exec() != QDialog::Accepted)
    return false;
  // Values is written only after acceptance; on cancel it stays as the caller passed it.
  editor.GetValues(Values);
  return true;
}

bool SetupRasterLayer(VGLayerRaster &Layer) {
  TStringList table;
  // The table is tab-separated: this first row names the fields and each later row describes one
  // property.
  table.Add(QStringLiteral("Name\tCaption\tType\tList"));
  for (const char *row : {"MinScale\tМин масштаб\tF", "MaxScale\tМакс масштаб\tF", "MinX\tМин X\tF", "MinY\tМин Y\tF",
                          "MaxX\tМакс X\tF", "MaxY\tМакс Y\tF", "Opacity\tПроявка\tF"})
    table.Add(QString::fromUtf8(row));
  TfmPropertyEditor editor;
  editor.setWindowTitle(QStringLiteral("Настройка растрового слоя"));
  editor.Init(table);
  editor.SetValue(QStringLiteral("MinScale"), Layer.MinScale);
  editor.SetValue(QStringLiteral("MaxScale"), Layer.MaxScale);
  editor.SetValue(QStringLiteral("MinX"), Layer.MinX);
  editor.SetValue(QStringLiteral("MinY"), Layer.MinY);
  editor.SetValue(QStringLiteral("MaxX"), Layer.MaxX);
  editor.SetValue(QStringLiteral("MaxY"), Layer.MaxY);
  editor.SetValue(QStringLiteral("Opacity"), QString::number(Layer.Opacity));
  if (editor.exec() != QDialog::Accepted)
    return false;
  auto value = [&](const char *Name) { return editor.GetValue(QLatin1String(Name)); };
  // All seven values go to the layer in one call, in the same order as the rows above.
  Layer.ApplySetup(value("MinScale"), value("MaxScale"), value("MinX"), value("MinY"), value("MaxX"), value("MaxY"),
                   value("Opacity"));
  // Requests a redraw with the new settings; a cancelled dialog returns before this point.
  Layer.NeedToRepaint = true;
  return true;
}

void InstallRasterLayerDialogs() {
  // The lambdas capture nothing, so the handlers depend on no dialog or layer staying alive.
  VGLayerRaster::SetupDialog() = [](VGLayerRaster &Layer) { return SetupRasterLayer(Layer); };
  VGLayerWMS::ChooseLayers() = [](const QStringList &Titles, TStringList &Params) { ChooseWmsLayers(Titles, Params); };
  VGLayerWMTS::PropertyDialog() = [](const QString &Title, const TStringList &Struct, TStringList &Values) {
    return EditWmtsProperties(Title, Struct, Values);
  };
}
