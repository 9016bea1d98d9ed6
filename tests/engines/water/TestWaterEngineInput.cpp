// The input reader: bad text gives a non-zero code and a message naming the
// line, nothing crashes; the program's own additions to the format are read.

#include "EngineLib.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace {

// A small valid network; cases below replace one of its lines.
const char *const Base =
    "[TITLE]\n"
    "test\n"
    "[JUNCTIONS]\n"
    " J1  10  5\n"
    " J2  12  5\n"
    "[RESERVOIRS]\n"
    " R1  100\n"
    "[PIPES]\n"
    " P1  R1  J1  1000  200  100\n"
    " P2  J1  J2  1000  150  100\n"
    "[CURVES]\n"
    " C1  0  50\n"
    " C1  10  40\n"
    "[OPTIONS]\n"
    " Units  LPS\n"
    "[END]\n";

std::string Replace(std::string text, const std::string &from, const std::string &to) {
  const std::size_t p = text.find(from);
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

struct TBadCase {
  const char *Name;
  const char *From;
  const char *To;
  const char *Expect;  // text the message must contain (UTF-8)
};

const TBadCase BadCases[] = {
  {"UnknownSection", "[CURVES]", "[FOO]\n x\n[CURVES]", "Ошибка 299: неизвестный раздел «[FOO]» (строка 11"},
  {"MissingNode", " P2  J1  J2 ", " P2  J1  J9 ", "Ошибка 203: неизвестный узел «J9» (строка 10"},
  {"PipeToItself", " P2  J1  J2 ", " P2  J1  J1 ", "Ошибка 222"},
  {"CurveNotIncreasing", " C1  10  40", " C1  0  40", "Ошибка 230"},
  {"UnreadableNumber", " J2  12  5", " J2  1x2  5", "Ошибка 202: недопустимое числовое значение «1x2» (строка 5"},
  {"DuplicateId", " J2  12  5", " J1  12  5", "Ошибка 215"},
  {"UnknownPattern", " J2  12  5", " J2  12  5  PAT", "Ошибка 205"},
  {"BadOption", " Units  LPS", " Units  XYZ", "Ошибка 213"},
  {"RuleOutOfPlace", "[END]", "[RULES]\nTHEN LINK P1 STATUS IS OPEN\n[END]", "Ошибка 221"},
  {"AbsurdLength", " P1  R1  J1  1000 ", " P1  R1  J1  1e308 ", "Ошибка 202: недопустимое числовое значение «1e308» (строка 9"},
  {"AbsurdDiameter", " P2  J1  J2  1000  150 ", " P2  J1  J2  1000  1e30 ", "«1e30» (строка 10"},
  {"AbsurdRoughness", " P2  J1  J2  1000  150  100", " P2  J1  J2  1000  150  1e-308", "«1e-308» (строка 10"},
  {"AbsurdDemand", " J2  12  5", " J2  12  1e200", "«1e200» (строка 5"},
  {"AbsurdElevation", " J1  10  5", " J1  1e308  5", "«1e308» (строка 4"},
  {"AbsurdPatternFactor", "[CURVES]", "[PATTERNS]\n PT 1 1e308\n[CURVES]", "«1e308» (строка 12"},
  {"RuleStartsWithIf", "[END]", "[RULES]\nIF JUNCTION J1 PRESSURE > 10\nTHEN LINK P1 STATUS IS CLOSED\n[END]",
   "Ошибка 221: условие правила стоит не на своем месте (строка 17"},
  {"RepeatedJunctionDiffers", " J2  12  5", " J2  12  5\n J2  13  5", "Ошибка 215: повторяющийся идентификатор «J2» (строка 6"},
  {"PressureHeldInReservoir", "[OPTIONS]", "[PUMPS]\n U1 R1 J1 HEAD C1\n[PRESS]\n U1 R1 30\n[OPTIONS]", "Ошибка 218"},
  {"PressureHeldByPipe", "[OPTIONS]", "[PRESS]\n P1 J1 30\n[OPTIONS]", "Ошибка 216"},
  {"PumpWithoutHead", "[OPTIONS]", "[PUMPS]\n U1 R1 J1\n[OPTIONS]", "Ошибка 226"},
  // Names in Windows-1251, as the program writes them ("УзелА", "Колодец"),
  // come back whole in the messages, closing mark included.
  {"UnknownCyrillicNode", " P2  J1  J2 ", " P2  J1  \xD3\xE7\xE5\xEB\xC0 ",
   "Ошибка 203: неизвестный узел «УзелА» (строка 10"},
  {"RepeatedCyrillicId", " J2  12  5", " J2  12  5\n \xCA\xEE\xEB\xEE\xE4\xE5\xF6  12  5\n \xCA\xEE\xEB\xEE\xE4\xE5\xF6  13  5",
   "Ошибка 215: повторяющийся идентификатор «Колодец» (строка 7"},
};

void PrintTo(const TBadCase &c, std::ostream *os) { *os << c.Name; }

class TBadInput : public ::testing::TestWithParam<TBadCase> {};

TEST_P(TBadInput, FailsWithLineMessage) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(Base), 0) << JoinedMessages(lib);
  const TBadCase c = GetParam();
  const std::string text = Replace(Base, c.From, c.To);
  ASSERT_NE(text, Base);
  EXPECT_GT(lib.Open(text), 100);
  const std::string messages = JoinedMessages(lib);
  EXPECT_NE(messages.find(c.Expect), std::string::npos) << messages;
  // Nothing is left loaded after a failed read.
  EXPECT_EQ(lib.ENopenH(), 102);
}

