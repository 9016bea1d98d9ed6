/*
 * Checks that TProgramSecrets, its second argument false, keeps passwords in the given file, and
 * that MoveSecretSettings carries secret keys there out of the settings.
 */
#include "app/ProgramSecrets.h"
#include "core/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ProgramSecrets, WithoutADesktopStoreTheyLiveInAPrivateFileOfTheirOwn) {
  QTemporaryDir dir;
  const QString file = dir.filePath("Rivelo.secrets");
  {
    // The block destroys this object before the file is examined, so a value held only in its
    // memory would not reach the next one.
    TProgramSecrets s(file, false);
    EXPECT_TRUE(s.UsesFile());
    EXPECT_TRUE(s.FileWarning().contains(file));
    EXPECT_FALSE(s.Password("edDaDataKey"));
    s.SetPassword("edDaDataKey", "k-123");
    s.SetPassword("/links/a.udl", "p=ss");
    EXPECT_EQ(s.Password("edDaDataKey"), "k-123");
  }
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  // The mask drops the file type bits; 0600 leaves read and write to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TProgramSecrets again(file, false);
  EXPECT_EQ(again.Password("/links/a.udl"), "p=ss");
  again.SetPassword("/links/a.udl", QString()); // an empty one is removed
  // A fresh object shows that the removal reached the file.
  EXPECT_FALSE(TProgramSecrets(file, false).Password("/links/a.udl"));
}

TEST(ProgramSecrets, SecretKeysMoveOutOfTheSettingsAndNeverReachTheIni) {
  QTemporaryDir dir;
  TSettings &store = *ProgramSettings;
  // The store is global, so it is emptied before and after.
  store.Clear();
  store.SetValue("edDaDataKey", "k-123");
  store.SetValue("edDaDataSecret", "s-456");
  store.SetValue("edRegion", "Москва");
  TProgramSecrets s(dir.filePath("Rivelo.secrets"), false);
  MoveSecretSettings(store, s);
  // -1 means the name itself is gone, not merely blanked.
  EXPECT_EQ(store.IndexOfName("edDaDataKey"), -1);
  EXPECT_EQ(store.IndexOfName("edDaDataSecret"), -1);
  EXPECT_EQ(store.Values("edRegion"), "Москва");
  EXPECT_EQ(s.Password("edDaDataKey"), "k-123");
  EXPECT_EQ(s.Password("edDaDataSecret"), "s-456");
  store.Clear();
}

} // namespace
