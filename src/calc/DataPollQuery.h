#pragma once
// The polling query of a database device, made safe: the table and column
// names of the device table are checked, its Filter is parsed by a small
// grammar into SQL with placeholders, and every literal and the last cached
// moment are bound, never joined into the text.
//
// A name is letters of any script, digits and "_", with at most one "." for
// a schema; or a whole name in the driver's own quotes ("…", for ODBC also
// […]) with no quote inside. The Filter is comparisons (=, <>, !=, <, <=, >,
// >=, [NOT] LIKE, IS [NOT] NULL, [NOT] IN (…), [NOT] BETWEEN … AND …) of
// names, numbers and '…' strings ('' for a quote inside), joined by AND, OR,
// NOT and parentheses. Anything else is refused with ERvError naming why.

#include <QString>
#include <QVariantList>

struct TPollQuery {
  QString TimeFld;        // checked
  QString Head;           // "select … from … where (filter)"
  QVariantList FilterBinds;
  QString DTFormat;
  // The query of the rows after Last (all rows while Last is NaN), with its
  // bound values in placeholder order.
  QString Sql(double Last) const;
  QVariantList Binds(double Last) const;
};

// Raises ERvError for a name that is not safe to use.
QString CheckedSqlName(const QString &Name, const QString &Driver);
// The Filter as SQL with placeholders; its literals are appended to Binds.
QString FilterToSql(const QString &Filter, const QString &Driver, QVariantList &Binds);
// Column: the device table's column the refusal concerns (for the warning).
TPollQuery BuildPollQuery(const QString &TableName, const QString &TimeFld, const QString &ValFld,
                          const QString &Filter, const QString &DTFormat, const QString &Driver, QString &Column);