INSTANTIATE_TEST_SUITE_P(Cases, TBadInput, ::testing::ValuesIn(BadCases),
                         [](const ::testing::TestParamInfo<TBadCase> &i) { return i.param.Name; });

// Every notation of a number the reader takes gives the value the text
// means, to the last bit (the short plain decimals go a quicker way than
// the rest), and a word that is no number is refused.
TEST(WaterEngineInput, NumbersInEveryNotation) {
  const struct {
    const char *Word;
    double Value;  // feet, which GPM units keep as written
  } cases[] = {{"12", 12.0},           {"+12.", 12.0},         {"-.5", -0.5},
               {"1,25", 1.25},         {"0012.50", 12.5},      {"2.675", 2.675},
               {"0.1", 0.1},           {"125e-1", 12.5},       {"1.5E2", 150.0},
               {"123456.789012345", 123456.789012345},         {"1234567.8901234567", 1234567.8901234567},
               {"-0", 0.0},            {"999999999999", 999999999999.0}};
  for (const auto &c : cases) {
    TEngineLib lib;
    ASSERT_TRUE(lib.Loaded());
    const std::string gpm = Replace(Base, " Units  LPS", " Units  GPM");
    const std::string text = Replace(gpm, " J1  10  5", std::string(" J1  ") + c.Word + "  5");
    ASSERT_EQ(lib.Open(text), 0) << c.Word;
    ASSERT_EQ(lib.ENopenH(), 0) << c.Word;
    EXPECT_EQ(lib.ENGetNodeValue(0, 0), c.Value) << c.Word;
  }
  for (const char *word : {"1.2.3", "12a", ".", "-", "1e13", "1,2,3"}) {
    TEngineLib lib;
    EXPECT_NE(lib.Open(Replace(Base, " J1  10  5", std::string(" J1  ") + word + "  5")), 0) << word;
  }
}

TEST(WaterEngineInput, RangesOfNumericIdsCompareAsNumbers) {
  // A range of [QUALITY] or [STATUS] whose ends are numbers takes the ids
  // between them as numbers: 10..23 holds neither 2 nor 110, which lie
  // between them as texts. Ends that are no numbers compare as texts.
  const std::string text = "[JUNCTIONS]\n 10 0 1\n 11 0 1\n 110 0 1\n 2 0 1\n A1 0 1\n B1 0 1\n"
                           "[RESERVOIRS]\n 9 100\n"
                           "[PIPES]\n 1 9 10 100 12 100\n 2 10 11 100 12 100\n 3 11 110 100 12 100\n"
                           " 20 110 2 100 12 100\n 4 2 A1 100 12 100\n 5 A1 B1 100 12 100\n"
                           "[QUALITY]\n 10 23 0.5\n A0 A9 0.7\n"
                           "[STATUS]\n 2 3 CLOSED\n"
                           "[OPTIONS]\n Units GPM\n Quality Chlorine mg/L\n[END]\n";
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  auto node = [&](const char *id) { int i = 0; lib.ENgetnodeindex(id, &i); return i - 1; };
  auto link = [&](const char *id) { int k = 0; lib.ENgetlinkindex(id, &k); return k - 1; };
  constexpr int InitQual = 4, Status = 2, Closed = 2;
  const std::pair<const char *, double> quality[] = {{"10", 0.5}, {"11", 0.5}, {"110", 0.0}, {"2", 0.0},
                                                     {"A1", 0.7}, {"B1", 0.0}};
  for (const auto &[id, want] : quality) EXPECT_EQ(lib.ENGetNodeValue(node(id), InitQual), want) << id;
  for (const char *id : {"2", "3"}) EXPECT_EQ(lib.ENGetLinkChar(link(id), Status), Closed) << id;
  for (const char *id : {"1", "20", "4"}) EXPECT_NE(lib.ENGetLinkChar(link(id), Status), Closed) << id;
}

