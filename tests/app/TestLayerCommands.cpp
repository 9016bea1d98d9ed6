// The layer tree's commands over a model built in memory, answered by the
// recording prompt.
#include "app/LayerCommands.h"

#include "../map/MapTestKit.h"

#include "core/Errors.h"
#include "FailureText.h"
#include "core/IniFile.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/TextCodec.h"
#include "core/SettingsStore.h"
#include "core/IdSet.h"

#include <QDir>
#include <QTemporaryDir>

using namespace MapTest;

namespace {

// Answers Cancel at the given call of Show.
class TCancelAt : public TNullProgress {
public:
  // At counts calls from 1, because Show raises Calls before comparing. With At = 3 the first two
  // calls answer false and go on, the third answers true, and a fourth would answer false again.
  explicit TCancelAt(int At) : FAt(At) {}
  bool Show(const QString &, const QString &, bool) override { return ++Calls == FAt; }
  int Calls = 0;

private:
  int FAt;
};

// The fixture joins a model M, a tree T over it and the commands C over the tree. A test adds
// layers to M, makes one active with Pick, loads the answers into P and runs a command. It then
// checks the model and what P recorded.
class LayerCommandsTest : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    SetPrompt(&P);
    M.LoadGroups(StandardGroups());
    overlay = AddLayer(M, Full("Overlay", "Current object"), QStringLiteral("Текущий"));
    // The sync comes last, so that the tree is built from the loaded groups and the overlay layer.
    T.SyncToRender(&M);
  }
  // The prompt and the progress are set program-wide, while P belongs to this fixture, so the
  // pointers are cleared before the fixture goes. The loading test installs its own progress and
  // leaves the reset to this method.
  void TearDown() override {
    SetPrompt(nullptr);
    SetProgress(nullptr);
    TModelFixture::TearDown();
  }
  // Makes L the active row of the tree.
  void Pick(VGLayer *L) {
    // Tests add layers after SetUp has synced the tree, so it is synced again before the row is
    // looked for. SelectLayer fills C.Active, the row the commands work on. A failed assertion
    // here ends only Pick, and the calling test runs on.
    T.SyncToRender(&M);
    TLayerTree::TRow obj;
    ASSERT_TRUE(T.SelectLayer(L, 0, C.Active, obj));
  }
  // Writes a KML file with a single point into the temporary folder and answers its full path. The
  // file closes when f goes out of scope, so its text is on disk before a command opens it.
  QString Kml(const char *Name) {
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
            "<Folder><Document><Placemark><name>A</name><Point><coordinates>37.61,55.75,140"
            "</coordinates></Point></Placemark></Document></Folder></kml>\n");
    return path;
  }
  // Adds the restriction layer with one row: the layer's name in column 1 and the NoAdd flag in
  // column 2. The name is given in lower case while the tests create "Model" and "Junction", so
  // the command has to match it without regard to case.
  VGLayer *Restrict(const QString &NoAdd) {
    VGLayer *r = AddLayer(M, Full("Settings", "LayerRestrict"), QStringLiteral("Ограничения"),
                          {QStringLiteral("Layer"), QStringLiteral("NoAdd")});
    const qint64 id = r->Sem()->Add(r->Sem()->NextID());
    r->Sem()->Put(1, id, Full("model", "junction"), 0);
    r->Sem()->Put(2, id, NoAdd, 0);
    return r;
  }

  TNullPrompt P;
  TAlphaRender M;
  TLayerTree T;
  // C is built from T, so T has to stay declared above it.
  TLayerCommands C{T};
  VGLayer *overlay = nullptr;
  QTemporaryDir Dir;
};

} // namespace

