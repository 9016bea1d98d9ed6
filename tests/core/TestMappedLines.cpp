/*
 * Checks a list of byte lines that works either over a buffer of its own, filled by SetText and
 * Add, or over a file opened by LoadFromFile. Count, GetLine, GetLength and Text are compared with
 * expected bytes, and GetValue looks up Key=Value lines. SetRange narrows these calls to a window
 * of rows until ClearRange. Refused calls are checked by the message FailureOf gives back.
 */
#include "FailureText.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/MappedLines.h"
#include "core/TextCodec.h"
#include "core/ProgramFile.h"

#include <QFile>
#include <gtest/gtest.h>

// A line end closes a line and does not open another, so "a\r\n" is one line and an empty text has
// none.
TEST(AnsiList, LineRulesOverAnOwnedBuffer) {
  const struct {
    QByteArray text;
    QList<QByteArray> lines;
  } cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"a\nbc\n", {"a", "bc"}}, // LF alone keeps the last character
      {"\r\n\r\nx", {"", "", "x"}},
      {"", {}},
  };
  for (const auto &c : cases) {
    TAnsiList l;
    l.SetText(c.text);
    ASSERT_EQ(l.Count(), c.lines.size()) << c.text.toStdString();
    for (int i = 0; i < l.Count(); ++i) {
      EXPECT_EQ(l.GetLine(i), c.lines[i]) << c.text.toStdString();
      EXPECT_EQ(l.GetLength(i), c.lines[i].size()) << c.text.toStdString();
    }
    // The text comes back byte for byte, LF-only ends included, so it must not be rebuilt from the
    // lines with CR LF.
    EXPECT_EQ(l.Text(), c.text);
  }
  TAnsiList empty;
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.GetValue("x"), QByteArray());
}

TEST(AnsiList, AddBuildsAListLineByLine) {
  TAnsiList l;
  l.Add("Name=Junction");
  // An empty string still counts as a line: it adds just its CR LF, and Count rises to 2.
  l.Add("");
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Text(), QByteArray("Name=Junction\r\n\r\n"));
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  l.Add("one");
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.GetLine(0), QByteArray("one"));

  TAnsiList open;
  open.SetText("a\r\nb"); // the last line gets its line end before a new one
  open.Add("c");
  EXPECT_EQ(open.Count(), 3);
  EXPECT_EQ(open.GetLine(1), QByteArray("b"));
  EXPECT_EQ(open.GetLine(2), QByteArray("c"));
}

TEST(AnsiList, RangesOverARealFile) {
  const QString path = WriteTestFile(QStringLiteral("ansilist.txt"),
                                 "Version=1\r\n\r\nName=\xD3\xE7\xE5\xEB\r\nname=low\r\nType=C\r\nName=late\r\ntail\n");
  TAnsiList l;
  l.LoadFromFile(path);
  ASSERT_EQ(l.Count(), 7);
  EXPECT_EQ(AnsiToString(l.GetValue("Name")), QStringLiteral("Узел"));
  EXPECT_EQ(l.GetValue("Version"), QByteArray("1"));
  EXPECT_EQ(l.GetValue("Missing"), QByteArray());
  EXPECT_EQ(l.GetValue(""), QByteArray());

  l.SetRange(3, 6); // lines 3 to 5
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.RangeOfs(), 3);
  EXPECT_EQ(l.GetLine(0), QByteArray("name=low"));
  EXPECT_EQ(l.GetLength(0), 8); // rows count from the range's start, as GetLine's
  EXPECT_EQ(l.GetValue("Name"), QByteArray("late")); // case counts; only the range is searched
  EXPECT_EQ(l.GetValue("Version"), QByteArray());
  EXPECT_EQ(l.Text(), QByteArray("name=low\r\nType=C\r\nName=late\r\n"));

  l.ClearRange();
  l.SetRange(3, 3); // from line 3 to the end
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.GetLine(3), QByteArray("tail"));
  // The window of four rows is still set, so an end of 4 is refused although the file has seven
  // lines.
  EXPECT_EQ(FailureOf([&] { l.SetRange(0, 4); }), QStringLiteral("Выход за границы списка строк")); // FPos = Count
  EXPECT_EQ(FailureOf([&] { l.SetRange(2, 1); }), QStringLiteral("Ошибка параметров"));
  EXPECT_EQ(FailureOf([&] { l.Add("x"); }), QStringLiteral("Недопустимо в режиме отображения файла"));
  EXPECT_EQ(FailureOf([&] { l.GetLine(99); }), QStringLiteral("Выход за границы списка"));

  // A second list maps the same file while the first holds it.
  TAnsiList second;
  second.LoadFromFile(path);
  EXPECT_EQ(second.GetLine(6), QByteArray("tail"));
}

TEST(AnsiList, ReadOnlyAndEmptyFilesOpen) {
  const QString path = WriteTestFile(QStringLiteral("ansilist-ro.txt"), "only\r\n");
  // Without write permission the load must succeed with read access alone.
  QFile::setPermissions(path, QFile::ReadOwner);
  TAnsiList l;
  l.LoadFromFile(path);
  EXPECT_EQ(l.GetLine(0), QByteArray("only"));
  l.Clear();
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  // A running program file cannot be opened for writing, not even by root.
  l.LoadFromFile(ProgramFilePath());
  EXPECT_GT(l.Count(), 0);

  const QString empty = WriteTestFile(QStringLiteral("ansilist-empty.txt"), QByteArray());
  // Loading over a list in use replaces its content, so no line of the program file may remain. An
  // empty file has no bytes to map, yet must open as a list without lines.
  l.LoadFromFile(empty);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Text(), QByteArray());

  const QString missing = TestOutDir() + QStringLiteral("/no-such-file.txt");
  EXPECT_EQ(FailureOf([&] { l.LoadFromFile(missing); }), QStringLiteral("Файл не найден: ") + missing);
}
