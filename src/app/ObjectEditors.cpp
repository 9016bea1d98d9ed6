/*
 * Implements editing actions that are handed to a method table as callbacks. The column choosers
 * share one routine, which follows the current object's `Ref` to another layer, offers that
 * layer's columns and writes the answer into `Field`. The rule editor runs inside an undo step,
 * and a coordinate write moves a node's point. Dialog hooks must be set before publishing, because
 * they are tested at that moment.
 */
#include "app/ObjectEditors.h"

#include "app/PublishedMethods.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"

#include <cmath>

bool TObjectEditors::ChooseFields(VGLayer *L, bool OnlyOne) {
  if (!L || !SelectFields)
    return false;
  TMemTable *t = L->Sem();
  const qint64 id = L->CurrentID;
  const int colRef = t->ColID(QStringLiteral("Ref")), colField = t->ColID(QStringLiteral("Field"));
  if (colRef == 0 || colField == 0 || t->IndexOf(id) < 0)
    return false;
  VGLayer *target = nullptr;
  qint64 targetID = 0;
  if (!FMap.Render.DecodeObj(t->Get(colRef, id, -1), target, targetID))
    return false;
  // The present `Field` text goes along so that the chooser knows the current choice.
  QStringList params = {QStringLiteral("Selected=") + t->Get(colField, id, -1)};
  if (OnlyOne)
    params << QStringLiteral("OnlyOne");
  const QStringList chosen = SelectFields(*target->Sem(), params);
  QString value;
  if (OnlyOne)
    value = chosen.isEmpty() ? QString() : chosen.first();
  else
    for (const QString &line : chosen)
      value += line + QStringLiteral("\r\n");
  t->Put(colField, id, value, 0);
  return true;
}

bool TObjectEditors::ChooseObjField(VGLayer *L) { return ChooseFields(L, true); }

bool TObjectEditors::EditLabelMethod(VGLayer *L) { return ChooseFields(L, false); }

bool TObjectEditors::EditRuleMethod(VGLayer *) {
  // Checked before the undo step opens, so this error leaves no step behind.
  if (!FMap.Render.GetLayer(QStringLiteral("Settings") + QChar(0x08) + QStringLiteral("RuleTemplate")))
    throw ERvError(QStringLiteral("Не найден слой шаблонов правил"));
  const TUndoTransaction step(QStringLiteral("Изменение правила"));
  if (EditRules)
    EditRules(FMap.Render);
  return true;
}

void TObjectEditors::SetCoord(TMemTable *Sem, const QString &ColName, qint64 ID, const QString &Val) {
  const bool x = ColName == QLatin1String("X");
  if (!Sem || (!x && ColName != QLatin1String("Y")))
    return;
  const TAlphaRender &r = FMap.Render;
  double ofs = StrToFloatDefault(x ? r.GlobalOfsX : r.GlobalOfsY, 0);
  if (!std::isfinite(ofs))
    ofs = 0;
  VGLayer *layer = nullptr;
  // The table alone identifies the node layer; a table belonging to none of the three is ignored.
  for (VGLayer *l : {FMap.JuncLayer, FMap.TankLayer, FMap.ResrLayer})
    if (l && l->Sem() == Sem)
      layer = l;
  if (!layer)
    return;
  if (FMap.CurObj)
    FMap.CurObj->Clear(1);
  const std::unique_ptr<TGeometry> g = Sem->IndexOf(ID) >= 0 ? layer->GetGeom(ID, true) : nullptr;
  if (!g || g->PointCnt() == 0)
    return;
  // Starting from the stored point keeps the other coordinate: with an X offset of 1000, writing
  // "25.5" to X gives 1025.5 and leaves Y alone.
  TFPoint p = g->GetPoint(0);
  if (!std::isfinite(p.X) || !std::isfinite(p.Y))
    return;
  (x ? p.X : p.Y) = StrToFloat(Val) + ofs;
  g->SetPoint(0, p);
  layer->SetGeom(ID, *g);
}

void TObjectEditors::Publish(TPublishedMethods &Methods) {
  // The callbacks capture this object, so it must outlive their use through Methods.
  Methods.SetCoord = [this](TMemTable *Sem, const QString &ColName, qint64 ID, const QString &Val) {
    SetCoord(Sem, ColName, ID, Val);
  };
  if (SelectFields) {
    Methods.ChooseObjField = [this](VGLayer *L) { return ChooseObjField(L); };
    Methods.EditLabelMethod = [this](VGLayer *L) { return EditLabelMethod(L); };
  }
  if (EditRules)
    Methods.EditRuleMethod = [this](VGLayer *L) { return EditRuleMethod(L); };
}
