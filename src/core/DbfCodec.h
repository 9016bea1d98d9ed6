#pragma once
// The dBASE III table file: the 32-byte header, the 32-byte field descriptors
// and the fixed-width records. The attribute table's export writes through
// here and the shapefile layer reads through here, so both agree on one layout.
// All multi-byte numbers are little-endian. The program writes names and
// values in Windows-1251 and says so in the language-driver byte; files of
// other tools are read in the code page they name (TDbfTextCodec).

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringDecoder>
#include <QtGlobal>

#include <vector>

class QIODevice;

// Field descriptor, 32 bytes as stored.
#pragma pack(push, 1)
struct TDBFField {
  char Name[11];        // zero-padded 8-bit text
  char FieldType;       // 'C', 'N', 'F', 'D', 'L', ...
  quint32 Displacement; // not used
  quint8 Width;         // bytes of the field in each record
  quint8 Decimal;
  quint8 Reserved1[2];
  quint8 WorkAreaID;
  quint8 Reserved2[10];
  quint8 IndexByte;
};
#pragma pack(pop)
static_assert(sizeof(TDBFField) == 32);

namespace Dbf {

inline constexpr int HeaderSize = 32;
inline constexpr char Terminator = 0x0D; // ends the descriptors
inline constexpr int LanguageDriverOffset = 29;
inline constexpr quint8 LanguageDriver1251 = 0xC9; // Russian Windows: the code page we write

// A descriptor with the name's first 11 bytes, the rest zero.
TDBFField MakeField(const QByteArray &Name, char Type, int Width, int Decimal);
// The descriptor's name: its bytes up to the first zero, trimmed.
QString FieldName(const TDBFField &F);
// The header of a file written on Date with Fields descriptors (header length
// 32 x (Fields + 1) + 1), its language driver saying Windows-1251.
QByteArray HeaderBytes(const QDate &Date, quint32 Records, int Fields, int RecordLength);

} // namespace Dbf

// The code page of a dBASE file's texts. A ".cpg" file beside it names it
// ("UTF-8", "CP1251", "1251", "ANSI 1251", "8859-5", "KOI8-R" and the like);
// without one the language-driver byte of the header does; without either, or
// for a name or byte it does not know, Windows-1251.
class TDbfTextCodec {
public:
  // Cpg: the text of the ".cpg" file (empty when there is none); Ldid: the
  // header's language-driver byte. Problem receives a line when a name or
  // byte was not understood and Windows-1251 is used in its place.
  TDbfTextCodec(const QByteArray &Cpg, quint8 Ldid, QString *Problem = nullptr);
  TDbfTextCodec() = default;

  // Len bytes as text.
  QString Decode(const char *Data, qsizetype Len);
  // The code page in words ("Windows-1251", "UTF-8", "IBM866" ...).
  QString Name() const { return FName; }

private:
  enum class TKind { Ansi, Utf8, Other };
  // Each answers false (and changes nothing) for a page it cannot decode.
  bool Use(int CodePage);
  bool UseCodec(const QByteArray &Codec);
  bool UseNamed(const QByteArray &Name);
  TKind FKind = TKind::Ansi;
  QString FName = QStringLiteral("Windows-1251");
  QStringDecoder FDecoder;
};

// Reads a dBASE file from a stream whose size is known. No count of the header
// is trusted: the descriptors must fit the header length, the header length
// the file, the fields the record length, and the records read are the
// header's record count bounded by the whole records the file holds. Failures
// raise ERvError naming FileName.
class TDbfReader {
public:
  TDbfReader(QIODevice &Stream, const QString &FileName);

  const std::vector<TDBFField> &Fields() const { return FFields; }
  // Byte offset of field I inside a record (the deletion flag is byte 0).
  int FieldOffset(int I) const { return FOffsets[size_t(I)]; }
  // Records that will be read.
  quint32 RecordCount() const { return FCount; }
  // The header announced more records than the file holds.
  bool Truncated() const { return FTruncated; }
  // The language-driver byte of the header (0: none named).
  quint8 LanguageDriver() const { return FLanguageDriver; }
  // The next record's bytes (record length of them); false after the last.
  bool Next(QByteArray &Record);

private:
  QIODevice &FStream;
  QString FFileName;
  std::vector<TDBFField> FFields;
  std::vector<int> FOffsets;
  int FRecordLength = 0;
  quint32 FCount = 0;
  quint32 FRead = 0;
  bool FTruncated = false;
  quint8 FLanguageDriver = 0;
};
