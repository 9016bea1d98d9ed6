/*
 * Exercises TIntList, a list of 64-bit keys with a 64-bit payload, in its plain, sorted and hashed
 * modes. A lookup may be answered by the last position used, by a key equal to its own position,
 * by the known key range, by buckets or by a search. Many tests therefore call GetKey first, to
 * move the remembered position and steer the lookup down the intended path. A random test compares
 * all modes with a simple scan, and the stream tests check the saved layout and the refusal of bad
 * counts.
 */
#include "FailureText.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/IdList.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <random>

namespace {

QByteArray Block(const TIntList &l) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  l.SaveToStream(b);
  return b.data();
}

void Load(TIntList &l, const QByteArray &data) {
  QBuffer b;
  b.setData(data);
  b.open(QIODevice::ReadOnly);
  l.LoadFromStream(b);
}

} // namespace

TEST(IntList, EqualKeysGoBeforeAndPrevPosAnswersFirst) {
  TIntList l;
  l.SetSorted(true);
  // A new equal key goes in front, so the second item pushes the first to position 1.
  l.Add(5, 100); // A
  l.Add(5, 200); // B
  EXPECT_EQ(l.GetTag(0), 200);
  EXPECT_EQ(l.GetTag(1), 100);
  EXPECT_EQ(l.IndexOf(5), 0);      // from FPrevPos
  EXPECT_EQ(l.IndexOf(5, 100), 1); // over the equal keys
  EXPECT_EQ(l.IndexOf(5, 300), -1);

  TIntList u;
  u.Add(7, 1);
  u.Add(7, 2);
  u.GetKey(0);
  EXPECT_EQ(u.IndexOf(7, 2), 1);
  // Moves the remembered position to 1, which the next lookup answers although 0 holds the same
  // key.
  u.GetKey(1);
  EXPECT_EQ(u.IndexOf(7), 1); // the shortcut may answer any equal key
}

TEST(IntList, KeyRangeRejectsAndIsRecomputedAfterDeletingAnEnd) {
  TIntList l;
  for (qint64 k : {10, 20, 30})
    l.Add(k, 0);
  // 5 and 35 lie outside the range 10 to 30, so no item can match.
  EXPECT_EQ(l.IndexOf(5), -1);
  EXPECT_EQ(l.IndexOf(35), -1);
  l.Del(0); // the smallest key: range unknown
  // Position 1 now holds 30, so the lookup of 20 cannot be answered from the remembered place.
  l.GetKey(1);
  EXPECT_EQ(l.IndexOf(20), 0);
  l.Add(3, 0); // recomputed from all keys: 3..30
  EXPECT_EQ(l.IndexOf(3), 2);
  EXPECT_EQ(l.IndexOf(30), 1);
  EXPECT_EQ(l.IndexOf(31), -1);
}

TEST(IntList, KeysEqualToTheirPositionAreFoundDirectly) {
  TIntList l;
  for (qint64 k : {0, 1, 2, 3})
    l.Add(k, k * 10);
  l.Add(9, 0); // FPrevPos now 4
  EXPECT_EQ(l.IndexOf(2), 2);
  EXPECT_EQ(l.IndexOf(9), 4);
  // 8 is inside the key range 0 to 9 but beyond the five positions, so neither shortcut settles it
  // and the search has to.
  EXPECT_EQ(l.IndexOf(8), -1);
}

