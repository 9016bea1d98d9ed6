#include "app/TimePosition.h"

#include "app/CalcMoments.h"
#include "app/MainContext.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QScopeGuard>

namespace {
// The chosen day is kept with the model's options as a view state: written
// with neither undo entry nor journal line, and without marking the model
// changed, so that browsing the results is no edit and asks no "save?".
void KeepViewState(TMemTable &Sem, int Col, qint64 Row, const QString &Value) {
  const bool canUndo = Sem.CanUndo();
  TMemTable::TChangeEvent onChange = std::move(Sem.OnChange);
  Sem.OnChange = nullptr;
  Sem.SetCanUndo(false);
  const auto restore = qScopeGuard([&] {
    Sem.SetCanUndo(canUndo);
    Sem.OnChange = std::move(onChange);
  });
  Sem.Put(Col, Row, Value, 0);
}
} // namespace

TTimePosition::TTimePosition(TMainContext &Ctx) : FCtx(Ctx) {}

std::optional<QString> TTimePosition::Change(TAlphaRender *Render, const TTimeBarChange &C) {
  VGLayer *option = Render ? Render->GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Option")) : nullptr;
  // Without an option row the day is not kept, but the time still shows: a
  // text left from the model before would be wrong.
  TMemTable *sem = option ? option->Sem() : nullptr;
  if (C.ByUser && sem && sem->Count() > 0) {
    const qint64 row = sem->GetKey(0);
    const QString day = QString::number(C.CalendarDay);
    // A model whose options have no such column (a sewage model) does not
    // keep the day: a column added here would be an edit of the model.
    const int col = sem->ColID(QStringLiteral("Calendar"));
    if (col > 0 && sem->Get(col, row, -1) != day)
      KeepViewState(*sem, col, row, day);
  }
  if (!C.Enabled)
    return QStringLiteral("Расчет не произведен");
  if (C.Position == FSliderTag && C.CalendarDay == FCalendarTag)
    return std::nullopt;
  FCalendarTag = C.CalendarDay;
  FSliderTag = C.Position;
  FCtx.TimePosition = C.Position;
  return TimePositionText(FCtx.StartDay, FCtx.StartSec, C.Position, FCtx.ReportStep, DateFormat);
}
