/*
 * Checks sets of 64-bit ids that carry a bit mask per id, and a search cursor that walks a similar
 * list. The plain tests use free-standing objects, while those on the fixture run through History,
 * where each recorded change must show up as undo text or as a journal line. Errors are compared
 * by their message, and the undo list is read back through a file.
 */
#include "HistoryFixture.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/StringList.h"
#include "core/IdSet.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Returns a null string when f does not throw, so comparing with an expected message also fails if
// the error never came. Other exception types pass through to the test framework.
QString PlainError(const std::function<void()> &f) {
  try {
    f();
  } catch (const EAssertionFailed &) {
    return QStringLiteral("<assertion>");
  } catch (const ERvError &e) {
    return e.Message();
  }
  return QString();
}

// Call it from a running test, since the file name is taken from that test. A second call in the
// same test uses the same path.
QString UndoListText() {
  const QString path = TestOutDir() + QStringLiteral("/tag-undo-") +
                       QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  History->UndoToFile(path);
  TStringList l;
  l.LoadFromFile(path);
  return l.Text();
}

class TStandInLayer : public TObject, public IJournalLayer {
public:
  TObject *JournalSem() override { return &Sem; }
  QString JournalName() const override { return QStringLiteral("Model\bJunction"); }
  TTag Sem;
};

using TagTest = THistoryFixture;

} // namespace

TEST(Tag, NextIdSkipsIdsOfTheSetAndSharedCountersStayAhead) {
  TTag t;
  EXPECT_TRUE(t.KeyHashed());
  qint64 counter = 0;
  t.SetNextIDPtr(&counter);
  for (qint64 id : {0, 1, 2})
    t.Add(id);
  // The adds have pushed the counter past 2; winding it back makes NextID step over 0, 1 and 2,
  // return 3 and leave 4.
  counter = 0;
  EXPECT_EQ(t.NextID(), 3);
  EXPECT_EQ(counter, 4);

  qint64 shared = 10;
  TTag a, b;
  a.SetNextIDPtr(&shared);
  b.SetNextIDPtr(&shared);
  a.Add(100);
  EXPECT_EQ(shared, 101);
  // The id 100 sits in a, not in b, yet b continues at 101 because both draw on one counter.
  EXPECT_EQ(b.NextID(), 101);
  b.Add(5); // below the counter: the counter stays
  EXPECT_EQ(shared, 102);

  EXPECT_EQ(PlainError([&] { a.Add(100); }), QStringLiteral("Попытка добавления существующего ключа"));
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(shared, 102);
}

TEST(Tag, CopyOutlivesTheOriginalAndKeepsASharedCounter) {
  auto original = std::make_unique<TTag>();
  original->Add(5);
  original->SetMask(5, 0x20);
  TTag copy(*original);
  original.reset();
  EXPECT_EQ(copy.NextID(), 6); // its own counter, not the freed one's
  EXPECT_EQ(copy.SelCount(), 1);
  EXPECT_TRUE(copy.IsMask(5, 0x20));

  qint64 shared = 50;
  TTag a;
  a.SetNextIDPtr(&shared);
  TTag b;
  // Assignment carries the outside counter along, so adding 70 to b lifts shared from 50 to 71.
  // That variable must outlive both sets.
  b = a;
  b.Add(70);
  EXPECT_EQ(shared, 71);
}

TEST(Tag, DeleteMovesOnlyTheLastRowWithFastRemove) {
  TTag fast;
  for (qint64 id : {7, 8, 9})
    fast.Add(id);
  fast.SetMask(9, 3);
  // The last row, 9 with its mask 3, drops into the hole at row 0 and 8 stays at row 1. A row
  // index kept across Del may therefore point at another id.
  fast.Del(7);
  ASSERT_EQ(fast.Count(), 2);
  EXPECT_EQ(fast.GetKey(0), 9);
  EXPECT_EQ(fast.GetTag(0), 3);
  EXPECT_EQ(fast.GetKey(1), 8);
  EXPECT_EQ(fast.IndexOf(9), 0);
  EXPECT_EQ(fast.IndexOf(7), -1);

  TTag slow;
  // Without fast removal the later rows move up one place and keep their order.
  slow.SetFastRemove(false);
  for (qint64 id : {7, 8, 9})
    slow.Add(id);
  slow.Del(7);
  EXPECT_EQ(slow.GetKey(0), 8);
  EXPECT_EQ(slow.GetKey(1), 9);
  EXPECT_EQ(slow.IndexOf(9), 1);
  EXPECT_EQ(PlainError([&] { slow.Del(7); }), QStringLiteral("Указанный идентификатор не найден"));
}