TEST(IntList, HashedListUsesBucketsAndKeepsThemAfterDeletes) {
  TIntList l;
  l.SetKeyHashed(true);
  // -1, 1023 and 2047 have the same low ten bits, while 5 falls into another bucket.
  l.Add(-1, 11);
  l.Add(1023, 12); // same bucket as -1
  l.Add(2047, 13); // and again
  l.Add(5, 14);
  l.GetKey(3);
  EXPECT_EQ(l.IndexOf(-1), 0);
  EXPECT_EQ(l.IndexOf(1023), 1);
  EXPECT_EQ(l.IndexOf(2047), 2);
  l.Del(0); // later positions move down in every bucket
  EXPECT_EQ(l.IndexOf(-1), -1);
  EXPECT_EQ(l.IndexOf(1023), 0);
  EXPECT_EQ(l.IndexOf(2047), 1);
  EXPECT_EQ(l.IndexOf(5), 2);
  // The item must leave its old bucket and enter that of 7, keeping its payload of 12.
  l.SetKey(0, 7);
  EXPECT_EQ(l.IndexOf(1023), -1);
  EXPECT_EQ(l.IndexOf(7), 0);
  EXPECT_EQ(l.GetTag(0), 12);

  // A position left beyond Count by writing Count is a damaged hash.
  l.SetCount(1);
  EXPECT_EQ(FailureOf([&] { l.IndexOf(5); }), QStringLiteral("Хэш поврежден"));
}

TEST(IntList, LookupsAgreeWithAScanAfterRandomEdits) {
  // Keys near 0 (equal to positions, negative, in shared buckets) and far
  // ones; lookups interleaved with reads that move the remembered position.
  std::mt19937 gen(11);
  // Keys run from -1500 to 1499; about a quarter get up to three times 2^40 added, which leaves
  // the low bits and so the bucket unchanged.
  auto key = [&] { return qint64(gen() % 3000) - 1500 + (gen() % 4 == 0 ? qint64(gen() % 4) << 40 : 0); };
  for (const char *mode : {"plain", "sorted", "hashed"}) {
    TIntList l;
    l.SetSorted(mode[0] == 's');
    l.SetKeyHashed(mode[0] == 'h');
    // The step number is the payload, so no two items share one and a pair of key and payload
    // names a single item.
    for (int step = 0; step < 4000; ++step) {
      // Six in ten steps add, two delete and two change a key; an empty list can only be added to.
      const unsigned op = gen() % 10;
      if (op < 6 || l.Count() == 0)
        l.Add(key(), step);
      else if (op < 8)
        l.Del(int(gen() % l.Count()));
      else
        l.SetKey(int(gen() % l.Count()), key());
      if (l.Count() > 0 && gen() % 2)
        l.GetKey(int(gen() % l.Count()));
      // About half the lookups take a key that is in the list; the others are random and mostly
      // miss.
      const qint64 probe = l.Count() > 0 && gen() % 2 ? l.Item(int(gen() % l.Count())).Key : key();
      int expected = -1;
      qint64 tag = -1;
      for (int i = 0; i < l.Count() && expected < 0; ++i)
        if (l.Item(i).Key == probe) {
          expected = i;
          tag = l.Item(i).Tag;
        }
      const int found = l.IndexOf(probe);
      // Only the presence is compared, not the position, because with equal keys the list may
      // answer another one than the scan.
      ASSERT_EQ(found >= 0, expected >= 0) << mode << " step " << step;
      if (found >= 0) {
        const qint64 foundKey = l.Item(found).Key; // copies: the packed fields may be misaligned
        ASSERT_EQ(foundKey, probe) << mode << " step " << step;
        const int withTag = l.IndexOf(probe, tag);
        ASSERT_GE(withTag, 0) << mode << " step " << step;
        const qint64 withTagKey = l.Item(withTag).Key, withTagTag = l.Item(withTag).Tag;
        ASSERT_EQ(withTagKey, probe) << mode << " step " << step;
        ASSERT_EQ(withTagTag, tag) << mode << " step " << step;
      }
    }
    for (int i = 1; i < l.Count() && l.Sorted(); ++i) {
      const qint64 before = l.Item(i - 1).Key, after = l.Item(i).Key;
      ASSERT_LE(before, after);
    }
    // About 4000 x (0.6 - 0.2) = 1600 items should remain; far fewer would mean that the lookups
    // ran on a nearly empty list.
    EXPECT_GT(l.Count(), 500) << mode;
  }
}

