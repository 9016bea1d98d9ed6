/*
 * Builds the header parts of DBF tables, reads such tables record by record and chooses how their
 * texts are decoded. The reader's constructor checks the header, collects the fields with their
 * offsets and leaves the stream at the first record. Next then reads on from wherever the stream
 * stands, so nothing else may move it between calls. The text codec is chosen separately, from a
 * code page name if there is one and otherwise from the header's language-driver byte.
 */
#include "core/DbfCodec.h"

#include "core/Errors.h"
#include "core/TextCodec.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace Dbf {

// The structure is cleared first so that a short name is padded with zeros. A name that fills the
// whole array has no closing zero, which FieldName allows for.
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
  // The search is bounded by the array, because a name of full length has no zero to stop at.
  const char *end = static_cast<const char *>(std::memchr(F.Name, 0, sizeof F.Name));
  return AnsiToString(F.Name, end ? end - F.Name : qsizetype(sizeof F.Name)).trimmed();
}

QByteArray HeaderBytes(const QDate &Date, quint32 Records, int Fields, int RecordLength) {
  QByteArray h(HeaderSize, '\0');
  h[0] = 3;
  // The year is stored in one byte as years since 1900, so 2024 becomes 124.
  h[1] = char((Date.year() - 1900) & 0xFF);
  h[2] = char(Date.month());
  h[3] = char(Date.day());
  qToLittleEndian<quint32>(Records, h.data() + 4);
  // The header takes 32 bytes, each field another 32, and the terminator one: three fields give
  // 129.
  qToLittleEndian<quint16>(quint16(32 * (Fields + 1) + 1), h.data() + 8);
  qToLittleEndian<quint16>(quint16(RecordLength), h.data() + 10);
  h[LanguageDriverOffset] = char(LanguageDriver1251);
  return h;
}

} // namespace Dbf

namespace {

// Windows and DOS code pages of the language-driver bytes other tools write.
int LanguageDriverCodePage(quint8 Ldid) {
  static const std::pair<quint8, int> table[] = {
      {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},
      {0x0D, 437},  {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x13, 932},
      {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},
      {0x1B, 437},  {0x1C, 863},  {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},
      {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},  {0x4E, 949},  {0x4F, 950},
      {0x50, 874},  {0x58, 1252}, {0x59, 1252}, {0x64, 852},  {0x65, 866},  {0x66, 865},  {0x67, 861},
      {0x6A, 737},  {0x6B, 857},  {0x6C, 863},  {0x78, 950},  {0x79, 949},  {0x7A, 936},  {0x7B, 932},
      {0x7C, 874},  {0x86, 737},  {0x87, 852},  {0x88, 857},  {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254},
      {0xCB, 1253}, {0xCC, 1257}};
  for (const auto &[ldid, page] : table)
    if (ldid == Ldid)
      return page;
  return 0; // none named, or 0x57 "the system's ANSI page", which is ours
}

// The codec name of a Windows or DOS code page number; empty when unknown.
QByteArray CodePageCodec(int Page) {
  if (Page >= 1250 && Page <= 1258)
    return "windows-" + QByteArray::number(Page);
  switch (Page) {
  case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 860:
  case 861: case 862: case 863: case 864: case 865: case 866: case 869:
    return "IBM" + QByteArray::number(Page);
  case 874: return "windows-874";
  case 932: return "Shift_JIS";
  case 936: return "GBK";
  case 949: return "windows-949";
  case 950: return "Big5";
  case 20866: return "KOI8-R";
  case 21866: return "KOI8-U";
  default: return {};
  }
}

} // namespace

// A non-empty name wins, and the language byte is then not consulted even if the name is unknown.
// Problem may be null and is written only on failure, so the caller has to pass it in empty.
TDbfTextCodec::TDbfTextCodec(const QByteArray &Cpg, quint8 Ldid, QString *Problem) {
  const QByteArray name = Cpg.trimmed();
  if (name.isEmpty()) {
    if (const int page = LanguageDriverCodePage(Ldid); page != 0 && !Use(page) && Problem)
      *Problem = QStringLiteral("кодовая страница %1 не поддерживается, тексты прочитаны как Windows-1251").arg(page);
  } else if (!UseNamed(name) && Problem) {
    *Problem = QStringLiteral("кодовая страница \"%1\" не известна, тексты прочитаны как Windows-1251")
                   .arg(QString::fromLatin1(name));
  }
}

bool TDbfTextCodec::Use(int CodePage) {
  // Nothing is set for this page: the codec simply stays in its initial state.
  if (CodePage == 1251)
    return true;
  if (CodePage == 65001) {
    FKind = TKind::Utf8;
    FName = QStringLiteral("UTF-8");
    return true;
  }
  const QByteArray codec = CodePageCodec(CodePage);
  return !codec.isEmpty() && UseCodec(codec);
}

bool TDbfTextCodec::UseCodec(const QByteArray &Codec) {
  // The decoder is tried out before any member changes, so an unsupported name leaves the current
  // choice intact.
  QStringDecoder decoder(Codec.constData());
  if (!decoder.isValid())
    return false;
  FKind = TKind::Other;
  FName = QString::fromLatin1(Codec);
  FDecoder = std::move(decoder);
  return true;
}

