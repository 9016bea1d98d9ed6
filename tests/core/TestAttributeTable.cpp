/*
 * Checks the in-memory attribute table through its public calls: columns made from text
 * definitions, cells addressed by column number and row id, and calculated columns bound to
 * registered functions. A test builds its own table, makes rows with Add or AddStr, and compares
 * texts, counts, number ranges and failure messages. The bulk and quick writes are compared with a
 * second table filled through Put, which serves as the reference. Columns and the lines of a cell
 * count from 1, row positions from 0. The getter and putter registries are shared by all tables,
 * so the test that fills them also empties them.
 */
#include "TableTestKit.h"

#include "core/StringList.h"

#include <cmath>
#include <functional>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// ---------------------------------------------------------------- columns

TEST_F(TableTest, ColumnDefinitionsGiveNamesCaptionsAndSettings) {
  TMemTable t;
  // The definition mixes CR LF, a lone LF and a lone CR as line breaks, and keys count in any
  // letter case: type=FLOAT stands before TYPE=N, so FLOAT stays. Nothing reads Colour back; it
  // just must not make the call fail.
  EXPECT_EQ(t.AddCol(QStringLiteral("Len=Длина\r\ntype=FLOAT\nMaxDec=2\rTYPE=N\r\nWidth=-7\r\nIfEmpty=?\r\n"
                                    "Group=G\r\nPKTable=Model\bPipe\r\nPKField=ID\r\nMultyRow=true\r\nColour=red")),
            1);
  EXPECT_EQ(t.ColName(1), QStringLiteral("Len"));
  EXPECT_EQ(t.ColCapt(1), QStringLiteral("Длина"));
  EXPECT_EQ(t.GetType(1), QStringLiteral("FLOAT")); // the first of two keys counts
  EXPECT_EQ(t.MaxDec(1), 2);
  EXPECT_EQ(t.GetWidth(1), -7);
  EXPECT_EQ(t.GetIfEmpty(1), QStringLiteral("?"));
  EXPECT_EQ(t.GetGroup(1), QStringLiteral("G"));
  EXPECT_EQ(t.PKTableName(1), QStringLiteral("Model\bPipe"));
  EXPECT_EQ(t.PKTableField(1), QStringLiteral("ID"));
  EXPECT_TRUE(t.GetMultyRow(1));
  EXPECT_FALSE(t.IsVirtGet(1));

  EXPECT_EQ(t.AddCol(QStringLiteral("Node")), 2); // a bare name is its own caption
  EXPECT_EQ(t.ColCapt(2), QStringLiteral("Node"));
  EXPECT_EQ(t.GetType(2), QStringLiteral("C"));
  EXPECT_EQ(t.MaxDec(2), 0);
  EXPECT_EQ(t.AddCol(QStringLiteral("$Hidden=")), 3);
  EXPECT_EQ(t.ColCapt(3), QStringLiteral("$Hidden")); // an empty caption shows the name
  // The flag leaves out the column whose name starts with a dollar sign: of Len, Node and $Hidden,
  // two are counted.
  EXPECT_EQ(t.ColCnt(false), 3);
  EXPECT_EQ(t.ColCnt(true), 2);
  // The list gives captions as stored, so $Hidden has nothing after its equals sign although
  // ColCapt falls back to the name.
  EXPECT_EQ(t.ColList(), QStringLiteral("Len=Длина\r\nNode=Node\r\n$Hidden=\r\n"));

  // An existing name, in any letter case, answers minus its number.
  EXPECT_EQ(t.AddCol(QStringLiteral("NODE=Другой\r\nType=N")), -2);
  EXPECT_EQ(t.ColCapt(2), QStringLiteral("Node"));
  EXPECT_EQ(t.GetType(2), QStringLiteral("C"));

  // A bad number fails the call and leaves the column with what was read.
  EXPECT_EQ(FailureOf([&] { t.AddCol(QStringLiteral("Bad\r\nType=N\r\nMaxDec=x")); }),
            QStringLiteral("'x' не является целым числом"));
  // The column exists although the call failed: Type=N was read before MaxDec=x stopped the
  // reading. A caller that catches the failure must expect the extra column.
  EXPECT_EQ(t.ColCnt(false), 4);
  EXPECT_EQ(t.GetType(4), QStringLiteral("N"));
  EXPECT_FALSE(FailureOf([&] { t.AddCol(QStringLiteral("Bad2\r\nMultyRow=maybe")); }).isEmpty());
}

TEST_F(TableTest, EmptyDefinitionTakesTheFirstFreeNumber) {
  TMemTable t;
  // Definitions added in turn and the name each column gets; only the
  // plain decimal form of a name takes a number ("05" and "+4" do not).
  const std::pair<const char *, const char *> steps[] = {
      {"0", "0"}, {"2", "2"}, {"", "1"}, {"", "3"}, {"05", "05"}, {"+4", "+4"}, {"", "4"}, {"", "5"}};
  int col = 0;
  // After the first two steps the names 0 and 2 are taken, so the empty definitions get 1 and then
  // 3. As 05 and +4 do not occupy 5 and 4, the last two steps get 4 and 5.
  for (const auto &[definition, name] : steps) {
    SCOPED_TRACE(definition);
    EXPECT_EQ(t.AddCol(QString::fromUtf8(definition)), ++col);
    EXPECT_EQ(t.ColName(col), QString::fromUtf8(name));
  }
}

