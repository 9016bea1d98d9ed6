/*
 * Covers how a TMemTable leaves and enters the program as text and as dBASE files, and how tables,
 * columns and rows are copied. The text tests save a table, load the result and compare lines or
 * bytes, since breaks, tabs and "=" inside a value would otherwise be mistaken for separators. The
 * dBASE tests build the expected file by hand from Header and Descriptor and compare it byte by
 * byte, then read files back with a separate tool or with TDbfReader. Calculated columns need a
 * getter registered under a name shared by all tables, so each test that registers one also takes
 * it out again.
 */
#include "TableTestKit.h"
#include "TestData.h"

#include "core/DbfCodec.h"
#include "core/Errors.h"
#include "core/StringList.h"
#include "core/TextCodec.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// Replaces a line break inside a cell or column definition, since a real break ends the row.
const QChar Esc1A = QChar(0x1A);

QStringList Lines(const TStringList &L) {
  QStringList r;
  for (int i = 0; i < L.Count(); ++i)
    r.append(L[i]);
  return r;
}

TStringList ListOf(const QStringList &Lines) {
  TStringList l;
  for (const QString &s : Lines)
    l.Add(s);
  return l;
}

// ASSERT_TRUE returns only from this helper: the test fails, but its caller goes on running.
void WriteFile(const QString &Path, const QByteArray &Bytes) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

// ---------------------------------------------------------------- table text

class TableText : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    // The second column has an empty caption and takes its name instead, which is why the header
    // below reads D=D.
    AddColumns(Table, {"Name=Имя", "D="});
    Table.AddStr(1, QStringLiteral("A\r\nB"));
    Table.AddStr(2, QStringLiteral("x\ty"));
  }
  // The break inside the first cell becomes U+001A, and the tab in the second becomes a blank
  // because tabs separate the cells.
  const QStringList Expected{QStringLiteral("Name=Имя\tD=D"), QStringLiteral("A") + Esc1A + QStringLiteral("B\tx y")};
  TMemTable Table;
};

TEST_F(TableText, WritesHeaderAndEscapedRowsAndReadsThemBack) {
  TStringList text;
  EXPECT_TRUE(Table.SaveToList(text));
  EXPECT_EQ(Lines(text), Expected);

  TMemTable copy;
  copy.LoadFromList(text, 0, 0);
  EXPECT_EQ(copy.ColList(), QStringLiteral("Name=Имя\r\nD=D\r\n"));
  ASSERT_EQ(copy.Count(), 1);
  // The round trip is not exact: the break comes back as a bare line feed, and the tab stays a
  // blank.
  EXPECT_EQ(copy.Get(1, copy.GetKey(0), -1), QStringLiteral("A\nB"));
  EXPECT_EQ(copy.Get(2, copy.GetKey(0), -1), QStringLiteral("x y"));
  EXPECT_EQ(copy.SpaceChar, QStringLiteral("\t"));

  // Quoted cells when a quote character is set; an "=" in a caption becomes a blank.
  Table.QuoteChar = QStringLiteral("'");
  Table.SetColCapt(2, QStringLiteral("a=b"));
  TStringList quoted;
  // Only the cell with a blank in it is quoted. The "=" in the caption gives way because it
  // divides name from caption in the header.
  Table.SaveToList(quoted);
  EXPECT_EQ(Lines(quoted), QStringList({QStringLiteral("Name=Имя\tD=a b"),
                                        QStringLiteral("A") + Esc1A + QStringLiteral("B\t'x y'")}));
}

