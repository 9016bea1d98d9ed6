/*
 * Fills five name-to-function tables, for getters, putters, drawing, erasing and editors, from one
 * struct of functions. The first four belong to TMemTable and TAlphaRender, while the editor table
 * is a static created on the first call of EditorMethods.
 */
#include "app/PublishedMethods.h"

TMethodTable<TEditorMethod> &EditorMethods() {
  static TMethodTable<TEditorMethod> table;
  return table;
}

namespace {

// An empty function is skipped, so its name gets no entry instead of one that would throw
// std::bad_function_call when invoked.
template <class F> void Bind(TMethodTable<F> &Table, const char *Name, const F &Fn) {
  if (Fn)
    Table.Register(QLatin1String(Name), Fn);
}

} // namespace

// The member's spelling becomes the registered name, so renaming a member also changes the name a
// project must use.
#define RV_BIND(table, field) Bind(table, #field, Methods.field)

void InstallPublishedMethods(const TPublishedMethods &Methods) {
  auto &get = TMemTable::Getters();
  auto &put = TMemTable::Putters();
  auto &draw = TAlphaRender::DrawMethods();
  auto &erase = TAlphaRender::EraseMethods();
  auto &edit = EditorMethods();
  get.Clear();
  put.Clear();
  draw.Clear();
  erase.Clear();
  edit.Clear();
  RV_BIND(get, GetWJuncCalcData);
  RV_BIND(get, GetWPipeCalcData);
  RV_BIND(get, GetHJuncCalcData);
  RV_BIND(get, GetHPipeCalcData);
  RV_BIND(get, GetSJuncCalcData);
  RV_BIND(get, GetSPipeCalcData);
  RV_BIND(get, GetWJuncName);
  RV_BIND(get, GetWPipeName);
  RV_BIND(get, GetLabelData);
  RV_BIND(get, GetCalcValue);
  RV_BIND(get, GetDeviceData);
  RV_BIND(get, GetCalibrMsg);
  RV_BIND(get, GetCalibrValue);
  RV_BIND(get, GetDeviceValue);
  RV_BIND(put, SetDev);
  RV_BIND(put, SetCoord);
  RV_BIND(erase, ReinitDevs);
  RV_BIND(draw, CustomDrawGrid);
  RV_BIND(edit, ChooseObjField);
  RV_BIND(edit, EditLabelMethod);
  RV_BIND(edit, EditRuleMethod);
  RV_BIND(edit, EditTankVol);
}

#undef RV_BIND
