// The project text file: a whole water project read and written back, the
// header and group rules, and the writer's forms.

#include "MapTestKit.h"

#include "FailureText.h"
#include "TestData.h"
#include "core/Numbers.h"
#include "core/IdList.h"

#include <QDir>
#include <QFile>
#include <QSet>

using namespace MapTest;

namespace {

QString FixturePath() { return TestDataDir() + QStringLiteral("/map_water_project.darOdizo"); }

QStringList FixtureLines() { return FileLines(FixturePath()); }

QString LoadFixture(TAlphaRender &M) {
  TAnsiList text;
  text.LoadFromFile(FixturePath());
  return M.ImportTabBase(text, TestDataDir() + QLatin1Char('/'));
}

// A header of a model kind whose completion adds nothing, and the usual groups.
QStringList SewageHeader() {
  QStringList l = WaterHeader();
  l[1] = QStringLiteral("Type=Sewage");
  return l;
}

class ProjectFile : public TModelFixture {
protected:
  TAlphaRender M;
};

} // namespace

TEST_F(ProjectFile, TheHandWrittenWaterProjectOpens) {
  EXPECT_EQ(LoadFixture(M), QString());
  EXPECT_FALSE(M.Modified());
  EXPECT_FALSE(History->CanUndo());
  EXPECT_EQ(M.ModelType, QStringLiteral("Water"));
  EXPECT_EQ(M.HiddenGroups(), 1);
  EXPECT_EQ(M.GroupList()[M.GroupCount(-1) - 1], QStringLiteral("Edit=Редакторы"));

  VGLayer *j = M.GetLayer(QStringLiteral("model") + Sep + QStringLiteral("junction"));
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->Caption, QStringLiteral("Узлы"));
  EXPECT_EQ(j->Editor, Full("Edit", "Junction"));
  TMemTable *js = j->Sem();
  EXPECT_EQ(js->Count(), 3);
  EXPECT_EQ(js->Get(js->ColID(QStringLiteral("Name")), 3, -1), QStringLiteral("Узел \"три\""));
  EXPECT_EQ(js->Get(js->ColID(QStringLiteral("Demand")), 2, -1), QStringLiteral("0")); // IfEmpty
  EXPECT_NE(js->PKTable(js->ColID(QStringLiteral("Pattern"))), nullptr); // linked after the load
  VGLayer *pattern = M.GetLayer(Full("Table", "DPattern"));
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->Sem()->Get(2, 11, -1), QStringLiteral("1\r\n1.2\r\n0.8\r\n"));
  EXPECT_TRUE(pattern->NoGeom);

  // Ties: pipe 5 runs from junction 1 to junction 2, pipe 6 from the reservoir to junction 1.
  VGLayer *pipes = M.GetLayer(Full("Model", "Pipe"));
  VGLayer *reservoirs = M.GetLayer(Full("Model", "Reservoir"));
  ASSERT_NE(pipes, nullptr);
  EXPECT_EQ(pipes->MasterFLayer(5), j);
  EXPECT_EQ(pipes->MasterFID(5), 1);
  EXPECT_EQ(pipes->MasterLID(5), 2);
  EXPECT_EQ(pipes->MasterFLayer(6), reservoirs);
  EXPECT_EQ(pipes->MasterLLayer(7), nullptr);
  j->SetGeom(1, TGeometry(TFPoint{10, 10}));
  EXPECT_EQ(pipes->FirstPoint(5).X, 10);
  EXPECT_EQ(pipes->LastPoint(6).Y, 10);

  // References now name the loaded layers.
  VGLayer *labels = M.GetLayer(Full("Model", "Label"));
  ASSERT_NE(labels, nullptr);
  const QString refs = labels->Sem()->Get(labels->Sem()->ColID(QStringLiteral("Obj")), 9, -1);
  VGLayer *layer = nullptr;
  qint64 id = 0;
  EXPECT_TRUE(M.DecodeObj(refs.section(QStringLiteral("\r\n"), 1, 1), layer, id));
  EXPECT_EQ(layer, j);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(M.DecodeObjName(refs.left(32)), QStringLiteral("P2"));

  VGLayer *current = M.GetLayer(Full("Overlay", "Current object"));
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Animation, QStringLiteral("Blink"));
  EXPECT_FALSE(current->CanUndo());
  EXPECT_TRUE(j->CanUndo());
  // A valve between a junction and a tank, both of other layers.
  VGLayer *valves = M.GetLayer(Full("Model", "Valve"));
  VGLayer *tanks = M.GetLayer(Full("Model", "Tank"));
  ASSERT_NE(valves, nullptr);
  EXPECT_EQ(valves->MasterFLayer(19), j);
  EXPECT_EQ(valves->MasterLLayer(19), tanks);
  EXPECT_EQ(valves->MasterLID(19), 18);
  tanks->SetGeom(18, TGeometry(TFPoint{210, 90}));
  EXPECT_EQ(valves->LastPoint(19).X, 210);

  // A district with a hole, its documents found from the project's folder.
  VGLayer *districts = M.GetLayer(Full("Model", "District"));
  ASSERT_NE(districts, nullptr);
  EXPECT_EQ(districts->GetGeom(20, false)->PartCnt(), 2);
  EXPECT_EQ(districts->GetGeom(21, false)->PointCnt(), 0); // drawn later
  EXPECT_EQ(QDir::fromNativeSeparators(districts->Sem()->Get(2, 20, -1)), TestDataDir() + QStringLiteral("/docs/район.pdf"));
  VGLayer *results = M.GetLayer(Full("Result", "Label"));
  ASSERT_NE(results, nullptr);
  EXPECT_TRUE(M.DecodeObj(results->Sem()->Get(2, 23, -1), layer, id));
  EXPECT_EQ(layer, valves);
  EXPECT_EQ(id, 19);

  // The blocks of layer kinds kept as text are named and placed as their
  // classes name and place them: web maps by caption in "Satellite", a
  // picture by its file, which puts it in "Background".
  VGLayerBase *wms = nullptr, *tiles = nullptr, *picture = nullptr;
  EXPECT_TRUE(M.GetLayer(QStringLiteral("Карта OSM"), wms));
  EXPECT_TRUE(M.GetLayer(QStringLiteral("Схема"), tiles));
  ASSERT_TRUE(M.GetLayer(QStringLiteral("plan.png"), picture));
  EXPECT_EQ(M.GetHierarhyLayer(M.GroupList().IndexOfName(QStringLiteral("Satellite")), 1), tiles);
  EXPECT_EQ(M.GetHierarhyLayer(M.GroupList().IndexOfName(QStringLiteral("Background")), 0), picture);
  EXPECT_EQ(picture->Caption, QStringLiteral("plan.png"));
  // Names this program does not know are reported once per column and kept.
  int named = 0;
  for (const char *layer : {"Junction", "Reservoir", "Tank"}) {
    TMemTable *s = M.GetLayer(Full("Model", layer))->Sem();
    for (int c = 1; c <= s->ColCnt(false); ++c)
      named += int(s->GetMethod(c) == QLatin1String("GetWJuncCalcData"));
  }
  EXPECT_GT(named, 1);
  EXPECT_EQ(M.Warnings().Occurrences(QStringLiteral("Неизвестное имя метода \"GetWJuncCalcData\"")), named);
  EXPECT_EQ(M.GetLayer(Full("Model", "CalGrid"))->CustomDrawMethod, QStringLiteral("CustomDrawGrid"));
}

