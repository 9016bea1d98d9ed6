/*
 * Draws a map picture that a WMS server renders for the current view. Repaint paints the last
 * received picture at its own extent, then, if the view differs, queues a request built from
 * Params; a single worker thread downloads and decodes it, stores picture and extent, and posts
 * Delivered back to the layer's thread. FLock guards the request slots, the ready picture and the
 * stop flag, while the worker gets its settings as copies inside the request. Setup asks the
 * server for its layers separately, in the calling thread.
 */
#include "geo/formats/wms/WmsLayer.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/LargeCanvas.h"
#include "geo/LayerKinds.h"

#include <QBuffer>
#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace {

constexpr int GetMapTimeoutMs = 3000;       // default read time-out of a GetMap download, ms
constexpr int CapabilitiesTimeoutMs = 1000; // read time-out of the capabilities request, ms
constexpr int MaxWmsSide = 16384;           // pixels: more than any screen asks for
constexpr int EntityExpansionLimit = 4096;  // characters an entity of a capabilities document may expand to

// These keys of the layer file steer the program itself and must not be sent to the server as
// request parameters.
bool IsReserved(const QString &Name) {
  static const char *const reserved[] = {"URL", "AllowSetup", "ReverseAxis", "GetMapTimeout", "MapBright"};
  return std::any_of(std::begin(reserved), std::end(reserved),
                     [&](const char *R) { return Name.compare(QLatin1String(R), Qt::CaseInsensitive) == 0; });
}

QString Fixed8(double V) { return FloatToFixed(V, 8); }

// Exact comparison is enough: the placement of a picture is an unchanged copy of the view it was
// requested for.
bool SameExtent(const TFExtent &A, const TFExtent &B) {
  return A.MinX == B.MinX && A.MinY == B.MinY && A.MaxX == B.MaxX && A.MaxY == B.MaxY;
}

} // namespace

// ---------------------------------------------------------------------------
// Capabilities and the layer choice

QStringList WmsLayerTitles(const QByteArray &Document) {
  QXmlStreamReader xml(Document);
  xml.setEntityExpansionLimit(EntityExpansionLimit);
  QStringList titles;
  // One frame per open element: whether it is a layer, and the slot of its title.
  struct TFrame {
    bool IsLayer = false;
    // Index into titles, taken when the layer opens, so the list keeps document order with parents
    // before children even if a parent's title follows a nested layer. It stays -1 for other
    // elements.
    qsizetype Slot = -1;
    bool HasTitle = false;
  };
  std::vector<TFrame> open;
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
    case QXmlStreamReader::StartElement: {
      // Only a title directly inside a layer counts: in Layer/Style/Title the innermost open frame
      // is the style, so that text is passed over. A second title of the same layer is ignored as
      // well.
      if (xml.name() == QLatin1String("Title") && !open.empty() && open.back().IsLayer && !open.back().HasTitle) {
        TFrame &layer = open.back();
        titles[layer.Slot] = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        layer.HasTitle = true;
        break; // readElementText consumed the end of the title
      }
      TFrame frame;
      if (xml.name() == QLatin1String("Layer")) {
        frame.IsLayer = true;
        frame.Slot = titles.size();
        titles.append(QString());
      }
      open.push_back(frame);
      break;
    }
    case QXmlStreamReader::EndElement:
      if (!open.empty()) {
        if (open.back().IsLayer && !open.back().HasTitle)
          throw ERvError(QStringLiteral("Слой WMS без заголовка (строка %1)").arg(xml.lineNumber()));
        open.pop_back();
      }
      break;
    default:
      break;
    }
  }
  // Malformed input ends the loop through atEnd, so titles gathered so far are discarded here
  // instead of being returned as a short list.
  if (xml.hasError())
    throw ERvError(
        QStringLiteral("Ошибка разбора ответа WMS: %1 (строка %2)").arg(xml.errorString()).arg(xml.lineNumber()));
  return titles;
}

