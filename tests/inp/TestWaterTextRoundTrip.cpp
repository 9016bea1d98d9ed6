// Every water network of the test data, imported and exported as the model
// export writes its ".epanet" file, then that file imported into a new model
// and exported again: the same text, up to the new object ids. [Patterns]
// only keeps each pattern's multipliers, since the import puts every pattern
// into each of the pattern tables (and so writes each several times).

#include "InpTestKit.h"

#include "inp/EpanetFile.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"

#include <QDir>
#include <QHash>

using namespace InpTest;

namespace {

class TTextRoundTrip : public TWaterModelFixture, public ::testing::WithParamInterface<QString> {};

QStringList ExportFile(TAlphaRender &M) {
  TMultyTable set;
  ExportWaterModel(M, set, false, true, -1);
  QStringList lines;
  set.ExportToINP(lines);
  return EpanetFile::FileText(lines);
}

void ImportFile(TAlphaRender &M, const QStringList &File) {
  NewWaterModel(M);
  // New ids far from every value of the text, so that renumbering them back
  // touches ids only.
  *M.NextIDPtr() = 700000000; // still a 32-bit whole number, as reference columns are
  TMultyTable set;
  set.ImportFromINP(EpanetFile::OwnText(File));
  TLoadWarnings w;
  ImportWaterModel(M, set, true, w);
}

// The second model's ids back to the first's: the import keeps the ids it
// read in the "Name" columns; patterns are written "P" and their id.
QHash<QString, QString> FirstIds(TAlphaRender &M) {
  QHash<QString, QString> ids;
  for (const char *l : {"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve", "Rule"}) {
    TMemTable *s = SemOf(M, "Model", l);
    for (int i = 0; i < s->Count(); ++i)
      ids.insert(QString::number(s->GetKey(i)), Cell(s, "Name", s->GetKey(i)));
  }
  for (const char *t : {"QHCurve", "ECurve", "SCurve"}) {
    TMemTable *s = SemOf(M, "Table", t);
    for (int i = 0; i < s->Count(); ++i)
      ids.insert(QString::number(s->GetKey(i)), Cell(s, "Name", s->GetKey(i)));
  }
  for (const char *t : {"DPattern", "PPattern", "SPattern", "QPattern"}) {
    TMemTable *s = SemOf(M, "Table", t);
    for (int i = 0; s && i < s->Count(); ++i)
      ids.insert(QLatin1Char('P') + QString::number(s->GetKey(i)), Cell(s, "Name", s->GetKey(i)));
  }
  return ids;
}

QStringList Renumbered(const QStringList &Text, const QHash<QString, QString> &Ids) {
  QStringList out;
  for (const QString &line : Text) {
    const qsizetype tag = line.startsWith(QLatin1String(EpanetFile::kTagFor)) ? qsizetype(strlen(EpanetFile::kTagFor))
                          : line.startsWith(QLatin1String(EpanetFile::kTag))  ? qsizetype(strlen(EpanetFile::kTag))
                                                                              : 0;
    const qsizetype sc = line.indexOf(QLatin1Char(';'), tag);
    QStringList words = line.mid(tag, (sc < 0 ? line.size() : sc) - tag).split(QLatin1Char(' '));
    for (QString &w : words)
      w = Ids.value(w, w);
    out.append(line.left(tag) + words.join(QLatin1Char(' ')) + (sc < 0 ? QString() : line.mid(sc)));
  }
  return out;
}

// The text without [Patterns], and the multipliers of each pattern in it.
QStringList WithoutPatterns(const QStringList &Text, QHash<QString, QStringList> &Patterns) {
  QStringList rest;
  bool in = false;
  for (const QString &l : Text) {
    if (l.startsWith(QLatin1Char('[')))
      in = l == QLatin1String("[Patterns]");
    if (!in) {
      rest.append(l);
    } else if (!l.startsWith(QLatin1Char('[')) && !l.isEmpty()) {
      const QStringList w = l.split(QLatin1Char(' '));
      Patterns[w[0]] += w.mid(1);
    }
  }
  return rest;
}

} // namespace

TEST_P(TTextRoundTrip, ExportImportExportGivesTheSameText) {
  const QByteArray bytes = FileBytes(TestDataDir() + QLatin1Char('/') + GetParam());
  ASSERT_FALSE(bytes.startsWith("<missing>"));
  TAlphaRender first;
  NewWaterModel(first);
  TMultyTable in;
  ReadText(in, bytes);
  TLoadWarnings w;
  ImportWaterModel(first, in, true, w);
  const QStringList text1 = ExportFile(first);

  TAlphaRender second;
  ImportFile(second, text1);
  const QStringList text2 = Renumbered(ExportFile(second), FirstIds(second));
  QHash<QString, QStringList> patterns1, patterns2;
  const QStringList rest1 = WithoutPatterns(text1, patterns1), rest2 = WithoutPatterns(text2, patterns2);
  ASSERT_EQ(rest2.size(), rest1.size());
  for (qsizetype i = 0; i < rest1.size(); ++i)
    ASSERT_EQ(rest2[i], rest1[i]) << "line " << i + 1;
  for (auto it = patterns1.cbegin(); it != patterns1.cend(); ++it) {
    const QStringList again = patterns2.value(it.key());
    ASSERT_FALSE(again.isEmpty()) << it.key().toStdString();
    EXPECT_EQ(again.size() % it->size(), 0) << it.key().toStdString();
    for (qsizetype k = 0; k < again.size(); ++k)
      EXPECT_EQ(again[k], (*it)[k % it->size()]) << it.key().toStdString();
  }
}

std::vector<QString> Networks() {
  std::vector<QString> nets;
  for (const char *dir : {"oracle/epanet/small", "oracle/epanet/large", "engines/water/oracle", "inp"})
    for (const QString &f : QDir(TestDataDir() + QLatin1Char('/') + QLatin1String(dir)).entryList({"*.inp"}, QDir::Files))
      nets.push_back(QLatin1String(dir) + QLatin1Char('/') + f);
  return nets;
}

INSTANTIATE_TEST_SUITE_P(TestData, TTextRoundTrip, ::testing::ValuesIn(Networks()),
                         [](const ::testing::TestParamInfo<QString> &Info) {
                           QString n = Info.param.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
                           n.replace(QLatin1Char('-'), QLatin1Char('_'));
                           return n.toStdString();
                         });