TEST_F(ProjectFile, LoadSaveLoadSaveGivesTheSameText) {
  ASSERT_EQ(LoadFixture(M), QString());
  const QString data = TestDataDir() + QLatin1Char('/');
  const QStringList first = Save(M, nullptr, data);
  EXPECT_EQ(first[0], QStringLiteral("Version=") + ProgramVersionText());
  // The fixture is written in the writer's own order and form.
  EXPECT_EQ(NormalizeKeys(first), NormalizeKeys(FixtureLines()));

  // Saved as a file of another folder, opened from there and saved again.
  const QString folder = TestOutDir() + QStringLiteral("/round_trip/");
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  M.SaveTabBase(folder + QStringLiteral("first.darOdizo"), nullptr);
  TAlphaRender again;
  {
    TAnsiList text;
    text.LoadFromFile(folder + QStringLiteral("first.darOdizo"));
    EXPECT_EQ(again.ImportTabBase(text, folder), QString());
  }
  again.SaveTabBase(folder + QStringLiteral("second.darOdizo"), nullptr);
  const QStringList saved = FileLines(folder + QStringLiteral("first.darOdizo"));
  const QStringList resaved = FileLines(folder + QStringLiteral("second.darOdizo"));
  EXPECT_EQ(NormalizeKeys(resaved), NormalizeKeys(saved));
  EXPECT_NE(resaved, saved); // the keys are those of the live layers
  // The documents are still the same files, named from the new folder.
  auto document = [](TAlphaRender &Model, qint64 ID) {
    TMemTable *s = Model.GetLayer(Full("Model", "District"))->Sem();
    return QDir::cleanPath(QDir::fromNativeSeparators(s->Get(s->ColID(QStringLiteral("Doc")), ID, -1)));
  };
  for (qint64 id : {20, 21})
    EXPECT_EQ(document(again, id), document(M, id));
  EXPECT_EQ(NormalizeKeys(Save(again, nullptr, data)), NormalizeKeys(FixtureLines()));
}

