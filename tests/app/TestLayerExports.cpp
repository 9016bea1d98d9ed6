// The map and layer exports: a shapefile of three selected objects holds
// them in all three files, numbered alike; the MIF export asks nothing for a
// picture layer and leaves no file when cancelled; the whole map refuses a
// picture too large before drawing it; the division by districts checks its
// districts and their names, saves an unnamed model first, asks once before
// replacing files, and writes files that read back whole.

#include "../inp/InpTestKit.h"

#include "app/LayerCommands.h"
#include "app/LayerExports.h"
#include "app/ModelFile.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "geo/formats/pic/PictureLayer.h"
#include "geo/formats/shp/ShapefileLayer.h"
#include "inp/WaterImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <cstdio>
#include <random>

using namespace InpTest;

namespace {

class LayerExports : public TWaterModelFixture {
protected:
  void SetUp() override {
    TWaterModelFixture::SetUp();
    SetPrompt(&Said);
    ImportOracleNet(M, "small", "Net1");
  }
  void TearDown() override {
    SetPrompt(nullptr);
    SetProgress(nullptr);
    TWaterModelFixture::TearDown();
  }
  QString Path(const QString &Name) const { return Dir.filePath(Name); }
  VGLayer *L(const char *Name) { return M.GetLayer(Full("Model", Name)); }

  TNullPrompt Said;
  QTemporaryDir Dir;
  TAlphaRender M;
};

class TCancelingProgress : public TNullProgress {
public:
  bool Show(const QString &, const QString &, bool) override { return true; }
  bool Percent(int) override { return true; }
  bool IsCanceled() const override { return true; }
};

// A district polygon with a name.
qint64 AddDistrict(VGLayer *Districts, const QString &Name, std::vector<TFPoint> Ring) {
  Ring.push_back(Ring.front());
  TGeometry g(5, nullptr, 0);
  g.SetPointCnt(0);
  g.SetPartCnt(0);
  g.AddPart(Ring.data(), int(Ring.size()));
  const qint64 id = Districts->NewGeom(g);
  Districts->Sem()->Put(Districts->Sem()->ColID(QStringLiteral("Name")), id, Name, 0);
  return id;
}

} // namespace

TEST_F(LayerExports, ThreeSelectedObjectsAreThreeRecordsInAllThreeFiles) {
  VGLayer *pipes = L("Pipe");
  M.CurrentLayer = pipes;
  TMemTable *s = pipes->Sem();
  QStringList names;
  for (int i : {2, 5, 9}) {
    pipes->AddMask(s->GetKey(i), TTag::kMaskSelected);
    names << Cell(s, "Name", s->GetKey(i));
  }
  Said.FileReply = {Path(QStringLiteral("pipes"))};
  ASSERT_TRUE(ExportSHPLayerActionExecute(M));
  VGLayerSHP back;
  ASSERT_EQ(back.Open(Path(QStringLiteral("pipes.shp"))), QString());
  ASSERT_EQ(back.Sem()->Count(), 3);
  const int name = back.Sem()->ColID(QStringLiteral("NAME"));
  for (int i = 0; i < 3; ++i) {
    const qint64 id = back.Sem()->GetKey(i);
    EXPECT_EQ(back.Sem()->Get(name, id, -1).trimmed(), names[i]);
    // The shape of the same pipe.
    EXPECT_EQ(back.FirstPoint(id), pipes->FirstPoint(s->GetKey(QList<int>{2, 5, 9}[i])));
  }
  QFile shx(Path(QStringLiteral("pipes.shx")));
  ASSERT_TRUE(shx.open(QIODevice::ReadOnly));
  EXPECT_EQ(shx.size(), 100 + 3 * 8);
  QFile shp(Path(QStringLiteral("pipes.shp")));
  ASSERT_TRUE(shp.open(QIODevice::ReadOnly));
  const QByteArray bytes = shp.readAll();
  EXPECT_EQ(qFromBigEndian<qint32>(bytes.constData() + 100), 1); // numbered 1..3 as written
}

TEST_F(LayerExports, MifAsksNothingForAPictureAndLeavesNoFileWhenCancelled) {
  VGLayerPic picture;
  M.CurrentLayer = &picture;
  Said.FileReply = {Path(QStringLiteral("pic.mif"))};
  EXPECT_FALSE(ExportCurrentLayerMIF(M));
  M.CurrentLayer = L("Junction");
  TCancelingProgress cancel;
  SetProgress(&cancel);
  EXPECT_EQ(FailureOf([&] { ExportCurrentLayerMIF(M); }), QStringLiteral("Canceled by user"));
  SetProgress(nullptr);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList());
  EXPECT_TRUE(ExportCurrentLayerMIF(M));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), (QStringList{"pic.mid", "pic.mif"}));
}

