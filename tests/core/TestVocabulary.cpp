/*
 * Checks the translation of interface texts by section and escaped key, first without a vocabulary
 * file and then with one. A text that is not found comes back as it is and, once a file is set, is
 * gathered in a list and, if asked for, written to the file as a key to fill in. Scripts build on
 * the same lookup and then fill numbered placeholders, and the key escaping is checked on its own
 * at the end.
 */
#include "TestData.h"

#include "core/IniFile.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "core/Vocabulary.h"

#include <QFile>
#include <QObject>
#include <gtest/gtest.h>

namespace {

// Removes what an earlier run left, so the returned path names no file until the test or the
// vocabulary makes one.
QString VocabularyPath(const char *Name) {
  const QString path = TestOutDir() + QStringLiteral("/vocabulary-%1.ini").arg(QLatin1String(Name));
  QFile::remove(path);
  return path;
}

TEST(Vocabulary, WithoutAFileTextsPassThroughApartFromTheBlankRules) {
  VTranslate t;
  const QString section = QStringLiteral("TfmTest");
  const std::pair<const char *, const char *> cases[] = {
      {"Save layer ", "Save layer "},
      {"  Сохранить  ", "  Сохранить  "},
      {"a\r\nb", "a\r\nb"},
      {"100% = всё", "100% = всё"},
      {"literal %EQ and %%%", "literal %EQ and %%%"},
      {"   ", ""},
      {"", ""},
      {"\r\nтекст\t", "текст"},  // control characters at the ends are trimmed away
      {"  x=y", " x=y"},         // the key "x%EQy" is longer than the text: one blank comes back
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(t.Str(section, QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  // Without a file nothing counts as missing, so the list stays empty.
  EXPECT_EQ(t.Untranslated().Count(), 0);

  EXPECT_EQ(t.List(section, QStringLiteral("\r\na\r\n\r\nb")), QStringLiteral("a\r\n\r\nb"));

  TStringList src;
  for (const char *s : {"Слой %01 из %02, снова %01", "x", "y"})
    src.Add(QString::fromUtf8(s));
  // The first line is the template and the lines after it are the values, %01 taking the first one
  // wherever it occurs. The call empties the list, so it must be filled again before another use.
  EXPECT_EQ(t.Script(section, src), QStringLiteral("Слой x из y, снова x"));
  EXPECT_EQ(src.Count(), 0);
  TStringList tenth;
  tenth.Add(QStringLiteral("%0A|%01"));
  for (int i = 1; i <= 10; ++i)
    tenth.Add(QString::number(i));
  // Placeholder numbers are hexadecimal: %0A is the tenth value, here "10".
  EXPECT_EQ(t.Script(section, tenth), QStringLiteral("10|1"));
  TStringList loop;
  loop.Add(QStringLiteral("<%01>"));
  loop.Add(QStringLiteral("%01%01")); // a replacement holding its own placeholder ends
  EXPECT_EQ(t.Script(section, loop), QStringLiteral("<%01%01>"));
}

TEST(Vocabulary, TranslatesThroughTheFileAndGathersWhatIsMissing) {
  const QString path = VocabularyPath("translate");
  {
    TIniFile ini(path);
    // A bare "=" would end the key in the file, so %EQ stands for it in keys and values alike.
    ini.WriteString(QStringLiteral("TfmTest"), QStringLiteral("%EQ"), QStringLiteral("%EQ%EQ"));
    ini.WriteString(QStringLiteral("TfmTest"), QStringLiteral("Сохранить слой"), QStringLiteral("Save layer"));
    // %CR stands for \n and %LF for \r, so this key matches "две\nстроки" and its translation
    // holds \r.
    ini.WriteString(QStringLiteral("TfmTest"), QStringLiteral("две%CRстроки"), QStringLiteral("two%LFlines"));
    ini.WriteString(QStringLiteral("no.name"), QStringLiteral("Да"), QStringLiteral("Yes"));
    ini.UpdateFile();
  }
  VTranslate t;
  t.SetFile(path, true);
  EXPECT_EQ(t.Str(QStringLiteral("TfmTest"), QStringLiteral("=")), QStringLiteral("=="));
  EXPECT_EQ(t.Str(QStringLiteral("TfmTest"), QStringLiteral(" Сохранить слой ")), QStringLiteral(" Save layer "));
  EXPECT_EQ(t.Str(QStringLiteral("TfmTest"), QStringLiteral("две\nстроки")), QStringLiteral("two\rlines"));
  // An empty section is looked up under "no.name".
  EXPECT_EQ(t.Str(QString(), QStringLiteral("Да")), QStringLiteral("Yes"));
  QObject form;
  form.setObjectName(QStringLiteral("TfmTest"));
  TStringList src;
  src.Add(QStringLiteral("%01"));
  src.Add(QStringLiteral("="));
  // The object's name serves as the section, and the value "=" is itself translated to "==" before
  // it fills %01.
  EXPECT_EQ(t.Script(&form, src), QStringLiteral("=="));

  const int missing = t.Untranslated().Count(); // the script's own text "%01" among them
  EXPECT_EQ(t.Str(QStringLiteral("TfmTest"), QStringLiteral("Новый=текст")), QStringLiteral("Новый=текст"));
  EXPECT_EQ(t.Str(QStringLiteral("TfmTest"), QStringLiteral("Новый=текст")), QStringLiteral("Новый=текст"));
  // The same missing text was asked for twice but is listed once.
  EXPECT_EQ(t.Untranslated().Count(), missing + 1);
  EXPECT_GE(t.Untranslated().IndexOf(QStringLiteral("TfmTest=Новый%EQтекст")), 0);
  TIniFile written(path);
  EXPECT_TRUE(written.ValueExists(QStringLiteral("TfmTest"), QStringLiteral("Новый%EQтекст")));
  // The default "?" would show a missing key, so the empty result means that the key was written
  // with no translation.
  EXPECT_EQ(written.ReadString(QStringLiteral("TfmTest"), QStringLiteral("Новый%EQтекст"), QStringLiteral("?")), QString());

  VTranslate quiet;
  // With false, missing texts are gathered in memory only and no file is made.
  quiet.SetFile(VocabularyPath("quiet"), false);
  EXPECT_EQ(quiet.Str(QStringLiteral("TfmTest"), QStringLiteral("Текст")), QStringLiteral("Текст"));
  EXPECT_EQ(quiet.Untranslated().Count(), 1);
  EXPECT_FALSE(QFile::exists(TestOutDir() + QStringLiteral("/vocabulary-quiet.ini")));
}

TEST(Vocabulary, KeysEscapeAndUnescapeInOnePass) {
  const QString text = QStringLiteral("50% = a\nb\rc %EQ %%%");
  // A plain % becomes %%%, so a literal "%EQ" turns into "%%%EQ". Undoing the marks one kind after
  // another could mistake its tail for an equals sign, hence the single pass.
  EXPECT_EQ(VTranslate::EscapeKey(text), QStringLiteral("50%%% %EQ a%CRb%LFc %%%EQ %%%%%%%%%"));
  EXPECT_EQ(VTranslate::UnescapeKey(VTranslate::EscapeKey(text)), text);
}

} // namespace