TEST_F(ProjectFile, HeaderRules) {
  // Without Version: refused, and the model stays empty.
  EXPECT_EQ(Load(M, {QStringLiteral("Type=Water"), QString(), QStringLiteral("Model=Модель")}),
            QStringLiteral("Устаревшая версия файла, больше не поддерживается."));
  EXPECT_EQ(M.GroupCount(-1), 0);
  EXPECT_EQ(Load(M, {QStringLiteral("version=100"), QStringLiteral("Type=Sewage"), QString(), QStringLiteral("A=a")}),
            QStringLiteral("Устаревшая версия файла, больше не поддерживается."));

  // Another model kind (or the right one in other letters): an empty model.
  QStringList lines = WaterHeader();
  lines[1] = QStringLiteral("Type=water");
  EXPECT_EQ(Load(M, lines), QString());
  EXPECT_EQ(M.GroupCount(-1), 0);

  // Keys in any order, other keys between them; a file newer than the program.
  EXPECT_EQ(Load(M, {QStringLiteral("Comment=x"), QStringLiteral("Type=Sewage"), QStringLiteral("Projection=512"),
                     QStringLiteral("Version=7FFFFFFFFFFFFFFF"), QStringLiteral("Edit=45000,25"), QString(),
                     QStringLiteral("Model=Модель"), QStringLiteral("-Result=Результаты")}),
            QString());
  EXPECT_EQ(M.Projection, 512);
  EXPECT_EQ(M.LastEditMoment, 45000.25);
  EXPECT_EQ(M.GroupCount(-1), 3);
  EXPECT_EQ(M.HiddenGroups(), 1); // the appended editor group only
  // The first warning; the completion's calibration and label layers name value methods of the host, absent here.
  EXPECT_EQ(M.Warnings().Lines().value(0),
            QStringLiteral("Открываемая модель создана в новой версии программы.\rВозможны ошибки в работе."));

  EXPECT_FALSE(FailureOf([&] { Load(M, {QStringLiteral("Version=XYZ"), QStringLiteral("Type=Sewage"), QString()}); })
                   .isEmpty());
}

TEST_F(ProjectFile, BlocksAreSeparatedByAnyNumberOfEmptyLines) {
  QStringList lines = SewageHeader();
  lines << QString() << QString() << Head(Full("Model", "A"), QStringLiteral("А")) + QStringLiteral("\tName=Имя")
        << QStringLiteral("1\tx") << QString() << QString() << QString()
        << Head(Full("Model", "B"), QStringLiteral("Б")) + QStringLiteral("\tName=Имя") << QStringLiteral("2\ty")
        << QStringLiteral("3\tz"); // the last line of the file, without a line end
  TAnsiList text;
  QByteArray bytes = ProjectBytes(lines);
  bytes.chop(2);
  text.SetText(bytes);
  EXPECT_EQ(M.ImportTabBase(text, QString()), QString());
  ASSERT_NE(M.GetLayer(Full("Model", "B")), nullptr);
  EXPECT_EQ(M.GetLayer(Full("Model", "A"))->Sem()->Count(), 1);
  EXPECT_EQ(M.GetLayer(Full("Model", "B"))->Sem()->Get(1, 3, -1), QStringLiteral("z"));
}