// A ".cpg" name: a number, alone or after "CP", "ANSI", "OEM", "WINDOWS" or
// "IBM"; a part of ISO 8859 ("8859-5", "88595", "ISO-8859-5"); or a codec's
// own name ("KOI8-R").
bool TDbfTextCodec::UseNamed(const QByteArray &Name) {
  QByteArray n = Name.toUpper();
  if (n == "UTF-8" || n == "UTF8")
    return Use(65001);
  for (const char *prefix : {"ANSI", "WINDOWS", "OEM", "CP", "IBM"})
    if (n.startsWith(prefix)) {
      // Separators after the prefix are dropped, and the rest replaces the name only if it is all
      // digits: "CP-866" becomes "866", while other names stay whole for the attempts below.
      QByteArray rest = n.mid(qsizetype(std::strlen(prefix)));
      while (!rest.isEmpty() && (rest[0] == ' ' || rest[0] == '-' || rest[0] == '_'))
        rest.remove(0, 1);
      // std::all_of is true for an empty range, so a bare prefix has to be excluded separately.
      if (!rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        n = rest;
      break;
    }
  bool number = false;
  const int page = n.toInt(&number);
  if (number)
    return Use(page);
  QByteArray iso = n;
  // Removing the separators brings the spellings together, so "ISO_8859-5" and "8859-5" both end
  // as "ISO-8859-5".
  iso.replace("ISO", "").replace("-", "").replace("_", "").replace(" ", "");
  if (iso.startsWith("8859") && iso.size() > 4)
    return UseCodec("ISO-8859-" + iso.mid(4));
  return UseCodec(n);
}

QString TDbfTextCodec::Decode(const char *Data, qsizetype Len) {
  switch (FKind) {
  case TKind::Ansi: return AnsiToString(Data, Len);
  case TKind::Utf8: return QString::fromUtf8(Data, Len);
  // Each text is decoded on its own. Without the reset, a multibyte character cut off at the end
  // of one field would spill into the next.
  case TKind::Other: FDecoder.resetState(); return FDecoder.decode(QByteArrayView(Data, Len));
  }
  return QString();
}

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
  FLanguageDriver = quint8(h[Dbf::LanguageDriverOffset]);
  // This bounds the descriptor loop by the real file and keeps the size subtraction further down
  // from going negative.
  if (headerLength < Dbf::HeaderSize || headerLength > size)
    throw damaged(QStringLiteral("длина заголовка %1 при размере файла %2").arg(headerLength).arg(size));

  // The descriptors end at the terminator byte or at the header's end.
  int offset = 1;
  // Offsets start at 1 because byte 0 of a record is its deletion mark. Only whole descriptors are
  // read: a header of 129 bytes allows three, at 32, 64 and 96.
  for (int at = Dbf::HeaderSize; at + 32 <= headerLength; at += 32) {
    TDBFField f;
    // The first byte is read alone, since it may be the terminator rather than the start of a
    // name. The other 31 complete the structure, which relies on Name being its first member.
    if (Stream.read(reinterpret_cast<char *>(&f), 1) != 1)
      throw damaged(QStringLiteral("описание поля %1").arg(FFields.size() + 1));
    if (f.Name[0] == Dbf::Terminator)
      break;
    if (Stream.read(reinterpret_cast<char *>(&f) + 1, 31) != 31)
      throw damaged(QStringLiteral("описание поля %1").arg(FFields.size() + 1));
    FFields.push_back(f);
    FOffsets.push_back(offset);
    // Widths of 10 and 5 give offsets 1 and 11 and a final value of 16, the least record length
    // that holds them.
    offset += f.Width;
  }
  if (offset > FRecordLength)
    throw damaged(QStringLiteral("поля длиной %1 байт не помещаются в запись длиной %2").arg(offset).arg(FRecordLength));
  // The file size limits the announced count: 1000 bytes with a header of 129 and records of 50
  // hold 17 whole records, so an announced 20 is cut to 17 and FTruncated is set instead of
  // failing.
  const qint64 whole = FRecordLength > 0 ? (size - headerLength) / FRecordLength : 0;
  FCount = quint32(std::min<qint64>(announced, whole));
  FTruncated = FCount < announced;
  // The loop may stop at the terminator, short of the header's end, so the stream is moved to the
  // first record explicitly.
  if (!Stream.seek(headerLength))
    throw damaged(QStringLiteral("нет записей"));
}

// Hands out raw records including the deletion mark, without skipping marked ones; FOffsets index
// directly into the buffer. Once FCount is reached, further calls keep answering false.
bool TDbfReader::Next(QByteArray &Record) {
  if (FRead >= FCount)
    return false;
  Record.resize(FRecordLength);
  // The count was already fitted to the file size, so a short read here means that the stream
  // itself failed, shrank or was moved.
  if (FStream.read(Record.data(), FRecordLength) != FRecordLength)
    throw ERvError(QStringLiteral("Файл %1 повреждён: запись %2 не прочитана").arg(FFileName).arg(FRead + 1));
  ++FRead;
  return true;
}
