// Device Filter grammar: any text either is refused with a message or gives
// SQL whose placeholders match the bound values, with no text of the input
// outside quoted names; deep or long texts are refused, never recursed into.

#include "FuzzKit.h"

#include "calc/DataPollQuery.h"
#include "core/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzKit::Start();
  if (Size < 1)
    return 0;
  static const char *const drivers[] = {"QSQLITE", "QPSQL", "QODBC"};
  const QString driver = QLatin1String(drivers[Data[0] % 3]);
  const QString filter = QString::fromUtf8(FuzzKit::Bytes(Data + 1, Size - 1));
  QVariantList binds;
  QString sql;
  try {
    sql = FilterToSql(filter, driver, binds);
  } catch (const ERvError &) {
    return 0;
  }
  // A quoted name may hold a question mark; the drivers read it as part of
  // the name. Only marks outside quoted names are placeholders.
  qsizetype marks = 0;
  QChar close;
  for (const QChar c : sql) {
    if (!close.isNull()) {
      if (c == close)
        close = QChar();
      continue;
    }
    if (c == QLatin1Char('"'))
      close = c;
    else if (c == QLatin1Char('['))
      close = QLatin1Char(']');
    else if (c == QLatin1Char('?'))
      ++marks;
    else
      FuzzKit::Check(c != QLatin1Char(';') && c != QLatin1Char('\''), "no separator or literal outside a quoted name");
  }
  FuzzKit::Check(close.isNull(), "every quoted name closed");
  FuzzKit::Check(marks == binds.size(), "one placeholder per bound value");
  return 0;
}
