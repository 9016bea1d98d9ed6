// The ".epanet" file form: the rows of the program's own text that other
// engines refuse stand in tagged comment lines, which the import reads back.

#include "InpTestKit.h"

#include "inp/EpanetFile.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"

using namespace InpTest;

namespace {

// Each row is one case for the converter: pump 12 carries a bare 55 before its keyword and pump 13
// doesn't, valve 30 is Active beside plain states, and [Press] is a whole section of its own. The
// trailing spaces and the row after [End] matter too, since the round trip compares exact text.
const QStringList kOwn = {"[Pumps]",
                          "12 1 2 55 Head 7   ;main",
                          "13 1 2  Head 7  Pattern P3 ",
                          "",
                          "[Status]",
                          "12 Open",
                          "30 Active;regulates",
                          "31 Closed",
                          "32 12.5",
                          "",
                          "[Options]",
                          "Units  LPS",
                          "SmoothPattern  No",
                          "Overdemand  0",
                          "MinStepFreq  0",
                          "PrecPress  0",
                          "ALLOWPUMPREV  No",
                          "PumpMinInp  0",
                          "Unbalanced Stop ",
                          "",
                          "[Press]",
                          "12 5 30 ",
                          "",
                          "[Labels]",
                          "",
                          "[End]",
                          "HDSM=  0",
                          ""};

} // namespace

TEST(EpanetFile, OwnRowsStandInTaggedLinesAndComeBack) {
  const QStringList file = EpanetFile::FileText(kOwn);
  const QStringList expected = {"[Pumps]",
                                ";@Rivelo= 12 1 2 55 Head 7   ;main",
                                "12 1 2 Head 7   ;main",
                                "13 1 2  Head 7  Pattern P3 ",
                                "",
                                "[Status]",
                                "12 Open",
                                ";@Rivelo 30 Active;regulates",
                                "31 Closed",
                                "32 12.5",
                                "",
                                "[Options]",
                                "Units  LPS",
                                ";@Rivelo SmoothPattern  No",
                                ";@Rivelo Overdemand  0",
                                ";@Rivelo MinStepFreq  0",
                                ";@Rivelo PrecPress  0",
                                ";@Rivelo ALLOWPUMPREV  No",
                                ";@Rivelo PumpMinInp  0",
                                "Unbalanced Stop ",
                                "",
                                ";@Rivelo [Press]",
                                ";@Rivelo 12 5 30 ",
                                "",
                                "[Labels]",
                                "",
                                "[End]",
                                "HDSM=  0",
                                ""};
  EXPECT_EQ(file, expected);
  EXPECT_EQ(EpanetFile::OwnText(file), kOwn);
  // A file without tags reads as it stands, a tagged line among blanks too.
  const QStringList plain = {"[Pumps]", " 1 2 3 HEAD 7", "  ;@Rivelo= 9 2 3 40 Head 7", "", "; note", " 9 2 3 Head 7"};
  EXPECT_EQ(EpanetFile::OwnText(QStringList(plain.mid(0, 2))), plain.mid(0, 2));
  EXPECT_EQ(EpanetFile::OwnText(plain),
            QStringList({"[Pumps]", " 1 2 3 HEAD 7", "9 2 3 40 Head 7", "", "; note"}));
}

TEST(EpanetFile, TheSectionTablesSkipTheTaggedLines) {
  // What another program's reader sees of the file: no row of ours.
  TMultyTable peer;
  // The text goes in without OwnText, so the tagged lines are mere comments here.
  peer.ImportFromINP(EpanetFile::FileText(kOwn));
  // The header is tagged along with its row; a row left bare under a hidden header would fall into
  // [Options].
  EXPECT_EQ(peer.GetTable(QStringLiteral("Press")), nullptr);
  TMemTable *options = peer.GetTable(QStringLiteral("Options"));
  ASSERT_NE(options, nullptr);
  // Eight option rows less the six tagged ones leave Units and Unbalanced.
  EXPECT_EQ(options->Count(), 2);
  // A valve without a row is active to the peer, which refuses the word.
  TMemTable *status = peer.GetTable(QStringLiteral("Status"));
  ASSERT_NE(status, nullptr);
  QStringList states;
  for (int i = 0; i < status->Count(); ++i)
    states << Cell(status, "0", status->GetKey(i)) + ' ' + Cell(status, "1", status->GetKey(i));
  EXPECT_EQ(states, QStringList({"12 Open", "31 Closed", "32 12.5"}));
  TMemTable *pumps = peer.GetTable(QStringLiteral("Pumps"));
  ASSERT_NE(pumps, nullptr);
  // Columns count from 0, so "3" is the fourth word of pump 12; it would be 55 if the tagged row
  // were read.
  EXPECT_EQ(Cell(pumps, "3", pumps->GetKey(0)), "Head");
}
