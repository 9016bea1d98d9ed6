#pragma once
// TDataManager: the measured values of the model's devices.
//
// The devices are the rows of the device table ("Model" U+0008 "Device"). A
// device's values come from a measurement database named by a data-link
// file, or are typed into its row (a manual device). Each device keeps a
// cache file of 16-byte records (moment, raw value; little-endian doubles,
// ascending moments) named by the project's file stem, ".SCADA" and its id.
// The store answers the statistics the runs, the main window and the frames
// ask for, and keeps the runs' adaptation slots per device.
//
// Threads: the user-interface thread sets the store up and closes it; a
// calculation thread reads it at the same time as the polling thread appends
// to the caches. Each device's lock guards its cache file and its first and
// last moments; no operation holds two device locks at once. The scaling
// fields and the adaptation slots are not locked: one run at a time uses the
// slots, scaling edits come from the user-interface thread.
//
// A device number (DevNo) is the device's row position in the table; an
// operation given one out of range fails with "Устройство за границами списка".

#include "calc/DataLink.h"
#include "calc/DataPollQuery.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class TSecretStore;
class QThread;
class TFloatList;
class TIntList;
class TMemTable;

struct TDevState {
  // Name of the operation holding Lock; for diagnosis only.
  QString LastLock;
  // Made before anything of the record can fail, so every record has one.
  std::unique_ptr<QMutex> Lock = std::make_unique<QMutex>();
  int Con = -1;
  qint64 ID = 0;
  double FirstMoment;
  double LastMoment;
  float Mult = 1, Delta = 0;
  float LimitMin, LimitMax;
  int SubDev = -1;
  QString DemandStr, FlowStr;
  float DemFact = 1, FlowFact = 1;
  // The last 32768-byte window read from the cache file and the byte offset
  // it starts at (-1 for none); under Lock.
  QByteArray CacheWindow;
  qint64 CacheWindowStart = -1;
  // The first and the last record of the cache file as last read (32 bytes),
  // and the record count the last one was read at (-1 for none); under Lock.
  QByteArray CacheEdges;
  qint64 CacheEdgeCount = -1;
  TDevState();
};

struct TPollWork;

// Polling: a thread of the store brings each database device's new rows
// into its cache file in circles, pausing PauseMs between circles. Its
// connections are made and used in that thread only, read-only. Its status
// lines reach Callback queued on the thread that made the store.
//
// Init and Close never wait for a database: they abandon the polling under
// way (its statement is cancelled where the driver allows it) and go on at
// once; the abandoned thread ends on its own once its statement returns or
// times out, and touches the store no more. It touches the store only under
// the lock of its work, never while a statement runs, so abandoning it waits
// at most for one cache file append.
//
// The end of the store stops its polling the same way and joins the thread,
// unless a connect (or a statement no cancel reaches) holds it: that one is
// let go (core/LooseThreads) and owns all it still uses; the program ends
// through EndProcess, so no static destructor runs under it. One connect per
// server runs at a time across all pollings: a new polling skips a server
// while an abandoned connect to it still waits, so set-ups repeated against a
// silent server leave one waiting connect, not one per set-up.
class TDataManager {
public:
  TDataManager();
  ~TDataManager();
  TDataManager(const TDataManager &) = delete;
  TDataManager &operator=(const TDataManager &) = delete;

  // Sets the store up on a device table (not owned). AFileMask: the
  // temporary folder followed by the project key. Answers an error text,
  // empty on success. A table lacking one of the 13 columns gives no device.
  QString Init(TMemTable *MemTable, const QString &AFileMask);
  // Forgets the devices, the data links and the table; polling under way is
  // abandoned.
  void Close();
  // True when Now is the table of the last set-up and its cells that a
  // set-up reads (the 13 columns and the device names) changed since: a
  // device linked, renamed, added or removed calls for a new set-up.
  bool TableChanged(TMemTable *Now) const;
  // Those cells of every row of T, as one text.
  static QString SetUpText(TMemTable *T);
  // True while the current polling thread's body runs.
  bool Polling() const;
  // Devices refused for polling at the last Init: "id, column, reason".
  const QStringList &Warnings() const { return FWarnings; }

  int Count() const { return int(Dev.size()); }
  // Number of the device with this object id; -1 when none.
  int DevID(qint64 ID) const;
  const TDevState &Device(int DevNo) const;
  // The data links, one per distinct file name; a device's Con indexes it.
  const std::vector<TDataLink> &Links() const { return ConList; }
  QString CacheFileName(int DevNo) const;

  void SetMult(int DevNo, float Val);
  void SetOfs(int DevNo, float Val);
  void SetDevMin(int DevNo, float Val);
  void SetDevMax(int DevNo, float Val);

