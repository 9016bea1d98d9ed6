// The generated sewer networks imported into a model made from the template
// and exported again: with names the file comes back byte for byte, with ids
// the same text up to a consistent renaming, FIXED outfalls with their stage
// included.

#include "InpTestKit.h"

#include "inp/SewageExport.h"
#include "inp/SewageImport.h"

#include <QHash>

#include <algorithm>

using namespace InpTest;

QStringList InpTest::ExportSewageText(TAlphaRender &M, int Flags) {
  TMultyTable set;
  ExportSewageModel(M, set, Flags);
  QStringList lines;
  set.ExportToINP(lines);
  return lines;
}

namespace {

struct TNet {
  const char *Name;
  // The file lists a loss row out of its conduit's order; the export writes
  // the rows in conduit order.
  bool LossesOutOfOrder = false;
};

// The lines with the rows of [Losses] sorted, for a file whose rows are out of order.
QStringList LossesSorted(QStringList Lines) {
  const qsizetype from = Lines.indexOf(QStringLiteral("[Losses]")) + 1;
  const qsizetype to = Lines.indexOf(QString(), from);
  std::sort(Lines.begin() + from, Lines.begin() + to);
  return Lines;
}

void PrintTo(const TNet &c, std::ostream *os) { *os << c.Name; }

QString Generated(const char *Name) {
  return TestDataDir() + QStringLiteral("/oracle/swmm/generated/") + QLatin1String(Name) + QStringLiteral(".inp");
}


class TSewageRoundTrip : public TWaterModelFixture, public ::testing::WithParamInterface<TNet> {};
class TSewageFiles : public TWaterModelFixture {};

} // namespace

TEST_P(TSewageRoundTrip, TheFileComesBack) {
  const TNet net = GetParam();
  const QByteArray original = FileBytes(Generated(net.Name));
  TAlphaRender m;
  NewSewageModel(m);
  TMultyTable file;
  ReadText(file, original);
  TLoadWarnings warnings;
  ImportSewageModel(m, file, warnings);
  EXPECT_TRUE(warnings.IsEmpty()) << warnings.Lines().join('\n').toStdString();
  const QStringList named = ExportSewageText(m, 1);
  const QStringList back = TMultyTable::AnsiToLines(original);
  if (net.LossesOutOfOrder) {
    EXPECT_EQ(LossesSorted(named), LossesSorted(back));
  } else {
    for (qsizetype i = 0; i < std::min(back.size(), named.size()); ++i)
      if (back[i] != named[i]) {
        ADD_FAILURE() << "line " << i + 1 << ": " << named[i].toStdString() << " instead of " << back[i].toStdString();
        break;
      }
    EXPECT_EQ(TMultyTable::LinesToAnsi(named), original);
  }
  // With ids every name is replaced by one id throughout, nodes and links
  // each in their own name space.
  const QStringList ids = ExportSewageText(m, 0);
  ASSERT_EQ(ids.size(), named.size());
  // The name space of word W of a row of Section: nodes, links, curves or patterns.
  auto space = [](const QString &Section, qsizetype W) -> char {
    const QString s = Section.toUpper();
    if (s == "[CONDUITS]" || s == "[PUMPS]")
      return W == 0 ? 'L' : W == 3 && s == "[PUMPS]" ? 'C' : 'N';
    if (s == "[LOSSES]" || s == "[XSECTIONS]" || s == "[VERTICES]")
      return 'L';
    if (s == "[STORAGE]")
      return W == 5 ? 'C' : 'N';
    if (s == "[CURVES]")
      return 'C';
    if (s == "[PATTERNS]")
      return 'P';
    if (s == "[DWF]")
      return W >= 3 ? 'P' : 'N';
    return 'N';
  };
  QHash<QString, QString> toId;
  QString section;
  int renamed = 0;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    if (named[i].startsWith(QLatin1Char('[')))
      section = named[i];
    const QStringList a = named[i].split(QLatin1Char(' ')), b = ids[i].split(QLatin1Char(' '));
    ASSERT_EQ(a.size(), b.size()) << named[i].toStdString();
    for (qsizetype w = 0; w < a.size(); ++w) {
      if (a[w] == b[w])
        continue;
      ++renamed;
      // A name stands for one id wherever it occurs in its name space.
      const QString key = QChar(space(section, w)) + a[w];
      EXPECT_EQ(toId.value(key, b[w]), b[w]) << named[i].toStdString();
      toId.insert(key, b[w]);
    }
  }
  EXPECT_GT(renamed, 0);
}

INSTANTIATE_TEST_SUITE_P(Generated, TSewageRoundTrip,
                         ::testing::Values(TNet{"sewer10_steady"}, TNet{"sewer10_dyn_fixed"},
                                           TNet{"sewer60_kin_pump"}, TNet{"sewer60_dyn_loop", true},
                                           TNet{"sewer60_dyn_flood"}, TNet{"sewer300_kin"},
                                           TNet{"sewer300_dyn_pump"}, TNet{"sewer2000_dyn"}));

