/*
 * Checks the updating of a program folder from start to end: a test server publishes a signed
 * listing and a description of sizes, TProgramUpdate runs against a temporary folder, and the
 * tests compare its result, its log and the bytes on disk. The fixture's helpers follow that path:
 * Local writes installed files with a fixed time, Serve stores the server copies and yields their
 * listing lines, and Run answers the number of files fetched or deleted, or a negative code for a
 * refusal. One server serves the whole suite, so SetUp has to clear the settings and the recorded
 * requests first. The last two tests drive TUpdateTransport directly against a small web server.
 */
#include "TestData.h"
#include "UpdateKit.h"

#include "app/UpdateTransport.h"
#include "app/ProgramUpdate.h"
#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSslKey>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The local time every program file starts with: its 14 digits are T0.
const QDateTime Stamp(QDate(2026, 1, 1), QTime(12, 0, 0), Qt::UTC);
// Must spell the same moment as Stamp, because server times are made by adding to this number: T0
// + 100 is 20260101120100, one minute past noon.
constexpr qint64 T0 = 20260101120000;

QString Digits(qint64 V) { return QString::number(V); }

// Root has to stay declared before Folder: members are initialised in that order, and Folder makes
// its directory inside Root.
class Update : public testing::Test {
protected:
  // Shared by the whole suite, so files stored by one test can still be on the server in the next.
  // A test therefore publishes its own listing before it runs the updater.
  static void SetUpTestSuite() { Kit = std::make_unique<TUpdateServerKit>(); }
  static void TearDownTestSuite() { Kit.reset(); }
  void SetUp() override {
    ASSERT_TRUE(Kit->Ok()) << Kit->Error().toStdString();
    // The settings object is global: a value left by an earlier test, such as UndoUpdatesCheck,
    // would change how this one runs.
    Store.Clear();
    Store.SetValue("UpdateServer", Kit->Server());
    // The answer is dropped on purpose. Taking the requests empties the record, so a later call
    // reports only what this test fetched.
    Kit->TakeRequests();
  }
  void TearDown() override { Store.Clear(); }

  // Builds a new TProgramUpdate for each call, so no state of the object carries over between
  // runs, only the folder and the settings.
  int Run(QStringList *Log = nullptr, QList<QSslCertificate> Authorities = Kit->Authorities()) {
    TProgramUpdate u(Kit->PublicKey(), Authorities);
    u.ProgramDir = Folder;
    u.Settings = &Store;
    return u.Run(UpdateDescPath, Log);
  }
  QString Path(const QString &Name) const { return Folder + "/" + Name; }
  void Local(const QString &Name, const QByteArray &Body) {
    QFile f(Path(Name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Body);
    // Flushed before the time is set: bytes still in the buffer would be written later and move
    // the modification time to the present, and the comparisons with T0 would fail.
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.setFileTime(Stamp, QFileDevice::FileModificationTime));
  }
  // Server copy of Name with Body, listed with Modify; its description line.
  QString Serve(const QString &Name, const QByteArray &Body, qint64 Modify) {
    Kit->Put(Name, Body);
    // Built from the same Body that was just stored, so the line agrees with what the server sends
    // until a test puts other bytes under the name.
    return TUpdateServerKit::Line(Name, Body, Digits(Modify));
  }
  // An entry such as a.dll=5. The size stands here a second time beside the listing's, which lets
  // a test make the two disagree.
  static QString Desc(const QString &Name, qint64 Size) { return Name + "=" + QString::number(Size); }
  // Every file below the program folder and beside it, with its bytes.
  QMap<QString, QByteArray> Snapshot() const {
    QMap<QString, QByteArray> files;
    // Hidden files are asked for too, so that a dot file left behind would show. Only files are
    // listed: an empty folder leaves no trace in the result.
    QDirIterator it(Root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      // Names are relative to the program folder, so a file beside it appears as ../outside.dll.
      files.insert(QDir(Folder).relativeFilePath(f), FileBytes(f));
    }
    return files;
  }

