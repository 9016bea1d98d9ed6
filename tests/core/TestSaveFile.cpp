#include "FailureText.h"
#include "TestData.h"

#include "core/Errors.h"
#include "core/SaveFile.h"
#include "core/StringList.h"

#include <QDir>
#include <QIODevice>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Limits the size of the files this process writes, as a full disk would,
// for the life of the object.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    limit.rlim_cur = Bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldSignal);
  }
  TFileSizeLimit(const TFileSizeLimit &) = delete;
  TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
  rlimit FOld{};
  void (*FOldSignal)(int) = nullptr;
};

} // namespace

// A save that cannot write every byte says why, in the system's words, and
// leaves the old file whole (it used to say "Unknown error").
TEST(SaveFile, AFailedWriteNamesTheSystemsCauseAndKeepsTheOldFile) {
  const QString path = WriteTestFile(QStringLiteral("full.txt"), "old\r\n");
  TStringList big;
  for (int i = 0; i < 20000; ++i)
    big.Add(QStringLiteral("строка номер %1").arg(i));
  QString failure;
  {
    TFileSizeLimit limit(64 * 1024);
    failure = FailureOf([&] { big.SaveToFile(path); });
  }
  EXPECT_EQ(failure, QStringLiteral("Ошибка записи файла %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
  EXPECT_EQ(FileBytes(path), QByteArray("old\r\n"));

  // A writer that does not look at what write answers saves nothing either.
  {
    TFileSizeLimit limit(16);
    failure = FailureOf([&] {
      SaveFileWhole(path, [](QIODevice &Stream) { Stream.write(QByteArray(100, 'x')); });
    });
  }
  EXPECT_TRUE(failure.startsWith(QStringLiteral("Ошибка записи файла "))) << failure.toStdString();
  EXPECT_EQ(FileBytes(path), QByteArray("old\r\n"));

  big.SaveToFile(path);
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Count(), 20000);
}

TEST(SaveFile, AMissingFolderIsReportedWithItsCause) {
  const QString path = TestOutDir() + QStringLiteral("/no-such-folder/file.txt");
  EXPECT_EQ(FailureOf([&] { SaveFileWhole(path, [](QIODevice &) {}); }),
            QStringLiteral("Не удается создать файл %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(ENOENT))));
}

TEST(SaveFile, SaveStringsBufferedKeepsTheOldFileWhenWritingFails) {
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
    TFileSizeLimit limit(16384);
    EXPECT_THROW(SaveStringsBuffered(bigger, path), ERvError);
  }
  back.LoadFromFile(path);
  EXPECT_EQ(back.Text(), list.Text());
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});
  TStringList other;
  other.Add(QStringLiteral("new"));
  // A path that names a folder cannot be replaced either way.
  EXPECT_THROW(SaveStringsBuffered(other, dir), ERvError);
}
