// The reader: bad input gives a code and a message naming the line; the
// public sample models use sections the program never writes and are
// refused by name.

#include "SewageLib.h"
#include "TestData.h"
#include "core/TextCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <map>
#include <random>

namespace {

// A small network in the export's form: two junctions, a free outfall, two
// conduits, a dry-weather flow with an hourly pattern.
std::string Model(const std::string &extraConduit = {}, const std::string &extraSection = {}) {
  return "[Options]\r\n"
         "FLOW_UNITS CMS \r\nFLOW_ROUTING DYNWAVE \r\nALLOW_PONDING NO \r\nINERTIAL_DAMPING PARTIAL \r\n"
         "MIN_SURFAREA 1.167 \r\nMAX_TRIALS 8 \r\nHEAD_TOLERANCE 0.0015 \r\n"
         "START_DATE 7/28/2024 \r\nSTART_TIME 0:00:00 \r\nEND_DATE 7/28/2024 \r\nEND_TIME 6:00:00 \r\n"
         "REPORT_START_DATE 7/28/2024 \r\nREPORT_START_TIME 0:00:00 \r\nREPORT_STEP 0:15:00 \r\n"
         "WET_STEP 0:05:00 \r\nDRY_STEP 1:00:00 \r\nROUTING_STEP 0:00:05 \r\nVARIABLE_STEP 0.75 \r\n\r\n"
         "[Junctions]\r\n1 10.5 2 0 0 0\r\n2 10.2 2 0 0 0\r\n\r\n"
         "[Outfalls]\r\n3 10 FREE NO\r\n\r\n[Storage]\r\n\r\n"
         "[Conduits]\r\n1 1 2 50 0.013 0 0 0 0 ;\r\n2 2 3 40 0.013 0 0 0 0 \";old sewer\"\r\n" + extraConduit + "\r\n"
         "[Pumps]\r\n\r\n[Losses]\r\n\r\n"
         "[XSections]\r\n1 CIRCULAR 0.300 0 0 0 1\r\n2 CIRCULAR 0.300 0 0 0 1\r\n\r\n"
         "[DWF]\r\n1 FLOW 0.002 7  \r\n\r\n[Curves]\r\n\r\n"
         "[Patterns]\r\n7 HOURLY 0.5 0.5 0.5 0.5 0.5 0.8 1 1.2 1.3 1.3 1.2 1.1 1.1 1 1 1 1.1 1.2 1.3 1.3 1.2 1 0.8 0.6\r\n\r\n"
         "[Coordinates]\r\n1 0 0\r\n2 50 0\r\n3 90 0\r\n\r\n[Vertices]\r\n\r\n" + extraSection;
}

std::string Replace(std::string text, const std::string &from, const std::string &to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(SewageInput, TheExportFormRunsToItsEnd) {
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded()) << lib.ErrorString().toStdString();
  ASSERT_EQ(lib.Open(Model()), 0) << lib.AllMessages().toStdString();
  std::vector<TSewageReport> reports;
  ASSERT_EQ(RunModel(lib, reports), 0);
  EXPECT_EQ(reports.size(), 24u);  // 6 h of 15-min reports, the first one step after the start
  EXPECT_EQ(lib.ENGetReportStep(), 900);
  // The last report: the outfall receives about what enters, in m³/s.
  const TSewageReport &last = reports.back();
  EXPECT_GT(last.Nodes[2 * 6 + 4], 0.0008f);
  EXPECT_LT(last.Nodes[2 * 6 + 4], 0.0022f);
}

TEST(SewageInput, TheExportsRowFormsAreRead) {
  // Keywords in any case, a FIXED outfall in the export's four words, both
  // storage rows, a pump, a loss row with a flap gate and a force main.
  std::string text = Model();
  text = Replace(text, "FLOW_ROUTING DYNWAVE", "flow_routing dynwave");
  text = Replace(text, "3 10 FREE NO", "3 10 fixed no");
  text = Replace(text, "[Storage]\r\n",
                 "[Storage]\r\n4 9.5 3 0.5 FUNCTIONAL 12 0 0 0 0\r\n5 9.6 3 0 TABULAR 8 0 0  \r\n");
  text = Replace(text, "[Pumps]\r\n", "[Pumps]\r\n9 4 2 6 on 1.5 0.4\r\n");
  text = Replace(text, "[Losses]\r\n", "[Losses]\r\n2 0.5 1 0 YES 0\r\n");
  text = Replace(text, "2 CIRCULAR 0.300 0 0 0 1", "2 FORCE_MAIN 0.300 120 0 0 1");
  text = Replace(text, "[Curves]\r\n",
                 "[Curves]\r\n6 PUMP4 0 0\r\n6  1 0.01\r\n6  2 0.02\r\n8 Storage 0 20\r\n8  3 25\r\n");
  text = Replace(text, "1 1 2 50 0.013 0 0 0 0 ;", "1 1 2 50 0.013 0 0 0 0 ;main\r\n3 5 1 30 0.013 0 0 0 0 ;");
  text = Replace(text, "[XSections]\r\n", "[XSections]\r\n3 circular 0.300 0 0 0 1\r\n");
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
  EXPECT_TRUE(lib.AllMessages().contains(QStringLiteral("для выпуска FIXED не задан уровень"))) << lib.AllMessages().toStdString();
  std::vector<TSewageReport> reports;
  ASSERT_EQ(RunModel(lib, reports), 0) << lib.AllMessages().toStdString();
  int j = 0, o = 0, st = 0, d = 0, c = 0, p = 0, ori = 0, w = 0, u = 0;
  lib.ENnodes(&j, &o, &st, &d);
  lib.ENlinks(&c, &p, &ori, &w, &u);
  EXPECT_EQ(std::vector<int>({j, o, st, c, p}), std::vector<int>({2, 1, 2, 3, 1}));
  // The functional wet well starts at 0.5 m over 12 m²; the pump (on above
  // 0.4 m) draws it down.
  EXPECT_NEAR(reports.front().Nodes[3 * 6 + 2], 12.0f * reports.front().Nodes[3 * 6], 0.01f);
  EXPECT_LT(reports.back().Nodes[3 * 6], 0.5f);
}

TEST(SewageInput, ACurveRowMayHoldSeveralPointsOrItsTypeAlone) {
  // A tabular wet well starting 2 m deep drains into junction 1: its
  // volume follows every point of its curve, whichever way they are written.
  auto model = [](const std::string &curve) {
    std::string text = Replace(Model(), "[Storage]\r\n", "[Storage]\r\n5 9.6 3 2 TABULAR 8 0 0  \r\n");
    text = Replace(text, "1 1 2 50 0.013 0 0 0 0 ;", "1 1 2 50 0.013 0 0 0 0 ;\r\n3 5 1 30 0.013 0 0 0 0 ;");
    text = Replace(text, "[XSections]\r\n", "[XSections]\r\n3 CIRCULAR 0.300 0 0 0 1\r\n");
    return Replace(text, "[Curves]\r\n", "[Curves]\r\n" + curve);
  };
  const char *forms[] = {"8 STORAGE 0 20 1 60 3 25\r\n", "8 STORAGE\r\n8 0 20 1 60\r\n8 3 25\r\n",
                         "8 STORAGE 0 20\r\n8 1 60 3 25\r\n"};
  std::vector<TSewageReport> runs[3];
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(forms[i]);
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(model(forms[i])), 0) << lib.AllMessages().toStdString();
    ASSERT_EQ(RunModel(lib, runs[i]), 0) << lib.AllMessages().toStdString();
    ASSERT_FALSE(runs[i].empty());
  }
  // Storage unit 5 comes after the junctions and the outfall: node 3. Its
  // first volume lies between 2 m over the first point's 20 m² and 2 m over
  // the middle point's 60 m².
  const float depth = runs[0].front().Nodes[3 * 6], volume = runs[0].front().Nodes[3 * 6 + 2];
  EXPECT_GT(volume, 20.0f * depth);
  EXPECT_LT(volume, 60.0f * depth);
  for (int i = 1; i < 3; i++) {
    ASSERT_EQ(runs[i].size(), runs[0].size());
    for (std::size_t r = 0; r < runs[0].size(); r++) {
      EXPECT_EQ(runs[i][r].Nodes, runs[0][r].Nodes) << forms[i] << "report " << r;
      EXPECT_EQ(runs[i][r].Links, runs[0][r].Links) << forms[i] << "report " << r;
    }
  }
}