TEST_F(TableTest, ColumnLookupNamesAndCaptions) {
  TMemTable t;
  AddColumns(t, {"A=Альфа", "B"});
  // The lookup takes the part before the equals sign, in any letter case, so this finds column B.
  EXPECT_EQ(t.ColID(QStringLiteral("b=whatever")), 2);
  EXPECT_TRUE(t.LastErr.isEmpty());
  EXPECT_EQ(t.ColID(QStringLiteral("Нет")), 0);
  EXPECT_EQ(t.ColID(QStringLiteral("Z=")), 0);
  // A failed lookup answers 0 and puts its message at the front of LastErr: Z was asked for last
  // and stands first.
  EXPECT_EQ(t.LastErr, QStringList({QStringLiteral("Секция данных не найдена: Z"),
                                    QStringLiteral("Секция данных не найдена: Нет")}));

  // Column 2 is already B, and names must differ by more than letter case, so the new name is
  // refused.
  EXPECT_FALSE(t.SetColName(1, QStringLiteral("b")));
  EXPECT_TRUE(t.SetColName(1, QStringLiteral("C")));
  // A new name without an equals sign replaces the caption too: Альфа is gone and the list shows
  // C=C.
  EXPECT_EQ(t.ColList(), QStringLiteral("C=C\r\nB=B\r\n"));
  EXPECT_TRUE(t.SetColName(1, QStringLiteral("D=Дэ")));
  EXPECT_EQ(t.ColCapt(1), QStringLiteral("Дэ"));
  EXPECT_TRUE(t.SetColCapt(1, QString()));
  EXPECT_EQ(t.ColCapt(1), QStringLiteral("D"));
  EXPECT_EQ(t.ColList(), QStringLiteral("D=\r\nB=B\r\n"));
}

TEST_F(TableTest, ColumnNumbersOutsideTheColumnsFailWithTheirWord) {
  TMemTable t;
  t.AddCol(QStringLiteral("A"));
  const QString prefix = QStringLiteral("Индекс столбца за пределами границ (");
  // With a single column, the numbers 2, 0 and -1 all lie outside. The word in the message is not
  // always the name of the call: TrimColValues reports Find, and PKTableName reports SetNum.
  // Callers see these words, so the table pins them exactly.
  const std::vector<std::pair<const char *, std::function<void()>>> cases = {
      {"IsNum", [&] { t.IsNum(2); }},
      {"ColName", [&] { t.ColName(0); }},
      {"ColCapt", [&] { t.ColCapt(-1); }},
      {"SubCnt", [&] { t.SubCnt(2, 0); }},
      {"Find", [&] { qint64 id; t.Find(2, QString(), id); }},
      {"Find", [&] { t.TrimColValues(2); }},
      {"FindAll", [&] { TIntList l; t.FindSubStr(2, QString(), l); }},
      {"GetEmptyRepl", [&] { t.GetIfEmpty(2); }},
      {"SetEmptyRepl", [&] { t.SetIfEmpty(2, QString()); }},
      {"SetNum", [&] { t.SetType(2, QStringLiteral("N")); }},
      {"SetNum", [&] { t.PKTableName(2); }},
      {"SetChecked", [&] { t.SetWidth(2, 1); }},
      {"AddData", [&] { TStringList l; t.AddData_(2, l); }},
      {"DelCol", [&] { t.DelCol(2); }},
      {"MinValue", [&] { t.MinValue(2); }},
  };
  for (const auto &[word, call] : cases)
    EXPECT_EQ(FailureOf(call), prefix + QLatin1String(word) + QLatin1Char(')')) << word;
  // Get and Put word this failure differently: Get adds the column number after the bracket, Put
  // has a text of its own, and IsVirtPut just answers false.
  EXPECT_EQ(FailureOf([&] { t.Get(2, 0, -1); }), prefix + QStringLiteral("Get): 2"));
  EXPECT_EQ(FailureOf([&] { t.Put(2, 0, QString(), 0); }), QStringLiteral("Номер столбца не найден"));
  EXPECT_FALSE(t.IsVirtPut(7));
}

TEST_F(TableTest, AbstractBaseFailsWithTheOperationName) {
  // The base class can be created, but these operations fail with a text made of the class name
  // and the operation name.
  TSemantic base;
  EXPECT_EQ(FailureOf([&] { base.ColList(); }), QStringLiteral("Вызов TSemantic.ColList"));
  EXPECT_EQ(FailureOf([&] { base.DelRow(1, -1, -1, false); }), QStringLiteral("Вызов TSemantic.DelRow"));
}