TEST(WaterEngineInput, RepeatedJunctionRowIsPassedOver) {
  // The heat export writes an orifice junction once per pipe that ends at
  // it; a word-for-word repeat is a warning.
  TEngineLib lib;
  ASSERT_EQ(lib.Open(Replace(Base, " J2  12  5", " J2  12  5\n J2  12  5")), 0) << JoinedMessages(lib);
  EXPECT_NE(JoinedMessages(lib).find("Предупреждение: повторная строка узла «J2» пропущена (строка 6"),
            std::string::npos) << JoinedMessages(lib);
  int nj = 0, nt = 0;
  lib.ENnodes(&nj, &nt);
  EXPECT_EQ(nj, 2);
}

TEST(WaterEngineInput, TraceOfAMissingJunctionIsAWarning) {
  TEngineLib lib;
  ASSERT_EQ(lib.Open(Replace(Base, " Units  LPS", " Units  LPS\n Quality  Trace  J9")), 0) << JoinedMessages(lib);
  EXPECT_NE(JoinedMessages(lib).find("Предупреждение: узел трассировки «J9» не найден"), std::string::npos)
      << JoinedMessages(lib);
  EXPECT_NE(JoinedMessages(lib).find("(строка 16"), std::string::npos) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0);
}

TEST(WaterEngineInput, EmptyAndGarbageTextFail) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Open(""), 200);
  EXPECT_NE(JoinedMessages(lib).find("строка 1"), std::string::npos) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENopenmem(nullptr, 10), 200);
  // Random bytes, NULs included, are rejected without a crash.
  std::mt19937 gen(7);
  for (int round = 0; round < 20; round++) {
    std::string junk(2000, '\0');
    for (char &ch : junk) ch = char(gen() % 256);
    junk.insert(0, round % 2 ? "[JUNCTIONS]\n" : "[PIPES]\n");
    EXPECT_GT(lib.Open(junk), 0);
  }
}

// Blocks of rule lines (tests/data), each in place of a [RULES] section,
// then random mixtures of their lines: every text is either read or refused
// with an error code, and a text that is read runs.
TEST(WaterEngineInput, RuleCorpusNeverCrashes) {
  std::istringstream in(ReadWholeFile(TestDataDir() + "/engines/water/fuzz/rules.txt"));
  std::vector<std::string> blocks(1), lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) continue;
    if (line == "----") {
      blocks.emplace_back();
      continue;
    }
    blocks.back() += line + "\n";
    lines.push_back(line);
  }
  ASSERT_GT(blocks.size(), 20u);
  std::mt19937 gen(12);
  for (int round = 0; round < 300; round++) {
    std::string rules;
    if (round < int(blocks.size())) {
      rules = blocks[round];
    } else {
      const int n = 1 + int(gen() % 10);
      for (int i = 0; i < n; i++) rules += lines[gen() % lines.size()] + "\n";
    }
    TEngineLib lib;
    const int code = lib.Open(Replace(Base, "[END]", "[RULES]\n" + rules + "[END]"));
    if (code != 0) {
      EXPECT_GT(code, 100) << rules;
      EXPECT_NE(JoinedMessages(lib).find("(строка "), std::string::npos) << rules << JoinedMessages(lib);
      continue;
    }
    ASSERT_EQ(lib.ENopenH(), 0) << rules;
    ASSERT_EQ(lib.ENinitH(0), 0) << rules;
    int t = 0, tstep = 0;
    EXPECT_LE(lib.ENrunH(&t), 100) << rules;
    EXPECT_EQ(lib.ENnextH(&tstep), 0) << rules;
  }
}