// A conduit end written below its node's bottom sits at the bottom, as if
// written there, with a warning naming the conduit; a last-digit slip below
// it is taken silently.
TEST(SewageInput, AnEndBelowItsNodeSitsAtTheBottom) {
  const auto run = [](const std::string &text, QString &messages) {
    TSewageLib lib;
    std::vector<TSewageReport> reports;
    EXPECT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
    EXPECT_EQ(RunModel(lib, reports), 0) << lib.AllMessages().toStdString();
    messages = lib.AllMessages();
    return reports;
  };
  QString plain, below, slip;
  const std::vector<TSewageReport> atBottom = run(Model(), plain);
  const std::vector<TSewageReport> lowered =
      run(Replace(Model(), "1 1 2 50 0.013 0 0 0 0 ;", "1 1 2 50 0.013 0 -0.2 0 0 ;"), below);
  const std::vector<TSewageReport> slipped =
      run(Replace(Model(), "1 1 2 50 0.013 0 0 0 0 ;", "1 1 2 50 0.013 -0.0001 0 0 0 ;"), slip);
  ASSERT_EQ(lowered.size(), atBottom.size());
  ASSERT_EQ(slipped.size(), atBottom.size());
  for (std::size_t r = 0; r < atBottom.size(); r++) {
    EXPECT_EQ(lowered[r].Nodes, atBottom[r].Nodes) << "report " << r;
    EXPECT_EQ(lowered[r].Links, atBottom[r].Links) << "report " << r;
    EXPECT_EQ(slipped[r].Links, atBottom[r].Links) << "report " << r;
  }
  EXPECT_TRUE(below.contains(QStringLiteral("Предупреждение: конец звена «1» ниже дна узла, смещение взято равным 0 "
                                            "(строка 31, раздел [Conduits])")))
      << below.toStdString();
  EXPECT_FALSE(slip.contains(QStringLiteral("Предупреждение"))) << slip.toStdString();
  EXPECT_FALSE(plain.contains(QStringLiteral("Предупреждение"))) << plain.toStdString();
}

// A model run a second time without being read again gives the first run's
// reports: setting the run up leaves the model as read.
TEST(SewageInput, ARunStartedAgainRepeatsTheFirst) {
  for (const char *routing : {"DYNWAVE", "KINWAVE", "STEADY"}) {
    // A filled circle's ends are raised by its fill, a Darcy-Weisbach force
    // main's roughness height is turned into metres.
    std::string text = Replace(Model(), "1 CIRCULAR 0.300 0 0 0 1", "1 FILLED_CIRCULAR 0.300 0.05 0 0 1");
    text = Replace(text, "2 CIRCULAR 0.300 0 0 0 1", "2 FORCE_MAIN 0.300 0.5 0 0 1");
    text = Replace(text, "VARIABLE_STEP 0.75 \r\n", "VARIABLE_STEP 0.75 \r\nFORCE_MAIN_EQUATION D-W\r\n");
    text = Replace(text, "1 1 2 50 0.013 0 0 0 0 ;", "1 1 2 50 0.013 0 0 0.001 0 ;");
    text = Replace(text, "FLOW_ROUTING DYNWAVE", std::string("FLOW_ROUTING ") + routing);
    TSewageLib lib;
    ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
    std::vector<TSewageReport> first, second;
    ASSERT_EQ(RunModel(lib, first), 0) << lib.AllMessages().toStdString();
    ASSERT_EQ(RunModel(lib, second), 0) << lib.AllMessages().toStdString();
    ASSERT_EQ(first.size(), second.size()) << routing;
    for (std::size_t r = 0; r < first.size(); r++) {
      EXPECT_EQ(first[r].Nodes, second[r].Nodes) << routing << ", report " << r;
      EXPECT_EQ(first[r].Links, second[r].Links) << routing << ", report " << r;
    }
  }
}