QList<bool> WmsTickedLayers(int Count, const QString &LayersValue) {
  // Positions count from 1 and are compared as whole text: "1,3" with Count 4 gives true, false,
  // true, false, and "12" does not tick layer 1 or 2.
  const QStringList entries = LayersValue.split(QLatin1Char(','));
  QList<bool> ticked;
  for (int i = 0; i < Count; ++i)
    ticked.append(entries.contains(QString::number(i + 1)));
  return ticked;
}

void WmsStoreLayers(const QList<bool> &Ticked, TStringList &Params) {
  QStringList positions;
  for (qsizetype i = 0; i < Ticked.size(); ++i)
    if (Ticked[i])
      positions.append(QString::number(i + 1));
  // An empty value removes the line.
  Params.SetValue(QStringLiteral("Layers"), positions.join(QLatin1Char(',')));
}

void BrightenImage(QImage &Image, int B) {
  // Other depths are left unchanged because the loop treats each pixel as a 32-bit QRgb. Channels
  // saturate: 250 with B = 20 becomes 255, and a negative B darkens down to 0.
  if (B == 0 || Image.depth() != 32)
    return;
  for (int y = 0; y < Image.height(); ++y) {
    auto *px = reinterpret_cast<QRgb *>(Image.scanLine(y));
    for (int x = 0; x < Image.width(); ++x) {
      const QRgb c = px[x];
      px[x] = qRgba(std::clamp(qRed(c) + B, 0, 255), std::clamp(qGreen(c) + B, 0, 255),
                    std::clamp(qBlue(c) + B, 0, 255), qAlpha(c));
    }
  }
}

// ---------------------------------------------------------------------------
// Life

VGLayerWMS::TChooseLayers &VGLayerWMS::ChooseLayers() {
  // One hook shared by all WMS layers. It may be empty, in which case Setup fetches the titles and
  // changes nothing.
  static TChooseLayers choose;
  return choose;
}

VGLayerWMS::VGLayerWMS(TNotifyEvent Callback, TFetchFactory Fetch)
    : ReadyCallback(std::move(Callback)), FFetchFactory(std::move(Fetch)), FNotifier(std::make_unique<QObject>()) {
  Opacity = 128;
}

VGLayerWMS::~VGLayerWMS() {
  {
    // FStop is set under the lock so the worker cannot miss it between testing its condition and
    // going to sleep. Abort cuts short a running download, which wait() would otherwise sit
    // through. FNotifier must outlive the worker, which posts to it.
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    if (FFetch)
      FFetch->Abort();
  }
  FWake.notify_all();
  if (FWorker)
    FWorker->wait();
  // Deliveries still queued go with their receiver.
  FNotifier.reset();
}

TFExtent VGLayerWMS::Extent() {
  std::lock_guard<std::mutex> lock(FLock);
  // Before the first image the placement (0, 0, 0, 0) is no place on the map:
  // it must not pull the map's full extent to the origin.
  return FReadyImage.isNull() ? TFExtent::Empty() : FReadyExtent;
}

bool VGLayerWMS::Busy() {
  std::lock_guard<std::mutex> lock(FLock);
  return FBusy;
}

int VGLayerWMS::ParamInt(const char *Name, int Default) const {
  return StrToIntDefault(Params.Values(QLatin1String(Name)), Default);
}

// ---------------------------------------------------------------------------
// Settings

void VGLayerWMS::ImportSettings(const TStringList &List) {
  Params = List;
  Caption = Name;
}

void VGLayerWMS::ExportSettings(TStringList &List) { List.AddStrings(Params); }

QString VGLayerWMS::Open(const QString &FName) {
  const QString path = QFileInfo(FName).absoluteFilePath();
  const TIniFile ini(path);
  TStringList sections;
  ini.ReadSections(sections);
  // The file must hold exactly one section: its name becomes the layer's name and its lines the
  // request parameters.
  if (sections.Count() != 1)
    throw ERvError(QStringLiteral("Error reading WMS-file: ") + path);
  Name = sections[0];
  Caption = Name;
  ini.ReadSectionValues(Name, Params);
  return QString();
}