TEST_F(ProjectFile, AFailedBlockIsReportedAndTheOthersLoad) {
  QStringList lines = SewageHeader();
  lines << QString() << Head(Full("Model", "A"), QStringLiteral("А")) + QStringLiteral("\tName=Имя")
        << QStringLiteral("1\tx") << QString()
        << Head(Full("Model", "B"), QStringLiteral("Дубли"), {QStringLiteral("Addr=00000000000000B0")}) +
               QStringLiteral("\tName=Имя")
        << QStringLiteral("2\ty") << QStringLiteral("2\tz") << QString()
        << Head(Full("Model", "C"), QStringLiteral("В")) + QStringLiteral("\tRef=Ссылка") + Item + QStringLiteral("Type=OBJ")
        << QStringLiteral("3\t00000000000000B00000000000000002") << QString()
        << Head(Full("Model", "D"), QStringLiteral("Г"), {QStringLiteral("Projection=x")});
  const QString duplicate = QStringLiteral("Ошибка загрузки слоя Дубли (Попытка добавления существующего ключа)");
  const QString result = Load(M, lines);
  EXPECT_TRUE(result.startsWith(duplicate)) << result.toStdString();
  // A block that fails before its layer exists is reported without a caption.
  const QString badNumber = result.mid(duplicate.size());
  EXPECT_TRUE(badNumber.startsWith(QStringLiteral("Ошибка загрузки слоя  (")) && badNumber.endsWith(QLatin1Char(')')))
      << badNumber.toStdString();
  EXPECT_NE(M.GetLayer(Full("Model", "A")), nullptr);
  EXPECT_EQ(M.GetLayer(Full("Model", "B")), nullptr);
  VGLayer *c = M.GetLayer(Full("Model", "C"));
  ASSERT_NE(c, nullptr);
  // The failed layer's key is gone: the reference to it stays as written and is reported.
  EXPECT_EQ(c->Sem()->Get(1, 3, -1), QStringLiteral("00000000000000B00000000000000002"));
  EXPECT_EQ(M.Warnings().Occurrences(QStringLiteral("Некорректная ссылка. Слой \"В\"")), 1);
}

namespace {

// The lines of a project text with its Version line emptied and its layer
// keys renumbered in the order of their Addr items. Any other difference stays
// visible: bytes that are not the Windows-1251 text of these lines, each ended
// by CR LF, add a line that no expected text has.
QStringList Comparable(const QByteArray &Bytes) {
  QStringList lines = AnsiToString(Bytes).split(QStringLiteral("\r\n"));
  lines.removeLast(); // after the last CR LF
  QStringList out = NormalizeKeys(lines);
  if (ProjectBytes(lines) != Bytes)
    out.append(QStringLiteral("<other bytes>"));
  return out;
}

// The lines of Original that Saved lacks, leaving out the blocks of the
// outfalls and pipes and the heading lines of the other nodes and pumps, to
// which the sewage completion adds columns (it adds whole layers too, which
// this does not see).
QStringList Lost(QStringList Original, QStringList Saved) {
  // The added layers take keys between those of the file's own.
  static const QRegularExpression key(QStringLiteral("<K[0-9]+>"));
  for (QStringList *lines : {&Original, &Saved})
    for (QString &l : *lines)
      l.replace(key, QStringLiteral("<K>"));
  const QSet<QString> saved(Saved.begin(), Saved.end());
  QStringList lost;
  QString block;
  for (const QString &l : Original) {
    if (l.contains(QChar(0x08)) && !l.front().isDigit())
      block = l.section(QLatin1Char('='), 0, 0);
    // The other nodes and the pumps get calculated columns: their heading
    // lines change, their rows stay.
    static const QStringList headed = {Full("Model", "Junction"), Full("Model", "Tank"), Full("Model", "Pump")};
    const bool heading = l.contains(QChar(0x08)) && !l.front().isDigit();
    if (!saved.contains(l) && block != Full("Model", "Outfall") && block != Full("Model", "Pipe") &&
        block != Full("Edit", "Junction") && // its name row gets the default name "J#"
        !(heading && headed.contains(block)))
      lost << l;
  }
  return lost;
}

} // namespace