struct TBadCase {
  const char *Name;
  std::string Text;
  int Code;
  const char *Word;  // the offending word, as the message quotes it
  int Line;          // 0: a whole-model problem without a line
  const char *Detail = ""; // more the message must say: the element and what is wrong
};

std::string Ansi(const char *utf8) { return StringToAnsi(QString::fromUtf8(utf8)).toStdString(); }

std::vector<TBadCase> BadCases() {
  return {
    {"UnknownNode", Replace(Model(), "1 1 2 50", "1 0 2 50"), 203, "0", 31},
    {"ConduitToItself", Replace(Model(), "1 1 2 50", "1 2 2 50"), 211, "1", 31},
    {"UnknownCurve", Replace(Model(), "[Pumps]\r\n", "[Pumps]\r\n9 2 3 44 ON 0 0\r\n"), 205, "44", 35},
    {"CurveNotIncreasing",
     Replace(Model(), "[Curves]\r\n", "[Curves]\r\n5 PUMP4 0 0.01\r\n5  0.5 0.02\r\n5  0.4 0.03\r\n"), 212, "5", 48},
    {"CurvePointWithoutItsY", Replace(Model(), "[Curves]\r\n", "[Curves]\r\n5 PUMP4 0 0.01 0.5\r\n"), 202, "5", 46},
    {"UnreadableNumber", Replace(Model(), "1 10.5 2 0 0 0", "1 10,5x 2 0 0 0"), 207, "10,5x", 22},
    {"UnreadableDate", Replace(Model(), "START_DATE 7/28/2024", "START_DATE 13/28/2024"), 209, "13/28/2024", 9},
    {"UnknownShape", Replace(Model(), "2 CIRCULAR", "2 IRREGULAR"), 208, "IRREGULAR", 40},
    {"UnknownArchSize", Replace(Model(), "2 CIRCULAR 0.300 0 0 0 1", "2 ARCH 103 0 0 0 1"), 213, "", 40},
    {"RowBeforeAnySection", "1 10 2 0 0 0\r\n" + Model(), 214, "1", 1},
    {"UnwrittenSection", Model({}, "[RAINGAGES]\r\nRG1 INTENSITY 1:00 1.0 TIMESERIES TS1\r\n"), 201, "[RAINGAGES]", 57},
    {"EmptyBuffer", std::string(), 215, "", 0},
    // Numbers no element can have are refused with the element named, before
    // they reach the routing.
    {"ManningFarBeyondAnyPipe", Replace(Model(), "2 2 3 40 0.013", "2 2 3 40 1e200"), 217, "1e200", 32,
     "трубопровод «2», коэффициент шероховатости"},
    // A force main's Manning value counts outside dynamic wave.
    {"ForceMainManningBeyondAnyPipe",
     Replace(Replace(Replace(Model(), "2 2 3 40 0.013", "2 2 3 40 120"), "2 CIRCULAR 0.300 0", "2 FORCE_MAIN 0.300 120"),
             "FLOW_ROUTING DYNWAVE", "FLOW_ROUTING KINWAVE"),
     217, "120", 32, "трубопровод «2», коэффициент Маннинга напорного трубопровода"},
    {"DiameterFarBeyondAnyPipe", Replace(Model(), "2 CIRCULAR 0.300", "2 CIRCULAR 1e100"), 217, "1e100", 40,
     "трубопровод «2», высота сечения"},
    {"NegativeDryWeatherFlow", Replace(Model(), "1 FLOW 0.002 7", "1 FLOW -0.002 7"), 217, "-0.002", 43,
     "узел «1», средний расход"},
    {"NegativePatternFactor", Replace(Model(), "7 HOURLY 0.5", "7 HOURLY -0.5"), 217, "-0.5", 48, "шаблон «7»"},
    // Names in Windows-1251, as the program writes them, come back whole in
    // the messages, closing mark included.
    {"UnknownCyrillicNode", Replace(Model(), "1 1 2 50", "1 1 " + Ansi("УзелА") + " 50"), 203, "УзелА", 31},
    {"RepeatedCyrillicName",
     Replace(Model(), "2 10.2 2 0 0 0", "2 10.2 2 0 0 0\r\n" + Ansi("Колодец") + " 10 2 0 0 0\r\n" + Ansi("Колодец") + " 10 2 0 0 0"),
     210, "Колодец", 25},
    {"ReportStepShorterThanRoutingStep",
     Replace(Replace(Model(), "ROUTING_STEP 0:00:05", "ROUTING_STEP 300"), "REPORT_STEP 0:15:00", "REPORT_STEP 0:01"),
     218, "", 0, "шаг отчёта 60 с, шаг расчёта 300 с"},
  };
}

// The model under steady flow with conduit 1 given by an [XSections] row,
// conduit 2 a wide open channel, and junction 1 fed a constant flow (m³/s).
std::string SteadyModel(const std::string &row, double flow) {
  std::string text = Replace(Model(), "FLOW_ROUTING DYNWAVE", "FLOW_ROUTING STEADY");
  text = Replace(text, "1 CIRCULAR 0.300 0 0 0 1", row);
  text = Replace(text, "2 CIRCULAR 0.300 0 0 0 1", "2 RECT_OPEN 3 3 0 0 1");
  return Replace(text, "1 FLOW 0.002 7", "1 FLOW " + std::to_string(flow));
}

