// Opening layer files, journal replay and pasting copied objects.
#include "core/Errors.h"
#include "map/AlphaRenderer.h"

VGLayerBase *TAlphaRender::OpenLayer(const QString &, QString *) { throw ERvError(QStringLiteral("не реализовано")); }
bool TAlphaRender::ApplyScript(const QStringList &, const QString &, QString *) {
  throw ERvError(QStringLiteral("не реализовано"));
}
QString TAlphaRender::AddObjects(const QStringList &, TIntList &, TIntList &, QStringList *) {
  throw ERvError(QStringLiteral("не реализовано"));
}
QString TAlphaRender::ResolvePastedLookups(QStringList &, const QString &, const QString &) {
  throw ERvError(QStringLiteral("не реализовано"));
}
