/*
 * Checks the program's settings: a list of name=value lines with typed access, saved as one
 * section of an INI file, and the choice of that file's path. The fixture works on the one global
 * store, so its tests share state and must clear it. Getters come in two forms, one falling back
 * to a given default and one raising ERvError, and many tests try both. The path test needs no
 * store; it varies environment variables block by block and looks at the folder chosen.
 */
#include "EnvGuard.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/ProgramFile.h"
#include "core/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The store is the program's single one: every test starts it empty.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override { S.Clear(); }
  // Clearing afterwards too keeps these values from whatever uses the global store next.
  void TearDown() override { S.Clear(); }
  // A reference, not a copy: what a test writes here is what the whole program would see.
  TSettings &S = *ProgramSettings;
};

} // namespace

TEST_F(SettingsTest, OneStoreForTheProgram) { EXPECT_EQ(&TSettings::Instance(), ProgramSettings); }

TEST_F(SettingsTest, TypedValuesAreStoredInTheirTextForms) {
  // True is stored as -1, not 1, and reals with nine decimals, so the comparison below pins the
  // exact text that ends up in the file.
  S.SetBool(QStringLiteral("cbOn"), true);
  S.SetBool(QStringLiteral("cbOff"), false);
  S.SetInt(QStringLiteral("seWait"), -15);
  S.SetFloat(QStringLiteral("edZoom"), 1.5);
  EXPECT_EQ(S.Text(), QStringLiteral("cbOn=-1\r\ncbOff=0\r\nseWait=-15\r\nedZoom=1.500000000\r\n"));
  // Writing replaces the line in place (under the name as now written); names
  // ignore letter case; an empty value removes the line.
  S.SetInt(QStringLiteral("SEWAIT"), 3);
  S.SetValue(QStringLiteral("cboff"), QString());
  EXPECT_EQ(S.Text(), QStringLiteral("cbOn=-1\r\nSEWAIT=3\r\nedZoom=1.500000000\r\n"));
}

TEST_F(SettingsTest, BooleansReadWordsAndNumbers) {
  const struct {
    const char *Text;
    bool Value;
  } cases[] = {{"-1", true}, {"1", true}, {"True", true}, {"FALSE", false}, {"0", false}, {" 2.5 ", true}};
  // Any number other than zero is true, words match in any letter case and spaces around the value
  // are ignored, so " 2.5 " reads as true.
  for (const auto &c : cases) {
    S.SetValue(QStringLiteral("b"), QString::fromLatin1(c.Text));
    EXPECT_EQ(S.GetBool(QStringLiteral("b")), c.Value) << c.Text;
    // The default is the opposite of the expected value, so a getter that fell back to it would be
    // caught.
    EXPECT_EQ(S.GetBool(QStringLiteral("b"), !c.Value), c.Value) << c.Text;
  }
}

TEST_F(SettingsTest, DefaultsForMissingBlankAndBadValuesWhileStrictGettersRaise) {
  for (const char *text : {"", "   ", "abc"}) {
    S.Clear();
    // The empty case leaves the name missing altogether. The others go in as raw lines through
    // Add, because the setters would not write a blank or bad number.
    if (*text)
      S.Add(QStringLiteral("k=") + QString::fromLatin1(text));
    SCOPED_TRACE(text);
    EXPECT_EQ(S.GetInt(QStringLiteral("k"), 15), 15);
    EXPECT_FALSE(S.GetBool(QStringLiteral("k"), false));
    EXPECT_EQ(S.GetFloat(QStringLiteral("k"), 0.25), 0.25);
    EXPECT_THROW(S.GetInt(QStringLiteral("k")), ERvError);
    EXPECT_THROW(S.GetBool(QStringLiteral("k")), ERvError);
    EXPECT_THROW(S.GetFloat(QStringLiteral("k")), ERvError);
  }
  S.SetValue(QStringLiteral("k"), QStringLiteral(" 42 "));
  EXPECT_EQ(S.GetInt(QStringLiteral("k"), 15), 42);
}

