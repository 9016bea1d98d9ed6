// The background side of the tile-server layer: the download workers, the
// expansion of the URL template and the layout and age of the disk cache.

#include "geo/formats/wmts/TileServerLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextReplace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace {

constexpr int DefaultTimeoutMs = 3000; // read time-out of a tile download, ms
constexpr qint64 SecondsPerDay = 86400;

// The three whole numbers of a key (column, row, zoom), none negative.
bool SplitKey(const QString &Key, int &X, int &Y, int &Z) {
  // The order must match TileKey, which joins column, row and zoom with a carriage return.
  const QStringList parts = Key.split(QLatin1Char('\r'));
  if (parts.size() != 3)
    return false;
  bool okX = false, okY = false, okZ = false;
  X = parts[0].toInt(&okX);
  Y = parts[1].toInt(&okY);
  Z = parts[2].toInt(&okZ);
  return okX && okY && okZ && X >= 0 && Y >= 0 && Z >= 0;
}

// An empty result means either no pair or "[]", so callers tell the two apart by Open and Close.
QString BracketLetters(const QString &URL, qsizetype &Open, qsizetype &Close) {
  Open = URL.indexOf(QLatin1Char('['));
  Close = URL.indexOf(QLatin1Char(']'));
  if (Open < 0 || Close < Open)
    return QString();
  return URL.mid(Open + 1, Close - Open - 1);
}

// Path of a tile under Root, or empty when it would not lie inside Root.
QString TileFile(const QString &Root, const QString &Format, int Z, int X, int Y) {
  // Zoom 12, column 5, row 7 with format PNG gives "12/5/7.png" under Root; a format other than
  // JPG or PNG gives a name without extension.
  if (Root.isEmpty() || Z < 0 || X < 0 || Y < 0)
    return QString();
  QString ext;
  if (Format == QLatin1String("JPG"))
    ext = QStringLiteral(".jpg");
  else if (Format == QLatin1String("PNG"))
    ext = QStringLiteral(".png");
  // The prefix test below includes the slash, so a sibling such as "/tiles2" does not pass for
  // "/tiles".
  const QString root = QDir::cleanPath(Root);
  const QString path = QDir::cleanPath(root + QLatin1Char('/') + QString::number(Z) + QLatin1Char('/') +
                                       QString::number(X) + QLatin1Char('/') + QString::number(Y) + ext);
  return path.startsWith(root + QLatin1Char('/')) ? path : QString();
}

} // namespace

// ID is the 1-based server number: with "[abc]" in the template, ID 2 puts "b" in place of the
// brackets. ID 0 leaves the brackets standing, "[]" is simply removed, and a number beyond the
// letters raises.
QString ExpandTileURL(const QString &URL, const QString &Zoom, const QString &X, const QString &Y, int ID) {
  QString r = ReplaceAll(URL, QStringLiteral("{ZOOM}"), Zoom);
  r = ReplaceAll(r, QStringLiteral("{X}"), X);
  r = ReplaceAll(r, QStringLiteral("{Y}"), Y);
  qsizetype open = 0, close = 0;
  const QString letters = BracketLetters(r, open, close);
  if (open < 0 || close < open || ID == 0)
    return r;
  if (letters.isEmpty())
    return r.remove(open, close - open + 1);
  if (ID < 1 || ID > letters.size())
    RV_ASSERT_FAIL(QStringLiteral("Нет сервера с номером %1 в адресе %2").arg(ID).arg(URL));
  return r.replace(open, close - open + 1, letters.at(ID - 1));
}

// One per letter between the brackets, so "[abc]" gives 3; StartWorkers uses this as the number of
// servers and caps only the threads.
int TileWorkerCount(const QString &URL) {
  qsizetype open = 0, close = 0;
  const QString letters = BracketLetters(URL, open, close);
  return letters.isEmpty() ? 1 : int(letters.size());
}

// Makes one folder name out of a caption: "../a:b" becomes ".._a_b" and then, without its leading
// dots, "_a_b". A caption of dots alone ends up as "layer".
QString SafePathComponent(const QString &Caption) {
  QString r;
  for (const QChar c : Caption)
    r += c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_') ||
                 c == QLatin1Char('.')
             ? c
             : QLatin1Char('_');
  while (r.startsWith(QLatin1Char('.')))
    r.remove(0, 1);
  r = r.trimmed();
  return r.isEmpty() ? QStringLiteral("layer") : r;
}

// ---------------------------------------------------------------------------
// The cache

QString VGLayerWMTS::CacheRoot() const {
  QString cache = FParams.Values(QStringLiteral("Cache"));
  cache.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // A folder of another system (or a relative one) would land beside the
  // working folder: the user's cache folder takes its place.
  if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
    return QDir::cleanPath(cache);
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/WMTS/") +
                         SafePathComponent(Caption));
}

// Goes through the same TileFile as the workers, so drawing looks for a tile under the name the
// download stored.
QString VGLayerWMTS::TilePath(int Zoom, int X, int Y) const {
  return TileFile(CacheRoot(), FParams.Values(QStringLiteral("Format")), Zoom, X, Y);
}

// An Expiry of 0 or less means tiles never age; 7 allows 604800 seconds. Both times are in UTC, so
// a clock change does not shift the age.
bool VGLayerWMTS::TileFileExpired(const QString &FileName) const {
  const int expiry = StrToIntDefault(FParams.Values(QStringLiteral("Expiry")), 0);
  if (expiry <= 0)
    return false;
  const QDateTime written = QFileInfo(FileName).lastModified().toUTC();
  return written.isValid() && QDateTime::currentDateTimeUtc() > written.addSecs(qint64(expiry) * SecondsPerDay);
}