TEST_F(TableText, FilesAreWindows1251AndReadByTheirByteOrderMark) {
  const QString path = TestOutDir() + QStringLiteral("/table-text.txt");
  Table.SaveToFile(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The last row is also followed by a line end.
  EXPECT_EQ(f.readAll(), StringToAnsi(Expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));

  const QString body = QStringLiteral("Вид=Тип\tN\r\nнасос\t1\r\nклапан\t2\r\n");
  // One table in three encodings. The first has no mark and must be read as Windows-1251; the
  // other two are told apart by their leading bytes. UTF-16 takes two bytes per unit, hence the
  // doubled size.
  const std::pair<const char *, QByteArray> files[] = {
      {"ansi", StringToAnsi(body)},
      {"utf8", QByteArray("\xEF\xBB\xBF") + body.toUtf8()},
      {"utf16", QByteArray("\xFF\xFE") +
                    QByteArray(reinterpret_cast<const char *>(body.utf16()), body.size() * 2)},
  };
  for (const auto &[name, bytes] : files) {
    const QString file = TestOutDir() + QStringLiteral("/table-text-%1.txt").arg(QLatin1String(name));
    WriteFile(file, bytes);
    TMemTable t;
    // The file is split at tabs even though the table has another separator set, and that one must
    // be back afterwards.
    t.SpaceChar = QStringLiteral(" ");
    ASSERT_TRUE(t.LoadTable(file)) << name;
    EXPECT_EQ(t.ColList(), QStringLiteral("Вид=Тип\r\nN=N\r\n")) << name;
    ASSERT_EQ(t.Count(), 2) << name;
    EXPECT_EQ(t.Get(1, t.GetKey(1), -1), QStringLiteral("клапан")) << name;
    EXPECT_EQ(t.SpaceChar, QStringLiteral(" ")) << name; // given back
  }

  // A load that fails still empties the table: its old columns and rows are gone.
  EXPECT_FALSE(Table.LoadTable(TestOutDir() + QStringLiteral("/no-such-table.txt")));
  EXPECT_EQ(Table.ColCnt(false), 0);
  EXPECT_EQ(Table.Count(), 0);
}

// Found by fuzzing the table loader: a first column named "яю..." (the bytes
// FF FE) loaded as one garbage UTF-16 column with no rows, and a TAB in a
// caption (read from U+0008) was written raw and split the header. A file we
// write reads back as written.
TEST_F(TableTest, HeadersThatLookLikeAByteOrderMarkOrHoldATabRoundTrip) {
  // In Windows-1251 the second header starts with the bytes FE FF and the third with EF BB BF,
  // which are byte order marks too. In the last one U+0008 stands for a tab within the caption.
  const QString cases[] = {QStringLiteral("яюВид=Тип"), QStringLiteral("юяВид=Тип"), QStringLiteral("п»їВид=Тип"),
                           QStringLiteral("Вид=Т") + QChar(0x08) + QStringLiteral("ип")};
  for (const QString &header : cases) {
    SCOPED_TRACE(header.toStdString());
    const QByteArray bytes = StringToAnsi(header + QStringLiteral("\tN=N\r\nнасос\t1\r\nклапан\t2\r\n"));
    const QString path = WriteTestFile(QStringLiteral("bom-like.txt"), bytes);
    TMemTable t;
    ASSERT_TRUE(t.LoadTable(path));
    EXPECT_EQ(t.ColCnt(false), 2);
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.Get(1, t.GetKey(1), -1), QStringLiteral("клапан"));
    t.SaveToFile(path);
    // Equal bytes show that the caption's tab went back to U+0008 and that no letter of the header
    // was taken for a mark.
    EXPECT_EQ(FileBytes(path), bytes);
  }
}

