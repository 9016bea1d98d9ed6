// Table text (TAB-separated, a header of column definitions), copies between
// tables and rows, the word splitter, and the dBASE III export.

#include "core/AttributeTable.h"
#include "core/ProjectSeparators.h"

#include "core/DbfCodec.h"
#include "core/Errors.h"
#include "core/AttributeTablePrivate.h"
#include "core/Progress.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "core/TextColumn.h"
#include "core/TextLines.h"
#include "core/LineBreakEscapes.h"

#include <QDate>
#include <QIODevice>

#include <cmath>
#include <cstring>

using namespace TextLines;
using namespace AttributeTablePrivate;

// ---------------------------------------------------------------- table text

bool TMemTable::SaveToList(TStringList &List) {
  return RV_GUARD(
      QStringList header;
      for (int col = 1; col <= ColCount(); ++col) {
        // Only the name and the caption go into the header, no type. The one "=" kept is at index
        // eq, the length of the name; the others become spaces, so name "H" with caption "a=b"
        // gives "H=a b".
        QString cell = ColName(col) + QLatin1Char('=') + ColCapt(col);
        const int eq = int(ColName(col).size());
        for (int i = 0; i < cell.size(); ++i)
          if (i != eq && cell[i] == QLatin1Char('='))
            cell[i] = QLatin1Char(' ');
        // A TAB of a name or caption is written the way the reader turns back
        // into one, so that the header keeps its cells.
        cell.replace(QLatin1Char('\t'), GroupSep);
        header.append(cell);
      }
      List.Add(header.join(QLatin1Char('\t')));
      for (int pos = 0; pos < Count(); ++pos) {
        const qint64 id = GetKey(pos);
        QStringList cells;
        for (int col = 1; col <= ColCount(); ++col) {
          // The TAB goes first, because one left in a text would split the cell on reading. A text
          // that held a TAB therefore counts as one with a space below and is quoted: a TAB b is
          // written as a b in quotes, and reads back with the space.
          QString cell = Get(col, id, -1);
          cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
          cell = EscapeLineBreaks(cell);
          if (!QuoteChar.isEmpty() && cell.contains(QLatin1Char(' ')))
            cell = QuoteChar + cell + QuoteChar;
          cells.append(cell);
        }
        List.Add(cells.join(QLatin1Char('\t')));
      }
      return true;);
}

void TMemTable::SaveToFile(const QString &FName) {
  TStringList list;
  SaveToList(list);
  list.SaveToFile(FName);
}

// Cuts the first cell off Rest at the first character found in SpaceChar. Two separators in a row
// give an empty cell, but one at the very end leaves Rest empty, so callers that loop until Rest
// is empty don't see a last empty cell.
QString TMemTable::NextCell(QString &Rest) const {
  qsizetype at = -1;
  for (qsizetype i = 0; i < Rest.size() && at < 0; ++i)
    if (SpaceChar.contains(Rest[i]))
      at = i;
  QString cell = at < 0 ? Rest : Rest.left(at);
  Rest = at < 0 ? QString() : Rest.mid(at + 1);
  if (TrimValues)
    cell = TrimControls(cell);
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  // Trimming comes before it so that blanks outside the quotes don't hide them, and is repeated
  // for what stood inside.
  if (!QuoteChar.isEmpty() && cell.size() > 1 && cell.startsWith(QuoteChar[0]) && cell.endsWith(QuoteChar[0])) {
    cell = cell.mid(1, cell.size() - 2);
    if (TrimValues)
      cell = TrimControls(cell);
  }
  return cell;
}

// The line at Start is the header and the lines after it are rows, appended below those already
// present. Cnt counts the header too; 0 means up to the end of List, and a larger count is cut to
// what is there. SpaceChar is left as a TAB.
void TMemTable::LoadFromList(const TStringList &List, int Start, int Cnt) {
  RV_GUARD(
      const int r0 = Count();
      SpaceChar = QStringLiteral("\t");
      if (Cnt == 0) Cnt = List.Count() - Start;
      Cnt = std::min(Cnt, List.Count() - Start);
      if (Cnt <= 0 || Start < 0) return;

      std::vector<int> columns; // column of each cell position
      QString rest = List[Start];
      do {
        QString cell = NextCell(rest);
        // Separators are turned back only after the cell has been cut out; done on the whole line,
        // a restored TAB would end the cell early.
        cell.replace(ItemSep, QLatin1Char('\n'));
        cell.replace(GroupSep, QLatin1Char('\t'));
        columns.push_back(std::abs(AddCol(cell)));
      } while (!rest.isEmpty());

      for (int k = 1; k < Cnt; ++k) {
        rest = List[Start + k];
        // Runs until both the line and the known columns are used up: a short line gets empty
        // cells for the remaining columns, a long one adds columns as it goes.
        for (size_t j = 0;; ++j) {
          const bool more = !rest.isEmpty();
          if (!more && j >= columns.size())
            break;
          QString cell = more ? NextCell(rest) : QString();
          if (j >= columns.size())
            columns.push_back(std::abs(AddCol(QString())));
          const int col = columns[j];
          // Brings a column that lags behind up to this row, so that the cell lands beside its
          // neighbours. With r0 = 2 and k = 3, a column just added first gets 4 empty texts, and
          // the cell then goes to position 4.
          while (RowCnt(col) < r0 + k - 1)
            AddStr(col, QString());
          cell.replace(ItemSep, QLatin1Char('\n'));
          AddStr(col, cell);
        }
      });
}

