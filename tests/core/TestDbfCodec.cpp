// The dBASE reader: what the table's export writes reads back field by field,
// and no count of a header is believed beyond the bytes of the file.

#include "TableTestKit.h"

#include "core/DbfCodec.h"
#include "core/Errors.h"
#include "core/TextCodec.h"
#include "core/AttributeTable.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray Written(TMemTable &T) {
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  T.SaveToDBF(b);
  return bytes;
}

// The header of Bytes with its record count replaced.
QByteArray WithCount(QByteArray Bytes, quint32 Count) {
  qToLittleEndian<quint32>(Count, Bytes.data() + 4);
  return Bytes;
}

struct TRead {
  std::vector<QString> Names;
  std::vector<QStringList> Rows;
  bool Truncated = false;
};

TRead Read(QByteArray Bytes) {
  QBuffer b(&Bytes);
  b.open(QIODevice::ReadOnly);
  TDbfReader r(b, QStringLiteral("t.dbf"));
  TRead out;
  for (const TDBFField &f : r.Fields())
    out.Names.push_back(Dbf::FieldName(f));
  QByteArray rec;
  while (r.Next(rec)) {
    QStringList row;
    for (size_t i = 0; i < r.Fields().size(); ++i)
      row.append(AnsiToString(rec.constData() + r.FieldOffset(int(i)), r.Fields()[i].Width).trimmed());
    out.Rows.push_back(row);
  }
  out.Truncated = r.Truncated();
  return out;
}

class DbfCodec : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    AddColumns(Table, {"Имя", "Q\r\nType=F"});
    Table.AddStr(1, QStringLiteral("Насос"));
    Table.AddStr(2, QStringLiteral("1.5"));
    Table.AddStr(1, QStringLiteral("Клапан"));
    Table.AddStr(2, QStringLiteral("2"));
  }
  TMemTable Table;
};

} // namespace

TEST_F(DbfCodec, ReadsWhatTheTableWrites) {
  const TRead r = Read(Written(Table));
  EXPECT_EQ(r.Names, (std::vector<QString>{QStringLiteral("ИМЯ"), QStringLiteral("Q")}));
  ASSERT_EQ(r.Rows.size(), 2u);
  EXPECT_EQ(r.Rows[0], (QStringList{QStringLiteral("Насос"), QStringLiteral("1.5")}));
  EXPECT_EQ(r.Rows[1], (QStringList{QStringLiteral("Клапан"), QStringLiteral("2")}));
  EXPECT_FALSE(r.Truncated);
}

TEST_F(DbfCodec, RecordCountIsBoundedByTheFile) {
  const QByteArray bytes = Written(Table);
  // An end-of-file byte after the records is no record.
  EXPECT_EQ(Read(bytes + '\x1A').Rows.size(), 2u);
  // A count far beyond the file reads the whole records there are.
  const TRead huge = Read(WithCount(bytes, 0x7FFFFFFF));
  EXPECT_EQ(huge.Rows.size(), 2u);
  EXPECT_TRUE(huge.Truncated);
  const TRead cut = Read(bytes.left(bytes.size() - 3));
  EXPECT_EQ(cut.Rows.size(), 1u);
  EXPECT_TRUE(cut.Truncated);
}

TEST_F(DbfCodec, DamagedHeadersAreRefusedWithTheFileName) {
  const QByteArray bytes = Written(Table);
  QByteArray longHeader = bytes;
  qToLittleEndian<quint16>(0xFFFF, longHeader.data() + 8);
  QByteArray shortRecord = bytes;
  qToLittleEndian<quint16>(3, shortRecord.data() + 10);
  for (const QByteArray &bad : {bytes.left(20), longHeader, shortRecord}) {
    try {
      Read(bad);
      ADD_FAILURE() << "no failure";
    } catch (const ERvError &e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("t.dbf"))) << e.Message().toStdString();
    }
  }
}

// The code page of a file's texts: a ".cpg" name in the forms tools write,
// else the language-driver byte, else Windows-1251; what is not understood
// is said and read as Windows-1251. Bytes 0xC0 0xE4: "Ад" in Windows-1251.
TEST(DbfTextCodec, NamesAndLanguageDriversChooseTheCodePage) {
  const QByteArray cyrillic("\xC0\xE4", 2);
  const struct {
    const char *Cpg;
    quint8 Ldid;
    const char *Text; // the two bytes as read
    bool Problem;
  } cases[] = {
      {"", 0, "Ад", false},          {"", 0xC9, "Ад", false},       {"", 0x57, "Ад", false},
      {"", 0x26, "└ф", false},        {"", 0x03, "Àä", false},       {"CP1251", 0x03, "Ад", false},
      {" ANSI 1251\r\n", 0, "Ад", false}, {"1251", 0, "Ад", false}, {"Windows-1251", 0, "Ад", false},
      {"866", 0xC9, "└ф", false},     {"OEM 866", 0, "└ф", false},   {"IBM866", 0, "└ф", false},
      {"8859-5", 0, "Рф", false},     {"ISO 88595", 0, "Рф", false}, {"KOI8-R", 0, "юД", false},
      {"utf8", 0, "\xEF\xBF\xBD\xEF\xBF\xBD", false},                {"no such page", 0xC9, "Ад", true},
  };
  for (const auto &c : cases) {
    QString problem;
    TDbfTextCodec codec(QByteArray(c.Cpg), c.Ldid, &problem);
    EXPECT_EQ(codec.Decode(cyrillic.constData(), 2), QString::fromUtf8(c.Text)) << c.Cpg << ' ' << int(c.Ldid);
    EXPECT_EQ(!problem.isEmpty(), c.Problem) << c.Cpg << ' ' << problem.toStdString();
  }
  TDbfTextCodec utf8(QByteArrayLiteral("UTF-8"), 0);
  const QByteArray word = QStringLiteral("Насос").toUtf8();
  EXPECT_EQ(utf8.Decode(word.constData(), word.size()), QStringLiteral("Насос"));
}

// The table's files say that they are Windows-1251.
TEST_F(DbfCodec, WrittenFilesNameTheirCodePage) {
  const QByteArray bytes = Written(Table);
  EXPECT_EQ(quint8(bytes[Dbf::LanguageDriverOffset]), Dbf::LanguageDriver1251);
}