void VGLayerWMS::LoadInfo(const QString &Sect, const TIniFile &Ini) {
  if (Params.Values(QStringLiteral("AllowSetup")) == QLatin1String("0"))
    return;
  // The file's own choice stands in when nothing was saved, and an empty value never replaces it.
  const QString layers = Ini.ReadString(Sect, QStringLiteral("Layers"), Params.Values(QStringLiteral("Layers")));
  if (!layers.isEmpty())
    Params.SetValue(QStringLiteral("Layers"), layers);
}

void VGLayerWMS::SaveInfo(const QString &Sect, TIniFile &Ini) {
  Ini.WriteString(Sect, QStringLiteral("Layers"), Params.Values(QStringLiteral("Layers")));
}

bool VGLayerWMS::Setup() {
  if (Params.Values(QStringLiteral("AllowSetup")) == QLatin1String("0")) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Запрещена настройка свойств данного слоя"));
    return false;
  }
  try {
    // A fetch of its own, because the worker's one belongs to the worker thread.
    const std::unique_ptr<IHttpFetch> fetch = FFetchFactory();
    const TFetchResult r = fetch->Get(Params.Values(QStringLiteral("URL")) +
                                          QStringLiteral("?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetCapabilities"),
                                      CapabilitiesTimeoutMs);
    if (!r.Ok())
      throw ERvError(r.Message);
    const QStringList titles = WmsLayerTitles(r.Body);
    if (const TChooseLayers &choose = ChooseLayers())
      choose(titles, Params);
  } catch (const std::exception &) {
    // A service that cannot be asked leaves the layer as it was; the count is all that remains.
    ++FErrCount;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Requests

QString VGLayerWMS::BBoxText(const TFExtent &V) const {
  // For MinX 1, MinY 2, MaxX 3, MaxY 4 the order is 2,1,4,3 by default and 1,2,3,4 with
  // ReverseAxis=1.
  const bool reverse = Params.Values(QStringLiteral("ReverseAxis")) == QLatin1String("1");
  const QStringList sides = reverse ? QStringList{Fixed8(V.MinX), Fixed8(V.MinY), Fixed8(V.MaxX), Fixed8(V.MaxY)}
                                    : QStringList{Fixed8(V.MinY), Fixed8(V.MinX), Fixed8(V.MaxY), Fixed8(V.MaxX)};
  return sides.join(QLatin1Char(','));
}

QString VGLayerWMS::GetMapUrl(const TFExtent &View, int Width, int Height) {
  // The view is written into Params itself, so these three keys also show up in ExportSettings.
  // The same view, size and settings give the same text, which Repaint relies on when it compares
  // addresses.
  Params.SetValue(QStringLiteral("WIDTH"), QString::number(Width));
  Params.SetValue(QStringLiteral("HEIGHT"), QString::number(Height));
  Params.SetValue(QStringLiteral("BBOX"), BBoxText(View));
  QString url = Params.Values(QStringLiteral("URL")) + QLatin1Char('?');
  for (int i = 0; i < Params.Count(); ++i)
    if (!IsReserved(Params.Names(i)))
      url += QLatin1Char('&') + Params[i];
  return url;
}

// Answers 1 once a picture has been received, even if none of it falls into the view, and -1
// before that or when there is nothing to draw on. It never waits for the network.
int VGLayerWMS::Repaint(const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *) {
  if (!Visible || !Canvas)
    return -1;
  const TInDrawGuard inDraw(*this);
  int result = -1;
  QImage image;
  TFExtent placement;
  {
    std::lock_guard<std::mutex> lock(FLock);
    image = FReadyImage; // shared, not copied: the worker replaces the image, it never paints into it
    placement = FReadyExtent;
  }
  if (!image.isNull()) {
    QRect dest, source;
    if (VGLayerRaster::MapPart(ViewPort, placement, Canvas->Width(), Canvas->Height(), Canvas->InvertY, image.width(),
                               image.height(), dest, source)) {
      Canvas->SmoothStretch = true;
      Canvas->CopyRect(dest, image, source);
    }
    result = 1;
    // The composition must take the new picture: a received image arrives between redraws.
    NeedToRebuild = true;
  }
  // A view already served asks for nothing. Without this, the redraw after each delivery would
  // start another download of the same picture.
  if (SameExtent(ViewPort, placement))
    return result;
  TRequest request{GetMapUrl(ViewPort, Canvas->Width(), Canvas->Height()), ViewPort,
                   ParamInt("GetMapTimeout", GetMapTimeoutMs), ParamInt("MapBright", 0)};
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Only the newest view waits: if B and then C are asked for while A downloads, C overwrites B
    // and B is never fetched. Going back to A clears the waiting request.
    if (FBusy) {
      // The running download already serves this view: nothing waits behind it.
      FHasNext = request.Url != FCurrent.Url;
      if (FHasNext)
        FNext = request;
      return result;
    }
    FBusy = true;
    FCurrent = request;
  }
  // The thread starts with the first request, so a layer that is never drawn has none. FBusy is
  // already set, so the new worker finds its work without needing the wake-up.
  if (!FWorker) {
    FWorker.reset(QThread::create([this] { WorkerLoop(); }));
    FWorker->start();
  }
  FWake.notify_all();
  return result;
}