  // Every demand slot empty, both factors 1; flow slots keep their text.
  void ClearAdoptation();
  QString GetDemAdopt(int DevNo) const;
  void SetDemAdopt(int DevNo, const QString &Val);
  QString GetFlowAdopt(int DevNo) const;
  void SetFlowAdopt(int DevNo, const QString &Val);
  float GetDemFactor(int DevNo) const;
  // The factors are kept within 0.01 to 100.
  void SetDemFactor(int DevNo, float Val);
  float GetFlowFactor(int DevNo) const;
  void SetFlowFactor(int DevNo, float Val);

  // ---- queries (moments in days; NaN for a missing result) ----
  // First / last cached moment; DevNo -1: over all devices.
  double GetMinMoment(int DevNo);
  double GetMaxMoment(int DevNo);
  // The first cached moment at or after Moment, whatever its value; NaN
  // when none.
  double GetNextMoment(int DevNo, double Moment);
  // (moment, scaled value) pairs of the interval, valid values only.
  void GetMeasures(int DevNo, double MinMoment, double MaxMoment, TFloatList &Values);
  double GetAVG(int DevNo, double MinMoment, double MaxMoment);
  double Interpolate(int DevNo, double Moment);
  double GetBefore(int DevNo, double Moment);
  double GetNearest(int DevNo, double Moment, double Interval);
  double GetAVGZone(const TIntList &AddList, const TIntList &SubList, double MinMoment, double MaxMoment);
  // The zone balance (AddList devices less SubList devices; keys are device
  // numbers) over the Offset seconds before Moment, from the previous day
  // (up to Days back) whose Interval seconds before the same hour match
  // today's best. Trust: that day's deviation (-1 for none), BestDay: how
  // many days back it lies (0 for none); NaN when no day qualifies.
  double PredictZone(double Moment, const TIntList &AddList, const TIntList &SubList, int Days, int Interval,
                     int Offset, double &Trust, int &BestDay);
  // Devices with values in the period (with ZeroExclude: a value that is not
  // 0): key = the device's id, tag = its number. The caller owns the list.
  std::unique_ptr<TIntList> GetActualDevIDList(double Start, double Finish, bool ZeroExclude);

  // Folder against which relative data-link names are resolved.
  QString ProjectDir;
  // Status lines, on the thread that made the store: once per set-up (an
  // empty text), then the polling's lines; may be unset.
  std::function<void(const QString &)> Callback;
  // Lines for the main log (polling errors, once per distinct error, and the
  // end of polling after a failure); may be unset.
  std::function<void(const QString &)> LogCallback;
  int CommandTimeout = 3600;
  // The passwords of data links (not owned); may be unset.
  TSecretStore *Secrets = nullptr;
  // Pause between polling circles, in milliseconds.
  int PauseMs = 60000;
  // Polling circle under way; 1 at creation.
  std::atomic<int> Circle{1};

private:
  friend class TPollThread;
  TDevState &Checked(int DevNo);
  const TDevState &Checked(int DevNo) const;
  int GetConnection(QString &UDL);
  void GetInterval(int DevNo, bool MendTornTail);
  void WriteManualCache(int DevNo, const QString &TimeCell, const QString &ValueCell);
  double PointQuery(int DevNo, double Moment, const char *LockName, bool Nearest, double Interval);

  // Makes sure each link naming a user has its password in the store
  // (asking once) and warns of a link carrying one in the clear.
  void CheckPasswords();
  // The zone's summed series of the window, NaN items left out.
  void ZoneSeries(const TIntList &AddList, const TIntList &SubList, double From, double To, TFloatList &Series);

  // ---- polling (DataManagerPoll.cpp) ----
  // The body of a polling thread over Work.
  static void Execute(const std::shared_ptr<TPollWork> &Work);
  // Starts polling the devices of the last set-up.
  void StartPolling();
  // Stops the polling under way and lets it go (see the class comment),
  // after waiting up to WaitMs for its thread to end.
  void Abandon(int WaitMs = 0);
  // Sends a status line (or a main-log line) of work W to the store's
  // thread; false when W was let go.
  static bool Say(TPollWork &W, const QString &Text, bool Log);
  void ClearDevices();
  void AppendCache(int K, const std::vector<std::pair<double, double>> &Pairs);

  TMemTable *Table = nullptr;
  // SetUpText of Table at the last set-up.
  QString FSetUpText;
  QString FileMask;
  std::vector<TDataLink> ConList;
  std::vector<TDevState> Dev;
  // Per device: the checked query, or none for a manual or refused device.
  std::vector<std::optional<TPollQuery>> FQuery;
  QStringList FWarnings;
  // The polling under way, shared with its thread; null when none.
  std::shared_ptr<TPollWork> FWork;
  // The thread of FWork; null when none.
  std::unique_ptr<QThread> FThread;
  // Lives on the store's thread; queued status calls run in its context and
  // are dropped with it.
  std::unique_ptr<QObject> FStatusTarget;
};
