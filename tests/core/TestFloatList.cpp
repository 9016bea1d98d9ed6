/*
 * Exercises TFloatList, a list of double keys with a 64-bit payload each, which is read as a
 * double or as an integer. Sorted mode decides where items go, which of several equal keys a
 * lookup answers and whether interpolation works, so many tests run both ways. The raw and text
 * forms are written and read back. The last test needs a recording prompt, because a broken order
 * is shown as a message on the main thread but raised as an exception on another.
 */
#include "TestData.h"

#include "core/Errors.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/FloatList.h"

#include <QBuffer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<double> Keys(const TFloatList &l) {
  std::vector<double> k;
  for (int i = 0; i < l.Count(); ++i)
    k.push_back(l.GetKey(i));
  return k;
}

// Installs a recording prompt for the life of the object.
class TPromptGuard {
public:
  TPromptGuard() { SetPrompt(&Recorder); }
  // Sets null rather than an earlier prompt, so two guards must not be nested. It has to happen
  // before Recorder dies, as SetPrompt was given its address.
  ~TPromptGuard() { SetPrompt(nullptr); }
  TNullPrompt Recorder;
};

} // namespace

TEST(FloatList, SortedInsertionAndLookup) {
  TFloatList l;
  l.SetSorted(true);
  l.Add(2, 20);
  l.Add(1, 10);
  l.Add(3, 30);
  EXPECT_EQ(Keys(l), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(l.Add(2, 21), 1); // before the equal key
  EXPECT_EQ(l.IndexOf(2), 2); // the last of the equal keys
  // The 21 went in at position 1 and pushed the 20 to 2, so the last of the equal keys is the one
  // added first.
  EXPECT_EQ(l.GetFlt(2), 20);
  EXPECT_EQ(l.IndexOfFlt(2, 21), 1);
  EXPECT_EQ(l.IndexOf(2.5), -1);
  EXPECT_EQ(l.IndexOf(kNaN), -1);
  EXPECT_EQ(l.MaxKeyPos(), 3);
  // For keys 1 2 2 3 the left position is before both twos and the right one after them. NaN has
  // no place in the order and gets 0 from both.
  EXPECT_EQ(l.InsertPosL(2), 1);
  EXPECT_EQ(l.InsertPosR(2), 3);
  EXPECT_EQ(l.InsertPosL(kNaN), 0);
  EXPECT_EQ(l.InsertPosR(kNaN), 0);
  EXPECT_EQ(l.InsertPosR(9), 4);

  TFloatList u;
  u.Add(2, 1);
  u.Add(5, 1);
  u.Add(2, 2);
  EXPECT_EQ(u.IndexOf(2), 0); // unsorted: the first
  EXPECT_EQ(u.MaxKeyPos(), 1);
  // The tag search compares the raw 64 bits, so a double payload is looked up by its bit pattern.
  EXPECT_EQ(u.IndexOfTag(std::bit_cast<qint64>(1.0)), 0);
}

TEST(FloatList, ValuesThatAreTheirPositionsAreFoundAtOnce) {
  TFloatList l;
  l.AddObj(7, 1);
  l.AddObj(7, 0);
  l.AddObj(7, 2);
  EXPECT_EQ(l.IndexOf(7, qint64(2)), 2);
  // Position 1 holds the value 0, not 1, so the direct guess misses and the search must still find
  // the value at 0.
  EXPECT_EQ(l.IndexOf(7, qint64(1)), 0);
  // Values above 0 drop by one and 0 itself stays: 1 0 2 becomes 0 0 1.
  l.DecTagAbove(0);
  EXPECT_EQ(l.GetTag(0), 0);
  EXPECT_EQ(l.GetTag(1), 0);
  EXPECT_EQ(l.GetTag(2), 1);
}

TEST(FloatList, ReplaceAndSetKeyKeepTheOrder) {
  TFloatList l;
  l.SetSorted(true);
  for (double k : {10, 20, 30, 40})
    l.Add(k, k);
  // The result is the position after the old item is gone: without the 10, 35 stands third.
  EXPECT_EQ(l.Replace(0, 35, -1), 2);
  EXPECT_EQ(Keys(l), (std::vector<double>{20, 30, 35, 40}));
  // The 40 becomes 5 and moves to the front, taking its payload of 40 along.
  l.SetKey(3, 5);
  EXPECT_EQ(Keys(l), (std::vector<double>{5, 20, 30, 35}));
  EXPECT_EQ(l.GetFlt(0), 40);
  try {
    l.Insert(0, 1, 1);
    ADD_FAILURE();
  } catch (const ERvError &e) {
    EXPECT_EQ(FailureText(e), QStringLiteral("Попытка указания позиции для вставки в упорядоченный список"));
  }
  EXPECT_EQ(l.Count(), 4);
  try {
    l.GetKey(4);
    ADD_FAILURE();
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Text(), QStringLiteral("Выход за пределы списка"));
  }
}