// Steady flow through arches: the normal depth of a flow whose area is half
// the full area, from the Manning equation and the arch's tabulated radius
// (0.9748 of full at 0.448 of the depth, where the area is half); for a
// standard size the depth, area and radius of its size code, as for a
// standard ellipse.
TEST(SewageInput, ArchesFlowAtTheirTabulatedNormalDepth) {
  struct TCase {
    const char *Row;
    double Flow, Depth;  // m³/s, m
  } cases[] = {
    {"1 ARCH 1.0 1.5 0 0 1", 1.548186, 0.448},
    {"1 ARCH 10 0 0 0 1", 2.366548, 0.512064},     // 45 x 73 in
    {"1 arch 0.5 0.5 10 0 1", 2.366548, 0.512064}, // the size code wins over the dimensions
    // A standard horizontal ellipse (27 x 42 in, 6.3 ft², 0.686 ft) by its
    // size code: half its area at half its depth, 1.0001 of its full radius.
    {"1 HORIZ_ELLIPSE 5 0 0 0 1", 0.614325, 0.3429},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Row);
    const std::string text = SteadyModel(c.Row, c.Flow);
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
    std::vector<TSewageReport> reports;
    ASSERT_EQ(RunModel(lib, reports), 0) << lib.AllMessages().toStdString();
    const std::vector<float> &link = reports.back().Links;
    EXPECT_NEAR(link[0], c.Flow, 1e-4);
    EXPECT_NEAR(link[1], c.Depth, 0.001);
    EXPECT_NEAR(link[4], 0.5, 0.001);  // capacity: the share of the full area
  }
}

// Steady flow of 50 l/s down conduit 1 (a fall of 0.3 m over 50 m) in two
// shapes whose bottom changes the flow: an open channel whose side walls
// are left out of the wetted perimeter (the hydraulic radius is then the
// depth, and the normal depth (q n / sqrt(S))^0.6), and a circle filled
// 0.1 m at its bottom, whose flow runs above the fill: its upstream
// junction stands the fill deeper than the water in it.
TEST(SewageInput, AConduitsBottomShapesItsFlow) {
  const double slope = 0.3 / std::sqrt(50.0 * 50.0 - 0.3 * 0.3);
  struct TCase {
    const char *Row;
    double LinkDepth;  // m, 0 where not known beforehand
    double Fill;       // m, junction depth less the link's
  } cases[] = {
    {"1 RECT_OPEN 1 1 2 0 1", std::pow(0.05 * 0.013 / std::sqrt(slope), 0.6), 0.0},
    {"1 FILLED_CIRCULAR 0.5 0.1 0 0 1", 0.0, 0.1},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Row);
    const std::string text = SteadyModel(c.Row, 0.05);
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
    std::vector<TSewageReport> reports;
    ASSERT_EQ(RunModel(lib, reports), 0) << lib.AllMessages().toStdString();
    const TSewageReport &last = reports.back();
    const double flow = last.Links[0], depth = last.Links[1], junction = last.Nodes[0];
    EXPECT_NEAR(flow, 0.05, 1e-4);
    EXPECT_GT(depth, 0.01);
    if (c.LinkDepth > 0) {
      EXPECT_NEAR(depth, c.LinkDepth, 0.0005);
    }
    EXPECT_NEAR(junction - depth, c.Fill, 0.0005);
  }
}

// A sewage model keeps one roughness for a force main, its Hazen-Williams C,
// and writes it as the conduit's Manning value too. Dynamic wave routes a
// partly full force main by the Manning value its C gives, so the written
// value is never used: the run is the same with a C in its place.
TEST(SewageInput, AForceMainUnderDynamicWaveLeavesItsManningValueUnused) {
  std::vector<TSewageReport> runs[2];
  const char *manning[] = {"0.013", "120"};
  for (int i = 0; i < 2; i++) {
    const std::string text =
        Replace(Replace(Model(), "2 2 3 40 0.013", std::string("2 2 3 40 ") + manning[i]), "2 CIRCULAR 0.300 0",
                "2 FORCE_MAIN 0.300 120");
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
    ASSERT_EQ(RunModel(lib, runs[i]), 0) << lib.AllMessages().toStdString();
  }
  ASSERT_EQ(runs[0].size(), 24u);
  ASSERT_EQ(runs[1].size(), runs[0].size());
  for (std::size_t r = 0; r < runs[0].size(); r++) {
    EXPECT_EQ(runs[1][r].Nodes, runs[0][r].Nodes) << "report " << r;
    EXPECT_EQ(runs[1][r].Links, runs[0][r].Links) << "report " << r;
  }
  EXPECT_GT(runs[0].back().Links[5], 0.0008f);  // the force main carries the flow
}

// A free outfall below a conduit of mild slope takes the critical depth of
// the conduit's flow, where the critical flow sqrt(g·A³/W) is q, with the
// area and top width of the shape at that depth: exactly for a rectangle
// and for a shape far from a circle in area (the trapezoid); for shapes
// near one (the circle, the rectangle on a triangle) as the reference
// engine finds it, linearly between the critical flows at 25 equal steps
// of the depth.
TEST(SewageInput, FreeOutfallsTakeTheCriticalDepth) {
  constexpr double G = 32.2 * 0.3048;  // m/s², the routing's gravity
  auto circle = [](double d, double y, double &a, double &w) {
    const double t = 2 * std::acos(1 - 2 * y / d);
    a = d * d / 8 * (t - std::sin(t));
    w = 2 * std::sqrt(y * (d - y));
  };
  struct TCase {
    const char *Row;
    std::function<void(double y, double &a, double &w)> Geometry;
    double Height;  // m, for the stepwise search; 0 where the depth is exact
  } cases[] = {
    {"1 CIRCULAR 1.0 0 0 0 1", [&](double y, double &a, double &w) { circle(1.0, y, a, w); }, 1.0},
    {"1 RECT_TRIANGULAR 0.8 0.6 0.2 0 1",
     [](double y, double &a, double &w) {
       // a triangle 0.2 m deep under a rectangle 0.6 m wide
       a = y <= 0.2 ? 1.5 * y * y : 0.06 + 0.6 * (y - 0.2);
       w = y <= 0.2 ? 3.0 * y : 0.6;
     },
     0.8},
    {"1 RECT_CLOSED 0.8 0.6 0 0 1", [](double y, double &a, double &w) { a = 0.6 * y, w = 0.6; }, 0.0},
    {"1 TRAPEZOIDAL 1 0.5 1 2 1", [](double y, double &a, double &w) { a = (0.5 + 1.5 * y) * y, w = 0.5 + 3 * y; }, 0.0},
  };
  auto critical = [&](const TCase &c, double y) {
    double a = 0, w = 0;
    c.Geometry(y, a, w);
    return w > 0 ? std::sqrt(G * a * a * a / w) : 0.0;
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Row);
    // One conduit, 100 m on a fall of 5 cm, from a junction fed 50 l/s.
    std::string text = Replace(Model(), "1 10.5 2 0 0 0", "1 10.05 3 0 0 0");
    text = Replace(text, "1 1 2 50 0.013 0 0 0 0 ;", "1 1 3 100 0.013 0 0 0 0 ;");
    text = Replace(text, "2 2 3 40 0.013 0 0 0 0 \";old sewer\"\r\n", "");
    text = Replace(text, "2 CIRCULAR 0.300 0 0 0 1\r\n", "");
    text = Replace(text, "1 CIRCULAR 0.300 0 0 0 1", c.Row);
    text = Replace(text, "1 FLOW 0.002 7", "1 FLOW 0.05");
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
    std::vector<TSewageReport> reports;
    ASSERT_EQ(RunModel(lib, reports), 0) << lib.AllMessages().toStdString();
    const float *outfall = &reports.back().Nodes[2 * 6];
    const double y = outfall[0], q = outfall[4];
    EXPECT_NEAR(q, 0.05, 1e-4);
    if (c.Height == 0) {
      EXPECT_NEAR(critical(c, y), q, 0.01 * q) << "depth " << y;
      continue;
    }
    const double dy = c.Height / 25;
    double expected = c.Height;
    for (int i = 1; i <= 25; i++) {
      const double below = critical(c, (i - 1) * dy), above = critical(c, i * dy);
      if (above >= q) {
        expected = ((q - below) / (above - below) + (i - 1)) * dy;
        break;
      }
    }
    EXPECT_NEAR(y, expected, 0.001 * c.Height);
    // Still within a few per cent of the exact relation.
    EXPECT_NEAR(critical(c, y), q, 0.03 * q) << "depth " << y;
  }
}

