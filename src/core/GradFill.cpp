/*
 * Turns a colour scale into rows of text and back, and works out stop values for a scale from
 * table data. The data path runs through ReadColumnValues, which collects a column's numbers as
 * the keys of a list and sorts them, and then FillStops, which picks the lower bounds of the
 * classes from that order. FillStops relies on the sorting and does not check it.
 */
#include "core/GradFill.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/FloatList.h"
#include "core/AttributeTable.h"

#include <cmath>

QList<TGradRow> GradientRows(const TGradient &Gradient) {
  QList<TGradRow> Rows;
  for (int i = 0; i < Gradient.TableSize(); ++i) {
    double V = 0;
    TBGR24 C;
    Gradient.GetTable(i, V, C);
    Rows.append({FloatToFixed(V, 2), QStringLiteral("$") + IntToHex(C.AsInteger(), 6)});
  }
  return Rows;
}

void GradientFromRows(TGradient &Gradient, const QList<TGradRow> &Rows, const QString &Discrete) {
  Gradient.Clear();
  for (const TGradRow &R : Rows) {
    double V = 0;
    qint32 C = 0;
    if (TryStrToFloat(R.Value, V) && TryStrToInt(R.Color.trimmed(), C))
      Gradient.Add(V, TBGR24::Create(C));
  }
  double D = 0;
  Gradient.SetDiscrete(TryStrToFloat(Discrete, D) ? D : 0);
}

QList<TGradRow> PresetRows(const QString &Preset) {
  QList<TGradRow> Rows;
  if (Preset == QStringLiteral("Радуга")) {
    const char *const Colors[] = {"$FF0080", "$FF0000", "$FFFF00", "$00FF00", "$00FFFF", "$0080FF", "$0000FF"};
    for (int i = 0; i < 7; ++i)
      Rows.append({QString::number(i), QString::fromLatin1(Colors[i])});
  } else if (Preset == QStringLiteral("Отслеживание 9 точек")) {
    const char *const Colors[] = {"$004080", "$0080FF", "$00FF00", "$8000FF", "$FF8000",
                                  "$000080", "$FF0000", "$FFFF00", "$00FFFF"};
    // Each k gives two rows, white at k.00 and its own colour at k.99.
    for (int k = 1; k <= 9; ++k) {
      Rows.append({QStringLiteral("%1.00").arg(k), QStringLiteral("$FFFFFF")});
      Rows.append({QStringLiteral("%1.99").arg(k), QString::fromLatin1(Colors[k - 1])});
    }
  }
  return Rows;
}

void ReadColumnValues(TMemTable &Sem, int Col, bool AbsValues, TFloatList &Values) {
  Values.Clear();
  for (int Pos = 0; Pos < Sem.Count(); ++Pos) {
    const qint64 ID = Sem.GetKey(Pos);
    const QString S = Sem.Get(Col, ID, -1);
    if (S.isEmpty())
      continue;
    double V = 0;
    if (!TryStrToFloat(S, V))
      throw ERvError(QStringLiteral("Значение \"%1\" столбца \"%2\" у объекта %3 не является числом")
                         .arg(S, Sem.ColCapt(Col))
                         .arg(ID));
    Values.Add(AbsValues ? std::fabs(V) : V, 0);
  }
  // Puts the keys in order without changing the list's Sorted flag.
  Values.Sort();
}

QStringList FillStops(const TFloatList &Values, int RowCount, bool EqualStep) {
  const int Cnt = Values.Count();
  if (Cnt < 2)
    throw ERvError(QStringLiteral("Слишком мало строк для заполнения"));
  if (Cnt <= RowCount)
    throw ERvError(QStringLiteral("Список значений слишком мал"));
  QStringList Stops;
  if (EqualStep) {
    const double Lo = Values.GetKey(0);
    // The largest value closes the last class and is not a stop: values from 10 to 50 in 4 classes
    // give D = 10 and stops 10, 20, 30, 40.
    const double D = (Values.GetKey(Cnt - 1) - Lo) / RowCount;
    if (D == 0)
      throw ERvError(QStringLiteral("Диапазон значений равен нулю"));
    for (int k = 1; k <= RowCount; ++k)
      Stops.append(FloatToStr(Lo + (k - 1) * D));
  } else {
    // With 9 values and 4 classes the positions are 0, 2, 4, 6. The product is taken in 64 bits
    // because it can exceed an int for long lists.
    for (int k = 1; k <= RowCount; ++k)
      Stops.append(FloatToStr(Values.GetKey(int((qint64(Cnt - 1) * (k - 1)) / RowCount))));
  }
  return Stops;
}
