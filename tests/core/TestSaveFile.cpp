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

// ---------------------------------------------------------------- sets of files

namespace {

const QStringList kSetFiles = {QStringLiteral("a.shp"), QStringLiteral("a.shx"), QStringLiteral("a.dbf")};

QString EmptyFolder(const char *Name) {
  const QString dir = TestOutDir() + QStringLiteral("/file-set-") + QLatin1String(Name);
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir;
}

// Each file of the set holds Tag and its own name.
void SaveSet(const QString &Dir, const QByteArray &Tag) {
  TFileSetSave set;
  for (const QString &f : kSetFiles)
    set.Add(Dir + QLatin1Char('/') + f).write(Tag + f.toUtf8());
  set.Commit();
}

// What the folder holds: every file with its bytes.
QStringList Held(const QString &Dir) {
  QStringList held;
  for (const QString &f : QDir(Dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
    held << f + QLatin1Char('=') + QString::fromUtf8(FileBytes(Dir + QLatin1Char('/') + f));
  return held;
}

QStringList SetOf(const QByteArray &Tag) {
  QStringList held;
  for (const QString &f : {QStringLiteral("a.dbf"), QStringLiteral("a.shp"), QStringLiteral("a.shx")})
    held << f + QLatin1Char('=') + QString::fromUtf8(Tag) + f;
  return held;
}

} // namespace

// A writer that fails half way and a disk that fills up leave the old set as
// it was, and nothing of the new one beside it.
TEST(FileSetSave, ASetIsReplacedWholeOrNotAtAll) {
  const QString dir = EmptyFolder("whole");
  SaveSet(dir, "old ");
  ASSERT_EQ(Held(dir), SetOf("old "));

  EXPECT_EQ(FailureOf([&] {
              TFileSetSave set;
              set.Add(dir + QStringLiteral("/a.shp")).write("new");
              set.Add(dir + QStringLiteral("/a.shx"));
              throw ERvError(QStringLiteral("Отменено"));
            }),
            QStringLiteral("Отменено"));
  EXPECT_EQ(Held(dir), SetOf("old "));

  QString failure;
  {
    TFileSizeLimit limit(16);
    failure = FailureOf([&] { SaveSet(dir, QByteArray(100, 'n')); });
  }
  EXPECT_EQ(failure, QStringLiteral("Ошибка записи файла %1: %2")
                         .arg(dir + QStringLiteral("/a.shp"), QString::fromLocal8Bit(std::strerror(EFBIG))));
  EXPECT_EQ(Held(dir), SetOf("old "));

  // A file of the set that is a folder is refused before anything is written.
  QDir().mkpath(dir + QStringLiteral("/b.shx"));
  EXPECT_THROW(
      {
        TFileSetSave set;
        set.Add(dir + QStringLiteral("/b.shp"));
        set.Add(dir + QStringLiteral("/b.shx"));
      },
      ERvError);
  QDir(dir + QStringLiteral("/b.shx")).removeRecursively();
  EXPECT_EQ(Held(dir), SetOf("old "));

  SaveSet(dir, "new ");
  EXPECT_EQ(Held(dir), SetOf("new "));
}

// A stop between two renames leaves the set's list behind: whoever comes
// next (a reader of the folder, the next save there) finishes the renames,
// so the set is read new and whole, never new beside old.
TEST(FileSetSave, AStopBetweenTwoRenamesIsFinishedByWhoeverComesNext) {
  for (const bool byNextSave : {false, true}) {
    SCOPED_TRACE(byNextSave ? "the next save" : "a reader");
    const QString dir = EmptyFolder(byNextSave ? "stop-save" : "stop-read");
    SaveSet(dir, "old ");
    // The second file cannot be replaced (a folder took its name after the
    // set was made): the first is new already, the others old.
    const QString blocked = dir + QStringLiteral("/a.shx");
    const QString failure = FailureOf([&] {
      TFileSetSave set;
      for (const QString &f : kSetFiles)
        set.Add(dir + QLatin1Char('/') + f).write("new " + f.toUtf8());
      QFile::remove(blocked);
      QDir().mkpath(blocked + QStringLiteral("/inside"));
      set.Commit();
    });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Ошибка записи файла ") + blocked)) << failure.toStdString();
    EXPECT_EQ(FileBytes(dir + QStringLiteral("/a.shp")), QByteArray("new a.shp"));
    EXPECT_EQ(FileBytes(dir + QStringLiteral("/a.dbf")), QByteArray("old a.dbf"));

    // Still blocked: the reader is told, and the list stays for later.
    EXPECT_THROW(CompleteFileSets(dir), ERvError);
    QDir(blocked).removeRecursively();
    if (byNextSave) {
      SaveSet(dir, "newer ");
      EXPECT_EQ(Held(dir), SetOf("newer "));
    } else {
      CompleteFileSets(dir);
      EXPECT_EQ(Held(dir), SetOf("new "));
      CompleteFileSets(dir); // nothing left to do
      EXPECT_EQ(Held(dir), SetOf("new "));
    }
  }
}