TEST(SewageInput, BadInputGivesCodeAndLine) {
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded());
  for (const TBadCase &c : BadCases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(lib.Open(c.Text), c.Code) << lib.AllMessages().toStdString();
    const QString all = lib.AllMessages();
    EXPECT_TRUE(all.contains(QStringLiteral("Ошибка %1").arg(c.Code))) << all.toStdString();
    if (*c.Word) {
      EXPECT_TRUE(all.contains(QStringLiteral("«%1»").arg(c.Word))) << all.toStdString();
    }
    if (c.Line) {
      EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("строка %1[,)]").arg(c.Line)))) << all.toStdString();
    }
    EXPECT_TRUE(all.contains(QString::fromUtf8(c.Detail))) << all.toStdString();
    // A refused model leaves nothing to run.
    EXPECT_NE(lib.swmm_start(1), 0);
  }
}

// Steps are read as the reference engine reads them: decimal hours, h:mm,
// h:mm:ss, or with days in front; a report step beyond the run reports once,
// at its end; a routing step longer than the wet-weather step (5 min here)
// is shortened to it.
TEST(SewageInput, ClockStepsReadAsHoursAndMinutes) {
  struct TCase {
    const char *Report, *Routing;
    int ReportStep, Reports, Steps;
  } cases[] = {
    {"1:00", "0:01", 3600, 6, 360},
    {"0:15", "0:00:30", 900, 24, 720},
    {"0.5", "20", 1800, 12, 1080},
    {"1:00:00:00", "0:05", 21600, 1, 72},
    {"1:00", "0:10", 3600, 6, 72},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Report) + " / " + c.Routing);
    std::string text = Replace(Model(), "REPORT_STEP 0:15:00", std::string("REPORT_STEP ") + c.Report);
    text = Replace(text, "ROUTING_STEP 0:00:05", std::string("ROUTING_STEP ") + c.Routing);
    text = Replace(text, "VARIABLE_STEP 0.75", "VARIABLE_STEP 0");
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
    ASSERT_EQ(lib.swmm_start(1), 0);
    EXPECT_EQ(lib.ENGetReportStep(), c.ReportStep);
    int steps = 0, reports = 0, q = 0;
    double elapsed = 0;
    std::vector<float> nodes(18), links(10);
    do {
      ASSERT_EQ(lib.swmm_step(&elapsed), 0);
      steps++;
      if (lib.ENReportReq(&q)) {
        reports++;
        lib.ENNextReport();
      }
    } while (elapsed > 0);
    lib.swmm_end();
    EXPECT_EQ(steps, c.Steps);
    EXPECT_EQ(reports, c.Reports);
  }
}

// Nodes are numbered junctions, outfalls, storage nodes and links conduits,
// pumps, as the counts give them, whatever order the sections come in: the
// same model with its sections shuffled reports the same values in the
// same places.
TEST(SewageInput, ElementsFollowTheCountsWhateverTheSectionOrder) {
  std::string text = Model("3 4 1 30 0.013 0 0 0 0 ;\r\n");
  text = Replace(text, "[Storage]\r\n", "[Storage]\r\n4 10.8 2 0.5 FUNCTIONAL 5 0 0 0 0\r\n");
  text = Replace(text, "[Pumps]\r\n", "[Pumps]\r\n9 1 2 * ON 0 0\r\n");
  text = Replace(text, "[XSections]\r\n", "[XSections]\r\n3 CIRCULAR 0.300 0 0 0 1\r\n");
  // The sections one by one, then put together in another order.
  std::map<std::string, std::string> sections;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = text.find("\r\n[", at + 1);
    const std::string part = text.substr(at, next == std::string::npos ? std::string::npos : next + 2 - at);
    sections[part.substr(0, part.find(']') + 1)] = part;
    at = next == std::string::npos ? text.size() : next + 2;
  }
  std::string shuffled;
  for (const char *name : {"[Options]", "[Storage]", "[Pumps]", "[Outfalls]", "[XSections]", "[Conduits]",
                           "[Junctions]", "[Losses]", "[DWF]", "[Curves]", "[Patterns]", "[Coordinates]",
                           "[Vertices]"}) {
    ASSERT_EQ(sections.count(name), 1u) << name;
    shuffled += sections[name];
  }
  std::vector<TSewageReport> ordered, reordered;
  for (const std::string *t : {&text, &shuffled}) {
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(*t), 0) << lib.AllMessages().toStdString();
    ASSERT_EQ(RunModel(lib, t == &text ? ordered : reordered), 0) << lib.AllMessages().toStdString();
    int j = 0, o = 0, st = 0, d = 0, c = 0, p = 0, ori = 0, w = 0, u = 0;
    lib.ENnodes(&j, &o, &st, &d);
    lib.ENlinks(&c, &p, &ori, &w, &u);
    EXPECT_EQ(std::vector<int>({j, o, st, c, p}), std::vector<int>({2, 1, 1, 3, 1}));
  }
  ASSERT_EQ(ordered.size(), reordered.size());
  for (std::size_t i = 0; i < ordered.size(); i++) {
    EXPECT_EQ(ordered[i].Nodes, reordered[i].Nodes) << "report " << i;
    EXPECT_EQ(ordered[i].Links, reordered[i].Links) << "report " << i;
  }
  // The last node is the storage node: its volume is its 5 m² times its depth.
  const float *storage = &ordered.front().Nodes[3 * 6];
  EXPECT_GT(storage[0], 0.001f);
  EXPECT_NEAR(storage[2], 5.0f * storage[0], 1e-4f);
}

