// Pasting copied model objects group by group: new ids, ties to the nodes
// pasted before, master values by name, multi-line cells, and groups outside
// the model skipped.

#include "MapEditKit.h"
#include "TestData.h"

#include "core/Numbers.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"

#include <limits>

using namespace MapTest;

namespace {

// Test fixture that writes copied objects as clipboard text, one group per layer with a heading
// line and then one line per object, and hands the groups to M.AddObjects. Layers and IDs go into
// each call by reference and carry the translation from copied keys to pasted ones, so a later
// group can be tied to objects of an earlier one only if both calls get the same lists.
class Paste : public MapEditFixture {
protected:
  static QString Key(const TObject *L) { return IntToHex16(qint64(L->Handle())); }
  // Heading line: layer name, Item, "Addr=" with the layer's key, then one tab before each column.
  // AddrKey replaces the real key, so a test can write a key that no live layer has.
  static QString Group(VGLayer *L, const QStringList &Columns, const QString &AddrKey = QString()) {
    return L->Name + Item + QStringLiteral("Addr=") + (AddrKey.isEmpty() ? Key(L) : AddrKey) +
           (Columns.isEmpty() ? QString() : QLatin1Char('\t') + Columns.join(QLatin1Char('\t')));
  }
  // Object line: hexadecimal id, a tab, each value followed by its own tab, and the geometry last.
  // The geometry is exported from the live layer at the time of the call, so the object must
  // already exist there.
  static QString Row(VGLayer *L, qint64 ID, const QStringList &Values) {
    return IntToHex16(ID) + QLatin1Char('\t') + (Values.isEmpty() ? QString() : Values.join(QLatin1Char('\t')) + QLatin1Char('\t')) +
           L->ExportGeom(ID);
  }
  // Two junctions and a pipe between them, copied as two groups.
  void Copy() {
    A = Node(C.JuncLayer, 0, 0);
    B = Node(C.JuncLayer, 30, 40);
    P = Pipe(A, B);
    // Each object line needs as many values as the heading has columns, hence the "x" under
    // NoSuch; otherwise the geometry would move into another column. Item inside a cell separates
    // its lines: a, Item, b is pasted as "a\r\nb".
    Nodes = {Group(C.JuncLayer, {QStringLiteral("Name=Название"), QStringLiteral("NoSuch=x")}),
             Row(C.JuncLayer, A, {QStringLiteral("a") + Item + QStringLiteral("b"), QStringLiteral("x")}),
             Row(C.JuncLayer, B, {QStringLiteral("B"), QStringLiteral("x")})};
    Pipes = {Group(C.PipeLayer, {QStringLiteral("Name")}), Row(C.PipeLayer, P, {QStringLiteral("P")})};
  }
  // IDs holds the source id as the entry and the new id as its tag. The search goes by id alone,
  // without a layer, so the sources a test looks up must have different ids.
  qint64 NewOf(qint64 Source) const { return IDs.GetTag(IDs.IndexOf(Source)); }