TEST_F(TableTest, ClearingKeepsOrDropsTheStructure) {
  TMemTable t;
  AddColumns(t, {"A\r\nType=N", "B"});
  t.AddStr(1, QStringLiteral("5"));
  t.AddStr(2, QStringLiteral("x"));
  // A row is selected beforehand so that a SelCount of 0 after the clearing shows the selection
  // went with the rows.
  t.SetMask(t.GetKey(0), TTag::kMaskSelected);
  // Taken before the clearing, to compare with the id handed out after it. Because the later id is
  // larger, an id kept from before cannot turn up as a new row.
  const qint64 next = t.NextID();

  t.ClearData(true);
  EXPECT_EQ(t.ColCnt(false), 2);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.SelCount(), 0);
  EXPECT_TRUE(std::isnan(t.MinValue(1)));
  const qint64 id = t.Add(t.NextID());
  EXPECT_GT(id, next); // the id counter is not reset
  // The cells of the new row must be empty: if the columns kept their texts when the rows went,
  // the old 5 and x would show up here.
  EXPECT_EQ(t.Get(1, id, -1), QString());
  EXPECT_EQ(t.Get(2, id, -1), QString());

  // An entry is put in first so that Close can be seen to empty LastErr. Close also drops the
  // columns, which ClearData(true) kept.
  t.LastErr.append(QStringLiteral("x"));
  t.Close();
  EXPECT_EQ(t.ColCnt(false), 0);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_TRUE(t.LastErr.isEmpty());
}

// ---------------------------------------------------------------- cells

TEST_F(TableTest, GetReadsStoredTextsAndIfEmpty) {
  TMemTable t;
  AddColumns(t, {"A", "B\r\nIfEmpty=-"});
  t.AddStr(1, QStringLiteral("a"));
  t.AddStr(2, QStringLiteral("x\r\n\r\ny"));
  const qint64 first = t.GetKey(0);
  const qint64 second = t.Add(t.NextID()); // no stored text in either column
  // Column 0 answers an empty text even for an id without a row, whereas column 1 fails for the
  // unknown id 99 below.
  EXPECT_EQ(t.Get(0, 12345, -1), QString());
  EXPECT_EQ(t.Get(1, second, -1), QString());
  // For a column, RowCnt tells how far its stored texts reach, here the first row; for column 0 it
  // gives the rows of the table.
  EXPECT_EQ(t.RowCnt(1), 1);
  EXPECT_EQ(t.RowCnt(0), 2);
  EXPECT_EQ(t.Get(2, second, -1), QStringLiteral("-"));
  // IfEmpty works line by line: the empty second line becomes a dash. The text put together this
  // way ends with a CR LF that the stored one did not have.
  EXPECT_EQ(t.Get(2, first, -1), QStringLiteral("x\r\n-\r\ny\r\n"));
  EXPECT_EQ(FailureOf([&] { t.Get(1, 99, -1); }), QStringLiteral("Указанный идентификатор не найден (99)"));
  EXPECT_EQ(FailureOf([&] { t.Put(1, 99, QString(), 0); }), QStringLiteral("Указанный идентификатор не найден"));

  // Read in place by row position: only where Get would give the stored text.
  QStringView v = u"old";
  EXPECT_TRUE(t.StoredView(1, 0, v));
  EXPECT_EQ(v, u"a");
  // The view still holds "a" from the call before, so finding it empty shows that it was written
  // and not left alone.
  EXPECT_TRUE(t.StoredView(1, 1, v)); // a row the column holds no text for
  EXPECT_TRUE(v.isEmpty());
  EXPECT_FALSE(t.StoredView(2, 0, v)); // IfEmpty changes what Get gives
  // Positions 0 and 1 are the two rows, so 2 is beyond them, and there is no column 3. Both answer
  // false instead of failing.
  EXPECT_FALSE(t.StoredView(1, 2, v));
  EXPECT_FALSE(t.StoredView(3, 0, v));
}

TEST_F(TableTest, PutChecksValuesByColumnType) {
  TMemTable t;
  AddColumns(t, {"N\r\nType=N", "Fl\r\nType=FLOAT", "F=Длина\r\nType=F", "C", "T\r\nType=TIME"});
  const qint64 id = t.Add(t.NextID());
  struct TCase {
    int Col;
    const char *Value;
    const char *Failure; // nullptr: accepted
    bool Answer;
    const char *Stored;
  };
  const TCase cases[] = {
      {1, "12", nullptr, true, "12"},
      {1, "1.5", "'1.5' не является целым числом", false, "12"},
      {1, "7\r\nx", "'x' не является целым числом", false, "12"},
      {5, "3600", nullptr, true, "3600"},
      {2, "1.5", nullptr, true, "1.5"},
      {2, "abc", nullptr, false, "1.5"},
      {3, "2.25", nullptr, true, "2.25"},
      {3, "abc", "Попытка присвоить \"abc\" вещественному столбцу \"Длина\"", false, "2.25"},
      {3, "NAN", "Попытка присвоить \"NAN\" вещественному столбцу \"Длина\"", false, "2.25"},
      {4, "abc\r\n", nullptr, true, "abc"},
      {4, "a\r\nb", nullptr, true, "a\r\nb"},
      {4, "\t", nullptr, true, "\t"},
  };
  for (const TCase &c : cases) {
    const QString value = QString::fromUtf8(c.Value);
    bool answer = false;
    const QString failure = FailureOf([&] { answer = t.Put(c.Col, id, value, 0); });
    // When a failure is expected the answer is not compared, because Put did not return one and
    // the variable still has its starting value.
    if (c.Failure)
      EXPECT_EQ(failure, QString::fromUtf8(c.Failure)) << c.Value;
    else
      EXPECT_EQ(answer, c.Answer) << c.Value;
    EXPECT_EQ(t.Get(c.Col, id, -1), QString::fromUtf8(c.Stored)) << c.Value;
  }
  EXPECT_TRUE(t.GetMultyRow(1)); // set before the refused "7", "x" was checked
  EXPECT_FALSE(t.GetMultyRow(2));
  // The flag was set by the two-line "a\r\nb" and stays set after the single tab that replaced it.
  EXPECT_TRUE(t.GetMultyRow(4));
}