// A sewage project in the Windows program's own form (Windows-1251, CR LF,
// references to blocks before and after their own, ties at either end,
// multi-line cells, kept blocks, drive and network paths, number texts such as
// "007", "1e3" and "-0"), loaded and saved into its own folder and into
// another: what comes back differs only in the Version line, in the layer keys
// (renumbered consistently) and, in the other folder, in its relative paths.
TEST_F(ProjectFile, AWindowsProjectComesBackByteForByte) {
  const QByteArray original = FileBytes(TestDataDir() + QStringLiteral("/map_sewage_windows.darOdizo"));
  const QString root = TestOutDir() + QStringLiteral("/fidelity/");
  QDir(root).removeRecursively();
  const QString project = root + QStringLiteral("project/"), other = root + QStringLiteral("other/copy/");
  ASSERT_TRUE(QDir().mkpath(project));
  ASSERT_TRUE(QDir().mkpath(other));
  const QString noRef = QStringLiteral("Некорректная ссылка");
  const QString lostRef = QStringLiteral("Ссылка на отсутствующий объект удалена");
  auto expectCleanLoad = [&](TAlphaRender &Model, const QByteArray &Bytes, const QString &Folder) {
    TAnsiList text;
    text.SetText(Bytes);
    EXPECT_EQ(Model.ImportTabBase(text, Folder), QString());
    for (const QString &w : Model.Warnings().Lines())
      EXPECT_FALSE(w.startsWith(noRef) || w.startsWith(lostRef)) << w.toStdString();
  };
  expectCleanLoad(M, original, project);

  // References to a block further down name the loaded layer.
  VGLayer *labels = M.GetLayer(Full("Model", "Label"));
  TMemTable *junctions = M.GetLayer(Full("Model", "Junction"))->Sem();
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(junctions->Get(junctions->ColID(QStringLiteral("Ref")), 1, -1), TAlphaRender::EncodeObj(labels, 31));
  // Paths in Windows absolute forms are kept as they were written.
  TMemTable *roads = M.GetLayer(Full("Background", "Дороги"))->Sem();
  EXPECT_EQ(roads->Get(2, 52, -1), QStringLiteral("\\\\server\\share\\паспорт.pdf"));
  EXPECT_EQ(roads->Get(2, 51, -1), QStringLiteral("D:/Архив/план 2.pdf"));
  // Kept blocks are named as their layer classes name them.
  const std::unique_ptr<TStringList> list = M.GetLayerList();
  for (const char *line : {"D:\\Карты\\план.jpg=D:\\Карты\\план.jpg", "D:\\Карты\\листы\\=D:\\Карты\\листы\\",
                           "Схема OSM=Схема OSM", "Спутник=Спутник"})
    EXPECT_GE(list->IndexOf(QString::fromUtf8(line)), 0) << line;

  M.SaveTabBase(project + QStringLiteral("same.darOdizo"), nullptr);
  const QByteArray same = FileBytes(project + QStringLiteral("same.darOdizo"));
  EXPECT_EQ(Lost(Comparable(original), Comparable(same)), QStringList());

  // Into another folder only the relative paths change, to name the same files.
  M.SaveTabBase(other + QStringLiteral("moved.darOdizo"), nullptr);
  const QByteArray moved = FileBytes(other + QStringLiteral("moved.darOdizo"));
  QByteArray expected = original;
  expected.replace(StringToAnsi(QStringLiteral("\tdocs\\район.pdf\t")),
                   StringToAnsi(QStringLiteral("\t..\\..\\project\\docs\\район.pdf\t")));
  expected.replace(StringToAnsi(QStringLiteral("\t..\\общие\\схема 1.pdf\t")),
                   StringToAnsi(QStringLiteral("\t..\\..\\общие\\схема 1.pdf\t")));
  ASSERT_NE(expected, original);
  EXPECT_EQ(Lost(Comparable(expected), Comparable(moved)), QStringList());

  // The moved copy opens as cleanly and, saved back home, gives the original.
  TAlphaRender again;
  expectCleanLoad(again, moved, other);
  again.SaveTabBase(project + QStringLiteral("back.darOdizo"), nullptr);
  EXPECT_EQ(Lost(Comparable(same), Comparable(FileBytes(project + QStringLiteral("back.darOdizo")))), QStringList());
}

