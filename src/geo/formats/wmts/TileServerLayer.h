#pragma once
// VGLayerWMTS: a background map assembled from square 256-pixel tiles that a
// tile server delivers for a zoom level, a column and a row. The server is
// addressed by a URL template with "{ZOOM}", "{X}" and "{Y}" and an optional
// group of server letters in square brackets ("a[abc]..."): one download
// worker per letter. A repaint picks the tiles that cover the view, draws
// those held in memory or in the disk cache and hands the missing ones to the
// workers; it never waits for the network. Each stored tile is announced
// through a queued call in the user-interface thread (NeedToRepaint is set,
// ReadyCallback runs), and the next redraw of the map picks it up.
//
// Disk cache: one file per tile at <cache>/<zoom>/<column>/<row>.png or .jpg,
// built only from numbers and checked to lie inside the cache folder. The
// default folder is the user's cache folder + "WMTS/" + the caption reduced to
// one safe path component. Tiles are written under a temporary name and then
// renamed, so a repaint never reads half a tile.
//
// Threads: the user-interface thread repaints, sets up, reads and writes the
// settings and destroys; it alone touches the requested set and the memory
// cache. The workers take keys from their request lists and a copy of the
// download parameters under FLock, and count atomically. Destroying the layer
// stops every worker (aborting its download) and waits for them.

#include "core/StringList.h"
#include "geo/LayerBase.h"
#include "geo/formats/web/HttpFetch.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QThread;

// The request address of one tile: the placeholders filled in and, for
// worker ID (1-based) of a template with a bracket group, the group replaced
// by the ID-th letter; an empty group is dropped. A worker number beyond the
// letters raises the assertion failure.
QString ExpandTileURL(const QString &URL, const QString &Zoom, const QString &X, const QString &Y, int ID);
// The number of download workers of a template: the letters of its bracket
// group, 1 without one or for an empty group.
int TileWorkerCount(const QString &URL);
// A caption reduced to one file name that cannot leave its folder.
QString SafePathComponent(const QString &Caption);

class VGLayerWMTS : public VGLayerBase {
public:
  // The property dialog ("Настройка слоя") shown by Setup, installed by the
  // user interface: Struct is the parameter table text; on OK it fills Values
  // with name=value lines and answers true.
  using TPropertyDialog = std::function<bool(const QString &Title, const TStringList &Struct, TStringList &Values)>;
  static TPropertyDialog &PropertyDialog();

  explicit VGLayerWMTS(TNotifyEvent Callback = nullptr, TFetchFactory Fetch = DefaultFetchFactory());
  ~VGLayerWMTS() override;

  // No extent: the layer covers the whole earth.
  TFExtent Extent() override;
  bool Setup() override;
  // Takes the keys of the parameter table (below); the first import makes
  // the download workers.
  void ImportSettings(const TStringList &List) override;
  // The parameters, then "Opacity" and "Visible".
  void ExportSettings(TStringList &List) override;
  // A ".WMTS" file with exactly one section: Name := FName, Caption := the
  // section. Raises "Ошибка чтения WMTS-файла: " and the full path otherwise.
  QString Open(const QString &FName) override;
  int Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *Render) override;

  // Merges section Sect into the parameters (a non-empty "Visible" sets Visible).
  void LoadInfo(const QString &Sect, const TIniFile &Ini);
  // Rewrites section Sect with the parameters and "Visible".
  void SaveInfo(const QString &Sect, TIniFile &Ini);
  // What Setup does with the values of a confirmed dialog.
  void ApplySetup(const TStringList &Values);

  // The folder tiles are stored in; empty when the layer stores none.
  QString CacheRoot() const;
  // The cached file of a tile (inside CacheRoot, by "Format"); empty when
  // there is no cache or the numbers are not tile numbers.
  QString TilePath(int Zoom, int X, int Y) const;
  // A cached file older than "Expiry" days (its modification time) must be fetched again.
  bool TileFileExpired(const QString &FileName) const;

  // Download threads of one layer at the most, whatever the number of
  // servers its address names: the servers share the threads, each request
  // going to the next server still answering.
  static constexpr int MaxWorkers = 8;

  const TStringList &Params() const { return FParams; }
  int WorkerCount() const { return int(FWorkers.size()); }
  // Workers still serving the queue (they all end once every server of the
  // address failed fatally).
  int WorkersAlive() const { return FAlive.load(); }
  int ReqCount() const { return FReqCount.load(); }
  int ErrCount() const { return FErrCount.load(); }
  int CachedCount() const { return int(FMemOrder.size()); }
  // Keys waiting in the request queue.
  int QueueCount();

  TNotifyEvent ReadyCallback;
  double Angle = 0; // grid rotation of the last repaint's reprojection, radians
  double OfsX = 0;  // added to the view before the tiles are chosen
  double OfsY = 0;

private:
  // What a worker needs of the parameters, copied under FLock for each request.
  struct TDownload {
    QString URL;
    QString Root; // cache folder
    QString Format;
    int TimeoutMs = 3000;
  };
  void PublishParams();
  void StartWorkers();
  void WorkerLoop(int Index);
  void Request(const QString &Key);
  void Remember(const QString &Key, const QImage &Image, int Limit);
  void DrawTiles(TLgCanvas &Canvas, const TFExtent &V, int &Result);

  TStringList FParams;
  TFetchFactory FFetchFactory;
  std::unique_ptr<QObject> FNotifier; // lives in the user-interface thread

  // User-interface thread only.
  QSet<QString> FReqAll;
  QHash<QString, QImage> FMemCache;
  std::deque<QString> FMemOrder; // keys in order of adding

  // Under FLock.
  std::mutex FLock;
  std::condition_variable FWake;
  QStringList FQueue;                 // keys to fetch; the newest is taken first
  std::vector<bool> FServerDead;      // per server letter: failed fatally
  int FNextServer = 0;                // the server of the next request
  std::vector<IHttpFetch *> FFetches; // each worker's fetch while it runs; for Abort
  TDownload FDownload;
  bool FStop = false;

  std::vector<std::unique_ptr<QThread>> FWorkers;
  std::atomic<int> FAlive{0};
  std::atomic<int> FReqCount{0};
  std::atomic<int> FErrCount{0};
};

void RegisterWmtsLayerKind(class TLayerKinds &Kinds);