TEST(FloatList, DeleteAndReverse) {
  TFloatList l;
  for (double k : {5, 6, 7})
    l.Add(k, 0);
  // With true the last item fills the gap, so 5 6 7 becomes 7 6; with false, as further down, the
  // rest keep their order.
  l.Del(0, true);
  EXPECT_EQ(Keys(l), (std::vector<double>{7, 6}));
  // The 9 stands at position 1, giving 7 9 6, although the returned number is 2.
  EXPECT_EQ(l.Insert(1, 9, 0), 2);
  l.Del(0, false);
  EXPECT_EQ(Keys(l), (std::vector<double>{9, 6}));
  l.SetSorted(true);
  // Sorting made it 6 9. Reversed, the keys fall, so the list must leave sorted mode or its later
  // lookups would rely on a wrong order.
  l.Reverce();
  EXPECT_FALSE(l.Sorted());
  EXPECT_EQ(Keys(l), (std::vector<double>{9, 6}));
}

TEST(FloatList, LineInterpolation) {
  TFloatList l;
  l.Add(0, 100);
  l.Add(10, 200);
  EXPECT_TRUE(std::isnan(l.LineInterpol(5))); // unsorted
  l.SetSorted(true);
  EXPECT_DOUBLE_EQ(l.LineInterpol(5), 150);
  // Outside the keys the nearest end value holds, with no extrapolation, and NaN gets the first
  // value.
  EXPECT_EQ(l.LineInterpol(-1), 100);
  EXPECT_EQ(l.LineInterpol(20), 200);
  EXPECT_EQ(l.LineInterpol(kNaN), 100);

  TFloatList steps;
  steps.SetSorted(true);
  steps.Add(0, 1);
  steps.Add(5, 2);
  steps.Add(5, 3);
  steps.Add(10, 4);
  // 2 + (4 - 2) x 2.5 / 5 = 3; starting from the value 3 would give 3.5.
  EXPECT_DOUBLE_EQ(steps.LineInterpol(7.5), 3); // from the last 5 (the first added, value 2) to 10
  EXPECT_TRUE(std::isnan(TFloatList().LineInterpol(1)));
}

TEST(FloatList, Statistics) {
  TFloatList l;
  EXPECT_TRUE(std::isnan(l.AVGKey()));
  EXPECT_TRUE(std::isnan(l.AVGVal()));
  // An empty list has no averages and answers NaN, but these two answer 0, so a caller cannot tell
  // "empty" from a true zero by them.
  EXPECT_EQ(l.AVGSQR(), 0);
  EXPECT_EQ(l.Correlation(), 0);
  l.Add(1, 2);
  l.Add(2, 4);
  l.Add(3, 6);
  EXPECT_DOUBLE_EQ(l.Correlation(), 1);
  EXPECT_DOUBLE_EQ(l.AVGKey(), 2);
  EXPECT_DOUBLE_EQ(l.AVGVal(), 4);
  // The root of the mean square of the keys 1, 2 and 3; the values do not enter.
  EXPECT_DOUBLE_EQ(l.AVGSQR(), std::sqrt((1.0 + 4 + 9) / 3));
  TFloatList down;
  down.Add(1, 3);
  down.Add(2, 1);
  EXPECT_DOUBLE_EQ(down.Correlation(), -1);
}


// Pairs whose keys or values are all one number have no correlation: the
// sums of squares cancel only up to rounding (7 x 1.1 squared is not 7
// times 1.21 in binary), which once gave any number, even 1.5.
TEST(FloatList, CorrelationOfAConstantIsZero) {
  struct TCase {
    double Key, Val;
    int Count;
  };
  const TCase cases[] = {{1.1, 2.35, 7}, {50.3, 4.1, 6}, {50.3, 49.9, 6}, {0.3, 1.1, 7}};
  for (const TCase &c : cases) {
    TFloatList same;
    for (int i = 0; i < c.Count; ++i)
      same.Add(c.Key, c.Val);
    // Compared exactly, not within a tolerance: a constant side has to be recognised, not merely
    // come out small.
    EXPECT_EQ(same.Correlation(), 0) << c.Key << " " << c.Val << " x " << c.Count;
  }
  // One side constant, the other spread: still no correlation.
  TFloatList keys, vals;
  for (int i = 0; i < 7; ++i) {
    keys.Add(0.3, i);
    vals.Add(i, 15.7);
  }
  EXPECT_EQ(keys.Correlation(), 0);
  EXPECT_EQ(vals.Correlation(), 0);
}
TEST(FloatList, SortPutsInfinitePivotsAtTheEnds) {
  TFloatList l;
  for (double k : {3.0, kInf, 1.0, -kInf, 2.0, 0.5, kInf, -3.0})
    l.Add(k, k);
  l.SetSorted(true);
  const std::vector<double> keys = Keys(l);
  EXPECT_EQ(keys.front(), -kInf);
  EXPECT_EQ(keys.back(), kInf);
  for (size_t i = 1; i < keys.size(); ++i)
    EXPECT_LE(keys[i - 1], keys[i]);
  // Each payload was set equal to its key, so a sort that moved one without the other shows here.
  for (int i = 0; i < l.Count(); ++i)
    EXPECT_EQ(l.GetFlt(i), l.GetKey(i));

  TFloatList withNaN; // must end, wherever the NaN goes
  for (double k : {2.0, kNaN, 1.0, kNaN, 0.0})
    withNaN.Add(k, 0);
  withNaN.Sort();
  EXPECT_EQ(withNaN.Count(), 5);
}