// Plain numbers are read once for the check and the range; every other form
// takes the general reading. Either way a write through a string and one
// through a view give the same answer, text, range and failure.
TEST_F(TableTest, NumberWritesReadOnceAsTheGeneralReadingDoes) {
  struct TCase {
    int Col; // 1 whole, 2 real
    const char *Value;
    const char *Failure; // nullptr: no failure
    bool Answer;
    const char *Stored;
    double Min, Max; // NaN: no range
    bool MultyRow;
  };
  // NaN is unequal even to itself, so the loop below checks these cases with isnan and not with
  // EXPECT_EQ.
  const double none = std::nan("");
  // The range covers all lines of the cell: 5 and -3 give -3 to 5, and the empty line between 5
  // and 2 is passed over, giving 2 to 5. In the last case 1 is fine but x is not, so neither text
  // nor range is kept; MultyRow is true all the same, as it is set before the second line is
  // checked.
  const TCase cases[] = {
      {1, "12", nullptr, true, "12", 12, 12, false},
      {1, "-007", nullptr, true, "-007", -7, -7, false},
      {1, "5\r\n-3", nullptr, true, "5\r\n-3", -3, 5, true},
      {1, "5\r\n\r\n2", nullptr, true, "5\r\n\r\n2", 2, 5, true},
      {1, " 5", nullptr, true, " 5", 5, 5, false},                 // blanks: the general reading
      {1, "1234567890", nullptr, true, "1234567890", 1234567890, 1234567890, false},
      {1, "$10", nullptr, false, "", none, none, false},          // a whole number, but no range value
      {1, "5 ", "'5 ' не является целым числом", false, "", none, none, false},
      {1, "1e3", "'1e3' не является целым числом", false, "", none, none, false},
      {2, "2.5", nullptr, true, "2.5", 2.5, 2.5, false},
      {2, "-.5\n1e3", nullptr, true, "-.5\n1e3", -0.5, 1000, true},
      {2, "2.5\r\n", nullptr, true, "2.5", 2.5, 2.5, false},      // one line and a break: that line
      {2, "\t2.5", nullptr, true, "\t2.5", 2.5, 2.5, false},
      {2, "abc", "Попытка присвоить \"abc\" вещественному столбцу \"F\"", false, "", none, none, false},
      {2, "1\r\nx", "Попытка присвоить \"x\" вещественному столбцу \"F\"", false, "", none, none, true},
  };
  for (const TCase &c : cases)
    for (const bool view : {false, true}) {
      // Every case and way gets a new table, since a range or MultyRow flag left by an earlier
      // value would spoil the comparison.
      TMemTable t;
      AddColumns(t, {"N\r\nType=N", "F\r\nType=F"});
      const qint64 id = t.Add(t.NextID());
      const QString value = QString::fromUtf8(c.Value);
      bool answer = false;
      const QString failure =
          FailureOf([&] { answer = view ? t.PutView(c.Col, id, value, 0) : t.Put(c.Col, id, value, 0); });
      const std::string what = std::string(c.Value) + (view ? " (view)" : "");
      EXPECT_EQ(failure, c.Failure ? QString::fromUtf8(c.Failure) : QString()) << what;
      EXPECT_EQ(answer, c.Answer) << what;
      EXPECT_EQ(t.Get(c.Col, id, -1), QString::fromUtf8(c.Stored)) << what;
      for (const auto &[got, want] : {std::pair{t.MinValue(c.Col), c.Min}, std::pair{t.MaxValue(c.Col), c.Max}})
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(got)) << what;
        else
          EXPECT_EQ(got, want) << what;
      EXPECT_EQ(t.GetMultyRow(c.Col), c.MultyRow) << what;
    }
}

TEST_F(TableTest, LineWritesPadAndReplaceLines) {
  TMemTable t;
  AddColumns(t, {"A"});
  const qint64 a = t.Add(t.NextID());
  const qint64 b = t.Add(t.NextID());
  EXPECT_TRUE(t.Put(1, b, QStringLiteral("x"), 3)); // the first stored text of its column
  EXPECT_EQ(t.Get(1, b, -1), QStringLiteral("\r\n\r\nx\r\n"));
  EXPECT_EQ(t.Get(1, a, -1), QString()); // padded in front of b
  EXPECT_EQ(t.RowCnt(1), 2);
  EXPECT_TRUE(t.Put(1, b, QStringLiteral("y"), 1));
  EXPECT_EQ(t.Get(1, b, -1), QStringLiteral("y\r\n\r\nx\r\n"));
  EXPECT_TRUE(t.Put(1, a, QStringLiteral("q"), 1));
  EXPECT_EQ(t.Get(1, a, -1), QStringLiteral("q"));
  EXPECT_TRUE(t.Put(1, a, QStringLiteral("r"), 2));
  EXPECT_EQ(t.Get(1, a, -1), QStringLiteral("q\r\nr\r\n"));

  EXPECT_EQ(t.SubCnt(1, b), 3);
  EXPECT_EQ(t.GetSub(1, b, 3), QStringLiteral("x"));
  EXPECT_EQ(t.GetSub(1, b, 4), QString());
  EXPECT_EQ(t.SubFind(1, b, QStringLiteral("X")), 3);
  EXPECT_EQ(t.MaxSubCnt(b), 3);
  EXPECT_TRUE(t.IsSubCell(1, b));

  // Only CR LF separates lines for SubCnt; GetSub takes a lone LF as well.
  t.Put(1, a, QStringLiteral("a\nb"), 0);
  EXPECT_EQ(t.SubCnt(1, a), 1);
  EXPECT_EQ(t.GetSub(1, a, 2), QStringLiteral("b"));
  EXPECT_FALSE(t.IsSubCell(1, a));

  t.Put(1, a, QStringLiteral("a\r\nb"), 0);
  // Two lines become one, and the remaining text has no closing line break.
  EXPECT_TRUE(t.DelSub(1, a, 2));
  EXPECT_EQ(t.Get(1, a, -1), QStringLiteral("a"));
  EXPECT_FALSE(t.DelSub(1, a, 2));
  EXPECT_FALSE(t.DelSub(1, a, 0));
  EXPECT_EQ(FailureOf([&] { t.DelSub(1, 77, 1); }), QStringLiteral("Указанный идентификатор не найден (77)"));
}

