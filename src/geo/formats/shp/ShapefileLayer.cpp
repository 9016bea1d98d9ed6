#include "geo/formats/shp/ShapefileLayer.h"

#include "core/DbfCodec.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/TextCodec.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/LayerKinds.h"
#include "geo/formats/FormatFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>

// Points and part starts are copied between the file's bytes and the
// geometry's arrays as they stand, which is right on little-endian machines only.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int kHeaderBytes = 100;
constexpr int kRecordHeaderBytes = 8;
constexpr int kPolyFixedBytes = 44; // type, box, part count, point count

QString RecordProblem(const QString &File, qint64 Record, const QString &What) {
  return QStringLiteral("Файл %1, запись %2: %3").arg(File).arg(Record).arg(What);
}

// The plain kind of a shape type: 1 point, 3 polyline, 5 polygon, 8
// multipoint (the Z and M kinds give their plain kind); 0 for a null shape,
// -1 for a type the layer cannot carry.
int PlainKind(qint32 Type) {
  switch (Type) {
  case 0: return 0;
  case 1: case 11: case 21: return 1;
  case 3: case 13: case 23: return 3;
  case 5: case 15: case 25: return 5;
  case 8: case 18: case 28: return 8;
  default: return -1;
  }
}

bool AllFinite(const TFPoint *P, qint64 N) {
  for (qint64 i = 0; i < N; ++i)
    if (!std::isfinite(P[i].X) || !std::isfinite(P[i].Y))
      return false;
  return true;
}

// One record's shape as the layer can keep it. A null shape, and a record
// that cannot be read, keep their object with an empty shape; Problem says
// why a record could not be read.
struct TRecordShape {
  std::unique_ptr<TGeometry> G;
  QString Problem;
};

std::unique_ptr<TGeometry> EmptyShape() {
  auto g = std::make_unique<TGeometry>(0, nullptr, 0);
  g->SetPartCnt(0);
  g->SetPointCnt(0);
  return g;
}

TRecordShape Failed(const QString &What) { return {EmptyShape(), What}; }

// The geometry of one record's content (type included).
TRecordShape ShapeOf(const char *d, qint64 size, std::vector<TFPoint> &Scratch) {
  if (size < 4)
    return Failed(QStringLiteral("нет типа фигуры"));
  const qint32 type = qFromLittleEndian<qint32>(d);
  const int kind = PlainKind(type);
  if (kind == 0)
    return {EmptyShape(), QString()};
  if (kind < 0)
    return Failed(QStringLiteral("тип фигуры %1 не поддерживается").arg(type));
  if (kind == 1) {
    if (size < 20)
      return Failed(QStringLiteral("точка короче 20 байт"));
    TFPoint p;
    p.X = qFromLittleEndian<double>(d + 4);
    p.Y = qFromLittleEndian<double>(d + 12);
    if (!AllFinite(&p, 1))
      return Failed(QStringLiteral("координаты точки не числа"));
    return {std::make_unique<TGeometry>(p), QString()};
  }
  if (kind == 8) { // box, count, points: each point a part of its own
    if (size < 40)
      return Failed(QStringLiteral("мультиточка короче 40 байт"));
    const qint32 points = qFromLittleEndian<qint32>(d + 36);
    if (points <= 0 || 40 + 16 * qint64(points) > size)
      return Failed(QStringLiteral("%1 точек не помещаются в %2 байт").arg(points).arg(size));
    Scratch.resize(size_t(points));
    std::memcpy(Scratch.data(), d + 40, size_t(points) * sizeof(TFPoint));
    if (!AllFinite(Scratch.data(), points))
      return Failed(QStringLiteral("координаты точек не числа"));
    auto g = std::make_unique<TGeometry>(1, nullptr, 0);
    g->SetPartCnt(0);
    g->SetPointCnt(0);
    for (qint32 i = 0; i < points; ++i)
      g->AddPart(Scratch.data() + i, 1);
    g->FillExtent();
    return {std::move(g), QString()};
  }
  if (size < kPolyFixedBytes)
    return Failed(QStringLiteral("фигура короче 44 байт"));
  const qint32 parts = qFromLittleEndian<qint32>(d + 36);
  const qint32 points = qFromLittleEndian<qint32>(d + 40);
  if (parts == 0 && points == 0)
    return {EmptyShape(), QString()};
  // Counts are checked against the record's bytes before anything is allocated.
  if (parts < 0 || points < 0)
    return Failed(QStringLiteral("отрицательное число частей (%1) или точек (%2)").arg(parts).arg(points));
  if (parts == 0)
    return Failed(QStringLiteral("%1 точек без частей").arg(points));
  if (points == 0)
    return Failed(QStringLiteral("%1 частей без точек").arg(parts));
  if (kPolyFixedBytes + 4 * qint64(parts) + 16 * qint64(points) > size)
    return Failed(QStringLiteral("%1 частей и %2 точек не помещаются в %3 байт").arg(parts).arg(points).arg(size));
  const char *starts = d + kPolyFixedBytes;
  Scratch.resize(size_t(points));
  std::memcpy(Scratch.data(), starts + 4 * qint64(parts), size_t(points) * sizeof(TFPoint));
  if (!AllFinite(Scratch.data(), points))
    return Failed(QStringLiteral("координаты точек не числа"));
  auto g = std::make_unique<TGeometry>(kind, nullptr, 0);
  g->SetPartCnt(0);
  g->SetPointCnt(0);
  qint32 prev = 0;
  for (qint32 i = 0; i < parts; ++i) {
    const qint32 s = qFromLittleEndian<qint32>(starts + 4 * qint64(i));
    const qint32 e = i + 1 < parts ? qFromLittleEndian<qint32>(starts + 4 * qint64(i + 1)) : points;
    if ((i == 0 && s != 0) || s < prev || e < s || e > points)
      return Failed(QStringLiteral("начало части %1: %2").arg(i + 1).arg(s));
    g->AddPart(Scratch.data() + s, e - s);
    prev = s;
  }
  g->Extent = {qFromLittleEndian<double>(d + 4), qFromLittleEndian<double>(d + 12),
               qFromLittleEndian<double>(d + 20), qFromLittleEndian<double>(d + 28)};
  return {std::move(g), QString()};
}