TEST_F(TableTest, ReadingMatchesColumnsAndMakesMissingOnes) {
  TMemTable t;
  AddColumns(t, {"B=Бэ"});
  t.AddStr(1, QStringLiteral("old"));
  // A header cell may carry a whole column definition, with U+001A between its properties and
  // U+0008 for a tab in a value.
  const QString definition = QStringLiteral("Q=Расход") + Esc1A + QStringLiteral("Type=F") + Esc1A +
                             QStringLiteral("IfEmpty=a") + QChar(0x08) + QStringLiteral("b");
  // The numbers are the index of the header line and of the last line to read, so "skipped" at 0
  // and "not read" at 5 stay out. The calls with 0, 0 read to the end.
  t.LoadFromList(ListOf({QStringLiteral("skipped"), QStringLiteral("A\tb\t") + definition + QStringLiteral("\t"),
                         QStringLiteral(" a1 \tb1\t1.5\textra"), QStringLiteral("a2"), QString(),
                         QStringLiteral("not read")}),
                 1, 4);
  // "b" is matched to the existing B without regard to letter case, and A and Q are added. The
  // trailing tab leaves an empty header cell, which becomes a column named 0 and takes the "extra"
  // value.
  EXPECT_EQ(t.ColList(), QStringLiteral("B=Бэ\r\nA=A\r\nQ=Расход\r\n0=0\r\n"));
  EXPECT_EQ(t.GetType(3), QStringLiteral("F"));
  EXPECT_EQ(t.GetIfEmpty(3), QStringLiteral("a\tb"));
  // One old row and three read ones: the empty line makes a row as well.
  ASSERT_EQ(t.Count(), 4);
  const qint64 r1 = t.GetKey(1), r2 = t.GetKey(2), r3 = t.GetKey(3);
  EXPECT_EQ(t.Get(2, r1, -1), QStringLiteral("a1")); // trimmed
  EXPECT_EQ(t.Get(1, r1, -1), QStringLiteral("b1"));
  EXPECT_EQ(t.Get(4, r1, -1), QStringLiteral("extra"));
  EXPECT_EQ(t.Get(4, t.GetKey(0), -1), QString());
  EXPECT_EQ(t.Get(2, r2, -1), QStringLiteral("a2"));
  EXPECT_EQ(t.Get(1, r2, -1), QString());
  // Nothing is stored in this cell, so the column's IfEmpty text is shown.
  EXPECT_EQ(t.Get(3, r3, -1), QStringLiteral("a\tb"));

  // A value the column refuses stops the reading there; what was read stays.
  EXPECT_EQ(FailureOf([&] { t.LoadFromList(ListOf({QStringLiteral("Q"), QStringLiteral("2"), QStringLiteral("zz")}), 0, 0); }),
            QStringLiteral("Попытка присвоить \"zz\" вещественному столбцу \"Расход\""));
  // Four rows from before, one for "2" and one already begun for the refused "zz".
  EXPECT_EQ(t.Count(), 6);
}

TEST_F(TableTest, CloneCopiesIdsMasksAndShownTexts) {
  TMemTable::Getters().Register(QStringLiteral("CloneGetter"),
                                [](TMemTable *, const QString &, qint64 ID, int) { return QString::number(ID * 2); });
  TMemTable t(nullptr, true);
  AddColumns(t, {"A\r\nType=N", "B\r\nIfEmpty=пусто", "C\r\nMethod=CloneGetter"});
  t.Add(17);
  t.Add(40);
  t.Put(1, 40, QStringLiteral("5"), 0);
  t.Put(2, 17, QStringLiteral("p\r\nq"), 0);
  t.SetMask(40, TTag::kMaskSelected);

  std::unique_ptr<TMemTable> c = t.Clone();
  ASSERT_EQ(c->Count(), 2);
  EXPECT_EQ(c->GetKey(0), 17);
  EXPECT_EQ(c->GetKey(1), 40);
  EXPECT_EQ(c->SelCount(), 1);
  EXPECT_FALSE(c->CanUndo());
  // The clone holds what the source shows, stored as plain text, so the number column turns into
  // type C.
  EXPECT_EQ(c->Get(1, 40, -1), t.Get(1, 40, -1));
  EXPECT_EQ(c->GetType(1), QStringLiteral("C"));
  EXPECT_EQ(c->Get(2, 40, -1), QStringLiteral("пусто")); // stored now
  // The text shown for an empty cell is now an ordinary value, and the clone's column needs no
  // default.
  EXPECT_EQ(c->GetIfEmpty(2), QString());
  EXPECT_EQ(c->Get(2, 17, -1), QStringLiteral("p\nq"));
  // The getter's answer, 40 * 2 = 80, is stored as well, so the clone does not need the getter any
  // more.
  EXPECT_FALSE(c->IsVirtGet(3));
  EXPECT_EQ(c->Get(3, 40, -1), QStringLiteral("80"));
  TMemTable::Getters().Unregister(QStringLiteral("CloneGetter"));

  TMemTable bare;
  bare.Add(3);
  bare.Add(9);
  std::unique_ptr<TMemTable> b = bare.Clone();
  // A source without columns still gives a clone with one column named 0, and the row ids are
  // kept.
  EXPECT_EQ(b->ColList(), QStringLiteral("0=0\r\n"));
  EXPECT_EQ(b->Count(), 2);
  EXPECT_EQ(b->GetKey(1), 9);
}

