#pragma once
// TObjectEditors: the editors that model data name by method name. Label,
// device and calibration layers edit the column list of the object they
// describe (ChooseObjField, EditLabelMethod), the rules layer opens the rule
// editor (EditRuleMethod), and the node layers write their coordinates back
// into the geometry (SetCoord, a column's write method). The dialogs come in
// as hooks; an editor whose dialog is not given stays unpublished.
// User-interface thread only.

#include <QString>
#include <QStringList>

#include <functional>

class TAlphaRender;
class TMapContext;
class TMemTable;
class VGLayer;
struct TPublishedMethods;

class TObjectEditors {
public:
  // The map view's context; not owned, outlives this object.
  explicit TObjectEditors(TMapContext &Map) : FMap(Map) {}

  // The column chooser over a table with its parameter lines; the chosen
  // "name=caption" lines, none when nothing was chosen or it was cancelled.
  std::function<QStringList(TMemTable &Table, const QStringList &Params)> SelectFields;
  // The rule editor over the model, with the window's map picker.
  std::function<void(TAlphaRender &Render)> EditRules;

  // `Field` of the current object := one column of the object its `Ref` names.
  bool ChooseObjField(VGLayer *L);
  // `Field` := the chosen columns, each line ended by a line break.
  bool EditLabelMethod(VGLayer *L);
  // The rule editor inside the undo step "Изменение правила".
  bool EditRuleMethod(VGLayer *L);
  // The write method of the X and Y columns of junctions, tanks and
  // reservoirs: the point moves to Val plus the model's global offset.
  void SetCoord(TMemTable *Sem, const QString &ColName, qint64 ID, const QString &Val);

  // Fills SetCoord and the editors whose dialogs are given.
  void Publish(TPublishedMethods &Methods);

private:
  // The chooser's answer for the current object of L; false when its `Ref`
  // names no layer (nothing is written then).
  bool ChooseFields(VGLayer *L, bool OnlyOne);

  TMapContext &FMap;
};