// Numbers at the bounds of what the reader accepts run under every routing
// without harm: to the end with finite results, or stopped with an error.
TEST(SewageInput, ValuesAtTheirBoundsRunWithoutHarm) {
  const std::pair<const char *, const char *> rows[] = {
    {"1 1 2 50 0.013 0 0 0 0", "1 1 2 0.001 0.00001 10000 -10000 -1000000 1000000"},
    {"1 1 2 50 0.013", "1 1 2 1000000 10"},
    {"1 CIRCULAR 0.300", "1 CIRCULAR 0.0001"},
    {"1 CIRCULAR 0.300 0 0 0 1", "1 RECT_OPEN 10000 10000 0 0 1"},
    {"1 CIRCULAR 0.300 0 0 0 1", "1 TRAPEZOIDAL 1 0 10000 10000 1"},
    {"1 CIRCULAR 0.300 0 0 0 1", "1 POWER 1 0.0001 100 0 1"},
    {"1 CIRCULAR 0.300 0 0 0 1", "1 FORCE_MAIN 0.3 0.0001 0 0 1"},
    {"1 FLOW 0.002 7", "1 FLOW 1000000 7"},
    {"1 10.5 2 0 0 0", "1 -100000 10000 10000 10000 10000000000"},
    {"7 HOURLY 0.5", "7 HOURLY 1000000"},
    {"[Losses]\r\n", "[Losses]\r\n1 10000 10000 10000 YES 1000\r\n"},
    {"3 10 FREE NO", "3 10 FIXED 100000 NO"},
  };
  for (const char *routing : {"DYNWAVE", "KINWAVE", "STEADY"}) {
    for (const auto &[from, to] : rows) {
      SCOPED_TRACE(std::string(routing) + ": " + to);
      std::string text = Replace(Model(), "FLOW_ROUTING DYNWAVE", std::string("FLOW_ROUTING ") + routing);
      text = Replace(Replace(text, "ALLOW_PONDING NO", "ALLOW_PONDING YES"), from, to);
      TSewageLib lib;
      ASSERT_TRUE(lib.Loaded());
      ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
      std::vector<TSewageReport> reports;
      const int code = RunModel(lib, reports);
      if (code) {
        // A junction sunk far below the outfall turns its conduit uphill,
        // which only dynamic wave routing takes.
        const bool uphill = code == 219 && std::string(routing) != "DYNWAVE";
        EXPECT_TRUE(code == 304 || uphill) << code;
        EXPECT_TRUE(lib.AllMessages().contains(QStringLiteral("Ошибка %1").arg(code))) << lib.AllMessages().toStdString();
        continue;
      }
      EXPECT_EQ(reports.size(), 24u);
      for (const TSewageReport &r : reports) {
        for (float v : r.Nodes) ASSERT_TRUE(std::isfinite(v));
        for (float v : r.Links) ASSERT_TRUE(std::isfinite(v));
      }
    }
  }
}

// A step's dry-weather flow follows the calendar at the step's start. A
// step starting half a second before the hour already takes the new hour's
// factor, and one half a second before midnight still the old day's last
// hour, as the reference engine has it (a start rounded to the second, a
// millisecond past it). With a 2.5 s step from 0:00:02 a step starts at
// 0:59:59.5 (23:59:59.5 from 23:00:02) and ends with the report at one hour.
TEST(SewageInput, AStepStartingOnTheTurnOfTheHourTakesTheNextHour) {
  // Factor h + 1 in hour h; Sunday 1, the other days 9, so that a step
  // taken as Monday's would show it.
  std::string patterns = "7 HOURLY";
  for (int h = 0; h < 24; h++) {
    patterns += ' ';
    patterns += std::to_string(1 + h);
  }
  patterns += "\r\n8 DAILY 1 9 9 9 9 9 9";
  struct TCase {
    const char *StartTime, *EndDate, *EndTime;
    double Factor;  // hourly times daily
  } const cases[] = {
      {"0:00:02", "7/28/2024", "2:00:02", 2.0},   // hour 1 of a Sunday
      {"23:00:02", "7/29/2024", "1:00:02", 24.0},  // hour 23, still Sunday
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.StartTime);
    std::string text = Replace(Model(), "START_TIME 0:00:00 ", std::string("START_TIME ") + c.StartTime + " ");
    text = Replace(text, "REPORT_START_TIME 0:00:00 ", std::string("REPORT_START_TIME ") + c.StartTime + " ");
    text = Replace(text, "END_DATE 7/28/2024 \r\nEND_TIME 6:00:00 ",
                   std::string("END_DATE ") + c.EndDate + " \r\nEND_TIME " + c.EndTime + " ");
    text = Replace(Replace(text, "ROUTING_STEP 0:00:05", "ROUTING_STEP 2.5"), "VARIABLE_STEP 0.75", "VARIABLE_STEP 0");
    text = Replace(text, "7 HOURLY 0.5 0.5 0.5 0.5 0.5 0.8 1 1.2 1.3 1.3 1.2 1.1 1.1 1 1 1 1.1 1.2 1.3 1.3 1.2 1 0.8 0.6",
                   patterns);
    text = Replace(text, "1 FLOW 0.002 7  ", "1 FLOW 0.002 7 8 ");
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
    std::vector<TSewageReport> reports;
    ASSERT_EQ(RunModel(lib, reports), 0) << lib.AllMessages().toStdString();
    ASSERT_GE(reports.size(), 4u);
    EXPECT_NEAR(reports[3].Nodes[3], 0.002 * c.Factor, 1e-7);  // lateral inflow of junction 1 at one hour
  }
}

