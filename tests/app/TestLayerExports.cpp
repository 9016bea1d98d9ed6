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

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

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
  for (const QString &bad : {QStringLiteral("../up"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                             QStringLiteral("tab\there"), QStringLiteral("  ")}) {
    const QString failure = FailureOf([&] { DistrictFiles({QStringLiteral("ok"), bad}, project); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Название района"))) << bad.toStdString() << ": " << failure.toStdString();
  }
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