  static std::unique_ptr<TUpdateServerKit> Kit;
  QTemporaryDir Root;
  // The program folder, inside a folder of its own so that a name leaving it
  // would show.
  QString Folder = QDir(Root.path()).mkdir("program") ? Root.filePath("program") : QString();
  TSettings &Store = *ProgramSettings;
};

std::unique_ptr<TUpdateServerKit> Update::Kit;

TEST_F(Update, AListingWithoutFilesChangesNothing) {
  Local("Rivelo", "old");
  for (const QStringList &lines : {QStringList(), QStringList{"type=cdir;modify=20260101120000; .",
                                                               "type=pdir;modify=20260101120000; ..",
                                                               "type=dir;modify=20260101120000; plugins"}}) {
    Kit->Publish(lines, {});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Snapshot(), (QMap<QString, QByteArray>{{"Rivelo", "old"}}));
  }
}

// The 14-digit numbers are compared, not times: 59 and 60 above do not
// count as newer; 100 above (a minute later on the clock) does.
TEST_F(Update, AFileIsFetchedOnlyWhenTheServerCopyIsMoreThanSixtyAbove) {
  struct TCase {
    qint64 Above;
    bool Fetched;
  };
  // Each case writes "old" with the time Stamp again, so a fetch in one case has no effect on the
  // next.
  for (const TCase c : {TCase{59, false}, TCase{60, false}, TCase{100, true}}) {
    SCOPED_TRACE(c.Above);
    Local("Rivelo", "old");
    Kit->Publish({Serve("Rivelo", "new!", T0 + c.Above)}, {Desc("Rivelo", 4)});
    QStringList log;
    EXPECT_EQ(Run(&log), c.Fetched ? 1 : 0);
    EXPECT_EQ(FileBytes(Path("Rivelo")), c.Fetched ? "new!" : "old");
    // The request record tells a file that was never asked for from one that was fetched and then
    // thrown away.
    EXPECT_EQ(Kit->TakeRequests().contains("/Rivelo/Rivelo"), c.Fetched);
    if (!c.Fetched)
      continue;
    EXPECT_EQ(log, (QStringList{"Rivelo:", "Local size = 3, FTP size = 4",
                                "Local time = 20260101120000, FTP time = 20260101120100", ""}));
    // The new file carries the server's time, so the next run leaves it.
    EXPECT_EQ(QFileInfo(Path("Rivelo")).lastModified().toUTC(), Stamp.addSecs(60));
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(Kit->TakeRequests().contains("/Rivelo/Rivelo"));
  }
}

// A listed size of 0 is an order to delete. The first run removes gone.dll and counts 1, while
// never.dll adds nothing; the second run finds neither and answers 0.
TEST_F(Update, SizeZeroDeletesTheLocalFileAndCountsOnlyWhenThereWasOne) {
  Local("gone.dll", "x");
  Kit->Publish({"type=file;size=0;modify=20260101120000; gone.dll", "type=file;size=0;modify=20260101120000; never.dll"},
               {});
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(Snapshot().isEmpty());
  EXPECT_EQ(Run(), 0);
}