TEST_F(LayerCommandsTest, LoadingGoesOnAfterAFailedFileAndStopsOnCancel) {
  const QString bad = Dir.filePath(QStringLiteral("missing.kml"));
  // The missing file stands between two good ones. The layer from c.kml can appear only if loading
  // went on after the failure.
  P.FileReply = {Kml("a.kml"), bad, Kml("c.kml")};
  const int before = M.LayerCount();
  C.LoadLayers();
  EXPECT_EQ(P.Messages, QStringList{QStringLiteral("Ошибка открытия ") + bad});
  EXPECT_EQ(M.LayerCount(), before + 2);
  // The files asked for are shown at once, under their own names.
  for (const char *name : {"a.kml", "c.kml"}) {
    VGLayerBase *l = nullptr;
    // A layer opened from a file is found by the full path, while its caption is the bare file
    // name.
    ASSERT_TRUE(M.GetLayer(Dir.filePath(QLatin1String(name)), l)) << name;
    EXPECT_TRUE(l->Visible) << name;
    EXPECT_EQ(l->Caption, QLatin1String(name));
  }

  // FileReply still holds the same three paths. On this run a.kml adds one more layer, the missing
  // file fails again and the third call of Show cancels. The count goes from before + 2 to before
  // + 3.
  TCancelAt cancel(3);
  SetProgress(&cancel);
  P.Messages.clear();
  C.LoadLayers();
  EXPECT_EQ(M.LayerCount(), before + 3); // the third file was never opened
  EXPECT_EQ(cancel.Calls, 3);

  // This tree was not synced to a model, so the command has nothing to load into and must report
  // that with ERvError.
  TLayerTree unbound;
  TLayerCommands none(unbound);
  EXPECT_THROW(none.LoadLayers(), ERvError);
}

// Web map files chosen in the dialog become layers of "Satellite".
TEST_F(LayerCommandsTest, WebMapFilesLoadAsSatelliteLayers) {
  // The text is written in the ANSI code page, because the section names in brackets are Cyrillic
  // and become the layers' captions. The second file has its extension in capitals, so the choice
  // of format must not depend on case.
  const auto write = [this](const char *Name, const QString &Text) {
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(StringToAnsi(Text));
    return path;
  };
  const QString wms = write("plan.wms", QStringLiteral("[Схема]\nURL=http://127.0.0.1:9/wms\nFORMAT=image/png\n"));
  const QString wmts = write("map.WMTS", QStringLiteral("[Карта]\nURL=http://127.0.0.1:9/{ZOOM}/{X}/{Y}.png\n"
                                                         "Cache=") + Dir.filePath(QStringLiteral("cache")) + "/\n");
  EXPECT_TRUE(TLayerCommands::OpenFilter().contains(QStringLiteral("|*.WMS|")));
  EXPECT_TRUE(TLayerCommands::OpenFilter().contains(QStringLiteral("|*.WMTS|")));
  // Files the map cannot open as a layer are not offered: a picture other
  // than JPEG, a model of any kind.
  for (const char *ext : {"*.bmp", "*.png", "*.epanet", "*.swmm", "*.heat", "*.Ingeo"})
    EXPECT_FALSE(TLayerCommands::OpenFilter().contains(QLatin1String(ext), Qt::CaseInsensitive)) << ext;
  P.FileReply = {wms, wmts};
  const int satellite = M.GroupList().IndexOfName(QStringLiteral("Satellite"));
  ASSERT_GE(satellite, 0);
  const int before = M.GroupCount(satellite);
  C.LoadLayers();
  EXPECT_EQ(P.Messages, QStringList());
  ASSERT_EQ(M.GroupCount(satellite), before + 2);
  // New layers go to the end of the group in the order they were chosen, so the first one stands
  // at index before and the second at before + 1.
  EXPECT_EQ(M.GetHierarhyLayer(satellite, before)->Caption, QStringLiteral("Схема"));
  EXPECT_EQ(M.GetHierarhyLayer(satellite, before + 1)->Caption, QStringLiteral("Карта"));
  EXPECT_EQ(M.GetHierarhyLayer(satellite, before + 1)->Name, wmts);
}

