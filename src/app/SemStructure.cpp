#include "app/SemStructure.h"

#include "app/SemViewCore.h"
#include "core/Numbers.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"


namespace SemStructure {

namespace {
// A column a command adds is part of its undo step and of the journal, so
// that Undo takes it away and a replay finds it before the values written
// into it; an existing column of the same name is reused.
int ColumnFor(TMemTable &T, const QString &Definition) { return T.AddColRecorded(Definition); }

void AddExtreme(TSemViewCore &V, bool Max) {
  const QString caption = Max ? QStringLiteral("Максимум в столбце") : QStringLiteral("Минимум в столбце");
  V.Run([&] {
    const int src = V.TableCol(V.CurCol);
    if (src == 0)
      return;
    TMemTable &t = *V.Table();
    {
      TUndoTransaction tr(caption);
      const int dst = ColumnFor(t, Max ? QStringLiteral("Maximum=Максимум\rType=F") : QStringLiteral("Minimum=Минимум\rType=F"));
      // Both derived columns are shown at once, so the user sees what was made.
      t.SetWidth(dst, TSemViewCore::DefColWidth);
      for (int i = 0; i < t.Count(); ++i) {
        const qint64 id = t.GetKey(i);
        const QString v = t.Get(src, id, -1);
        t.Put(dst, id, Max ? MaxNumberInText(v) : MinNumberInText(v), 0);
      }
    }
    V.ReInit();
  });
}
} // namespace

void AddEmptyColumn(TSemViewCore &V) {
  V.Run([&] {
    QString name, caption;
    if (!V.Hooks.AskNewColumn || !V.Hooks.AskNewColumn(name, caption))
      return;
    ColumnFor(*V.Table(), name + QLatin1Char('=') + caption);
    V.ReInit();
  });
}

void AddMaximum(TSemViewCore &V) { AddExtreme(V, true); }
void AddMinimum(TSemViewCore &V) { AddExtreme(V, false); }

void AddCoordinates(TSemViewCore &V) {
  V.Run([&] {
    TMemTable &t = *V.Table();
    // One step for both columns and every value: one Undo takes the command back.
    TUndoTransaction tr(QStringLiteral("Добавить колонку координат"));
    const int cx = ColumnFor(t, QStringLiteral("XCoord=X-Координата"));
    const int cy = ColumnFor(t, QStringLiteral("YCoord=Y-Координата"));
    for (int r = 1; r <= int(V.Index().size()); ++r) {
      const qint64 id = V.RowID(r);
      std::unique_ptr<TGeometry> g = V.Layer()->GetGeom(id, true);
      QString x, y;
      if (g && g->PointCnt() == 1) {
        const TFPoint p = g->GetPoint(0);
        x = FloatToFixed(p.X, 8);
        y = FloatToFixed(p.Y, 8);
      } else if (g && g->PointCnt() > 1) {
        TFPoint s{}, f{};
        g->GetMaxPart(s, f);
        // A shape whose every segment has no length has no middle to give.
        if (s.X != f.X || s.Y != f.Y) {
          x = FloatToFixed((s.X + f.X) / 2, 8);
          y = FloatToFixed((s.Y + f.Y) / 2, 8);
        }
      }
      t.Put(cx, id, x, 0);
      t.Put(cy, id, y, 0);
    }
    V.ReInit();
  });
}

void ChangeType(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    TMemTable &t = *V.Table();
    QString type;
    if (!V.Hooks.AskType || !V.Hooks.AskType(QStringLiteral("Изменение типа ") + t.ColCapt(col), type) ||
        type.isEmpty())
      return;
    const int pos = t.SetType(col, type);
    if (pos >= 0 && pos < t.Count() && V.Hooks.ErrorBox)
      V.Hooks.ErrorBox(QStringLiteral("Ошибка изменения типа, мешает значение: ") + t.Get(col, t.GetKey(pos), -1));
  });
}

void CleanNumbers(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    TMemTable &t = *V.Table();
    {
      TUndoTransaction tr(QStringLiteral("Исправление чисел в столбце"));
      for (int i = t.Count() - 1; i >= 0; --i) {
        const qint64 id = t.GetKey(i);
        QString v = t.Get(col, id, -1);
        v.remove(QChar(0x00A0));
        t.Put(col, id, MaxNumberInText(v), 0);
      }
    }
    V.ReInit();
  });
}

void DeleteColumn(TSemViewCore &V) {
  V.Run([&] {
    const int col = V.TableCol(V.CurCol);
    if (col == 0)
      return;
    const QString ask = QStringLiteral("Удалить колонку ") + V.Table()->ColCapt(col) + QLatin1Char('?');
    if (!V.Hooks.Confirm || !V.Hooks.Confirm(ask))
      return;
    V.Table()->DelCol(col);
    V.ReInit();
  });
}

} // namespace SemStructure