// A name typed without its extension gets ".mif", and a pair that already
// exists under it is replaced only after a Yes.
TEST_F(LayerExports, MifNameWithoutExtensionAsksBeforeReplacingThePair) {
  M.CurrentLayer = L("Junction");
  const QString mif = Path(QStringLiteral("трубы сети.mif")), mid = Path(QStringLiteral("трубы сети.mid"));
  for (const QString &f : {mif, mid}) {
    QFile old(f);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  Said.FileReply = {Path(QStringLiteral("трубы сети"))};
  Said.Reply = TAnswer::No;
  EXPECT_FALSE(ExportCurrentLayerMIF(M));
  ASSERT_EQ(Said.Questions.size(), 1);
  EXPECT_TRUE(Said.Questions[0].contains(mif)) << Said.Questions[0].toStdString();
  EXPECT_EQ(FileBytes(mif), QByteArray("old"));
  EXPECT_EQ(FileBytes(mid), QByteArray("old"));
  Said.Reply = TAnswer::Yes;
  EXPECT_TRUE(ExportCurrentLayerMIF(M));
  EXPECT_TRUE(FileBytes(mif).startsWith("Version")) << FileBytes(mif).left(40).toStdString();
  EXPECT_NE(FileBytes(mid), QByteArray("old"));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("трубы сети.mid"), QStringLiteral("трубы сети.mif")}));
}

TEST_F(LayerExports, TheWholeMapRefusesATooLargePictureBeforeDrawing) {
  VGLayer *pipes = L("Pipe");
  const TFExtent e = pipes->Extent();
  M.SetScale(2);
  const QSize size = WholeMapSize(M, e);
  EXPECT_EQ(size, QSize(qRound(e.Width() * 2 * 1.1), qRound(e.Height() * 2 * 1.1)));
  Said.FileReply = {Path(QStringLiteral("all"))};
  ASSERT_TRUE(HoleMap2BMPActionExecute(M, pipes));
  QImage drawn(Path(QStringLiteral("all.bmp")));
  EXPECT_EQ(drawn.size(), size);
  // A scale that would need more than a BMP file holds: told, nothing asked or written.
  M.SetScale(1e6);
  Said.FileReply = {Path(QStringLiteral("huge"))};
  const QString failure = FailureOf([&] { HoleMap2BMPActionExecute(M, pipes); });
  EXPECT_TRUE(failure.contains(QStringLiteral("слишком велико"))) << failure.toStdString();
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("huge.bmp"))));
  EXPECT_FALSE(HoleMap2BMPActionExecute(M, nullptr));
}