// ---------------------------------------------------------------------------
// Workers

VGLayerWMTS::~VGLayerWMTS() {
  {
    // Abort runs under the lock because each worker clears its FFetches entry under it before its
    // fetch is freed.
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    for (IHttpFetch *fetch : FFetches)
      if (fetch)
        fetch->Abort();
  }
  FWake.notify_all();
  // The workers post to FNotifier, so all of them must have ended before it is released.
  for (const auto &worker : FWorkers)
    worker->wait();
  // Deliveries still queued go with their receiver.
  FNotifier.reset();
}

// Counts the keys still waiting; one taken by a worker is no longer included.
int VGLayerWMTS::QueueCount() {
  std::lock_guard<std::mutex> lock(FLock);
  return int(FQueue.size());
}

// Workers never read FParams, only this copy. It is put together before locking, so they are held
// up just for the assignment, and new settings apply from the next key taken.
void VGLayerWMTS::PublishParams() {
  TDownload d;
  d.URL = FParams.Values(QStringLiteral("URL"));
  d.Root = CacheRoot();
  d.Format = FParams.Values(QStringLiteral("Format"));
  const QString timeout = FParams.Values(QStringLiteral("Timeout"));
  d.TimeoutMs = timeout.isEmpty() ? DefaultTimeoutMs : StrToIntDefault(timeout, DefaultTimeoutMs);
  std::lock_guard<std::mutex> lock(FLock);
  FDownload = d;
}

// The shared lists get their full size before the first thread starts, since WorkerLoop indexes
// them at once. FServerDead has an entry per server, not per thread, so a few workers still take
// turns over all servers.
void VGLayerWMTS::StartWorkers() {
  const int servers = TileWorkerCount(FParams.Values(QStringLiteral("URL")));
  const int count = std::min(servers, MaxWorkers);
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.clear();
    FServerDead.assign(size_t(servers), false);
    FNextServer = 0;
    FFetches.assign(size_t(count), nullptr);
  }
  FAlive.store(count);
  for (int i = 0; i < count; ++i) {
    FWorkers.emplace_back(QThread::create([this, i] { WorkerLoop(i); }));
    FWorkers.back()->start();
  }
}

// The lock is held at the top of every round and released for the download. The fetch is declared
// before the lock and is therefore freed after the lock is released.
void VGLayerWMTS::WorkerLoop(int Index) {
  const std::unique_ptr<IHttpFetch> fetch = FFetchFactory();
  std::unique_lock<std::mutex> lock(FLock);
  FFetches[size_t(Index)] = fetch.get();
  auto allDead = [&] { return std::find(FServerDead.begin(), FServerDead.end(), false) == FServerDead.end(); };
  for (;;) {
    // The condition is checked under the lock, so a key queued just before the wait is not missed.
    FWake.wait(lock, [&] { return FStop || allDead() || !FQueue.isEmpty(); });
    if (FStop || allDead())
      break;
    // The newest request first: the tiles of the current view come before those of views left.
    const QString key = FQueue.takeLast();
    // The next server still answering, in turn.
    int server = FNextServer;
    // This ends because allDead was false under the same lock. With three servers, FNextServer 1
    // and server 1 dead, server 2 is taken and FNextServer becomes 0.
    while (FServerDead[size_t(server)])
      server = (server + 1) % int(FServerDead.size());
    FNextServer = (server + 1) % int(FServerDead.size());
    const TDownload d = FDownload;
    lock.unlock();
    int x = 0, y = 0, z = 0;
    bool fatal = false;
    if (SplitKey(key, x, y, z)) {
      // Servers count from 0 here and from 1 in ExpandTileURL.
      const QString url = ExpandTileURL(d.URL, QString::number(z), QString::number(x), QString::number(y), server + 1);
      ++FReqCount;
      const TFetchResult r = fetch->Get(url, d.TimeoutMs);
      bool stored = false;
      if (r.Ok()) {
        const QString path = TileFile(d.Root, d.Format, z, x, y);
        if (!path.isEmpty()) {
          // The layer may have begun to close during the download; then nothing more is written.
          lock.lock();
          const bool stop = FStop;
          lock.unlock();
          if (stop)
            break;
          // Written under a temporary name and renamed, so a repaint never reads half a tile.
          QSaveFile file(path);
          // Without commit, after a short write for instance, QSaveFile drops the temporary file
          // and leaves an older tile as it was.
          stored = QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
                   file.write(r.Body) == r.Body.size() && file.commit();
        }
      }
      // The call runs in the thread FNotifier lives in, and is dropped if FNotifier is gone first;
      // that keeps the captured layer pointer valid.
      if (stored)
        QMetaObject::invokeMethod(
            FNotifier.get(),
            [this] {
              NeedToRepaint = true;
              if (ReadyCallback)
                ReadyCallback(this);
            },
            Qt::QueuedConnection);
      else
        ++FErrCount;
      fatal = r.Fatal();
    }
    lock.lock();
    if (fatal) {
      // That server is not asked again; once none is left every worker ends.
      FServerDead[size_t(server)] = true;
      // Idle workers must wake to see that no server may be left.
      FWake.notify_all();
    }
    if (FStop)
      break;
  }
  // The break before writing leaves the loop unlocked, the other exits leave it locked.
  if (!lock.owns_lock())
    lock.lock();
  FFetches[size_t(Index)] = nullptr;
  --FAlive;
}
