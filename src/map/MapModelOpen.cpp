// Opening a file or a folder of map sheets as a new layer of the model.

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/SaveFile.h"
#include "core/AttributeTable.h"
#include "geo/EarthProj.h"
#include "geo/LayerTransform.h"
#include "geo/VectorLayer.h"
#include "geo/formats/ImportLayer.h"
#include "geo/formats/dxf/DxfImport.h"
#include "geo/formats/mif/MifLayer.h"
#include "geo/formats/pic/PictureLayer.h"
#include "geo/formats/shp/ShapefileLayer.h"
#include "geo/formats/sheets/SheetFolderLayer.h"
#include "geo/formats/wms/WmsLayer.h"
#include "geo/formats/wmts/TileServerLayer.h"
#include "map/MapModel.h"
#include "map/MapModelPrivate.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

QByteArray ReadWhole(const QString &FName) {
  QFile f(FName);
  if (!f.open(QIODevice::ReadOnly))
    throw ERvError(QStringLiteral("Не удалось открыть файл ") + FName + QStringLiteral(": ") + f.errorString());
  return f.readAll();
}

// A height tile's corner from its name: N or S and two digits of latitude, E
// or W and three of longitude; S and W are negative.
bool HgtCorner(const QString &FName, int &Lon, int &Lat) {
  static const QRegularExpression name(QStringLiteral("^([NS])(\\d{2})([EW])(\\d{3})"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto m = name.match(QFileInfo(FName).fileName());
  if (!m.hasMatch())
    return false;
  Lat = m.captured(2).toInt() * (m.captured(1).compare(QLatin1String("S"), Qt::CaseInsensitive) == 0 ? -1 : 1);
  Lon = m.captured(4).toInt() * (m.captured(3).compare(QLatin1String("W"), Qt::CaseInsensitive) == 0 ? -1 : 1);
  return true;
}

// The layer of a file, by its extension; null for an extension no layer
// reads. A partly read file gives its layer and the reason in error.
std::unique_ptr<VGLayerBase> ReadLayerFile(const TAlphaRender &R, const QString &FName, QString &error) {
  std::unique_ptr<VGLayerBase> layer;
  // The importers give degrees; a pair of projections that cannot be
  // converted leaves the layer as read and says so.
  const auto toModel = [&R, &error](VGLayer &L) {
    if (L.Projection != R.Projection && !ReprojectLayer(L, L.Projection, R.Projection, TFPoint{0, 0}))
      error = QStringLiteral("Преобразование проекции не поддерживается: ") + QString::number(L.Projection) +
              QStringLiteral(" -> ") + QString::number(R.Projection);
  };
  const qsizetype dot = FName.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : FName.mid(dot).toUpper();
  // A set of files whose replacement a stop left half done is finished
  // before it is read, so that no file of it is met old beside a new one.
  QString unfinished;
  if (ext == QLatin1String(".SHP") || ext == QLatin1String(".MIF")) {
    try {
      CompleteFileSets(QFileInfo(FName).absolutePath());
    } catch (const std::exception &e) {
      unfinished = QStringLiteral("Замена набора файлов не завершена: ") + FailureText(e);
    }
  }
  if (ext == QLatin1String(".CSV")) {
    auto l = std::make_unique<VGLayer>(QString(), -1);
    l->Name = l->Caption = FName;
    if (!l->Sem()->LoadTable(FName))
      error = QStringLiteral("Не удалось прочитать таблицу ") + FName;
    layer = std::move(l);
  } else if (ext == QLatin1String(".SHP")) {
    auto l = std::make_unique<VGLayerSHP>();
    error = l->Open(FName);
    l->Name = l->Caption = FName;
    layer = std::move(l);
  } else if (ext == QLatin1String(".MIF")) {
    auto l = std::make_unique<VGLayerMIF>();
    error = l->Open(FName);
    layer = std::move(l);
  } else if (ext == QLatin1String(".WMS")) {
    auto l = std::make_unique<VGLayerWMS>();
    error = l->Open(FName);
    layer = std::move(l);
  } else if (ext == QLatin1String(".WMTS")) {
    auto l = std::make_unique<VGLayerWMTS>();
    error = l->Open(FName);
    // Tiles are chosen in the model's unshifted coordinates.
    l->OfsX = StrToFloatDefault(R.GlobalOfsX, 0);
    l->OfsY = StrToFloatDefault(R.GlobalOfsY, 0);
    layer = std::move(l);
  } else if (ext == QLatin1String(".DXF")) {
    layer = ImportDXF(FName);
  } else if (ext == QLatin1String(".KML")) {
    std::unique_ptr<VGLayer> l = ImportKML(ReadWhole(FName), FName);
    l->Name = l->Caption = FName;
    toModel(*l);
    layer = std::move(l);
  } else if (ext == QLatin1String(".HGT")) {
    int lon = 0;
    int lat = 0;
    if (!HgtCorner(FName, lon, lat))
      throw ERvError(QStringLiteral("Имя файла высот не содержит координат: ") + FName);
    QFile f(FName);
    if (!f.open(QIODevice::ReadOnly))
      throw ERvError(QStringLiteral("Не удалось открыть файл ") + FName + QStringLiteral(": ") + f.errorString());
    std::unique_ptr<VGLayer> l = ImportHGT(f, lon, lat, FName);
    l->Name = FName;
    l->Caption = QStringLiteral("Высоты ") + QString::number(lon) + QLatin1Char(' ') + QString::number(lat);
    toModel(*l);
    layer = std::move(l);
  } else if (ext == QLatin1String(".JPG")) {
    auto pic = std::make_unique<VGLayerPic>();
    error = pic->Open(FName);
    pic->SetExtent(TAlphaRender::FitExtentToAspect(pic->PicSize(), R.GetViewPort()));
    layer = std::move(pic);
  }
  if (!unfinished.isEmpty())
    error = error.isEmpty() ? unfinished : error + QStringLiteral("\r\n") + unfinished;
  return layer;
}

} // namespace

VGLayerBase *TAlphaRender::OpenLayer(const QString &FName, QString *ReadError) {
  if (ReadError)
    ReadError->clear();
  if (FName.isEmpty())
    return nullptr;
  QString error;
  std::unique_ptr<VGLayerBase> layer;
  try {
    if (FName.endsWith(QLatin1Char('\\')) || FName.endsWith(QLatin1Char('/'))) {
      auto tiles = std::make_unique<VGTileLayer>();
      error = tiles->Open(FName);
      if (error.isEmpty())
        layer = std::move(tiles);
    } else {
      layer = ReadLayerFile(*this, FName, error);
    }
  } catch (const std::exception &e) {
    layer.reset();
    error = FailureText(e);
  }

  VGLayerBase *result = nullptr;
  if (layer) {
    // A layer opened during the running redraw waits for its end: its name is taken all the same.
    const auto taken = [this](const QString &Name) {
      VGLayerBase *existing = nullptr;
      if (GetLayer(Name, existing))
        return true;
      return std::any_of(FPendingAdd.begin(), FPendingAdd.end(),
                         [&](const VGLayerBase *L) { return MapModelPrivate::SameLayerName(L->Name, Name); });
    };
    const QString base = layer->Name;
    QString name = base;
    for (int n = 1; taken(name); ++n)
      name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    layer->Name = name;
    if (Add(layer.get())) {
      result = layer.release();
    } else {
      layer.reset();
      if (error.isEmpty())
        error = QStringLiteral("Нет группы для слоя ") + name;
    }
  }
  if (!error.isEmpty()) {
    if (ReadError)
      *ReadError = error;
    if (LogHandler)
      LogHandler(FName + QStringLiteral(": ") + error);
  }
  // What the reader went on past (records without a shape, dropped heights,
  // where a cut file ended) is the user's to see too.
  if (const auto *v = dynamic_cast<const VGLayer *>(result); v && LogHandler)
    for (int i = 0; i < v->LastErr.Count(); ++i)
      LogHandler(v->LastErr[i]);
  if (RefreshLayerList)
    RefreshLayerList(this);
  return result;
}