TEST(WaterEngineInput, NoSourceAndUnlinkedNodeStopOpenH) {
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open("[JUNCTIONS]\n J1 10 1\n J2 10 1\n[PIPES]\n P1 J1 J2 100 100 100\n[END]\n"), 0);
  EXPECT_EQ(lib.ENopenH(), 224);
  ASSERT_EQ(lib.Open(Replace(Base, "[RESERVOIRS]", " J3  5\n[RESERVOIRS]")), 0);
  EXPECT_EQ(lib.ENopenH(), 233);
  EXPECT_NE(JoinedMessages(lib).find("«J3»"), std::string::npos) << JoinedMessages(lib);
}

// The program writes a head value ahead of a pump's keywords, a status word
// closing a valve row, rows of its own in [OPTIONS], the [PRESS] section and
// HDSM= inside [END]; words are separated by runs of blanks, empty values
// leaving doubled blanks.
TEST(WaterEngineInput, ReadsTheProgramsOwnAdditions) {
  const std::string text =
      "[Title]\n\n"
      "[Junctions]\n1 10 2 P7 ;first\n2 12 1.5 \n3 11 0 \n\n"
      "[Reservoirs]\n4 50 \n\n"
      "[Tanks]\n\n"
      "[Pipes]\n10 4 5 100 300 120 0 \n11 6 1 200 250 120 0 Open\n12 1 2 300 200 120 0 \n"
      "13 2 3 300 150 120 0 \n\n"
      "[Pumps]\n20 5 6 35 Head 30  Speed 1\n\n"
      "[Valves]\n30 3 7 100 PRV 20 0 Active\n31 7 8 100 TCV 5 0 Closed\n\n"
      "[Tags]\n\n"
      "[Demands]\n1 2 P7\n1 0,5 \n\n"
      "[Status]\n20 Open\n\n"
      "[Patterns]\nP7 1\nP7 1.2\n\n"
      "[Curves]\n30 10 40\n\n"
      "[Controls]\n\n"
      "[Rules]\nRULE 40\nIF Node 3 Pressure < 5 \nTHEN LINK 31  STATUS IS OPEN\n\n"
      "[Energy]\nGlobal Efficiency 75\nGlobal Price 0\nDemand Charge 0\n\n"
      "[Times]\nDuration 2:00:00\nHydraulic Timestep 1:00:00\nQuality Timestep 0:05:00\n"
      "Pattern Timestep 1:00:00\nPattern Start 0:00:00\nReport Timestep 1:00:00\n"
      "Report Start 0:00:00\nStart ClockTime 0:00:00\n\n"
      "[Options]\nUnits  LPS\nHeadloss  H-W\nSpecific Gravity 1\nViscosity  1\nTrials  40\n"
      "SmoothPattern  No\nOverdemand  0\nAccuracy  0.001\nMinStepFreq  0.5\nPrecPress  0.1\n"
      "Demand Multiplier 1\nEmitter Exponent 0.5\nCHECKFREQ  2\nMAXCHECK  10\nDAMPLIMIT  0\n"
      "Tolerance  0.01\nALLOWPUMPREV  No\nDiffusivity  1\nPumpMinInp  0\nUnbalanced Stop \n\n"
      "[Coordinates]\n1 250.50000000 10.00000000\n\n[Vertices]\n\n"
      "[Press]\n20 2 25 \n\n[Labels]\n\n[Backdrop]\n\n[End]\nHDSM= 0\n";
  // Pipe 11 ends at node 6, which is the pump's downstream node: give the
  // pump nodes 5 and 6 and the valve nodes 7 and 8 as junctions.
  const std::string full = Replace(text, "3 11 0 \n", "3 11 0 \n5 10 0 \n6 10 0 \n7 11 0 \n8 11 0 \n");
  TEngineLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(full), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENDemandCnt(0), 2);  // two demand rows of junction 1
  ASSERT_EQ(lib.ENinitH(0), 0);
  int t = 0;
  EXPECT_LE(lib.ENrunH(&t), 6) << JoinedMessages(lib);
  std::vector<double> flow(7);
  std::vector<unsigned char> stat(7);
  lib.ENflow(flow.data(), 7, nullptr);
  lib.ENstat(stat.data(), 7, nullptr);
  // Demands 2 x 1.0 + 0.5 + 1.5 L/s leave through pipe 10 and the pump.
  EXPECT_NEAR(flow[0], 4.0, 1e-3);
  EXPECT_NEAR(flow[4], 4.0, 1e-3);
  EXPECT_EQ(stat[6], 2);  // the TCV closed by its row's status word
}

