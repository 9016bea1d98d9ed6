// The statistics of the measured-data store over a device with Mult 2,
// Delta 1 and the cache records (10.0, 1), (10.5, 2), (11.0, 4), (11.5, 8):
// scaled values 3, 5, 9 and 17.

#include "CalcTestKit.h"
#include "DeviceTestKit.h"
#include "FailureText.h"

#include "core/FloatList.h"
#include "core/IdList.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace CalcTest;

namespace {

// Checks the answers of the measured-data store on small caches written to a temporary directory.
// Queries that yield one number are rows of a table run as a parameterised test: the row's
// function gets the fixture, may set a limit or edit the device table first, and returns the
// number to compare. Separate tests cover answers that are lists and caches rewritten while the
// store is in use. The fixture writes the caches before Init, which takes the first and last
// moments from them. Queries address devices by index, 0 to 3, not by the IDs 100 to 103.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Device 0 is the one above; device 1 has no cache; device 2 starts at 9.5
// with the single record (9.5, 0); device 3 holds the one record (10.0, 1).
class TQueries : public ::testing::Test {
public:
  // The order of these members matters: they are destroyed from last to first, so DM goes before
  // the Table it points to, and the cache directory goes last.
  QTemporaryDir Dir;
  TMemTable Table;
  TDataManager DM;
  void SetUp() override {
    AddDeviceColumns(Table);
    AddDevice(Table, 100, {{"UDL", "absent.udl"}, {"Mult", "2"}, {"Delta", "1"}});
    AddDevice(Table, 101, {{"UDL", "absent.udl"}});
    // No cache is written for this device: its one record comes from the Time and DevValue
    // columns.
    AddDevice(Table, 102, {{"Time", "9.5"}, {"DevValue", "0"}});
    AddDevice(Table, 103, {{"UDL", "absent.udl"}, {"Mult", "2"}, {"Delta", "1"}});
    const QString mask = Dir.filePath(QStringLiteral("p"));
    WriteCache(mask + ".SCADA100", {{10.0, 1}, {10.5, 2}, {11.0, 4}, {11.5, 8}});
    WriteCache(mask + ".SCADA103", {{10.0, 1}});
    QFile::remove(mask + ".SCADA101");
    DM.Init(&Table, mask); // the missing data link is reported, the caches stand
  }
  // Copies the list into pairs so that moments and values compare in one expression. Exact
  // comparison works because the fixture's moments and values are whole numbers and halves, which
  // binary floating point holds exactly.
  std::vector<std::pair<double, double>> Measures(double A, double B, int Dev = 0) {
    TFloatList l;
    DM.GetMeasures(Dev, A, B, l);
    std::vector<std::pair<double, double>> r;
    for (int i = 0; i < l.Count(); ++i)
      r.emplace_back(l.GetKey(i), l.GetFlt(i));
    return r;
  }
};

using TPairs = std::vector<std::pair<double, double>>;

struct TQuery {
  const char *Name;
  std::function<double(TQueries &)> Ask;
  double Expected; // NaN for NaN
};

// Each row runs on a fresh fixture, so a limit set in one does not reach the next. AVG is the
// plain mean, (3 + 5 + 9 + 17) / 4 = 8.5, not weighted by time. Interpolate extends the line
// through the last two records before the moment: at 10.75 that is 5 + 4 * 0.25 = 6, not the 7
// halfway between the neighbours, and at 12.0 it is 17 + 16 * 0.5 = 25. The limit applies to
// scaled values: a maximum of 6 drops the 9 although its raw value is 4.
const TQuery Queries[] = {
  {"AVG", [](TQueries &Q) { return Q.DM.GetAVG(0, 10.0, 11.5); }, 8.5},
  {"InterpolateInside", [](TQueries &Q) { return Q.DM.Interpolate(0, 10.75); }, 6},
  {"InterpolateAfterLast", [](TQueries &Q) { return Q.DM.Interpolate(0, 12.0); }, 25},
  {"InterpolateOneRecord", [](TQueries &Q) { return Q.DM.Interpolate(3, 42.0); }, 3},
  {"InterpolateNoCache", [](TQueries &Q) { return Q.DM.Interpolate(1, 10.0); }, NaN},
  {"BeforeInside", [](TQueries &Q) { return Q.DM.GetBefore(0, 10.75); }, 5},
  {"BeforeFirst", [](TQueries &Q) { return Q.DM.GetBefore(0, 9.0); }, 3},
  {"BeforeAfterLast", [](TQueries &Q) { return Q.DM.GetBefore(0, 12.0); }, 17},
  {"NearestTieRule", [](TQueries &Q) { return Q.DM.GetNearest(0, 10.3, NaN); }, 5},
  {"NearestComparesRecords0And1", [](TQueries &Q) { return Q.DM.GetNearest(0, 10.8, NaN); }, 5},
  {"NearestTooFar", [](TQueries &Q) { return Q.DM.GetNearest(0, 12.0, 0.25); }, NaN},
  {"NearestBeforeFirst", [](TQueries &Q) { return Q.DM.GetNearest(0, 9.0, NaN); }, 3},
  {"MinMomentOverAll", [](TQueries &Q) { return Q.DM.GetMinMoment(-1); }, 9.5},
  {"MaxMomentOverAll", [](TQueries &Q) { return Q.DM.GetMaxMoment(-1); }, 11.5},
  {"MinMomentNoDevice", [](TQueries &) { return TDataManager().GetMinMoment(-1); }, NaN},
  {"MinMomentEmpty", [](TQueries &Q) { return Q.DM.GetMinMoment(1); }, NaN},
  {"LimitMaxBefore", [](TQueries &Q) { Q.DM.SetDevMax(0, 6); return Q.DM.GetBefore(0, 11.2); }, NaN},
  {"LimitMaxInterpolateKeeps", [](TQueries &Q) { Q.DM.SetDevMax(0, 6); return Q.DM.Interpolate(0, 12.0); }, 25},
  {"LimitMaxAVG", [](TQueries &Q) { Q.DM.SetDevMax(0, 6); return Q.DM.GetAVG(0, 10.0, 11.5); }, 4},
  {"ZoneWithMissingAverage",
   [](TQueries &Q) {
     // The keys of both lists are device indices. Device 1 has no average, and that one missing
     // term makes the whole zone NaN instead of counting as 0.
     TIntList add, sub;
     add.Add(0, 0);
     sub.Add(1, 0);
     return Q.DM.GetAVGZone(add, sub, 10.0, 11.5);
   },
   NaN},
  {"ZoneSum",
   [](TQueries &Q) {
     TIntList add, sub;
     add.Add(0, 0);
     add.Add(3, 0);
     sub.Add(2, 0);
     return Q.DM.GetAVGZone(add, sub, 9.0, 11.5); // 8.5 + 3 - 0
   },
   11.5},
  {"ZoneEmpty", [](TQueries &Q) { return Q.DM.GetAVGZone(TIntList(), TIntList(), 0, 1); }, 0},
  {"PairedDeviceAdds",
   [](TQueries &Q) {
     // DeltaDev holds the ID of the paired device, not its index. Init runs again so that the
     // query works on the edited table.
     Q.Table.Put(Q.Table.ColID("DeltaDev"), 100, "103", -1);
     Q.DM.Init(&Q.Table, Q.Dir.filePath("p"));
     return Q.DM.Interpolate(0, 10.75) + Q.DM.GetAVG(0, 10.0, 11.5); // (6 + 3) + (8.5 + 3)
   },
   20.5},
  {"PairedCycleIsNaN",
   [](TQueries &Q) {
     // The two devices name each other, so following the pairs would never end; the answer is NaN
     // instead.
     Q.Table.Put(Q.Table.ColID("DeltaDev"), 100, "103", -1);
     Q.Table.Put(Q.Table.ColID("DeltaDev"), 103, "100", -1);
     Q.DM.Init(&Q.Table, Q.Dir.filePath("p"));
     return Q.DM.GetAVG(0, 10.0, 11.5);
   },
   NaN},
};

class TQueryCases : public TQueries, public ::testing::WithParamInterface<TQuery> {};

TEST_P(TQueryCases, Answers) {
  const double v = GetParam().Ask(*this);
  // NaN is unequal even to itself, so an expected NaN needs its own check.
  if (std::isnan(GetParam().Expected))
    EXPECT_TRUE(std::isnan(v)) << v;
  else
    EXPECT_DOUBLE_EQ(v, GetParam().Expected);
}

// GoogleTest makes test names from these strings, so the Name of a new row must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Queries, TQueryCases, ::testing::ValuesIn(Queries),
                         [](const ::testing::TestParamInfo<TQuery> &I) { return std::string(I.param.Name); });