TEST_F(TableTest, CopiesBetweenTablesAndRows) {
  TMemTable a, b;
  AddColumns(a, {"A=Альфа\r\nType=N", "B"});
  AddColumns(b, {"B"});
  // Only columns that b lacks are added, with caption and type. B stays first there, so the same
  // column has different numbers in the two tables.
  b.CopyStruct(a);
  EXPECT_EQ(b.ColList(), QStringLiteral("B=B\r\nA=Альфа\r\n"));
  EXPECT_EQ(b.GetType(2), QStringLiteral("N"));

  a.AddStr(1, QStringLiteral("1"));
  a.AddStr(2, QStringLiteral("one"));
  a.AddStr(1, QStringLiteral("2"));
  const qint64 src = a.GetKey(0), dst = a.GetKey(1);
  a.CopyRow(src, dst);
  EXPECT_EQ(a.Get(2, dst, -1), QStringLiteral("one"));
  const qint64 mine = b.Add(b.NextID());
  // Values are matched by column name, not number: B goes from column 2 to 1 and A from 1 to 2.
  b.CopySemantic(a, src, mine);
  EXPECT_EQ(b.Get(1, mine, -1), QStringLiteral("one"));
  EXPECT_EQ(b.Get(2, mine, -1), QStringLiteral("1"));

  TMemTable target;
  AddColumns(target, {"X"});
  target.AddStr(1, QStringLiteral("gone"));
  // The target's old value is replaced, and a second row is made to hold both values.
  a.CopyColumn(2, target, 1);
  EXPECT_EQ(target.RowCnt(1), 2); // as many as the source column holds
  EXPECT_EQ(target.Get(1, target.GetKey(0), -1), QStringLiteral("one"));
  EXPECT_EQ(FailureOf([&] { a.CopyColumn(3, target, 1); }), QStringLiteral("Номер столбца не найден"));

  TStringList rows;
  std::vector<qint64> ids;
  a.ColExp(rows, 1, QString(), &ids);
  // The second call extends the lines of the first: a tab, the given prefix and the value are
  // added to each row. The id list is passed twice and still holds each row once.
  a.ColExp(rows, 2, QStringLiteral("="), &ids);
  EXPECT_EQ(Lines(rows), QStringList({QStringLiteral("1\t=one"), QStringLiteral("1\t=one")}));
  EXPECT_EQ(ids, (std::vector<qint64>{src, dst}));

  a.Put(2, src, QStringLiteral("x y\r\nz"), 0);
  TStringList exported;
  a.ExportRow(src, exported);
  EXPECT_EQ(Lines(exported), QStringList({QStringLiteral("A=1"), QStringLiteral("B=x y") + Esc1A + QStringLiteral("z")}));
  EXPECT_EQ(FailureOf([&] { a.ExportRow(999, exported); }), QStringLiteral("Указанный идентификатор не найден"));
  // The column range counts from 0, unlike Get, so 0 to 1 means columns A and B. Breaks inside a
  // cell are kept as they are.
  EXPECT_EQ(a.GetRow(src, 0, 1, false), QStringLiteral("1\tx y\r\nz"));
  a.Put(2, src, QStringLiteral("x y"), 0);
  a.Put(1, dst, QString(), 0);
  // An end of -1 means up to the last column. With quoting on, a text with a blank and an empty
  // text get quotes, while "one" below does not.
  EXPECT_EQ(a.GetRow(src, 1, -1, true), QStringLiteral("\"x y\""));
  // An end beyond the last column is cut to what exists.
  EXPECT_EQ(a.GetRow(dst, 0, 5, true), QStringLiteral("\"\"\tone"));

  a.Put(2, src, QStringLiteral("  padded\t"), 0);
  a.TrimColValues(2);
  EXPECT_EQ(a.Get(2, src, -1), QStringLiteral("padded"));
  TStringList more = ListOf({QStringLiteral("m1"), QStringLiteral("m2")});
  // The new values go after the existing ones: 2 + 2 = 4.
  EXPECT_TRUE(target.AddData_(1, more));
  EXPECT_EQ(target.RowCnt(1), 4);
}

