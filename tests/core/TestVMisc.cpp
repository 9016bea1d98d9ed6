/*
 * Checks the program's general helpers: hex and version numbers, the settings path, tolerant
 * number and time parsing, text comparison, replacement and escaping, file saving, digests and the
 * trash. The tests share no objects, but several write under TestOutDir(), so those that need a
 * clean start remove their folder first. Two guards change state of the whole process, its
 * environment and its file size limit, and put it back at the end of their scope, so the checks
 * that depend on them must stay inside that scope.
 */
#include "TestData.h"

#include "core/Errors.h"
#include "core/StringList.h"
#include "core/VMisc.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <vector>

namespace {
// Stands for a line break inside an escaped text, so that a text of several lines fits into one
// field of a line.
const QChar kSub(0x1A);

// Sets or clears an environment variable for the life of the object.
class TEnvGuard {
public:
  // The old value and its presence are read in the member list, before the body changes the
  // variable. A null value clears the variable, while an empty but non-null one sets it to an
  // empty text.
  TEnvGuard(const char *name, const QString &value) : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value.toUtf8());
  }
  ~TEnvGuard() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

private:
  // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
  const char *FName;
  QByteArray FOld;
  // An empty FOld alone could mean an unset or an empty variable; this flag tells the destructor
  // which one to bring back.
  bool FHad;
};
// Limits the size of files this process writes; a write beyond it fails
// instead of ending the process.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Max) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without special rights.
    limit.rlim_cur = Max;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error instead.
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~TFileSizeLimit() {
    // The limit goes back before the handler, so no write can meet the low limit with the old
    // handler in place.
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};
} // namespace

// HexStrToBytes removes the pairs it has read from the front of the text, so the next call goes on
// with the next field: reading two bytes of "0aFF1234x" leaves "1234x".
TEST(VMisc, HexBuffersReadConsecutiveFields) {
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
  EXPECT_EQ(BytesToHexStr(bytes, 3), QByteArray("00AB7F"));
  EXPECT_EQ(BytesToHexStr(nullptr, 3), QByteArray());
  EXPECT_EQ(BytesToHexStr(bytes, 0), QByteArray());

  QByteArray hex("0aFF1234x");
  unsigned char buf[4] = {};
  HexStrToBytes(hex, buf, 2);
  EXPECT_EQ(buf[0], 0x0A);
  EXPECT_EQ(buf[1], 0xFF);
  EXPECT_EQ(hex, QByteArray("1234x"));
  HexStrToBytes(hex, buf, 3); // only two whole pairs: nothing happens
  EXPECT_EQ(hex, QByteArray("1234x"));
  HexStrToBytes(hex, buf, 0); // all pairs
  EXPECT_EQ(buf[0], 0x12);
  EXPECT_EQ(buf[1], 0x34);
  EXPECT_EQ(hex, QByteArray("x"));

  QByteArray bad("12zz56");
  // The buffer still holds 0x12 from the call above; without clearing it, the last check would
  // pass even if nothing were written.
  std::memset(buf, 0, sizeof buf);
  HexStrToBytes(bad, buf, 3);
  EXPECT_EQ(bad, QByteArray("12zz56")); // left as it was
  EXPECT_EQ(buf[0], 0x12);              // bytes before the bad pair are written
}

TEST(VMisc, FileVersionNumberOfTheProgramIsLittleEndianParts) {
  const quint64 v = FileVersionNumber(ProgramFilePath());
  EXPECT_EQ(v, (quint64(RIVELO_VERSION_MAJOR) << 48) | (quint64(RIVELO_VERSION_MINOR) << 32) |
                   (quint64(RIVELO_VERSION_PATCH) << 16) | quint64(RIVELO_VERSION_TWEAK));
  EXPECT_EQ(FileVersionText(ProgramFilePath()), QStringLiteral("%1.%2.%3.%4")
                                                    .arg(RIVELO_VERSION_MAJOR)
                                                    .arg(RIVELO_VERSION_MINOR)
                                                    .arg(RIVELO_VERSION_PATCH)
                                                    .arg(RIVELO_VERSION_TWEAK));
  EXPECT_EQ(FileVersionNumber(TestOutDir()), 0u);
  EXPECT_EQ(FileVersionText(QStringLiteral("/no/such/file")), QString());

  // Stored little-endian, the number reads build, release, minor, major, two
  // bytes each (version 1.2.3.4 gives 04 00 03 00 02 00 01 00).
  const QStringList parts = FileVersionText(ProgramFilePath()).split(QLatin1Char('.'));
  // Stops the test here, since the loop below reads parts 3 down to 0.
  ASSERT_EQ(parts.size(), 4);
  QByteArray expected;
  // Goes from the last part to the first because the lowest 16 bits come first in memory. Both
  // sides are read as raw bytes, so the check presumes a little-endian machine, where a part of 4
  // gives "0400".
  for (int i = 3; i >= 0; --i) {
    const quint16 part = parts[i].toUShort();
    expected += BytesToHexStr(&part, 2);
  }
  unsigned char bytes[8];
  std::memcpy(bytes, &v, 8);
  EXPECT_EQ(BytesToHexStr(bytes, 8), expected);
}

