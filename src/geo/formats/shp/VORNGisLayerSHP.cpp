/*
 * Reads point, polyline and polygon shapefiles with their dBASE table into a vector layer, and
 * writes a layer back as shape, index and attribute streams. On reading, the shape records come
 * first: ReadShapes adds an object per non-null record and returns one flag per record, and
 * ReadAttributes uses those flags to match table rows to objects. Damaged shape data raises
 * ERvError, while leftover bytes and a table cut short are only noted in LastErr. Both writing
 * paths go through WriteShapes, differing in which rows they take and whether an index is written.
 */
#include "geo/formats/shp/VORNGisLayerSHP.h"

#include "core/DbfCodec.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/TextCodec.h"
#include "core/VMisc.h"
#include "core/VORNMemTable.h"
#include "core/VORNTag.h"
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
// Record number and content length, four bytes each; the length doesn't count these eight bytes.
constexpr int kRecordHeaderBytes = 8;
constexpr int kPolyFixedBytes = 44; // type, box, part count, point count

QString DamagedRecord(const QString &File, qint64 Record, const QString &What) {
  return QStringLiteral("Файл %1 повреждён: запись %2: %3").arg(File).arg(Record).arg(What);
}

// The geometry of one record's content (type included); null for a null shape.
std::unique_ptr<TGeometry> ShapeOf(const QByteArray &C, const QString &File, qint64 Record,
                                   std::vector<TFPoint> &Scratch) {
  // Content is little-endian, unlike the record header before it. Each fixed offset below is read
  // only after a size check covers it: 20 bytes for a point (type plus two doubles), 44 for the
  // fixed part of a polyline or polygon.
  const char *d = C.constData();
  const qint64 size = C.size();
  if (size < 4)
    throw ERvError(DamagedRecord(File, Record, QStringLiteral("нет типа фигуры")));
  const qint32 type = qFromLittleEndian<qint32>(d);
  if (type == 0)
    return nullptr;
  if (type == 1) {
    if (size < 20)
      throw ERvError(DamagedRecord(File, Record, QStringLiteral("точка короче 20 байт")));
    TFPoint p;
    p.X = qFromLittleEndian<double>(d + 4);
    p.Y = qFromLittleEndian<double>(d + 12);
    return std::make_unique<TGeometry>(p);
  }
  if (type != 3 && type != 5)
    throw ERvError(DamagedRecord(File, Record, QStringLiteral("тип фигуры %1").arg(type)));
  if (size < kPolyFixedBytes)
    throw ERvError(DamagedRecord(File, Record, QStringLiteral("фигура короче 44 байт")));
  auto g = std::make_unique<TGeometry>(int(type), nullptr, 0);
  g->SetPartCnt(0);
  g->SetPointCnt(0);
  const qint32 parts = qFromLittleEndian<qint32>(d + 36);
  const qint32 points = qFromLittleEndian<qint32>(d + 40);
  // A polyline or polygon without parts and points still gives an object, with shape type 0. It
  // must not become null: the caller takes null as "no object made" and would skip the record's
  // attributes.
  if (parts == 0 && points == 0) {
    g->ShapeType = 0;
    return g;
  }
  // Counts are checked against the record's bytes before anything is allocated.
  if (parts <= 0 || points <= 0 || kPolyFixedBytes + 4 * qint64(parts) + 16 * qint64(points) > size)
    throw ERvError(DamagedRecord(File, Record,
                                 QStringLiteral("%1 частей и %2 точек не помещаются в %3 байт")
                                     .arg(parts)
                                     .arg(points)
                                     .arg(size)));
  const char *starts = d + kPolyFixedBytes;
  // Scratch belongs to the caller, so one buffer serves the whole file. The copy needs TFPoint to
  // be exactly two doubles, X then Y: the size check above counts 16 bytes a point. For example, 2
  // parts and 5 points need 44 + 8 + 80 = 132 bytes.
  Scratch.resize(size_t(points));
  std::memcpy(Scratch.data(), starts + 4 * qint64(parts), size_t(points) * sizeof(TFPoint));
  qint32 prev = 0;
  for (qint32 i = 0; i < parts; ++i) {
    const qint32 s = qFromLittleEndian<qint32>(starts + 4 * qint64(i));
    const qint32 e = i + 1 < parts ? qFromLittleEndian<qint32>(starts + 4 * qint64(i + 1)) : points;
    // Starts must begin at 0, never fall and stay within the points, or the slice passed to
    // AddPart would leave Scratch. With 5 points, starts 0 and 3 give parts of 3 and 2 points;
    // starts 0 and 7 fail on the first part, whose end is 7. Equal starts are accepted and give an
    // empty part.
    if ((i == 0 && s != 0) || s < prev || e < s || e > points)
      throw ERvError(DamagedRecord(File, Record, QStringLiteral("начало части %1: %2").arg(i + 1).arg(s)));
    g->AddPart(Scratch.data() + s, e - s);
    prev = s;
  }
  // The box is the one stored in the record; it is not computed from the points.
  g->Extent = {qFromLittleEndian<double>(d + 4), qFromLittleEndian<double>(d + 12),
               qFromLittleEndian<double>(d + 20), qFromLittleEndian<double>(d + 28)};
  return g;
}

