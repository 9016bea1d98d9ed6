/*
 * Mirrors the model's layer groups, layers and objects into tree nodes and answers the grid's
 * questions and mouse events about them. SyncToRender stores a layer handle or an object id in the
 * data words, and the other methods turn a row back into its layer and object through LayerOf and
 * ObjectID. Clicks store the current layer and object in the model, which DblClick later reads.
 * After layers or selections change, the rows are out of date until the next SyncToRender.
 */
#include "app/LayerTree.h"

#include "core/Object.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <algorithm>

namespace {

qint64 HandleOf(const VGLayerBase *L) { return L ? qint64(L->Handle()) : 0; }

// The name column: "Name", else column 1 of a table with columns; 0 for none.
int NameColumn(TMemTable *T) {
  for (int c = 1; c <= T->ColCnt(false); ++c)
    if (T->ColName(c).compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
      return c;
  return T->ColCnt(false) > 0 ? 1 : 0;
}

// Tells a real "Name" column from the column 1 that NameColumn falls back to, for callers that
// must not show an arbitrary column as a name.
bool HasNameColumn(TMemTable *T) {
  for (int c = 1; c <= T->ColCnt(false); ++c)
    if (T->ColName(c).compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Lowers one colour channel by the gap between BG and Dec once per level: base 255, BG 255, Dec
// 240 at level 2 gives 225. The clamp keeps deep levels within what QColor accepts.
int Channel(int Base, int BG, int Dec, int Level) { return std::clamp(Base - (BG - Dec) * Level, 0, 255); }

} // namespace

bool LayerGrouped(const VGLayer *L) { return L && L->Sem()->GroupCount(-1) > 0; }

TLayerTree::TLayerTree() = default;

void TLayerTree::SyncToRender(TAlphaRender *Render) {
  FRender = Render;
  if (!Render) {
    Root().SetCount(0);
    return;
  }
  // Only the count is cut, so the hidden groups are taken to be the last ones in the model's
  // order.
  const int g = std::max(0, Render->GroupCount(-1) - Render->HiddenGroups());
  Root().SetCount(g);
  for (int i = 0; i < g; ++i) {
    const int n = Render->GroupCount(i);
    // An empty group is hidden rather than skipped, so that a row's position stays equal to the
    // model's group index, which NodeText passes to GroupCaption.
    if (n == 0) {
      Root().RemoveSubTree(i);
      Root().SetVisible(i, false);
      continue;
    }
    TSubTree *group = Root().CreateSubTree(i);
    Root().SetVisible(i, true);
    group->CheckBox = true;
    group->SetCount(n);
    for (int j = 0; j < n; ++j) {
      VGLayerBase *lb = Render->GetHierarhyLayer(i, j);
      auto *l = dynamic_cast<VGLayer *>(lb);
      if (l && LayerGrouped(l)) {
        TMemTable *t = l->Sem();
        TSubTree *groups = group->CreateSubTree(j);
        const int gc = t->GroupCount(-1);
        groups->SetCount(gc);
        for (int k = 0; k < gc; ++k)
          groups->CreateSubTree(k)->SetCount(t->GroupCount(k));
      } else if (l) {
        TMemTable *t = l->Sem();
        const int rows = t->Count();
        if (rows < 1) {
          group->RemoveSubTree(j);
        } else {
          TSubTree *objs = group->CreateSubTree(j);
          objs->SetCount(rows);
          int sel = 0;
          // Two write positions split the list: selected ids fill from 0, the others from the
          // selected count on. With 5 rows and 2 selected, the selected ones take 0 and 1, the
          // rest 2 to 4, each part in table order. The check against rows keeps a write from
          // running past the end.
          int other = t->SelCount();
          for (int k = 0; k < rows; ++k) {
            objs->RemoveSubTree(k);
            const qint64 id = t->GetKey(k);
            if (t->IsMask(id, TTag::kMaskSelected))
              objs->SetData(sel++, id);
            else if (other < rows)
              objs->SetData(other++, id);
          }
        }
      } else {
        group->RemoveSubTree(j);
      }
      group->SetData(j, HandleOf(lb));
      group->SetChecked(j, lb->Visible);
    }
  }
}

VGLayerBase *TLayerTree::LayerOf(const TRow &Row) const {
  if (!Row.Valid())
    return nullptr;
  // A row's node holds its siblings, so at level 2 the layer's handle is in the parent node, at
  // the position this node hangs from. Level 3 has the table group in between and climbs one step
  // more.
  switch (Level(Row)) {
  case 1:
    return ObjectByHandleAs<VGLayerBase>(quint64(Row.Node->GetData(Row.Pos)));
  case 2:
    return ObjectByHandleAs<VGLayerBase>(quint64(Row.Node->Parent()->GetData(Row.Node->ParentIndex())));
  case 3: {
    TSubTree *above = Row.Node->Parent();
    return ObjectByHandleAs<VGLayerBase>(quint64(above->Parent()->GetData(above->ParentIndex())));
  }
  default:
    return nullptr;
  }
}

VGLayerBase *TLayerTree::SelectedLayer(const TRow &Row) const {
  const int level = Level(Row);
  return level == 1 || level == 2 ? LayerOf(Row) : nullptr;
}

VGLayer *TLayerTree::SelectedVector(const TRow &Row) const { return dynamic_cast<VGLayer *>(SelectedLayer(Row)); }

std::vector<VGLayer *> TLayerTree::GroupVectors(const TRow &Row) const {
  std::vector<VGLayer *> layers;
  if (!Row.Valid() || Level(Row) != 0)
    return layers;
  if (const TSubTree *group = Row.Node->GeTSubTree(Row.Pos))
    for (int i = 0; i < group->Count(); ++i)
      if (auto *l = ObjectByHandleAs<VGLayer>(quint64(group->GetData(i))))
        layers.push_back(l);
  return layers;
}

// Level 2 ids come from the data word, but level 3 ids are worked out from group and position,
// because SyncToRender sets only counts there. Layer is overwritten even when the answer is false;
// ID is then left as it was.
bool TLayerTree::ObjectID(const TRow &Row, VGLayer *&Layer, qint64 &ID) const {
  Layer = dynamic_cast<VGLayer *>(LayerOf(Row));
  if (!Layer)
    return false;
  const int level = Level(Row);
  if (level == 2 && !LayerGrouped(Layer)) {
    ID = Row.Node->GetData(Row.Pos);
    return true;
  }
  if (level == 3 && LayerGrouped(Layer)) {
    ID = Layer->Sem()->GroupID(Row.Node->ParentIndex(), Row.Pos);
    return true;
  }
  return false;
}

QString TLayerTree::NodeText(const TRow &Row) const {
  if (!Row.Valid() || !FRender)
    return {};
  const int level = Level(Row);
  if (level == 0)
    return FRender->GroupCaption(Row.Pos);
  if (level == 1) {
    VGLayerBase *l = LayerOf(Row);
    return l ? l->Caption : QString();
  }
  auto *l = dynamic_cast<VGLayer *>(LayerOf(Row));
  if (!l)
    return {};
  TMemTable *t = l->Sem();
  if (level == 2 && LayerGrouped(l))
    return t->GroupName(Row.Pos);
  qint64 id = 0;
  if (!ObjectID(Row, l, id))
    return {};
  const int col = NameColumn(t);
  if (level == 3)
    return HasNameColumn(t) ? t->Get(col, id, -1) : QString::number(id);
  QString text = col > 0 ? t->Get(col, id, -1) : QString();
  // The column refers to another table, so the referred row's name is shown instead of the key:
  // "12" becomes the name of row 12 in that layer. If that row or its name column is absent, the
  // text is emptied and the object's own "ID" label below takes over.
  if (!text.isEmpty() && !t->PKTableName(col).isEmpty()) {
    // A stored key that is no whole number keeps its own text.
    bool ok = false;
    const qint64 ref = text.toLongLong(&ok);
    VGLayer *master = FRender->GetLayer(t->PKTableName(col));
    if (ok && master) {
      TMemTable *mt = master->Sem();
      const int mc = HasNameColumn(mt) ? NameColumn(mt) : 0;
      text = mc > 0 && mt->IndexOf(ref) >= 0 ? mt->Get(mc, ref, -1) : QString();
    }
  }
  if (text.isEmpty())
    text = QStringLiteral("ID") + QString::number(id);
  return text;
}

QColor TLayerTree::RowBrush(int Line, int NodeLevel) const {
  if (Line < 0)
    return BGColor;
  const QColor base = Line % 2 == 0 ? BGColor : DecEven;
  return QColor(Channel(base.red(), BGColor.red(), DecLevel.red(), NodeLevel),
                Channel(base.green(), BGColor.green(), DecLevel.green(), NodeLevel),
                Channel(base.blue(), BGColor.blue(), DecLevel.blue(), NodeLevel));
}

QColor TLayerTree::FontColor(const TRow &Row) const {
  if (Level(Row) != 2)
    return Qt::black;
  VGLayerBase *lb = LayerOf(Row);
  if (!lb)
    return Qt::black;
  if (!lb->Visible)
    return QColor(0xA0, 0xA0, 0xA0);
  auto *l = dynamic_cast<VGLayer *>(lb);
  if (l && !LayerGrouped(l)) {
    const qint64 id = Row.Node->GetData(Row.Pos);
    // The id dates from the last sync and its row may be gone from the table, so its presence is
    // tested before its mark.
    if (l->Sem()->IndexOf(id) >= 0 && l->Sem()->IsMask(id, TTag::kMaskSelected))
      return QColor(0xA0, 0, 0);
  }
  return Qt::black;
}

void TLayerTree::NodeChecked(const TRow &Row) {
  if (Level(Row) != 1)
    return;
  VGLayerBase *l = LayerOf(Row);
  if (!l)
    return;
  l->Visible = Row.Node->GetChecked(Row.Pos);
  l->NeedToRebuild = true;
  if (RepaintProject)
    RepaintProject();
}

// The guard object clears FixRow on every way out, including an exception from the handler.
void TLayerTree::ShowProp(VGLayer *Layer, qint64 ID) {
  FixRow = true;
  struct TReset {
    bool &Flag;
    ~TReset() { Flag = false; }
  } reset{FixRow};
  if (ShowPropHandler)
    ShowPropHandler(Layer, ID);
}

void TLayerTree::Click(const TRow &Row, bool Shift) {
  const int level = Level(Row);
  if (level != 2 && level != 3)
    return;
  auto *l = dynamic_cast<VGLayer *>(LayerOf(Row));
  if (!l)
    return;
  // Set before the object is looked up, so clicking a table group row also makes its layer
  // current, while CurrentID stays unchanged.
  if (FRender)
    FRender->CurrentLayer = l;
  qint64 id = 0;
  if (!ObjectID(Row, l, id))
    return; // a table group row
  l->CurrentID = id;
  const auto toggle = [&] {
    if (!Shift)
      return;
    TMemTable *t = l->Sem();
    if (t->IsMask(id, TTag::kMaskSelected))
      t->RemMask(id, TTag::kMaskSelected);
    else
      t->SetMask(id, TTag::kMaskSelected);
    l->NeedToRepaint = true;
  };
  // The order differs by level: at level 2 the property handler runs after the selection mark has
  // changed, at level 3 before it.
  if (level == 2) {
    toggle();
    ShowProp(l, id);
  } else {
    ShowProp(l, id);
    toggle();
  }
}

TLayerTree::TMenu TLayerTree::MouseUp(const TRow &Row, bool RightButton) {
  if (!Row.Valid())
    return TMenu::Main;
  const bool layerRow = Level(Row) == 1;
  if (RightButton)
    return layerRow ? TMenu::Layer : TMenu::Main;
  if (layerRow && FRender)
    FRender->CurrentLayer = LayerOf(Row);
  return TMenu::Main;
}

// The row only decides whether to act; the object comes from the model's current layer and its
// CurrentID. Click must therefore have handled the same row first. True means the double-click is
// used up, even when nothing was centred.
bool TLayerTree::DblClick(const TRow &Row) {
  const int level = Level(Row);
  if (level < 2)
    return false;
  if (!PosBackground || !FRender)
    return true;
  auto *cur = dynamic_cast<VGLayer *>(FRender->CurrentLayer);
  if (!cur)
    return true;
  auto *l = dynamic_cast<VGLayer *>(LayerOf(Row));
  if (level == 2 && LayerGrouped(l))
    return true;
  FixRow = true;
  struct TReset {
    bool &Flag;
    ~TReset() { Flag = false; }
  } reset{FixRow};
  // The special editor is tried only when PosBackground answers false.
  if (!PosBackground(cur, cur->CurrentID) && SpecialEdit)
    SpecialEdit(cur);
  return true;
}

bool TLayerTree::SelectLayer(VGLayer *L, qint64 ID, TRow &LayerRow, TRow &ObjectRow) {
  LayerRow = {};
  ObjectRow = {};
  if (!L || LayerGrouped(L))
    return false;
  TSubTree *group = nullptr;
  const int pos = Root().Find(HandleOf(L), 1, group);
  if (pos < 0 || !group)
    return false;
  LayerRow = {group, pos};
  TSubTree *objs = group->GeTSubTree(pos);
  // Objects are searched only in an expanded list; otherwise ObjectRow stays empty and the result
  // is still true.
  if (objs && objs->Expanded) {
    for (int k = 0; k < objs->Count(); ++k)
      if (objs->GetData(k) == ID) {
        ObjectRow = {objs, k};
        break;
      }
  }
  // Climbs from the layer's group and stops at the root, which has no parent. The layer's own
  // object list is not expanded.
  for (TSubTree *n = group; n && n->Parent(); n = n->Parent())
    n->Expanded = true;
  return true;
}
