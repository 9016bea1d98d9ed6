// The measured-data store: set-up from the device table, manual caches,
// data links, scaling slots and adaptation slots.

#include "CalcTestKit.h"
#include "DeviceTestKit.h"
#include "FailureText.h"

#include "calc/DataLink.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <functional>

using namespace CalcTest;

namespace {

// Gives each test its own directory, device table and store. DM is declared after Table and Dir
// and so is destroyed before them, which keeps the table given to Init alive as long as the store.
class TStore : public ::testing::Test {
public:
  QTemporaryDir Dir;
  TMemTable Table;
  TDataManager DM;
  // A path prefix, not a file: a device's cache adds ".SCADA" and the device's ID to it, so device
  // 7 has proj.SCADA7.
  QString Mask() const { return Dir.filePath(QStringLiteral("proj")); }
  // Answers an empty string when the set-up succeeds, else the problem's text. ProjectDir is set
  // first, since the tests name link files relative to it.
  QString Init() {
    DM.ProjectDir = Dir.path();
    return DM.Init(&Table, Mask());
  }
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    AddDeviceColumns(Table);
  }
};

struct TStoreCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char *Name;
  std::function<void(TStore &)> Check;
};

const TStoreCase StoreCases[] = {
  {"NoDevValueColumn",
   [](TStore &S) {
     // A table of its own is needed, because SetUp has already given S.Table its full set of
     // columns. The row added here is not taken up, yet the set-up reports no error.
     TMemTable t;
     AddDeviceColumns(t, QStringLiteral("DevValue"));
     AddDevice(t, 1, {});
     EXPECT_EQ(S.DM.Init(&t, S.Mask()), QString());
     EXPECT_EQ(S.DM.Count(), 0);
   }},
  {"ManualDeviceSortedWithNaN",
   [](TStore &S) {
     // Times and values pair up line by line before sorting: 45000.25 goes with "x", so it comes
     // first and holds NaN.
     AddDevice(S.Table, 7, {{"Time", "45000.5\r\n45000.25"}, {"DevValue", "3\r\nx"}});
     EXPECT_EQ(S.Init(), QString());
     const auto c = CacheOf(S.DM, 0);
     ASSERT_EQ(c.size(), 2u);
     EXPECT_EQ(c[0].first, 45000.25);
     EXPECT_TRUE(std::isnan(c[0].second));
     EXPECT_EQ(c[1], std::make_pair(45000.5, 3.0));
     EXPECT_EQ(S.DM.GetMinMoment(0), 45000.25);
     EXPECT_EQ(S.DM.GetMaxMoment(0), 45000.5);
   }},
  // "NAN" reads as a number but is no moment: the cache stays in order.
  {"ManualTimeNotANumberReadsAsZero",
   [](TStore &S) {
     AddDevice(S.Table, 7, {{"Time", "45000.5\r\nNAN\r\n45000.25"}, {"DevValue", "1\r\n2\r\n3"}});
     EXPECT_EQ(S.Init(), QString());
     // The unreadable time becomes 0 but keeps its value 2, so it sorts to the front. At 45000.3
     // the latest earlier record is 45000.25, hence the value 3.
     const std::vector<std::pair<double, double>> want = {{0, 2}, {45000.25, 3}, {45000.5, 1}};
     EXPECT_EQ(CacheOf(S.DM, 0), want);
     EXPECT_EQ(S.DM.GetMinMoment(0), 0);
     EXPECT_EQ(S.DM.GetMaxMoment(0), 45000.5);
     EXPECT_EQ(S.DM.GetBefore(0, 45000.3), 3);
   }},
  {"ThreeTimesOneValue",
   [](TStore &S) {
     // A time with no value line gets 0, unlike an unreadable value, which gives NaN.
     AddDevice(S.Table, 7, {{"Time", "1\n2\n3"}, {"DevValue", "9"}});
     S.Init();
     const auto c = CacheOf(S.DM, 0);
     ASSERT_EQ(c.size(), 3u);
     EXPECT_EQ(c[0].second, 9);
     EXPECT_EQ(c[1].second, 0);
     EXPECT_EQ(c[2].second, 0);
   }},
  {"EmptyTimeCell",
   [](TStore &S) {
     WriteCache(S.Mask() + ".SCADA7", {{1, 1}}); // an old cache is emptied
     AddDevice(S.Table, 7, {});
     S.Init();
     EXPECT_TRUE(QFile::exists(S.DM.CacheFileName(0)));
     EXPECT_TRUE(CacheOf(S.DM, 0).empty());
     EXPECT_TRUE(std::isnan(S.DM.GetMinMoment(0)));
     EXPECT_TRUE(std::isnan(S.DM.GetMaxMoment(0)));
   }},
  {"TornCacheIsEmptied",
   [](TStore &S) {
     WriteUdl(S.Dir.filePath("db.udl"), "Provider=SQLite3;Data Source=db.sqlite");
     // The temporary QFile creates an empty file and closes it at the end of the statement, so the
     // link has a database file to point at.
     QFile(S.Dir.filePath("db.sqlite")).open(QIODevice::WriteOnly);
     QFile f(S.Mask() + ".SCADA8");
     ASSERT_TRUE(f.open(QIODevice::WriteOnly));
     f.write(QByteArray(40, '\1'));
     // Closing writes the buffered bytes out, so the set-up finds all 40 on disk.
     f.close();
     AddDevice(S.Table, 8, {{"UDL", "db.udl"}});
     EXPECT_EQ(S.Init(), QString());
     EXPECT_TRUE(std::isnan(S.DM.GetMinMoment(0)));
     EXPECT_EQ(QFileInfo(S.Mask() + ".SCADA8").size(), 0);
   }},
  {"TwoDevicesShareOneLink",
   [](TStore &S) {
     WriteUdl(S.Dir.filePath("db.udl"), "Provider=SQLite3;Password=secret;Data Source=db.sqlite");
     QFile(S.Dir.filePath("db.sqlite")).open(QIODevice::WriteOnly);
     AddDevice(S.Table, 1, {{"UDL", "db.udl"}});
     AddDevice(S.Table, 2, {{"UDL", "db.udl"}});
     AddDevice(S.Table, 3, {});
     EXPECT_EQ(S.Init(), QString());
     // Devices naming the same link file share one entry, and Con is the index into Links; the
     // device with no link keeps -1.
     ASSERT_EQ(S.DM.Links().size(), 1u);
     EXPECT_EQ(S.DM.Links()[0].Driver, QStringLiteral("QSQLITE"));
     EXPECT_EQ(S.DM.Links()[0].Database, S.Dir.filePath("db.sqlite"));
     EXPECT_TRUE(S.DM.Links()[0].HasPassword);
     EXPECT_EQ(S.DM.Device(0).Con, 0);
     EXPECT_EQ(S.DM.Device(1).Con, 0);
     EXPECT_EQ(S.DM.Device(2).Con, -1);
   }},
  {"SqliteFileIsItsOwnLink",
   [](TStore &S) {
     {
       QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("own-link"));
       db.setDatabaseName(S.Dir.filePath("meas.db"));
       ASSERT_TRUE(db.open());
       // SQLite leaves a new file empty until something is written, so creating the table is what
       // gives it database content.
       ASSERT_FALSE(db.exec(QStringLiteral("create table meas(ts text, val real)")).lastError().isValid());
       db.close();
     }
     // The connection is removed only after the block has destroyed db; Qt warns of a connection
     // still in use otherwise.
     QSqlDatabase::removeDatabase(QStringLiteral("own-link"));
     AddDevice(S.Table, 1, {{"UDL", S.Dir.filePath("meas.db")}});
     // A link file is still read as one, whatever it is called.
     WriteUdl(S.Dir.filePath("link.db"), "Provider=SQLite3;Data Source=meas.db");
     AddDevice(S.Table, 2, {{"UDL", "link.db"}});
     EXPECT_EQ(S.Init(), QString());
     // Links are shared by the name in the UDL cell, not by the database behind it: both entries
     // here lead to meas.db and still stay two.
     ASSERT_EQ(S.DM.Links().size(), 2u);
     for (const TDataLink &l : S.DM.Links()) {
       EXPECT_EQ(l.Driver, QStringLiteral("QSQLITE"));
       EXPECT_EQ(l.Database, S.Dir.filePath("meas.db"));
     }
     EXPECT_EQ(S.DM.Device(0).Con, 0);
     EXPECT_EQ(S.DM.Device(1).Con, 1);
   }},
  {"UnknownDeltaDevAndBadOne",
   [](TStore &S) {
     AddDevice(S.Table, 1, {{"DeltaDev", "999"}});
     AddDevice(S.Table, 2, {{"DeltaDev", "1"}});
     S.Init();
     // SubDev holds a device's index, not its ID: 999 matches no device and gives -1, while ID 1
     // is the first record and gives 0.
     EXPECT_EQ(S.DM.Device(0).SubDev, -1);
     EXPECT_EQ(S.DM.Device(1).SubDev, 0);
     AddDevice(S.Table, 3, {{"DeltaDev", "x1"}});
     EXPECT_FALSE(FailureOf([&] { S.Init(); }).isEmpty());
     // Every record has its lock even after the failure.
     EXPECT_EQ(S.DM.Count(), 3);
     EXPECT_TRUE(std::isnan(S.DM.GetBefore(2, 1)));
   }},
  {"ScalingDefaultsAndFactors",
   [](TStore &S) {
     // A decimal comma is accepted, so "2,5" reads as 2.5. An absent Delta reads as 0, while a
     // limit that is absent or "NAN" stays NaN.
     AddDevice(S.Table, 1, {{"Mult", "2,5"}, {"LimitMax", "NAN"}});
     S.Init();
     EXPECT_EQ(S.DM.Device(0).Mult, 2.5f);
     EXPECT_EQ(S.DM.Device(0).Delta, 0.0f);
     EXPECT_TRUE(std::isnan(S.DM.Device(0).LimitMin));
     EXPECT_TRUE(std::isnan(S.DM.Device(0).LimitMax));
     // Factors are held within 0.01 to 100: 250 comes back as 100, and a flow factor of 0 as 0.01.
     S.DM.SetDemFactor(0, 250);
     EXPECT_EQ(S.DM.GetDemFactor(0), 100.0f);
     S.DM.SetFlowFactor(0, 0);
     EXPECT_EQ(S.DM.GetFlowFactor(0), 0.01f);
     S.DM.SetDemAdopt(0, "L1=ResFlow");
     S.DM.SetFlowAdopt(0, "kept");
     // Clearing empties the demand text and puts both factors back to 1, but leaves the flow text
     // as it was.
     S.DM.ClearAdoptation();
     EXPECT_EQ(S.DM.GetDemAdopt(0), QString());
     EXPECT_EQ(S.DM.GetFlowAdopt(0), QStringLiteral("kept"));
     EXPECT_EQ(S.DM.GetDemFactor(0), 1.0f);
     EXPECT_EQ(S.DM.GetFlowFactor(0), 1.0f);
     EXPECT_EQ(S.DM.DevID(1), 0);
     EXPECT_EQ(S.DM.DevID(5), -1);
     // With one device only index 0 is valid, so these are the nearest wrong indexes on either
     // side.
     for (int bad : {-1, 1})
       EXPECT_EQ(FailureOf([&] { S.DM.GetDemFactor(bad); }), QStringLiteral("Устройство за границами списка"));
   }},
};