// A file without the group "Background": a block of a group the file does not
// name has nowhere to go. It is left out and listed among the warnings; the
// load's error text stays empty and the other blocks load.
TEST_F(ProjectFile, BlocksWithoutAGroupAreLeftOutWithAWarning) {
  const QString toHouse = QStringLiteral("00000000000000C00000000000000005");
  QStringList lines = {QStringLiteral("Version=") + ProgramVersionText(), QStringLiteral("Type=Sewage"), QString(),
                       QStringLiteral("Satellite=Спутники"), QStringLiteral("Model=Модель"), QString()};
  lines << QString() << Head(Full("Import", "Дома"), QStringLiteral("Дома"), {"Addr=00000000000000C0"}) + "\tName=Имя"
        << QStringLiteral("5\tдом") << QString()
        << Full("Raster", "plan.png") + QStringLiteral("=План") + Item + "Type=VGLayerPic"
        << QStringLiteral("Filename=plan.png") << QString()
        << Full("Satellite", "OSM") + Item + "Type=VGLayerWMS" << QStringLiteral("URL=http://wms.example") << QString()
        << Head(Full("Model", "Label"), QStringLiteral("Метки"), {"Addr=00000000000000D0"}) + "\tObj=Объект" + Item +
               "Type=OBJ"
        << QStringLiteral("1\t") + toHouse;
  EXPECT_EQ(Load(M, lines), QString());
  EXPECT_EQ(M.GetLayer(Full("Import", "Дома")), nullptr);
  // The labels load; the sewage completion's own layers of the group "Table" have nowhere to go either.
  EXPECT_NE(M.GetLayer(Full("Model", "Label")), nullptr);
  const QStringList warnings = M.Warnings().Lines();
  ASSERT_GE(warnings.size(), 3);
  EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Слой не загружен: в модели нет ни его группы, ни группы \"Background\": "
                                                    "Import#Дома, plan.png"))) << warnings[0].toStdString();
  // The picture file is missing: its block is kept as text.
  EXPECT_TRUE(warnings.contains(QStringLiteral("Ошибка чтения plan.png (File not found)")));
  EXPECT_TRUE(warnings.contains(QStringLiteral("Некорректная ссылка. Слой \"Метки\": запись 0")));
  // The reference to the left-out layer stays as written.
  TMemTable *labels = M.GetLayer(Full("Model", "Label"))->Sem();
  EXPECT_EQ(labels->Get(1, 1, -1), toHouse);
  const QStringList saved = Save(M);
  EXPECT_FALSE(saved.contains(QStringLiteral("5\tдом")));
  EXPECT_TRUE(saved.contains(QStringLiteral("1\t") + toHouse));
}

// A write into an object-reference column replayed from the journal onto the
// reloaded project names the reloaded layer, not the crashed run's one.
TEST_F(ProjectFile, AReplayedReferenceWriteNamesTheReloadedLayer) {
  M.LoadGroups(StandardGroups());
  M.ModelType = QStringLiteral("Sewage");
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Name")});
  VGLayer *d = AddLayer(M, Full("Model", "Device"), QStringLiteral("Устройства"),
                        {QStringLiteral("Ref=Объект\r\nType=OBJ")});
  const qint64 n1 = AddPoint(j, 0, 0);
  const qint64 n2 = AddPoint(j, 5, 5);
  const qint64 dev = AddPoint(d, 1, 1);
  d->Sem()->Put(1, dev, TAlphaRender::EncodeObj(j, n1), 0);
  const QStringList saved = Save(M);

  const QString path = TestOutDir() + QStringLiteral("/replayed-reference.Log");
  ASSERT_TRUE(History->SetCmndFile(path));
  History->AddCmndObj(j);
  History->AddCmndObj(d);
  History->EndOfHeader();
  d->Sem()->SetCanUndo(true);
  d->Sem()->Translated = true;
  d->Sem()->Put(1, dev, TAlphaRender::EncodeObj(j, n2) + QStringLiteral("\r\n") + TAlphaRender::EncodeObj(j, n1), 0);
  const QStringList journal = FileLines(path);
  ASSERT_TRUE(History->SetCmndFile(QString()));

  TAlphaRender reloaded;
  ASSERT_EQ(Load(reloaded, saved), QString());
  VGLayer *rj = reloaded.GetLayer(Full("Model", "Junction"));
  VGLayer *rd = reloaded.GetLayer(Full("Model", "Device"));
  ASSERT_NE(rj, nullptr);
  ASSERT_NE(rd, nullptr);
  ASSERT_NE(rj->Handle(), j->Handle());
  ASSERT_TRUE(rd->Sem()->Translated); // references of the reloaded project are checked
  Replay(reloaded, journal);
  EXPECT_EQ(rd->Sem()->Get(1, dev, -1),
            TAlphaRender::EncodeObj(rj, n2) + QStringLiteral("\r\n") + TAlphaRender::EncodeObj(rj, n1));
  VGLayer *target = nullptr;
  qint64 id = 0;
  EXPECT_TRUE(reloaded.DecodeObj(rd->Sem()->GetSub(1, dev, 1), target, id));
  EXPECT_EQ(target, rj);
  EXPECT_EQ(id, n2);
}
