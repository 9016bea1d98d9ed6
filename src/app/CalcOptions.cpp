/*
 * Reads and flips model options stored as text cells in the first row of the option table. Reading
 * and toggling share one lookup of that row, so a null model, a missing layer or an empty table
 * gives an empty text, "off" or false instead of an error. The last function only formats a status
 * text.
 */
#include "app/CalcOptions.h"

#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

namespace {
// The option table and its first row; null without one.
TMemTable *OptionRow(TAlphaRender *Render, qint64 &Row) {
  VGLayer *l = Render ? Render->GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("Option")) : nullptr;
  if (!l || l->Sem()->Count() == 0)
    return nullptr;
  Row = l->Sem()->GetKey(0);
  return l->Sem();
}
} // namespace

bool CalcOptionOn(TAlphaRender *Render, const QString &Option) {
  return CalcOptionText(Render, Option) == QLatin1String("1");
}

QString CalcOptionText(TAlphaRender *Render, const QString &Option) {
  qint64 row = 0;
  TMemTable *s = OptionRow(Render, row);
  const int c = s ? s->ColID(Option) : 0;
  return c > 0 ? s->Get(c, row, -1) : QString();
}

bool ToggleCalcOption(TAlphaRender *Render, const TCalcToggle &Toggle) {
  qint64 row = 0;
  TMemTable *s = OptionRow(Render, row);
  const QString option = QString::fromUtf8(Toggle.Option);
  if (!s)
    return false;
  // Read before the column is added: a missing column reads as empty, hence off, so the first
  // toggle writes "1".
  const bool on = CalcOptionOn(Render, option);
  TUndoTransaction step(QString::fromUtf8(Toggle.Undo));
  const int c = s->AddColRecorded(option);
  s->Put(c, row, on ? QStringLiteral("0") : QStringLiteral("1"), 0);
  return true;
}

QString DataStatusText(const QString &Status, int Seconds) {
  return Status.isEmpty() ? QString() : Status + QStringLiteral(" (") + QString::number(Seconds) + QStringLiteral(" сек.)");
}