// Blanks and control characters off both ends (zero bytes included).
QString TrimControls(const QString &S) {
  qsizetype b = 0, e = S.size();
  while (b < e && S[b].unicode() <= ' ')
    ++b;
  while (e > b && S[e - 1].unicode() <= ' ')
    --e;
  return S.mid(b, e - b);
}

// A column name that the table does not have yet.
QString FreeColumnName(TMemTable &Sem, const QString &Name) {
  if (Sem.ColID(Name) <= 0)
    return Name;
  QString renamed;
  // Repeats until the name is free, since the random number (0 to 999) may hit a name already
  // taken. The result looks like "Renamed417(NAME)".
  do
    renamed = QStringLiteral("Renamed%1(%2)").arg(QRandomGenerator::global()->bounded(1000)).arg(Name);
  while (Sem.ColID(renamed) > 0);
  return renamed;
}

// The 100 header bytes (zeros where the stream is shorter); leaves the stream after them.
QByteArray Header(QIODevice &S) {
  // Seeks to the start itself, so it can be called repeatedly on one stream. ReadShapes relies on
  // the position it leaves, byte 100, where the first record begins.
  QByteArray h(kHeaderBytes, '\0');
  if (S.seek(0))
    S.read(h.data(), kHeaderBytes);
  return h;
}

// A stream too short to hold the type field reads as type 0 and so counts as unsupported.
bool ShapeTypeSupported(QIODevice &S) {
  const qint32 type = qFromLittleEndian<qint32>(Header(S).constData() + 32);
  return type == 1 || type == 3 || type == 5;
}

void WriteAll(QIODevice &S, const char *Data, qint64 Len) {
  // A partial write counts as a failure too, so no later record is written after a gap.
  if (S.write(Data, Len) != Len)
    throw ERvError(QStringLiteral("Ошибка записи: %1").arg(S.errorString()));
}

void WriteBigEndian(QIODevice &S, qint32 V) {
  char b[4];
  qToBigEndian<qint32>(V, b);
  WriteAll(S, b, 4);
}

// The 100-byte header of the shape and index files, with the stream's size as
// its file length.
void WriteHeader(QIODevice &S, qint32 ShapeType, const TFExtent &E) {
  char h[kHeaderBytes] = {};
  qToBigEndian<qint32>(9994, h);
  // Lengths are in 16-bit words: a file with one point is 100 + 8 + 20 = 128 bytes, stored as 64.
  // The size is taken at the time of the call, so the header has to be written again once the
  // records are in.
  qToBigEndian<qint32>(qint32(S.size() / 2), h + 24);
  qToLittleEndian<qint32>(1000, h + 28);
  qToLittleEndian<qint32>(ShapeType, h + 32);
  const double box[4] = {E.MinX, E.MinY, E.MaxX, E.MaxY};
  for (int i = 0; i < 4; ++i)
    qToLittleEndian<double>(box[i], h + 36 + 8 * i);
  if (!S.seek(0))
    throw ERvError(QStringLiteral("Ошибка записи: %1").arg(S.errorString()));
  WriteAll(S, h, sizeof h);
}

void WriteRecord(QIODevice &Shp, QIODevice *Shx, const TGeometry &G, int Number) {
  // The length goes out before the content, so ExportLen must equal what ExportToStream writes;
  // otherwise readers lose the start of the next record.
  const qint32 words = qint32(G.ExportLen() / 2);
  if (Shx) {
    // The index entry comes first, while Shp still stands at the start of the record. For point
    // records the offsets run 50, 64, 78 words, each with a length of 10.
    WriteBigEndian(*Shx, qint32(Shp.pos() / 2));
    WriteBigEndian(*Shx, words);
  }
  WriteBigEndian(Shp, Number);
  WriteBigEndian(Shp, words);
  G.ExportToStream(Shp);
}

