// Map view: the context menu, built for the object under the cursor, and its
// commands, which act at the place where the menu opened.

#include "ui/map/MapFrame.h"

#include "core/StringList.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "map/MapEdits.h"
#include "map/MapNetworkEdits.h"
#include "ui/geo/TableEditor.h"

#include <QMenu>

// Hit-tests the object under the pointer, lets Edits decide which commands suit it and shows just
// those. It does not open the menu; ShowContextMenu does that afterwards.
void TfrmMap::PopupMenuPopup() {
  miChgType->setVisible(false);
  // Pixel and map point are kept because a command runs later, when the pointer has moved away to
  // the menu item.
  PopupScreenPos = CursorPixel();
  PopupGISCoord = Render->ClientToGIS(PopupScreenPos);
  qint64 id = 0;
  VGLayerBase *hit = HitAt(PopupScreenPos, id);
  // A hit on a layer that is not a VGLayer gives null here and is treated like an empty place;
  // MenuItems is asked in that case too.
  auto *l = dynamic_cast<VGLayer *>(hit);
  const TMapMenuItems m = Edits->MenuItems(l, id);
  if (l) {
    // Commands such as EraseCurrent and ReverseCurrent are given no object, so the one clicked is
    // made current here. A miss leaves the previous current object in place.
    Render->CurrentLayer = l;
    l->CurrentID = id;
  }
  const std::pair<QAction *, bool> shown[] = {
      {miChg2Resr, m.Chg2Resr},         {miChg2Tank, m.Chg2Tank},     {miChg2Outf, m.Chg2Outf},
      {miChg2Shnt, m.Chg2Shnt},         {miChg2Pump, m.Chg2Pump},     {miChg2Valv, m.Chg2Valv},
      {miChg2HChg, m.Chg2HChg},         {miChg2ThSt, m.Chg2ThSt},     {miChg2Junc, m.Chg2Junc},
      {miChg2Pipe, m.Chg2Pipe},         {miChgType, m.ChgType},       {miInsertVert, m.InsertVert},
      {miSelectTopology, m.SelectTopology}, {miDividePipe, m.DividePipe}, {miReverse, m.Reverse},
      {miEraseObj, m.EraseObj},         {ConnectIntoItem, m.ConnectInto}, {miRemoveVert, m.RemoveVert},
      {CoordListItem, m.CoordList},     {LinkedObjectsItem, m.LinkedObjects}};
  for (const auto &[action, visible] : shown)
    action->setVisible(visible);
  if (l && m.LinkedObjects)
    FillLinkedObjects(l, id);
}

void TfrmMap::FillLinkedObjects(VGLayer *L, qint64 ID) {
  // Clearing also deletes the old actions, which the menu owns, and their connections go with
  // them.
  LinkedObjectsMenu->clear();
  for (const TLinkedObject &o : Edits->LinkedObjects(L, ID)) {
    QAction *a = LinkedObjectsMenu->addAction(o.Caption);
    a->setToolTip(o.Hint);
    a->setData(-1);
    // The lambda needs its own copy of the text, since o is gone by the time the item is clicked.
    const QString ref = o.Hint;
    connect(a, &QAction::triggered, this, [this, ref] {
      // The reference is resolved anew: the object may be gone by now.
      VGLayer *l = nullptr;
      qint64 id = 0;
      if (Render->DecodeObj(ref, l, id))
        FOwner->ShowObjectProperties(l, id);
    });
  }
}

// Finds the conversion by comparing action addresses; a sender that is not in the table changes
// nothing. A new conversion needs a row here, an action in BuildMenus and a row in PopupMenuPopup.
void TfrmMap::miChgTypeClick(QAction *Sender) {
  const std::pair<QAction *, TMapConversion> targets[] = {
      {miChg2Resr, TMapConversion::ToResr}, {miChg2Tank, TMapConversion::ToTank},
      {miChg2Outf, TMapConversion::ToOutf}, {miChg2Shnt, TMapConversion::ToShnt},
      {miChg2Junc, TMapConversion::ToJunc}, {miChg2Pump, TMapConversion::ToPump},
      {miChg2Valv, TMapConversion::ToValv}, {miChg2HChg, TMapConversion::ToHChg},
      {miChg2ThSt, TMapConversion::ToThSt}, {miChg2Pipe, TMapConversion::ToPipe}};
  for (const auto &[action, to] : targets)
    if (action == Sender)
      Edits->ChangeType(to);
}

QString TfrmMap::EraseLayerObject(VGLayer *L, qint64 ID) { return Edits->EraseLayerObject(L, ID); }

void TfrmMap::miEraseObjClick() { Edits->EraseCurrent(); }

void TfrmMap::miReverseClick() { Edits->ReverseCurrent(); }

void TfrmMap::miInsertVertClick() { Edits->InsertVertex(PopupGISCoord); }

// Looks the object up again at the stored pixel instead of using the current one. CurObj is
// touched only after RemoveVertex has reported success, and only while it is bound.
void TfrmMap::miRemoveVertClick() {
  qint64 id = 0;
  VGLayer *l = HitAtPopup(id);
  if (l && Edits->RemoveVertex(l, id, PopupGISCoord) && Map->CurObj)
    Map->CurObj->Clear(1);
}

void TfrmMap::miDividePipeClick() { NetworkEdits->DividePipe(PopupGISCoord); }

// Refusals show their own message box.
void TfrmMap::ConnectIntoItemClick() { NetworkEdits->ConnectPipes(PopupGISCoord); }

void TfrmMap::miSelectTopologyClick() { NetworkEdits->SelectTopology(); }

VGLayer *TfrmMap::HitAtPopup(qint64 &ID) { return dynamic_cast<VGLayer *>(HitAt(PopupScreenPos, ID)); }

void TfrmMap::CoordListItemClick() {
  qint64 id = 0;
  VGLayer *l = HitAtPopup(id);
  // Both a miss and an object without geometry end up as a null g, and no window opens.
  const std::unique_ptr<TGeometry> g = l ? l->GetGeom(id, true) : nullptr;
  if (!g)
    return;
  const TCoordList list = Edits->CoordList(*g);
  TStringList x, y, prevX, prevY, params;
  for (const QString &v : list.X)
    x.Add(v);
  for (const QString &v : list.Y)
    y.Add(v);
  // The previous values get lists of their own, filled before the editor can change x and y.
  prevX = x;
  prevY = y;
  params.Add(QStringLiteral("Status=") + list.Status);
  // The columns point to the local lists above, so those lists must live until EditTableColumns
  // returns.
  TEditSemForm::TColumn cx, cy;
  cx.Data = &x;
  cx.PrevData = &prevX;
  cx.Caption = QStringLiteral("X");
  cy.Data = &y;
  cy.PrevData = &prevY;
  cy.Caption = QStringLiteral("Y");
  // Goes through pointers so that cx and cy themselves are changed; a loop over {cx, cy} would set
  // the fields on copies.
  for (TEditSemForm::TColumn *c : {&cx, &cy}) {
    c->DataType = QStringLiteral("F");
    c->Required = true;
  }
  // What the user changes in the list is not written back.
  EditTableColumns({cx, cy}, &params, nullptr);
}