TEST_F(LayerCommandsTest, DeletingAndRefreshingLayers) {
  VGLayer *junctions = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  // This point stands for an object still being drawn. DeleteLayer clears the overlay even when
  // the layer itself is refused, as the count of 0 below shows.
  AddPoint(overlay, 1, 1);
  Pick(junctions);
  P.Reply = TAnswer::Yes;
  C.DeleteLayer();
  EXPECT_EQ(P.Questions, QStringList{QStringLiteral("Удалить слой из списка?")});
  EXPECT_EQ(P.AskButtons, QList<TButtons>{TButtons::YesCancel});
  // The refusal comes after the question: Yes was answered, and the system layer still stays.
  EXPECT_EQ(P.Messages, QStringList{QStringLiteral("Запрещено удалять системные слои")});
  EXPECT_EQ(M.GetLayer(Full("Model", "Junction")), junctions);
  EXPECT_EQ(overlay->Sem()->Count(), 0);

  // Refreshing from a file that fails keeps the old layer.
  VGLayer *back = AddLayer(M, Full("Background", "Streets"), QStringLiteral("Улицы"));
  Pick(back);
  P.Messages.clear();
  P.FileReply = {Dir.filePath(QStringLiteral("missing.kml"))};
  C.RefreshFromFile();
  EXPECT_EQ(M.GetLayer(Full("Background", "Streets")), back);
  ASSERT_EQ(P.Messages.size(), 1);
  EXPECT_TRUE(P.Messages[0].startsWith(QStringLiteral("Ошибка открытия ")));
  // A readable file replaces it under the old name and caption.
  P.FileReply = {Kml("s.kml")};
  const int before = M.LayerCount();
  C.RefreshFromFile();
  VGLayer *fresh = M.GetLayer(Full("Background", "Streets"));
  ASSERT_NE(fresh, nullptr);
  // The old layer had no rows, so a row here can only have come from the file.
  EXPECT_NE(fresh->Sem()->Count(), 0);
  EXPECT_EQ(fresh->Caption, QStringLiteral("Улицы"));
  EXPECT_EQ(M.LayerCount(), before);
  // A system layer refuses to go: it stays and the opened file goes again.
  Pick(junctions);
  P.Messages.clear();
  P.FileReply = {Kml("j.kml")};
  C.RefreshFromFile();
  EXPECT_EQ(P.Messages, QStringList{QStringLiteral("Запрещено обновлять системные слои")});
  EXPECT_EQ(M.GetLayer(Full("Model", "Junction")), junctions);
  // The file's layer was added and then removed again on the refusal, so the count is back where
  // it was.
  EXPECT_EQ(M.LayerCount(), before);
}

TEST_F(LayerCommandsTest, GroupingRenamingAndProjection) {
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Name")});
  AddPoint(pipes, 0, 0);
  Pick(pipes);
  // The chooser below captures this list by reference. Clearing it later makes the same chooser
  // answer with an empty list, which removes the grouping.
  QStringList chosen = {QStringLiteral("Name=Name")};
  C.SelectFields = [&](TMemTable *, const QStringList &Params) {
    EXPECT_EQ(Params, (QStringList{QStringLiteral("OnlyOne"), QStringLiteral("AllowChar")}));
    return chosen;
  };
  C.GroupLayer();
  EXPECT_TRUE(LayerGrouped(pipes));
  chosen.clear(); // the chooser cancelled
  C.GroupLayer();
  EXPECT_FALSE(LayerGrouped(pipes));

  P.TextReply = QStringLiteral("Водопровод");
  C.RenameLayer();
  EXPECT_EQ(pipes->Caption, QStringLiteral("Водопровод"));
  // Renaming changes only the caption. The name is the key by which GetLayer finds the layer, so
  // it must stay.
  EXPECT_EQ(pipes->Name, Full("Model", "Pipe"));
  P.TextCancel = true;
  C.RenameLayer();
  EXPECT_EQ(pipes->Caption, QStringLiteral("Водопровод"));

  // A new projection answered No changes only the code.
  C.ChooseProjection = [](int) { return 2 * 256 + 7; };
  P.Reply = TAnswer::No;
  C.ChooseLayerProjection();
  // The code is 2 * 256 + 7 = 519. The point was added at 0, 0 and its X is still 0, so the
  // coordinates were not converted.
  EXPECT_EQ(pipes->Projection, 2 * 256 + 7);
  EXPECT_EQ(pipes->FirstPoint(pipes->Sem()->GetKey(0)).X, 0.0);
  EXPECT_EQ(P.Questions.last(), QStringLiteral("Выполнить преобразование геометрии слоя?"));
}