// Shape records of the rows of Layer that Take accepts.
template <class TTake>
void WriteShapes(VGLayer &Layer, QIODevice &Shp, QIODevice *Shx, TTake Take, bool ShowProgress) {
  // The box and the type are those of the whole layer, even when Take accepts only some rows.
  const TFExtent extent = Layer.Extent();
  // This first header reserves the 100 bytes and leaves the stream at the first record; its length
  // field is not final.
  WriteHeader(Shp, Layer.DefaultShapeType, extent);
  if (Shx)
    WriteHeader(*Shx, Layer.DefaultShapeType, extent);
  TMemTable &sem = *Layer.Sem();
  const int rows = sem.Count();
  for (int i = 0; i < rows; ++i) {
    if (!Take(i))
      continue;
    if (ShowProgress)
      Progress().Percent(int(qint64(i) * 100 / rows));
    const std::unique_ptr<TGeometry> g = Layer.GetGeom(sem.GetKey(i), false);
    // Numbers follow row positions, so refused rows leave gaps: taking rows 0 and 2 gives records
    // 1 and 3.
    WriteRecord(Shp, Shx, *g, i + 1);
  }
  // The streams now have their full size, so this pass stores the final file length.
  WriteHeader(Shp, Layer.DefaultShapeType, extent);
  if (Shx)
    WriteHeader(*Shx, Layer.DefaultShapeType, extent);
}

} // namespace

QString VGLayerSHP::Open(const QString &FName) {
  QFile shp(FName);
  OpenOrFail(shp, QIODevice::ReadOnly);
  // A file of another shape type needs no attribute file to be refused.
  if (!ShapeTypeSupported(shp)) {
    // OpenStream is not reached on this path, so the layer is emptied here as it would be there.
    LastErr.Clear();
    Clear(0);
    return QStringLiteral("Unsupported shape type");
  }
  QFile dbf(SiblingFile(FName, QStringLiteral(".dbf")));
  OpenOrFail(dbf, QIODevice::ReadOnly);
  return OpenStream(shp, dbf, FName);
}

QString VGLayerSHP::OpenStream(QIODevice &Stream, QIODevice &Semantic, const QString &FileName) {
  LastErr.Clear();
  Clear(0);
  const QString file = FileName.isEmpty() ? QStringLiteral("SHP") : FileName;
  if (Stream.size() < kHeaderBytes)
    throw ERvError(QStringLiteral("Файл %1 повреждён: нет заголовка").arg(file));
  if (!ShapeTypeSupported(Stream))
    return QStringLiteral("Unsupported shape type");
  // Kept aside because adding objects changes DefaultShapeType; it is put back after both reads.
  const qint32 type = qFromLittleEndian<qint32>(Header(Stream).constData() + 32);
  const std::vector<bool> made = ReadShapes(Stream, file);
  ReadAttributes(Semantic, FileName.isEmpty() ? QStringLiteral("DBF") : SiblingFile(FileName, QStringLiteral(".dbf")),
                 made);
  // Each object added set the type to its own; the layer's is the file's.
  DefaultShapeType = type;
  return QString();
}

std::vector<bool> VGLayerSHP::ReadShapes(QIODevice &Stream, const QString &FileName) {
  const QByteArray header = Header(Stream);
  const char *h = header.constData();
  // The records end at the header's file length, or earlier at the end of the
  // stream; bytes that make no whole record are noted and left.
  const qint64 declared = 2 * qint64(qFromBigEndian<qint32>(h + 24));
  const qint64 size = Stream.size();
  // A declared length below 100 bytes, zero and negative ones included, is ignored in favour of
  // the stream's size.
  const qint64 end = declared >= kHeaderBytes ? std::min(declared, size) : size;
  std::vector<bool> made;
  std::vector<TFPoint> scratch;
  QByteArray content;
  FastMode();
  qint64 at = kHeaderBytes;
  // The variable at mirrors the stream position and must advance with each read. A tail under 8
  // bytes ends the loop without an error and is reported after it.
  for (; end - at >= kRecordHeaderBytes;) {
    const qint64 record = qint64(made.size()) + 1;
    char rh[kRecordHeaderBytes];
    if (Stream.read(rh, sizeof rh) != qint64(sizeof rh))
      throw ERvError(DamagedRecord(FileName, record, QStringLiteral("заголовок записи не прочитан")));
    const qint64 length = 2 * qint64(qFromBigEndian<qint32>(rh + 4));
    at += kRecordHeaderBytes;
    // The check precedes the resize, so a negative or oversized length never reaches the
    // allocation.
    if (length < 4 || length > end - at)
      throw ERvError(DamagedRecord(FileName, record,
                                   QStringLiteral("длина %1 байт при %2 оставшихся").arg(length).arg(end - at)));
    content.resize(length);
    if (Stream.read(content.data(), length) != length)
      throw ERvError(DamagedRecord(FileName, record, QStringLiteral("запись обрезана")));
    at += length;
    const std::unique_ptr<TGeometry> g = ShapeOf(content, FileName, record, scratch);
    if (g)
      NewGeom(*g);
    // One flag for each record, null shapes included, keeps index k equal to the attribute
    // record's position.
    made.push_back(bool(g));
  }
  if (at < size)
    LastErr.Add(QStringLiteral("Файл %1: %2 байт после последней целой записи не прочитаны").arg(FileName).arg(size - at));
  return made;
}

