// Transfers between layers: by place, and by an inexact key scored on all
// processors.

#include "../map/MapTestKit.h"
#include "FailureText.h"
#include "ToolsTestKit.h"

#include "core/CommonSubsequence.h"
#include "tools/CopyData.h"
#include "tools/CopyDataPrivate.h"
#include "tools/ParallelRunner.h"

#include <random>

using namespace MapTest;
using namespace ToolsTest;

namespace {

// One point object to create: where it stands and the UTF-8 text that goes into the column Fill is
// told to use.
struct TPt {
  double X, Y;
  const char *Value;
};

class CopyDataTest : public TModelFixture {
protected:
  // Columns are addressed by number from here on, counted from 1 in the order of these lists:
  // Value is 1 in Src, and Target, Kind and Key are 1, 2 and 3 in Dst. A column inserted in the
  // middle would shift the numbers in every test.
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    Src = AddLayer(M, Full("Background", "Src"), QStringLiteral("Источник"), {QStringLiteral("Value")});
    Dst = AddLayer(M, Full("Model", "Dst"), QStringLiteral("Приемник"),
                   {QStringLiteral("Target"), QStringLiteral("Kind\r\nType=N"), QStringLiteral("Key")});
    Kinds = AddLayer(M, Full("Table", "Kinds"), QStringLiteral("Виды"), {QStringLiteral("Name")});
    // Makes Kind a lookup: the cell holds a row key of Kinds, while transfers offer it the text of
    // Name.
    Dst->Sem()->SetPK(2, Full("Table", "Kinds"), QStringLiteral("Name"));
    for (const auto &[id, name] : {std::pair{100, "Сталь"}, std::pair{101, "Чугун"}}) {
      Kinds->Sem()->Add(id);
      Kinds->Sem()->Put(1, id, QString::fromUtf8(name), 0);
    }
  }
  // The ids come back in the order of Points, so a test can name an object by its index in the
  // list it passed.
  std::vector<qint64> Fill(VGLayer *L, const std::vector<TPt> &Points, int Col) {
    std::vector<qint64> ids;
    for (const TPt &p : Points) {
      ids.push_back(AddPoint(L, p.X, p.Y));
      L->Sem()->Put(Col, ids.back(), QString::fromUtf8(p.Value), 0);
    }
    return ids;
  }
  static TStringList Params(const QStringList &Lines) {
    TStringList p;
    for (const QString &l : Lines)
      p.Add(l);
    return p;
  }
  // The radius is passed as text so that malformed values can be tried too. An empty SrcField asks
  // for the source's id instead of a column.
  TStringList Place(const QString &LimRad, const QString &SrcField = QStringLiteral("Value"),
                    const QString &DstField = QStringLiteral("Target")) {
    return Params({"SrcLayer=" + Src->Name, "DstLayer=" + Dst->Name, "SrcField=" + SrcField, "DstField=" + DstField,
                   "LimRad=" + LimRad});
  }
  // "value" per target, "value*" when selected.
  QStringList Targets(const std::vector<qint64> &Ids, int Col = 1) {
    QStringList r;
    for (qint64 id : Ids)
      r.append(Dst->Sem()->Get(Col, id, -1) + (Dst->Sem()->IsMask(id, TTag::kMaskSelected) ? "*" : ""));
    return r;
  }

  TAlphaRender M;
  VGLayer *Src = nullptr, *Dst = nullptr, *Kinds = nullptr;
};

} // namespace