  qint64 A = 0, B = 0, P = 0;
  QStringList Nodes, Pipes;
  TIntList Layers, IDs;
  QStringList Skipped;
};

TEST_F(Paste, APipeIsTiedToTheNodesPastedBeforeIt) {
  Copy();
  EXPECT_EQ(M.AddObjects(Nodes, Layers, IDs, &Skipped), QString());
  EXPECT_EQ(M.AddObjects(Pipes, Layers, IDs, &Skipped), QString());
  EXPECT_TRUE(Skipped.isEmpty());
  // Two copied junctions plus their two pasted copies; likewise one pipe becomes two.
  ASSERT_EQ(Rows(C.JuncLayer), 4);
  ASSERT_EQ(Rows(C.PipeLayer), 2);
  const qint64 a = NewOf(A), b = NewOf(B), p = NewOf(P);
  EXPECT_NE(a, A);
  EXPECT_EQ(C.JuncLayer->FirstPoint(b), (TFPoint{30, 40}));
  EXPECT_EQ(C.PipeLayer->MasterFLayer(p), C.JuncLayer);
  EXPECT_EQ(C.PipeLayer->MasterFID(p), a);
  EXPECT_EQ(C.PipeLayer->MasterLID(p), b);
  // The paste selects the new objects and leaves their sources unselected.
  EXPECT_TRUE(C.PipeLayer->Sem()->IsMask(p, TTag::kMaskSelected));
  EXPECT_FALSE(C.PipeLayer->Sem()->IsMask(P, TTag::kMaskSelected));
  // A multi-line cell keeps its lines without a line break at the end.
  EXPECT_EQ(Cell(C.JuncLayer, a, "Name"), QStringLiteral("a\r\nb"));
  EXPECT_EQ(Cell(C.PipeLayer, p, "Name"), QStringLiteral("P"));
}

// The pasted objects come back whole on Redo, and the command journal of the
// paste, replayed on the model as it was, makes the same objects.
TEST_F(Paste, UndoRedoAndTheJournalGiveThePastedObjectsBack) {
  Copy();
  // Building the sources must leave no undo steps behind, or CanUndo would still be true after the
  // single Undo below.
  History->Clear();
  const auto saved = [](TAlphaRender &Model) {
    QStringList lines = NormalizeKeys(Save(Model));
    // The Edit line holds the moment of the last edit, so it can differ between models with equal
    // content.
    lines.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("Edit=")); });
    return lines;
  };
  // The raw text is kept for loading, with the layer keys it was saved with; the normalized one
  // serves only for comparison, as a reloaded model gives its layers other keys.
  const QStringList before = Save(M), original = saved(M);
  const QString journal = TestOutDir() + QStringLiteral("/paste.Log");
  ASSERT_TRUE(History->SetCmndFile(journal));
  for (int i = 0; i < M.LayerCount(); ++i)
    History->AddCmndObj(M.Record(i).Layer);
  History->EndOfHeader();
  {
    // Both groups go into one undo step, which ends with this block, before the journal is read.
    // That is why one Undo removes nodes and pipe together.
    const TUndoTransaction step(QStringLiteral("Вставить геометрию"));
    EXPECT_EQ(M.AddObjects(Nodes, Layers, IDs), QString());
    EXPECT_EQ(M.AddObjects(Pipes, Layers, IDs), QString());
  }
  // Taken before Undo and Redo run, so the replay below gets the paste alone.
  const QStringList lines = FileLines(journal);
  ASSERT_TRUE(History->SetCmndFile(QString()));
  const QStringList pasted = saved(M);
  ASSERT_EQ(Rows(C.PipeLayer), 2);

  History->Undo();
  EXPECT_FALSE(History->CanUndo());
  EXPECT_EQ(saved(M), original);
  History->Redo();
  EXPECT_EQ(saved(M), pasted);
  // IDs was filled by the paste and not touched since, so these checks also show that Redo
  // restores the objects under the same new ids.
  const qint64 p = NewOf(P);
  EXPECT_EQ(C.PipeLayer->MasterFID(p), NewOf(A));
  EXPECT_EQ(C.PipeLayer->MasterLID(p), NewOf(B));
  EXPECT_TRUE(C.PipeLayer->Sem()->IsMask(p, TTag::kMaskSelected));
  EXPECT_EQ(Cell(C.JuncLayer, NewOf(A), "Name"), QStringLiteral("a\r\nb"));

  TAlphaRender replayed;
  ASSERT_EQ(Load(replayed, before), QString());
  Replay(replayed, lines);
  EXPECT_EQ(saved(replayed), pasted);
}

TEST_F(Paste, APipeWithoutItsNodesStopsThePasteUntied) {
  Copy();
  // The lists are empty here, so the junction key and ids in the pipe's tie translate to nothing.
  // The pipe's row is added all the same, and the error ends with its new id.
  const QString error = M.AddObjects(Pipes, Layers, IDs);
  ASSERT_EQ(Rows(C.PipeLayer), 2);
  const qint64 p = NewOf(P);
  EXPECT_EQ(error, QStringLiteral(". Сбой установки связи объекта ") + QString::number(p));
  EXPECT_EQ(C.PipeLayer->MasterFLayer(p), nullptr);
}

