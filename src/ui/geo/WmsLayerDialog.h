#pragma once
// TfmWMSLayerSettings ("WMS layer settings"): the layer chooser of a WMS
// layer: one tickable line per layer title of the service's capabilities, in
// the order the capabilities list them. It has no buttons; however it is
// closed, the ticked positions become the layer's "Layers" parameter.
//
// InstallRasterLayerDialogs hands the raster and web-map layers their
// dialogs: this chooser to the WMS layer and the property dialog to the
// picture, map-sheet and tile-server layers.

#include <QDialog>
#include <QStringList>

class QListWidget;
class TStringList;
class VGLayerRaster;

class TfmWMSLayerSettings : public QDialog {
  Q_OBJECT
public:
  explicit TfmWMSLayerSettings(QWidget *Parent = nullptr);

  // The titles, ticked by the positions in "Layers" of Params.
  void Fill(const QStringList &Titles, const TStringList &Params);
  // "Layers" of Params from the ticks (no tick removes the line).
  void Store(TStringList &Params) const;

  QListWidget *CheckList = nullptr;

protected:
  void resizeEvent(QResizeEvent *Event) override;
};

// Shows the chooser modally and stores the choice however it is closed.
void ChooseWmsLayers(const QStringList &Titles, TStringList &Params);
// The tile-server set-up: the property dialog titled Title with Struct; on OK
// its values land in Values and the answer is true.
bool EditWmtsProperties(const QString &Title, const TStringList &Struct, TStringList &Values);
// The raster set-up ("Настройка растрового слоя"): scale range, placement and
// opacity in the property dialog; true after OK (the layer then takes them).
bool SetupRasterLayer(VGLayerRaster &Layer);
void InstallRasterLayerDialogs();
