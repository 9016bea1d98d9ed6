// Steps every engine-text export shares.

#include "inp/ExportSteps.h"

#include "core/Errors.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"

#include <cstdlib>

namespace Inp {

int Col(TMemTable *T, int N) {
  // Looked up first: making a column parses its definition, and most calls
  // ask for a column that exists.
  const QString name = QString::number(N);
  if (const int c = T->ColID(name); c > 0)
    return c;
  T->LastErr.clear();
  return std::abs(T->AddCol(name));
}

qint64 AddRow(TMemTable *T) {
  const qint64 id = T->NextID();
  T->Add(id);
  return id;
}

QString Checked(const QString &Value, const VGLayer *Layer, qint64 ID, const QString &Column) {
  for (QChar c : Value)
    if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('\t'))
      throw ERvError(QStringLiteral("Недопустимый символ «%1» в значении: слой %2, объект %3, столбец %4")
                         .arg(c == QLatin1Char('\t') ? QStringLiteral("TAB") : QString(c),
                              Layer ? Layer->Caption : QString(), QString::number(ID), Column));
  return Value;
}

} // namespace Inp
