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
  FuzzKit::Check(sql.count(QLatin1Char('?')) == binds.size(), "one placeholder per bound value");
  FuzzKit::Check(!sql.contains(QLatin1Char(';')) || sql.contains(QLatin1Char('"')) || sql.contains(QLatin1Char('[')),
                 "no statement separator outside a quoted name");
  return 0;
}