TEST_F(CopyDataTest, TransferByPlace) {
  // In the second case source a is 1.5 from the first target and 1 from the second, so the second
  // gets a. The first then falls back to b at distance 6.5, which radius 10 admits and radius 3,
  // in the case after it, does not. A source serves one target, hence the surplus ones stay empty.
  const struct {
    const char *Name;
    std::vector<TPt> Sources, Targets;
    const char *LimRad;
    const char *SrcField;
    int Result;
    QStringList After;
  } cases[] = {
      {"no source within the radius", {{0, 0, "7"}}, {{10, 0, "old"}}, "5", "Value", 0, {"old"}},
      {"the closer target wins, the other takes the next source",
       {{0, 0, "a"}, {5, 0, "b"}},
       {{-1.5, 0, ""}, {1, 0, ""}},
       "10",
       "Value",
       2,
       {"b*", "a*"}},
      {"the next source lies beyond the radius", {{0, 0, "a"}, {5, 0, "b"}}, {{-1.5, 0, ""}, {1, 0, ""}}, "3",
       "Value", 1, {"", "a*"}},
      {"surplus targets stay empty", {{0, 0, "a"}}, {{1, 0, ""}, {2, 0, ""}, {3, 0, ""}}, "10", "Value", 1,
       {"a*", "", ""}},
      {"a negative radius finds nothing", {{0, 0, "a"}}, {{0, 0, ""}}, "-1", "Value", 0, {""}},
      {"no source column: the source's id", {{0, 0, "a"}}, {{1, 0, ""}}, "10", "", 1, {"#0*"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Both layers are emptied so that objects of the previous case cannot take part in the
    // matching.
    Src->Clear(1);
    Dst->Clear(1);
    const std::vector<qint64> sources = Fill(Src, c.Sources, 1);
    const std::vector<qint64> targets = Fill(Dst, c.Targets, 1);
    EXPECT_EQ(BestTransferIn(M, Place(QString::fromLatin1(c.LimRad), QString::fromLatin1(c.SrcField))), c.Result);
    // An id is known only once the source exists, so the table writes #0 for the first source's id
    // and it is filled in here.
    QStringList after = c.After;
    for (QString &a : after)
      a.replace(QStringLiteral("#0"), QString::number(sources[0]));
    EXPECT_EQ(Targets(targets), after);
  }
}

TEST_F(CopyDataTest, TransferByPlaceThroughALookupAndItsFailures) {
  // The source is in lower case while Kinds holds the name with a capital, so the lookup has to
  // ignore case. The cell then receives the key 101, not the text.
  Fill(Src, {{0, 0, "чугун"}}, 1);
  const std::vector<qint64> t = Fill(Dst, {{1, 0, ""}}, 1);
  EXPECT_EQ(BestTransferIn(M, Place("5", "Value", "Kind")), 1);
  EXPECT_EQ(Dst->Sem()->Get(2, t[0], -1), QStringLiteral("101"));

  // A value that Kinds lacks is a failure that names the value, as is a radius that is no number.
  // A field or layer that does not exist gives -1 instead.
  Src->Sem()->Put(1, Src->Sem()->GetKey(0), QStringLiteral("Медь"), 0);
  EXPECT_EQ(FailureOf([&] { BestTransferIn(M, Place("5", "Value", "Kind")); }),
            QStringLiteral("Значение (Медь) не найдено в справочнике поля"));
  EXPECT_FALSE(FailureOf([&] { BestTransferIn(M, Place("x")); }).isEmpty());
  EXPECT_EQ(BestTransferIn(M, Place("5", "Value", "Nothing")), -1);
  EXPECT_EQ(BestTransferIn(M, Params({"SrcLayer=none", "DstLayer=" + Dst->Name, "DstField=Target", "LimRad=1"})), -1);

  TFakeProgress progress;
  progress.CancelWhen = [](const QString &Oper, const QString &) { return Oper == "Построение соответствия"; };
  EXPECT_EQ(BestTransferIn(M, Place("5")), -1);
  // The successful transfer above wrote to Kind, so Target is still untouched and an empty cell
  // proves that the cancelled run wrote nothing.
  EXPECT_EQ(Dst->Sem()->Get(1, t[0], -1), QString());
  EXPECT_TRUE(progress.Hidden);
  Dst->Clear(1);
  EXPECT_EQ(BestTransferIn(M, Place("5")), -1); // no target object
}

// Scores as the report shows them, writes best first, one source per target.
TEST_F(CopyDataTest, TransferByKey) {
  const std::vector<qint64> s = Fill(Src, {{0, 0, "AB-12"}, {0, 1, "Ул. Ленина 5"}, {0, 2, ""}, {0, 3, "X"}}, 1);
  Src->Sem()->AddCol(QStringLiteral("Diameter=Диаметр"));
  // Gives the sources 100, 200, 300 and 400, so the value in a report row tells which source was
  // used.
  for (size_t i = 0; i < s.size(); ++i)
    Src->Sem()->Put(2, s[i], QString::number(100 * (i + 1)), 0);
  const std::vector<qint64> t = Fill(Dst, {{0, 0, "AC-12"}, {0, 1, "Ул. Ленина 5"}, {0, 2, ""}}, 3);
  auto run = [&](const char *Fix) {
    return BestTransferByKey(M, Params({"SrcLayer=" + Src->Name, "DstLayer=" + Dst->Name, "SrcKey=Value",
                                        "DstKey=Key", "SrcField=Diameter=Диаметр", "DstField=Diameter",
                                        "FixCharCnt=" + QString::fromLatin1(Fix)}));
  };
  std::unique_ptr<TStringList> report = run("");
  ASSERT_TRUE(report);
  // The literal is broken after \x1A because a hex escape takes in all hex digits that follow, and
  // F is one.
  EXPECT_EQ(report->Get(0), QStringLiteral("Pos=Номер п/п\tSrcKey=Ключ источника\tDstKey=Ключ получателя\t"
                                           "Diff=Соответствие\x1A"
                                           "F\tVal=Значение"));
  ASSERT_EQ(report->Count(), 3); // the two empty keys score 0
  EXPECT_EQ(report->Get(1), QStringLiteral("1\tУл. Ленина 5\tУл. Ленина 5\t100\t200"));
  // The keys share four characters of five. KeyScore gives 204 of 255 for this pair below, which
  // is the 80 percent shown here.
  EXPECT_EQ(report->Get(2), QStringLiteral("2\tAB-12\tAC-12\t80\t100"));
  const int col = Dst->Sem()->ColID(QStringLiteral("Diameter"));
  ASSERT_GT(col, 0); // made like the source column
  EXPECT_EQ(Dst->Sem()->ColCapt(col), QStringLiteral("Диаметр"));
  EXPECT_EQ(Dst->Sem()->Get(col, t[2], -1), QString());
  // Unlike the transfer by place, this one leaves the written target unselected.
  EXPECT_FALSE(Dst->Sem()->IsMask(t[0], TTag::kMaskSelected));

  // The first run filled this cell. It is emptied so that finding it empty after the second run
  // shows the pair was refused.
  Dst->Sem()->Put(col, t[0], QString(), 0);
  report = run("2");
  ASSERT_EQ(report->Count(), 2); // "AB" and "AC" differ in the first two characters
  EXPECT_EQ(Dst->Sem()->Get(col, t[0], -1), QString());

  // Scratch space shared by the four calls and handed over empty, so KeyScore cannot count on a
  // size prepared by the caller.
  std::vector<qint32> work;
  EXPECT_EQ(KeyScore("AB-12", "AC-12", 0, work), 204);
  EXPECT_EQ(KeyScore("AB-12", "AC-12", 2, work), 0);
  EXPECT_EQ(KeyScore("ключ", "ключ", 0, work), 255);
  // Two empty keys are equal, yet score 0 and not 255; otherwise objects without a key would be
  // paired with each other.
  EXPECT_EQ(KeyScore("", "", 0, work), 0);
  EXPECT_EQ(BestTransferByKey(M, Params({"SrcLayer=" + Src->Name, "DstLayer=" + Dst->Name, "SrcKey=Value",
                                         "DstKey=Nothing", "SrcField=Value", "DstField=Target"})),
            nullptr);
}

TEST_F(CopyDataTest, TransferByKeyCancelledWhileScoringWritesNothing) {
  // Keys too long for the bit-parallel match, so that the scoring outlasts
  // the first look at the progress.
  std::vector<TPt> many;
  // The same 300 points go into both layers, which makes 90000 pairs to score. Each target has a
  // perfect match, so without the cancel the first one would be filled.
  for (int i = 0; i < 300; ++i)
    many.push_back({0, double(i), "улица Строителей дом двадцать пять корпус три подъезд второй этаж пятый квартира"});
  Fill(Src, many, 1);
  const std::vector<qint64> t = Fill(Dst, many, 3);
  TFakeProgress progress;
  // The text must equal the name of the scoring step; with any other text the cancel would not
  // fire and the transfer would run through.
  progress.CancelWhen = [](const QString &Oper, const QString &) { return Oper == "Сопоставление"; };
  SetParallelProcessorCount(1);
  EXPECT_EQ(BestTransferByKey(M, Params({"SrcLayer=" + Src->Name, "DstLayer=" + Dst->Name, "SrcKey=Value",
                                         "DstKey=Key", "SrcField=Value", "DstField=Target"})),
            nullptr);
  // The count is set outside the fixture and would outlive this test. The check above is an
  // EXPECT, which does not return on failure, so this line is still reached.
  SetParallelProcessorCount(0);
  EXPECT_EQ(Dst->Sem()->Get(1, t[0], -1), QString());
  EXPECT_TRUE(progress.Hidden);
}

// The bit-parallel match of short keys agrees with the table of LcsLength.
TEST(KeyMatch, BitParallelAgreesWithTheTable) {
  // A fixed seed gives the same 2000 pairs in every run, so a disagreement can be reproduced.
  std::mt19937 rnd(7);
  std::vector<qint32> work(70 * 70);
  for (int round = 0; round < 2000; ++round) {
    // The first text may be empty. The second has 1 to 64 characters, because each of its
    // positions takes one bit of a 64-bit mask.
    std::vector<quint16> a(rnd() % 40), b(1 + rnd() % 64);
    QString ta, tb;
    // Each character is kept twice: as a code 0 to 3 that indexes the masks, and as a letter a to
    // d for the table. Four letters make repeats and long common subsequences frequent.
    for (auto &c : a) {
      c = quint16(rnd() % 4);
      ta += QChar(u'a' + c);
    }
    for (auto &c : b) {
      c = quint16(rnd() % 4);
      tb += QChar(u'a' + c);
    }
    std::vector<quint64> masks(4, 0);
    // Bit j of a character's mask is set where that character stands at position j: "abca" gives 9
    // for a, 2 for b and 4 for c. The cast matters, as shifting an int would not reach the upper
    // positions.
    for (size_t j = 0; j < b.size(); ++j)
      masks[b[j]] |= quint64(1) << j;
    ASSERT_EQ(BitParallelLcs(a, masks, int(b.size())), LcsLength(ta, tb, 0, work.data(), qint64(work.size()) - 1))
        << ta.toStdString() << " " << tb.toStdString();
  }
}
