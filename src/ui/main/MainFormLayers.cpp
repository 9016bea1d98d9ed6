// The main window's layer tree on the page "Слои": it follows the map model
// (after a layer file is opened, a model is read or cleared, an undo step),
// and its object picks and double-clicks reach the window's handlers.
#include "ui/main/MainForm.h"

#include "app/LayerTree.h"
#include "app/ObjectCallbacks.h"
#include "map/MapModel.h"
#include "ui/main/MainActions.h"
#include "ui/frames/FrameLayerList.h"
#include "ui/frames/QueryDialog.h"

void TMainForm::InitLayerList() {
  frmLayerList->Init();
  TAlphaRender *render = Render();
  render->RefreshLayerList = [this](TAlphaRender *) { SyncLayerList(); };
  SyncLayerList();
  TObjectCallbacks &o = *ObjectCallbacks;
  o.LayerTree.SelectLayer = [this](VGLayer *L, qint64 ID) { frmLayerList->SelectLayer(L, ID); };
  o.LayerTree.SyncToRender = [this] { SyncLayerList(); };
  TLayerTree &tree = frmLayerList->Tree;
  tree.ShowPropHandler = [this](VGLayer *L, qint64 ID) { return ShowObjectProperties(L, ID); };
  tree.PosBackground = [this](VGLayer *L, qint64 ID) { return CenterOnObject(L, ID); };
  tree.SpecialEdit = [this](VGLayer *L) { return ObjectCallbacks->SpecialEdit(L); };
  tree.RepaintProject = [this] { ObjectCallbacks->RepaintProject(); };
  frmLayerList->Commands.ChgLayerSettings = [this](VGLayerBase *L) { ObjectCallbacks->LayerSettingsChanged(L); };
  frmLayerList->Commands.FillDefaults = [this](VGLayer *L, qint64 ID) { FillDefaults(L, ID); };
  frmLayerList->HandlerOnGetText = [this](QString &Text, const QString &ColName, VGLayer *L) {
    Text = ObjectCallbacks->GetPropertyText(ColName, L);
    return !Text.isEmpty();
  };
  frmLayerList->HandlerOnGetList = [this](const QString &Key) {
    return ObjectCallbacks->GetLookupList(Key).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  };
  // The query window goes with the main window, never outliving its map model.
  Actions->SetHandler(QStringLiteral("SelectQueryAction"), [this] {
    MakeQuery(this);
    ShowQuery(Render());
  });
}

void TMainForm::SyncLayerList() {
  if (frmLayerList)
    frmLayerList->SyncToRender(Render());
  UpdateNamedLists();
}