TEST_F(TableTest, NumericColumnsKeepTheirRange) {
  TMemTable t;
  AddColumns(t, {"V\r\nType=FLOAT", "W\r\nType=float"});
  const qint64 a = t.Add(t.NextID());
  const qint64 b = t.Add(t.NextID());
  EXPECT_TRUE(std::isnan(t.MinValue(1)));
  // The type of column 2 was given as "float", so lower case makes a numeric column as well.
  EXPECT_TRUE(t.IsNum(2));

  t.Put(1, a, QStringLiteral("5"), 0);
  t.Put(1, b, QStringLiteral("3"), 0);
  // The cells held 5 and 3 and now hold 5 and 4. Stretching the old range to take in 4 would leave
  // the minimum at 3, so replacing an extreme value means working the range out again from the
  // cells.
  t.Put(1, b, QStringLiteral("4"), 0); // the old 3 was the minimum
  EXPECT_EQ(t.MinValue(1), 4);
  EXPECT_EQ(t.MaxValue(1), 5);

  // Each line of a cell counts towards the range: 5, 1 and 9 give 1 to 9.
  t.Put(2, a, QStringLiteral("5\r\n1\r\n9"), 0);
  EXPECT_EQ(t.MinValue(2), 1);
  EXPECT_EQ(t.MaxValue(2), 9);

  TMemTable n;
  AddColumns(n, {"V\r\nType=FLOAT"});
  const qint64 id = n.Add(n.NextID());
  EXPECT_TRUE(n.Put(1, id, QStringLiteral("nan"), 0)); // stored; no range
  EXPECT_EQ(n.Get(1, id, -1), QStringLiteral("nan"));
  EXPECT_TRUE(std::isnan(n.MaxValue(1)));
  // Comparisons with NaN are false, so a NaN kept as a limit would never give way to a number. The
  // range must start anew, with 3 as both ends.
  EXPECT_TRUE(n.Put(1, id, QStringLiteral("3"), 0));
  EXPECT_EQ(n.MinValue(1), 3);
  EXPECT_EQ(n.MaxValue(1), 3);
}

TEST_F(TableTest, SetTypeChecksEveryRowForNumericTypes) {
  TMemTable t;
  AddColumns(t, {"A", "B\r\nType=N", "C"});
  for (const char *v : {"1", "2", "x"})
    t.AddStr(1, QString::fromUtf8(v));
  // A no-break space between the thousands is accepted when the column becomes numeric, and the
  // range reads the text as 1000.
  t.AddStr(3, QStringLiteral("1") + QChar(0x00A0) + QStringLiteral("000"));
  EXPECT_EQ(t.SetType(2, QStringLiteral("n")), -1);
  EXPECT_EQ(t.GetType(2), QStringLiteral("N"));
  // The answer -1 means that the type was set. Otherwise it points at the row that does not fit: 1
  // and 2 pass, x at position 2 does not, and the column keeps its type C.
  EXPECT_EQ(t.SetType(1, QStringLiteral("N")), 2);
  EXPECT_EQ(t.GetType(1), QStringLiteral("C"));
  EXPECT_EQ(t.SetType(3, QStringLiteral("n")), -1);
  EXPECT_EQ(t.GetType(3), QStringLiteral("N"));
  EXPECT_EQ(t.MaxValue(3), 1000);
  EXPECT_EQ(t.SetType(3, QStringLiteral("obj")), -1);
  EXPECT_EQ(t.GetType(3), QStringLiteral("OBJ"));
  // Column A stayed C and column 3 is OBJ by now, which leaves B. The entry ends in a lone CR,
  // unlike the CR LF of ColList.
  EXPECT_EQ(t.NumColList(true), QStringLiteral("B=B\r"));
}

