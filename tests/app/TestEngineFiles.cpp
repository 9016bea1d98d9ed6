// The engine-file commands: the export is written whole in the file form
// other engines read and asks before it replaces a file; the import reads a
// file by its byte-order mark, asks once about the options, keeps the model's
// own when told No, tells what it could not carry in one message and
// refreshes the window also when it fails; the commands of another model
// kind do nothing.

#include "../inp/InpTestKit.h"

#include "app/EngineFiles.h"
#include "core/Prompt.h"
#include "core/TextCodec.h"
#include "inp/EpanetFile.h"
#include "inp/WaterExport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace InpTest;

namespace {

class EngineFiles : public TWaterModelFixture {
protected:
  void SetUp() override {
    TWaterModelFixture::SetUp();
    SetPrompt(&Said);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    TWaterModelFixture::TearDown();
  }
  QString Path(const QString &Name) const { return Dir.filePath(Name); }
  static QByteArray Bytes(const QString &File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static void Write(const QString &File, const QByteArray &Bytes) {
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
  }

  TNullPrompt Said;
  QTemporaryDir Dir;
};

qint64 Count(TAlphaRender &M, const char *Layer) { return SemOf(M, "Model", Layer)->Count(); }

} // namespace

TEST_F(EngineFiles, TheExportIsTheFileFormWrittenWholeAndAsksBeforeReplacing) {
  TAlphaRender m;
  NewWaterModel(m);
  TEngineFiles files(m);
  files.ImportWaterFile(OracleNet(QStringLiteral("small"), QStringLiteral("Net1")));
  Said.Questions.clear();
  // A name without its extension gets it.
  Said.FileReply = {Path(QStringLiteral("net1"))};
  files.StartFolder = Dir.path();
  ASSERT_TRUE(files.ExportWaterActionExecute());
  EXPECT_EQ(Said.SaveStart, Dir.path());
  const QString file = Path(QStringLiteral("net1.epanet"));
  // Written under the user's names, as a peer looks them up.
  TMultyTable table;
  ExportWaterModel(m, table, true, true, -1);
  QStringList own;
  table.ExportToINP(own);
  EXPECT_EQ(Bytes(file), TMultyTable::LinesToAnsi(EpanetFile::FileText(own)));
  EXPECT_TRUE(Bytes(file).contains(";@Rivelo SmoothPattern"));
  // Net1's junctions by their own ids.
  QStringList junctions;
  bool inJunctions = false;
  for (const QString &line : QString::fromLatin1(Bytes(file)).split(QLatin1Char('\n'))) {
    const QString row = line.trimmed();
    if (row.startsWith(QLatin1Char('[')))
      inJunctions = row.startsWith(QLatin1String("[JUNCTIONS]"), Qt::CaseInsensitive);
    else if (inJunctions && !row.isEmpty() && !row.startsWith(QLatin1Char(';')))
      junctions << row.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
  }
  EXPECT_EQ(junctions, (QStringList{"10", "11", "12", "13", "21", "22", "23", "31", "32"}));
  EXPECT_TRUE(Said.Questions.isEmpty());

  // The file exists now: No keeps it as it was.
  Write(file, "old");
  Said.Reply = TAnswer::No;
  EXPECT_FALSE(files.ExportWaterActionExecute());
  ASSERT_EQ(Said.Questions.size(), 1);
  EXPECT_TRUE(Said.Questions.first().contains(QStringLiteral("уже существует"))) << Said.Questions.first().toStdString();
  EXPECT_EQ(Bytes(file), QByteArray("old"));
  Said.Reply = TAnswer::Yes;
  EXPECT_TRUE(files.ExportWaterActionExecute());
  EXPECT_NE(Bytes(file), QByteArray("old"));

  // A file that cannot be written leaves nothing behind and says why.
  const QString missing = Path(QStringLiteral("no/such/folder/net.epanet"));
  EXPECT_FALSE(FailureOf([&] { files.ExportModelFile(missing); }).isEmpty());
  EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(EngineFiles, CharactersOutsideTheCodePageAreListed) {
  TAlphaRender m;
  NewWaterModel(m);
  TEngineFiles files(m);
  files.ImportWaterFile(OracleNet(QStringLiteral("small"), QStringLiteral("Net1")));
  TMemTable *junc = SemOf(m, "Model", "Junction");
  junc->Put(junc->ColID("Comment"), junc->GetKey(0), QStringLiteral("узел 水"), 0);
  Said.Messages.clear();
  const QString file = Path(QStringLiteral("net.epanet"));
  files.ExportModelFile(file);
  ASSERT_EQ(Said.Messages.size(), 1);
  EXPECT_TRUE(Said.Messages.first().contains(QStringLiteral("«水»"))) << Said.Messages.first().toStdString();
  EXPECT_TRUE(Bytes(file).contains(StringToAnsi(QStringLiteral(";узел ?"))));
}

TEST_F(EngineFiles, TheImportAsksOnceKeepsTheOptionsOnNoAndTellsWhatItLeft) {
  for (const bool yes : {false, true}) {
    TAlphaRender m;
    NewWaterModel(m);
    TMemTable *opt = SemOf(m, "Model", "Option");
    const QString duration = Cell(opt, "Duration", opt->GetKey(0));
    int refreshed = 0;
    TEngineFiles files(m);
    files.Hooks.Imported = [&] { ++refreshed; };
    Said.Questions.clear();
    Said.Messages.clear();
    Said.Reply = yes ? TAnswer::Yes : TAnswer::No;
    Said.FileReply = {OracleNet(QStringLiteral("small"), QStringLiteral("Net2"))};
    ASSERT_TRUE(files.ImportWaterActionExecute());
    EXPECT_EQ(Said.Questions, QStringList{QStringLiteral("Импортировать настройки расчета из модели ?")});
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(Count(m, "Junction"), 35);
    // Net2 runs 55 hours; the template's own duration stays on No.
    EXPECT_EQ(Cell(opt, "Duration", opt->GetKey(0)), yes ? QStringLiteral("198000") : duration);
    // Net2 loses nothing of the model: its title and the engine's report
    // settings are no losses, so no box is raised either way.
    EXPECT_EQ(Said.Messages, QStringList()) << Said.Messages.join('\n').toStdString();
  }
}

// What an import tells is one line per kind, counted, naming a few of its
// elements, and leaves out what holds no data of the model.
TEST_F(EngineFiles, AnImportTellsEachKindOnceByNameAndNoTitleOrReportSettings) {
  QStringList pumps{"[Junctions]", "J1 1", "J2 1", "[Reservoirs]", "R 10", "[Pumps]"};
  QStringList energy{"[Energy]"};
  for (int i = 1; i <= 13; ++i) {
    pumps << QStringLiteral("P%1 R J1 POWER 5").arg(i);
    energy << QStringLiteral("Pump P%1 Price 0.1").arg(i);
  }
  const QString pumpFile = Path(QStringLiteral("pumps.inp"));
  Write(pumpFile, (pumps + energy + QStringList{"[Report]", "Summary No", "[Title]", "thirteen pumps"})
                      .join(QStringLiteral("\r\n"))
                      .toLatin1());
  const struct {
    QString File;
    bool Water;
    QStringList Lines; // each told whole, on a line of its own
  } cases[] = {
      {pumpFile, true, {"Энергетические данные насоса не перенесены: [Energy] строка 1: P1, строка 2: P2, строка 3: P3, … (всего: 13)"}},
      {OracleNet(QStringLiteral("small"), QStringLiteral("Net3")), true,
       {"Управления преобразованы в правила: правила действуют на шаге правил, результаты расчета могут отличаться: "
        "[Controls] строка 1, строка 2, строка 3, … (всего: 6)"}},
      {TestDataDir() + QStringLiteral("/oracle/swmm/small/Example1.inp"), false,
       {"Раздел [SUBCATCHMENTS] не перенесен: 1, 2, 3, … (всего: 8)", "Раздел [TIMESERIES] не перенесен: TS1",
        "Не перенесено: [OPTIONS] DRY_DAYS: [OPTIONS], строка 16: DRY_DAYS 5"}},
  };
  for (const auto &c : cases) {
    TAlphaRender m;
    c.Water ? NewWaterModel(m) : NewSewageModel(m);
    TEngineFiles files(m);
    QStringList logged;
    files.Hooks.Log = [&](const QString &Line) { logged << Line; };
    Said.Messages.clear();
    Said.Reply = TAnswer::Yes; // the settings taken: their rows are looked at too
    c.Water ? files.ImportWaterFile(c.File) : files.ImportSewageFile(c.File);
    ASSERT_EQ(Said.Messages.size(), 1) << c.File.toStdString();
    const QStringList box = Said.Messages.first().split(QLatin1Char('\n'));
    for (const QString &l : c.Lines) {
      EXPECT_TRUE(box.contains(l)) << "missing: " << l.toStdString() << "\nin:\n" << box.join('\n').toStdString();
      EXPECT_TRUE(logged.contains(l)) << l.toStdString();
    }
    for (const QString &l : box) {
      EXPECT_FALSE(l.contains(QStringLiteral("[TITLE]"), Qt::CaseInsensitive)) << l.toStdString();
      EXPECT_FALSE(l.contains(QStringLiteral("[REPORT]"), Qt::CaseInsensitive)) << l.toStdString();
    }
  }
}

// A list longer than a box shows there only its beginning; every import
// goes to the log with its whole list.
TEST_F(EngineFiles, ALongListGoesToTheLogWithAShortBox) {
  QStringList lines{"[Junctions]", "J1 1", "[Coordinates]"};
  for (int i = 0; i < 40; ++i)
    lines << QStringLiteral("X%1 1 1").arg(i); // one line of warnings: rows that name no node
  for (int i = 0; i < 20; ++i) // a line of warnings each
    lines << QStringLiteral("[Section%1]").arg(i) << QStringLiteral("x");
  const QString file = Path(QStringLiteral("many.inp"));
  Write(file, lines.join(QStringLiteral("\r\n")).toLatin1());
  TAlphaRender m;
  NewWaterModel(m);
  TEngineFiles files(m);
  QStringList logged;
  files.Hooks.Log = [&](const QString &Line) { logged << Line; };
  Said.Reply = TAnswer::No;
  files.ImportWaterFile(file);
  ASSERT_EQ(Said.Messages.size(), 1);
  const QString box = Said.Messages.first();
  EXPECT_EQ(box.count(QLatin1Char('\n')), TEngineFiles::kBoxLines + 1) << box.toStdString();
  EXPECT_TRUE(box.contains(QStringLiteral("полный список - в журнале"))) << box.toStdString();
  ASSERT_GT(logged.size(), TEngineFiles::kBoxLines + 1);
  EXPECT_EQ(logged.first(), QStringLiteral("Импорт модели: %1, замечаний %2")
                                .arg(QDir::toNativeSeparators(file))
                                .arg(logged.size() - 1));
  EXPECT_TRUE(logged.contains(QStringLiteral("Раздел [SECTION19] не перенесен: x")))
      << logged.join('\n').toStdString();
  // A list that fits stays whole in the box.
  bool whole = false;
  const QString small = TEngineFiles::WarningBox(logged.mid(1, TEngineFiles::kBoxLines), whole);
  EXPECT_TRUE(whole);
  EXPECT_FALSE(small.contains(QStringLiteral("журнале")));
}

TEST_F(EngineFiles, AByteOrderMarkDecidesTheTextAndAFailureStillRefreshes) {
  TAlphaRender m;
  NewWaterModel(m);
  int refreshed = 0;
  TEngineFiles files(m);
  files.Hooks.Imported = [&] { ++refreshed; };
  const QString utf8 = Path(QStringLiteral("utf8.epanet"));
  Write(utf8, QByteArray("\xEF\xBB\xBF") + QStringLiteral("[JUNCTIONS]\r\nУзел1 10 ;первый\r\n").toUtf8());
  files.ImportWaterFile(utf8);
  TMemTable *junc = SemOf(m, "Model", "Junction");
  ASSERT_EQ(junc->Count(), 1);
  EXPECT_EQ(Cell(junc, "Name", junc->GetKey(0)), QStringLiteral("Узел1"));
  EXPECT_EQ(Cell(junc, "Comment", junc->GetKey(0)), QStringLiteral("первый"));
  const QString ansi = Path(QStringLiteral("ansi.epanet"));
  Write(ansi, StringToAnsi(QStringLiteral("[JUNCTIONS]\r\nУзел2 10\r\n[PIPES]\r\nP1 Узел2 Нет 1 1 1\r\n")));
  const QString failure = FailureOf([&] { files.ImportWaterFile(ansi); });
  EXPECT_TRUE(failure.startsWith(QStringLiteral("Точка не найдена: Нет"))) << failure.toStdString();
  EXPECT_EQ(refreshed, 2);
  EXPECT_EQ(junc->Count(), 2); // what came before the failure stays, one undo step away
  EXPECT_FALSE(FailureOf([&] { files.ImportWaterFile(Path(QStringLiteral("none.epanet"))); }).isEmpty());
}

TEST_F(EngineFiles, CommandsOfAnotherKindDoNothing) {
  TAlphaRender sewage;
  NewSewageModel(sewage);
  TEngineFiles files(sewage);
  Said.FileReply = {OracleNet(QStringLiteral("small"), QStringLiteral("Net1"))};
  EXPECT_FALSE(files.ImportWaterActionExecute());
  EXPECT_FALSE(files.ExportWaterActionExecute());
  EXPECT_EQ(Count(sewage, "Junction"), 0);
  EXPECT_TRUE(Said.Questions.isEmpty());
  TAlphaRender water;
  NewWaterModel(water);
  TEngineFiles waterFiles(water);
  Said.FileReply = {TestDataDir() + QStringLiteral("/oracle/swmm/generated/sewer10_steady.inp")};
  EXPECT_FALSE(waterFiles.ImportSewageActionExecute());
  EXPECT_FALSE(waterFiles.ExportSewageActionExecute());
  EXPECT_EQ(Count(water, "Junction"), 0);
}

TEST_F(EngineFiles, ASewerNetworkGoesOutAndComesBack) {
  TAlphaRender first;
  NewSewageModel(first);
  TEngineFiles files(first);
  files.ImportSewageFile(TestDataDir() + QStringLiteral("/oracle/swmm/generated/sewer60_kin_pump.inp"));
  Said.FileReply = {Path(QStringLiteral("sewer"))};
  ASSERT_TRUE(files.ExportSewageActionExecute());
  const QString file = Path(QStringLiteral("sewer.swmm"));
  ASSERT_TRUE(QFile::exists(file));
  TAlphaRender second;
  NewSewageModel(second);
  TEngineFiles again(second);
  again.ImportSewageFile(file);
  for (const char *l : {"Junction", "Outfall", "Tank", "Pipe", "Pump"})
    EXPECT_EQ(Count(second, l), Count(first, l)) << l;
}

// Net3 exported and imported again: every junction, tank, pipe, pump and
// valve comes back under its own name, so a peer finds each of them.
TEST_F(EngineFiles, AnExportedNetworkComesBackUnderItsOwnNames) {
  TAlphaRender m;
  NewWaterModel(m);
  TEngineFiles files(m);
  files.ImportWaterFile(OracleNet(QStringLiteral("small"), QStringLiteral("Net3")));
  const QString file = Path(QStringLiteral("net3.epanet"));
  Said.Messages.clear();
  files.ExportModelFile(file);
  EXPECT_TRUE(Said.Messages.isEmpty()) << Said.Messages.join('\n').toStdString(); // no name was unusable
  QFile::remove(TestOutDir() + QStringLiteral("/net3_export.inp"));
  QFile::copy(file, TestOutDir() + QStringLiteral("/net3_export.inp")); // for a look with a peer engine
  TAlphaRender back;
  NewWaterModel(back);
  TEngineFiles again(back);
  again.ImportWaterFile(file);
  const auto names = [](TAlphaRender &M, const char *Layer) {
    TMemTable *s = SemOf(M, "Model", Layer);
    QStringList out;
    for (int i = 0; i < s->Count(); ++i)
      out << s->Get(s->ColID(QStringLiteral("Name")), s->GetKey(i), -1);
    out.sort();
    return out;
  };
  for (const char *layer : {"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve"})
    EXPECT_EQ(names(back, layer), names(m, layer)) << layer;
  EXPECT_TRUE(names(back, "Junction").contains(QStringLiteral("101")));
  EXPECT_TRUE(names(back, "Pump").contains(QStringLiteral("10")));
}