class TStoreCases : public TStore, public ::testing::WithParamInterface<TStoreCase> {};

// An ASSERT inside a check returns from that lambda only, so nothing that relies on its success
// should follow the call here.
TEST_P(TStoreCases, Holds) { GetParam().Check(*this); }

INSTANTIATE_TEST_SUITE_P(Store, TStoreCases, ::testing::ValuesIn(StoreCases),
                         [](const ::testing::TestParamInfo<TStoreCase> &I) { return std::string(I.param.Name); });

// Data-link files that cannot be used: the set-up names the problem, never
// the init string or its password, and manual devices still work.
struct TBadLink {
  const char *Name;
  // An empty string does not mean an empty file: the test then writes plain 8-bit text in place of
  // calling WriteUdl.
  const char *Udl;        // file written under the name "bad.udl"; null for none
  const char *Expected;   // the reason's text
};

const TBadLink BadLinks[] = {
  {"Missing", nullptr, "файл связи с данными не найден"},
  {"NotUtf16", "", "файл связи с данными не в кодировке UTF-16"},
  {"UnlistedProvider", "Provider=Evil.1;Password=secret;Data Source=x", "поставщик данных не поддерживается"},
  {"NoDriver", "Provider=PostgreSQL OLE DB Provider;Password=secret;Data Source=h;Initial Catalog=d",
   "драйвер QPSQL не установлен"},
  // An ODBC connection string or file would let the link name a driver library to load.
  {"OdbcDriverString", "Provider=MSDASQL.1;Password=secret;Data Source=DRIVER=/tmp/x.so", "неверное имя источника данных ODBC"},
  {"OdbcFileDsn", "Provider=MSDASQL.1;Password=secret;Data Source=x.DSN", "неверное имя источника данных ODBC"},
  {"OdbcCatalog", "Provider=SQLOLEDB.1;Password=secret;Data Source=h;Initial Catalog={x}", "неверное имя источника данных ODBC"},
};

