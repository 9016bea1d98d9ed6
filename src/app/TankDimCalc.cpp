/*
 * Solves the cylinder formula V = pi * (d/2)^2 * h for whichever size is left open, working on the
 * texts of the input fields, and lets a tank's stored sizes be edited. TankTarget picks the field
 * to overwrite and TankResult computes its new text; both index Texts by the enum's value and read
 * through TankNumber, so unreadable text counts as missing. EditTankVol uses none of this
 * arithmetic: it passes the stored texts through the dialog.
 */
#include "app/TankDimCalc.h"

#include "core/Numbers.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

} // namespace

std::optional<double> TankNumber(const QString &Text) {
  double v = 0;
  if (!TryStrToFloat(QString(Text).replace(QLatin1Char(','), QLatin1Char('.')), v))
    return std::nullopt;
  return v;
}

TTankField TankTarget(TTankField Entered, const std::array<QString, 3> &Texts) {
  std::optional<TTankField> dest;
  // A later match replaces an earlier one: with Diam entered and the other two blank, Vol wins
  // over MaxLev.
  for (TTankField f : {TTankField::Diam, TTankField::MaxLev, TTankField::Vol})
    if (f != Entered && !TankNumber(Texts[size_t(f)]))
      dest = f;
  if (dest)
    return *dest;
  return Entered == TTankField::Vol ? TTankField::Diam : TTankField::Vol;
}

std::optional<QString> TankResult(TTankField Dest, const std::array<QString, 3> &Texts) {
  const std::optional<double> d = TankNumber(Texts[0]);
  const std::optional<double> h = TankNumber(Texts[1]);
  const std::optional<double> v = TankNumber(Texts[2]);
  std::optional<double> r;
  switch (Dest) {
  case TTankField::Diam:
    if (h && v && *h > 0)
      r = 2 * std::sqrt(*v / kPi / *h);
    break;
  case TTankField::MaxLev:
    if (d && v && *d / 2 > 0)
      r = *v / kPi / (*d / 2) / (*d / 2);
    break;
  case TTankField::Vol:
    // Diameter 2 and height 3 give 1 * 1 * pi * 3, shown as 9.42.
    if (d && h)
      r = (*d / 2) * (*d / 2) * kPi * *h;
    break;
  }
  // A negative volume has no diameter (the root of a negative number), and
  // sizes far apart can leave the range of numbers: no size either way.
  if (!r || !std::isfinite(*r))
    return std::nullopt;
  return FloatToFixed(*r, 2);
}

bool EditTankVol(VGLayer *Layer, const TEditTankDim &Dialog) {
  if (!Layer || !Dialog)
    return false;
  TMemTable *sem = Layer->Sem();
  const int cd = sem->ColID(QStringLiteral("Diameter"));
  const int ch = sem->ColID(QStringLiteral("MaxLevel"));
  if (cd <= 0 || ch <= 0)
    return false;
  const qint64 id = Layer->CurrentID;
  QString diameter = sem->Get(cd, id, -1);
  QString height = sem->Get(ch, id, -1);
  Dialog(diameter, height);
  // Opened only after the dialog has returned, so the step holds just the two writes.
  const TUndoTransaction transaction(QStringLiteral("Размер резервуара"));
  sem->Put(cd, id, diameter, 0);
  sem->Put(ch, id, height, 0);
  return true;
}
