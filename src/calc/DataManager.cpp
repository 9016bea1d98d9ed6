// Measured-data store: set-up, devices, scaling and adaptation slots.

#include "calc/DataManager.h"
#include "calc/DataManagerPrivate.h"

#include "calc/SecretStore.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/AttributeTable.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Builds the device list from the table and prepares each device's cache file before polling
// begins. Init drives the work: it lets go of polling under way, drops the old devices, then walks
// the rows once for scaling, links and cached intervals and a second time for poll queries. A
// device's position in the list ties everything together, since the queries run parallel to the
// devices and a device's Con indexes the links. Per-device accessors go through one bounds check.
// Scaling edits and adaptation slots live in memory only.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The device table's columns, in the order of Fld.
enum TFld { fTableName, fTimeFld, fValFld, fFilter, fDTFormat, fUDL, fMult, fDelta, fLimitMin, fLimitMax,
            fDeltaDev, fTime, fDevValue, fCount };
const char *const FldNames[fCount] = {"TableName", "TimeFld",  "ValFld",   "Filter",   "DTFormat", "UDL",     "Mult",
                                      "Delta",     "LimitMin", "LimitMax", "DeltaDev", "Time",     "DevValue"};

// Splits a multi-line cell and drops the carriage return of each line. A wholly empty cell gives
// no lines instead of one empty line, but a trailing line break still counts: "5\r\n" gives "5"
// and "".
QStringList CellLines(const QString &Cell) {
  QStringList lines = Cell.split(QLatin1Char('\n'));
  for (QString &l : lines)
    if (l.endsWith(QLatin1Char('\r')))
      l.chop(1);
  if (lines.size() == 1 && lines[0].isEmpty())
    lines.clear();
  return lines;
}

// Pulls a factor to the nearer bound: 0 becomes 0.01 and 250 becomes 100. NaN passes through
// unchanged.
float ClampFactor(float V) { return std::isnan(V) ? V : std::clamp(V, 0.01f, 100.0f); }
} // namespace

TDevState::TDevState()
    : FirstMoment(kNaN), LastMoment(kNaN), LimitMin(std::numeric_limits<float>::quiet_NaN()),
      LimitMax(std::numeric_limits<float>::quiet_NaN()) {}

void TDataManager::Close() {
  // Polling must be let go first, because its thread works on the devices and links cleared next.
  Abandon();
  ClearDevices();
  // The table goes with the model that is closing.
  Table = nullptr;
  FSetUpText.clear();
}

// Each row becomes its key, 14 cells each led by 0x1F, and a closing 0x1E. A missing column has
// index 0 and adds its separator alone, so the other cells keep their places.
QString TDataManager::SetUpText(TMemTable *T) {
  QString text;
  if (!T)
    return text;
  int cols[fCount + 1];
  for (int c = 0; c < fCount; ++c)
    cols[c] = T->ColID(QLatin1String(FldNames[c]));
  // The name the polling lines give the device.
  cols[fCount] = T->ColID(QStringLiteral("Name"));
  // A missing column is no failure here: forget the lookup's complaint.
  if (std::find(std::begin(cols), std::end(cols), 0) != std::end(cols))
    T->LastErr.clear();
  for (int i = 0; i < T->Count(); ++i) {
    const qint64 id = T->GetKey(i);
    text += QString::number(id);
    for (const int c : cols) {
      // A unit separator no cell holds keeps two cells from reading as one.
      text += QChar(0x1F);
      if (c > 0)
        text += T->Get(c, id, -1);
    }
    text += QChar(0x1E);
  }
  return text;
}

// Answers false for null or for a table other than the last set-up's, so after Close it stays
// false until the next Init.
bool TDataManager::TableChanged(TMemTable *Now) const { return Now && Now == Table && SetUpText(Now) != FSetUpText; }

// The three lists go together: Con indexes ConList and FQuery is parallel to Dev, so clearing one
// alone would leave stale numbers.
void TDataManager::ClearDevices() {
  ConList.clear();
  Dev.clear();
  FQuery.clear();
}

TDevState &TDataManager::Checked(int DevNo) {
  if (DevNo < 0 || DevNo >= Count())
    RV_ASSERT_FAIL(QStringLiteral("Устройство за границами списка"));
  return Dev[std::size_t(DevNo)];
}

const TDevState &TDataManager::Checked(int DevNo) const { return const_cast<TDataManager *>(this)->Checked(DevNo); }

const TDevState &TDataManager::Device(int DevNo) const { return Checked(DevNo); }

// With the mask "/tmp/p" given to Init, the device with id 12 gets "/tmp/p.SCADA12". The name
// follows the id, not the row, so moving a row keeps its cache.
QString TDataManager::CacheFileName(int DevNo) const { return FileMask + QString::number(Checked(DevNo).ID); }