TEST_F(TableTest, LeftWordKeepsQuotedRuns) {
  TMemTable t;
  QString s = QStringLiteral(" \"a b\" c");
  // The word is cut off the front of s. Quotes hold "a b" together and are dropped, and the blank
  // after them stays in s.
  EXPECT_EQ(t.GetLeftWord(s), QStringLiteral("a b"));
  EXPECT_EQ(s, QStringLiteral(" c"));
  EXPECT_EQ(t.GetLeftWord(s), QStringLiteral("c"));
  EXPECT_EQ(s, QString());
  EXPECT_EQ(t.GetLeftWord(s), QString());
  s = QStringLiteral("\t\"open run\tto the end");
  // Without a closing quote the rest of the text is one word, with its opening quote and inner tab
  // kept.
  EXPECT_EQ(t.GetLeftWord(s), QStringLiteral("\"open run\tto the end"));
  s = QStringLiteral("\"\" x");
  // An empty quoted run gives the same answer as an exhausted text, so an empty word alone does
  // not tell a caller that the end is reached.
  EXPECT_EQ(t.GetLeftWord(s), QString());
}

// ---------------------------------------------------------------- dBASE

// A little-endian field descriptor as the format lays it out.
QByteArray Descriptor(const char *Name, char Type, int Width, int Decimal) {
  // The name takes bytes 0 to 10 and is padded with zeros. Copying at most 11 bytes keeps it off
  // the type byte at 11.
  QByteArray d(32, '\0');
  std::memcpy(d.data(), Name, std::min<size_t>(strlen(Name), 11));
  d[11] = Type;
  d[16] = char(Width);
  d[17] = char(Decimal);
  return d;
}

QByteArray Header(quint32 Records, int Fields, int RecordLength) {
  QByteArray h(32, '\0');
  h[0] = 3;
  qToLittleEndian<quint32>(Records, h.data() + 4);
  // Header length: one fixed block of 32 bytes, 32 per field and one closing byte. Eight fields
  // give 32 * 9 + 1 = 289.
  qToLittleEndian<quint16>(quint16(32 * (Fields + 1) + 1), h.data() + 8);
  qToLittleEndian<quint16>(quint16(RecordLength), h.data() + 10);
  h[29] = char(0xC9); // the language driver of Windows-1251, so that other tools read the texts
  return h;
}

// The file with its date bytes checked against today and then masked.
QByteArray WithoutDate(QByteArray Dbf) {
  const QDate today = QDate::currentDate();
  EXPECT_EQ(quint8(Dbf[1]), quint8(today.year() - 1900));
  EXPECT_EQ(int(Dbf[2]), today.month());
  EXPECT_EQ(int(Dbf[3]), today.day());
  Dbf[1] = Dbf[2] = Dbf[3] = 0;
  return Dbf;
}

