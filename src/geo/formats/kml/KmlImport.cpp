#include "geo/formats/ImportLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

namespace {

using TPart = std::vector<TFPoint>;

// One placemark as read: its texts and every geometry it holds, whatever
// MultiGeometry or multi-element wraps them.
struct TPlacemark {
  int Line = 0;
  QString Name, Description;
  std::vector<std::pair<QString, QString>> Data; // extended data: name, value
  std::vector<TFPoint> Points;
  QStringList PointZ; // the third number of each point ("" without one)
  std::vector<TPart> Lines;
  std::vector<TPart> Rings; // the rings of all its polygons, each outer ring before its holes
  std::vector<TPart> Tracks;
  std::vector<QStringList> TrackZ;
};

// The tuples of a coordinates text: "lon,lat[,alt]" separated by white
// space (blanks around the commas allowed). A text without any comma is one
// tuple whose numbers are separated by white space. False when a number does
// not read.
bool Tuples(const QString &Text, std::vector<QStringList> &Out) {
  static const QRegularExpression aroundCommas(QStringLiteral("\\s*,\\s*"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QString t = Text.trimmed();
  if (t.isEmpty())
    return true;
  if (!t.contains(QLatin1Char(',')))
    Out.push_back(t.split(blanks));
  else
    for (const QString &tuple : QString(t).replace(aroundCommas, QStringLiteral(",")).split(blanks))
      Out.push_back(tuple.split(QLatin1Char(',')));
  for (const QStringList &numbers : Out) {
    double v = 0;
    if (numbers.size() < 2 || !TryStrToFloat(numbers[0], v) || !TryStrToFloat(numbers[1], v))
      return false;
  }
  return true;
}

class TKmlImport {
public:
  TKmlImport(VGLayer &L, const QString &File) : FL(L), FFile(File) {
    TMemTable &sem = *L.Sem();
    FZ = sem.AddCol(QStringLiteral("Z=Высота"));
    FName = sem.AddCol(QStringLiteral("name=Название"));
    FDescription = sem.AddCol(QStringLiteral("description=Описание"));
    sem.AddCol(QStringLiteral("when=Время"));
  }

  void Read(QXmlStreamReader &Xml) {
    QStringList path; // local names: a "kml:" prefix or none reads the same
    QString text;
    while (!Xml.atEnd()) {
      switch (Xml.readNext()) {
      case QXmlStreamReader::DTD:
        Xml.raiseError(QStringLiteral("объявление типа документа не допускается"));
        break;
      case QXmlStreamReader::StartElement: {
        const QString name = Xml.name().toString();
        path.append(name);
        text.clear();
        if (name == QLatin1String("Placemark")) {
          FIn = true;
          FP = TPlacemark{};
          FP.Line = int(Xml.lineNumber());
        } else if (FIn && name == QLatin1String("Track")) {
          FP.Tracks.emplace_back();
          FP.TrackZ.emplace_back();
        } else if (FIn && (name == QLatin1String("Data") || name == QLatin1String("SimpleData"))) {
          FDataName = Xml.attributes().value(QLatin1String("name")).toString();
        }
        break;
      }
      case QXmlStreamReader::Characters:
        text += Xml.text();
        break;
      case QXmlStreamReader::EndElement:
        if (FIn)
          End(path, text, int(Xml.lineNumber()));
        text.clear();
        path.removeLast();
        break;
      default:
        break;
      }
    }
  }

private:
  void Note(int Line, const QString &What) {
    FL.LastErr.Add(QStringLiteral("Файл %1, строка %2: %3").arg(FFile).arg(Line).arg(What));
  }

  // The end of an element inside a placemark (Path ends with it).
  void End(const QStringList &Path, const QString &Text, int Line) {
    const QString &name = Path.last();
    const QString parent = Path.size() > 1 ? Path[Path.size() - 2] : QString();
    if (name == QLatin1String("Placemark")) {
      FIn = false;
      Emit();
    } else if (parent == QLatin1String("Placemark") && name == QLatin1String("name")) {
      FP.Name = Text.trimmed();
    } else if (parent == QLatin1String("Placemark") && name == QLatin1String("description")) {
      FP.Description = Text.trimmed();
    } else if (name == QLatin1String("SimpleData") || (name == QLatin1String("value") && parent == QLatin1String("Data"))) {
      if (!FDataName.isEmpty())
        FP.Data.push_back({FDataName, Text.trimmed()});
    } else if (name == QLatin1String("coord") && !FP.Tracks.empty()) {
      std::vector<QStringList> t;
      if (!Tuples(Text, t) || t.size() != 1)
        return Note(Line, QStringLiteral("точка трека \"%1\" не прочитана").arg(Text.trimmed().left(60)));
      FP.Tracks.back().push_back(Point(t[0]));
      FP.TrackZ.back().append(t[0].value(2));
    } else if (name == QLatin1String("coordinates")) {
      Coordinates(parent, Path.size() > 2 ? Path[Path.size() - 3] : QString(), Text, Line);
    }
  }

  static TFPoint Point(const QStringList &Numbers) { return {StrToFloat(Numbers[0]), StrToFloat(Numbers[1])}; }

  void Coordinates(const QString &Owner, const QString &OwnersParent, const QString &Text, int Line) {
    std::vector<QStringList> tuples;
    if (!Tuples(Text, tuples) || tuples.empty())
      return Note(Line, QStringLiteral("координаты \"%1\" не прочитаны").arg(Text.trimmed().left(60)));
    TPart part;
    for (const QStringList &t : tuples)
      part.push_back(Point(t));
    if (Owner == QLatin1String("Point")) {
      FP.Points.push_back(part.front());
      FP.PointZ.append(tuples.front().value(2));
    } else if (Owner == QLatin1String("LinearRing") &&
               (OwnersParent == QLatin1String("outerBoundaryIs") || OwnersParent == QLatin1String("innerBoundaryIs"))) {
      FP.Rings.push_back(part);
    } else {
      FP.Lines.push_back(part);
    }
  }

  // The objects of a finished placemark: its points (several as one object
  // of several points), its lines, its polygons (one object each kind), or
  // one object without a shape when it holds no geometry; each carries the
  // placemark's texts. A track gives a point object per position, the first
  // carrying the texts, and then its polyline.
  void Emit() {
    bool any = false;
    auto shape = [&](int Type, const std::vector<TPart> &Parts, const QString &Z) {
      TGeometry g(0, nullptr, 0);
      g.SetPartCnt(0);
      g.SetPointCnt(0);
      g.ShapeType = Type;
      for (const TPart &p : Parts)
        g.AddPart(p.data(), int(p.size()));
      const qint64 id = FL.NewGeom(g);
      FL.Sem()->Put(FZ, id, Z, 0);
      any = true;
      return id;
    };
    if (!FP.Points.empty()) {
      std::vector<TPart> parts;
      for (const TFPoint &p : FP.Points)
        parts.push_back({p});
      WriteTexts(shape(1, parts, FP.PointZ.value(0)));
    }
    if (!FP.Lines.empty())
      WriteTexts(shape(3, FP.Lines, QString()));
    if (!FP.Rings.empty())
      WriteTexts(shape(5, FP.Rings, QString()));
    bool textsWritten = any;
    for (size_t t = 0; t < FP.Tracks.size(); ++t) {
      if (FP.Tracks[t].empty())
        continue;
      for (size_t i = 0; i < FP.Tracks[t].size(); ++i) {
        const qint64 id = shape(1, {{FP.Tracks[t][i]}}, FP.TrackZ[t].value(int(i)));
        if (!textsWritten)
          WriteTexts(id);
        textsWritten = true;
      }
      shape(3, {FP.Tracks[t]}, QString());
    }
    if (!any)
      WriteTexts(shape(0, {}, QString()));
  }

  void WriteTexts(qint64 ID) {
    TMemTable &sem = *FL.Sem();
    sem.Put(FName, ID, FP.Name, 0);
    sem.Put(FDescription, ID, FP.Description, 0);
    for (const auto &[name, value] : FP.Data) // AddCol answers minus the number of a column it has
      sem.Put(std::abs(sem.AddCol(name)), ID, value, 0);
  }

  VGLayer &FL;
  QString FFile;
  int FZ = 0, FName = 0, FDescription = 0;
  bool FIn = false;
  TPlacemark FP;
  QString FDataName;
};

} // namespace

std::unique_ptr<VGLayer> ImportKML(const QByteArray &Data, const QString &FileName) {
  auto layer = std::make_unique<VGLayer>(QString(), -1);
  layer->Projection = 256;
  TKmlImport import(*layer, FileName);
  QXmlStreamReader xml(Data);
  import.Read(xml);
  if (xml.hasError()) {
    const QString where = QStringLiteral("Файл %1, строка %2: %3").arg(FileName).arg(xml.lineNumber()).arg(xml.errorString());
    // A document cut short keeps the placemarks it finished.
    if (layer->Sem()->Count() == 0 || xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
      throw ERvError(where);
    layer->LastErr.Add(where);
  }
  if (layer->Sem()->Count() == 0)
    throw ERvError(QStringLiteral("В файле %1 нет объектов, которые можно загрузить").arg(FileName));
  return layer;
}