// A column name that the table does not have yet.
QString FreeColumnName(TMemTable &Sem, const QString &Name) {
  if (Sem.ColID(Name) <= 0)
    return Name;
  QString renamed;
  do
    renamed = QStringLiteral("Renamed%1(%2)").arg(QRandomGenerator::global()->bounded(1000)).arg(Name);
  while (Sem.ColID(renamed) > 0);
  return renamed;
}

// The 100 header bytes (zeros where the stream is shorter); leaves the stream after them.
QByteArray Header(QIODevice &S) {
  QByteArray h(kHeaderBytes, '\0');
  if (S.seek(0))
    S.read(h.data(), kHeaderBytes);
  return h;
}

qint32 FileShapeType(QIODevice &S) { return qFromLittleEndian<qint32>(Header(S).constData() + 32); }

// A file of null shapes only (type 0) is valid too: the writer makes one for
// a layer whose objects have no shape.
bool ShapeTypeSupported(QIODevice &S) { return PlainKind(FileShapeType(S)) >= 0; }

// The dropped third and fourth coordinates of a file of the Z or M kinds, in words.
QString DroppedHeights(qint32 Type) {
  if (Type >= 11 && Type <= 18)
    return QStringLiteral("высоты (Z) и меры (M)");
  if (Type >= 21 && Type <= 28)
    return QStringLiteral("меры (M)");
  return QString();
}

QByteArray ReadCpg(const QString &ShpName) {
  QFile f(SiblingFile(ShpName, QStringLiteral(".cpg")));
  if (!f.exists() || !f.open(QIODevice::ReadOnly))
    return QByteArray();
  return f.read(256);
}

} // namespace

QString VGLayerSHP::Open(const QString &FName) {
  QFile shp(FName);
  OpenOrFail(shp, QIODevice::ReadOnly);
  // A file of another shape type needs no attribute file to be refused.
  if (!ShapeTypeSupported(shp)) {
    LastErr.Clear();
    Clear(0);
    return QStringLiteral("Unsupported shape type");
  }
  // Shapes whose attribute file was lost are still a drawing: they are read
  // without columns. A file that is there but cannot be opened is an error.
  const QString dbfName = SiblingFile(FName, QStringLiteral(".dbf"));
  if (!QFile::exists(dbfName))
    return ReadFiles(shp, nullptr, FName, QByteArray());
  QFile dbf(dbfName);
  OpenOrFail(dbf, QIODevice::ReadOnly);
  return ReadFiles(shp, &dbf, FName, ReadCpg(FName));
}