TEST(FloatList, RawRecordsAndShortStreams) {
  TFloatList l;
  l.Add(1, 2);
  l.AddObj(3, -4);
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  l.SaveToStream(b);
  // Two records of 16 bytes, key then payload, with no count in front; the reader therefore has to
  // be told how many to take.
  EXPECT_EQ(b.size(), 32);
  EXPECT_EQ(b.data().left(8), QByteArray("\0\0\0\0\0\0\xF0\x3F", 8));
  b.write(QByteArray(8, '\0')); // 40 bytes: two and a half records

  TFloatList back;
  back.Add(9, 9);
  b.seek(0);
  try {
    back.ReadFromStream(b, 3);
    ADD_FAILURE();
  } catch (const ERvError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Ошибка чтения. Конец файла?"));
  }
  // Three records need 48 bytes and only 40 are there. The failed read must add nothing, not even
  // the two whole records.
  EXPECT_EQ(back.Count(), 1);
  b.seek(0);
  // Reading appends: the 9 stays in front of the loaded keys.
  back.ReadFromStream(b, 2);
  EXPECT_EQ(Keys(back), (std::vector<double>{9, 1, 3}));
  EXPECT_EQ(back.GetTag(2), -4);
}

TEST(FloatList, TextForms) {
  TFloatList l;
  l.Add(1, 2);
  l.Add(0.5, 0.1);
  // Each number is eight digits of its single-precision bits, high byte first, key before value: 1
  // is 3F800000 and 2 is 40000000.
  EXPECT_EQ(l.ExportAsStr(), QStringLiteral("3F800000400000003F0000003DCCCCCD"));
  TFloatList back;
  back.ImportStr(l.ExportAsStr());
  EXPECT_EQ(back.GetKey(1), 0.5);
  EXPECT_EQ(back.GetFlt(1), double(0.1f)); // single precision only

  TStringList lines;
  l.ExportAsList(lines);
  EXPECT_EQ(lines[1], QStringLiteral("0.500000000\t0.100000000"));

  const QString path = TestOutDir() + QStringLiteral("/floatlist.txt");
  l.ExportToFile(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("Key\tValue\r\n1\t2\r\n0.5\t0.1\r\n"));
  f.close();
  TFloatList imported;
  imported.SetSorted(true);
  // The heading line must be passed over, and a sorted list places each line by its key, so 0.5
  // comes before 1.
  imported.ImportFile(path);
  EXPECT_EQ(Keys(imported), (std::vector<double>{0.5, 1}));
  EXPECT_EQ(imported.GetFlt(0), 0.1);
}

TEST(FloatList, OrderFaultIsAskedOnTheUiThreadAndRaisedElsewhere) {
  TPromptGuard prompt;
  TFloatList l;
  l.SetSorted(true);
  l.Add(1, 0);
  l.Add(2, 0);
  l.Add(3, 0);
  QBuffer raw;
  raw.open(QIODevice::ReadWrite);
  TFloatList source;
  source.Add(0, 0); // appended raw after 3: out of order, unchecked
  source.Add(-1, 0);
  source.SaveToStream(raw);
  raw.seek(0);
  // A raw read does not check the order, so the list now holds 1 2 3 0 -1 with two falling pairs,
  // 3 to 0 and 0 to -1.
  l.ReadFromStream(raw, 2);
  EXPECT_TRUE(prompt.Recorder.Messages.isEmpty());
  l.Add(5, 0); // the next change finds both bad pairs: one message each
  EXPECT_EQ(prompt.Recorder.Messages,
            QStringList(2, QStringLiteral("Ошибка данных в сортированном списке")));

  QString raised;
  QThread *worker = QThread::create([&] {
    try {
      l.Add(6, 0);
    } catch (const ERvError &e) {
      raised = e.Message();
    }
  });
  worker->start();
  // The wait must come first: it lets this thread read the string and the recorder without a race,
  // and a running QThread must not be deleted.
  worker->wait();
  delete worker;
  EXPECT_EQ(raised, QStringLiteral("Ошибка данных в сортированном списке"));
  EXPECT_EQ(prompt.Recorder.Messages.size(), 2); // no box from the worker
}