TEST_F(TQueries, MeasuresOfIntervals) {
  EXPECT_EQ(Measures(10.0, 11.5), (TPairs{{10.0, 3}, {10.5, 5}, {11.0, 9}, {11.5, 17}}));
  // A record on the end of the interval is left out, so 11.0 is missing here. The last record of
  // the cache is the exception: the interval above ends on 11.5 and takes it.
  EXPECT_EQ(Measures(10.0, 11.0), (TPairs{{10.0, 3}, {10.5, 5}}));
  EXPECT_EQ(Measures(10.2, 10.7), (TPairs{{10.5, 5}}));
  EXPECT_EQ(Measures(12.0, 13.0), TPairs{});
  EXPECT_EQ(Measures(11.0, 10.0), TPairs{});
  EXPECT_EQ(Measures(9.0, 9.5), TPairs{}); // before the cache: nothing, not the later first record
  EXPECT_TRUE(std::isnan(DM.GetAVG(0, 9.0, 9.5)));
  EXPECT_EQ(Measures(9.0, 10.0), (TPairs{{10.0, 3}})); // an end on the first record takes it
  DM.SetDevMax(0, 6);
  EXPECT_EQ(Measures(10.0, 11.5), (TPairs{{10.0, 3}, {10.5, 5}}));
}

