// Replaying the command journal of the open project.
#include "core/Errors.h"
#include "map/AlphaRenderer.h"

bool TAlphaRender::ApplyScript(const QStringList &, const QString &, QString *) {
  throw ERvError(QStringLiteral("не реализовано"));
}
