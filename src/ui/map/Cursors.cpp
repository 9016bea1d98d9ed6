/*
 * Keeps the cursors in one table, created on first use. Registering a number again replaces its
 * cursor; a picture that fails to load changes nothing.
 */
#include "ui/map/Cursors.h"

#include <QHash>
#include <QPixmap>

namespace {

QHash<int, QCursor> &Table() {
  static QHash<int, QCursor> table;
  return table;
}

} // namespace

bool LoadPngCursor(const QString &Name, int Cur, int OfsX, int OfsY) {
  const QPixmap pic(QStringLiteral(":/cursors/") + Name + QStringLiteral(".png"), "PNG");
  if (pic.isNull())
    return false;
  Table().insert(Cur, QCursor(pic, OfsX, OfsY));
  return true;
}

QCursor ScreenCursor(int Cur) { return Table().value(Cur, QCursor(Qt::ArrowCursor)); }