TEST_F(TQueries, DevicesWithData) {
  // The keys of the answer are device IDs and the tags are device indices, so ID 103 carries tag
  // 3.
  auto all = DM.GetActualDevIDList(9.0, 12.0, false);
  ASSERT_EQ(all->Count(), 3); // device 1 has no cache
  EXPECT_EQ(all->GetKey(0), 100);
  EXPECT_EQ(all->GetTag(0), 0);
  EXPECT_EQ(all->GetKey(1), 102);
  EXPECT_EQ(all->GetTag(2), 3);
  auto nonZero = DM.GetActualDevIDList(9.0, 12.0, true);
  ASSERT_EQ(nonZero->Count(), 2); // device 2 has only 0
  EXPECT_EQ(nonZero->GetKey(1), 103);
  // Four devices have the indices 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(FailureOf([&] { DM.GetBefore(4, 1); }), QStringLiteral("Устройство за границами списка"));
}

TEST_F(TQueries, CacheMadeAnewIsReadAnew) {
  // This query makes the store read the old file, so the second one shows that a rewritten cache
  // is noticed without another Init.
  EXPECT_EQ(DM.GetBefore(0, 10.75), 5);
  WriteCache(DM.CacheFileName(0), {{10.0, 0}, {10.5, 1}});
  EXPECT_EQ(DM.GetBefore(0, 10.75), 3);
}

TEST_F(TQueries, EqualMomentsTakeTheLaterValue) {
  // A line through two records of the same moment would divide by a zero time step; the later raw
  // value 3 gives 2 * 3 + 1 = 7.
  WriteCache(DM.CacheFileName(0), {{10.0, 1}, {10.0, 3}});
  EXPECT_EQ(DM.Interpolate(0, 10.0), 7);
}

TEST_F(TQueries, ManyRecordsAcrossBufferWindows) {
  // 10000 records span five read windows; every search lands on its record.
  std::vector<std::pair<double, double>> recs;
  for (int i = 0; i < 10000; ++i)
    recs.emplace_back(1000 + i / 1440.0, i);
  WriteCache(DM.CacheFileName(0), recs);
  DM.Init(&Table, Dir.filePath(QStringLiteral("p"))); // the first and last moments anew
  // The indices cover both ends of the cache and both sides of record 2048. The raw value of
  // record i is i, so a correct search answers 2 * i + 1.
  for (int i : {0, 1, 2047, 2048, 2049, 5000, 9998, 9999}) {
    EXPECT_EQ(DM.GetBefore(0, recs[i].first + 1e-6), 2 * i + 1) << i;
    // Just after record i, the search compares records i - 1 and i.
    EXPECT_EQ(DM.GetNearest(0, recs[i].first + 0.3 / 1440, NaN), 2 * i + 1) << i;
  }
  // Records 2040 to 2059 are taken and 2060, on the end, is not.
  EXPECT_EQ(Measures(recs[2040].first, recs[2060].first).size(), 20u);
}

} // namespace