QByteArray Dbf(TMemTable &T) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  T.SaveToDBF(buffer);
  return bytes;
}

class DbfExport : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    // The answer is a run of ID + 7 letters, so its length differs from row to row and the field
    // width has to be found from the answers.
    TMemTable::Getters().Register(QStringLiteral("DbfGetter"),
                                  [](TMemTable *, const QString &, qint64 ID, int) { return QString(int(ID) + 7, QLatin1Char('g')); });
    AddColumns(Table, {"Name=Имя", "q\r\nType=float", "N\r\nType=N\r\nMaxDec=2", "Empty", "Day\r\nType=DATE",
                       "Calc\r\nMethod=DbfGetter", "Ok\r\nType=L", "LongNameColumn\r\nType=TIME"});
    // The sixth value belongs to the calculated column and is skipped when the rows are stored.
    const char *rows[][8] = {{"Насос", "1.5", "125", "", "20240101", "", "T", "3600"},
                             {"Клапан1", "", "3", "", "", "", "F", ""}};
    for (const auto &row : rows)
      for (int col = 0; col < 8; ++col)
        if (col != 5)
          Table.AddStr(col + 1, QString::fromUtf8(row[col]));
  }
  void TearDown() override {
    TMemTable::Getters().Unregister(QStringLiteral("DbfGetter"));
    TableTest::TearDown();
  }
  TMemTable Table;
};