TEST_F(LayerCommandsTest, UndoingAConvertedProjectionGivesBackTheCodeWithTheCoordinates) {
  VGLayer *streets = AddLayer(M, Full("Background", "Streets"), QStringLiteral("Улицы"));
  // Undo is switched on separately for the layer and for its table, before the point is added and
  // converted.
  streets->SetCanUndo(true);
  streets->Sem()->SetCanUndo(true);
  streets->Projection = 256; // degrees
  const qint64 id = AddPoint(streets, 37.62, 55.75);
  Pick(streets);
  C.ChooseProjection = [](int) { return 2 * 256 + 255; }; // Gauss-Kruger, zone from the coordinates
  P.Reply = TAnswer::Yes;
  C.ChooseLayerProjection();
  ASSERT_EQ(streets->Projection, 2 * 256 + 255);
  // Longitude 37.62 falls into the six-degree zone 7, from 36 to 42 degrees with its axis at 39.
  // The easting carries the zone number in front of a 500 km offset, so a point a little west of
  // the axis gets about 7.41 million.
  ASSERT_GT(streets->FirstPoint(id).X, 7e6);
  // One undo step: degrees again, and the layer says so, so that a later
  // conversion starts from what the coordinates really are.
  History->Undo();
  EXPECT_EQ(streets->FirstPoint(id), (TFPoint{37.62, 55.75}));
  EXPECT_EQ(streets->Projection, 256);
  History->Redo();
  EXPECT_GT(streets->FirstPoint(id).X, 7e6);
  EXPECT_EQ(streets->Projection, 2 * 256 + 255);
}

TEST_F(LayerCommandsTest, FillAllThemesAppendsOrReplacesTheLayersLine) {
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  VGLayer *themes = AddLayer(M, Full("Settings", "LayerSettings"), QStringLiteral("Темы"),
                             {QStringLiteral("LayerName"), QStringLiteral("SettingsText")});
  TMemTable *t = themes->Sem();
  // The row fresh does not list the layer yet, and listed does. Line n of the settings column
  // belongs to line n of the name column, so both columns must keep the same number of lines.
  const qint64 fresh = t->Add(t->NextID()), listed = t->Add(t->NextID());
  t->Put(1, fresh, QStringLiteral("Other\r\n"), 0);
  t->Put(2, fresh, QStringLiteral("A=1\b\r\n"), 0);
  t->Put(1, listed, QStringLiteral("Other\r\n") + Full("model", "pipe") + QStringLiteral("\r\n"), 0);
  t->Put(2, listed, QStringLiteral("A=1\b\r\nOld\b\r\n"), 0);
  Pick(pipes);
  // Cancel changes nothing; OK, the box's own button, goes on.
  P.Reply = TAnswer::Cancel;
  C.FillAllThemes();
  // The name was put with a line break at its end but reads back without it. The text
  // FillAllThemes stores, checked below, does end with one.
  EXPECT_EQ(t->Get(1, fresh, -1), QStringLiteral("Other"));
  P.Reply = TAnswer::Ok;
  C.FillAllThemes();
  TStringList settings;
  pipes->ExportSettings(settings);
  QString s = settings.Text();
  // A layer's settings have to fit on one line of the column, so their inner line breaks are
  // folded into \b. For example, "A=1" with its line break becomes "A=1\b".
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\b"));
  EXPECT_EQ(t->Get(1, fresh, -1), QStringLiteral("Other\r\n") + Full("Model", "Pipe") + QStringLiteral("\r\n"));
  EXPECT_EQ(t->Get(2, fresh, -1), QStringLiteral("A=1\b\r\n") + s + QStringLiteral("\r\n"));
  // The layer was found on the second line despite the different case, and the name there stays as
  // it was written. Only the second settings line, "Old\b", is replaced.
  EXPECT_EQ(t->Get(1, listed, -1), QStringLiteral("Other\r\n") + Full("model", "pipe") + QStringLiteral("\r\n"));
  EXPECT_EQ(t->Get(2, listed, -1), QStringLiteral("A=1\b\r\n") + s + QStringLiteral("\r\n"));
}