TEST_F(Paste, MasterValuesAreFoundByNameLetterCaseAside) {
  VGLayer *patterns = M.GetLayer(Full("Table", "DPattern"));
  ASSERT_NE(patterns, nullptr);
  const qint64 daily = patterns->Sem()->NextID();
  patterns->Sem()->Add(daily);
  patterns->Sem()->Put(patterns->Sem()->ColID(QStringLiteral("Name")), daily, QStringLiteral("Daily"), 0);
  const qint64 j = Node(C.JuncLayer, 5, 5);
  const QString head = Group(C.JuncLayer, {QStringLiteral("Pattern")});

  const qint64 k = Node(C.JuncLayer, 6, 6), l = Node(C.JuncLayer, 7, 7);
  // Three cells: one name in other letters, three lines with an empty one in the middle, and an
  // empty cell. Names become the id of the Daily row line by line, and empty lines keep their
  // place.
  EXPECT_EQ(M.AddObjects({head, Row(C.JuncLayer, j, {QStringLiteral("DAILY")}),
                          Row(C.JuncLayer, k, {QStringLiteral("DAILY") + Item + QString() + Item + QStringLiteral("daily")}),
                          Row(C.JuncLayer, l, {QString()})},
                         Layers, IDs),
            QString());
  EXPECT_EQ(Cell(C.JuncLayer, NewOf(j), "Pattern"), QString::number(daily));
  EXPECT_EQ(Cell(C.JuncLayer, NewOf(k), "Pattern"), QString::number(daily) + QStringLiteral("\r\n\r\n") + QString::number(daily));
  EXPECT_EQ(Cell(C.JuncLayer, NewOf(l), "Pattern"), QString());

  const QString missing = M.AddObjects({head, Row(C.JuncLayer, j, {QStringLiteral("Weekly")})}, Layers, IDs);
  EXPECT_TRUE(missing.startsWith(QStringLiteral("В справочнике ") + patterns->Caption +
                                 QStringLiteral(" не найдено значение Weekly столбца ")))
      << missing.toStdString();

  QStringList values{QStringLiteral("daily")};
  // The layer is looked up before the column, so an unknown layer is reported first; the next call
  // names a real layer and fails on the column.
  EXPECT_EQ(M.ResolvePastedLookups(values, QStringLiteral("Table") + Sep + QStringLiteral("None"), QStringLiteral("Name")),
            QStringLiteral("Слой не найден: Table") + Sep + QStringLiteral("None"));
  EXPECT_EQ(M.ResolvePastedLookups(values, patterns->Name, QStringLiteral("Code")),
            QStringLiteral("Не найдено поле Code в слое ") + patterns->Caption);
}

TEST_F(Paste, GroupsOutsideTheModelAreSkippedAndListed) {
  const qint64 area = AddPoint(C.SelLayer, 1, 1);
  const QStringList selection = {Group(C.SelLayer, {}), Row(C.SelLayer, area, {})};
  const QStringList missing = {Full("Model", "NoSuch") + Item + QStringLiteral("Addr=01"), QStringLiteral("01\t")};
  EXPECT_EQ(M.AddObjects(selection, Layers, IDs, &Skipped), QString());
  EXPECT_EQ(M.AddObjects(missing, Layers, IDs, &Skipped), QString());
  // A skipped group is no error: the call returns an empty text and adds the layer name to the
  // list, in call order. No key is recorded in Layers either.
  EXPECT_EQ(Skipped, (QStringList{C.SelLayer->Name, Full("Model", "NoSuch")}));
  EXPECT_EQ(Rows(C.SelLayer), 1);
  EXPECT_EQ(Layers.Count(), 0);
}

