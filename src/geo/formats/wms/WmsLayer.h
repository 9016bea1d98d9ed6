#pragma once
// VGLayerWMS: a background image that a Web Map Service (WMS 1.1.1) renders
// for exactly the current view. Each repaint draws the image received last
// and, when the view differs from that image's extent, asks the service for a
// new one with a GetMap request. One download runs at a time, in the layer's
// own worker thread; a request made meanwhile waits as the one pending
// request and is replaced by any newer one.
//
// Threads: the user-interface thread repaints, sets up and reads and writes
// the settings; the worker fetches and decodes. The received image, its
// extent, the running and the pending request are handed over under one lock,
// so a pending request is never lost. A received image is announced through a
// queued call in the user-interface thread: NeedToRepaint is set and
// ReadyCallback runs. The layer owns its worker and stops it (aborting the
// download) before it is freed; nothing is delivered afterwards.

#include "core/StringList.h"
#include "geo/RasterLayer.h"
#include "geo/formats/web/HttpFetch.h"

#include <QImage>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QObject;
class QThread;

// The titles of the layers of a capabilities document, in document order
// (each "Layer" element gives the text of its own "Title" child). A document
// type declaration is accepted, nothing external is fetched. Raises ERvError
// for a document that does not parse or a layer without title.
QStringList WmsLayerTitles(const QByteArray &Document);
// Which of Count chooser items the "Layers" value ticks (1-based positions
// separated by ",").
QList<bool> WmsTickedLayers(int Count, const QString &LayersValue);
// Stores the ticked positions as "Layers" (ascending, 1-based, joined by
// ","); no tick removes the line.
void WmsStoreLayers(const QList<bool> &Ticked, TStringList &Params);
// Adds B to the blue, green and red of every pixel of a 32-bit image,
// clamped to 0..255.
void BrightenImage(QImage &Image, int B);

class VGLayerWMS : public VGLayerBase {
public:
  // The layer chooser (the dialog "WMS layer settings"), installed by the
  // user interface: shows Titles and rewrites "Layers" of Params.
  using TChooseLayers = std::function<void(const QStringList &Titles, TStringList &Params)>;
  static TChooseLayers &ChooseLayers();

  explicit VGLayerWMS(TNotifyEvent Callback = nullptr, TFetchFactory Fetch = DefaultFetchFactory());
  ~VGLayerWMS() override;

  // The placement of the image received last; no extent (all sides NaN) before the first.
  TFExtent Extent() override;
  // Reads the capabilities and shows the layer chooser; false only when the
  // layer forbids it ("AllowSetup" 0), which is said to the user.
  bool Setup() override;
  // The parameters become a copy of List; Caption := Name.
  void ImportSettings(const TStringList &List) override;
  void ExportSettings(TStringList &List) override;
  // A ".WMS" file with exactly one section: its name becomes Name and
  // Caption, its lines the parameters. Raises "Error reading WMS-file: " and
  // the full path otherwise.
  QString Open(const QString &FName) override;
  // Draws the image received last (1, else -1) and asks for the view when it
  // differs from that image's extent.
  int Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *Render) override;

  // "Layers" of section Sect, unless the layer forbids set-up.
  void LoadInfo(const QString &Sect, const TIniFile &Ini);
  void SaveInfo(const QString &Sect, TIniFile &Ini);

  // The GetMap address for a view and a canvas size; sets "WIDTH", "HEIGHT"
  // and "BBOX" in the parameters.
  QString GetMapUrl(const TFExtent &View, int Width, int Height);
  // The four sides with 8 decimals, latitude first unless "ReverseAxis" is 1.
  QString BBoxText(const TFExtent &View) const;

  TStringList Params;
  TNotifyEvent ReadyCallback;
  int ErrCount() const { return FErrCount.load(); }
  // True while a download runs.
  bool Busy();

private:
  struct TRequest {
    QString Url;
    TFExtent Extent;
    int TimeoutMs = 0;
    int Bright = 0;
  };
  void WorkerLoop();
  void Delivered();
  int ParamInt(const char *Name, int Default) const;

  TFetchFactory FFetchFactory;
  std::unique_ptr<QObject> FNotifier; // lives in the user-interface thread; queued deliveries go to it
  std::unique_ptr<QThread> FWorker;   // made at the first request

  // Under FLock: the image and its placement, the running and the pending request.
  std::mutex FLock;
  std::condition_variable FWake;
  QImage FReadyImage;
  TFExtent FReadyExtent{0, 0, 0, 0};
  bool FBusy = false;
  TRequest FCurrent;
  bool FHasNext = false;
  TRequest FNext;
  bool FStop = false;
  IHttpFetch *FFetch = nullptr; // the worker's fetch while it runs; for Abort

  std::atomic<int> FErrCount{0};
};

void RegisterWmsLayerKind(class TLayerKinds &Kinds);
