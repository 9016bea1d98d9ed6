/*
 * Copies one column of the junction and storage tables into another, or blanks it, after the user
 * agrees. Both entry points walk the same layers in the same order, check the columns themselves
 * and leave the row-by-row writing to PutColumn.
 */
#include "calc/SewageStartDepths.h"

#include "calc/HeatCalcPrivate.h"
#include "core/Prompt.h"
#include "map/MapModel.h"

using namespace HeatPrivate;

namespace {

// The junctions, then the storages.
const char *const DepthLayers[] = {"Junction", "Tank"};

// A null Src writes an empty text into every row; otherwise the row's own Src cell is copied. The
// column number is not tested here, so callers check the column with HasCol first.
void PutColumn(VGLayer *L, const char *Dst, const char *Src) {
  TMemTable &sem = *L->Sem();
  const int col = sem.ColID(QLatin1String(Dst));
  for (int r = 0; r < sem.Count(); ++r) {
    const qint64 id = sem.GetKey(r);
    sem.Put(col, id, Src ? Cell(L, Src, id) : QString(), -1);
  }
}

} // namespace

QString FillInitialDepths(TAlphaRender &Render) {
  if (Prompt().Ask(QStringLiteral("Заполнить начальные условия по выбранному моменту?"), TButtons::OkCancel) != TAnswer::Ok)
    return QString();
  for (const char *name : DepthLayers) {
    const QString full = Full("Model", name);
    VGLayer *l = Render.GetLayer(full);
    if (!l)
      return QStringLiteral("Слой не найден: ") + full;
    if (!HasCol(l, "ResDepth") || !HasCol(l, "InitDepth"))
      return QStringLiteral("Не найдены требуемые поля слоя: ") + l->Caption;
    // The depth as the table's reader formats it, with its default decimals.
    PutColumn(l, "InitDepth", "ResDepth");
  }
  return QString();
}

QString ClearInitialDepths(TAlphaRender &Render) {
  if (Prompt().Ask(QStringLiteral("Удалить начальные заполнения?"), TButtons::OkCancel) != TAnswer::Ok)
    return QString();
  for (const char *name : DepthLayers) {
    VGLayer *l = Render.GetLayer(Full("Model", name));
    // The loop ends instead of skipping ahead: without a junction layer the storages keep their
    // depths too.
    if (!l || !HasCol(l, "InitDepth"))
      break;
    PutColumn(l, "InitDepth", nullptr);
  }
  return QString();
}