TEST_F(SettingsTest, RealsUseThePointOnly) {
  S.SetValue(QStringLiteral("f"), QStringLiteral("2.5"));
  EXPECT_EQ(S.GetFloat(QStringLiteral("f"), 0), 2.5);
  S.SetValue(QStringLiteral("f"), QStringLiteral("2,5"));
  // The comma makes the whole value bad: the default 0 comes back, not the 2 that a parser
  // stopping at the comma would give.
  EXPECT_EQ(S.GetFloat(QStringLiteral("f"), 0), 0);
  EXPECT_THROW(S.GetFloat(QStringLiteral("f")), ERvError);
}

TEST_F(SettingsTest, TheFirstOfTwoEqualNamesIsRead) {
  // Add appends without looking for the name, which is how two lines with equal names can arise;
  // SetValue would replace the first.
  S.Add(QStringLiteral("Dup=1"));
  S.Add(QStringLiteral("dup=2"));
  EXPECT_EQ(S.GetInt(QStringLiteral("DUP")), 1);
}

TEST_F(SettingsTest, FileRoundTripReplacesOnlyItsSection) {
  const QString path = WriteTestFile(QStringLiteral("settings.ini"),
                               "[Layer1]\r\nMinX=1\r\n[Settings]\r\nold=gone\r\n[Layers]\r\nA=B\r\n");
  S.SetBool(QStringLiteral("cbCanUndo"), true);
  S.SetBool(QStringLiteral("cbShowGreet"), false);
  S.SetFloat(QStringLiteral("edZoom"), 1.5);
  // The value itself contains "=", so only the first "=" of a line may split name from value.
  S.SetValue(QStringLiteral("edName"), QStringLiteral("Узел=1"));
  S.SaveToFile(path, QStringLiteral("Settings"));
  // The old section is dropped from the middle and the new one written at the end, with an empty
  // line between sections. The other sections keep their lines and order, and the Cyrillic name is
  // stored as Windows-1251 bytes.
  EXPECT_EQ(FileBytes(path), QByteArray("[Layer1]\r\nMinX=1\r\n\r\n[Layers]\r\nA=B\r\n\r\n[Settings]\r\n"
                                      "cbCanUndo=-1\r\ncbShowGreet=0\r\nedZoom=1.500000000\r\n"
                                      "edName=\xD3\xE7\xE5\xEB=1\r\n"));
  S.Clear();
  // This line must vanish: loading replaces the store's content instead of adding to it. The
  // section is then asked for in lower case although the file has it as [Settings].
  S.Add(QStringLiteral("stale=1"));
  S.LoadFromFile(path, QStringLiteral("settings"));
  EXPECT_EQ(S.Text(), QStringLiteral("cbCanUndo=-1\r\ncbShowGreet=0\r\nedZoom=1.500000000\r\nedName=Узел=1\r\n"));
  EXPECT_TRUE(S.GetBool(QStringLiteral("cbCanUndo")));
  EXPECT_EQ(S.GetFloat(QStringLiteral("edZoom")), 1.5);
}

// Paths and names are not all Windows-1251: a recent project in a folder
// with a Latin accent, a Kazakh letter or a Chinese sign must come back as it
// was saved, and so must the other sections of the file.
TEST_F(SettingsTest, ValuesOutsideWindows1251ReadBackUnchanged) {
  const QString path = WriteTestFile(QStringLiteral("wide.ini"), "[Layer1]\r\nName=\xD3\xE7\xE5\xEB\r\n");
  const QString values[] = {
      QStringLiteral("/home/müller/Проекты/сеть.rvl"),
      QStringLiteral("C:\\Қала\\су құбыры.rvl"),
      QStringLiteral("D:/水网/模型.rvl"),
  };
  for (int i = 0; i < 3; ++i)
    S.SetValue(QStringLiteral("RecentFile") + QString::number(i), values[i]);
  // The test fixes no encoding for the file, only that every character survives the round trip.
  S.SaveToFile(path, QStringLiteral("Settings"));
  S.Clear();
  S.LoadFromFile(path, QStringLiteral("Settings"));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(S.Values(QStringLiteral("RecentFile") + QString::number(i)), values[i]);
  // This section was in Windows-1251 before the save. If saving changes the file's encoding, the
  // section has to be converted with it, or the name would come back garbled.
  S.LoadFromFile(path, QStringLiteral("Layer1"));
  EXPECT_EQ(S.Values(QStringLiteral("Name")), QStringLiteral("Узел"));
}