// A geometry text that is damaged or names a place off the map is refused
// with the line it stands on: the object is not pasted, those before stay.
TEST_F(Paste, ADamagedOrFarGeometryIsRefusedNamingItsLine) {
  Copy();
  // Builds 28 bytes, a 12-byte head and two 8-byte doubles, written as 56 hexadecimal digits.
  const auto pointText = [](double X, double Y) {
    QByteArray b(12, '\0');
    b[0] = 1; // point, one part, one point
    b[4] = 1;
    b[8] = 1;
    for (double v : {X, Y})
      b.append(reinterpret_cast<const char *>(&v), 8);
    return QString::fromLatin1(b.toHex().toUpper());
  };
  const QString pipeText = C.PipeLayer->ExportGeom(P); // with its tie block
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Dropping one digit leaves an odd count, while dropping two keeps it even and so reaches the
  // length check. The text cut to 30 digits is 15 whole bytes: the head and only 3 bytes of X.
  const struct {
    const char *What;
    QString Geometry;
    const char *Damage;
  } cases[] = {
      {"NaN", pointText(nan, 5), "не является конечным числом"},
      {"infinite X", pointText(inf, 5), "не является конечным числом"},
      {"1e308", pointText(1e308, 5), "за пределами карты"},
      {"-1e308 in Y", pointText(5, -1e308), "за пределами карты"},
      {"a digit lost", pipeText.left(40) + pipeText.mid(41), "нечётное число шестнадцатеричных цифр"},
      {"a digit more", pipeText + QLatin1Char('0'), "нечётное число шестнадцатеричных цифр"},
      {"a byte lost", pipeText.left(40) + pipeText.mid(42), "длина текста геометрии"},
      {"not hexadecimal", pointText(1, 2).replace(20, 1, QLatin1Char('G')), "не шестнадцатеричная цифра"},
      {"cut short", pointText(1, 2).left(30), "не прочитан"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TIntList layers, ids;
    // Counted anew in each pass, because every case leaves its good first object in the layer.
    const int before = Rows(C.JuncLayer);
    QStringList group = {Group(C.JuncLayer, {}), Row(C.JuncLayer, A, {})};
    group << IntToHex16(B) + QLatin1Char('\t') + c.Geometry;
    const QString error = M.AddObjects(group, layers, ids, nullptr, 7);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Строка 9: объект не вставлен, его геометрия повреждена: ")) &&
                error.contains(QString::fromUtf8(c.Damage)))
        << error.toStdString();
    EXPECT_EQ(Rows(C.JuncLayer), before + 1) << "the first object stays, the damaged one is not pasted";
  }
  // An object that lies nowhere is pasted as it was copied.
  TIntList layers, ids;
  // Infinity in both coordinates means no place and is accepted, unlike the case above with only X
  // infinite.
  const QStringList nowhere = {Group(C.JuncLayer, {}), IntToHex16(A) + QLatin1Char('\t') + pointText(inf, inf)};
  EXPECT_EQ(M.AddObjects(nowhere, layers, ids), QString());
  EXPECT_TRUE(IsNoPlace(C.JuncLayer->FirstPoint(ids.GetTag(ids.IndexOf(A)))));
}

TEST_F(Paste, ALayerKeyAboveTwoToTheThirtyFirstTranslates) {
  Copy();
  // The key fills all 64 bits and is negative as qint64; cut to 32 bits it would be 76543210 and
  // the search below would miss it.
  const QString big = QStringLiteral("FEDCBA9876543210");
  Nodes[0] = Group(C.JuncLayer, {QStringLiteral("Name")}, big);
  Nodes[1] = Row(C.JuncLayer, A, {QStringLiteral("a")});
  Nodes[2] = Row(C.JuncLayer, B, {QStringLiteral("b")});
  EXPECT_EQ(M.AddObjects(Nodes, Layers, IDs), QString());
  const int at = Layers.IndexOf(qint64(0xFEDCBA9876543210ULL));
  ASSERT_GE(at, 0);
  // The layer was found by the name in the heading, since this key is not its own; the foreign key
  // is recorded as pointing to it.
  EXPECT_EQ(Layers.GetObj(at), static_cast<TObject *>(C.JuncLayer));
}

} // namespace
