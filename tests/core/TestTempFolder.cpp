/*
 * Checks how the private temp folder's path is chosen and made, how old files are cleared from it,
 * and how a project's temp files are named. The folder tests offer a shared and a cache location
 * below a throwaway root, so a refused shared folder shows as the cache folder coming back with a
 * log line. The clean-up tests write files with set ages and leading bytes, then pass in their own
 * version and current time.
 */
#include "core/FileLock.h"
#include "core/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat on a path without its ending slash, because "link/" would be resolved to the target
// and the link's own mode missed. The 07777 mask keeps the set-id and sticky bits, so a comparison
// with 0700 also fails when one of them is set.
mode_t ModeOf(const QString &Path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(QDir::cleanPath(Path)).constData(), &st), 0) << Path.toStdString();
  return st.st_mode & 07777;
}

// Blank sources are skipped after trimming: "   " followed by "/t" gives "/t/Rivelo/". An ending
// slash is not doubled, and four empty sources give an empty path, not "/Rivelo/".
TEST(TempFolder, CandidateTakesTheFirstSourceGiven) {
  struct Case {
    TTempFolderSources Sources;
    QString Expected;
  };
  const Case cases[] = {
      {{"  /x/y  ", "/t", "/d", "/c"}, "/x/y/Rivelo/"},
      {{"/x/y/", "/t", "/d", "/c"}, "/x/y/Rivelo/"},
      {{"   ", "/t", "/d", "/c"}, "/t/Rivelo/"},
      {{"", "", "/d/", "/c"}, "/d/Rivelo/"},
      {{"", "", "", "/c"}, "/c/Rivelo/"},
      {{"", "", "", ""}, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TempFolderCandidate(c.Sources), c.Expected) << c.Sources.TempDirEdit.toStdString();
}

class PrivateFolder : public testing::Test {
protected:
  QTemporaryDir Root;
  QString Shared() const { return Root.path() + QStringLiteral("/shared"); }
  QString Cache() const { return Root.path() + QStringLiteral("/cache"); }
  // The empty first and third sources are passed over, which leaves the shared folder as first
  // choice and the cache as the fallback.
  TTempFolderSources Sources() const { return {QString(), Shared(), QString(), Cache()}; }
  QString SharedFolder() const { return Shared() + QStringLiteral("/Rivelo/"); }
  QString CacheFolder() const { return Cache() + QStringLiteral("/Rivelo/"); }
};

TEST_F(PrivateFolder, IsMadeWithEveryLevelAndOnlyForItsOwner) {
  QStringList log;
  EXPECT_EQ(MakePrivateTempFolder(Sources(), log), SharedFolder());
  EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
  EXPECT_EQ(ModeOf(SharedFolder()), 0700u);
}

// Mode 0755 lets others read but not write, so they can't have put anything inside; the folder is
// kept and tightened to 0700, not refused.
TEST_F(PrivateFolder, AnOwnFolderOpenForReadingIsClosed) {
  QDir().mkpath(SharedFolder());
  ::chmod(QFile::encodeName(SharedFolder()).constData(), 0755);
  QStringList log;
  EXPECT_EQ(MakePrivateTempFolder(Sources(), log), SharedFolder());
  EXPECT_EQ(ModeOf(SharedFolder()), 0700u);
}

// A folder someone else could have prepared is refused for the cache folder.
TEST_F(PrivateFolder, AnUnsafeFolderIsRefusedWithALogLine) {
  struct Case {
    const char *What;
    std::function<void(const QString &)> Spoil;
    const char *Reason;
  };
  const Case cases[] = {
      {"writable by others", [](const QString &F) {
         QDir().mkpath(F);
         ::chmod(QFile::encodeName(F).constData(), 0777);
       },
       "доступен для записи"},
      {"writable by the group", [](const QString &F) {
         QDir().mkpath(F);
         ::chmod(QFile::encodeName(F).constData(), 0770);
       },
       "доступен для записи"},
      {"a symbolic link", [this](const QString &F) {
         // The link's parent has to exist first, and the link's name goes through cleanPath
         // because F ends in a slash.
         QDir().mkpath(Shared());
         QDir().mkpath(Root.path() + "/elsewhere");
         QFile::link(Root.path() + "/elsewhere", QDir::cleanPath(F));
       },
       "символической ссылкой"},
      {"a file", [this](const QString &F) {
         QDir().mkpath(Shared());
         QFile f(QDir::cleanPath(F));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       },
       "не каталог"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    // Both folders are wiped for each case, so leftovers of the one before can't decide the
    // result.
    QDir(Shared()).removeRecursively();
    QDir(Cache()).removeRecursively();
    c.Spoil(SharedFolder());
    QStringList log;
    EXPECT_EQ(MakePrivateTempFolder(Sources(), log), CacheFolder());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(SharedFolder())) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QString::fromUtf8(c.Reason))) << log[0].toStdString();
    EXPECT_EQ(ModeOf(CacheFolder()), 0700u);
  }
}

