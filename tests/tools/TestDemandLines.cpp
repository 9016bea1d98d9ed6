// Demand lists of junctions: one junction's lines, area demand, address keys,
// demand and required pressure from address layers, and merged house inlets.

#include "DemandTestKit.h"
#include "FailureText.h"

#include "core/IdList.h"
#include "tools/DemandLines.h"

#include <cmath>

using namespace DemandTest;

namespace {

// Adds nothing to the shared demand model; the name only groups the tests below.
class DemandUtilsTest : public TDemandModel {};

const QString CRLF = QStringLiteral("\r\n");

} // namespace

// The table keeps a cell of one line without its final break, so a one-line
// list reads back as that line.
TEST_F(DemandUtilsTest, LinesOfOneJunction) {
  // Line n of Pattern belongs to line n of Demand, and both cells must change together. With
  // patterns 8, 7 and volumes 4, 10, adding 2.5 to pattern 7 touches the second line only and
  // gives 12.5. When the pattern has no volume line of its own, neither cell is written.
  const struct {
    const char *Name;
    const char *Pattern, *Demand;
    bool Add; // else delete
    const char *PatternID;
    // Used only when adding; deleting goes by the pattern alone.
    double Volume;
    const char *PatternAfter, *DemandAfter;
  } cases[] = {
      {"a first line", "", "", true, "7", 2.5, "7", "2.50000000"},
      {"a new pattern goes first in both cells", "8", "4", true, "7", 2.5, "7\r\n8\r\n", "2.50000000\r\n4\r\n"},
      {"a pattern present adds to its own line", "8\r\n7\r\n", "4\r\n10\r\n", true, "7", 2.5, "8\r\n7\r\n",
       "4\r\n12.50000000\r\n"},
      {"a pattern line without a volume line writes nothing", "8\r\n7\r\n", "4", true, "7", 2.5, "8\r\n7\r\n", "4"},
      {"a lone CR and LF split lines too", "8\r7", "4\n10", true, "7", 1, "8\r\n7\r\n", "4\r\n11.00000000\r\n"},
      {"deleting the only line empties both", "7", "10", false, "7", 0, "", ""},
      {"deleting one of two leaves the other", "7\r\n8\r\n", "1\r\n2\r\n", false, "7", 0, "8", "2"},
      {"a pattern present twice loses both lines", "7\r\n8\r\n7\r\n", "1\r\n2\r\n3\r\n", false, "7", 0, "8", "2"},
      {"a volume without a pattern stays", "7", "1\r\n5\r\n", false, "7", 0, "", "5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const qint64 j = Junction(0, 0, QString::fromLatin1(c.Pattern), QString::fromLatin1(c.Demand));
    if (c.Add)
      AddNodeDemand(*Junc, j, QString::fromLatin1(c.PatternID), c.Volume);
    else
      DeleteNodeDemand(*Junc, j, QString::fromLatin1(c.PatternID));
    EXPECT_EQ(Get(Junc, j, "Pattern"), QString::fromLatin1(c.PatternAfter));
    // Demand is read through CellText because Get gives "0" for an empty cell of this column,
    // which would hide the difference between an empty list and a zero volume.
    EXPECT_EQ(CellText(*Junc->Sem(), Col(Junc, "Demand"), j), QString::fromLatin1(c.DemandAfter));
  }
}

TEST_F(DemandUtilsTest, SewageColumnsAndStrictVolumes) {
  // This layer names its pattern column DWPattern instead of Pattern, and AddNodeDemand has to
  // find it by itself.
  VGLayer *sewer = AddLayer(M, Full("Model", "Manhole"), QStringLiteral("Колодцы"),
                            {QStringLiteral("DWPattern"), QStringLiteral("Demand")});
  const qint64 m = AddPoint(sewer, 0, 0);
  EXPECT_TRUE(AddNodeDemand(*sewer, m, QStringLiteral("7"), 1));
  EXPECT_EQ(sewer->Sem()->Get(1, m, -1), QStringLiteral("7"));
  EXPECT_EQ(sewer->Sem()->Get(2, m, -1), QStringLiteral("1.00000000"));
  VGLayer *bare = AddLayer(M, Full("Background", "Bare"), QStringLiteral("Без столбцов"), {QStringLiteral("Demand")});
  // With neither pattern column present there is nowhere to put the line, and the answer is false.
  EXPECT_FALSE(AddNodeDemand(*bare, AddPoint(bare, 0, 0), QStringLiteral("7"), 1));

  // An existing line that is not a plain number stops before anything is
  // written (a typed Demand column refuses such a line; an untyped one holds it).
  sewer->Sem()->Put(2, m, QStringLiteral("1,5"), 0);
  // A decimal comma is refused here, while the volumes of address layers accept it (see "4,5" in
  // DemandFromAddresses).
  EXPECT_FALSE(FailureOf([&] { AddNodeDemand(*sewer, m, QStringLiteral("7"), 1); }).isEmpty());
  EXPECT_EQ(sewer->Sem()->Get(2, m, -1), QStringLiteral("1,5"));
}

TEST_F(DemandUtilsTest, AreaDemandIsSpreadInPortions) {
  const qint64 a = Junction(0, 0), b = Junction(10, 0), c = Junction(20, 0);
  // Prepares the dialog's answer, then spreads the volume over the given junctions. The volume is
  // text so that malformed input can be passed.
  auto spread = [&](std::initializer_list<qint64> Ids, const char *Volume) {
    TIntList list;
    for (qint64 id : Ids)
      list.Add(id, 0);
    Dialog.Ok({QStringLiteral("DemPat=7"), QStringLiteral("DemVol=") + QLatin1String(Volume)});
    AddAreaDemand(M, list);
  };
  spread({a}, "10");
  // With a single junction all the portions land on the same line and add up to the whole volume
  // again.
  EXPECT_EQ(Get(Junc, a, "Pattern"), QStringLiteral("7"));
  EXPECT_EQ(Get(Junc, a, "Demand"), QStringLiteral("10.00000000"));
  ASSERT_EQ(Dialog.Asked.size(), 1u);
  EXPECT_EQ(Dialog.Asked[0].Caption, QStringLiteral("Добавление потребления/утечек на область"));
  EXPECT_TRUE(Dialog.Asked[0].Struct[1].endsWith(QStringLiteral("7=Жилье") + QChar(0x1A) + QStringLiteral("8=Утечки")));

  // Nothing to spread, and portions that round to nothing, end at once.
  for (const char *none : {"0", "-5", "4.9e-324"}) {
    SCOPED_TRACE(none);
    spread({b}, none);
    EXPECT_EQ(Get(Junc, b, "Demand"), QStringLiteral("0")) << "the empty cell's own text";
  }
  EXPECT_FALSE(FailureOf([&] { spread({b}, "много"); }).isEmpty());

  // The portions go to junctions at random. The seed makes the run repeatable, though the check on
  // the sum holds for any split.
  DemandRandom().seed(5);
  spread({b, c}, "30");
  double sum = 0;
  // Adds up both cells line by line, since how many portions each junction received is not fixed.
  for (qint64 id : {b, c})
    for (const QString &line : CellLines(*Junc->Sem(), Col(Junc, "Demand"), id))
      sum += line.toDouble();
  EXPECT_DOUBLE_EQ(sum, 30); // twenty portions of 1.5, exact in binary
}

TEST(DemandAddressKey, SpellingsOfOneAddressGiveOneKey) {
  // Commas and dots count as blanks, runs of blanks shrink to one, and the ends are trimmed. The
  // leading "г" goes even when no region is given. Letter case is kept, so ignoring it is left to
  // whoever compares keys.
  const struct {
    const char *Text, *Region, *Key;
  } cases[] = {
      {"г Самара, ул. Ленина, д. 5", "Самара", "Самара ул Ленина д 5"},
      {"Самара ул Ленина д 5", " Самара ", "Самара ул Ленина д 5"},
      {"  г Самара,,ул.Ленина  ", "Самара", "Самара ул Ленина"},
      {"г Тверь, ул Мира", "", "Тверь ул Мира"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AddressKey(QString::fromUtf8(c.Text), QString::fromUtf8(c.Region)), QString::fromUtf8(c.Key)) << c.Text;
}

TEST_F(DemandUtilsTest, DemandFromAddresses) {
  // The region from the settings takes part in building the keys, so "г Самара, ул Ленина, 1" and
  // "Самара ул. Ленина 1" meet as one address.
  ProgramSettings->SetValue(QStringLiteral("edRegion"), QStringLiteral("Самара"));
  const QString lenina = QStringLiteral("г Самара, ул Ленина, 1");
  // Three dead ends on one address, a pass-through junction, and one far off.
  const qint64 hub = Junction(0, 0);
  qint64 dead[3];
  for (int i = 0; i < 3; ++i) {
    // The matching address is the second line of the cell, so every line has to be tried, not just
    // the first.
    dead[i] = Junction(10 * (i + 1), 0, QStringLiteral("7\r\n8\r\n"), QStringLiteral("5\r\n6\r\n"),
                       QStringLiteral("Дом 9") + CRLF + lenina);
    Pipe(hub, dead[i]);
  }
  const qint64 through = Junction(0, 40, {}, {}, QStringLiteral("Самара ул Мира 2"));
  Pipe(hub, through);
  // The second pipe has no junction at its other end, but it is enough to keep this one from being
  // a dead end.
  Pipe(through, -1);
  // Has no address, so demand can reach it by distance only: the address at (1000, 1050) is 50
  // away.
  const qint64 far = Junction(1000, 1000, QStringLiteral("7"), QStringLiteral("100"));

  // The volume 30 is divided among the three dead ends with this address, 10 for each.
  const qint64 shared = Address(0, 0, QStringLiteral("Самара ул. Ленина 1"), QStringLiteral("30"), true);
  // Matches in spite of the capitals, and the decimal comma is read as 4.5.
  const qint64 lettered = Address(0, 0, QStringLiteral("САМАРА УЛ МИРА 2"), QStringLiteral("4,5"), true);
  const qint64 near = Address(1000, 1050, QStringLiteral("Самара ул Дальняя 3"), QStringLiteral("7"));
  const qint64 lost = Address(5000, 5000, QString(), QStringLiteral("2"));
  // Stands right on the far junction, but its volume is no usable number: nothing is added to the
  // 7 there, and the address is not reported as unplaced.
  const qint64 unknown = Address(1000, 1000, QStringLiteral("Самара ул Нет"), QStringLiteral("NAN"));

  EXPECT_EQ(ReplaceDemandFromAddresses(M), QStringLiteral("Не выбран слой потребления"));
  M.CurrentLayer = Addr;
  Dialog.Cancel();
  // An empty answer means there is no message to show. It comes back after a cancel as well as
  // after success, so it does not tell that anything was written.
  EXPECT_EQ(ReplaceDemandFromAddresses(M), QString());
  EXPECT_EQ(Get(Junc, far, "Demand"), QStringLiteral("100"));

  Dialog.Ok({QStringLiteral("LUValue=7")});
  EXPECT_EQ(ReplaceDemandFromAddresses(M), QString());
  for (qint64 j : dead) {
    EXPECT_EQ(Get(Junc, j, "Pattern"), QStringLiteral("7\r\n8\r\n"));
    // Only the line of the chosen pattern is replaced, 5 by 10; the line of pattern 8 keeps its 6.
    EXPECT_EQ(Get(Junc, j, "Demand"), QStringLiteral("10.00000000\r\n6\r\n"));
  }
  EXPECT_EQ(Get(Junc, through, "Demand"), QStringLiteral("4.50000000"));
  EXPECT_EQ(Get(Junc, far, "Demand"), QStringLiteral("7.00000000")) << "its own line of the pattern went first";
  // Selection marks the addresses whose demand found no junction.
  EXPECT_TRUE(Selected(Addr, lost));
  for (qint64 a : {shared, lettered, near, unknown})
    EXPECT_FALSE(Selected(Addr, a));

  Addr->Sem()->DelCol(Col(Addr, "Vol"));
  EXPECT_EQ(ReplaceDemandFromAddresses(M), QStringLiteral("В слое не найдены требуемые поля (DaData, Vol, Addr)"));
}

TEST_F(DemandUtilsTest, CancelStopsTheReplacementKeepingWhatWasWritten) {
  const qint64 a = Junction(0, 0, QStringLiteral("7"), QStringLiteral("1"));
  const qint64 b = Junction(10, 0, QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("ул Мира 1"));
  Address(0, 0, QStringLiteral("ул Мира 1"), QStringLiteral("5"), true);
  M.CurrentLayer = Addr;
  ToolsTest::TFakeProgress progress;
  progress.CancelWhen = [](const QString &Oper, const QString &) { return Oper == QStringLiteral("Проход 1/3"); };
  Dialog.Ok({QStringLiteral("LUValue=7")});
  EXPECT_EQ(ReplaceDemandFromAddresses(M), QString());
  // "0" is how an emptied cell reads. The old lines of the pattern were removed before the first
  // pass, and the cancel does not bring them back; the 5 from the address was not written either.
  EXPECT_EQ(Get(Junc, a, "Demand"), QStringLiteral("0"));
  EXPECT_EQ(Get(Junc, b, "Demand"), QStringLiteral("0"));
  EXPECT_TRUE(progress.Hidden);
}

TEST_F(DemandUtilsTest, RequiredPressureFromFloors) {
  const qint64 matched = Junction(0, 0, {}, {}, QStringLiteral("ул Ленина 1"));
  // The same address spelled differently: every junction with the key receives the pressure, not
  // just the first one found.
  const qint64 twice = Junction(5, 0, {}, {}, QStringLiteral("ул. Ленина, 1"));
  const qint64 unmatched = Junction(10, 0, {}, {}, QStringLiteral("ул Нет 9"));
  // An old value that must disappear, so that a junction without a match does not keep a stale
  // pressure.
  Set(Junc, unmatched, "ReqPress", QStringLiteral("10"));
  const qint64 floors = Address(0, 0, QStringLiteral("ул Ленина 1"), {});
  Set(Addr, floors, "ReqPress", QStringLiteral("25"));
  const qint64 nowhere = Address(0, 0, QStringLiteral("ул Другая 2"), {});
  Set(Addr, nowhere, "ReqPress", QStringLiteral("30"));

  EXPECT_EQ(ReplaceRequiredPressure(M), QStringLiteral("Не выбран слой этажности"));
  M.CurrentLayer = Addr;
  EXPECT_EQ(ReplaceRequiredPressure(M), QString());
  for (qint64 j : {matched, twice}) {
    EXPECT_EQ(Get(Junc, j, "ReqPress"), QStringLiteral("25"));
    EXPECT_FALSE(Selected(Junc, j));
  }
  EXPECT_EQ(Get(Junc, unmatched, "ReqPress"), QString());
  // Leftovers are selected on both sides: junctions that got no pressure and addresses that no
  // junction matched.
  EXPECT_TRUE(Selected(Junc, unmatched));
  EXPECT_FALSE(Selected(Addr, floors));
  EXPECT_TRUE(Selected(Addr, nowhere));

  Junc->Sem()->DelCol(Col(Junc, "ReqPress"));
  EXPECT_EQ(ReplaceRequiredPressure(M), QStringLiteral("Не найдены требуемые поля"));
}

TEST_F(DemandUtilsTest, InletsOfAHouseShareTheirDemand) {
  VGLayer *houses = AddLayer(M, Full("Background", "Houses"), QStringLiteral("Дома"), {QStringLiteral("Name")});
  auto square = [&](double X) {
    // The fifth point repeats the first and closes the outline.
    return AddLine(houses, {{X, 0}, {X + 20, 0}, {X + 20, 20}, {X, 20}, {X, 0}});
  };
  const qint64 house = square(0), loadedHouse = square(100), emptyHouse = square(200);
  // The first three junctions lie 1, 2 and 1 from the outline, within the radius of 2.5 given
  // below. One of them has no demand, which is what makes the house need merging.
  const qint64 a = Junction(-1, 5, QStringLiteral("7"), QStringLiteral("1"));
  const qint64 b = Junction(10, 22, QStringLiteral("7"), QStringLiteral("2\r\n0.5\r\n"));
  const qint64 c = Junction(21, 10);
  const qint64 far = Junction(10, 30, QStringLiteral("7"), QStringLiteral("4")); // 10 from the outline
  // Both inlets of this house already carry demand, so they must keep their different patterns.
  const qint64 d = Junction(99, 5, QStringLiteral("7"), QStringLiteral("1"));
  const qint64 e = Junction(121, 5, QStringLiteral("8"), QStringLiteral("1"));

  Ask.TextReply = QStringLiteral("2.5");
  AverageInletDemand(houses, Junc);
  // Pattern 7 adds up to 1 + 2 = 3, and the volume without a pattern stays a line of its own, 0.5.
  // Each of the three inlets receives both lines in full.
  for (qint64 j : {a, b, c}) {
    EXPECT_EQ(Get(Junc, j, "Pattern"), QStringLiteral("7"));
    EXPECT_EQ(Get(Junc, j, "Demand"), QStringLiteral("3.0000\r\n0.5000\r\n"));
  }
  EXPECT_EQ(Get(Junc, far, "Demand"), QStringLiteral("4"));
  EXPECT_EQ(Get(Junc, d, "Pattern"), QStringLiteral("7")) << "every inlet of the house carries demand";
  EXPECT_EQ(Get(Junc, e, "Pattern"), QStringLiteral("8"));
  // Only a house whose inlets were rewritten is selected; one left as it was and one without
  // inlets are not.
  EXPECT_TRUE(Selected(houses, house));
  EXPECT_FALSE(Selected(houses, loadedHouse));
  EXPECT_FALSE(Selected(houses, emptyHouse));

  Ask.TextReply = QStringLiteral("два");
  EXPECT_FALSE(FailureOf([&] { AverageInletDemand(houses, Junc); }).isEmpty());
}
