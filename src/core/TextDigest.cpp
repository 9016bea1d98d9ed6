/*
 * Folds case before hashing, so "Road" and "ROAD" both digest "road".
 */
#include "core/TextDigest.h"

#include <QCryptographicHash>

QString TextDigest(const QString &S) {
  return QString::fromLatin1(QCryptographicHash::hash(S.toLower().toUtf8(), QCryptographicHash::Md5).toHex());
}
