#include "map/MapJournal.h"

#include "core/Errors.h"
#include "map/AlphaRenderer.h"

QString JournalIdentityLine(const QString &) { throw ERvError(QStringLiteral("не реализовано")); }
QString JournalFileName(const QString &, const QString &) { throw ERvError(QStringLiteral("не реализовано")); }
bool StartJournal(TAlphaRender &, const QString &, const QString &, QString *) {
  throw ERvError(QStringLiteral("не реализовано"));
}
