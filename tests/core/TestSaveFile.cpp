#include "FailureText.h"
#include "TestData.h"

#include "core/SaveFile.h"
#include "core/StringList.h"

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
