#include "core/DbfCodec.h"

#include "core/Errors.h"
#include "core/TextCodec.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace Dbf {

TDBFField MakeField(const QByteArray &Name, char Type, int Width, int Decimal) {
  TDBFField f;
  std::memset(&f, 0, sizeof f);
  std::memcpy(f.Name, Name.constData(), size_t(std::min<qsizetype>(Name.size(), sizeof f.Name)));
  f.FieldType = Type;
  f.Width = quint8(Width);
  f.Decimal = quint8(Decimal);
  return f;
}

QString FieldName(const TDBFField &F) {
  const char *end = static_cast<const char *>(std::memchr(F.Name, 0, sizeof F.Name));
  return AnsiToString(F.Name, end ? end - F.Name : qsizetype(sizeof F.Name)).trimmed();
}

QByteArray HeaderBytes(const QDate &Date, quint32 Records, int Fields, int RecordLength) {
  QByteArray h(HeaderSize, '\0');
  h[0] = 3;
  h[1] = char((Date.year() - 1900) & 0xFF);
  h[2] = char(Date.month());
  h[3] = char(Date.day());
  qToLittleEndian<quint32>(Records, h.data() + 4);
  qToLittleEndian<quint16>(quint16(32 * (Fields + 1) + 1), h.data() + 8);
  qToLittleEndian<quint16>(quint16(RecordLength), h.data() + 10);
  return h;
}

} // namespace Dbf

TDbfReader::TDbfReader(QIODevice &Stream, const QString &FileName) : FStream(Stream), FFileName(FileName) {
  auto damaged = [&](const QString &What) {
    return ERvError(QStringLiteral("Файл %1 повреждён: %2").arg(FFileName, What));
  };
  const qint64 size = Stream.size();
  char h[Dbf::HeaderSize];
  if (!Stream.seek(0) || Stream.read(h, sizeof h) != qint64(sizeof h))
    throw damaged(QStringLiteral("нет заголовка"));
  const quint32 announced = qFromLittleEndian<quint32>(h + 4);
  const int headerLength = qFromLittleEndian<quint16>(h + 8);
  FRecordLength = qFromLittleEndian<quint16>(h + 10);
  if (headerLength < Dbf::HeaderSize || headerLength > size)
    throw damaged(QStringLiteral("длина заголовка %1 при размере файла %2").arg(headerLength).arg(size));

  // The descriptors end at the terminator byte or at the header's end.
  int offset = 1;
  for (int at = Dbf::HeaderSize; at + 32 <= headerLength; at += 32) {
    TDBFField f;
    if (Stream.read(reinterpret_cast<char *>(&f), 1) != 1)
      throw damaged(QStringLiteral("описание поля %1").arg(FFields.size() + 1));
    if (f.Name[0] == Dbf::Terminator)
      break;
    if (Stream.read(reinterpret_cast<char *>(&f) + 1, 31) != 31)
      throw damaged(QStringLiteral("описание поля %1").arg(FFields.size() + 1));
    FFields.push_back(f);
    FOffsets.push_back(offset);
    offset += f.Width;
  }
  if (offset > FRecordLength)
    throw damaged(QStringLiteral("поля длиной %1 байт не помещаются в запись длиной %2").arg(offset).arg(FRecordLength));
  const qint64 whole = FRecordLength > 0 ? (size - headerLength) / FRecordLength : 0;
  FCount = quint32(std::min<qint64>(announced, whole));
  FTruncated = FCount < announced;
  if (!Stream.seek(headerLength))
    throw damaged(QStringLiteral("нет записей"));
}

bool TDbfReader::Next(QByteArray &Record) {
  if (FRead >= FCount)
    return false;
  Record.resize(FRecordLength);
  if (FStream.read(Record.data(), FRecordLength) != FRecordLength)
    throw ERvError(QStringLiteral("Файл %1 повреждён: запись %2 не прочитана").arg(FFileName).arg(FRead + 1));
  ++FRead;
  return true;
}
