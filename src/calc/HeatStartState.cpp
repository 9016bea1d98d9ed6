/*
 * Copies computed columns of the model's layers into their start columns, or empties those start
 * columns, once the user confirms. Both entry points treat shunts, thermostats and junctions
 * first, as optional layers, and then hand the column work for pipes, pumps and valves to one
 * shared walk whose error text becomes their result. Source and target lie in the same layer, so
 * values move within a row, matched by its id.
 */
#include "calc/HeatStartState.h"

#include "calc/HeatCalcPrivate.h"
#include "core/Prompt.h"
#include "map/MapModel.h"

#include <functional>

using namespace HeatPrivate;

namespace {

const QString NoLayer = QStringLiteral("Не найден требуемый слой");
const QString NoColumn = QStringLiteral("Не найден требуемый столбец данных в слое");

// Writes Value(row id) into column Dst of every row.
void PutEach(VGLayer *L, const char *Dst, const std::function<QString(qint64)> &Value) {
  TMemTable &sem = *L->Sem();
  const int col = sem.ColID(QLatin1String(Dst));
  for (int r = 0; r < sem.Count(); ++r) {
    const qint64 id = sem.GetKey(r);
    sem.Put(col, id, Value(id), -1);
  }
}

void CopyColumn(VGLayer *L, const char *Src, const char *Dst) {
  PutEach(L, Dst, [&](qint64 ID) { return Cell(L, Src, ID); });
}

void EraseColumn(VGLayer *L, const char *Dst) {
  // Rows stay in the table; just the one cell in each gets a null string.
  PutEach(L, Dst, [](qint64) { return QString(); });
}

// Pipes, pumps and valves in this order; Apply runs on each checked layer.
QString EachLineLayer(TAlphaRender &Render, const std::function<void(VGLayer *)> &Apply) {
  for (const char *name : {"Pipe", "Pump", "Valve"}) {
    VGLayer *l = Render.GetLayer(Full("Model", name));
    if (!l)
      return NoLayer;
    // All four columns are checked before Apply, so a layer is either processed or left untouched.
    // If Pump lacks RStartTemp, Pipe is already written, while Pump and Valve stay as they were.
    for (const char *col : {"ResTemp", "RResTemp", "StartTemp", "RStartTemp"})
      if (!HasCol(l, col))
        return NoColumn;
    Apply(l);
  }
  return QString();
}

} // namespace

QString FillStartTemperatures(TAlphaRender &Render) {
  if (Prompt().Ask(QStringLiteral("Заполнить начальную температуру?"), TButtons::OkCancel) != TAnswer::Ok)
    return QString();
  if (VGLayer *l = Render.GetLayer(Full("Model", "Shunt")); l && HasCol(l, "StartSet"))
    CopyColumn(l, "ResInflow", "StartSet");
  if (VGLayer *l = Render.GetLayer(Full("Model", "Thermostat")); l && HasCol(l, "ResSett") && HasCol(l, "Setting"))
    CopyColumn(l, "ResSett", "Setting");
  if (VGLayer *l = Render.GetLayer(Full("Model", "Junction")); l && HasCol(l, "ResSett") && HasCol(l, "StartSet"))
    CopyColumn(l, "ResSett", "StartSet");
  // An error from here comes after the optional layers were written.
  return EachLineLayer(Render, [](VGLayer *L) {
    CopyColumn(L, "ResTemp", "StartTemp");
    CopyColumn(L, "RResTemp", "RStartTemp");
  });
}

QString EraseStartTemperatures(TAlphaRender &Render) {
  if (Prompt().Ask(QStringLiteral("Удалить начальную температуру?"), TButtons::OkCancel) != TAnswer::Ok)
    return QString();
  // A missing layer or column is skipped, as the fill skips it.
  if (VGLayer *l = Render.GetLayer(Full("Model", "Shunt")); l && HasCol(l, "StartSet"))
    EraseColumn(l, "StartSet");
  // Setting is emptied whatever put the value there; the value from before a fill does not come
  // back.
  if (VGLayer *l = Render.GetLayer(Full("Model", "Thermostat")); l && HasCol(l, "Setting"))
    EraseColumn(l, "Setting");
  if (VGLayer *l = Render.GetLayer(Full("Model", "Junction")); l && HasCol(l, "StartSet"))
    EraseColumn(l, "StartSet");
  return EachLineLayer(Render, [](VGLayer *L) {
    EraseColumn(L, "StartTemp");
    EraseColumn(L, "RStartTemp");
  });
}