TEST_F(TableTest, AddStrFillsOneRowColumnByColumn) {
  TMemTable t;
  AddColumns(t, {"A", "B"});
  t.AddStr(1, QStringLiteral("a1"));
  t.AddStr(2, QStringLiteral("b1"));
  // Column A already has its text in the first row, so this call starts a second row, which the
  // next call completes. Four calls make two rows.
  t.AddStr(1, QStringLiteral("a2"));
  t.AddStr(2, QStringLiteral("b2"));
  ASSERT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Get(2, t.GetKey(1), -1), QStringLiteral("b2"));
  EXPECT_EQ(t.Get(1, t.GetKey(0), -1), QStringLiteral("a1"));
}

TEST_F(TableTest, DeletingARowMovesTheLastRowInEveryColumn) {
  for (const bool fast : {true, false}) {
    TMemTable t;
    // With fast removal the last row takes the place of the deleted one, so a2 goes from position
    // 2 to 0. Without it the rows behind move up in order and a2 ends at 1. Code that holds row
    // positions across a deletion depends on this setting, while ids stay valid either way.
    t.SetFastRemove(fast);
    AddColumns(t, {"A", "B"});
    for (const char *v : {"a0", "a1", "a2"})
      t.AddStr(1, QString::fromUtf8(v));
    t.AddStr(2, QStringLiteral("b0"));
    t.AddStr(2, QStringLiteral("b1")); // column B holds only two texts
    const qint64 id0 = t.GetKey(0), id1 = t.GetKey(1), id2 = t.GetKey(2);

    EXPECT_EQ(t.DelRow(id0, -1, -1, false), 0);
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.Get(1, id1, -1), QStringLiteral("a1"));
    EXPECT_EQ(t.Get(2, id1, -1), QStringLiteral("b1"));
    EXPECT_EQ(t.Get(1, id2, -1), QStringLiteral("a2"));
    // Column B never had a text for this row. When the row moves into the freed place, b0 must not
    // stay there, or the deleted row's text would appear under another id.
    EXPECT_EQ(t.Get(2, id2, -1), QString());
    EXPECT_EQ(t.IndexOf(id2), fast ? 0 : 1);
    EXPECT_EQ(FailureOf([&] { t.DelRow(id0, -1, -1, false); }), QStringLiteral("Указанный идентификатор не найден"));
  }
}

TEST_F(TableTest, FindLooksUpWholeValuesWithoutRegardToCase) {
  TMemTable t;
  AddColumns(t, {"A", "M\r\nMethod=NoSuchGetter"});
  for (const char *v : {"x", "y", "abc", "z", "q", "ABC"})
    t.AddStr(1, QString::fromUtf8(v));
  qint64 id = 0;
  // Both abc at position 2 and ABC at position 5 match, and Find answers the first. The part "ab"
  // matches nothing and sets the id to -1.
  EXPECT_TRUE(t.Find(1, QStringLiteral("aBc"), id));
  EXPECT_EQ(id, t.GetKey(2));
  EXPECT_FALSE(t.Find(1, QStringLiteral("ab"), id));
  EXPECT_EQ(id, -1);
  TIntList l;
  // An entry is put in beforehand: a count of 2 afterwards shows that FindAll empties the list
  // before filling it.
  l.Add(99, 0);
  EXPECT_EQ(t.FindAll(1, QStringLiteral("abc"), &l), 2);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetKey(0), t.GetKey(2));
  EXPECT_EQ(l.GetKey(1), t.GetKey(5));
  // The Method of this column names a function that is not registered, and then not even an empty
  // text finds a row.
  EXPECT_EQ(t.FindAll(2, QString(), &l), 0);
  EXPECT_FALSE(t.Find(2, QString(), id));
}

// ---------------------------------------------------------------- bound functions

TEST_F(TableTest, CalculatedColumnsBindRegisteredFunctionsByName) {
  QStringList told;
  TMemTable::Getters().Register(QStringLiteral("GetTestValue"), [](TMemTable *, const QString &Col, qint64 ID, int Dec) {
    if (ID < 0)
      throw ERvError(QStringLiteral("Нет результатов"));
    return QStringLiteral("%1:%2:%3").arg(Col).arg(ID).arg(Dec);
  });
  TMemTable::Putters().Register(QStringLiteral("SetTestValue"),
                                [&told](TMemTable *, const QString &Col, qint64 ID, const QString &Val) {
                                  told.append(QStringLiteral("%1:%2:%3").arg(Col).arg(ID).arg(Val));
                                  if (Val == QLatin1String("bad"))
                                    throw ERvError(QStringLiteral("Отказ"));
                                });
  TMemTable t;
  // Calc and Kept write their function names in other letter cases and still bind, while Lost
  // names a function that was never registered.
  AddColumns(t, {"Calc\r\nMethod=gettestVALUE", "Lost\r\nMethod=Unknown\r\nIfEmpty=н/д", "Kept\r\nPut=SETTESTVALUE",
                 "Cyr\r\nMethod=GetTestValuе"}); // the last "е" is Cyrillic: no match
  const qint64 id = t.Add(t.NextID());
  EXPECT_TRUE(t.IsVirtGet(1));
  EXPECT_EQ(t.Get(1, id, 2), QStringLiteral("Calc:%1:2").arg(id));
  EXPECT_EQ(t.Get(1, 555, -1), QStringLiteral("Calc:555:-1")); // any id
  // Get hands the id to the getter without looking for a row first, so -1 arrives there and the
  // getter's own failure reaches the caller unchanged.
  EXPECT_EQ(FailureOf([&] { t.Get(1, -1, -1); }), QStringLiteral("Нет результатов"));
  EXPECT_EQ(t.MaxLength(1), QStringLiteral("Calc:%1:-1").arg(id).size());

  // A column whose getter is not found shows its IfEmpty text, yet its MaxLength is 0.
  EXPECT_EQ(t.Get(2, id, -1), QStringLiteral("н/д"));
  EXPECT_EQ(t.MaxLength(2), 0);
  EXPECT_EQ(t.GetMethod(2), QStringLiteral("Unknown")); // kept for saving
  EXPECT_EQ(t.Get(4, id, -1), QString());

  EXPECT_TRUE(t.IsVirtPut(3));
  // The closing CR LF is cut before the putter is called, so it is told v.
  EXPECT_TRUE(t.Put(3, id, QStringLiteral("v\r\n"), 0));
  EXPECT_EQ(told, QStringList({QStringLiteral("Kept:%1:v").arg(id)}));
  EXPECT_EQ(FailureOf([&] { t.Put(3, id, QStringLiteral("bad"), 0); }), QStringLiteral("Отказ"));
  EXPECT_EQ(t.Get(3, id, -1), QStringLiteral("bad")); // stored before the putter failed

  t.SetPutMethod(3, QStringLiteral("Nothing"));
  t.Put(3, id, QStringLiteral("w"), 0);
  // The two entries are v and bad, because the putter notes a value before it fails. The column
  // now names an unregistered putter, so writing w adds none.
  EXPECT_EQ(told.size(), 2);
  // The registries outlive this test, and the putter holds a reference to the local list "told".
  // Left registered, it would write to a list that is gone.
  TMemTable::Getters().Unregister(QStringLiteral("GetTestValue"));
  TMemTable::Putters().Unregister(QStringLiteral("SetTestValue"));
}