// A private folder inside a shared one is only safe where the shared one is
// sticky: otherwise another user could rename it away and put a folder of
// links in its place after the check.
TEST_F(PrivateFolder, AFolderBelowAnOpenOneIsRefusedUnlessItIsSticky) {
  // The first two modes let the group or others write and have no sticky bit, so mode & S_ISVTX is
  // 0 and the cache is expected; 01777 has the bit. The trace prints them in decimal: 511, 509 and
  // 1023.
  for (const mode_t mode : {mode_t(0777), mode_t(0775), mode_t(01777)}) {
    SCOPED_TRACE(mode);
    QDir(Shared()).removeRecursively();
    QDir(Cache()).removeRecursively();
    QDir().mkpath(Shared());
    ::chmod(QFile::encodeName(Shared()).constData(), mode);
    // The folder itself is fine: made earlier, ours and closed.
    QDir().mkpath(SharedFolder());
    ::chmod(QFile::encodeName(SharedFolder()).constData(), 0700);
    QStringList log;
    const QString made = MakePrivateTempFolder(Sources(), log);
    if (mode & S_ISVTX) {
      EXPECT_EQ(made, SharedFolder());
      EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
      continue;
    }
    EXPECT_EQ(made, CacheFolder());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("каталог %1 доступен для записи другим пользователям").arg(Shared())))
        << log[0].toStdString();
  }
}

TEST_F(PrivateFolder, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only the superuser can give a folder away";
  QDir().mkpath(SharedFolder());
  // A numeric owner needs no matching account. The mode is set to 0700 afterwards, so the owner
  // and not the mode is the reason for the refusal.
  ASSERT_EQ(::chown(QFile::encodeName(SharedFolder()).constData(), 4242, 4242), 0);
  ::chmod(QFile::encodeName(SharedFolder()).constData(), 0700);
  QStringList log;
  EXPECT_EQ(MakePrivateTempFolder(Sources(), log), CacheFolder());
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains(QStringLiteral("другому пользователю")));
}

TEST_F(PrivateFolder, WhenEveryNamedFolderFailsAFreshPrivateOneIsMade) {
  QDir().mkpath(SharedFolder());
  ::chmod(QFile::encodeName(SharedFolder()).constData(), 0777);
  TTempFolderSources s = Sources();
  s.CacheDir = Shared(); // the same spoilt folder again
  QStringList log;
  const QString made = MakePrivateTempFolder(s, log);
  // Both sources lead to one folder, which is tried and logged twice.
  EXPECT_EQ(log.size(), 2);
  EXPECT_NE(made, SharedFolder());
  EXPECT_TRUE(made.endsWith('/'));
  EXPECT_EQ(ModeOf(made), 0700u);
  // The test does not know where the new folder lies, so it deletes it itself and does not count
  // on Root.
  QDir(made).removeRecursively();
}

// ---- clean-up ----

constexpr quint64 Version = 0x000300170003000EULL;