TEST_F(LayerCommandsTest, AddButtonsFollowTheRestrictions) {
  VGLayer *junctions = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  Pick(junctions);
  EXPECT_FALSE(C.AddItemEnabled()); // no restriction layer at all
  VGLayer *r = Restrict(QStringLiteral("1"));
  EXPECT_FALSE(C.AddItemEnabled());
  // Only the flag changes from 1 to 0, so the button's new state comes from the flag and not from
  // the row being there.
  r->Sem()->Put(2, r->Sem()->GetKey(0), QStringLiteral("0"), 0);
  EXPECT_TRUE(C.AddItemEnabled());
  Pick(pipes);
  EXPECT_TRUE(C.AddItemEnabled()); // no row for the layer
}

TEST_F(LayerCommandsTest, AddingObjects) {
  VGLayer *zones = AddLayer(M, Full("Model", "Zone"), QStringLiteral("Зоны"));
  zones->DefaultShapeType = 5;
  Pick(zones);
  // Earlier steps may already be in the history, so the test compares the last step's comment
  // before and after instead of asking whether undo is possible.
  const QString undoBefore = History->UndoComment();
  EXPECT_EQ(FailureOf([&] { C.AddItem(); }), QStringLiteral("Для добавления многоугольника нарисуйте его"));
  EXPECT_EQ(History->UndoComment(), undoBefore);
  // A drawn polygon moves from the overlay into the layer.
  TGeometry poly(5, nullptr, 0);
  // The ring is closed: its fourth point repeats the first, so the triangle takes four points.
  const TFPoint ring[] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
  poly.AddPart(ring, 4);
  overlay->NewGeom(poly);
  QList<qint64> shown;
  T.ShowPropHandler = [&](VGLayer *, qint64 id) {
    shown.append(id);
    return true;
  };
  C.AddItem();
  ASSERT_EQ(zones->Sem()->Count(), 1);
  EXPECT_NE(zones->GetGeom(zones->Sem()->GetKey(0), true), nullptr);
  EXPECT_EQ(overlay->Sem()->Count(), 0);
  EXPECT_EQ(shown, QList<qint64>{zones->Sem()->GetKey(0)});

  // An empty point layer gets a row without geometry; one with shapes gets nothing.
  VGLayer *points = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  Pick(points);
  // The overlay was emptied by the previous AddItem, so there is no drawn shape to take over.
  C.AddItem();
  ASSERT_EQ(points->Sem()->Count(), 1);
  EXPECT_EQ(points->GetGeom(points->Sem()->GetKey(0), true), nullptr);
  AddPoint(points, 2, 2);
  shown.clear();
  C.AddItem();
  // One row came from AddItem and one from AddPoint, which makes 2. The second AddItem adds no row
  // and shows no properties.
  EXPECT_EQ(points->Sem()->Count(), 2);
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(LayerCommandsTest, DeletingObjects) {
  VGLayer *nodes = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  VGLayer *pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Node=Узел\rType=N")});
  // SetPK declares that column 1 refers to the junctions' ID and answers an empty string on
  // success. AddPK then ties the column to the junction table itself. The reference is what makes
  // deleting the node fail below.
  ASSERT_EQ(pipes->Sem()->SetPK(1, Full("Model", "Junction"), QStringLiteral("ID")), QString());
  ASSERT_TRUE(pipes->Sem()->AddPK(1, nodes->Sem()));
  const qint64 node = AddPoint(nodes, 0, 0);
  const qint64 pipe = pipes->Sem()->Add(pipes->Sem()->NextID());
  pipes->Sem()->Put(1, pipe, QString::number(node), 0);
  QList<VGLayer *> shownLayers;
  T.ShowPropHandler = [&](VGLayer *L, qint64) {
    shownLayers.append(L);
    return true;
  };
  P.Reply = TAnswer::Yes;
  Pick(nodes);
  nodes->CurrentID = node;
  C.DelItem();
  ASSERT_EQ(P.Messages.size(), 1);
  EXPECT_TRUE(P.Messages[0].startsWith(QStringLiteral("Ошибка удаления связанного объекта: ")));
  // The message must be longer than its fixed beginning, so it also carries the reason for the
  // refusal.
  EXPECT_GT(P.Messages[0].size(), QStringLiteral("Ошибка удаления связанного объекта: ").size());
  EXPECT_EQ(nodes->Sem()->Count(), 1);
  // The last row of a table goes; the property tree is cleared.
  Pick(pipes);
  pipes->CurrentID = pipe;
  C.DelItem();
  EXPECT_EQ(pipes->Sem()->Count(), 0);
  // The handler gets a null layer once the table has no row left to show.
  EXPECT_EQ(shownLayers.last(), nullptr);
}

TEST_F(LayerCommandsTest, MifExportWritesBothFilesInWindows1251) {
  VGLayer *wells = AddLayer(M, Full("Model", "Well"), QStringLiteral("Колодцы"), {QStringLiteral("Name")});
  const qint64 id = AddPoint(wells, 1, 2);
  wells->Sem()->Put(1, id, QStringLiteral("Колодец"), 0);
  Pick(wells);
  // The chosen name ends in .txt, and the export still writes out.mif and out.mid, so the
  // extension is replaced.
  P.FileReply = {Dir.filePath(QStringLiteral("out.txt"))};
  C.ExportMIF();
  QFile mif(Dir.filePath(QStringLiteral("out.mif"))), mid(Dir.filePath(QStringLiteral("out.mid")));
  ASSERT_TRUE(mif.open(QIODevice::ReadOnly));
  ASSERT_TRUE(mid.open(QIODevice::ReadOnly));
  // The attributes go into the .mid file. The search is for the word's ANSI bytes, which its UTF-8
  // form would not match.
  EXPECT_TRUE(mid.readAll().contains(StringToAnsi(QStringLiteral("Колодец"))));
  EXPECT_FALSE(mif.readAll().isEmpty());
}

TEST_F(LayerCommandsTest, MapSheetsOpenTheChosenFolderAndRememberIt) {
  // The settings file goes into the test's own folder.
  qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toUtf8());
  ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("config"))));
  // Stops the test before anything is written if the settings path does not lie in the temporary
  // folder.
  ASSERT_TRUE(SettingsIniPath().startsWith(Dir.path()));
  const QString sheets = Dir.filePath(QStringLiteral("sheets"));
  ASSERT_TRUE(QDir().mkpath(sheets));
  // The sheets are empty files, so they can be recognised only by their names. Both together make
  // one layer, hence before + 1 below.
  for (const char *name : {"X1Y1.jpg", "X2Y1.jpg"}) {
    QFile f(QDir(sheets).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString empty = Dir.filePath(QStringLiteral("empty"));
  ASSERT_TRUE(QDir().mkpath(empty));
  const int before = M.LayerCount();

  P.FileReply.clear(); // cancelled: nothing opened, nothing remembered
  C.AddMapSheets(QStringLiteral("frmLayerList"));
  EXPECT_EQ(M.LayerCount(), before);
  // Getting the default "none" back shows that the key was not written.
  EXPECT_EQ(TIniFile(SettingsIniPath()).ReadString("frmLayerList", "LastPath", "none"), "none");

  P.FileReply = {sheets};
  C.AddMapSheets(QStringLiteral("frmLayerList"));
  EXPECT_EQ(M.LayerCount(), before + 1);
  EXPECT_TRUE(P.Messages.isEmpty());
  EXPECT_EQ(TIniFile(SettingsIniPath()).ReadString("frmLayerList", "LastPath", QString()), sheets);

  // A folder without sheets is still remembered, and the failure is told.
  P.FileReply = {empty};
  C.AddMapSheets(QStringLiteral("frmLayerList"));
  EXPECT_EQ(M.LayerCount(), before + 1);
  EXPECT_EQ(P.Messages, QStringList{QStringLiteral("Ошибка добавления слоя")});
  EXPECT_EQ(TIniFile(SettingsIniPath()).ReadString("frmLayerList", "LastPath", QString()), empty);
  // The environment belongs to the whole process, so later tests would otherwise look for their
  // settings in a folder that is deleted with this fixture.
  qunsetenv("XDG_CONFIG_HOME");
}