// Failures of the standard exception kind come back as false. The table is closed before the file
// is read, so a file that can't be loaded doesn't leave the table as it was. SpaceChar is put back
// because LoadFromList changes it.
bool TMemTable::LoadTable(const QString &FName) {
  const QString saved = SpaceChar;
  bool ok = true;
  try {
    Close();
    SpaceChar = QStringLiteral("\t");
    TStringList lines;
    lines.LoadFromFile(FName);
    LoadFromList(lines, 0, 0);
  } catch (const std::exception &) {
    ok = false;
  }
  SpaceChar = saved;
  return ok;
}

// Texts travel through SaveToList and LoadFromList, so the copy gets what that format carries: a
// TAB inside a cell arrives as a space, and column types are not passed on.
std::unique_ptr<TMemTable> TMemTable::Clone() {
  return RV_GUARD(
      auto copy = std::make_unique<TMemTable>(FParent, false);
      TStringList text;
      SaveToList(text);
      copy->LoadFromList(text, 0, 0);
      // The copy takes over the ids and masks, position by position.
      RV_ASSERT(copy->Count() == Count(), QStringLiteral("Копия таблицы не совпадает с оригиналом"));
      copy->RemAll(SelectedMask);
      copy->TIntList::Clear();
      for (int pos = 0; pos < Count(); ++pos) {
        const qint64 id = GetKey(pos);
        // The base list is addressed by name, so that only ids are replaced under the texts
        // already loaded. Just the low 8 bits of the old tag are carried over: 0x1203 gives mask
        // 0x03.
        copy->TIntList::Add(id, 0);
        copy->SetMask(id, quint8(GetTag(pos) & 0xFF));
      }
      return copy;);
}

// Takes over column definitions without rows. The type is appended after a CR, as part of the
// definition given to AddCol.
void TMemTable::CopyStruct(TMemTable &Sem) {
  RV_GUARD(
      for (int col = 1; col <= Sem.ColCnt(false); ++col)
        AddCol(Sem.FColumns[size_t(col - 1)]->Line + QStringLiteral("\rType=") + Sem.GetType(col)););
}

// Columns are matched by name, not by number, so the two tables may order them differently; those
// with no counterpart here are skipped.
void TMemTable::CopySemantic(TMemTable &Table, qint64 SrcID, qint64 SelfID) {
  RV_GUARD(
      for (int i = 1; i <= Table.ColCnt(false); ++i) {
        const QString name = Table.ColName(i);
        const int col = ColID(name);
        if (col == 0)
          continue;
        const TGetVirtData &getter = Table.FColumns[size_t(i - 1)]->Attr.GetCallback;
        const QString text = getter ? getter(&Table, name, SrcID, -1) : Table.Get(i, SrcID, -1);
        Put(col, SelfID, text, 0);
      });
}

void TMemTable::CopyRow(qint64 Src, qint64 Dst) {
  RV_GUARD(for (int col = 1; col <= ColCount(); ++col) Put(col, Dst, Get(col, Src, -1), 0););
}

// Rows are matched by position, not by id, and the target column is emptied first, even when the
// source has no rows.
void TMemTable::CopyColumn(int SrcColumn, TMemTable &DestTable, int DestColumn) {
  RV_GUARD(
      if (SrcColumn < 0 || SrcColumn > ColCount()) RV_ASSERT_FAIL(QStringLiteral("Номер столбца не найден"));
      DestTable.Clear(DestColumn);
      const int n = RowCnt(SrcColumn);
      for (int pos = 0; pos < n; ++pos) DestTable.AddStr(DestColumn, Get(SrcColumn, GetKey(pos), -1)););
}