TEST_F(LayerExports, DistrictNamesThatCannotBeFileNames) {
  const QString project = Path(QStringLiteral("city.darOdizo"));
  EXPECT_EQ(DistrictFiles({QStringLiteral("Центр"), QStringLiteral("Север"), QStringLiteral("центр")}, project),
            (QStringList{Path(QStringLiteral("Центр - city.darOdizo")), Path(QStringLiteral("Север - city.darOdizo")),
                         Path(QStringLiteral("центр (2) - city.darOdizo"))}));
  // What Windows or Linux cannot hold as a file name, each with its reason.
  const QString chars = QStringLiteral("символы < > : \" / \\ | ? * и управляющие символы недопустимы");
  const QString device = QStringLiteral("зарезервированное имя устройства Windows");
  const QString end = QStringLiteral("название не может оканчиваться точкой или пробелом");
  const struct {
    QString Name, Shown, Reason;
  } cases[] = {
      {QStringLiteral("../up"), QStringLiteral("../up"), chars},
      {QStringLiteral("up.."), QStringLiteral("up.."), QStringLiteral("две точки подряд недопустимы")},
      {QStringLiteral("a\\b"), QStringLiteral("a\\b"), chars},
      {QStringLiteral("tab\there"), QStringLiteral("tab?here"), chars},
      {QStringLiteral("a:b"), QStringLiteral("a:b"), chars},
      {QStringLiteral("C:"), QStringLiteral("C:"), chars},
      {QStringLiteral("<>|*?\""), QStringLiteral("<>|*?\""), chars},
      {QStringLiteral("  "), QStringLiteral("  "), QStringLiteral("пустое название")},
      {QStringLiteral("CON"), QStringLiteral("CON"), device},
      {QStringLiteral("aux.txt"), QStringLiteral("aux.txt"), device},
      {QStringLiteral("Lpt1 .dat"), QStringLiteral("Lpt1 .dat"), device},
      {QStringLiteral("Центр."), QStringLiteral("Центр."), end},
      {QStringLiteral("Центр "), QStringLiteral("Центр "), end},
      {QStringLiteral("Юг") + QChar(0xD800), QStringLiteral("Юг") + QChar(QChar::ReplacementCharacter),
       QStringLiteral("непарный суррогатный символ")},
      // 130 letters of two bytes each and " - city.darOdizo": more than 255 bytes.
      {QString(130, QChar(0x0416)), QString(130, QChar(0x0416)),
       QStringLiteral("имя файла «%1 - city.darOdizo» длиннее 255 байт").arg(QString(130, QChar(0x0416)))},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FailureOf([&] { DistrictFiles({QStringLiteral("ok"), c.Name}, project); }),
              QStringLiteral("Названия районов не могут быть частью имени файла:\r\n«%1»: %2").arg(c.Shown, c.Reason))
        << c.Shown.toStdString();
  // Every refused district is named, in one message.
  EXPECT_EQ(FailureOf([&] { DistrictFiles({QStringLiteral("CON"), QStringLiteral("ok"), QStringLiteral("a:b")}, project); }),
            QStringLiteral("Названия районов не могут быть частью имени файла:\r\n«CON»: %1\r\n«a:b»: %2").arg(device, chars));
  // Names that only look alike are file names; 255 bytes in all still fit.
  const QString longest(255 - 16, QLatin1Char('x'));
  EXPECT_EQ(DistrictFiles({QStringLiteral("CONSOLE"), QStringLiteral("Комната 1.2"), longest}, project).size(), 3);
}