// Eight bytes of version, low byte first, then seven of payload. Version is stored as 0E 00 03 00
// 17 00 03 00 whatever the machine's byte order.
QByteArray VersionBytes(quint64 V) {
  QByteArray b(8, '\0');
  qToLittleEndian(V, b.data());
  return b + QByteArray("results");
}

TEST(CleanTempFolder, RemovesStaleFilesAndKeepsTheRest) {
  QTemporaryDir dir;
  const QDateTime now = QDateTime::currentDateTime();
  struct Case {
    const char *Name;
    QByteArray Bytes;
    qint64 AgeSeconds;
    bool Stays;
  };
  const qint64 day = 24 * 3600;
  // Logs and autosaves go by age: an hour past 30 days is removed, 29 days stays. Results files go
  // by their first eight bytes, so a matching one stays at 400 days, while a new one goes if its
  // version differs or it is too short to hold one.
  const Case cases[] = {
      {"a.Log", "x", 30 * day + 3600, false},
      {"b.autosave", "x", 30 * day + 3600, false},
      {"c.Log", "x", 29 * day, true},
      {"d.autosave", "x", 29 * day, true},
      {"e.ResWater", VersionBytes(Version), 400 * day, true},
      {"f.ResWater", VersionBytes(Version + 1), 0, false},
      {"g.ResSewage", QByteArray(7, '\x0E'), 0, false},
      {"h.ResHeat", VersionBytes(Version), 0, true},
      {"i.ResHeat", QByteArray(), 0, false},
      {"j.TempINP", "x", 400 * day, true},
  };
  for (const Case &c : cases) {
    QFile f(dir.filePath(c.Name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.Bytes);
    f.flush(); // a later flush would stamp the file again
    f.setFileTime(now.addSecs(-c.AgeSeconds), QFileDevice::FileModificationTime);
  }
  CleanTempFolder(dir.path() + '/', Version, now);
  for (const Case &c : cases)
    EXPECT_EQ(QFile::exists(dir.filePath(c.Name)), c.Stays) << c.Name;
}

TEST(CleanTempFolder, LeavesAResultsFileThatAWriterHoldsLocked) {
  QTemporaryDir dir;
  QFile writer(dir.filePath("run.ResWater"));
  ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
  writer.write(VersionBytes(Version + 1));
  writer.flush();
  // The version alone would get this file removed, so the lock is what keeps it. The writer stays
  // open to the end, which shows that an open handle without a lock does not hold the file back.
  TFileLock lock;
  ASSERT_TRUE(lock.TryLock(writer));
  CleanTempFolder(dir.path() + '/', Version, QDateTime::currentDateTime());
  EXPECT_TRUE(QFile::exists(writer.fileName()));

  // Released, the same mismatching file goes.
  lock.Unlock();
  CleanTempFolder(dir.path() + '/', Version, QDateTime::currentDateTime());
  EXPECT_FALSE(QFile::exists(writer.fileName()));
}

TEST(ProjectTempFile, KeysTheCleanedAbsolutePathAsSpelt) {
  // Two spellings of one path share a key; a change of case is another file.
  EXPECT_EQ(ProjectKey("/p/x/../Net.darOdizo"), ProjectKey("/p/Net.darOdizo"));
  EXPECT_NE(ProjectKey("/p/Net.darOdizo"), ProjectKey("/p/net.darOdizo"));
  EXPECT_NE(ProjectKey(QString()), ProjectKey("/p/Net.darOdizo"));
  // The folder may come with or without its ending slash; both give the same name, key plus
  // suffix.
  const QString name = ProjectTempFile("/tmp/r", "/p/Net.darOdizo", ".TempINP");
  EXPECT_EQ(name, "/tmp/r/" + ProjectKey("/p/Net.darOdizo") + ".TempINP");
  EXPECT_EQ(ProjectTempFile("/tmp/r/", "/p/Net.darOdizo", ".TempINP"), name);
  EXPECT_EQ(ProjectKey("/p/Net.darOdizo").size(), 32);
}

} // namespace