QString TDataManager::Init(TMemTable *MemTable, const QString &AFileMask) {
  Abandon();
  ClearDevices();
  FWarnings.clear();
  QString result;
  Table = MemTable;
  // Taken before the column check, so TableChanged can also compare a table that yielded no
  // devices.
  FSetUpText = SetUpText(Table);
  FileMask = AFileMask + QStringLiteral(".SCADA");
  if (!Table)
    return result;
  int fld[fCount];
  for (int c = 0; c < fCount; ++c) {
    fld[c] = Table->ColID(QLatin1String(FldNames[c]));
    if (fld[c] == 0)
      return result;
  }
  // Every record, with its lock, exists before any row can fail.
  Dev.resize(std::size_t(Table->Count()));
  for (int i = 0; i < Count(); ++i) {
    TDevState &d = Dev[std::size_t(i)];
    d.ID = Table->GetKey(i);
    auto cell = [&](TFld F) { return Table->Get(fld[F], d.ID, -1); };
    d.Mult = float(StrToFloatDefault(cell(fMult), 1));
    d.Delta = float(StrToFloatDefault(cell(fDelta), 0));
    d.LimitMin = float(StrToFloatDefault(cell(fLimitMin), kNaN));
    d.LimitMax = float(StrToFloatDefault(cell(fLimitMax), kNaN));
    const QString sub = cell(fDeltaDev).trimmed();
    if (!sub.isEmpty())
      d.SubDev = RV_GUARD(return Table->IndexOf(StrToInt64(sub)););
    // A copy, because GetConnection overwrites its argument with the error text on failure; the
    // message below shows both that text and the original cell.
    QString udl = cell(fUDL).trimmed();
    if (udl.isEmpty()) {
      d.Con = -1;
      // After the first link failure, later database rows are not connected and keep Con at -1,
      // while manual rows are still written.
      WriteManualCache(i, cell(fTime), cell(fDevValue));
    } else if (result.isEmpty()) {
      d.Con = GetConnection(udl);
      if (d.Con < 0)
        result = QStringLiteral("Ошибка установки соединения: ") + udl + QStringLiteral(" (") + cell(fUDL) +
                 QLatin1Char(')');
    }
    // Must follow the manual cache write, so that the moments come from the new file.
    GetInterval(i, true);
  }
  FQuery.resize(Dev.size());
  for (int i = 0; i < Count(); ++i) {
    const TDevState &d = Dev[std::size_t(i)];
    if (d.Con < 0)
      continue;
    auto cell = [&](TFld F) { return Table->Get(fld[F], d.ID, -1); };
    QString column;
    try {
      FQuery[std::size_t(i)] = BuildPollQuery(cell(fTableName), cell(fTimeFld), cell(fValFld), cell(fFilter),
                                              cell(fDTFormat), ConList[std::size_t(d.Con)].Driver, column);
    } catch (const ERvError &e) {
      // A refused query costs only its own device: its slot stays empty and the other devices go
      // on.
      FWarnings << QString::number(d.ID) + QStringLiteral(", ") + column + QStringLiteral(", ") + e.Message();
    }
  }
  // Comes before StartPolling, so that a password asked for here is stored before the first
  // connect.
  CheckPasswords();
  if (Callback)
    Callback(QString());
  // One failed link keeps polling from starting for all devices.
  if (result.isEmpty() && !ConList.empty())
    StartPolling();
  return result;
}

// Pairs times and values by line number, then sorts by moment. Times set the record count: extra
// values are ignored, a time without a value line gets 0, and an unreadable value becomes NaN.
// Times "2", "1" with the single value "10" give (1, 0), (2, 10). An empty time cell leaves an
// empty file.
void TDataManager::WriteManualCache(int DevNo, const QString &TimeCell, const QString &ValueCell) {
  TDevState &d = Dev[std::size_t(DevNo)];
  const QStringList times = CellLines(TimeCell), values = CellLines(ValueCell);
  std::vector<std::pair<double, double>> recs;
  for (const QString &t : times) {
    // "NAN" reads as a number but is no moment; left in, it would break the
    // sort and with it the ascending order every search relies on.
    const double moment = StrToFloatDefault(t.trimmed(), 0);
    recs.emplace_back(std::isnan(moment) ? 0.0 : moment, 0.0);
  }
  for (int k = 0; k < std::min(times.size(), values.size()); ++k)
    recs[std::size_t(k)].second = StrToFloatDefault(values[k].trimmed(), kNaN);
  std::stable_sort(recs.begin(), recs.end(), [](const auto &A, const auto &B) { return A.first < B.first; });
  QByteArray bytes(qsizetype(recs.size()) * TCacheReader::RecSize, Qt::Uninitialized);
  char *p = bytes.data();
  for (const auto &[moment, value] : recs) {
    qToLittleEndian(moment, p);
    qToLittleEndian(value, p + 8);
    p += TCacheReader::RecSize;
  }
  QMutexLocker lock(d.Lock.get());
  d.LastLock = QStringLiteral("Init");
  QFile f(CacheFileName(DevNo));
  const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  const QString why = f.errorString();
  // Cleared before the failure is raised, so no operation name outlives the lock.
  d.LastLock.clear();
  if (!ok)
    RV_ASSERT_FAIL(why);
}