TEST_F(TSewageFiles, MutatedGeneratedFilesFailWithAMessageOrImport) {
  const QStringList lines = TMultyTable::AnsiToLines(FileBytes(Generated("sewer60_kin_pump")));
  // Every 7th data line in turn: a word dropped, a word made letters, the line cut short.
  int failures = 0, tried = 0;
  for (qsizetype i = 1; i < lines.size(); i += 7) {
    if (lines[i].isEmpty() || lines[i].startsWith(QLatin1Char('[')))
      continue;
    const QStringList words = lines[i].split(QLatin1Char(' '));
    const qsizetype w = i % words.size();
    QStringList variants;
    QStringList dropped = words;
    dropped.removeAt(w);
    variants << dropped.join(QLatin1Char(' '));
    QStringList letters = words;
    letters[w] = QStringLiteral("x");
    variants << letters.join(QLatin1Char(' '));
    variants << lines[i].left(lines[i].size() / 2);
    for (const QString &v : variants) {
      QStringList text = lines;
      text[i] = v;
      TAlphaRender m;
      NewSewageModel(m);
      TMultyTable set;
      set.ImportFromINP(text);
      TLoadWarnings warnings;
      ++tried;
      const QString failure = FailureOf([&] { ImportSewageModel(m, set, warnings); });
      if (!failure.isEmpty()) {
        ++failures;
        EXPECT_TRUE(failure.contains(QStringLiteral("строка"))) << failure.toStdString();
      }
    }
  }
  EXPECT_GT(tried, 100);
  EXPECT_GT(failures, 0);
}

namespace {

struct TPublicNet {
  const char *Path; // under oracle/swmm
  const char *Row = nullptr; // a row the export writes
};

void PrintTo(const TPublicNet &c, std::ostream *os) { *os << c.Path; }

class TSewageStability : public TWaterModelFixture, public ::testing::WithParamInterface<TPublicNet> {};

// The text imported into a new model from the template, listing what the model cannot carry.
void ImportInto(TAlphaRender &M, const QStringList &Lines, TLoadWarnings &Warnings) {
  NewSewageModel(M);
  TMultyTable set;
  set.ImportFromINP(Lines);
  ImportSewageModel(M, set, Warnings);
}

} // namespace

// Public models written by other programs carry sections and forms the
// model does not keep; what it keeps comes back unchanged through a second
// export and import.
TEST_P(TSewageStability, ExportImportExportIsStable) {
  const TPublicNet net = GetParam();
  const QByteArray original = FileBytes(TestDataDir() + QStringLiteral("/oracle/swmm/") + QLatin1String(net.Path));
  ASSERT_FALSE(original.isEmpty());
  TAlphaRender m;
  TLoadWarnings warnings;
  ImportInto(m, TMultyTable::AnsiToLines(original), warnings);
  ASSERT_GT(SemOf(m, "Model", "Junction")->Count(), 0);
  for (int flags : {1, 0}) {
    const QStringList first = ExportSewageText(m, flags);
    if (net.Row && flags == 1) {
      EXPECT_TRUE(first.contains(QString::fromLatin1(net.Row))) << net.Row;
    }
    // Column headings of the file are no comments of its conduits.
    for (const QString &l : first)
      EXPECT_FALSE(l.contains(QStringLiteral(";;"))) << l.toStdString();
    TAlphaRender again;
    TLoadWarnings secondWarnings;
    ImportInto(again, first, secondWarnings);
    // Only the nodes still without coordinates are told again.
    for (const QString &l : secondWarnings.Lines())
      EXPECT_TRUE(l.startsWith(QStringLiteral("Узел без координат"))) << l.toStdString();
    // The second model's names are what the first text wrote: its names, or its ids.
    const QStringList second = ExportSewageText(again, 1);
    for (qsizetype i = 0; i < std::min(first.size(), second.size()); ++i)
      if (first[i] != second[i]) {
        ADD_FAILURE() << "flags " << flags << ", line " << i + 1 << ": " << second[i].toStdString() << " instead of "
                      << first[i].toStdString();
        break;
      }
    EXPECT_EQ(second, first);
  }
}

INSTANTIATE_TEST_SUITE_P(Public, TSewageStability,
                         ::testing::Values(TPublicNet{"small/Example1.inp"}, TPublicNet{"small/Example2.inp"},
                                           TPublicNet{"small/Example3.inp"},
                                           TPublicNet{"small/Example7-Final.inp"},
                                           TPublicNet{"small/control_rules_test.inp"},
                                           TPublicNet{"small/extran1.inp"}, TPublicNet{"small/swc1.inp"},
                                           TPublicNet{"small/test1.inp"},
                                           TPublicNet{"large/CoS-Reduced-Inlets.inp", "R3750 DUMMY 0 0 0 0 1"},
                                           TPublicNet{"large/gate_control_2.inp"},
                                           TPublicNet{"large/user4.inp"}, TPublicNet{"large/user5.inp"}));