QString VGLayerSHP::OpenStream(QIODevice &Stream, QIODevice &Semantic, const QString &FileName, const QByteArray &Cpg) {
  return ReadFiles(Stream, &Semantic, FileName, Cpg);
}

QString VGLayerSHP::ReadFiles(QIODevice &Stream, QIODevice *Semantic, const QString &FileName, const QByteArray &Cpg) {
  LastErr.Clear();
  Clear(0);
  const QString file = FileName.isEmpty() ? QStringLiteral("SHP") : FileName;
  if (Stream.size() < kHeaderBytes)
    throw ERvError(QStringLiteral("Файл %1 повреждён: нет заголовка").arg(file));
  const qint32 type = FileShapeType(Stream);
  const int kind = PlainKind(type);
  if (kind < 0)
    return QStringLiteral("Unsupported shape type");
  if (const QString dropped = DroppedHeights(type); !dropped.isEmpty())
    LastErr.Add(QStringLiteral("Файл %1: %2 фигур слой не хранит, они отброшены").arg(file, dropped));
  const qint64 records = ReadShapes(Stream, file);
  const QString dbfName = FileName.isEmpty() ? QStringLiteral("DBF") : SiblingFile(FileName, QStringLiteral(".dbf"));
  if (Semantic)
    ReadAttributes(*Semantic, dbfName, records, Cpg);
  else
    LastErr.Add(QStringLiteral("Файл %1: нет файла атрибутов %2, объекты прочитаны без атрибутов")
                    .arg(file, QFileInfo(dbfName).fileName()));
  // Each object added set the type to its own; the layer's is the file's.
  DefaultShapeType = kind == 8 ? 1 : kind;
  return QString();
}

void VGLayerSHP::NoteProblem(const QString &Text) {
  if (++FProblems <= kMaxProblemLines)
    LastErr.Add(Text);
}

qint64 VGLayerSHP::ReadShapes(QIODevice &Stream, const QString &FileName) {
  const QByteArray header = Header(Stream);
  const char *h = header.constData();
  // The records end at the header's file length, or earlier at the end of the
  // stream; bytes that make no whole record are noted and left.
  const qint64 declared = 2 * qint64(qFromBigEndian<qint32>(h + 24));
  const qint64 size = Stream.size();
  const qint64 end = declared >= kHeaderBytes ? std::min(declared, size) : size;
  qint64 made = 0;
  std::vector<TFPoint> scratch;
  QByteArray content;
  FProblems = 0;
  FastMode();
  qint64 at = kHeaderBytes;
  bool cut = false;
  while (end - at >= kRecordHeaderBytes) {
    const qint64 record = made + 1;
    char rh[kRecordHeaderBytes];
    if (Stream.read(rh, sizeof rh) != qint64(sizeof rh))
      throw ERvError(QStringLiteral("Файл %1 не прочитан: запись %2").arg(FileName).arg(record));
    const qint64 length = 2 * qint64(qFromBigEndian<qint32>(rh + 4));
    at += kRecordHeaderBytes;
    if (length < 0 || length > end - at) {
      // Without a trustworthy length the next record cannot be found.
      LastErr.Add(RecordProblem(FileName, record,
                                QStringLiteral("длина %1 байт при %2 оставшихся: файл обрывается, записи с этой не прочитаны")
                                    .arg(length)
                                    .arg(end - at)));
      cut = true;
      break;
    }
    content.resize(length);
    if (Stream.read(content.data(), length) != length)
      throw ERvError(QStringLiteral("Файл %1 не прочитан: запись %2").arg(FileName).arg(record));
    at += length;
    TRecordShape shape = ShapeOf(content.constData(), length, scratch);
    if (!shape.Problem.isEmpty())
      NoteProblem(RecordProblem(FileName, record, shape.Problem + QStringLiteral("; объект оставлен без фигуры")));
    NewGeom(*shape.G);
    ++made;
  }
  if (FProblems > kMaxProblemLines)
    LastErr.Add(QStringLiteral("Файл %1: ещё %2 записей без фигуры").arg(FileName).arg(FProblems - kMaxProblemLines));
  if (!cut && at < size)
    LastErr.Add(QStringLiteral("Файл %1: %2 байт после последней целой записи не прочитаны").arg(FileName).arg(size - at));
  return made;
}

