/*
 * Checks TStringList in its several roles: name=value pairs, a sorted list, text split into lines,
 * lines with attached objects, and files. Each test builds its own lists, and settings such as
 * sorted order or letter case are made before lines go in, since they decide how lines are placed
 * and compared. Most results are checked through Text, which ends every line with CR LF.
 */
#include "TestData.h"

#include "core/Errors.h"
#include "core/StringList.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

TEST(StringList, NameValueLinesIgnoreCaseOfNames) {
  TStringList l;
  l.Add(QStringLiteral("Alpha=1"));
  l.Add(QStringLiteral("plain"));
  l.Add(QStringLiteral("alpha=2"));
  l.Add(QStringLiteral("=empty name"));
  EXPECT_EQ(l.Values(QStringLiteral("ALPHA")), QStringLiteral("1")); // the first line with the name
  EXPECT_EQ(l.IndexOfName(QStringLiteral("plain")), -1);             // no separator, no name
  // An empty name is still a name when a separator follows it, so "=empty name" is found while
  // "plain" is not.
  EXPECT_EQ(l.IndexOfName(QString()), 3);
  EXPECT_EQ(l.Names(1), QString());
  EXPECT_EQ(l.ValueFromIndex(2), QStringLiteral("2"));
  // The name part of any text, with "=" as the separator.
  EXPECT_EQ(NamePart(QStringLiteral("a=b=c")), QStringLiteral("a"));
  // Without a separator NamePart returns the whole text, whereas Names gives an empty one for such
  // a line.
  EXPECT_EQ(NamePart(QStringLiteral("abc")), QStringLiteral("abc"));

  l.SetValue(QStringLiteral("ALPHA"), QStringLiteral("x=y"));
  EXPECT_EQ(l[0], QStringLiteral("ALPHA=x=y"));
  EXPECT_EQ(l.Values(QStringLiteral("alpha")), QStringLiteral("x=y"));
  // An unknown name is appended as a fifth line.
  l.SetValue(QStringLiteral("beta"), QStringLiteral("3"));
  EXPECT_EQ(l[4], QStringLiteral("beta=3"));
  l.SetValue(QStringLiteral("alpha"), QString()); // empty value removes the first line
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Values(QStringLiteral("alpha")), QStringLiteral("2"));
}

TEST(StringList, SortedListKeepsOrderAndHandlesDuplicates) {
  TStringList l;
  l.SetSorted(true);
  for (const char *s : {"b", "C", "a", "B"})
    l.Add(QString::fromLatin1(s));
  ASSERT_EQ(l.Count(), 3); // "B" equals "b" without case: ignored
  EXPECT_EQ(l.Text(), QStringLiteral("a\r\nb\r\nC\r\n"));
  EXPECT_EQ(l.IndexOf(QStringLiteral("c")), 2);
  EXPECT_EQ(l.IndexOf(QStringLiteral("d")), -1);
  // A sorted list chooses the position itself, so inserting at a given one is refused.
  EXPECT_THROW(l.Insert(0, QStringLiteral("z")), EAssertionFailed);

  l.SetDuplicates(TStringList::dupAccept);
  EXPECT_EQ(l.Add(QStringLiteral("B")), 1); // before the equal line
  l.SetDuplicates(TStringList::dupError);
  EXPECT_THROW(l.Add(QStringLiteral("a")), ERvError);

  TStringList cs;
  cs.SetCaseSensitive(true);
  cs.SetText(QStringLiteral("b\na\nB"));
  // Case-sensitive order puts capitals first: "B" comes before "a".
  cs.Sort();
  EXPECT_EQ(cs.Text(), QStringLiteral("B\r\na\r\nb\r\n"));
}

TEST(StringList, TextSplitsAtAnyLineBreakAndWritesCrLf) {
  TStringList l;
  l.SetText(QStringLiteral("a\r\nb\rc\n\nd\r\n"));
  // CR LF counts as one break, two LF in a row leave an empty line between them, and the final
  // break adds no sixth line.
  ASSERT_EQ(l.Count(), 5);
  EXPECT_EQ(l[3], QString());
  EXPECT_EQ(l[4], QStringLiteral("d"));
  EXPECT_EQ(l.Text(), QStringLiteral("a\r\nb\r\nc\r\n\r\nd\r\n"));
  l.SetText(QString());
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, ObjectsFollowTheirLines) {
  // These objects live on the stack, so the list must not own them; a list made without the flag
  // used further down leaves them alone.
  TObject a, b;
  TStringList l;
  l.AddObject(QStringLiteral("x"), &a);
  l.AddObject(QStringLiteral("y"), &b);
  l.Exchange(0, 1);
  EXPECT_EQ(l.GetObject(0), &b);
  EXPECT_EQ(l.IndexOfObject(&a), 1);
  l.Delete(0);
  EXPECT_EQ(l.GetObject(0), &a);
  EXPECT_THROW(l.GetObject(1), EAssertionFailed);

  // A sort by the caller's order (here descending numbers, many repeated)
  // carries each line's object along.
  std::vector<TObject> tags(300);
  TStringList many;
  // The texts run over 0 to 100, each two or three times, and each line gets the tag with its own
  // starting number.
  for (int i = 0; i < 300; ++i)
    many.AddObject(QString::number((i * 37) % 101), &tags[size_t(i)]);
  many.CustomSort([](const TStringList &List, int A, int B) { return List[B].toInt() - List[A].toInt(); });
  for (int i = 0; i < 300; ++i) {
    const auto *tag = many.GetObject(i);
    // The tag's distance from the start of the vector is the line's number before the sort, from
    // which its text can be worked out again.
    const int was = int(tag - tags.data());
    ASSERT_EQ(many[i], QString::number((was * 37) % 101)) << i;
    if (i > 0) {
      ASSERT_GE(many[i - 1].toInt(), many[i].toInt()) << i;
    }
  }

  bool freed = false;
  struct TFlag : TObject {
    bool *F;
    explicit TFlag(bool *f) : F(f) {}
    ~TFlag() override { *F = true; }
  };
  {
    // The true flag makes the list the owner, so the object is deleted with the list at the end of
    // this block.
    TStringList owning(true);
    owning.AddObject(QStringLiteral("z"), new TFlag(&freed));
  }
  EXPECT_TRUE(freed);
}

TEST(StringList, FilesAreWindows1251WithCrLf) {
  const QString path = TestOutDir() + QStringLiteral("/stringlist.txt");
  TStringList l;
  l.Add(QStringLiteral("Узел=1"));
  l.Add(QStringLiteral("труба"));
  l.SaveToFile(path);
  // The bytes are read without TStringList, because an encoding error made alike in saving and
  // loading would cancel out in a round trip.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("\xD3\xE7\xE5\xEB=1\r\n\xF2\xF0\xF3\xE1\xE0\r\n"));
  f.close();

  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Text(), l.Text());
  EXPECT_THROW(back.LoadFromFile(path + QStringLiteral(".missing")), ERvError);
}