TEST(SewageInput, DatesMayUseDashesAndMonthNames) {
  // The same three dates in the other forms the reference engine reads must
  // give the same run.
  const auto run = [](const char *Date, std::vector<TSewageReport> &reports) {
    std::string text = Model();
    for (const char *key : {"START_DATE ", "END_DATE ", "REPORT_START_DATE "})
      text = Replace(text, std::string("\n") + key + "7/28/2024 ", std::string("\n") + key + Date + " ");
    TSewageLib lib;
    if (!lib.Loaded() || lib.Open(text) != 0) return false;
    return RunModel(lib, reports) == 0;
  };
  std::vector<TSewageReport> plain;
  ASSERT_TRUE(run("7/28/2024", plain));
  ASSERT_FALSE(plain.empty());
  for (const char *date : {"7-28-2024", "07-28-2024", "Jul/28/2024", "JUL-28-2024", "jul-28-2024"}) {
    SCOPED_TRACE(date);
    std::vector<TSewageReport> reports;
    ASSERT_TRUE(run(date, reports));
    ASSERT_EQ(reports.size(), plain.size());
    EXPECT_EQ(reports.back().Nodes, plain.back().Nodes);
  }
  std::vector<TSewageReport> none;
  for (const char *date : {"7.28.2024", "July-28-2024", "28-Jul-2024"}) EXPECT_FALSE(run(date, none)) << date;
}

TEST(SewageInput, ANodesDryWeatherFlowWrittenAgainReplacesTheFirstWhole) {
  // The second row names no pattern: the hourly one of the first must not
  // stay behind (hour 0 would give 0.004 × 0.5).
  const std::string text = Replace(Model(), "1 FLOW 0.002 7  ", "1 FLOW 0.002 7  \r\n1 FLOW 0.004 ");
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
  std::vector<TSewageReport> reports;
  ASSERT_EQ(RunModel(lib, reports), 0) << lib.AllMessages().toStdString();
  ASSERT_FALSE(reports.empty());
  for (const TSewageReport &r : reports) EXPECT_NEAR(r.Nodes[3], 0.004, 1e-9);  // lateral inflow of junction 1
}

TEST(SewageInput, OptionsLeftOutMeanDynamicWaveWithAVariableStepFrom2004) {
  // The same model written out in full: dynamic wave, variable step 0.75,
  // 1 January 2004 (a Thursday, which the daily pattern sets apart).
  std::string full = Replace(Model(), "1 FLOW 0.002 7  ", "1 FLOW 0.002 7 8 ");
  full = Replace(full, "\r\n\r\n[Coordinates]", "\r\n8 DAILY 1 1 1 1 3 1 1\r\n\r\n[Coordinates]");
  full = Replace(full, "START_DATE 7/28/2024 ", "START_DATE 1/1/2004 ");
  full = Replace(full, "END_DATE 7/28/2024 ", "END_DATE 1/1/2004 ");
  full = Replace(full, "REPORT_START_DATE 7/28/2024 ", "REPORT_START_DATE 1/1/2004 ");
  std::string bare = full;
  for (const char *row : {"FLOW_ROUTING DYNWAVE \r\n", "VARIABLE_STEP 0.75 \r\n", "START_DATE 1/1/2004 \r\n",
                          "END_DATE 1/1/2004 \r\n", "REPORT_START_DATE 1/1/2004 \r\n"}) {
    ASSERT_NE(bare.find(row), std::string::npos) << row;
    bare = Replace(bare, row, "");
  }
  std::vector<TSewageReport> runs[2];
  for (int i = 0; i < 2; i++) {
    TSewageLib lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.Open(i ? bare : full), 0) << lib.AllMessages().toStdString();
    ASSERT_EQ(RunModel(lib, runs[i]), 0) << lib.AllMessages().toStdString();
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  ASSERT_FALSE(runs[0].empty());
  EXPECT_NEAR(runs[0][0].Nodes[3], 0.002 * 0.5 * 3, 1e-7);  // lateral inflow: hour 0, Thursday
  for (std::size_t r = 0; r < runs[0].size(); r++) {
    EXPECT_EQ(runs[0][r].Nodes, runs[1][r].Nodes) << "report " << r;
    EXPECT_EQ(runs[0][r].Links, runs[1][r].Links) << "report " << r;
  }
}