TEST_F(LayerExports, DivisionByDistrictsChecksSavesAsksAndWritesWholeFiles) {
  QString project;
  int savedAs = 0;
  const auto projectFile = [&] { return project; };
  const auto saveAs = [&] {
    ++savedAs;
    project = Path(QStringLiteral("city.darOdizo"));
    WriteModelFile(M, project);
    return true;
  };
  VGLayer *districts = L("District");
  ASSERT_NE(districts, nullptr);
  // The checks, in their order.
  EXPECT_FALSE(DivideProjectActionExecute(M, projectFile, saveAs));
  EXPECT_EQ(Said.Messages.value(0), QStringLiteral("Районы не определены"));
  const qint64 north = AddDistrict(districts, QStringLiteral("Север"), {{0, 50}, {100, 50}, {100, 100}, {0, 100}});
  AddDistrict(districts, QString(), {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
  EXPECT_FALSE(DivideProjectActionExecute(M, projectFile, saveAs));
  EXPECT_EQ(Said.Messages.value(1), QStringLiteral("Район без названия не допускается"));
  districts->Sem()->Put(districts->Sem()->ColID(QStringLiteral("Name")), districts->Sem()->GetKey(1), QStringLiteral("../Юг"), 0);
  EXPECT_TRUE(FailureOf([&] { DivideProjectActionExecute(M, projectFile, saveAs); }).contains(QStringLiteral("«../Юг»")));
  EXPECT_EQ(savedAs, 0); // the names are checked before anything is asked
  districts->Sem()->Put(districts->Sem()->ColID(QStringLiteral("Name")), districts->Sem()->GetKey(1), QStringLiteral("Север"), 0);

  // An unnamed model is saved first; two districts of one name get two files.
  ASSERT_TRUE(DivideProjectActionExecute(M, projectFile, saveAs));
  EXPECT_EQ(savedAs, 1);
  const QStringList files = {Path(QStringLiteral("Север - city.darOdizo")), Path(QStringLiteral("Север (2) - city.darOdizo"))};
  for (const QString &f : files) {
    ASSERT_TRUE(QFile::exists(f)) << f.toStdString();
    // Every object comes back, the ones outside the district nowhere, and no warning.
    TAlphaRender back(TAlphaRender::TRole::Temporary);
    const TModelLoad load = ReadModelFile(back, f);
    EXPECT_EQ(load.Error, QString());
    EXPECT_EQ(MapTest::OwnWarnings(back), QStringList()) << f.toStdString();
    for (const char *l : {"Junction", "Pipe", "Pump", "Tank", "Reservoir"})
      EXPECT_EQ(back.GetLayer(Full("Model", l))->Sem()->Count(), L(l)->Sem()->Count()) << l;
  }
  TAlphaRender north1(TAlphaRender::TRole::Temporary);
  ASSERT_EQ(ReadModelFile(north1, files[0]).Error, QString());
  int nowhere = 0;
  VGLayer *junc = north1.GetLayer(Full("Model", "Junction"));
  for (int i = 0; i < junc->Sem()->Count(); ++i)
    nowhere += IsNoPlace(junc->FirstPoint(junc->Sem()->GetKey(i)));
  EXPECT_GT(nowhere, 0);
  EXPECT_LT(nowhere, junc->Sem()->Count());
  (void)north;

  // A name refused only with the project's own file name (too long) is
  // refused before the first district's file is written.
  districts->Sem()->Put(districts->Sem()->ColID(QStringLiteral("Name")), districts->Sem()->GetKey(0), QStringLiteral("Запад"), 0);
  districts->Sem()->Put(districts->Sem()->ColID(QStringLiteral("Name")), districts->Sem()->GetKey(1), QString(245, QLatin1Char('x')), 0);
  EXPECT_TRUE(FailureOf([&] { DivideProjectActionExecute(M, projectFile, saveAs); }).contains(QStringLiteral("длиннее 255 байт")));
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Запад - city.darOdizo"))));
  districts->Sem()->Put(districts->Sem()->ColID(QStringLiteral("Name")), districts->Sem()->GetKey(0), QStringLiteral("Север"), 0);
  districts->Sem()->Put(districts->Sem()->ColID(QStringLiteral("Name")), districts->Sem()->GetKey(1), QStringLiteral("Север"), 0);

  // Files that exist: one question naming them; No writes nothing.
  Said.Questions.clear();
  Said.Reply = TAnswer::No;
  const QDateTime before = QFileInfo(files[0]).lastModified();
  EXPECT_FALSE(DivideProjectActionExecute(M, projectFile, saveAs));
  ASSERT_EQ(Said.Questions.size(), 1);
  for (const QString &f : files)
    EXPECT_TRUE(Said.Questions.first().contains(f)) << Said.Questions.first().toStdString();
  EXPECT_EQ(QFileInfo(files[0]).lastModified(), before);
}

TEST_F(LayerExports, NoDistrictLayerOrNoNameColumn) {
  TAlphaRender bare;
  bare.LoadGroups(MapTest::StandardGroups());
  EXPECT_FALSE(DivideProjectActionExecute(bare, [] { return QString(); }, [] { return false; }));
  EXPECT_EQ(Said.Messages.value(0), QStringLiteral("Слой Районов не найден"));
  TAlphaRender other;
  NewWaterModel(other);
  VGLayer *d = other.GetLayer(Full("Model", "District"));
  AddDistrict(d, QStringLiteral("A"), {{0, 0}, {1, 0}, {1, 1}});
  d->Sem()->DelCol(d->Sem()->ColID(QStringLiteral("Name")));
  EXPECT_FALSE(DivideProjectActionExecute(other, [] { return QString(); }, [] { return false; }));
  EXPECT_EQ(Said.Messages.value(1), QStringLiteral("Требуемые колонки не найдены"));
}

// ---------------------------------------------------------------- killed exports

namespace {

const char *const ExportVar = "RIVELO_EXPORT_SESSION";

// Lines enough that writing them takes a while, the same in every process:
// the new set the killed exports write.
std::unique_ptr<VGLayer> ManyLines() {
  auto l = std::make_unique<VGLayer>(QStringLiteral("Линии"), 3);
  l->Sem()->AddCol(QStringLiteral("Name=Название"));
  l->Sem()->AddCol(QStringLiteral("Len=Длина\r\nType=F"));
  for (int i = 0; i < 40000; ++i) {
    std::vector<TFPoint> points;
    for (int k = 0; k < 8; ++k)
      points.push_back({i * 10.0 + k, k * 3.0 + i % 7});
    const qint64 id = MapTest::AddLine(l.get(), points);
    l->Sem()->Put(1, id, QStringLiteral("линия %1").arg(i), 0);
    l->Sem()->Put(2, id, QString::number(i * 1.5), 0);
  }
  return l;
}

// The bytes of the shapefile set of Shp, "-" for a file that is missing.
// The attribute file's date of writing (bytes 1 to 3) is left out: an
// export finished past midnight is the same set as one finished before.
QList<QByteArray> SetBytes(const QString &Shp) {
  QList<QByteArray> bytes;
  for (const char *ext : {".shp", ".shx", ".dbf", ".cpg"}) {
    const QString f = Shp.chopped(4) + QLatin1String(ext);
    QByteArray b = QFile::exists(f) ? FileBytes(f) : QByteArray("-");
    if (QLatin1String(ext) == QLatin1String(".dbf") && b.size() > 3)
      b.replace(1, 3, QByteArray(3, '\0'));
    bytes << b;
  }
  return bytes;
}

void PutSetBytes(const QString &Shp, const QList<QByteArray> &Bytes) {
  int i = 0;
  for (const char *ext : {".shp", ".shx", ".dbf", ".cpg"}) {
    QFile f(Shp.chopped(4) + QLatin1String(ext));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes[i++]);
  }
}

} // namespace

// One export, run only as the child of the test below: the lines into the
// shapefile the variable names; "ready" once they are built, "written" and
// the milliseconds the export took at its end.
TEST(LayerExportSession, Run) {
  const QString target = qEnvironmentVariable(ExportVar);
  if (target.isEmpty())
    GTEST_SKIP() << "a session of AnExportKilledAtAnyMomentLeavesTheOldSetOrTheNewOne";
  const std::unique_ptr<VGLayer> lines = ManyLines();
  std::printf("ready\n");
  std::fflush(stdout);
  QElapsedTimer clock;
  clock.start();
  WriteLayerSHP(*lines, target);
  std::printf("written %lld\n", static_cast<long long>(clock.elapsed()));
  std::fflush(stdout);
}

// The shapefile export killed at moments drawn from a seeded generator (so a
// failure repeats) over the time an export takes: once the program's reader
// has opened the file, the set is the old one or the new one, never a mix.
TEST_F(LayerExports, AnExportKilledAtAnyMomentLeavesTheOldSetOrTheNewOne) {
  if (!qEnvironmentVariable(ExportVar).isEmpty())
    GTEST_SKIP();
  const QString target = Path(QStringLiteral("lines.shp"));
  WriteLayerSHP(*L("Pipe"), target);
  const QList<QByteArray> old = SetBytes(target);
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("whole"))));
  WriteLayerSHP(*ManyLines(), Path(QStringLiteral("whole/lines.shp")));
  const QList<QByteArray> fresh = SetBytes(Path(QStringLiteral("whole/lines.shp")));
  ASSERT_NE(old, fresh);

  // Runs one export, killed KillAfter ms after its lines are built (never
  // when negative); answers what it printed.
  const auto session = [&](int KillAfter) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ExportVar, target);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LayerExportSession.Run")});
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("ready\n") && waited.elapsed() < 60000 && p.state() != QProcess::NotRunning)
      if (p.waitForReadyRead(1000))
        out += p.readAllStandardOutput();
    if (KillAfter >= 0) {
      QThread::msleep(static_cast<unsigned long>(KillAfter));
      p.kill();
    }
    p.waitForFinished(60000);
    return QString::fromUtf8(out + p.readAllStandardOutput());
  };
  const QString whole = session(-1);
  const QRegularExpressionMatch took = QRegularExpression(QStringLiteral("written (\\d+)")).match(whole);
  ASSERT_TRUE(took.hasMatch()) << whole.toStdString();
  EXPECT_EQ(SetBytes(target), fresh);
  const int span = std::max(10, took.captured(1).toInt() * 5 / 4);

  std::mt19937 random(57);
  int oldSets = 0, newSets = 0;
  for (int i = 0; i < 20; ++i) {
    PutSetBytes(target, old);
    const int killAfter = std::uniform_int_distribution<int>(0, span)(random);
    session(killAfter);
    TAlphaRender reader(TAlphaRender::TRole::Temporary);
    reader.LoadGroups(MapTest::StandardGroups());
    QString error;
    EXPECT_NE(reader.OpenLayer(target, &error), nullptr) << error.toStdString();
    const QList<QByteArray> now = SetBytes(target);
    EXPECT_TRUE(now == old || now == fresh) << "killed " << killAfter << " ms into the export";
    oldSets += now == old;
    newSets += now == fresh;
  }
  std::printf("20 killed exports of about %d ms: %d left the old set, %d the new one\n", span, oldSets, newSets);
}
