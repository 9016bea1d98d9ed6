// Pasting copied model objects.
#include "core/Errors.h"
#include "map/AlphaRenderer.h"

QString TAlphaRender::AddObjects(const QStringList &, TIntList &, TIntList &, QStringList *) {
  throw ERvError(QStringLiteral("не реализовано"));
}
QString TAlphaRender::ResolvePastedLookups(QStringList &, const QString &, const QString &) {
  throw ERvError(QStringLiteral("не реализовано"));
}