TEST_F(DbfExport, WritesTheHandBuiltFile) {
  // Widths: 7 (longest name), 20 (real), 3 (longest number), 0 (all empty),
  // 8 (date), 8 (longest getter answer), 1 (logical), 4 (TIME as text).
  QByteArray expected = Header(2, 8, 1 + 7 + 20 + 3 + 0 + 8 + 8 + 1 + 4);
  // Names are written in capitals. The decimals byte is 5 for a float column and follows MaxDec=2
  // for the number column, whatever the cells hold.
  expected += Descriptor("NAME", 'C', 7, 0);
  expected += Descriptor("Q", 'F', 20, 5);
  expected += Descriptor("N", 'N', 3, 2);
  expected += Descriptor("EMPTY", 'C', 0, 0);
  expected += Descriptor("DAY", 'D', 8, 0);
  expected += Descriptor("CALC", 'C', 8, 0);
  expected += Descriptor("OK", 'L', 1, 1);
  expected += Descriptor("LONGNAMECOL", 'C', 4, 0); // 11 bytes, no zero left
  expected += '\x0D';
  // Encoding comes before padding because widths count bytes. The last argument also cuts longer
  // texts, so each field has exactly its width.
  auto field = [](const QString &Text, int Width) { return StringToAnsi(Text).leftJustified(Width, ' ', true); };
  // Each record starts with one flag byte, the 1 in the record length. The all-empty column has
  // width 0 and adds nothing, and the calculated column is left blank in the record although its
  // answers set the width.
  expected += " " + field(QStringLiteral("Насос"), 7) + field(QStringLiteral("1.5"), 20) + field(QStringLiteral("125"), 3) +
              field(QStringLiteral("20240101"), 8) + field(QString(), 8) + "T" + field(QStringLiteral("3600"), 4);
  expected += " " + field(QStringLiteral("Клапан1"), 7) + field(QString(), 20) + field(QStringLiteral("3"), 3) +
              field(QString(), 8) + field(QString(), 8) + "F" + field(QString(), 4);
  const QByteArray written = Dbf(Table);
  EXPECT_EQ(WithoutDate(written), expected);

  const QString path = TestOutDir() + QStringLiteral("/table-export.dbf");
  WriteFile(path, written);
  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  // A machine without the tool fails here and does not skip the check.
  ASSERT_FALSE(ogrinfo.isEmpty()) << "ogrinfo (gdal-bin) is needed to read the file back";
  QProcess p;
  p.setProcessEnvironment([] {
    auto env = QProcessEnvironment::systemEnvironment();
    // Names the character set for the tool, so that Cyrillic values can be looked for in its UTF-8
    // output.
    env.insert(QStringLiteral("SHAPE_ENCODING"), QStringLiteral("CP1251"));
    return env;
  }());
  p.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-al"), path});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Feature Count: 2"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("NAME (String) = Клапан1"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Q (Real) = 1.5"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("N (Real) = 125"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("DAY (Date) = 2024/01/01"))) << out.toStdString();
}

TEST_F(TableTest, DbfCutsLongTextsAndGivesAnEmptyTableOneField) {
  TMemTable t;
  AddColumns(t, {"Text"});
  t.AddStr(1, QString(300, QLatin1Char('w')));
  const QByteArray written = Dbf(t);
  // Header, one descriptor, closing byte, flag byte and the text cut from 300 to 254 bytes make
  // 320.
  EXPECT_EQ(written.size(), 32 + 32 + 1 + 1 + 254);
  EXPECT_EQ(quint8(written[32 + 16]), 254);
  EXPECT_EQ(written.right(254), QByteArray(254, 'w'));

  TMemTable none;
  none.Add(1);
  // A table with a row but no columns gets one field of width 1, so the record is two blanks: the
  // flag and the empty field.
  QByteArray expected = Header(1, 1, 2) + Descriptor("_DUMMY", 'C', 1, 0) + "\x0D" + "  ";
  EXPECT_EQ(WithoutDate(Dbf(none)), expected);
}

TEST_F(TableTest, DbfNumbersLongerThanTheirFieldKeepTheirValue) {
  // A real field is 20 bytes wide: a longer text cut at the width would
  // lose its exponent or its last whole digits.
  for (const char *text : {"-2.77555756156289E-17", "1.23456789012345E-100", "123456789012345678901234"}) {
    TMemTable t;
    t.AddCol(QStringLiteral("V\r\nType=float"));
    t.AddStr(1, QLatin1String(text));
    // A short value in the same column shows that handling the long one does not disturb how
    // others are padded.
    t.AddStr(1, QStringLiteral("7"));
    QByteArray bytes = Dbf(t);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TDbfReader reader(buffer, QStringLiteral("numbers.dbf"));
    // Width and offset are taken from the file itself, so the test fixes the value that must
    // survive and not its spelling.
    const int width = reader.Fields()[0].Width;
    QByteArray record;
    ASSERT_TRUE(reader.Next(record)) << text;
    const double expected = QByteArray(text).toDouble();
    const double written = record.mid(reader.FieldOffset(0), width).trimmed().toDouble();
    // The ratio is compared, not the difference: next to -2.8E-17 a tolerance of 1e-9 would let
    // even a written zero pass.
    EXPECT_NEAR(written / expected, 1.0, 1e-9) << text << " written as " << record.mid(1).toStdString();
    ASSERT_TRUE(reader.Next(record));
    // The flag byte in front of the field is left out by starting at 1.
    EXPECT_EQ(record.mid(1), QByteArray("7").leftJustified(width, ' ')) << text;
  }
}

TEST_F(TableTest, DbfRefusesARecordLongerThanItsHeaderCanSay) {
  // The header holds the record length in 16 bits: 258 full text fields
  // fit, 259 do not.
  auto wide = [](int Columns) {
    auto t = std::make_unique<TMemTable>();
    for (int c = 1; c <= Columns; ++c) {
      t->AddCol(QStringLiteral("C%1").arg(c));
      t->AddStr(c, QString(254, QLatin1Char('x')));
    }
    return t;
  };
  const QByteArray bytes = Dbf(*wide(258));
  // 1 + 258 * 254 = 65533 still fits below 65536; one more column gives 65787, which must be
  // refused and not wrapped.
  EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 10), 1 + 258 * 254);
  EXPECT_THROW(Dbf(*wide(259)), ERvError);
}

} // namespace