TEST(Tag, MasksKeepTheSelectedCount) {
  TTag t;
  for (qint64 id : {1, 2, 3})
    t.Add(id);
  // SetMask and RemMask return the mask held before the call. Bit 0x20 is what SelCount counts, so
  // 0x21 selects the id.
  EXPECT_EQ(t.SetMask(1, 0x21), 0);
  EXPECT_EQ(t.SetMask(1, 0x20), 0x21); // already selected: count unchanged
  EXPECT_EQ(t.SelCount(), 1);
  EXPECT_TRUE(t.IsMask(1, 0x01));
  EXPECT_TRUE(t.IsMask(2, 0));
  EXPECT_FALSE(t.IsMask(2, 0x20));
  EXPECT_EQ(t.RemMask(2, 0x20), 0); // not selected: count unchanged
  EXPECT_EQ(t.SelCount(), 1);
  t.SetAll(0x20);
  EXPECT_EQ(t.SelCount(), 3);
  t.Del(2);
  EXPECT_EQ(t.SelCount(), 2);
  t.RemAll(0x20);
  EXPECT_EQ(t.SelCount(), 0);
  EXPECT_EQ(t.GetTag(t.IndexOf(1)), 0x01); // other bits kept
  EXPECT_EQ(t.RemMask(1, 0xFF), 0x01);

  const QString absent = QStringLiteral("Выход индекса за границу");
  EXPECT_EQ(PlainError([&] { t.IsMask(99, 0); }), absent);
  EXPECT_EQ(PlainError([&] { t.SetMask(99, 0x20); }), absent);
  EXPECT_EQ(PlainError([&] { t.RemMask(99, 0x20); }), absent);
  EXPECT_EQ(t.SelCount(), 0);
}

TEST_F(TagTest, AddAndDelRecordUndoEntriesAndJournalLines) {
  const QString journal = TestOutDir() + QStringLiteral("/tag-journal.log");
  TStandInLayer layer;
  TTag &t = layer.Sem;
  ASSERT_TRUE(History->SetCmndFile(journal));
  History->AddCmndObj(&layer);
  History->EndOfHeader();

  t.Add(1); // not recorded: CanUndo is off
  t.SetCanUndo(true);
  t.Add(255);
  t.SetMask(255, 0x20);
  t.Del(255);
  t.Add(-1);
  // Undo entries are inverses: Add leaves a Del, and Del leaves a New holding the mask 0x20 the id
  // had. SetMask itself adds no entry here.
  EXPECT_EQ(UndoListText(), QStringLiteral("Del\t00000000000000FF\r\n"
                                           "New\t00000000000000FF\t0000000000000020\r\n"
                                           "Del\tFFFFFFFFFFFFFFFF\r\n"));
  QFile f(journal);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString sem = IntToHex16(static_cast<qint64>(t.Handle()));
  // Drops the first two lines of the journal, leaving what was written after them.
  const QByteArray body = f.readAll().split('\n').mid(2).join('\n');
  EXPECT_EQ(body, (sem + QStringLiteral("\tAdd\t00000000000000FF\r\n") + sem +
                   QStringLiteral("\tDel\t00000000000000FF\t01\r\n") + sem + QStringLiteral("\tAdd\tFFFFFFFFFFFFFFFF\r\n"))
                      .toLatin1());
  // A failing Add records nothing.
  EXPECT_THROW(t.Add(1), ERvError);
  EXPECT_EQ(UndoListText().count(QLatin1Char('\n')), 3);
}