// Values the program's export leaves empty keep their words apart by
// doubled blanks, which a reader cannot count: each such row must still be
// read as the export means it. Rule conditions name some object kinds by
// their layer's full name, and a clock time with its AM/PM word is one
// quoted value.
TEST(WaterEngineInput, ReadsRowsWithTheExportsEmptyValues) {
  const std::string text =
      "[Junctions]\n1 10 2 \n2 10  P7\n3 10 1 \n\n"
      "[Reservoirs]\n4 50 \n\n"
      "[Tanks]\n\n"
      "[Pipes]\n10 4 1 100 300 120 0 \n11 1 2 100 200 120 0 \n12 2 3 100 200 120 0 Open\n\n"
      "[Pumps]\n\n"
      "[Valves]\n30 1 3 100 TCV 5  Closed\n\n"
      "[Demands]\n1 2 \n1  P7\n1 \n\n"
      "[Patterns]\nP7 1.5\n\n"
      "[Rules]\nRULE 40\nIF \"Model\bPipe\" 12 Flow < 100 \nTHEN LINK 30  STATUS IS OPEN\n"
      "RULE 41\nIF SYSTEM  CLOCKTIME >= \"5:00 PM\" \nTHEN LINK 11  STATUS IS CLOSED\n\n"
      "[Energy]\nGlobal Efficiency \nGlobal Price \nDemand Charge \n\n"
      "[Times]\nDuration 1:00:00\nStart ClockTime 18:00:00\n\n"
      "[Options]\nUnits  LPS\nOverdemand  \nPumpMinInp  0\n\n[End]\nHDSM= \n";
  TEngineLib lib;
  ASSERT_EQ(lib.Open(text), 0) << JoinedMessages(lib);
  ASSERT_EQ(lib.ENopenH(), 0) << JoinedMessages(lib);
  // Junction 2 has no demand but the pattern P7; junction 1 the demands
  // 2, 0 with P7 and 0.
  EXPECT_EQ(lib.ENGetNodeValue(1, 1), 0.0);
  EXPECT_EQ(lib.ENGetNodeValue(1, 2), 1.0);
  ASSERT_EQ(lib.ENDemandCnt(0), 3);
  double ddsm = 0.0, hdsm = 0.0;
  ASSERT_EQ(lib.ENGetNodeDemand(0, 1, &ddsm, &hdsm), 0);
  EXPECT_EQ(ddsm, 0.0);
  ASSERT_EQ(lib.ENinitH(0), 0);
  int t = 0, tstep = 0;
  EXPECT_EQ(lib.ENrunH(&t), 0) << JoinedMessages(lib);
  // The valve row closes the valve with its status word; all 3 L/s of
  // demand leave the reservoir.
  EXPECT_EQ(lib.ENGetLinkChar(3, 1), 2);
  EXPECT_EQ(lib.ENGetLinkChar(1, 1), 3);
  EXPECT_NEAR(lib.ENGetLinkFlt(0, 5), 3.0, 1e-6);
  // At the first rule check both rules act: pipe 12 carries less than
  // 100 L/s, so the valve opens; 18:00 is after 5 PM, so pipe 11 closes.
  ASSERT_EQ(lib.ENnextH(&tstep), 0);
  ASSERT_GT(tstep, 0);
  EXPECT_EQ(lib.ENrunH(&t), 0) << JoinedMessages(lib);
  EXPECT_EQ(lib.ENGetLinkChar(3, 1), 3);
  EXPECT_EQ(lib.ENGetLinkChar(1, 1), 2);
}

}  // namespace