TEST_F(TableTest, OnChangeIsToldOfEverySuccessfulWrite) {
  TMemTable t;
  AddColumns(t, {"A\r\nType=FLOAT"});
  const qint64 id = t.Add(t.NextID());
  QStringList told;
  t.OnChange = [&told](TMemTable *, const QString &ID) { told.append(ID); };
  t.Put(1, id, QStringLiteral("1"), 0);
  // Writing the same text again is reported as well, which gives two equal entries; the refused x
  // gives none.
  t.Put(1, id, QStringLiteral("1"), 0);
  t.Put(1, id, QStringLiteral("x"), 0); // refused
  EXPECT_EQ(told, QStringList({QString::number(id), QString::number(id)}));
}

// Filling a column at once leaves it as writing its cells one by one does;
// a number column takes every cell through Put and its checks.
TEST_F(TableTest, FillColumnWritesAsPutDoes) {
  const std::vector<QStringView> texts = {u"a", u"", u"c d"};
  TMemTable filled, put;
  for (TMemTable *t : {&filled, &put}) {
    t->AddCol(QStringLiteral("Text"));
    t->AddCol(QStringLiteral("Num\r\nType=F"));
    for (qint64 id : {7, 8, 9, 10})
      t->Add(id);
  }
  // The filling starts at position 1, so the three texts go to ids 8, 9 and 10, and id 7 stays
  // without one.
  filled.FillColumn(1, 1, texts);
  for (size_t i = 0; i < texts.size(); ++i)
    put.Put(1, put.GetKey(int(i) + 1), texts[i].toString(), 0);
  for (qint64 id : {7, 8, 9, 10})
    EXPECT_EQ(filled.Get(1, id, -1), put.Get(1, id, -1)) << id;
  EXPECT_EQ(filled.RowCnt(1), put.RowCnt(1));

  filled.FillColumn(2, 0, {u"1.5", u"-2"});
  EXPECT_EQ(filled.Get(2, 8, -1), QStringLiteral("-2"));
  EXPECT_DOUBLE_EQ(filled.MinValue(2), -2);
  EXPECT_DOUBLE_EQ(filled.MaxValue(2), 1.5);
  // The value x does not fit type F, and the failure comes through to the caller as it does from
  // Put.
  EXPECT_THROW(filled.FillColumn(2, 2, {u"x"}), std::exception);
  // The four rows have positions 0 to 3, so two texts from position 3 on would need a position 4.
  EXPECT_THROW(filled.FillColumn(1, 3, {u"a", u"b"}), std::exception); // beyond the rows
}