TEST_F(TagTest, PerformSetMaskSelectsAndPushesItsInverse) {
  TTag t;
  t.Add(0x1F);
  t.SetMask(0x1F, 0x01);
  History->StartTransaction(QStringLiteral("Выбор"));
  // The id is read as hexadecimal but the mask as decimal: 33 is 0x21, which has the selecting bit
  // 0x20.
  t.Perform(QStringLiteral("SetMask\t000000000000001F\t33"));
  History->StopTransaction(QStringLiteral("Выбор"));
  EXPECT_EQ(t.GetTag(0), 33);
  EXPECT_EQ(t.SelCount(), 1);
  EXPECT_EQ(UndoListText(), QStringLiteral("STARTВыбор\r\nSetMask\t000000000000001F\t1\r\nSTOP Выбор\r\n"));

  History->Undo(); // carried out by the same Perform
  // Perform replaces the whole mask, unlike SetMask, which adds bits. Otherwise going from 33 back
  // to 1 would leave the id selected.
  EXPECT_EQ(t.GetTag(0), 1);
  EXPECT_EQ(t.SelCount(), 0);
  History->Redo();
  EXPECT_EQ(t.GetTag(0), 33);
  EXPECT_EQ(t.SelCount(), 1);

  EXPECT_EQ(t.Perform(QStringLiteral("Other\t1\t2")), QString()); // ignored
  EXPECT_EQ(PlainError([&] { t.Perform(QStringLiteral("SetMask\t00000000000000AA\t32")); }),
            QStringLiteral("Выход индекса за границу"));
}

TEST(Search, CursorFreesItselfAndEmptiesTheHolder) {
  std::unique_ptr<TSearch> holder;
  TObject layer;
  // The holder owns the cursor, so s dangles once Next has run past the last row.
  TSearch &s = TSearch::Create(holder);
  for (qint64 id : {4, 5, 6})
    s.AddObj(id, &layer);
  std::vector<qint64> seen;
  bool more = true;
  std::vector<bool> answers;
  // Loops on the answer of Next, because after the final false the holder is empty and must not be
  // dereferenced.
  while (more) {
    seen.push_back(holder->ID());
    EXPECT_EQ(holder->GetObj(holder->Pos), &layer);
    more = holder->Next();
    answers.push_back(more);
  }
  EXPECT_EQ(seen, (std::vector<qint64>{4, 5, 6}));
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(holder, nullptr);

  TSearch loose; // no holder: the caller keeps it
  // Caught by hand because PlainError would replace the assertion's text with a fixed marker.
  try {
    loose.ID();
    ADD_FAILURE();
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Text(), QStringLiteral("Выход за границы списка"));
  }
  EXPECT_EQ(loose.Progress(), 0.0);
  loose.Add(1, 0);
  EXPECT_FALSE(loose.Next());
  EXPECT_EQ(loose.Count(), 1);
}

TEST(Search, MoveToEndOfListSwapsWholeItems) {
  TSearch s;
  const qint64 big = 0x123456789ABCDEF0LL;
  s.Add(big, -2);
  s.Add(7, big);
  s.Add(8, 3);
  s.Pos = 0;
  // Row 0 trades places with row 2 while Pos stays 0, so ID now reads 8. Keys and tags wider than
  // 32 bits would expose a swap that cut them short.
  s.MoveToEndOfList();
  EXPECT_EQ(s.ID(), 8);
  EXPECT_EQ(s.GetKey(2), big);
  EXPECT_EQ(s.GetTag(2), -2);
  EXPECT_EQ(s.GetTag(1), big);
  EXPECT_DOUBLE_EQ(s.Progress(), 0.0);
  s.Pos = 2;
  s.MoveToEndOfList(); // at the last: nothing
  EXPECT_EQ(s.GetKey(2), big);
  s.Rewind();
  EXPECT_EQ(s.Pos, 0);
}
