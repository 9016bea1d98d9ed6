/*
 * Builds the texts that failures carry, holding each message as a QString and as a UTF-8 copy
 * whose characters what() can point into.
 */
#include "core/Errors.h"



ERvError::ERvError(const QString &message) { SetMessage(message); }

void ERvError::SetMessage(const QString &message) {
  FMessage = message;
  FUtf8 = message.toStdString();
}

QString UnitName(const char *file) {
  QString path = QString::fromUtf8(file).replace(QLatin1Char('\\'), QLatin1Char('/'));
  // The last /src/ counts: C:/app/src/core/A.cpp gives core/A.cpp. A path without it is returned
  // whole.
  const int at = path.lastIndexOf(QLatin1String("/src/"));
  return at >= 0 ? path.mid(at + 5) : path;
}

EAssertionFailed::EAssertionFailed(const QString &text, const char *unit, int line)
    : ERvError(text), FText(text), FUnit(UnitName(unit)), FLine(line) {
  SetMessage(QStringLiteral("%1 (%2, line %3)").arg(text, FUnit).arg(line));
}

QString FailureText(const std::exception &e) {
  // Tested before ERvError, its base class, whose Message() would include the unit and line.
  if (auto a = dynamic_cast<const EAssertionFailed *>(&e))
    return a->Text();
  if (auto r = dynamic_cast<const ERvError *>(&e))
    return r->Message();
  return QString::fromUtf8(e.what());
}

void RaiseAssertion(const QString &text, const char *file, int line) {
  throw EAssertionFailed(text, file, line);
}


