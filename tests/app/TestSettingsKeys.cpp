/*
 * Checks the table of known setting keys and the pass that applies it to a settings store.
 * InitSettingsDefaults adds missing keys and corrects stored values in place, by a rule that
 * depends on the key's kind.
 */
#include "app/SettingsKeys.h"
#include "core/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

class SettingsKeys : public testing::Test {
protected:
  // The store is shared by the whole process, and a leftover value would count as a stored one and
  // keep its default from being set.
  void SetUp() override { S.Clear(); }
  void TearDown() override { S.Clear(); }
  TSettings &S = *ProgramSettings;
};

TEST_F(SettingsKeys, AnEmptyStoreGetsEverySpinAndCheckKeyAndNoEmptyEditKey) {
  InitSettingsDefaults(S);
  for (const TSettingKey &k : SettingKeys()) {
    const QString v = S.Values(QLatin1String(k.Name));
    switch (k.Kind) {
    case TSettingKind::Spin:
      EXPECT_EQ(v, QString::number(k.Default)) << k.Name;
      break;
    case TSettingKind::Check:
      EXPECT_EQ(v, k.Default ? QStringLiteral("-1") : QStringLiteral("0")) << k.Name;
      break;
    case TSettingKind::Edit:
      // An edit key without default text must be absent from the store, not present with an empty
      // value.
      if (*k.DefaultText)
        EXPECT_EQ(v, QString::fromUtf8(k.DefaultText)) << k.Name;
      else
        EXPECT_EQ(S.IndexOfName(QLatin1String(k.Name)), -1) << k.Name;
      break;
    }
  }
  // The loop compares the store with the very table that filled it, so these literals catch a
  // wrong default in the table.
  EXPECT_EQ(S.Values("seRecentCnt"), "3");
  EXPECT_EQ(S.Values("cbShowGreet"), "-1");
  EXPECT_EQ(S.Values("cbInverseZoom"), "0");
  EXPECT_EQ(S.Values("CommandTimeout"), "120");
  EXPECT_FALSE(S.Values("UpdateServer").isEmpty());
}

TEST_F(SettingsKeys, StoredValuesAreBroughtIntoRangeAndForm) {
  struct Case {
    const char *Key, *Stored, *Expected;
  };
  // Numbers are trimmed and clamped (400 to 370, 1 to 5), unreadable ones fall back to the
  // default, and edit texts keep even their spaces.
  const Case cases[] = {
      {"seNightInflow", "400", "370"}, {"seAVGInterval", "1", "5"}, {"seZoomSpeed", " 35 ", "35"},
      {"cbShowGreet", "False", "0"},   {"cbDebugMode", "true", "-1"}, {"seRecentCnt", "много", "3"},
      {"cbCanUndo", "может быть", "-1"}, {"TempDirEdit", " /x/y ", " /x/y "}, {"edRegion", "Москва", "Москва"},
  };
  for (const Case &c : cases)
    S.SetValue(QString::fromUtf8(c.Key), QString::fromUtf8(c.Stored));
  InitSettingsDefaults(S);
  for (const Case &c : cases)
    EXPECT_EQ(S.Values(QString::fromUtf8(c.Key)), QString::fromUtf8(c.Expected)) << c.Key;
}

TEST_F(SettingsKeys, TheAddressServiceKeysAreSecretsAndFoundByAnyCase) {
  ASSERT_NE(FindSettingKey("EDDADATAKEY"), nullptr);
  EXPECT_TRUE(FindSettingKey("edDaDataKey")->Secret);
  EXPECT_TRUE(FindSettingKey("edDaDataSecret")->Secret);
  EXPECT_FALSE(FindSettingKey("edRegion")->Secret);
  EXPECT_EQ(FindSettingKey("edNoSuchKey"), nullptr);
}

} // namespace