void VGLayerSHP::ReadAttributes(QIODevice &Semantic, const QString &FileName, const std::vector<bool> &Made) {
  TDbfReader dbf(Semantic, FileName);
  TMemTable &sem = *Sem();
  struct TField {
    int Col;
    char Type;
    int Decimal;
    QString Name;
  };
  std::vector<TField> fields;
  for (const TDBFField &f : dbf.Fields()) {
    // Columns are added as the loop goes, so a name repeated within the table itself is also found
    // taken and renamed.
    const QString name = FreeColumnName(sem, Dbf::FieldName(f));
    const bool numeric = f.FieldType == 'N' || f.FieldType == 'F';
    const int col = sem.AddCol(numeric ? name + QStringLiteral("\r\nType=F") : name);
    fields.push_back({col, f.FieldType, f.Decimal, name});
  }
  QByteArray record;
  // Stops at the shorter of the two: surplus attribute records are not read. Next must run for
  // null shapes too, or later rows would shift onto the wrong objects.
  for (quint32 k = 0; k < Made.size() && dbf.Next(record); ++k) {
    if (!Made[k])
      continue; // the null shape's own values
    for (size_t i = 0; i < fields.size(); ++i) {
      TField &f = fields[i];
      const TDBFField &d = dbf.Fields()[i];
      // Trimming already removes tabs at the ends, so the replacement matters for those inside the
      // text.
      QString text = TrimControls(AnsiToString(record.constData() + dbf.FieldOffset(int(i)), d.Width)
                                      .replace(QLatin1Char('\t'), QLatin1Char(' ')));
      if (!text.isEmpty() && f.Type == 'N') {
        const double v = StrToFloatDefault(text, 0);
        const qint64 whole = RoundToInt64(v);
        // With no decimals the value must also fit a qint64; the lowest qint64 is taken as the
        // sign that it does not. Changing f.Type makes later rows of this column skip the
        // conversion, while dbf.Fields() keeps the declared type.
        if (!std::isfinite(v) || (f.Decimal == 0 && whole == std::numeric_limits<qint64>::min())) {
          f.Type = 'C'; // not a number: the column keeps its texts from here on
          sem.SetType(f.Col, QStringLiteral("C"));
        } else {
          text = f.Decimal > 0 ? FloatToFixed(v, f.Decimal) : QString::number(whole);
        }
      } else if (!text.isEmpty() && f.Type == 'F') {
        // Unlike an 'N' field, an unreadable text here stops the load with an error naming the
        // record and field.
        double v = 0;
        if (!TryStrToFloat(text, v))
          throw ERvError(QStringLiteral("Файл %1: запись %2, поле %3: \"%4\" не число")
                             .arg(FileName)
                             .arg(k + 1)
                             .arg(f.Name, text));
        text = FloatToFixed(v, 8);
      }
      // AddStr is given no row, so it is called for every field of a kept record, empty texts
      // included, to keep the columns level.
      sem.AddStr(f.Col, text);
    }
  }
  if (dbf.Truncated())
    LastErr.Add(QStringLiteral("Unexpected end of file"));
}

QString VGLayerSHP::Save(const QString &FName) {
  QFile shp(FName);
  OpenOrFail(shp, QIODevice::ReadWrite | QIODevice::Truncate);
  QFile dbf(SiblingFile(FName, QStringLiteral(".dbf")));
  OpenOrFail(dbf, QIODevice::ReadWrite | QIODevice::Truncate);
  return SaveStream(shp, dbf);
}

QString VGLayerSHP::SaveStream(QIODevice &Stream, QIODevice &Semantic) {
  WriteShapes(*this, Stream, nullptr, [](int) { return true; }, false);
  Sem()->SaveToDBF(Semantic);
  return QString();
}

void SaveStreamWithIndex(VGLayer &Layer, QIODevice &Shp, QIODevice *Shx) {
  TMemTable &sem = *Layer.Sem();
  // A separate pass, because whether the first row is taken depends on a selection that may only
  // appear in the last one.
  bool anySelected = false;
  for (int i = 0; i < sem.Count() && !anySelected; ++i)
    anySelected = sem.GetTag(i) & TTag::kMaskSelected;
  WriteShapes(
      Layer, Shp, Shx, [&](int Row) { return !anySelected || (sem.GetTag(Row) & TTag::kMaskSelected); }, true);
}

void RegisterShpLayerKind(TLayerKinds &Kinds) {
  // Once read the layer is an ordinary vector layer, and a project's block of
  // this name loads as one.
  Kinds.Register(
      QStringLiteral("VGLayerSHP"), TLayerBlock::Vector, [](const QString &Name) { return std::make_unique<VGLayerSHP>(Name); },
      [](const QString &Name) { return std::make_unique<VGLayer>(Name, -1); });
}