TEST_F(SettingsTest, MissingFileOrSectionLeavesTheStoreEmpty) {
  // A line is put in before each load, so a count of 0 proves that the load emptied the store even
  // though it found nothing to read.
  S.Add(QStringLiteral("a=1"));
  EXPECT_NO_THROW(S.LoadFromFile(TestOutDir() + QStringLiteral("/no-such-settings.ini"), QStringLiteral("Settings")));
  EXPECT_EQ(S.Count(), 0);
  const QString path = WriteTestFile(QStringLiteral("other.ini"), "[Other]\r\na=1\r\n");
  S.Add(QStringLiteral("a=1"));
  S.LoadFromFile(path, QStringLiteral("Settings"));
  EXPECT_EQ(S.Count(), 0);
}

TEST_F(SettingsTest, AnUnwritableFileRaises) {
  // A folder in place of the file cannot be replaced.
  const QString path = TestOutDir() + QStringLiteral("/settings-folder.ini");
  QDir().mkpath(path);
  S.SetInt(QStringLiteral("a"), 1);
  EXPECT_THROW(S.SaveToFile(path, QStringLiteral("Settings")), ERvError);
}

TEST(SettingsIniPath, PrefersAppDataThenUserProfileThenXdg) {
  const QString root = TestOutDir() + QStringLiteral("/settings-path");
  // Folders left by an earlier run would hide a failure to create them.
  QDir(root).removeRecursively();
  QDir().mkpath(root + QStringLiteral("/appdata"));
  QDir().mkpath(root + QStringLiteral("/profile"));
  QDir().mkpath(root + QStringLiteral("/xdg"));
  // The program's base name serves twice, as the folder and as the file name; arg replaces both %1
  // at once.
  const QString name = QFileInfo(ProgramFilePath()).completeBaseName();
  {
    TEnvGuard a("APPDATA", root + QStringLiteral("/appdata"));
    TEnvGuard u("USERPROFILE", root + QStringLiteral("/profile"));
    EXPECT_EQ(SettingsIniPath(), root + QStringLiteral("/appdata/%1/%1.ini").arg(name));
    // Asking for the path also creates the program's folder, so a save can follow directly.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/appdata/") + name).isDir());
  }
  {
    // An empty APPDATA counts as not given, so the user profile is next in line.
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
    // Neither "fresh" nor ".config" exists, so the missing parents have to be made as well.
    TEnvGuard x("XDG_CONFIG_HOME", root + QStringLiteral("/fresh/.config"));
    EXPECT_EQ(SettingsIniPath(), root + QStringLiteral("/fresh/.config/%1/%1.ini").arg(name));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/fresh/.config/") + name).isDir());
  }
  {
    // A base where no folder can be made (it lies under a file): the next one.
    QFile file(root + QStringLiteral("/plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // No folder can be created below a plain file, whatever rights the user has, so this base
    // fails reliably. With no profile given either, the XDG folder is what remains.
    TEnvGuard a("APPDATA", root + QStringLiteral("/plain/deeper"));
    TEnvGuard u("USERPROFILE", QString());
    TEnvGuard x("XDG_CONFIG_HOME", root + QStringLiteral("/xdg"));
    EXPECT_EQ(SettingsIniPath(), root + QStringLiteral("/xdg/%1/%1.ini").arg(name));
  }
}