bool TMemTable::AddData_(int Col, const TStringList &List) {
  return RV_GUARD(
      Column(Col, "AddData");
      for (int i = 0; i < List.Count(); ++i) AddStr(Col, List[i]);
      return true;);
}

// Sets a column beside the lines already in List, row by row. With List holding "a", Comm "#" and
// texts x and y, the result is a TAB #x, then y: a line that has to be added gets no Comm. Ids,
// when given, receives the row id at the same position.
void TMemTable::ColExp(TStringList &List, int Sect, const QString &Comm, std::vector<qint64> *Ids) {
  RV_GUARD(
      const int n = RowCnt(Sect);
      for (int pos = 0; pos < n; ++pos) {
        const qint64 id = GetKey(pos);
        const QString text = Get(Sect, id, -1);
        if (List.Count() <= pos) {
          List.Add(text);
        } else {
          const QString line = List[pos];
          List.Put(pos, line.isEmpty() ? Comm + text : line + QLatin1Char('\t') + Comm + text);
        }
        if (Ids) {
          if (Ids->size() <= size_t(pos))
            Ids->resize(size_t(pos) + 1, 0);
          (*Ids)[size_t(pos)] = id;
        }
      });
}

// An unknown ID fails before ResList is touched. Only CR LF pairs become ItemSep; a single CR or
// LF stays in the text.
void TMemTable::ExportRow(qint64 ID, TStringList &ResList) {
  RV_GUARD(
      const int pos = RowPosOrFail(ID);
      for (const auto &c : FColumns) {
        QString text = CellOrEmpty(*c, pos);
        text.replace(QLatin1String("\r\n"), QString(ItemSep));
        ResList.Add(LineName(c->Line) + QLatin1Char('=') + text);
      });
}

// Start counts from 0, while Get counts columns from 1. Cnt is the number of columns after the
// first one: Start 1 and Cnt 2 give columns 2, 3 and 4. A negative Cnt runs to the last column.
QString TMemTable::GetRow(qint64 ID, int Start, int Cnt, bool InQuote) {
  return RV_GUARD(
      const int last = Cnt < 0 ? ColCount() - 1 : std::min(Start + Cnt, ColCount() - 1);
      QStringList texts;
      for (int i = std::max(Start, 0); i <= last; ++i) {
        QString text = Get(i + 1, ID, -1);
        if (InQuote) {
          const QChar quote = QLatin1Char('"');
          if (text.isEmpty())
            text = QStringLiteral("\"\"");
          else if (text.contains(QLatin1Char(' ')) &&
                   !(text.size() > 1 && text.startsWith(quote) && text.endsWith(quote)))
            text = quote + text + quote;
        }
        texts.append(text);
      }
      return texts.join(QLatin1Char('\t')););
}

QString TMemTable::GetLeftWord(QString &Str) {
  qsizetype at = 0;
  const QString word = TextLines::NextWord(Str, at, SpaceChar).toString();
  Str = Str.mid(at);
  return word;
}

void TMemTable::TrimColValues(int Col) {
  RV_GUARD(
      TColumn &c = Column(Col, "Find");
      if (!c.Values) return;
      int empty = 0;
      for (int pos = 0; pos < c.Values->Count(); ++pos) {
        const QStringView text = c.Values->View(pos);
        const QString trimmed = TrimControls(text);
        // Trimming can only shorten a text, so an equal size means nothing changed and the write
        // is skipped. The view isn't used after Set, which may move the stored text.
        if (trimmed.size() != text.size())
          c.Values->Set(pos, trimmed);
        empty += int(trimmed.isEmpty());
      }
      c.Attr.EmptyCnt = empty;);
}

// ---------------------------------------------------------------- dBASE III

namespace {

// A column as written: its descriptor, and whether its texts are stored.
struct TDbfColumn {
  TDBFField Field;
  bool Stored = true;
  bool Real = false;
};

// A real number's text longer than its field, rounded to the most digits
// that fit: cut at the width it would lose its exponent or its last whole
// digits and read back as another number. Anything else is left to be cut.
QByteArray NumberToFit(const QByteArray &Text, int Width) {
  bool ok = false;
  const double v = Text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v))
    return Text;
  // With width 20, -1.23456789012345678e-100 takes 22 characters at 15 digits and 21 at 14, so 13
  // digits are kept.
  for (int digits = 15; digits > 0; --digits)
    if (const QByteArray s = QByteArray::number(v, 'g', digits); s.size() <= Width)
      return s;
  return Text;
}

void WriteAll(QIODevice &Stream, const char *Data, qint64 Len) {
  if (Stream.write(Data, Len) != Len)
    throw ERvError(QStringLiteral("Ошибка записи: %1").arg(Stream.errorString()));
}

