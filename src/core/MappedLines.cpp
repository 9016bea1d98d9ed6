/*
 * Gives access by row to text that lies either in a mapped file or in FBuffer; Memory and FSize
 * describe whichever is in use. BuildIndex stores the offset of each line start plus one closing
 * entry, and LineEnd finds a line's end from the entry after it. Readers add FRangeOfs to a row to
 * get its line, so a range narrows the view without touching the index.
 */
#include "core/MappedLines.h"

#include "core/Errors.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

TAnsiList::TAnsiList() = default;

TAnsiList::~TAnsiList() { Clear(); }

void TAnsiList::Clear() {
  if (FFile) {
    if (Memory)
      FFile->unmap(reinterpret_cast<uchar *>(const_cast<char *>(Memory)));
    FFile.reset();
  }
  Memory = nullptr;
  FBuffer = QByteArray();
  FSize = 0;
  Lines.Clear();
  FRangeOfs = 0;
  FRangeLen = 0;
}

void TAnsiList::LoadFromFile(const QString &FName) {
  Clear();
  if (!QFileInfo(FName).isFile())
    throw ERvError(QStringLiteral("Файл не найден: ") + FName);
  // Read-only: a project file that may not be written must still open, and
  // several lists (or program copies) may map files at once.
  auto file = std::make_unique<QFile>(FName);
  if (!file->open(QIODevice::ReadOnly))
    throw ERvError(QStringLiteral("Ошибка открытия %1\r\nКод %2").arg(FName).arg(int(file->error())));
  const qint64 size = file->size();
  // An empty file is not mapped: Memory stays null, and BuildIndex returns before reading it.
  if (size > 0) {
    if (sizeof(void *) < 8 && size > qint64(0x7FFFFFFF))
      throw ERvError(QStringLiteral("Ошибка отображения файла в память (файл слишком большой для выбранной разрядности?)"));
    uchar *view = file->map(0, size);
    if (!view)
      throw ERvError(QStringLiteral("Ошибка создания отображения %1\r\nКод %2").arg(FName).arg(int(file->error())));
    Memory = reinterpret_cast<const char *>(view);
  }
  // Taken over only once mapping has succeeded; a throw above leaves the list cleared.
  FFile = std::move(file);
  FSize = size;
  BuildIndex();
}

void TAnsiList::BuildIndex() {
  Lines.Clear();
  if (FSize == 0) {
    Lines.Add(2, 0);
    return;
  }
  Lines.SetCapacity(static_cast<int>(std::min<qint64>(FSize / 32 + 2, 1 << 24)));
  qint64 ofs = 0;
  while (ofs < FSize) {
    Lines.Add(ofs, 0);
    const void *lf = std::memchr(Memory + ofs, '\n', static_cast<size_t>(FSize - ofs));
    ofs = lf ? static_cast<const char *>(lf) - Memory + 1 : FSize;
  }
  // The closing entry tells LineEnd whether the last line has a line end. For a, CR, LF, bc the
  // size is 5 and the entries are 0, 3 and 7; as 7 is past the size, the last line ends at 5.
  Lines.Add(Memory[FSize - 1] == '\n' ? FSize : FSize + 2, 0);
}

qint64 TAnsiList::LineEnd(int Line) const {
  const qint64 start = LineStart(Line);
  const qint64 next = Lines.GetKey(Line + 1);
  if (next > FSize) // the last line has no line end
    return FSize;
  qint64 end = next - 1; // the LF
  // The test against start keeps an empty line from looking at the byte before it.
  if (end > start && Memory[end - 1] == '\r')
    --end;
  return end;
}

QByteArray TAnsiList::GetLine(int Row) const { return LineView(Row).toByteArray(); }

// The view points into Memory, so it must not be used after Clear, a new load or Add.
QByteArrayView TAnsiList::LineView(int Row) const {
  const int line = FRangeOfs + Row;
  const qint64 end = LineEnd(line);
  const qint64 start = LineStart(line);
  return end > start ? QByteArrayView(Memory + start, end - start) : QByteArrayView();
}

int TAnsiList::GetLength(int Row) const {
  const int line = FRangeOfs + Row;
  return int(std::max<qint64>(0, LineEnd(line) - LineStart(line)));
}

int TAnsiList::Count() const {
  // A zero FRangeLen means no upper bound: the rows run from FRangeOfs to the last line.
  if (FRangeLen > 0)
    return FRangeLen;
  return std::max(0, LineCount() - FRangeOfs);
}

QByteArray TAnsiList::GetValue(const QByteArray &Name) const {
  if (Name.isEmpty())
    return QByteArray();
  // With the equals sign in the prefix, A does not match AB=1. The comparison is by exact bytes
  // and the first match in the range wins.
  const QByteArray prefix = Name + '=';
  for (int row = 0; row < Count(); ++row) {
    const int line = FRangeOfs + row;
    const qint64 start = LineStart(line);
    const qint64 end = LineEnd(line);
    if (end - start >= prefix.size() && std::memcmp(Memory + start, prefix.constData(), prefix.size()) == 0)
      return QByteArray(Memory + start + prefix.size(), end - start - prefix.size());
  }
  return QByteArray();
}

void TAnsiList::SetRange(int SPos, int FPos) {
  const int count = Count();
  if (SPos < 0 || FPos < 0 || SPos >= count || FPos >= count)
    throw ERvError(QStringLiteral("Выход за границы списка строк"));
  if (FPos < SPos)
    throw ERvError(QStringLiteral("Ошибка параметров"));
  FRangeOfs = SPos;
  FRangeLen = FPos - SPos;
}

void TAnsiList::ClearRange() {
  FRangeOfs = 0;
  FRangeLen = 0;
}

QByteArray TAnsiList::Text() const {
  const int count = Count();
  if (count == 0)
    return QByteArray();
  const qint64 start = LineStart(FRangeOfs);
  // The closing entry may lie 2 past the data, hence the limit to FSize.
  const qint64 end = std::min(FSize, Lines.GetKey(FRangeOfs + count));
  return QByteArray(Memory + start, end - start);
}

void TAnsiList::SetText(const QByteArray &Value) {
  Clear();
  FBuffer = Value;
  // Makes the bytes this list's own before Memory points at them.
  FBuffer.detach();
  Memory = FBuffer.constData();
  FSize = FBuffer.size();
  BuildIndex();
}

void TAnsiList::Add(const QByteArray &S) {
  if (FFile)
    throw ERvError(QStringLiteral("Недопустимо в режиме отображения файла"));
  // A last line without its line end gets one first, so it stays a line of
  // its own instead of running into the new one.
  if (FSize > 0 && FBuffer.back() != '\n')
    FBuffer += "\r\n";
  // The closing entry gives way to the new line's start, and a new one follows below. Adding b to
  // a gives the entries 0, 3 and 6.
  if (Lines.Count() > 0)
    Lines.Del(Lines.Count() - 1);
  Lines.Add(FBuffer.size(), 0);
  FBuffer += S;
  FBuffer += "\r\n";
  // Appending may have moved the buffer, so the pointer is taken again.
  Memory = FBuffer.constData();
  FSize = FBuffer.size();
  Lines.Add(FSize, 0);
}
