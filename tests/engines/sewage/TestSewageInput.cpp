// The reader: bad input gives a code and a message naming the line; the
// public sample models use sections the program never writes and are
// refused by name.

#include "SewageLib.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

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

struct TBadCase {
  const char *Name;
  std::string Text;
  int Code;
  const char *Word;  // the offending word, as the message quotes it
  int Line;          // 0: a whole-model problem without a line
};

std::vector<TBadCase> BadCases() {
  return {
    {"UnknownNode", Replace(Model(), "1 1 2 50", "1 0 2 50"), 203, "0", 31},
    {"ConduitToItself", Replace(Model(), "1 1 2 50", "1 2 2 50"), 211, "1", 31},
    {"UnknownCurve", Replace(Model(), "[Pumps]\r\n", "[Pumps]\r\n9 2 3 44 ON 0 0\r\n"), 205, "44", 35},
    {"CurveNotIncreasing",
     Replace(Model(), "[Curves]\r\n", "[Curves]\r\n5 PUMP4 0 0.01\r\n5  0.5 0.02\r\n5  0.4 0.03\r\n"), 212, "5", 48},
    {"UnreadableNumber", Replace(Model(), "1 10.5 2 0 0 0", "1 10,5x 2 0 0 0"), 207, "10,5x", 22},
    {"UnreadableDate", Replace(Model(), "START_DATE 7/28/2024", "START_DATE 13/28/2024"), 209, "13/28/2024", 9},
    {"UnknownShape", Replace(Model(), "2 CIRCULAR", "2 GOTHIC"), 208, "GOTHIC", 40},
    {"UnknownArchSize", Replace(Model(), "2 CIRCULAR 0.300 0 0 0 1", "2 ARCH 103 0 0 0 1"), 213, "", 40},
    {"RowBeforeAnySection", "1 10 2 0 0 0\r\n" + Model(), 214, "1", 1},
    {"UnwrittenSection", Model({}, "[RAINGAGES]\r\nRG1 INTENSITY 1:00 1.0 TIMESERIES TS1\r\n"), 201, "[RAINGAGES]", 57},
    {"EmptyBuffer", std::string(), 215, "", 0},
  };
}

// Steady flow through arches: the normal depth of a flow whose area is half
// the full area, from the Manning equation and the arch's tabulated radius
// (0.9748 of full at 0.448 of the depth, where the area is half); for a
// standard size the depth, area and radius of its size code.
TEST(SewageInput, ArchesFlowAtTheirTabulatedNormalDepth) {
  struct TCase {
    const char *Row;
    double Flow, Depth;  // m³/s, m
  } cases[] = {
    {"1 ARCH 1.0 1.5 0 0 1", 1.548186, 0.448},
    {"1 ARCH 10 0 0 0 1", 2.366548, 0.512064},     // 45 x 73 in
    {"1 arch 0.5 0.5 10 0 1", 2.366548, 0.512064}, // the size code wins over the dimensions
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Row);
    std::string text = Replace(Model(), "FLOW_ROUTING DYNWAVE", "FLOW_ROUTING STEADY");
    text = Replace(text, "1 CIRCULAR 0.300 0 0 0 1", c.Row);
    text = Replace(text, "2 CIRCULAR 0.300 0 0 0 1", "2 RECT_OPEN 3 3 0 0 1");
    text = Replace(text, "1 FLOW 0.002 7", "1 FLOW " + std::to_string(c.Flow));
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
    // A refused model leaves nothing to run.
    EXPECT_NE(lib.swmm_start(1), 0);
  }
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