// ---------------------------------------------------------------------------
// Worker thread

void VGLayerWMS::WorkerLoop() {
  // Made inside the worker because the fetch and its network manager must be used in one thread
  // only.
  const std::unique_ptr<IHttpFetch> fetch = FFetchFactory();
  std::unique_lock<std::mutex> lock(FLock);
  FFetch = fetch.get();
  for (;;) {
    FWake.wait(lock, [&] { return FStop || FBusy; });
    if (FStop)
      break;
    // Copied under the lock, which is then released for the download and decoding so that Repaint
    // is not held up meanwhile.
    const TRequest request = FCurrent;
    lock.unlock();
    const TFetchResult r = fetch->Get(request.Url, request.TimeoutMs);
    QImage image;
    if (r.Ok()) {
      QBuffer body;
      body.setData(r.Body);
      body.open(QIODevice::ReadOnly);
      QString oversize;
      // The service draws the view asked for; a picture far beyond it is refused.
      image = ReadPictureWithin(body, "PNG", MaxWmsSide, oversize);
      if (!oversize.isEmpty())
        Warn(QStringLiteral("изображение сервера отклонено: ") + oversize);
    }
    if (!image.isNull()) {
      // BrightenImage works on 32-bit pixels only, so a palette or 24-bit PNG has to be converted
      // first.
      image = image.convertToFormat(QImage::Format_RGB32);
      BrightenImage(image, request.Bright);
    } else {
      image = QImage();
      ++FErrCount;
    }
    lock.lock();
    // The destructor may have begun during the download; the picture is then dropped and no
    // delivery is posted.
    if (FStop)
      break;
    if (!image.isNull()) {
      // Picture and extent change under one lock, so Repaint cannot draw the new picture at the
      // old place.
      FReadyImage = image;
      FReadyExtent = request.Extent;
      // Queued to the thread that FNotifier was created in, so ReadyCallback runs there and not in
      // the worker.
      QMetaObject::invokeMethod(
          FNotifier.get(), [this] { Delivered(); }, Qt::QueuedConnection);
    }
    // The pending request, if any, is served next, failure or not.
    if (FHasNext) {
      // FBusy stays set, so the next wait returns at once and Repaint keeps treating the worker as
      // occupied.
      FCurrent = FNext;
      FHasNext = false;
    } else {
      FBusy = false;
    }
  }
  // Both exits from the loop hold the lock, so the destructor sees either a live fetch or null;
  // the fetch itself is destroyed after the lock is released.
  FFetch = nullptr;
}

void VGLayerWMS::Delivered() {
  NeedToRepaint = true;
  if (ReadyCallback)
    ReadyCallback(this);
}

// The factory ignores the string it is given, since Open takes the layer's name from the file's
// section.
void RegisterWmsLayerKind(TLayerKinds &Kinds) {
  Kinds.Register(QStringLiteral("VGLayerWMS"), TLayerBlock::Kept,
                 [](const QString &) { return std::make_unique<VGLayerWMS>(); });
}
