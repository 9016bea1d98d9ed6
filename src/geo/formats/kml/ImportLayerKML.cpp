/*
 * Streams a KML document once and writes points that have an altitude, and finished tracks, into a
 * new layer. The reading loop keeps the stack of open element names and the text gathered since
 * the last tag; at a closing tag it hands both to the importer, which compares whole paths. A name
 * waits in the importer until the next object takes it.
 */
#include "geo/formats/ImportLayer.h"

#include "core/Errors.h"
#include "core/VMisc.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

namespace {

const QString kPlacemark = QStringLiteral("kml|Folder|Document|Placemark");

class TKmlImport {
public:
  explicit TKmlImport(VGLayer &L) : FL(L) {
    TMemTable &sem = *L.Sem();
    FZ = sem.AddCol(QStringLiteral("Z=Высота"));
    FName = sem.AddCol(QStringLiteral("name=Название"));
    sem.AddCol(QStringLiteral("description=Описание"));
    sem.AddCol(QStringLiteral("when=Время"));
  }

  void Start(const QString &Path, const QString &Element) {
    if (Element == QLatin1String("gx:Track"))
      FTrack.clear();
    (void)Path;
  }

  void End(const QString &Path) {
    if (Path == kPlacemark + QStringLiteral("|gx:MultiTrack|gx:Track") && !FTrack.empty()) {
      TGeometry g(0, nullptr, 0);
      g.ShapeType = 3;
      g.AddPart(FTrack.data(), int(FTrack.size()));
      // The positions are point objects by now and the first took the name: a named track of three
      // positions gives three points, then a polyline with a blank name.
      WritePending(FL.NewGeom(g));
    }
  }

  void Text(const QString &Path, const QString &Value) {
    if (Path == kPlacemark + QStringLiteral("|name"))
      FPendingName = Value;
    else if (Path == kPlacemark + QStringLiteral("|Point|coordinates"))
      AddPoint(Value, false);
    else if (Path == kPlacemark + QStringLiteral("|gx:MultiTrack|gx:Track|gx:coord"))
      AddPoint(Value, true);
  }

private:
  // Longitude, latitude and altitude, separated by commas or any white space.
  void AddPoint(const QString &Value, bool OnTrack) {
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList parts = Value.trimmed().split(separators);
    // "37.6,55.7,120" splits into three parts and stores "120" as Z; "37.6,55.7" has two and is
    // dropped.
    if (parts.size() <= 2)
      return; // without altitude nothing is made
    const TFPoint p{StrToFloatDefault(parts[0], 0), StrToFloatDefault(parts[1], 0)};
    if (OnTrack)
      FTrack.push_back(p);
    const qint64 id = FL.NewGeom(TGeometry(p));
    FL.Sem()->Put(FZ, id, parts[2], 0);
    WritePending(id);
  }

  void WritePending(qint64 ID) {
    FL.Sem()->Put(FName, ID, FPendingName, 0);
    // One name marks one object; those that follow get a blank.
    FPendingName.clear();
  }

  VGLayer &FL;
  int FZ = 0, FName = 0;
  QString FPendingName;
  std::vector<TFPoint> FTrack;
};

} // namespace

std::unique_ptr<VGLayer> ImportKML(const QByteArray &Data, const QString &FileName) {
  auto layer = std::make_unique<VGLayer>(QString(), -1);
  layer->Projection = 256;
  TKmlImport import(*layer);
  QXmlStreamReader xml(Data);
  QStringList path;
  QString text;
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
    case QXmlStreamReader::DTD:
      // The raised error makes atEnd() true, so the loop stops and the check after it throws.
      xml.raiseError(QStringLiteral("объявление типа документа не допускается"));
      break;
    case QXmlStreamReader::StartElement:
      import.Start(path.join(QLatin1Char('|')), xml.qualifiedName().toString());
      path.append(xml.qualifiedName().toString());
      text.clear();
      break;
    case QXmlStreamReader::Characters:
      // Appended, since the reader may deliver one text in several pieces, for example around
      // CDATA.
      text += xml.text();
      break;
    case QXmlStreamReader::EndElement: {
      const QString p = path.join(QLatin1Char('|'));
      import.Text(p, text);
      import.End(p);
      // Otherwise the parent's closing tag would receive its child's text.
      text.clear();
      path.removeLast();
      break;
    }
    default:
      break;
    }
  }
  // An error anywhere discards the objects already made, as the layer is released by the throw.
  if (xml.hasError())
    throw ERvError(QStringLiteral("Файл %1, строка %2: %3").arg(FileName).arg(xml.lineNumber()).arg(xml.errorString()));
  if (layer->Sem()->Count() == 0)
    throw ERvError(QStringLiteral("В файле %1 нет объектов, которые можно загрузить").arg(FileName));
  return layer;
}
