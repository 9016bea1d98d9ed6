// Measured-data store: the statistics answered from the cache files.

#include "calc/DataManager.h"
#include "calc/DataManagerPrivate.h"

#include "core/Errors.h"
#include "core/FloatList.h"
#include "core/IdList.h"

#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <cmath>
#include <limits>

namespace {
// Answers questions about moments and measured values per device. A file query takes the device's
// lock, opens a TCacheReader on the cache file, finds records by halving and copies out what it
// needs. The reader keeps its window and edge records in TDevState, so a reader built on a device
// must be used under that device's lock. Files hold raw values; scaling and limits are applied
// after reading, so a change of either needs no new cache. Queries that return a double use NaN
// for "no answer".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Scaled(const TDevState &D, double Raw) { return Raw * double(D.Mult) + double(D.Delta); }

// A NaN limit means no limit on that side, and both limits are inclusive. The negated form lets a
// NaN V pass, since its comparisons are false.
bool Valid(const TDevState &D, double V) {
  return !(!std::isnan(D.LimitMin) && V < D.LimitMin) && !(!std::isnan(D.LimitMax) && V > D.LimitMax);
}

// Holds a device's lock, naming the holder, for a scope.
class TDevLock {
public:
  // FLock is taken before the body writes LastLock, and the destructor body clears it before FLock
  // is released, so the name changes only under the lock.
  TDevLock(TDevState &D, const QString &Name) : FD(D), FLock(D.Lock.get()) { FD.LastLock = Name; }
  ~TDevLock() { FD.LastLock.clear(); }

private:
  TDevState &FD;
  QMutexLocker<QMutex> FLock;
};
} // namespace

// ---- the cache reader ----

bool TCacheReader::Open(const QString &FileName) {
  // One look at the file answers both whether it exists and its size.
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(QFile::encodeName(FileName).toStdString()), ec);
  if (ec)
    return false;
  FFile.setFileName(FileName);
  // Whole division ignores an incomplete record at the end: 40 bytes count as 2 records.
  FCount = qint64(size) / RecSize;
  // A cache only grows; one that shrank was made anew, and what the device
  // kept of it no longer holds.
  if (FDev && (FCount < FDev->CacheEdgeCount || FDev->CacheWindowStart + FDev->CacheWindow.size() > FCount * RecSize)) {
    FDev->CacheWindow.clear();
    FDev->CacheWindowStart = -1;
    FDev->CacheEdges.clear();
    FDev->CacheEdgeCount = -1;
  }
  return true;
}