// Seeks to the start, so the stream must be seekable; a sequential device fails here.
void WriteHeader(QIODevice &Stream, const QDate &Date, quint32 Records, int Fields, int RecordLength) {
  if (!Stream.seek(0))
    throw ERvError(QStringLiteral("Ошибка записи: %1").arg(Stream.errorString()));
  const QByteArray h = Dbf::HeaderBytes(Date, Records, Fields, RecordLength);
  WriteAll(Stream, h.constData(), h.size());
}

} // namespace

void TMemTable::SaveToDBF(QIODevice &Stream) {
  RV_GUARD(
      SaveDbfHeaderAndRecords(Stream, nullptr););
}

void TMemTable::SaveToDBF(QIODevice &Stream, const std::vector<int> &Rows) {
  RV_GUARD(
      SaveDbfHeaderAndRecords(Stream, &Rows););
}

// Rows lists row positions in the order to write; null means the whole table. Only the first
// letter of a type counts, so DATE becomes D and TIME becomes text.
void TMemTable::SaveDbfHeaderAndRecords(QIODevice &Stream, const std::vector<int> *Rows) {
  const QDate today = QDate::currentDate();
  const quint32 rows = quint32(Rows ? Rows->size() : size_t(Count()));
  std::vector<TDbfColumn> fields;
  for (int col = 1; col <= ColCount(); ++col) {
    const QString type = GetType(col);
    const QChar letter = type.isEmpty() ? QLatin1Char('-') : type[0].toUpper();
    const int longest = MaxLength(col);
    char t = 'C';
    int width = std::min(longest, 254);
    int decimal = 0;
    switch (CharToAnsi(letter)) {
    case 'N': t = 'N'; width = std::min(longest, 18); decimal = MaxDec(col) & 0xFF; break;
    case 'F': t = 'F'; width = 20; decimal = 5; break;
    case 'D': t = 'D'; width = 8; break;
    case 'L': t = 'L'; width = 1; decimal = 1; break;
    default: break; // 'C' and every other letter: text
    }
    // One entry per column in column order: the record loop relies on fields[i] and FColumns[i]
    // being the same column.
    fields.push_back({Dbf::MakeField(StringToAnsi(ColName(col).toUpper()), t, width, decimal), !IsVirtGet(col),
                      t == 'F'});
  }
  // The placeholder is marked as not stored, so the record loop never looks for a column behind
  // it.
  if (fields.empty())
    fields.push_back({Dbf::MakeField("_DUMMY", 'C', 1, 0), false});
  // The first byte of a dBASE record is its deletion flag; a space means the record is live.
  int recordLength = 1;
  for (const TDbfColumn &f : fields)
    recordLength += f.Field.Width;
  // The header holds both lengths in 16 bits: a longer one would be written
  // wrapped, and no reader could find the records.
  const int headerLength = 32 * (int(fields.size()) + 1) + 1;
  // Checked before the first write, so a refused table leaves the stream untouched. 2046 columns
  // need a header of 32 * 2047 + 1 = 65505 bytes; 2047 would need 65537.
  if (recordLength > 0xFFFF || headerLength > 0xFFFF)
    throw ERvError(QStringLiteral("Таблица не помещается в файл dBASE: %1 столбцов, запись длиной %2 байт "
                                  "(допустимо не более 2046 столбцов и 65535 байт)")
                       .arg(fields.size())
                       .arg(recordLength));

  WriteHeader(Stream, today, rows, int(fields.size()), recordLength);
  for (const TDbfColumn &f : fields)
    WriteAll(Stream, reinterpret_cast<const char *>(&f.Field), sizeof f.Field);
  WriteAll(Stream, &Dbf::Terminator, 1);

  QByteArray record;
  for (int k = 0; k < int(rows); ++k) {
    const int pos = Rows ? (*Rows)[size_t(k)] : k;
    Progress().Percent(int(qint64(k) * 100 / rows));
    // Refilling for each row pads short texts and clears the previous row's bytes; calculated
    // columns stay blank.
    record.fill(' ', recordLength);
    int at = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
      const int width = fields[i].Field.Width;
      if (fields[i].Stored) {
        QByteArray bytes = StringToAnsi(CellOrEmpty(*FColumns[i], pos));
        if (fields[i].Real && bytes.size() > width)
          bytes = NumberToFit(bytes, width);
        std::memcpy(record.data() + at, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), width)));
      }
      at += width;
    }
    WriteAll(Stream, record.constData(), record.size());
  }
  WriteHeader(Stream, today, rows, int(fields.size()), recordLength);
}