namespace {

// A dBASE number field's text that stands for no value: blanks, or the
// asterisks other tools fill an empty number with.
bool EmptyNumber(const QString &Text) {
  for (const QChar c : Text)
    if (c != QLatin1Char('*') && c != QLatin1Char(' '))
      return false;
  return true;
}

// Blanks and control bytes off both ends of a field's bytes (the code pages
// read here all keep these bytes for themselves).
QByteArrayView TrimmedBytes(const char *D, qsizetype Len) {
  qsizetype b = 0, e = Len;
  while (b < e && static_cast<unsigned char>(D[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(D[e - 1]) <= ' ')
    --e;
  return QByteArrayView(D + b, e - b);
}

} // namespace

void VGLayerSHP::ReadAttributes(QIODevice &Semantic, const QString &FileName, qint64 Records, const QByteArray &Cpg) {
  TDbfReader dbf(Semantic, FileName);
  QString problem;
  TDbfTextCodec codec(Cpg, dbf.LanguageDriver(), &problem);
  if (!problem.isEmpty())
    LastErr.Add(QStringLiteral("Файл %1: %2").arg(FileName, problem));
  TMemTable &sem = *Sem();
  struct TField {
    int Col;
    char Type;
    int Decimal;
    QString Name;
  };
  std::vector<TField> fields;
  for (const TDBFField &f : dbf.Fields()) {
    const char *end = static_cast<const char *>(std::memchr(f.Name, 0, sizeof f.Name));
    const QByteArrayView raw = TrimmedBytes(f.Name, end ? end - f.Name : qsizetype(sizeof f.Name));
    const QString name = FreeColumnName(sem, codec.Decode(raw.data(), raw.size()));
    const bool numeric = f.FieldType == 'N' || f.FieldType == 'F';
    const int col = sem.AddCol(numeric ? name + QStringLiteral("\r\nType=F") : name);
    fields.push_back({col, f.FieldType, f.Decimal, name});
  }
  QByteArray record;
  for (qint64 k = 0; k < Records && dbf.Next(record); ++k) {
    for (size_t i = 0; i < fields.size(); ++i) {
      TField &f = fields[i];
      const QByteArrayView bytes = TrimmedBytes(record.constData() + dbf.FieldOffset(int(i)), dbf.Fields()[i].Width);
      QString text = codec.Decode(bytes.data(), bytes.size());
      if (text.contains(QLatin1Char('\t')))
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
      if ((f.Type == 'N' || f.Type == 'F') && EmptyNumber(text)) {
        text.clear(); // a missing number stays missing
      } else if (f.Type == 'N' || f.Type == 'F') {
        const double v = StrToFloatDefault(text, std::numeric_limits<double>::quiet_NaN());
        const qint64 whole = f.Type == 'N' && f.Decimal == 0 ? RoundToInt64(v) : 0;
        if (!std::isfinite(v) || whole == std::numeric_limits<qint64>::min()) {
          // Not a number: the column keeps its texts from here on.
          LastErr.Add(QStringLiteral("Файл %1, запись %2, поле %3: \"%4\" не число; столбец оставлен текстовым")
                          .arg(FileName)
                          .arg(k + 1)
                          .arg(f.Name, text));
          f.Type = 'C';
          sem.SetType(f.Col, QStringLiteral("C"));
        } else if (f.Type == 'F') {
          text = FloatToFixed(v, 8);
        } else {
          text = f.Decimal > 0 ? FloatToFixed(v, f.Decimal) : QString::number(whole);
        }
      }
      sem.AddStr(f.Col, text);
    }
  }
  if (dbf.Truncated())
    LastErr.Add(QStringLiteral("Unexpected end of file"));
}

void RegisterShpLayerKind(TLayerKinds &Kinds) {
  // Once read the layer is an ordinary vector layer, and a project's block of
  // this name loads as one.
  Kinds.Register(
      QStringLiteral("VGLayerSHP"), TLayerBlock::Vector, [](const QString &Name) { return std::make_unique<VGLayerSHP>(Name); },
      [](const QString &Name) { return std::make_unique<VGLayer>(Name, -1); });
}
