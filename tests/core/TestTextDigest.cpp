// The case-blind digest of a text.

#include "core/TextDigest.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

// Case is folded before hashing, Cyrillic letters included, so the upper-cased path gives the same
// key. An empty text still has a digest, that of zero bytes, and not an empty string.
TEST(TextDigest, IsMd5OfLowerCasedUtf8) {
  const QString path = QStringLiteral("C:\\Модели\\Сеть.darOdizo");
  const QString key = TextDigest(path);
  EXPECT_EQ(key, QString::fromLatin1(
                     QCryptographicHash::hash(QStringLiteral("c:\\модели\\сеть.darodizo").toUtf8(), QCryptographicHash::Md5)
                         .toHex()));
  EXPECT_EQ(TextDigest(path.toUpper()), key);
  EXPECT_EQ(TextDigest(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(TextDigest(QStringLiteral("ABC")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}
