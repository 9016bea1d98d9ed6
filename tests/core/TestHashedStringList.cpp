/*
 * Checks a string hash that maps keys to 64-bit values and the string list that uses hashing for
 * its lookups. The bare hash compares keys exactly and keeps duplicates in the order they were
 * added; the list ignores letter case until told otherwise. Since positions shift with every edit,
 * the list tests alternate changes and lookups to show that no stale position is answered.
 */
#include "core/HashedStringList.h"

#include <gtest/gtest.h>

#include <vector>

TEST(StringHash, KeepsDuplicatesInOrderAndComparesExactly) {
  TStringHash h(7);
  EXPECT_EQ(h.ValueOf(QStringLiteral("x")), -1);
  // Modify changes an existing key only; the lookup after it shows that nothing was added.
  EXPECT_FALSE(h.Modify(QStringLiteral("x"), 1));
  EXPECT_EQ(h.ValueOf(QStringLiteral("x")), -1);

  h.Add(QStringLiteral("k"), 1);
  h.Add(QStringLiteral("K"), 9);
  h.Add(QStringLiteral("k"), 2);
  std::vector<qint64> all;
  h.ValueAll(QStringLiteral("k"), all);
  EXPECT_EQ(all, (std::vector<qint64>{1, 2}));
  EXPECT_EQ(h.ValueOf(QStringLiteral("K")), 9);
  h.Remove(QStringLiteral("k"));
  // Remove took just the first of the two entries, so the 2 comes forward.
  EXPECT_EQ(h.ValueOf(QStringLiteral("k")), 2);
  EXPECT_TRUE(h.Modify(QStringLiteral("k"), 5));
  EXPECT_EQ(h.ValueOf(QStringLiteral("k")), 5);
  h.Clear();
  EXPECT_EQ(h.ValueOf(QStringLiteral("K")), -1);
}

TEST(StringHash, HashRotatesAndXorsCodeUnits) {
  // Derives from the hash to reach HashKey, which is passed on unchanged.
  struct TProbe : TStringHash {
    TProbe() : TStringHash(1) {}
    quint32 Hash(const QString &k) const { return HashKey(k); }
  } p;
  EXPECT_EQ(p.Hash(QString()), 0u);
  EXPECT_EQ(p.Hash(QStringLiteral("A")), 0x41u);
  // 0x41 << 2 is 0x104, and with 0x42 that makes 0x146.
  EXPECT_EQ(p.Hash(QStringLiteral("AB")), (0x41u << 2) ^ 0x42u);
  // The top bits come round to the bottom.
  const QString many(17, QChar(0xFFFF));
  quint32 h = 0;
  for (int i = 0; i < 17; ++i)
    h = ((h << 2) | (h >> 30)) ^ 0xFFFFu;
  EXPECT_EQ(p.Hash(many), h);
}

TEST(HashedStringList, LookupsFollowChangesAndLetterCase) {
  THashedStringList l;
  l.SetText(QStringLiteral("b\nA\na"));
  EXPECT_EQ(l.IndexOf(QStringLiteral("a")), 1);
  std::vector<qint64> all;
  l.IndexAll(QStringLiteral("A"), all);
  EXPECT_EQ(all, (std::vector<qint64>{1, 2}));
  l.Put(0, QStringLiteral("a"));
  EXPECT_EQ(l.IndexOf(QStringLiteral("a")), 0);
  // The list goes from "a A a" to "A a", so "A" must be found one place lower.
  l.Delete(0);
  EXPECT_EQ(l.IndexOf(QStringLiteral("A")), 0);
  EXPECT_EQ(l.IndexOf(QStringLiteral("b")), -1);

  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf(QStringLiteral("a")), 1);
  l.IndexAll(QStringLiteral("A"), all);
  // The result vector is replaced, not extended: the earlier 1 and 2 are gone.
  EXPECT_EQ(all, (std::vector<qint64>{0}));

  THashedStringList cyr;
  cyr.Add(QStringLiteral("узел"));
  EXPECT_EQ(cyr.IndexOf(QStringLiteral("УЗЕЛ")), 0);
}

TEST(HashedStringList, NamesOnlyFromLinesWithASeparator) {
  THashedStringList l;
  l.SetText(QStringLiteral("x=1\ny\nx=2\n=e"));
  EXPECT_EQ(l.IndexOfName(QStringLiteral("x")), 0);
  EXPECT_EQ(l.IndexOfName(QStringLiteral("y")), -1);
  EXPECT_EQ(l.IndexOfName(QString()), 3);
  EXPECT_EQ(l.Values(QStringLiteral("X")), QStringLiteral("1")); // the inherited reader uses the hash too
  // An empty value deletes the first "x" line, so the name now leads to "x=2".
  l.SetValue(QStringLiteral("x"), QString());
  EXPECT_EQ(l.Values(QStringLiteral("x")), QStringLiteral("2"));
}