// The bases are tried in the order of the test's name. One that is unset, empty or cannot hold the
// program's folder passes the choice on, and the folder is made on the way.
TEST(VMisc, SettingsIniPathPrefersAppDataThenUserProfileThenXdg) {
  const QString root = TestOutDir() + QStringLiteral("/settings-path");
  // Folders left by an earlier run would satisfy the isDir checks without the call having made
  // anything.
  QDir(root).removeRecursively();
  QDir().mkpath(root + QStringLiteral("/appdata"));
  QDir().mkpath(root + QStringLiteral("/profile"));
  QDir().mkpath(root + QStringLiteral("/xdg"));
  const QString name = QFileInfo(ProgramFilePath()).completeBaseName();
  {
    TEnvGuard a("APPDATA", root + QStringLiteral("/appdata"));
    TEnvGuard u("USERPROFILE", root + QStringLiteral("/profile"));
    EXPECT_EQ(SettingsIniPath(), root + QStringLiteral("/appdata/%1/%1.ini").arg(name));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/appdata/") + name).isDir());
  }
  {
    // QString("") is empty but not null, so the guard sets APPDATA to an empty value, which must
    // count as no base.
    TEnvGuard a("APPDATA", QString(""));
    TEnvGuard u("USERPROFILE", root + QStringLiteral("/profile"));
    EXPECT_EQ(SettingsIniPath(), root + QStringLiteral("/profile/%1/%1.ini").arg(name));
  }
  {
    TEnvGuard a("APPDATA", QString());
    TEnvGuard u("USERPROFILE", QString());
    TEnvGuard x("XDG_CONFIG_HOME", root + QStringLiteral("/xdg"));
    EXPECT_EQ(SettingsIniPath(), root + QStringLiteral("/xdg/%1/%1.ini").arg(name));
  }
  {
    // A fresh account: no configuration folder yet. It is made, never the program's folder used.
    TEnvGuard a("APPDATA", QString());
    TEnvGuard u("USERPROFILE", QString());
    TEnvGuard x("XDG_CONFIG_HOME", root + QStringLiteral("/fresh/.config"));
    EXPECT_EQ(SettingsIniPath(), root + QStringLiteral("/fresh/.config/%1/%1.ini").arg(name));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/fresh/.config/") + name).isDir());
  }
  {
    // A base where no folder can be made (it lies under a file): the next one.
    QFile file(root + QStringLiteral("/plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TEnvGuard a("APPDATA", root + QStringLiteral("/plain/deeper"));
    TEnvGuard u("USERPROFILE", QString());
    TEnvGuard x("XDG_CONFIG_HOME", root + QStringLiteral("/xdg"));
    EXPECT_EQ(SettingsIniPath(), root + QStringLiteral("/xdg/%1/%1.ini").arg(name));
  }
}

TEST(VMisc, NumbersInText) {
  EXPECT_EQ(MinNumberInText(QStringLiteral("a 1,5 b -2 c 10.")), QStringLiteral("-2"));
  EXPECT_EQ(MaxNumberInText(QStringLiteral("a 1,5 b -2 c 10.")), QStringLiteral("10"));
  // A number takes one decimal point at most, so "1.2.3" is read as 1.2 and then 3.
  EXPECT_EQ(MinNumberInText(QStringLiteral("1.2.3")), QStringLiteral("1.2"));
  EXPECT_EQ(MaxNumberInText(QStringLiteral("1.2.3")), QStringLiteral("3"));
  EXPECT_EQ(MaxNumberInText(QStringLiteral("Ду 5-3 мм")), QStringLiteral("5"));
  EXPECT_EQ(MinNumberInText(QStringLiteral("нет - чисел")), QString());
  EXPECT_EQ(MaxNumberInText(QStringLiteral("7 и 07")), QStringLiteral("7")); // ties keep the earlier
  // A minus sign alone is skipped as no number, but "-." is taken for one and fails to convert.
  EXPECT_THROW(MinNumberInText(QStringLiteral("x -. y")), ERvError);
  EXPECT_EQ(NamePart(QStringLiteral("a=b=c")), QStringLiteral("a"));
  EXPECT_EQ(NamePart(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(VMisc, TolerantParsersFallBackToTheDefault) {
  EXPECT_EQ(StrToFloatDefault(QStringLiteral("1,5"), 0), 1.5);
  // NaN is unequal even to itself, so it needs isnan. Only the upper-case spelling is read; "nan"
  // is among the refused texts below.
  EXPECT_TRUE(std::isnan(StrToFloatDefault(QStringLiteral("NAN"), 0)));
  for (const char *bad : {"", "abc", "nan", ".5", " 1", "1,5a"})
    EXPECT_EQ(StrToFloatDefault(QString::fromLatin1(bad), -7), -7) << bad;
  EXPECT_EQ(StrToFloatDefault(QStringLiteral("-1e2"), 0), -100);

  EXPECT_EQ(FloatTextDefault(QStringLiteral("1,5"), QStringLiteral("d")), QStringLiteral("1.5"));
  EXPECT_EQ(FloatTextDefault(QStringLiteral("1,5a"), QStringLiteral("d")), QStringLiteral("d"));

  EXPECT_EQ(StrToIntDefault(QStringLiteral("-12"), 3), -12);
  // 4000000000 is above the 32-bit maximum of 2147483647, so the default comes back, while the
  // 64-bit parser reads it.
  EXPECT_EQ(StrToIntDefault(QStringLiteral("4000000000"), 3), 3);
  EXPECT_EQ(StrToInt64Default(QStringLiteral("4000000000"), 3), 4000000000LL);
  EXPECT_EQ(StrToIntDefault(QStringLiteral("1.0"), 3), 3);

  EXPECT_TRUE(StrToBoolDefault(QStringLiteral("TRUE"), false));
  EXPECT_FALSE(StrToBoolDefault(QStringLiteral("false"), true));
  EXPECT_TRUE(StrToBoolDefault(QStringLiteral("-1"), false));
  EXPECT_FALSE(StrToBoolDefault(QStringLiteral("0"), true));
  EXPECT_TRUE(StrToBoolDefault(QStringLiteral("yes"), true));
}

TEST(VMisc, TimeTexts) {
  // Two parts are hours and minutes, three add seconds and four put days in front: 1:2:3:4 is
  // 86400 + 7200 + 180 + 4 = 93784. A lone number is hours with its fraction, so 0.25 gives 900,
  // but the minutes of 1:2.9 lose theirs: 3600 + 120 = 3720. An empty first or middle part gives
  // an empty text, while an empty last part adds nothing.
  const struct {
    const char *text, *secs;
  } cases[] = {{"1:30", "5400"},  {"1:2:3:4", "93784"}, {"0.25", "900"}, {"1.5", "5400"},
               {"1:", "3600"},    {" 2 :15", "8100"},    {"1:2.9", "3720"}, {"x:1:5", "65"},
               {":30", ""},       {"1::2", ""}};
  for (const auto &c : cases)
    EXPECT_EQ(TimeTextToSeconds(QString::fromLatin1(c.text)), QString::fromLatin1(c.secs)) << c.text;
  for (const char *bad : {"", "1:2:3:4:5"}) {
    try {
      TimeTextToSeconds(QString::fromLatin1(bad));
      // Without this line a call that throws nothing would pass unnoticed.
      ADD_FAILURE() << bad;
    } catch (const ERvError &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Неверный формат времени"));
    }
  }
  EXPECT_THROW(TimeTextToSeconds(QStringLiteral("1:x")), ERvError);
  // A part too large for any count of seconds still gives a whole number
  // (the sanitizer build watches the arithmetic behind it).
  for (const char *huge : {"1e300", "1:1e300", "1:2:-1e300", "1:2:3:1e19"}) {
    // The conversion refuses "inf", exponents and numbers beyond 64 bits, so ok shows that a plain
    // whole number came back.
    bool ok = false;
    TimeTextToSeconds(QString::fromLatin1(huge)).toLongLong(&ok);
    EXPECT_TRUE(ok) << huge;
  }

  EXPECT_EQ(SecondsToTimeText(3725, true), QStringLiteral("1:02:05"));
  EXPECT_EQ(SecondsToTimeText(3725, false), QStringLiteral("1:02"));
  // Hours are not folded into days: 108000 / 3600 = 30.
  EXPECT_EQ(SecondsToTimeText(108000, false), QStringLiteral("30:00"));
  EXPECT_EQ(SecondsToTimeTextHMS(59), QStringLiteral("0:00:59"));
}

TEST(VMisc, LcsLengthAndItsWorkTable) {
  // The table has one row and one column more than the texts have letters: "abcde" and "ace" take
  // 6 * 4 = 24 cells, two texts of eight letters 9 * 9 = 81.
  std::vector<qint32> work(64);
  EXPECT_EQ(LcsLength(QStringLiteral("abcde"), QStringLiteral("ace"), 0, work.data(), 63), 3);
  // With 2 as the third argument scattered single letters no longer count, so "ace" gives 0; "abe"
  // shares the adjacent pair "ab" and still gives 3, its single "e" included.
  EXPECT_EQ(LcsLength(QStringLiteral("abcde"), QStringLiteral("ace"), 2, work.data(), 63), 0);
  EXPECT_EQ(LcsLength(QStringLiteral("abcde"), QStringLiteral("abe"), 2, work.data(), 63), 3);
  EXPECT_EQ(LcsLength(QString(), QStringLiteral("ace"), 0, work.data(), 63), 0);
  try {
    LcsLength(QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), 0, work.data(), 63); // needs 81 cells
    ADD_FAILURE();
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Text(), QStringLiteral("Требуется больше памяти"));
  }
}

TEST(VMisc, FillDWordsFillsEveryCell) {
  // The sixth cell lies just past the filled range and must stay 0; a negative count must write
  // nothing.
  quint32 cells[6] = {};
  FillDWords(cells, 5, 0xDEADBEEF);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(cells[i], 0xDEADBEEFu);
  EXPECT_EQ(cells[5], 0u);
  FillDWords(cells, -1, 1);
  EXPECT_EQ(cells[0], 0xDEADBEEFu);
}

TEST(VMisc, ReplaceAllRepeatsUntilGoneAndEndsForSelfFeedingReplacements) {
  EXPECT_EQ(ReplaceAll(QStringLiteral("a     b  c"), QStringLiteral("  "), QStringLiteral(" ")), QStringLiteral("a b c"));
  // Each pass can create a new match, so passes repeat until none is left: "aaab", "aab", "ab",
  // "b".
  EXPECT_EQ(ReplaceAll(QStringLiteral("aaab"), QStringLiteral("ab"), QStringLiteral("b")), QStringLiteral("b"));
  EXPECT_EQ(ReplaceAll(QStringLiteral("xyz"), QString(), QStringLiteral("q")), QStringLiteral("xyz"));
  // The replacement holds the searched text: each found place is replaced once.
  EXPECT_EQ(ReplaceAll(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("..")), QStringLiteral("a..b..c"));
  EXPECT_EQ(ReplaceAll(QStringLiteral("xx"), QStringLiteral("x"), QStringLiteral("yxy")), QStringLiteral("yxyyxy"));
}

TEST(VMisc, LineBreakEscaping) {
  // Line feeds are dropped, one line break at the end is cut off and each remaining carriage
  // return becomes kSub. Unescaping gives back a bare carriage return, so the round trip does not
  // restore the text exactly.
  const QString escaped = EscapeLineBreaks(QStringLiteral("a\r\nb\r\n"));
  EXPECT_EQ(escaped, QStringLiteral("a") + kSub + QStringLiteral("b"));
  EXPECT_EQ(UnescapeLineBreaks(escaped), QStringLiteral("a\rb"));
  EXPECT_EQ(EscapeLineBreaks(QStringLiteral("a\nb\r\r")), QStringLiteral("ab") + kSub);
}

// Positions count from 1 and the result is where the next field starts, so a caller can loop until
// it gets 0. After the last field the result is one past an imagined tab: "b" at 3, tab at 4,
// result 5.
TEST(VMisc, SplitFileFieldWalksTabbedFields) {
  TStringList list;
  const QString line = QStringLiteral("a\tb");
  EXPECT_EQ(SplitFileField(line, list, 1), 3);
  EXPECT_EQ(list.Text(), QStringLiteral("a\r\n"));
  EXPECT_EQ(SplitFileField(line, list, 3), 5);
  EXPECT_EQ(list.Text(), QStringLiteral("b\r\n"));
  // At the end the list keeps its old content, unlike for an empty field, which clears it and
  // returns a position.
  EXPECT_EQ(SplitFileField(line, list, 5), 0);
  EXPECT_EQ(list.Text(), QStringLiteral("b\r\n"));

  // kSub splits one field into lines, here "x" and "y"; the tab is at 4, so the next field starts
  // at 5.
  EXPECT_EQ(SplitFileField(QStringLiteral("x") + kSub + QStringLiteral("y\tz"), list, 1), 5);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(SplitFileField(QStringLiteral("\tz"), list, 1), 2); // empty first field
  EXPECT_EQ(list.Count(), 0);
}

TEST(VMisc, SaveStringsBufferedKeepsTheOldFileWhenWritingFails) {
  const QString dir = TestOutDir() + QStringLiteral("/save-buffered");
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/out.txt");
  TStringList list;
  for (int i = 0; i < 5000; ++i)
    list.Add(QStringLiteral("строка %1").arg(i));
  SaveStringsBuffered(list, path);
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Text(), list.Text());

  // Writing stops part of the way (the file size limit is reached, which
  // binds root too): the save fails, the old file stays whole and no
  // temporary file is left behind.
  TStringList bigger;
  for (int i = 0; i < 20000; ++i)
    bigger.Add(QStringLiteral("новая строка %1").arg(i));
  {
    // Even at one byte a line, 20000 lines exceed 16384 bytes, so the save must fail. The block
    // ends the limit before anything else is written.
    TFileSizeLimit limit(16384);
    EXPECT_THROW(SaveStringsBuffered(bigger, path), ERvError);
  }
  back.LoadFromFile(path);
  EXPECT_EQ(back.Text(), list.Text());
  // Hidden files are listed too, so a temporary file with a leading dot would show up.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});
  TStringList other;
  other.Add(QStringLiteral("new"));
  // A path that names a folder cannot be replaced either way.
  EXPECT_THROW(SaveStringsBuffered(other, dir), ERvError);
}

TEST(VMisc, ProjectKeyIsMd5OfLowerCasedUtf8) {
  const QString path = QStringLiteral("C:\\Модели\\Сеть.darOdizo");
  const QString key = TextDigest(path);
  EXPECT_EQ(key, QString::fromLatin1(
                     QCryptographicHash::hash(QStringLiteral("c:\\модели\\сеть.darodizo").toUtf8(), QCryptographicHash::Md5)
                         .toHex()));
  // Spellings of a path that differ only in case share one key, Cyrillic letters included, so the
  // lower-casing must go beyond ASCII.
  EXPECT_EQ(TextDigest(path.toUpper()), key);
  EXPECT_EQ(TextDigest(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  // This is the well-known MD5 of "abc", which shows that the text is lower-cased before hashing.
  EXPECT_EQ(TextDigest(QStringLiteral("ABC")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(VMisc, DeleteToRecycleBinRemovesTheFile) {
  // A data home that does not exist yet, as on a fresh account: the trash
  // must still go there, never into the current folder.
  const QString root = TestOutDir() + QStringLiteral("/trash-home");
  QDir(root).removeRecursively();
  // The desktop trash lies under this folder, so the guard also keeps the test out of the user's
  // own trash.
  TEnvGuard home("XDG_DATA_HOME", root);
  const QString path = TestOutDir() + QStringLiteral("/to-trash.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  DeleteToRecycleBin(path);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Trash/files/to-trash.txt")));
  DeleteToRecycleBin(path); // nothing left: reports nothing
}

TEST(VMisc, TimeStampCountsNanoseconds) {
  const qint64 a = ReadTimeStamp();
  const qint64 b = ReadTimeStamp();
  // Equal stamps are allowed, as two calls may fall within one step of the clock.
  EXPECT_GE(b, a);
  EXPECT_EQ(CpuFrequency(), 1000000000);
}
