// Steps every engine-text export shares.

#include "inp/ExportSteps.h"

#include "core/Errors.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/ObjectNames.h"

#include <algorithm>
#include <charconv>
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

QString IdText(QStringView Prefix, qint64 ID) {
  // Every row of an export names its objects: one allocation for each name.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, ID);
  const qsizetype n = qsizetype(r.ptr - digits);
  QString s(Prefix.size() + n, Qt::Uninitialized);
  QChar *out = s.data();
  std::copy(Prefix.begin(), Prefix.end(), out);
  for (qsizetype i = 0; i < n; ++i)
    out[Prefix.size() + i] = QLatin1Char(digits[i]);
  return s;
}

void PutCell(TMemTable *T, qint64 Row, int Col, const QString &Text) {
  if (!T->PutLast(Col, Row, Text))
    T->Put(Col, Row, Text, 0);
}

qint64 AddRow(TMemTable *T) {
  const qint64 id = T->NextID();
  T->Add(id);
  return id;
}

namespace {

bool Refused(QChar C) {
  return C == QLatin1Char(';') || C == QLatin1Char('"') || C == QLatin1Char('[') || C == QLatin1Char('\t');
}

} // namespace

bool Clean(QStringView Value) { return std::none_of(Value.begin(), Value.end(), Refused); }

QString Checked(const QString &Value, const VGLayer *Layer, qint64 ID, const QString &Column) {
  for (QChar c : Value)
    if (Refused(c))
      throw ERvError(QStringLiteral("Недопустимый символ «%1» в значении: слой %2, объект %3, столбец %4")
                         .arg(c == QLatin1Char('\t') ? QStringLiteral("TAB") : QString(c),
                              Layer ? Layer->Caption : QString(),
                              Layer ? ShownObject(Layer, ID) : QString::number(ID), Column));
  return Value;
}

} // namespace Inp