TEST(IntList, SetKeyMovesItemsInASortedList) {
  TIntList l;
  l.SetSorted(true);
  for (qint64 k : {10, 20, 30, 40})
    l.Add(k, k);
  l.SetKey(0, 35); // 20 30 35 40
  EXPECT_EQ(l.GetKey(2), 35);
  EXPECT_EQ(l.GetTag(2), 10);
  l.SetKey(3, 5); // 5 20 30 35
  EXPECT_EQ(l.GetKey(0), 5);
  EXPECT_EQ(l.GetTag(0), 40);
  EXPECT_EQ(l.GetKey(3), 35);
  l.SetKey(1, 20); // unchanged place
  EXPECT_EQ(l.GetTag(1), 20);
}

TEST(IntList, ModesAndPositionsFailWithTheirTexts) {
  TIntList l;
  l.Add(1, 1);
  const QString outside = QStringLiteral("Выход за границы списка");
  EXPECT_EQ(FailureOf([&] { l.GetKey(1); }), outside);
  EXPECT_EQ(FailureOf([&] { l.SetTag(-1, 0); }), outside);
  EXPECT_EQ(FailureOf([&] { l.Del(1); }), outside);
  // A missing key raises here, where IndexOf would answer -1.
  EXPECT_EQ(FailureOf([&] { l.ObjByKey(99); }), outside);

  const QString both = QStringLiteral("Сортированный список не может быть хэширован");
  l.SetKeyHashed(true);
  EXPECT_EQ(FailureOf([&] { l.SetSorted(true); }), both);
  EXPECT_EQ(FailureOf([&] { l.Sort(); }), both);
  // The refused switch must not leave the mode half set.
  EXPECT_FALSE(l.Sorted());
  l.SetKeyHashed(false);
  l.SetSorted(true);
  EXPECT_EQ(FailureOf([&] { l.SetKeyHashed(true); }), both);
  EXPECT_FALSE(l.KeyHashed());
}

TEST(IntList, SortOrdersKeysAndLeavesSortedListsAlone) {
  TIntList l;
  const qint64 keys[] = {5, -3, 9, 5, 0, 100, -3, 7, 2, 2, 1, 64, -50};
  for (qint64 k : keys)
    l.Add(k, k * 2);
  l.Sort();
  EXPECT_FALSE(l.Sorted()); // Sort alone does not set the mode
  for (int i = 1; i < l.Count(); ++i)
    EXPECT_LE(l.GetKey(i - 1), l.GetKey(i));
  for (int i = 0; i < l.Count(); ++i)
    EXPECT_EQ(l.GetTag(i), l.GetKey(i) * 2); // payloads moved with keys

  TIntList s;
  s.SetSorted(true);
  s.Add(1, 0);
  s.Add(2, 0);
  s.SetKey(0, 3); // keeps order anyway; Sort on a sorted list changes nothing
  s.Sort();
  EXPECT_EQ(s.GetKey(0), 2);
}

TEST(IntList, PayloadTakesIntegersDoublesAndObjectsUnchanged) {
  TIntList l;
  TObject obj;
  l.AddFlt(1, -0.0);
  l.AddObj(2, &obj);
  l.Add(3, 7);
  l.Add(4, 7);
  // -0.0 equals 0 as a number, so only its sign bit shows that the payload was stored bit for bit.
  EXPECT_EQ(l.GetTag(0), qint64(0x8000000000000000ULL));
  EXPECT_EQ(l.ObjByKey(2), &obj);
  // Positions 2 and 3 both carry 7, and the later one is answered.
  EXPECT_EQ(l.IndexOfTag(7), 3);
  EXPECT_EQ(l.IndexOfTag(8), -1);
}

TEST(IntList, CapacityGrowsByHalfAndNeverShrinks) {
  TIntList l;
  std::vector<int> steps;
  for (int i = 0; i < 20; ++i) {
    l.Add(i, 0);
    if (steps.empty() || steps.back() != l.Capacity())
      steps.push_back(l.Capacity());
  }
  // Each step adds half, cut down: 9 + 4 = 13, 13 + 6 = 19, 19 + 9 = 28.
  EXPECT_EQ(steps, (std::vector<int>{4, 6, 9, 13, 19, 28}));
  l.SetCapacity(10);
  EXPECT_EQ(l.Capacity(), 28);
  l.SetCapacity(100);
  EXPECT_EQ(l.Capacity(), 100);
  EXPECT_EQ(l.Count(), 20);
}