TEST_F(Update, MissingFilesArriveWithModeSixFourFourAndReplacedOnesKeepTheirMode) {
  Local("run.sh", "old");
  QFile::setPermissions(Path("run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // data.txt is listed with T0 itself, since a missing file needs no newer time to be fetched. The
  // description says RUN.SH for run.sh, and the count of 2 shows that case does not matter.
  Kit->Publish({Serve("run.sh", "new", T0 + 100), Serve("data.txt", "fresh", T0)},
               {Desc("RUN.SH", 3), Desc("data.txt", 5)});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(FileBytes(Path("data.txt")), "fresh");
  // Qt also reports the current user's rights, in the bits 0x0700. The mask drops them and keeps
  // owner, group and others: 0x7000 for run.sh, 0x6044 for data.txt.
  EXPECT_EQ(QFile::permissions(Path("run.sh")) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(QFile::permissions(Path("data.txt")) & 0x7077,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

TEST_F(Update, ASecondFileFailingItsSizeCheckLeavesBothFilesUntouched) {
  Local("a.dll", "old-a");
  Local("b.dll", "old-b");
  // The description gives 6 for the five bytes of new-b, so the refusal comes when a.dll has
  // already passed its check. The equal snapshots show that a.dll was not put in place before
  // that.
  Kit->Publish({Serve("a.dll", "new-a", T0 + 100), Serve("b.dll", "new-b", T0 + 100)},
               {Desc("a.dll", 5), Desc("b.dll", 6)});
  const QMap<QString, QByteArray> before = Snapshot();
  QStringList log;
  EXPECT_EQ(Run(&log), -2);
  EXPECT_EQ(log.last(), "Ошибка размера файла: b.dll");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Update, OldFilesGoToOneDatedFolderOrToOldCopiesThatTheNextRunRemoves) {
  Local("a.dll", "old-a");
  Local("b.dll", "old-b");
  Store.SetBool("UndoUpdatesCheck", true);
  Kit->Publish({Serve("a.dll", "new-a", T0 + 100), Serve("b.dll", "new-b", T0 + 100)},
               {Desc("a.dll", 5), Desc("b.dll", 5)});
  EXPECT_EQ(Run(), 2);
  const QStringList folders = QDir(Folder).entryList({"*.backup"}, QDir::Dirs);
  ASSERT_EQ(folders.size(), 1);
  EXPECT_EQ(FileBytes(Path(folders[0] + "/a.dll")), "old-a");
  EXPECT_EQ(FileBytes(Path(folders[0] + "/b.dll")), "old-b");

  Store.SetBool("UndoUpdatesCheck", false);
  // a.dll now carries the time of T0 + 100, so the next copy needs T0 + 200: the difference is 100
  // again, above the 60 that a fetch has to exceed.
  Kit->Publish({Serve("a.dll", "newer", T0 + 200)}, {Desc("a.dll", 5)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(FileBytes(Path("a.dll")), "newer");
  EXPECT_EQ(FileBytes(Path("a.dll_old")), "new-a");
  // The file passes again with nothing to fetch: its old copy goes.
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(QFileInfo::exists(Path("a.dll_old")));
  EXPECT_EQ(FileBytes(Path("a.dll")), "newer");
}

// Each case refuses the update with its code and writes nothing anywhere.
TEST_F(Update, RefusalsWriteNothing) {
  struct TCase {
    const char *What;
    std::function<void()> Publish;
    int Code;
    // Used by each case that names no list of its own. Kit can be named inside this local type
    // only because it is a static member.
    QList<QSslCertificate> Authorities = Kit->Authorities();
  };
  const auto plain = [this](const QString &Name) {
    Kit->Publish({Serve(Name, "body", T0 + 100)}, {Desc(Name, 4)});
  };
  const QList<TCase> cases = {
      {"size differs at the first entry", [&] { Kit->Publish({Serve("a.dll", "body", T0)}, {Desc("a.dll", 5)}); },
       -9000},
      {"unsigned listing", [&] { Kit->Publish({Serve("a.dll", "body", T0)}, {Desc("a.dll", 4)}, false); }, -6000},
      {"altered listing",
       [&] {
         // Published and signed first, altered afterwards, so the signature no longer fits the
         // listing.
         plain("a.dll");
         Kit->Put("update.list", Kit->Served("update.list").replace("a.dll", "b.dll"));
       },
       -6000},
      {"parent name", [&] { plain("../x"); }, -1},
      {"absolute name", [&] { plain("/x"); }, -1},
      {"name with a folder", [&] { plain("a/b"); }, -1},
      {"name of a link leading out of the folder",
       [&] { Kit->Publish({Serve("link.dll", "body", 29991231235959)}, {Desc("link.dll", 4)}); }, -1},
      {"unknown second name",
       [&] { Kit->Publish({Serve("a.dll", "body", T0), Serve("b.dll", "body", T0)}, {Desc("a.dll", 4)}); }, -3},
      {"body over its size",
       [&] {
         // Both lists say 4 bytes, while the server then sends 13.
         Kit->Publish({Serve("a.dll", "body", T0)}, {Desc("a.dll", 4)});
         Kit->Put("a.dll", "body and more");
       },
       -5000},
      {"wrong hash",
       [&] {
         // The replacement has the same length, so the size check cannot tell the two bodies apart
         // and the hash has to.
         Kit->Publish({Serve("a.dll", "body", T0)}, {Desc("a.dll", 4)});
         Kit->Put("a.dll", "BODY");
       },
       -5000},
      {"untrusted certificate", [&] { plain("a.dll"); }, -1000, {}},
      {"http server",
       [&] {
         plain("a.dll");
         Store.SetValue("UpdateServer", "http://" + Kit->Server());
       },
       -1000},
  };
  Local("keep.dll", "kept");
  QFile outside(Root.filePath("outside.dll"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("outside");
  outside.close();
  // The link lies in the program folder but its target does not, so writing through it would show
  // in the snapshot as a changed ../outside.dll. Its case lists the year 2999, so the entry counts
  // as newer than the target just written.
  ASSERT_TRUE(QFile::link("../outside.dll", Path("link.dll")));
  const QMap<QString, QByteArray> before = Snapshot();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    // Set anew each time, so that a case may change the address, as the http one does, without
    // touching another.
    Store.SetValue("UpdateServer", Kit->Server());
    c.Publish();
    EXPECT_EQ(Run(nullptr, c.Authorities), c.Code);
    EXPECT_EQ(Snapshot(), before);
  }
}

// A listing older than the one installed is refused although its signature
// is valid: replayed, it would delete a current file and bring back one that
// a later listing removed. A listing without a number counts as the oldest.
TEST_F(Update, AnOlderSignedListingIsRefused) {
  Local("current.dll", "v2");
  Kit->Publish({"type=listing;sequence=2; update.list", Serve("current.dll", "v2", T0)}, {Desc("current.dll", 2)});
  EXPECT_EQ(Run(), 0);
  // Nothing was fetched, as current.dll already has the listed time, yet the listing's number is
  // recorded.
  EXPECT_EQ(FileBytes(Path("update.sequence")), "2\n");
  const QMap<QString, QByteArray> before = Snapshot();
  const QStringList replay = {"type=file;size=0;modify=20260101120000; current.dll", Serve("removed.dll", "old", T0)};
  for (const QString &head : {QString("type=listing;sequence=1; update.list"), QString()}) {
    SCOPED_TRACE(head.toStdString());
    // With an empty head no sequence line is sent, which counts as 0, so the message reads 0 < 2
    // instead of 1 < 2.
    Kit->Publish(head.isEmpty() ? replay : QStringList{head} + replay, {Desc("removed.dll", 3)});
    QStringList log;
    EXPECT_EQ(Run(&log), -6000);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(log, QStringList{QStringLiteral("Список файлов обновления старше установленного (%1 < 2): обновление отклонено")
                                   .arg(head.isEmpty() ? 0 : 1)});
  }
  // This listing also offers update.sequence as a file. The entry does not count: the result is 1
  // for current.dll, and the record holds the 3 of the head line.
  Kit->Publish({"type=listing;sequence=3; update.list", Serve("current.dll", "v3", T0 + 100),
                "type=file;size=4;modify=20260101120000;sha256=00; update.sequence"},
               {Desc("current.dll", 2)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(FileBytes(Path("current.dll")), "v3");
  EXPECT_EQ(FileBytes(Path("update.sequence")), "3\n");
}

// Records what the progress window is told; answers Cancel from the shown
// message CancelAt on.
class TProgressLog : public TNullProgress {
public:
  // Registers itself as the progress for as long as it lives, so it must be in scope around Run.
  // The destructor sets the pointer to null rather than to an earlier object, so two of these must
  // not overlap.
  explicit TProgressLog(const QString &CancelAt) : FCancelAt(CancelAt) { SetProgress(this); }
  ~TProgressLog() override { SetProgress(nullptr); }
  // True asks the caller to cancel.
  bool Show(const QString &S, const QString &Oper, bool) override {
    FHided = false;
    Shown.append(S + " | " + Oper);
    return S == FCancelAt;
  }
  // Shown until hidden, as the window is: a transfer's wait then keeps to it.
  bool IsHided() const override { return FHided; }
  void Hide() override { FHided = true; }
  void SetTitle(const QString &Title) override { Shown.append("title " + Title); }
  QStringList Shown;

private:
  QString FCancelAt;
  bool FHided = true;
};

TEST_F(Update, ProgressNamesEachFetchAndCancelBeforeAFetchRefuses) {
  Local("b.dll", "old-b");
  Store.SetValue("Title", "Ривело 3");
  // The cdir line counts as the first of three entries, which is why the fetches are numbered 2/3
  // and 3/3.
  Kit->Publish({"type=cdir; .", Serve("a.dll", "new-a", T0), Serve("b.dll", "new-b", T0 + 100)},
               {Desc("a.dll", 5), Desc("b.dll", 5)});
  const QMap<QString, QByteArray> before = Snapshot();
  {
    TProgressLog progress("");
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(progress.Shown, (QStringList{"title Ривело 3", "cоединение... | Поиск обновлений",
                                           "получение списка | Поиск обновлений", "a.dll | Загрузка 2/3",
                                           "b.dll | Загрузка 3/3"}));
  }
  // When the cancel comes at b.dll, a.dll has already been through its own fetch and must still
  // not appear in the folder.
  for (const auto &[name, code] : {std::pair{"a.dll", -4000}, std::pair{"b.dll", -3000}}) {
    SCOPED_TRACE(name);
    // The run above installed both files, so the first state is put back: the old b.dll with its
    // old time, no a.dll and no old copy.
    for (const auto &[file, body] : before.asKeyValueRange())
      Local(file, body);
    QFile::remove(Path("a.dll"));
    QFile::remove(Path("b.dll_old"));
    TProgressLog progress(name);
    EXPECT_EQ(Run(), code);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(Update, ANonNumericSizeInTheSignedListingIsRaised) {
  // The description agrees with 12, so a parse that stopped at the letter would go on as usual.
  // The bad number comes out of Run as an exception, not as a negative code.
  Kit->Publish({"type=file;size=12a;modify=20260101120000; a.dll"}, {Desc("a.dll", 12)});
  EXPECT_THROW(Run(), ERvError);
}

// A redirection may only lead to another https address.
TEST(UpdateTransport, ARedirectDownToHttpIsRefused) {
  TTestCA ca("Rivelo redirect test CA");
  QSslCertificate cert;
  QSslKey key;
  ASSERT_TRUE(ca.Ok() && ca.Issue("127.0.0.1", cert, key)) << ca.Error().toStdString();
  TWebServer server("127.0.0.1", cert, key);
  server.Handler = [](const QString &) { return TWebAnswer{301, "moved"}; }; // to http://127.0.0.1:1/
  TUpdateTransport net({ca.Cert()});
  const TUpdateReply r = net.Get(QUrl(server.Base() + "/update.list"), 1024);
  EXPECT_EQ(r.Failure, TUpdateReply::TFailure::Connection) << r.Message.toStdString();
  // A count of 1 shows that the client did not ask this server again after the redirection.
  EXPECT_EQ(server.Requests(), 1);
}

// A server sending a byte at a time holds the start-up check no longer than
// the transfer's deadline.
TEST(UpdateTransport, ATricklingServerEndsAtTheDeadline) {
  TTestCA ca("Rivelo trickle test CA");
  QSslCertificate cert;
  QSslKey key;
  ASSERT_TRUE(ca.Ok() && ca.Issue("127.0.0.1", cert, key)) << ca.Error().toStdString();
  TWebServer server("127.0.0.1", cert, key);
  // 200 bytes at 100 ms each would take 20 s, far beyond the deadline set below.
  server.TrickleMs = 100;
  server.Handler = [](const QString &) { return TWebAnswer{200, QByteArray(200, 'x')}; };
  TUpdateTransport net({ca.Cert()});
  net.BaseDeadline = 1000;
  QElapsedTimer t;
  t.start();
  const TUpdateReply r = net.Get(QUrl(server.Base() + "/update.list"), 1024);
  EXPECT_LT(t.elapsed(), 6000);
  EXPECT_EQ(r.Failure, TUpdateReply::TFailure::Connection);
  // A refused redirection also ends as Connection, so the text is what shows that the deadline was
  // the cause.
  EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Сервер обновлений не передал файл вовремя"))) << r.Message.toStdString();
}

} // namespace