// Steady flow and kinematic wave route link after link, each link taking
// all that its upstream node passes on: a second outlet, or one leaving an
// outfall, would carry the same water twice, and a conduit rising
// downstream has no normal flow. Such a network does not start under them,
// the message naming the element; dynamic wave takes the first two.
TEST(SewageInput, LinkByLinkRoutingRefusesWhatOnlyDynamicWaveTakes) {
  struct TCase {
    const char *What;
    std::function<std::string(std::string)> Edit;
    int Code;
    const char *Element;
    bool DynamicWaveRuns;
  };
  const std::string third = "3 1 3 60 0.013 0 0 0 0 ;\r\n";
  const TCase cases[] = {
      {"second outlet", [&](std::string t) {
         t = Replace(t, "\";old sewer\"\r\n", "\";old sewer\"\r\n" + third);
         return Replace(t, "[XSections]\r\n", "[XSections]\r\n3 CIRCULAR 0.300 0 0 0 1\r\n");
       }, 220, "«1»", true},
      {"rising conduit", [](std::string t) { return Replace(t, "1 10.5 2 0 0 0", "1 9.5 2 0 0 0"); }, 219, "«1»", true},
      {"outlet of an outfall", [](std::string t) {
         t = Replace(t, "3 10 FREE NO\r\n", "3 10 FREE NO\r\n4 9.8 FREE NO\r\n");
         t = Replace(t, "\";old sewer\"\r\n", "\";old sewer\"\r\n3 3 4 30 0.013 0 0 0 0 ;\r\n");
         t = Replace(t, "[XSections]\r\n", "[XSections]\r\n3 CIRCULAR 0.300 0 0 0 1\r\n");
         return Replace(t, "3 90 0\r\n", "3 90 0\r\n4 120 0\r\n");
       }, 221, "«3»", false},
  };
  for (const TCase &c : cases) {
    for (const char *routing : {"KINWAVE", "STEADY", "DYNWAVE"}) {
      SCOPED_TRACE(std::string(c.What) + ", " + routing);
      const std::string text = c.Edit(Replace(Model(), "FLOW_ROUTING DYNWAVE", std::string("FLOW_ROUTING ") + routing));
      TSewageLib lib;
      ASSERT_TRUE(lib.Loaded());
      ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
      const int code = lib.swmm_start(1);
      if (std::string(routing) == "DYNWAVE") {
        if (c.DynamicWaveRuns) {
          EXPECT_EQ(code, 0) << lib.AllMessages().toStdString();
        }
        continue;
      }
      EXPECT_EQ(code, c.Code);
      const QString all = lib.AllMessages();
      EXPECT_TRUE(all.contains(QStringLiteral("Ошибка %1").arg(c.Code) + ": ")) << all.toStdString();
      EXPECT_TRUE(all.contains(QString::fromUtf8(c.Element))) << all.toStdString();
      double elapsed = 1;
      EXPECT_NE(lib.swmm_step(&elapsed), 0);
      EXPECT_EQ(elapsed, 0.0);
    }
  }
}

// Each number of a storage node lies within its bounds, yet together they
// give it more water than a result can hold: the run stops with an error
// naming the node instead of going on with values that are no numbers.
TEST(SewageInput, AStateBeyondAnyNumberStopsTheRun) {
  std::string text = Model("3 4 2 30 0.013 0 0 0 0 ;\r\n");
  text = Replace(text, "[Storage]\r\n", "[Storage]\r\n4 10 10000 10000 FUNCTIONAL 1e10 10 0 0 0\r\n");
  text = Replace(text, "[XSections]\r\n", "[XSections]\r\n3 CIRCULAR 0.300 0 0 0 1\r\n");
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded());
  ASSERT_EQ(lib.Open(text), 0) << lib.AllMessages().toStdString();
  EXPECT_EQ(lib.swmm_start(1), 304);
  const QString all = lib.AllMessages();
  EXPECT_TRUE(all.contains(QStringLiteral("Ошибка 304"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("в узле «4»"))) << all.toStdString();
  int q = 0;
  double elapsed = 1;
  EXPECT_EQ(lib.swmm_step(&elapsed), 304);
  EXPECT_EQ(elapsed, 0.0);
  EXPECT_EQ(lib.ENReportReq(&q), 0);
  // No balance is reported for a run that failed.
  const std::size_t count = lib.Messages.size();
  lib.swmm_end();
  EXPECT_EQ(lib.Messages.size(), count);
}

TEST(SewageInput, RandomBuffersAreRefusedWithoutHarm) {
  TSewageLib lib;
  ASSERT_TRUE(lib.Loaded());
  std::mt19937 gen(21);
  const std::string good = Model();
  for (int i = 0; i < 200; i++) {
    std::string text;
    if (i % 2) {
      // The model with a stretch of random bytes written over it.
      text = good;
      const std::size_t at = gen() % text.size();
      for (std::size_t j = at; j < std::min(text.size(), at + 1 + gen() % 40); j++) text[j] = char(gen());
    } else {
      text.resize(gen() % 3000);
      for (char &ch : text) ch = char(gen());
    }
    const int code = lib.Open(text);
    if (code == 0) {
      std::vector<TSewageReport> reports;
      RunModel(lib, reports);
    } else {
      EXPECT_FALSE(lib.Messages.empty()) << "code " << code << " without a message";
    }
  }
}

TEST(SewageInput, PublicModelsAreRefusedByTheirFirstUnwrittenSection) {
  const QString dir = OracleDataDir() + "/swmm";
  int models = 0;
  for (const char *folder : {"small", "large"}) {
    for (const QString &name : QDir(dir + "/" + folder).entryList({"*.inp"}, QDir::Files)) {
      SCOPED_TRACE(name.toStdString());
      const QByteArray bytes = FileBytes(dir + "/" + folder + "/" + name);
      // The first section head that the program never writes.
      const QStringList known = {"OPTIONS", "JUNCTIONS", "OUTFALLS", "STORAGE", "CONDUITS", "PUMPS", "LOSSES",
                                 "XSECTIONS", "DWF", "CURVES", "PATTERNS", "COORDINATES", "VERTICES", "TITLE",
                                 "REPORT", "TAGS", "MAP", "LABELS", "BACKDROP", "SYMBOLS", "POLYGONS", "PROFILES"};
      QString first;
      int line = 0;
      const QList<QByteArray> lines = bytes.split('\n');
      for (int i = 0; i < lines.size() && first.isEmpty(); i++) {
        const QString t = QString::fromLatin1(lines[i]).trimmed();
        if (t.startsWith('[') && !known.contains(t.mid(1, t.indexOf(']') - 1).toUpper())) {
          first = t.left(t.indexOf(']') + 1);
          line = i + 1;
        }
      }
      ASSERT_FALSE(first.isEmpty());
      TSewageLib lib;
      ASSERT_TRUE(lib.Loaded());
      EXPECT_EQ(lib.Open(std::string(bytes.constData(), std::size_t(bytes.size()))), 201);
      const QString all = lib.AllMessages();
      EXPECT_TRUE(all.contains("«" + first + "»")) << all.toStdString();
      EXPECT_TRUE(all.contains(QStringLiteral("строка %1,").arg(line))) << all.toStdString();
      models++;
    }
  }
  EXPECT_EQ(models, 12);
}

}  // namespace

// Shared with the run tests.
std::string SmallSewageModel() { return Model(); }