TEST(IntList, WritingCountAddsZeroItems) {
  TIntList l;
  l.Add(5, 5);
  l.SetCount(3);
  EXPECT_EQ(l.GetKey(2), 0);
  EXPECT_EQ(l.GetTag(2), 0);
  EXPECT_EQ(l.Item(1).kind, 0);
  l.SetCount(1);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.GetKey(0), 5);
}

TEST(IntList, StreamBlockRoundTripsSortedAndHashedLists) {
  TIntList empty;
  EXPECT_EQ(Block(empty), QByteArray("\0\0\0\0\0\0", 6));

  TIntList sorted;
  sorted.SetSorted(true);
  sorted.Add(300, -1);
  sorted.Add(-2, 4);
  const QByteArray block = Block(sorted);
  // A four-byte count, 20 bytes for each item and two mode bytes, sorted before hashed.
  ASSERT_EQ(block.size(), 4 + 40 + 2);
  EXPECT_EQ(block.left(4), QByteArray("\x02\0\0\0", 4));
  EXPECT_EQ(block.mid(4, 8), QByteArray("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)); // -2 first
  EXPECT_EQ(block.right(2), QByteArray("\x01\x00", 2));

  TIntList back;
  for (qint64 k : {1000, 2000})
    back.Add(k, 0); // an earlier, narrower range must not hide loaded keys
  Load(back, block);
  EXPECT_TRUE(back.Sorted());
  EXPECT_EQ(back.IndexOf(300), 1);
  EXPECT_EQ(back.IndexOf(-2), 0);
  // Loading replaces the old items, unlike the raw read of TFloatList, which appends.
  EXPECT_EQ(back.IndexOf(1000), -1);

  TIntList hashed;
  hashed.SetKeyHashed(true);
  // All 429 keys have the low ten bits 3 and share one bucket. The last is made from 2996 = 428 x
  // 7, hence position 428 below.
  for (qint64 k = 0; k < 3000; k += 7)
    hashed.Add(k * 1024 + 3, k);
  TIntList h2;
  Load(h2, Block(hashed));
  EXPECT_TRUE(h2.KeyHashed());
  EXPECT_EQ(h2.Count(), hashed.Count());
  EXPECT_EQ(h2.IndexOf(2996 * 1024 + 3), 428);
  EXPECT_EQ(Block(h2), Block(hashed));
}

TEST(IntList, LoadRejectsCountsLargerThanTheData) {
  TIntList l;
  l.Add(42, 1);
  QByteArray lying("\xFF\xFF\xFF\x7F", 4); // two billion items claimed
  // 22 bytes hold one item and the mode bytes, so the count has to be checked against the data
  // before memory is taken for it.
  lying.append(QByteArray(22, '\0'));
  EXPECT_FALSE(FailureOf([&] { Load(l, lying); }).isEmpty());
  EXPECT_EQ(FailureOf([&] { Load(l, QByteArray("\x01\0\0\0\0\0", 6)); }).isEmpty(), false);
  // Read as a signed number this count is -1.
  EXPECT_FALSE(FailureOf([&] { Load(l, QByteArray("\xFF\xFF\xFF\xFF\0\0", 6)); }).isEmpty());
  EXPECT_EQ(FailureOf([&] { Load(l, QByteArray("\0\0", 2)); }), QStringLiteral("Ошибка чтения. Конец файла?"));
  // The list is left as it was.
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.IndexOf(42), 0);
}

TEST(IntList, ExportTextSortsLinesAsText) {
  TIntList l;
  l.Add(12, -1);
  l.Add(3, 0);
  l.Add(100, 5);
  const QString path = TestOutDir() + QStringLiteral("/intlist.txt");
  l.ExportText(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // As text "100" comes before "12" and "12" before "3", so the file is not in numeric order.
  EXPECT_EQ(f.readAll(), QByteArray("100 5\r\n12 -1\r\n3 0\r\n"));
}