QFile &TCacheReader::File() {
  // Opened on first need, so a query answered from the kept window and edges costs only the size
  // check in Open.
  if (!FFile.isOpen() && !FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw ERvError(FFile.errorString());
  return FFile;
}

// The pointer stays good only until the next read, which may overwrite FOne or replace a kept
// buffer; callers decode it at once.
const char *TCacheReader::Record(qint64 I) {
  if (I < 0 || I >= FCount)
    throw ERvError(QStringLiteral("Запись вне файла данных"));
  if (!FDev || (I != 0 && I != FCount - 1))
    return ReadRecord(I);
  QByteArray &edges = FDev->CacheEdges;
  // Edges hold 32 bytes, the first record and then the last. The second half starts as zeros, and
  // the count of -1 keeps it from being taken for a record.
  if (edges.size() != 2 * RecSize) {
    edges = QByteArray(ReadRecord(0), RecSize) + QByteArray(RecSize, '\0');
    FDev->CacheEdgeCount = -1;
  }
  if (I == 0)
    return edges.constData();
  // A grown cache has a new last record, so this half is read again whenever the count differs.
  // The first half stays.
  if (FDev->CacheEdgeCount != FCount) {
    std::memcpy(edges.data() + RecSize, ReadRecord(I), RecSize);
    FDev->CacheEdgeCount = FCount;
  }
  return edges.constData() + RecSize;
}

// Window starts are byte offsets, not record numbers: with a start of 1600, record 103 lies at
// 1648, 48 bytes into the buffer. A miss reads one record and leaves the window where it is.
const char *TCacheReader::ReadRecord(qint64 I) {
  const qint64 at = I * RecSize;
  const QByteArray &buf = FDev ? FDev->CacheWindow : FOwnBuf;
  const qint64 start = FDev ? FDev->CacheWindowStart : FOwnStart;
  if (start >= 0 && at >= start && at + RecSize <= start + buf.size())
    return buf.constData() + (at - start);
  if (!File().seek(at) || FFile.read(FOne, RecSize) != RecSize)
    throw ERvError(QStringLiteral("Файл данных короче своих записей: ") + FFile.fileName());
  return FOne;
}

void TCacheReader::Window(qint64 From, qint64 To) {
  const qint64 at = From * RecSize;
  QByteArray &buf = FDev ? FDev->CacheWindow : FOwnBuf;
  qint64 &start = FDev ? FDev->CacheWindowStart : FOwnStart;
  // A window holds 2048 records. A search over 100000 records halves about six times with single
  // reads before the rest fits; after that load, the narrower ranges of the same search are
  // already covered and return here.
  if ((To - From + 1) * RecSize > BufSize || (start >= 0 && at >= start && (To + 1) * RecSize <= start + buf.size()))
    return;
  if (!File().seek(at))
    throw ERvError(FFile.errorString());
  // Marked invalid before the buffer is replaced, so a short or failed read cannot leave new bytes
  // under the old start.
  start = -1;
  buf = FFile.read(BufSize);
  if ((To + 1) * RecSize > at + buf.size())
    throw ERvError(QStringLiteral("Файл данных короче своих записей: ") + FFile.fileName());
  start = at;
}

void TCacheReader::Bracket(double X, qint64 &Lo, qint64 &Hi) {
  const QByteArray &buf = FDev ? FDev->CacheWindow : FOwnBuf;
  const qint64 start = FDev ? FDev->CacheWindowStart : FOwnStart;
  const qint64 n = buf.size() / RecSize;
  if (start < 0 || n < 2)
    return;
  // The window may reach beyond the range being searched, so it is clipped to Lo..Hi first. Both
  // ends must enclose X; otherwise the range stays as it was and the halving runs in full.
  const qint64 a = std::max(start / RecSize, Lo), b = std::min(start / RecSize + n - 1, Hi);
  if (a < b && ReadMoment(a) < X && X <= ReadMoment(b)) {
    Lo = a;
    Hi = b;
  }
}

double TCacheReader::ReadMoment(qint64 I) { return qFromLittleEndian<double>(Record(I)); }
double TCacheReader::ReadValue(qint64 I) { return qFromLittleEndian<double>(Record(I) + 8); }

// Reads straight from the file and leaves the kept window alone, so a long interval does not
// displace what later searches use. Out is appended to, not cleared.
void TCacheReader::ReadBlock(qint64 From, qint64 To, std::vector<std::pair<double, double>> &Out) {
  if (From < 0 || To >= FCount || To < From)
    throw ERvError(QStringLiteral("Запись вне файла данных"));
  if (!File().seek(From * RecSize))
    throw ERvError(FFile.errorString());
  const qint64 want = (To - From + 1) * RecSize;
  const QByteArray block = FFile.read(want);
  if (block.size() != want)
    throw ERvError(QStringLiteral("Файл данных короче своих записей: ") + FFile.fileName());
  for (const char *p = block.constData(); p < block.constData() + want; p += RecSize)
    Out.emplace_back(qFromLittleEndian<double>(p), qFromLittleEndian<double>(p + 8));
}

qint64 TCacheReader::SeekFirst(double X) {
  if (FCount == 0 || X > ReadMoment(FCount - 1))
    return -1;
  if (X <= ReadMoment(0))
    return 0;
  qint64 lo = 0, hi = FCount - 1;
  Bracket(X, lo, hi);
  // With moments 10, 20, 30, 40 and X = 25, mid 1 moves lo to 2, then mid 2 moves hi to 2, and
  // record 2 is the answer.
  while (lo < hi) {
    Window(lo, hi);
    const qint64 mid = (lo + hi) / 2;
    if (X > ReadMoment(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

qint64 TCacheReader::SeekLast(double X) {
  if (FCount == 0)
    return -1;
  if (X <= ReadMoment(0))
    return 0;
  if (X >= ReadMoment(FCount - 1))
    return FCount - 1;
  qint64 lo = 0, hi = FCount - 1;
  Bracket(X, lo, hi);
  while (lo < hi) {
    Window(lo, hi);
    const qint64 mid = (lo + hi) / 2;
    // Here lo moves to mid, not past it, so two neighbouring records would loop forever without
    // this exit. With moments 10, 20, 30, 40, X = 25 ends on record 1, and X = 20 on record 0,
    // since an equal inner record is not before X.
    if (mid == lo)
      break;
    if (X > ReadMoment(mid))
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// ---- queries ----

double TDataManager::GetMinMoment(int DevNo) {
  // -1 asks for all devices. Each is locked in its own call, one after another, and devices
  // without data are passed over; NaN comes back only when none has any.
  if (DevNo == -1) {
    double r = kNaN;
    for (int i = 0; i < Count(); ++i) {
      const double m = GetMinMoment(i);
      if (!std::isnan(m) && (std::isnan(r) || m < r))
        r = m;
    }
    return r;
  }
  TDevState &d = Checked(DevNo);
  TDevLock lock(d, QStringLiteral("GetMinMoment"));
  return d.FirstMoment;
}

double TDataManager::GetMaxMoment(int DevNo) {
  if (DevNo == -1) {
    double r = kNaN;
    for (int i = 0; i < Count(); ++i) {
      const double m = GetMaxMoment(i);
      if (!std::isnan(m) && (std::isnan(r) || m > r))
        r = m;
    }
    return r;
  }
  TDevState &d = Checked(DevNo);
  TDevLock lock(d, QStringLiteral("GetMaxMoment"));
  return d.LastMoment;
}

double TDataManager::GetNextMoment(int DevNo, double Moment) {
  TDevState &d = Checked(DevNo);
  const QString name = CacheFileName(DevNo);
  double r = kNaN;
  // A return inside the guarded block leaves only that block, so r keeps its NaN when there is no
  // file or no record at or after Moment.
  RV_GUARD({
    TDevLock lock(d, QStringLiteral("GetNextMoment"));
    TCacheReader reader(&d);
    if (!reader.Open(name))
      return;
    if (const qint64 i = reader.SeekFirst(Moment); i >= 0)
      r = reader.ReadMoment(i);
  });
  return r;
}

// A record at MinMoment counts; one at MaxMoment counts only if it is the file's first or last,
// because SeekLast stops before an equal inner record. An interval falling between two records
// gives last < first and so no values.
void TDataManager::GetMeasures(int DevNo, double MinMoment, double MaxMoment, TFloatList &Values) {
  TDevState &d = Checked(DevNo);
  Values.Clear();
  const QString name = CacheFileName(DevNo);
  if (MinMoment > MaxMoment)
    return;
  std::vector<std::pair<double, double>> recs;
  RV_GUARD({
    TDevLock lock(d, QStringLiteral("GetMeasures"));
    TCacheReader r(&d);
    if (!r.Open(name))
      return;
    const qint64 first = r.SeekFirst(MinMoment), last = r.SeekLast(MaxMoment);
    // An interval that ends before the first record holds none: the search
    // from its end gives the first record all the same, and a night or a
    // run before the data began would take that later value for its own.
    if (first >= 0 && last >= first && r.ReadMoment(last) <= MaxMoment)
      r.ReadBlock(first, last, recs);
  });
  // Works on the copied records after the lock is released, so the polling thread can append
  // meanwhile.
  for (const auto &[moment, raw] : recs) {
    const double v = Scaled(d, raw);
    if (Valid(d, v))
      Values.Add(moment, v);
  }
}

double TDataManager::GetAVG(int DevNo, double MinMoment, double MaxMoment) {
  // A device's mean adds its paired device's, and so on down the chain; a
  // chain that leads back into itself has no defined sum. Walked in a loop:
  // a project may pair any number of devices.
  std::vector<bool> seen(Dev.size(), false);
  double avg = 0;
  for (int k = DevNo;; k = Checked(k).SubDev) {
    // Called for its check alone, before k is used as an index into seen.
    Checked(k);
    if (seen[std::size_t(k)])
      return kNaN;
    seen[std::size_t(k)] = true;
    TFloatList values;
    GetMeasures(k, MinMoment, MaxMoment, values);
    // One device without valid values in the interval voids the whole chain instead of giving a
    // partial sum.
    if (values.Count() == 0)
      return kNaN;
    double sum = 0;
    for (int i = 0; i < values.Count(); ++i)
      sum += values.GetFlt(i);
    // Means are added, not pooled: a device averaging 5 with a paired one averaging 1.5 gives 6.5,
    // however many values each has.
    avg += sum / values.Count();
    if (Checked(k).SubDev < 0)
      return avg;
  }
}

double TDataManager::Interpolate(int DevNo, double Moment) {
  std::vector<bool> seen(Dev.size(), false);
  double v = 0;
  for (int k = DevNo;; k = Checked(k).SubDev) {
    TDevState &d = Checked(k);
    if (seen[std::size_t(k)])
      return kNaN;
    seen[std::size_t(k)] = true;
    // A missing cache file answers NaN: the reader does not open.
    const QString name = CacheFileName(k);
    double y = kNaN;
    RV_GUARD({
      TDevLock lock(d, QString());
      TCacheReader r(&d);
      if (!r.Open(name) || r.Count() == 0)
        return;
      if (r.Count() == 1) {
        // A single record gives no slope, so its value stands for every moment. From two records
        // on, a is at most Count() - 2, which keeps a + 1 inside the file.
        y = r.ReadValue(0);
        return;
      }
      const qint64 a = std::max<qint64>(r.SeekLast(Moment) - 1, 0);
      const double t0 = r.ReadMoment(a), y0 = r.ReadValue(a), t1 = r.ReadMoment(a + 1), y1 = r.ReadValue(a + 1);
      // Two records of one moment: the later one holds.
      y = t1 == t0 ? y1 : y0 + (y1 - y0) / (t1 - t0) * (Moment - t0);
    });
    if (std::isnan(y))
      return kNaN;
    // Each device is scaled by its own factors before adding. The limits are not applied here,
    // unlike in GetAVG and PointQuery.
    v += Scaled(d, y);
    if (d.SubDev < 0)
      return v;
  }
}

double TDataManager::PointQuery(int DevNo, double Moment, const char *LockName, bool Nearest, double Interval) {
  TDevState &d = Checked(DevNo);
  // A missing cache file answers NaN: the reader does not open.
  const QString name = CacheFileName(DevNo);
  double t = kNaN, raw = kNaN;
  RV_GUARD({
    TDevLock lock(d, QLatin1String(LockName));
    TCacheReader r(&d);
    if (!r.Open(name) || r.Count() == 0)
      return;
    qint64 k;
    if (!Nearest) {
      // A moment that falls on an inner record takes the record before it, as SeekLast does.
      k = r.SeekLast(Moment);
    } else if (d.FirstMoment >= Moment) {
      k = 0;
    } else if (Moment >= d.LastMoment) {
      // With a single record the first and last moments coincide, so these two edge cases take
      // every moment and the branch below never asks for a second record.
      k = r.Count() - 1;
    } else {
      const qint64 b = std::max<qint64>(r.SeekLast(Moment) - 1, 0);
      const double t0 = r.ReadMoment(b), t1 = r.ReadMoment(b + 1);
      k = t1 - Moment > Moment - t0 ? b : b + 1;
    }
    t = r.ReadMoment(k);
    raw = r.ReadValue(k);
  });
  // t is still NaN when no record was read. Interval bounds only the nearest search: NaN means no
  // bound, and a distance equal to it is accepted.
  if (std::isnan(t) || (Nearest && !std::isnan(Interval) && std::fabs(t - Moment) > Interval))
    return kNaN;
  const double v = Scaled(d, raw);
  // A value outside the limits gives NaN; no neighbouring record is tried in its place.
  return Valid(d, v) ? v : kNaN;
}

double TDataManager::GetBefore(int DevNo, double Moment) { return PointQuery(DevNo, Moment, "GetBefore", false, kNaN); }

double TDataManager::GetNearest(int DevNo, double Moment, double Interval) {
  return PointQuery(DevNo, Moment, "GetNearest", true, Interval);
}

// Means of 4 and 6 in AddList and 3 in SubList give 7. Each mean already includes its device's
// chain, one NaN voids the result, and two empty lists give 0.
double TDataManager::GetAVGZone(const TIntList &AddList, const TIntList &SubList, double MinMoment, double MaxMoment) {
  double sum = 0;
  for (int i = 0; i < AddList.Count(); ++i) {
    const double a = GetAVG(int(AddList.GetKey(i)), MinMoment, MaxMoment);
    if (std::isnan(a))
      return kNaN;
    sum += a;
  }
  for (int i = 0; i < SubList.Count(); ++i) {
    const double a = GetAVG(int(SubList.GetKey(i)), MinMoment, MaxMoment);
    if (std::isnan(a))
      return kNaN;
    sum -= a;
  }
  return sum;
}

std::unique_ptr<TIntList> TDataManager::GetActualDevIDList(double Start, double Finish, bool ZeroExclude) {
  auto list = std::make_unique<TIntList>();
  TFloatList values;
  for (int i = 0; i < Count(); ++i) {
    GetMeasures(i, Start, Finish, values);
    bool listed = values.Count() > 0;
    if (listed && ZeroExclude) {
      // One value other than 0 is enough to list the device. The test sees scaled values within
      // the limits, so a raw 0 with a nonzero Delta does not count as zero.
      listed = false;
      for (int k = 0; k < values.Count() && !listed; ++k)
        listed = values.GetFlt(k) != 0; // NaN counts as not 0
    }
    if (listed)
      list->Add(Dev[std::size_t(i)].ID, i);
  }
  return list;
}