// Moments start as NaN and are set only from a file of whole 16-byte records. A 32-byte file gives
// records 0 and 1; a 40-byte one leaves 8 bytes over, so it is emptied when mending is asked for,
// and the moments stay NaN either way.
void TDataManager::GetInterval(int DevNo, bool MendTornTail) {
  TDevState &d = Checked(DevNo);
  QMutexLocker lock(d.Lock.get());
  d.LastLock = QStringLiteral("GetInterval");
  d.FirstMoment = d.LastMoment = kNaN;
  RV_GUARD({
    QFile f(CacheFileName(DevNo));
    const qint64 size = f.exists() ? f.size() : 0;
    // A torn tail would make the polling append after a broken record and
    // the whole cache read as empty: start such a cache afresh.
    if (MendTornTail && size % TCacheReader::RecSize != 0 && !f.resize(0))
      throw ERvError(f.errorString());
    if (size >= TCacheReader::RecSize && size % TCacheReader::RecSize == 0) {
      TCacheReader r;
      if (r.Open(f.fileName()) && r.Count() > 0) {
        d.FirstMoment = r.ReadMoment(0);
        d.LastMoment = r.ReadMoment(r.Count() - 1);
      }
    }
  });
  d.LastLock.clear();
}

// Devices naming the same file share one link. The comparison is exact, so two spellings of one
// path make two links. On failure UDL receives the reason and nothing is added to the list.
int TDataManager::GetConnection(QString &UDL) {
  for (int i = 0; i < int(ConList.size()); ++i)
    if (ConList[std::size_t(i)].Name == UDL)
      return i;
  try {
    TDataLink link = ReadDataLink(UDL, ProjectDir);
    link.Name = UDL;
    if (link.Driver == QLatin1String("QSQLITE") && !QFileInfo(link.Database).isFile())
      FWarnings << UDL + QStringLiteral(": файл базы данных не найден (") + link.Database +
                       QStringLiteral("); опрос начнется, когда он появится");
    ConList.push_back(link);
    return int(ConList.size()) - 1;
  } catch (const std::exception &e) {
    UDL = FailureText(e);
    return -1;
  }
}

void TDataManager::CheckPasswords() {
  for (const TDataLink &link : ConList) {
    if (link.HasPassword) {
      FWarnings << link.Name + QStringLiteral(": пароль хранится в файле связи в открытом виде");
      continue;
    }
    // Asks only when a user is named and the store has no password yet. A declined question stores
    // nothing, so the next set-up asks again.
    if (link.User.isEmpty() || !Secrets || Secrets->Password(SecretKey(link)))
      continue;
    if (const std::optional<QString> pw = Secrets->AskPassword(link.User, ServerText(link)))
      Secrets->SetPassword(SecretKey(link), *pw);
  }
}

int TDataManager::DevID(qint64 ID) const {
  for (int i = 0; i < Count(); ++i)
    if (Dev[std::size_t(i)].ID == ID)
      return i;
  return -1;
}

// These edits do not reach the table; the next Init reads the cells afresh and replaces them.
void TDataManager::SetMult(int DevNo, float Val) { Checked(DevNo).Mult = Val; }
void TDataManager::SetOfs(int DevNo, float Val) { Checked(DevNo).Delta = Val; }
void TDataManager::SetDevMin(int DevNo, float Val) { Checked(DevNo).LimitMin = Val; }
void TDataManager::SetDevMax(int DevNo, float Val) { Checked(DevNo).LimitMax = Val; }

void TDataManager::ClearAdoptation() {
  for (TDevState &d : Dev) {
    d.DemandStr.clear();
    d.DemFact = 1;
    d.FlowFact = 1;
  }
}

QString TDataManager::GetDemAdopt(int DevNo) const { return Checked(DevNo).DemandStr; }
void TDataManager::SetDemAdopt(int DevNo, const QString &Val) { Checked(DevNo).DemandStr = Val; }
QString TDataManager::GetFlowAdopt(int DevNo) const { return Checked(DevNo).FlowStr; }
// ClearAdoptation leaves this text alone, so it stays until it is set again or the device list is
// rebuilt.
void TDataManager::SetFlowAdopt(int DevNo, const QString &Val) { Checked(DevNo).FlowStr = Val; }
float TDataManager::GetDemFactor(int DevNo) const { return Checked(DevNo).DemFact; }
void TDataManager::SetDemFactor(int DevNo, float Val) { Checked(DevNo).DemFact = ClampFactor(Val); }
float TDataManager::GetFlowFactor(int DevNo) const { return Checked(DevNo).FlowFact; }
void TDataManager::SetFlowFactor(int DevNo, float Val) { Checked(DevNo).FlowFact = ClampFactor(Val); }