class TBadLinks : public TStore, public ::testing::WithParamInterface<TBadLink> {};

TEST_P(TBadLinks, FailSetUpWithoutSecrets) {
  const TBadLink c = GetParam();
  // NoDriver can fail as expected only where QPSQL is absent, while the Odbc cases run only where
  // QODBC is present.
  if (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")) && QString(c.Name) == QLatin1String("NoDriver"))
    GTEST_SKIP() << "PostgreSQL driver installed";
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")) && QString(c.Name).startsWith(QLatin1String("Odbc")))
    GTEST_SKIP() << "ODBC driver not installed";
  if (c.Udl && !*c.Udl) {
    QFile f(Dir.filePath("bad.udl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text carries a provider and a password, so the checks for leaked text have something to
    // find in this case too.
    f.write("Provider=SQLite3;Password=secret\r\n");
  } else if (c.Udl) {
    WriteUdl(Dir.filePath("bad.udl"), QString::fromUtf8(c.Udl));
  }
  AddDevice(Table, 1, {{"UDL", "bad.udl"}});
  AddDevice(Table, 2, {{"Time", "10"}, {"DevValue", "4"}});
  const QString r = Init();
  // Expected holds the reason alone; the lead and the file name in brackets are the same for each
  // case and are added here.
  EXPECT_EQ(r, QStringLiteral("Ошибка установки соединения: ") + QString::fromUtf8(c.Expected) +
                   QStringLiteral(" (bad.udl)"));
  // A failed EXPECT_EQ does not stop the test, so these lines tell a leaked link text from a mere
  // change of wording.
  EXPECT_FALSE(r.contains(QStringLiteral("secret")));
  EXPECT_FALSE(r.contains(QStringLiteral("Provider")));
  EXPECT_TRUE(DM.Links().empty());
  EXPECT_EQ(DM.Device(0).Con, -1);
  // A record at the asked moment itself counts: asking at 10 gives the value stored for 10.
  EXPECT_EQ(DM.GetBefore(1, 10), 4);
}

INSTANTIATE_TEST_SUITE_P(Store, TBadLinks, ::testing::ValuesIn(BadLinks),
                         [](const ::testing::TestParamInfo<TBadLink> &I) { return std::string(I.param.Name); });

} // namespace
