#include "TestData.h"

#include "core/IniFile.h"
#include "core/StringList.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(IniFile, KeepsOrderAndFindsWithoutCase) {
  const QString path = WriteTestFile(QStringLiteral("order.ini"),
                                    "; top comment\r\n[Layer]\r\nMinX = 1.5 \r\nName=\"\xD3\xE7\xE5\xEB\"\r\n"
                                    "[Settings]\r\nzeta=1\r\nalpha=2\r\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadFloat(QStringLiteral("LAYER"), QStringLiteral("minx"), 0), 1.5);
  EXPECT_EQ(ini.ReadString(QStringLiteral("layer"), QStringLiteral("Name"), QString()), QStringLiteral("Узел"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("missing"), 7), 7);

  ini.WriteString(QStringLiteral("settings"), QStringLiteral("ZETA"), QStringLiteral("9"));
  ini.WriteString(QStringLiteral("Settings"), QStringLiteral("new"), QStringLiteral("a=b"));
  TStringList keys;
  ini.ReadSectionValues(QStringLiteral("Settings"), keys);
  EXPECT_EQ(keys.Text(), QStringLiteral("zeta=9\r\nalpha=2\r\nnew=a=b\r\n"));

  ini.EraseSection(QStringLiteral("LAYER"));
  ini.WriteBool(QStringLiteral("Extra"), QStringLiteral("On"), true);
  ini.UpdateFile();

  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("; top comment\r\n\r\n[Settings]\r\nzeta=9\r\nalpha=2\r\nnew=a=b\r\n"
                                    "\r\n[Extra]\r\nOn=1\r\n"));
  TIniFile again(path);
  TStringList sections;
  again.ReadSections(sections);
  EXPECT_EQ(sections.Text(), QStringLiteral("Settings\r\nExtra\r\n"));
  EXPECT_TRUE(again.ReadBool(QStringLiteral("extra"), QStringLiteral("on"), false));
}

TEST(IniFile, MissingFileIsEmptyAndDeleteKeyRemovesOneKey) {
  TIniFile ini(TestOutDir() + QStringLiteral("/does-not-exist.ini"));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Settings")));
  ini.WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"));
  ini.WriteString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("2"));
  ini.DeleteKey(QStringLiteral("s"), QStringLiteral("A"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("S"), QStringLiteral("a")));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("S"), QStringLiteral("b")));
}

// Found by fuzzing the ini reader: a file beginning with blank lines and a
// key "яю..." loaded well, but its save dropped the blank lines, so the file
// began with FF FE and read back as UTF-16. Blank lines at the start stay, and
// the saved file reads back as it was written.
TEST(IniFile, LeadingBlankLinesStayAndByteOrderMarkLookalikesReadBack) {
  const QByteArray cases[] = {
      "\r\n\xFF\xFE=1\r\n[\xD0\xE0\xE7\xE4\xE5\xEB]\r\nk=v\r\n",      // blank, "яю=1", [Раздел]
      "\xFF\xFE=1\r\n\r\n[\xD0\xE0\xE7\xE4\xE5\xEB]\r\nk=v\r\n",      // "яю=1" first of all
      "\xFE\xFF\xEA\xEB\xFE\xF7=2\r\n\r\n[S]\r\nk=v\r\n",              // "юяключ=2"
      "\xEF\xBB\xBFkey=3\r\n\r\n[S]\r\nk=v\r\n",                       // "п»їkey=3": sound UTF-8
      "\r\n\r\n[S]\r\nk=v\r\n",                                        // only blank lines before
  };
  for (const QByteArray &bytes : cases) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    const QString path = WriteTestFile(QStringLiteral("bom-like.ini"), bytes);
    const TIniFile first(path);
    EXPECT_EQ(first.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()) +
                  first.ReadString(QStringLiteral("Раздел"), QStringLiteral("k"), QString()),
              QStringLiteral("v"));
    first.UpdateFile();
    const QByteArray saved = FileBytes(path);
    const TIniFile second(path);
    TStringList a, b;
    first.ReadSectionValues(QStringLiteral("S"), a);
    second.ReadSectionValues(QStringLiteral("S"), b);
    EXPECT_EQ(b.Text(), a.Text());
    EXPECT_EQ(second.ReadString(QStringLiteral("Раздел"), QStringLiteral("k"), QString()),
              first.ReadString(QStringLiteral("Раздел"), QStringLiteral("k"), QString()));
    second.UpdateFile();
    EXPECT_EQ(FileBytes(path), saved); // a second save changes nothing
  }
  // The bytes of the first case come back as they were.
  const QString path = WriteTestFile(QStringLiteral("bom-like.ini"), cases[0]);
  TIniFile(path).UpdateFile();
  EXPECT_EQ(FileBytes(path), QByteArray("\r\n\xFF\xFE=1\r\n\r\n[\xD0\xE0\xE7\xE4\xE5\xEB]\r\nk=v\r\n"));
}

// A UTF-16 file whose mark is doubled and whose text holds what no 8-bit byte
// can (an unpaired surrogate half, Hangul signs): the first save keeps what
// UTF-8 holds of it; from then on every save and read gives the same.
TEST(IniFile, MarksRepeatedAtTheStartReadTheSameAfterEverySave) {
  const QString path = WriteTestFile(QStringLiteral("marks.ini"),
                                     QByteArray("\xFF\xFE\xFF\xFE\xFF\xFE[\0\0\xDF]\0\r\0\n\0[\0\xAD\xFF]\0\r\0\n\0k\0=\0v\0", 32));
  auto content = [&] {
    const TIniFile ini(path);
    TStringList sections, values;
    ini.ReadSections(sections);
    QString all = sections.Text();
    for (int i = 0; i < sections.Count(); ++i) {
      ini.ReadSectionValues(sections[i], values);
      all += values.Text();
    }
    return all;
  };
  TIniFile(path).UpdateFile();
  const QString first = content();
  const QByteArray saved = FileBytes(path);
  EXPECT_EQ(first, QStringLiteral("?\r\n\uFFAD\r\nk=v\r\n"));
  for (int round = 0; round < 2; ++round) {
    TIniFile(path).UpdateFile();
    EXPECT_EQ(FileBytes(path), saved);
    EXPECT_EQ(content(), first);
  }
}
