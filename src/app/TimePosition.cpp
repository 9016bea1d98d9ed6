#include "app/TimePosition.h"

#include "app/CalcMoments.h"
#include "app/MainContext.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

TTimePosition::TTimePosition(TMainContext &Ctx) : FCtx(Ctx) {}

std::optional<QString> TTimePosition::Change(TAlphaRender *Render, const TTimeBarChange &C) {
  VGLayer *option = Render ? Render->GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Option")) : nullptr;
  // Without an option row the day is not kept, but the time still shows: a
  // text left from the model before would be wrong.
  TMemTable *sem = option ? option->Sem() : nullptr;
  if (C.ByUser && sem && sem->Count() > 0) {
    const qint64 row = sem->GetKey(0);
    const QString day = QString::number(C.CalendarDay);
    int col = sem->ColID(QStringLiteral("Calendar"));
    if (col <= 0)
      col = sem->AddCol(QStringLiteral("Calendar"));
    // Moving along the results on one day leaves the model as it was.
    if (sem->Get(col, row, -1) != day)
      sem->Put(col, row, day, 0);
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