// Writing the cells of rows as they are added leaves a plain column as Put
// does; any other cell is refused untouched, for the caller to Put.
TEST_F(TableTest, PutLastWritesAsPutDoesOrRefuses) {
  TMemTable last, put;
  for (TMemTable *t : {&last, &put}) {
    t->AddCol(QStringLiteral("Text"));
    t->AddCol(QStringLiteral("Num\r\nType=F"));
  }
  // The null view of id 8 means that no cell is written, while the text of id 9 is empty but not
  // null and is written.
  const std::pair<qint64, QStringView> rows[] = {{7, u"a"}, {8, {}}, {9, u""}, {10, u"c d"}};
  for (const auto &[id, text] : rows) {
    // The row is added right before its cell is written, because PutLast takes just the last row
    // of the table.
    last.Add(id);
    put.Add(id);
    if (text.isNull())
      continue; // a row without a cell written
    EXPECT_TRUE(last.PutLast(1, id, text)) << id;
    put.Put(1, id, text.toString(), 0);
  }
  // Id 8 was skipped, so the write for id 9 has to make up for the gap in the column. Otherwise
  // later texts would slip to the wrong rows.
  for (const auto &row : rows)
    EXPECT_EQ(last.Get(1, row.first, -1), put.Get(1, row.first, -1)) << row.first;
  EXPECT_EQ(last.RowCnt(1), put.RowCnt(1));

  EXPECT_FALSE(last.PutLast(1, 7, u"x"));  // not the last row
  EXPECT_FALSE(last.PutLast(1, 10, u"x")); // the cell holds text
  EXPECT_FALSE(last.PutLast(2, 10, u"1")); // a number column
  last.Add(11);
  EXPECT_FALSE(last.PutLast(1, 11, u"a\r\nb")); // a line break
  // A refusal must change nothing, since the caller goes on to write the same cell through Put.
  EXPECT_EQ(last.Get(1, 7, -1), QStringLiteral("a"));
  EXPECT_EQ(last.Get(1, 10, -1), QStringLiteral("c d"));
  EXPECT_TRUE(last.Get(1, 11, -1).isEmpty());
  EXPECT_TRUE(last.Get(2, 10, -1).isEmpty());
}

// A new cell written at once holds what Put leaves, range and lines of the
// column included; a value Put reads differently is refused untouched.
TEST_F(TableTest, PutNewWritesAsPutDoesOrRefuses) {
  struct TCase {
    const char *Column;
    QStringView Text;
    bool Taken;
  };
  // Taken being false does not mean that the value is bad: Put accepts 1234567890 in a
  // whole-number column, but PutNew leaves it to Put. Ten digits are refused here, while the nine
  // of -999999999 are taken. Two lines such as 300 and 0 are taken as well and must give the range
  // 0 to 300.
  const TCase cases[] = {
      {"T", u"a b", true},          {"T", u"a\r\nb", true},     {"F\r\nType=F", u"-1.5", true},
      {"F\r\nType=F", u"300\r\n0", true}, {"F\r\nType=F", u"2.5\r\n", true}, {"N\r\nType=N", u"-12", true},
      {"F\r\nType=F", u"x", false},  {"F\r\nType=F", u" 2", false},  {"N\r\nType=N", u"1.5", false},
      {"N\r\nType=N", u"1234567890", false}, {"N\r\nType=N", u"007", true}, {"N\r\nType=N", u"-999999999", true},
  };
  // Three ways in: by id, by the row's position, and by position for a text
  // the caller knows to hold no line break.
  enum TWay { ById, ByPos, ByPosUnbroken };
  for (const TCase &c : cases)
    for (const TWay way : {ById, ByPos, ByPosUnbroken}) {
      // The last argument of PutNewAt is a promise that the text has no line break, so texts with
      // one cannot go this way.
      if (way == ByPosUnbroken && (c.Text.contains(u'\r') || c.Text.contains(u'\n')))
        continue;
      TMemTable fast, put;
      for (TMemTable *t : {&fast, &put}) {
        t->AddCol(QString::fromLatin1(c.Column));
        t->Add(1);
        t->Add(2);
      }
      // By id, the position plays no part; in the other two ways the id and the position must name
      // the same row.
      const auto write = [&](qint64 ID, int Pos) {
        return way == ById ? fast.PutNew(1, ID, c.Text) : fast.PutNewAt(1, ID, Pos, c.Text, way == ByPosUnbroken);
      };
      const std::string what = std::string(c.Column) + ' ' + c.Text.toString().toStdString() + " way " +
                               std::to_string(int(way));
      EXPECT_EQ(write(2, 1), c.Taken) << what;
      if (!c.Taken) {
        // A count of 0 shows that not even the empty place for row 1, in front of the target, was
        // made before the refusal.
        EXPECT_EQ(fast.RowCnt(1), 0) << what;
        continue;
      }
      put.Put(1, 2, c.Text.toString(), 0);
      EXPECT_EQ(fast.Get(1, 2, -1), put.Get(1, 2, -1)) << what;
      EXPECT_EQ(fast.RowCnt(1), put.RowCnt(1)) << what;
      EXPECT_EQ(fast.GetMultyRow(1), put.GetMultyRow(1)) << what;
      if (fast.IsNum(1)) {
        EXPECT_DOUBLE_EQ(fast.MinValue(1), put.MinValue(1)) << what;
        EXPECT_DOUBLE_EQ(fast.MaxValue(1), put.MaxValue(1)) << what;
      }
      EXPECT_FALSE(write(2, 1)) << what; // the cell holds text now
      EXPECT_FALSE(write(3, 1)) << what; // no such row, or another row at that position
      if (way != ById) {
        EXPECT_FALSE(fast.PutNewAt(1, 1, 1, c.Text)) << what; // the row sits elsewhere
        EXPECT_FALSE(fast.PutNewAt(1, 2, 5, c.Text)) << what; // beyond the rows
        EXPECT_FALSE(fast.PutNewAt(2, 1, 0, c.Text)) << what; // no such column
      }
      // No write to row 1 was accepted, so a text here would come from a refused call or from one
      // that hit the wrong row.
      EXPECT_TRUE(fast.Get(1, 1, -1).isEmpty()) << what;
    }
}

} // namespace
