// A project's life: new models from the templates, opening, Save As, quick
// save with its backup, the idle autosave and the recovery offers at open.

#include "../core/HistoryFixture.h"
#include "../map/MapTestKit.h"
#include "../tools/ParamDialogKit.h"
#include "ProjectTestKit.h"
#include "ReportTabsKit.h"

#include "app/GraphCommands.h"
#include "app/LengthCommands.h"
#include "app/MainContext.h"
#include "app/SelectionCommands.h"
#include "app/StartupShutdown.h"
#include "app/UtilityCommands.h"
#include "app/ProgramSecrets.h"
#include "app/ProjectFiles.h"
#include "app/PublishedMethods.h"
#include "app/ResultsFiles.h"
#include "core/SettingsStore.h"
#include "core/TempFolder.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapContext.h"
#include "map/MapJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>
#include <sys/resource.h>

using namespace ProjectTest;

namespace {

// Joins a group and a name into the full layer name. An empty Name gives the prefix shared by a
// whole group, which the Save As test uses to find network layers and tables.
QString Layer(const char *Group, const char *Name) { return QLatin1String(Group) + Sep + QLatin1String(Name); }

// Puts TProjectFiles to work without a window: the hooks answer its dialogs from Answers,
// SaveReply and OpenReply, and record questions, messages, log lines and captions for the tests to
// compare. Undo history and its journal come from THistoryFixture.
class ProjectFiles : public THistoryFixture {
protected:
  void SetUp() override {
    THistoryFixture::SetUp();
    ASSERT_TRUE(Dir.isValid());
    ProgramSettings->Clear();
    // Moves the user's trash into the test's folder, where Trashed looks for it. Without this,
    // backups and copies thrown away by the tests would land in the real trash.
    qputenv("XDG_DATA_HOME", Dir.filePath("data").toUtf8());
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("private")));
    QFile::setPermissions(Dir.filePath("private"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Ctx.TempDirectory = Dir.filePath("private") + "/";
    Ctx.OrigCaption = "Ривело";
    P.ProgramDir = TemplatesDir();
    P.Hooks.AskYesNo = [this](const QString &T) {
      Questions << T;
      // A question the test did not expect is answered No and still recorded, so recovery offers
      // are declined unless Answers says otherwise.
      return Answers.isEmpty() ? TAnswer::No : Answers.takeFirst();
    };
    P.Hooks.Message = [this](TPromptKind, const QString &T) { Messages << T; };
    P.Hooks.Log = [this](const QString &T) { Logs << T; };
    P.Hooks.SetCaption = [this](const QString &C) { Caption = C; };
    P.Hooks.AddRecentFile = [this](const QString &F) { Recent << F; };
    P.Hooks.ChooseSaveFile = [this](const QString &, const QString &Start) {
      SaveStarts << Start;
      return SaveReply;
    };
    P.Hooks.ChooseOpenFile = [this](const QString &) { return OpenReply; };
    P.Hooks.ResetTimeBar = [this] { ++TimeBarResets; };
    P.Hooks.ShowDeviceButtons = [this](const TDeviceButtons &B) { Buttons = B; };
    // Idle time comes from a field instead of the clock, so Tick can claim as many idle seconds as
    // a test needs without waiting.
    P.IdleClock = [this] { return Idle; };
    M.SetTarget(&Image);
    // The names the templates bind, bound as the window binds them.
    TPublishedMethods m;
    // Stubs: a template that binds one of these names finds it and gets an empty text.
    const auto get = [](TMemTable *, const QString &, qint64, int) { return QString(); };
    const auto put = [](TMemTable *, const QString &, qint64, const QString &) {};
    for (auto *g : {&m.GetWJuncCalcData, &m.GetWPipeCalcData, &m.GetHJuncCalcData, &m.GetHPipeCalcData,
                    &m.GetSJuncCalcData, &m.GetSPipeCalcData, &m.GetWJuncName, &m.GetWPipeName, &m.GetLabelData,
                    &m.GetCalcValue, &m.GetDeviceData, &m.GetCalibrMsg, &m.GetCalibrValue, &m.GetDeviceValue})
      *g = get;
    m.SetDev = m.SetCoord = put;
    m.ReinitDevs = [](const QString &) {};
    m.CustomDrawGrid = [](VGLayer *, const TFExtent &, TLgCanvas *, TObject *) { return 0; };
    InstallPublishedMethods(m);
  }
  // The published methods, the settings and the variable outlive the fixture, so they are undone
  // here; the base fixture goes last, in reverse of SetUp.
  void TearDown() override {
    InstallPublishedMethods({});
    M.SetTarget(nullptr);
    ProgramSettings->Clear();
    qunsetenv("XDG_DATA_HOME");
    THistoryFixture::TearDown();
  }

  QString File(const QString &Name) const { return Dir.filePath(Name); }
  QString Trashed(const QString &Name) const { return Dir.filePath("data/Trash/files/" + Name); }
  QString Copy() const { return P.AutosaveFile(); }
  VGLayer *L(const char *Group, const char *Name) { return M.GetLayer(Layer(Group, Name)); }
  // A junction at (X, Y) named Name.
  qint64 Junction(double X, double Y, const QString &Name) {
    VGLayer *j = L("Model", "Junction");
    const qint64 id = j->NewGeom(TGeometry(TFPoint{X, Y}));
    j->Sem()->Put(j->Sem()->ColID("Name"), id, Name, 0);
    return id;
  }
  // Looks the table up on each call, so it can still be used after a project has been opened again
  // and its layers have been made anew.
  QString Cell(const char *Col, qint64 ID) {
    TMemTable *t = L("Model", "Junction")->Sem();
    return t->Get(t->ColID(Col), ID, -1);
  }
  void SetCell(const char *Col, qint64 ID, const QString &V) {
    TMemTable *t = L("Model", "Junction")->Sem();
    t->Put(t->ColID(Col), ID, V, 0);
  }
  // A named water project with two junctions, saved under Name.
  void SavedProject(const QString &Name) {
    ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
    A = Junction(10, 10, "A");
    B = Junction(20, 20, "B");
    ASSERT_TRUE(P.SaveProjectAs(File(Name)));
  }
  // Claims an idle time and runs the timer's handler by hand. The mark grows with AutoSaveMinutes:
  // with 2 minutes set, 11 does nothing and 12 writes; tests with 1 minute use 6.
  void Tick(qint64 Seconds) {
    Idle.Seconds = Seconds;
    P.AutoSaveTimer();
  }
  // A new Period stands for the user touching the program. It lets the autosave write again, as it
  // makes one copy per period.
  void Input() {
    ++Idle.Period;
    Idle.Seconds = 0;
  }
  // The program ends without closing: its journal stays on disk.
  void Killed() {
    const QString journal = History->CmndFileName();
    // Read before the journal is let go and written back afterwards, so that closing it here does
    // not cost its contents and the disk looks as a kill would leave it.
    const QByteArray kept = FileBytes(journal);
    History->SetCmndFile(QString());
    if (!journal.isEmpty()) {
      QFile f(journal);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(kept);
    }
  }

  QTemporaryDir Dir;
  QImage Image{200, 100, QImage::Format_ARGB32};
  TMainContext Ctx;
  TAlphaRender M;
  // Built on Ctx and M, so it stays declared after both and is destroyed before them.
  TProjectFiles P{Ctx, M, *ProgramSettings};
  QList<TAnswer> Answers;
  QStringList Questions, Messages, Logs, Recent;
  QString Caption, SaveReply, OpenReply;
  QStringList SaveStarts; // where each Save As dialog started
  int TimeBarResets = 0;
  TDeviceButtons Buttons;
  TIdleState Idle;
  qint64 A = 0, B = 0;
};

// ---------------------------------------------------------------- open and new

TEST_F(ProjectFiles, ATemplateGivesAnUnnamedModelAndAnOpenedFileANamedOne) {
  ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Heat));
  EXPECT_EQ(Ctx.LastFileName, "");
  EXPECT_EQ(Caption, "Новая модель теплоснабжения - Ривело");
  EXPECT_TRUE(Recent.isEmpty());
  // Both lines are written once the reading is over, the time taken first and the file's name
  // second.
  ASSERT_EQ(Logs.size(), 2);
  // The reading time says what it measures.
  EXPECT_TRUE(QRegularExpression("^Файл прочитан за \\d+\\.\\d\\d с$").match(Logs[0]).hasMatch()) << Logs[0].toStdString();
  EXPECT_EQ(Logs[1], "Загрузка файла " + P.TemplatePath(TProjectFiles::TKind::Heat));
  EXPECT_EQ(M.ModelType, "Heat");

  ASSERT_TRUE(QFile::copy(P.TemplatePath(TProjectFiles::TKind::Heat), File("Empty.zidIrez")));
  OpenReply = File("Empty.zidIrez");
  ASSERT_TRUE(P.OpenProject());
  EXPECT_EQ(Ctx.LastFileName, File("Empty.zidIrez"));
  EXPECT_EQ(Recent, QStringList{File("Empty.zidIrez")});
  EXPECT_EQ(Caption, File("Empty.zidIrez") + " - Ривело");
  EXPECT_FALSE(M.Modified());
}

TEST_F(ProjectFiles, ANewModelOfEveryKindShowsItsModelLayers) {
  for (const auto kind : {TProjectFiles::TKind::Water, TProjectFiles::TKind::Heat, TProjectFiles::TKind::Sewage}) {
    ASSERT_TRUE(P.NewModel(kind));
    int shown = 0;
    // With the separator character in the prefix, a group whose name merely begins with Model does
    // not match.
    const QString model = QStringLiteral("Model") + QChar(0x08);
    for (int i = 0; i < M.LayerCount(); ++i) {
      // Layers that are not vector layers, and those without geometry, have nothing to show on the
      // map and are left out.
      auto *l = dynamic_cast<VGLayer *>(M.Record(i).Layer);
      if (!l || !l->Name.startsWith(model) || l->NoGeom)
        continue;
      EXPECT_TRUE(l->Visible) << int(kind) << " " << l->Name.toStdString();
      ++shown;
    }
    // A lower bound, because the loop would pass with nothing checked if no layer matched the
    // prefix.
    EXPECT_GE(shown, 5) << int(kind);
  }
}

TEST_F(ProjectFiles, TheDeviceTogglesFollowTheDeviceLayerAndTheKind) {
  struct Case {
    TProjectFiles::TKind Kind;
    TDeviceButtons Expected;
  };
  // Sewage has none of the four set, and water differs from heat only in the last.
  const Case cases[] = {{TProjectFiles::TKind::Water, {true, true, true, false}},
                        {TProjectFiles::TKind::Heat, {true, true, true, true}},
                        {TProjectFiles::TKind::Sewage, {false, false, false, false}}};
  for (const Case &c : cases) {
    ASSERT_TRUE(P.NewModel(c.Kind));
    EXPECT_EQ(Buttons, c.Expected) << int(c.Kind);
    EXPECT_EQ(Buttons.Scada(), c.Expected.Graph);
    // The set-up binds the three settings layers, whose rows keep their order.
    ASSERT_TRUE(P.ViewLayer && P.ThemeLayer && P.SelLayer) << int(c.Kind);
    EXPECT_FALSE(P.SelLayer->Sem()->FastRemove());
  }
}

TEST_F(ProjectFiles, AFailedParseLeavesTheModelEmptyAndUnnamed) {
  // Opened first so that there is a name and a filled model for the failed opening to lose.
  SavedProject("good.darOdizo");
  QStringList broken = TemplateLines("Empty.darOdizo");
  // The bad row sits in a table after the whole template, so the parse fails when the model is
  // already partly filled and has to be emptied again.
  broken += TableBlock("Settings", "Broken", "00000000000000A1", {"Name"}, {"x\tnot an id"});
  QFile f(File("broken.darOdizo"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ProjectBytes(broken));
  f.close();
  // "Открыть" shows the parse's text.
  OpenReply = File("broken.darOdizo");
  // OpenProject shows the error itself and answers false, while LoadModelFile hands the text back,
  // empty for success.
  EXPECT_FALSE(P.OpenProject());
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_FALSE(Messages[0].isEmpty());
  EXPECT_EQ(Ctx.LastFileName, "");
  EXPECT_EQ(M.LayerCount(), 0);
  EXPECT_FALSE(M.Modified());
  EXPECT_EQ(Caption, "Ривело");
  // A missing file likewise.
  ASSERT_TRUE(P.LoadModelFile(File("good.darOdizo"), true).isEmpty());
  EXPECT_FALSE(P.LoadModelFile(File("missing.darOdizo"), true).isEmpty());
  EXPECT_EQ(Ctx.LastFileName, "");
  EXPECT_EQ(M.LayerCount(), 0);
}

TEST_F(ProjectFiles, RulesDisabledWithOneAreSelectedAfterOpening) {
  ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
  TMemTable *rules = L("Model", "Rule")->Sem();
  const int col = rules->ColID("Disabled");
  ASSERT_GT(col, 0);
  // Of the three values only "1" selects the rule; "true" and the empty text leave it unselected.
  for (auto [id, value] : {std::pair{1, "1"}, {2, "true"}, {3, ""}}) {
    rules->Add(id);
    rules->Put(col, id, value, 0);
  }
  ASSERT_TRUE(P.SaveProjectAs(File("rules.darOdizo")));
  ASSERT_TRUE(P.LoadModelFile(File("rules.darOdizo"), true).isEmpty());
  rules = L("Model", "Rule")->Sem();
  EXPECT_TRUE(rules->IsMask(1, TTag::kMaskSelected));
  EXPECT_FALSE(rules->IsMask(2, TTag::kMaskSelected));
  EXPECT_FALSE(rules->IsMask(3, TTag::kMaskSelected));
  // Marking the rules is part of opening and no edit of the user's: the model stays unmodified and
  // there is nothing to undo.
  EXPECT_FALSE(M.Modified());
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(ProjectFiles, TheHighlightedObjectIsDroppedAtOpenWithoutAnEdit) {
  ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
  VGLayer *current = L("Overlay", "Current object");
  ASSERT_NE(current, nullptr);
  TMemTable *sem = current->Sem();
  const int ref = sem->ColID("Ref");
  ASSERT_GT(ref, 0);
  const qint64 id = current->NewGeom(TGeometry(TFPoint{1, 1}));
  sem->Put(ref, id, TAlphaRender::EncodeObj(L("Model", "Junction"), Junction(5, 5, "A")), 0);
  // The reference has to be filled before the save; otherwise the empty cell found after opening
  // would prove nothing.
  ASSERT_NE(sem->Get(ref, id, -1), "");
  ASSERT_TRUE(P.SaveProjectAs(File("current.darOdizo")));
  ASSERT_TRUE(P.LoadModelFile(File("current.darOdizo"), true).isEmpty());
  sem = L("Overlay", "Current object")->Sem();
  ASSERT_GT(sem->Count(), 0);
  EXPECT_EQ(sem->Get(ref, sem->GetKey(0), -1), "");
  EXPECT_FALSE(M.Modified());
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(ProjectFiles, TheStatusCodesAndTheStoredViewComeBackWithTheProject) {
  ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
  M.SetScale(2);
  M.SetViewPoint({1000, 2000});
  L("Model", "Pipe")->Opacity = 90;
  ASSERT_TRUE(P.SaveProjectAs(File("view.darOdizo")));
  // Changed after the save, so the values found after opening can only come from the file.
  M.SetViewPoint({0, 0});
  L("Model", "Pipe")->Opacity = 255;
  ASSERT_TRUE(P.LoadModelFile(File("view.darOdizo"), true).isEmpty());
  EXPECT_TRUE(P.ViewRestored);
  EXPECT_NEAR(M.ViewPoint().X, 1000, 1e-6);
  EXPECT_NEAR(M.ViewPoint().Y, 2000, 1e-6);
  EXPECT_EQ(L("Model", "Pipe")->Opacity, 90);
  EXPECT_EQ(Ctx.Code_LinkClosed, "1");
  EXPECT_EQ(Ctx.Code_PipeCV, "2");
  EXPECT_EQ(Ctx.Code_OpenPipeValve, "1");
  EXPECT_EQ(Ctx.Code_ClosedPipeValve, "2");
}

TEST_F(ProjectFiles, TheCautionNeedsTheSettingAndAnEditAfterTheLastCalculation) {
  SavedProject("calc.darOdizo");
  // Results of this program's version written now, as a run writes them.
  {
    TResultsFiles results(Ctx);
    results.Render = &M;
    QFile f(ProjectTempFile(Ctx.TempDirectory, File("calc.darOdizo"), ".ResWater"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    TEngineNames none;
    // Answers -1 for each name, as no calculation engine is at hand. The header alone is enough to
    // set the moment of the calculation.
    none.NodeIndex = none.LinkIndex = [](const QString &) { return -1; };
    results.WriteWaterResultsHeader(f, none);
  }
  const double calculated = Ctx.FLastCalcMoment;
  ASSERT_GT(calculated, 0);
  const QString caution = "Загружаемая модель была изменена после расчета.\r\nДанные расчета могут быть неактуальны.";
  struct Case {
    double Edit;
    bool Setting;
    bool Shown;
  };
  // Shown only for the later edit with the setting on. The other two cases each take away one of
  // the two conditions.
  for (const Case &c : {Case{calculated + 0.5, true, true}, Case{calculated + 0.5, false, false},
                        Case{calculated - 0.5, true, false}}) {
    ProgramSettings->SetBool("cbRecalcCaution", c.Setting);
    // Set by hand and then saved with the project, so that the opening compares the file's own
    // edit moment with the one in the results.
    M.LastEditMoment = c.Edit;
    ASSERT_TRUE(P.QuickSave());
    // Drops what the save may have said, so only the opening's messages are judged.
    Messages.clear();
    ASSERT_EQ(P.LoadModelFile(File("calc.darOdizo"), true), "");
    ASSERT_NE(Ctx.ResFile, nullptr);
    EXPECT_EQ(Ctx.FLastCalcMoment, calculated);
    EXPECT_EQ(Messages.contains(caution), c.Shown) << c.Edit << " " << c.Setting;
  }
}

// What a window shows of the results open: the start that names the records
// and places the measured data, the report step, the counts and maps of the
// run, and the moment of the last calculation.
std::vector<double> ResultsState(const TMainContext &C) {
  std::vector<double> v;
  // A double holds a 32-bit integer exactly, so one vector can take the counts and the moment
  // together and be compared in one step.
  for (qint32 f : {C.StartDay, C.StartSec, C.ReportStep, C.FirstRecordSec, C.RunDataCount, C.RunQualCnt, C.RunJunc,
                   C.RunJuncVirt, C.RunResr, C.RunResrVirt, C.RunPipe, C.RunPipeVirt, C.RunPump,
                   qint32(C.NodeList.Count()), qint32(C.LinkList.Count())})
    v.push_back(f);
  v.push_back(C.FLastCalcMoment);
  return v;
}

TEST_F(ProjectFiles, AProjectWithoutResultsKeepsNothingOfTheResultsOpenBefore) {
  std::vector<double> moments; // the moments the status bar was told
  TResultsFiles shown(Ctx);
  shown.Render = &M;
  shown.OnLastCalcMoment = [&moments](double Moment) { moments.push_back(Moment); };
  P.Results = &shown;
  TEngineNames none;
  none.NodeIndex = none.LinkIndex = [](const QString &) { return -1; };
  // Writes results that start on Day. A Keep of -1 leaves the file whole; otherwise it is cut to
  // that many bytes.
  const auto writeResults = [&](const QString &Project, qint32 Day, qint64 Keep) {
    Ctx.StartDay = Day;
    Ctx.StartSec = 3600;
    Ctx.ReportStep = 900;
    QFile f(ProjectTempFile(Ctx.TempDirectory, File(Project), ".ResWater"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    shown.WriteWaterResultsHeader(f, none);
    if (Keep >= 0) {
      ASSERT_TRUE(f.resize(Keep));
    }
  };
  SavedProject("none.darOdizo");
  // Cut inside the counts after the start: a header refused half-way.
  SavedProject("cut.darOdizo");
  // Written after the project is saved, because Save As under a new name removes results it finds
  // there. The cut leaves 8 bytes past the start, so the start is readable and the counts are not.
  writeResults("cut.darOdizo", 44000, TResultsFiles::WaterLeadSize + 8);
  // Run on a day of the calendar, 15.07.2023.
  SavedProject("run.darOdizo");
  writeResults("run.darOdizo", 45122, -1);

  // A context in which nothing was opened is the yardstick, so a leftover field shows even when
  // its value looks plausible.
  const std::vector<double> fresh = ResultsState(TMainContext());
  const struct {
    const char *Name;
    std::function<void()> Open;
  } cases[] = {
      {"a project without results", [&] { ASSERT_EQ(P.LoadModelFile(File("none.darOdizo"), true), ""); }},
      {"a project whose results are cut short", [&] { ASSERT_EQ(P.LoadModelFile(File("cut.darOdizo"), true), ""); }},
      {"a new model", [&] { ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water)); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case begins with results open; without them there would be nothing to forget.
    ASSERT_EQ(P.LoadModelFile(File("run.darOdizo"), true), "");
    ASSERT_NE(Ctx.ResFile, nullptr);
    ASSERT_EQ(Ctx.StartDay, 45122);
    ASSERT_GT(Ctx.FLastCalcMoment, 0);
    moments.clear();
    c.Open();
    EXPECT_EQ(Ctx.ResFile, nullptr);
    EXPECT_EQ(ResultsState(Ctx), fresh);
    ASSERT_FALSE(moments.empty());
    // The status bar may be told several moments on the way; the last one has to be 0, which
    // stands for no calculation.
    EXPECT_EQ(moments.back(), 0);
  }
  // The results object ends with this function, while P lives on in the fixture.
  P.Results = nullptr;
}

// ---------------------------------------------------------------- saving

TEST_F(ProjectFiles, ANewModelSavedAsAndQuickSavedUnchangedWritesTheSameBytes) {
  for (auto kind : {TProjectFiles::TKind::Water, TProjectFiles::TKind::Heat, TProjectFiles::TKind::Sewage}) {
    SCOPED_TRACE(int(kind));
    ASSERT_TRUE(P.NewModel(kind));
    SaveReply = File("new" + QString::number(int(kind))); // the kind's extension is added
    ASSERT_TRUE(P.SaveProjectAs());
    const QString saved = Ctx.LastFileName;
    EXPECT_EQ(QFileInfo(saved).suffix(), QFileInfo(P.TemplatePath(kind)).suffix());
    const QByteArray first = FileBytes(saved);
    ASSERT_TRUE(P.QuickSave());
    EXPECT_EQ(FileBytes(saved), first);
    // Read back and saved again: the same text up to renumbered layer keys.
    ASSERT_TRUE(P.LoadModelFile(saved, true).isEmpty());
    ASSERT_TRUE(P.QuickSave());
    const QRegularExpression key("Addr=[0-9A-F]{16}");
    // Latin-1 turns each byte into one character, so the comparison does not depend on the file's
    // code page.
    EXPECT_EQ(QString::fromLatin1(FileBytes(saved)).replace(key, "Addr="),
              QString::fromLatin1(first).replace(key, "Addr="));
  }
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
}

TEST_F(ProjectFiles, SaveAsUnderANewNameDropsTheOldCopyAndJournalAndStaleResults) {
  SavedProject("old.darOdizo");
  // Both names follow the current project, so they are taken down before Save As changes it.
  const QString oldCopy = Copy(), oldJournal = P.JournalFile();
  SetCell("Elevation", A, "5");
  ProgramSettings->SetInt("AutoSaveMinutes", 1);
  Tick(6);
  ASSERT_TRUE(QFileInfo::exists(oldCopy));
  ASSERT_TRUE(QFileInfo::exists(oldJournal));
  // Results left over under the name that the project is about to take. They belong to some other
  // model and must not be opened with this one.
  const QString staleResults = ProjectTempFile(Ctx.TempDirectory, File("new.darOdizo"), ".ResWater");
  QFile stale(staleResults);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("stale");
  stale.close();

  ASSERT_TRUE(P.SaveProjectAs(File("new.darOdizo")));
  EXPECT_FALSE(QFileInfo::exists(oldCopy));
  EXPECT_FALSE(QFileInfo::exists(oldJournal));
  EXPECT_FALSE(QFileInfo::exists(staleResults));
  EXPECT_EQ(Logs.last(), "Сохранение в " + File("new.darOdizo"));
  EXPECT_FALSE(M.Modified());
  // The new journal names the saved file, the model itself, and lists the
  // journalled layers in order.
  QStringList journal;
  ASSERT_TRUE(ReadJournal(Ctx.TempDirectory, File("new.darOdizo"), journal));
  // An empty refusal means that the journal fits this file and may be replayed on it.
  EXPECT_EQ(JournalRefusal(journal, File("new.darOdizo")), "");
  QStringList names;
  // The list starts after the first line and ends at the first empty one; the layer's name is the
  // third field between tabs.
  for (int i = 1; i < journal.size() && !journal[i].isEmpty(); ++i)
    names << journal[i].section('\t', 2, 2);
  ASSERT_FALSE(names.isEmpty());
  EXPECT_EQ(names.takeFirst(), TAlphaRender::JournalModelName());
  const char *const order[][2] = {
      {"Model", "Option"},   {"Model", "Junction"}, {"Model", "Reservoir"}, {"Model", "Tank"},
      {"Model", "Pipe"},     {"Model", "Pump"},     {"Model", "Valve"},     {"Model", "Label"},
      {"Model", "District"}, {"Model", "DemZone"},  {"Model", "Rule"},      {"Model", "PumpGroup"},
      {"Model", "Device"},   {"Model", "Calibr"},   {"Model", "CalGrid"},   {"Table", "DPattern"},
      {"Table", "PPattern"}, {"Table", "SPattern"}, {"Table", "CPattern"},  {"Table", "SCurve"},
      {"Table", "QHCurve"},  {"Table", "ECurve"}};
  QStringList present;
  // A template need not have all 22 layers, so only those present are expected, in this order. The
  // bound of 15 below keeps the check from shrinking to a few names.
  for (const auto &n : order)
    if (VGLayer *l = L(n[0], n[1]))
      present << l->Name;
  EXPECT_EQ(names.mid(0, present.size()), present);
  EXPECT_GE(present.size(), 15);
  // After them every other network layer and table, so no edit of the user's goes unrecorded.
  QStringList others;
  for (int i = 0; i < M.LayerCount(); ++i) {
    const QString n = M.Record(i).Layer->Name;
    if ((n.startsWith(Layer("Model", "")) || n.startsWith(Layer("Table", ""))) && !present.contains(n))
      others << n;
  }
  EXPECT_FALSE(others.isEmpty());
  EXPECT_EQ(names.mid(present.size()), others);
}

TEST_F(ProjectFiles, SaveAsUnderTheSameNameKeepsTheResultsButClosesTheirReader) {
  SavedProject("same.darOdizo");
  const QString results = ProjectTempFile(Ctx.TempDirectory, File("same.darOdizo"), ".ResWater");
  QFile r(results);
  ASSERT_TRUE(r.open(QIODevice::WriteOnly));
  r.write("results");
  r.close();
  // Opening a project with results leaves a reader like this one in the context. The save has to
  // let it go and reset the time bar, but keep the file on disk.
  Ctx.ResFile = std::make_unique<QFile>(results);
  // The steps before may have reset the time bar too, so only the difference counts.
  const int resets = TimeBarResets;
  ASSERT_TRUE(P.SaveProjectAs(File("same.darOdizo")));
  EXPECT_TRUE(QFileInfo::exists(results));
  EXPECT_EQ(Ctx.ResFile, nullptr);
  EXPECT_EQ(TimeBarResets, resets + 1);
}

TEST_F(ProjectFiles, QuickSaveKeepsTheFileBeforeAsBakAndLeavesNoUndoStep) {
  ProgramSettings->SetBool("cbMakeBackup", true);
  SavedProject("net.darOdizo");
  const QByteArray v1 = FileBytes(File("net.darOdizo"));
  SetCell("Elevation", A, "1");
  ASSERT_TRUE(P.QuickSave());
  const QByteArray v2 = FileBytes(File("net.darOdizo"));
  EXPECT_EQ(FileBytes(File("net.darOdizo.bak")), v1);
  SetCell("Elevation", A, "2");
  M.LastEditMoment = 45000.25;
  M.SetScale(1);
  // At scale 1 the view is as wide as the 200 pixel image, so its left edge lies 100 to the left
  // of 777: the 677 looked for below.
  M.SetViewPoint({777, 888});
  L("Model", "Pipe")->Opacity = 66;
  // Emptied here, so an undo step found after the save could only come from the save itself.
  History->Clear();
  ASSERT_TRUE(P.QuickSave());
  // Three versions are in play: the project is now the third, .bak holds the second, and the .bak
  // before it, with the first, has gone to the trash.
  EXPECT_EQ(FileBytes(File("net.darOdizo.bak")), v2);
  EXPECT_EQ(FileBytes(Trashed("net.darOdizo.bak")), v1);
  const QByteArray v3 = FileBytes(File("net.darOdizo"));
  EXPECT_TRUE(v3.contains("Edit=45000.25000000"));
  EXPECT_TRUE(v3.contains("\t677\t"));  // the view row reached the file (MinX)
  EXPECT_EQ(M.LastEditMoment, 45000.25);
  EXPECT_FALSE(History->CanUndo());
  EXPECT_FALSE(History->CanRedo());
  EXPECT_FALSE(M.Modified());
  // The view row is filled in for the file and then taken back: the table in memory does not keep
  // the 677 that was written.
  EXPECT_NE(P.ViewLayer->Sem()->Get(P.ViewLayer->Sem()->ColID("MinX"), 0, -1), "677");
  // The theme row reached it too: the file opened again shows the layer so.
  L("Model", "Pipe")->Opacity = 255;
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  EXPECT_EQ(L("Model", "Pipe")->Opacity, 66);
}

TEST_F(ProjectFiles, QuickSaveOfAnUnnamedOrABackupModelRunsSaveAs) {
  ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
  SaveReply = File("first.darOdizo");
  ASSERT_TRUE(P.QuickSave());
  EXPECT_EQ(Ctx.LastFileName, File("first.darOdizo"));
  ASSERT_TRUE(QFile::copy(File("first.darOdizo"), File("x.darOdizo.bak")));
  ASSERT_TRUE(P.LoadModelFile(File("x.darOdizo.bak"), true).isEmpty());
  SaveReply = File("second.darOdizo");
  // The open project is itself a .bak file, so the quick save asks for a name instead of writing
  // over it; the comparison below shows the backup unchanged.
  ASSERT_TRUE(P.QuickSave());
  EXPECT_EQ(Ctx.LastFileName, File("second.darOdizo"));
  // The dialog starts nowhere for a new model and at the open project else.
  EXPECT_EQ(SaveStarts, (QStringList{QString(), File("x.darOdizo.bak")}));
  EXPECT_EQ(FileBytes(File("x.darOdizo.bak")), FileBytes(File("first.darOdizo")));
  SaveReply.clear(); // the dialog cancelled
  ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
  EXPECT_FALSE(P.QuickSave());
}

TEST_F(ProjectFiles, AFailedQuickSaveKeepsTheProjectTheBackupAndTheModifiedModel) {
  ProgramSettings->SetBool("cbMakeBackup", true);
  SavedProject("full.darOdizo");
  // The Save As before had no earlier file to keep. This second save makes the .bak that the
  // failing one must leave alone.
  ASSERT_TRUE(P.QuickSave());
  const QByteArray project = FileBytes(File("full.darOdizo"));
  const QByteArray backup = FileBytes(File("full.darOdizo.bak"));
  SetCell("Elevation", A, "3");
  bool saved = true;
  {
    // A disk with room for nothing more.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit keep{};
    getrlimit(RLIMIT_FSIZE, &keep);
    rlimit limit = keep;
    // Only the soft limit is lowered, since an ordinary process could not raise a lowered hard
    // limit again.
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limit);
    saved = P.QuickSave();
    // Put back before the first expectation: the limit holds for the whole process, so test output
    // going to a file would run into it too.
    setrlimit(RLIMIT_FSIZE, &keep);
    std::signal(SIGXFSZ, old);
  }
  EXPECT_FALSE(saved);
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith("Ошибка записи файла")) << Messages[0].toStdString();
  EXPECT_EQ(FileBytes(File("full.darOdizo")), project);
  EXPECT_EQ(FileBytes(File("full.darOdizo.bak")), backup);
  EXPECT_TRUE(M.Modified());
  EXPECT_EQ(Cell("Elevation", A), "3");
}

TEST_F(ProjectFiles, CharactersOutsideTheCodePageAreListedOnceInTheSaveWarnings) {
  SavedProject("names.darOdizo");
  // 日本 and ẞ have no place in Windows-1251, the Cyrillic word has. The total of 2 counts cells:
  // the three foreign characters stand in two of them.
  SetCell("Name", A, "Узел 日本");
  SetCell("Name", B, "ẞ");
  SetCell("Comment", B, "ok");
  ASSERT_TRUE(P.QuickSave());
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0].count("Символы вне кодировки Windows-1251"), 1) << Messages[0].toStdString();
  EXPECT_TRUE(Messages[0].contains("\"Name\"")) << Messages[0].toStdString();
  EXPECT_TRUE(Messages[0].contains("(всего: 2)")) << Messages[0].toStdString();
}

// ---------------------------------------------------------------- autosave

TEST_F(ProjectFiles, TheAutosaveWritesOncePerIdlePeriodAtOrAfterItsMark) {
  ProgramSettings->SetInt("AutoSaveMinutes", 2);
  SavedProject("auto.darOdizo");
  Tick(20);
  EXPECT_FALSE(QFileInfo::exists(Copy())) << "an unchanged model";
  Input();
  SetCell("Elevation", A, "1");
  Tick(11);
  EXPECT_FALSE(QFileInfo::exists(Copy()));
  Tick(12);
  ASSERT_TRUE(QFileInfo::exists(Copy()));
  EXPECT_EQ(QFileInfo(Copy()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  // Removed by hand, so that a second copy written in the same idle period would be noticed.
  QFile::remove(Copy());
  Tick(13);
  Tick(40);
  EXPECT_FALSE(QFileInfo::exists(Copy())) << "still the one copy of this period";
  EXPECT_TRUE(M.Modified());
  Input();
  SetCell("Elevation", A, "2");
  Tick(12);
  EXPECT_TRUE(QFileInfo::exists(Copy()));
  EXPECT_TRUE(M.Modified());
  // An autosave is no save: the model stays modified until the project itself is written, and only
  // the need for another copy is gone.
  EXPECT_FALSE(M.NeedAutoSave);

  // A window busy at the mark: the first tick after it writes.
  QFile::remove(Copy());
  Input();
  SetCell("Elevation", A, "3");
  // No tick came at 12 here, so the mark works as a lower bound and not as an exact hit.
  Tick(15);
  EXPECT_TRUE(QFileInfo::exists(Copy()));

  // Switched off.
  QFile::remove(Copy());
  ProgramSettings->SetInt("AutoSaveMinutes", 0);
  Input();
  SetCell("Elevation", A, "4");
  Tick(12);
  Tick(100);
  EXPECT_FALSE(QFileInfo::exists(Copy()));
}

// ---------------------------------------------------------------- recovery

TEST_F(ProjectFiles, ACopyAndItsJournalBringBackTheWorkOfAKilledSession) {
  ProgramSettings->SetInt("AutoSaveMinutes", 1);
  SavedProject("net.darOdizo");
  Input();
  SetCell("Elevation", A, "123.45");
  Tick(6);
  ASSERT_TRUE(QFileInfo::exists(Copy()));
  QStringList journal;
  // The autosave began a new journal that starts from the copy. From here on 123.45 is in the copy
  // alone and 67.8, entered next, in the journal alone, so both are needed.
  ASSERT_TRUE(ReadJournal(Ctx.TempDirectory, File("net.darOdizo"), journal));
  EXPECT_FALSE(JournalHasCommands(journal));
  Input();
  SetCell("Elevation", B, "67.8");
  ASSERT_TRUE(ReadJournal(Ctx.TempDirectory, File("net.darOdizo"), journal));
  EXPECT_TRUE(JournalHasCommands(journal));
  Killed();
  // The project file has neither value, so what comes back below cannot have come from it.
  EXPECT_FALSE(FileBytes(File("net.darOdizo")).contains("123.45"));
  EXPECT_FALSE(FileBytes(File("net.darOdizo")).contains("67.8"));

  const QString copy = Copy();
  // The first answer accepts the copy, the second the journal that goes on from it.
  Answers = {TAnswer::Yes, TAnswer::Yes};
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  EXPECT_EQ(Questions, QStringList({"Найдена автосохраненная копия, открыть ее вместо выбранного файла?",
                                    "Найдены несохраненные изменения. Применить?"}));
  EXPECT_EQ(Cell("Elevation", A), "123.45");
  EXPECT_EQ(Cell("Elevation", B), "67.8");
  EXPECT_EQ(Ctx.LastFileName, File("net.darOdizo"));
  EXPECT_EQ(Caption, File("net.darOdizo") + " - Ривело");
  // The recovered work is not in the project file yet, so the model has to count as modified.
  EXPECT_TRUE(M.Modified());
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
  // The replayed work went into the copy before a new journal started from it.
  EXPECT_TRUE(FileBytes(copy).contains("67.8"));

  // Killed again right after the recovery, with one edit more: the copy and
  // the new journal bring back all three.
  SetCell("Elevation", A, "5.5");
  Killed();
  Questions.clear();
  Answers = {TAnswer::Yes, TAnswer::Yes};
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  EXPECT_EQ(Questions.size(), 2);
  EXPECT_EQ(Cell("Elevation", A), "5.5");
  EXPECT_EQ(Cell("Elevation", B), "67.8");

  ASSERT_TRUE(P.QuickSave());
  EXPECT_TRUE(FileBytes(File("net.darOdizo")).contains("5.5"));
  EXPECT_TRUE(FileBytes(File("net.darOdizo")).contains("67.8"));
  // Saving the project removes the copy, as the file now holds all it held.
  EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(ProjectFiles, NoToTheCopyTrashesItAndTheJournalThatStartsFromItIsNotOffered) {
  ProgramSettings->SetInt("AutoSaveMinutes", 1);
  SavedProject("net.darOdizo");
  Input();
  SetCell("Elevation", A, "123.45");
  Tick(6);
  Input();
  SetCell("Elevation", B, "67.8");
  Killed();
  const QString copyName = QFileInfo(Copy()).fileName();
  // One answer is enough: a further question would get No from the hook and show in the count
  // below.
  Answers = {TAnswer::No};
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  EXPECT_EQ(Questions.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(Trashed(copyName)));
  EXPECT_FALSE(QFileInfo::exists(Copy()));
  // The first edit went to the trash with the copy. The second is only in the journal, which
  // starts from that copy and so does not fit the project file.
  EXPECT_EQ(Cell("Elevation", A), "");
  EXPECT_FALSE(M.Modified());
  EXPECT_TRUE(Logs.filter("Журнал несохраненных изменений не предложен: ").size() == 1) << Logs.join("\n").toStdString();
}

TEST_F(ProjectFiles, AJournalAloneRecoversTheEditsBeforeTheFirstAutosave) {
  // Edited right after "Сохр как", and after "Открыть" of the saved project.
  for (const QString name : {"saved.darOdizo", "opened.darOdizo"}) {
    SCOPED_TRACE(name.toStdString());
    SavedProject(name);
    // For the second name the journal begun by Save As is let go and the project is opened, so the
    // edit goes into a journal begun by the opening.
    if (name.startsWith("opened")) {
      History->SetCmndFile(QString());
      ASSERT_EQ(P.LoadModelFile(File(name), true), "");
    }
    SetCell("Elevation", A, "9.5");
    Killed();
    Questions.clear();
    Answers = {TAnswer::Yes};
    ASSERT_EQ(P.LoadModelFile(File(name), true), "");
    EXPECT_EQ(Questions, QStringList{"Найдены несохраненные изменения. Применить?"});
    EXPECT_EQ(Cell("Elevation", A), "9.5");
    EXPECT_TRUE(M.Modified());
    // The copy holds the replayed work now, and the journal goes on from it.
    QStringList journal;
    ASSERT_TRUE(ReadJournal(Ctx.TempDirectory, File(name), journal));
    EXPECT_EQ(JournalRefusal(journal, Copy()), "");
    EXPECT_TRUE(FileBytes(Copy()).contains("9.5"));
  }
}

TEST_F(ProjectFiles, AReplayThatStopsSaysWhereAndWhy) {
  SavedProject("net.darOdizo");
  SetCell("Elevation", A, "9.5");
  const QString journal = History->CmndFileName();
  Killed();
  QFile f(journal);
  ASSERT_TRUE(f.open(QIODevice::Append));
  // A Put with nothing after the command's name, for the replay to stop at. It comes after the
  // real edit, which is therefore applied first.
  f.write("00000000000000FF\tPut\r\n");
  f.close();
  Answers = {TAnswer::Yes};
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].contains("Строка ")) << Messages[0].toStdString();
  EXPECT_EQ(Cell("Elevation", A), "9.5"); // what came before the stop stays applied
}

TEST_F(ProjectFiles, AJournalThatCannotBeMadeLeavesTheSaveDone) {
  ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
  // A folder where the journal file should be makes creating it fail. Unlike a write-protected
  // folder, this also works when the tests run as root.
  ASSERT_TRUE(QDir().mkpath(JournalFileName(Ctx.TempDirectory, File("nojournal.darOdizo"))));
  ASSERT_TRUE(P.SaveProjectAs(File("nojournal.darOdizo")));
  EXPECT_TRUE(QFileInfo(File("nojournal.darOdizo")).isFile());
  EXPECT_EQ(History->CmndFileName(), "");
  EXPECT_EQ(Logs.filter("Не удалось создать журнал команд").size(), 1);
}

TEST_F(ProjectFiles, ACopyThatFailsToParseStaysAndOneThatIsALinkIsNotRead) {
  SavedProject("net.darOdizo");
  Killed();
  QFile bad(Copy());
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(ProjectBytes(TemplateLines("Empty.darOdizo") +
                         TableBlock("Settings", "Broken", "00000000000000A1", {"Name"}, {"x\tnot an id"})));
  bad.close();
  Answers = {TAnswer::Yes};
  // The error comes back and the model stays empty: the project file is not opened quietly in
  // place of the copy that was chosen.
  EXPECT_NE(P.LoadModelFile(File("net.darOdizo"), true), "");
  // The name is made from the project's path, because the failed opening has left no current
  // project for Copy to follow.
  const QString copy = ProjectTempFile(Ctx.TempDirectory, File("net.darOdizo"), ".autosave");
  EXPECT_TRUE(QFileInfo::exists(copy));
  EXPECT_EQ(M.LayerCount(), 0);

  // A link planted in the copy's place is never followed: the file is read.
  QFile::remove(copy);
  // The link leads to a project that reads well, so the copy can only be turned down for being a
  // link.
  ASSERT_TRUE(QFile::link(File("net.darOdizo"), copy));
  Answers = {TAnswer::Yes};
  Logs.clear();
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  EXPECT_EQ(Logs.filter("Автосохраненная копия не прочитана").size(), 1) << Logs.join("\n").toStdString();
  EXPECT_FALSE(M.Modified());
}

// Another running copy of the program, run only as the child of the tests
// below, on the private folder and the project its variable names. Step
// "second": it opens the project, takes every offer it gets, makes an edit
// and closes. Step "killed": it saves the project, makes an edit and is killed.
const char *const OtherCopyVar = "RIVELO_OTHER_COPY";

TEST_F(ProjectFiles, OtherCopySession) {
  // Folder, project and step, one to a line. When the variable is not set the split gives a single
  // empty entry, and an ordinary run of the suite skips this test.
  const QStringList run = qEnvironmentVariable(OtherCopyVar).split(QLatin1Char('\n'));
  if (run.size() != 3)
    GTEST_SKIP() << "a session of the tests of two running copies";
  // The parent's folder replaces this fixture's own, since lock, copy and journal of the two
  // processes have to meet in one place.
  Ctx.TempDirectory = run[0];
  if (run[2] == "killed") {
    ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
    A = Junction(10, 10, "A");
    ASSERT_TRUE(P.SaveProjectAs(run[1]));
    SetCell("Elevation", A, "9.5");
    // SIGKILL cannot be caught and runs no exit code, so output still in the buffer would be lost
    // to the parent. For the same reason lock and journal stay on disk.
    fflush(stdout);
    std::raise(SIGKILL);
  }
  Answers = {TAnswer::Yes, TAnswer::Yes};
  ASSERT_EQ(P.LoadModelFile(run[1], true), "");
  EXPECT_TRUE(Questions.isEmpty()) << Questions.join("\n").toStdString();
  EXPECT_EQ(Messages, QStringList{"Проект открыт в другой копии программы: изменения в этой копии не записываются "
                                  "в журнал команд и не сохраняются автоматически."});
  // This process did not make the junctions and has no ids for them, so it takes the key of the
  // first row.
  TMemTable *t = L("Model", "Junction")->Sem();
  SetCell("Elevation", t->GetKey(0), "999.5");
  TProgramSecrets secrets{Dir.filePath("Rivelo.secrets"), false};
  TStartupShutdown steps{Ctx, *ProgramSettings, secrets};
  // Runs the program's own closing steps, so that the parent can check that they leave the first
  // copy's files as they were.
  EXPECT_TRUE(steps.CloseQuery(false, nullptr, nullptr));
}

// Runs Step of OtherCopySession on Folder and Project; answers its output.
QString RunOtherCopy(const QString &Folder, const QString &Project, const QString &Step, bool &Passed) {
  // Starts this same test binary again, filtered down to the one session test, and waits up to a
  // minute for it.
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(OtherCopyVar, Folder + "\n" + Project + "\n" + Step);
  // A copy that is killed leaves its own temporary folders behind: they go
  // beside this test's, which its fixture removes.
  const QString childTemp = QDir(Folder).absoluteFilePath(QStringLiteral("../other-copy-temp"));
  QDir().mkpath(childTemp);
  env.insert(QStringLiteral("TMPDIR"), childTemp);
  other.setProcessEnvironment(env);
  other.setProcessChannelMode(QProcess::MergedChannels);
  other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProjectFiles.OtherCopySession"});
  other.waitForFinished(60000);
  const QString out = QString::fromUtf8(other.readAll());
  // A skipped test also ends with exit code 0, so the line reporting one passed test is asked for
  // as well. A child that was killed does not exit normally and leaves Passed false.
  Passed = other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0 && out.contains("[  PASSED  ] 1 test");
  return out;
}

TEST_F(ProjectFiles, ASecondCopyLeavesTheRecoveryFilesOfTheFirstAlone) {
  ProgramSettings->SetInt("AutoSaveMinutes", 1);
  SavedProject("net.darOdizo");
  Input();
  SetCell("Elevation", A, "123.45");
  Tick(6);
  Input();
  SetCell("Elevation", B, "67.8");
  const QString journal = History->CmndFileName(), copy = Copy();
  const QByteArray journalBefore = FileBytes(journal), copyBefore = FileBytes(copy);
  // Makes sure that the edit has reached the disk; otherwise the comparison after the child's run
  // would miss the part at stake.
  ASSERT_TRUE(journalBefore.contains("67.8"));

  bool passed = false;
  const QString out = RunOtherCopy(Ctx.TempDirectory, File("net.darOdizo"), "second", passed);
  EXPECT_TRUE(passed) << out.toStdString();
  EXPECT_EQ(FileBytes(journal), journalBefore);
  EXPECT_EQ(FileBytes(copy), copyBefore);

  // The first copy goes on and is killed: its copy and journal bring it all back.
  SetCell("Elevation", A, "5.5");
  Killed();
  Questions.clear();
  Answers = {TAnswer::Yes, TAnswer::Yes};
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  EXPECT_EQ(Questions.size(), 2);
  EXPECT_EQ(Cell("Elevation", A), "5.5");
  EXPECT_EQ(Cell("Elevation", B), "67.8");
}

TEST_F(ProjectFiles, TheLockOfAKilledCopyDoesNotStopItsRecovery) {
  bool passed = false;
  const QString out = RunOtherCopy(Ctx.TempDirectory, File("net.darOdizo"), "killed", passed);
  // Passed is not looked at, since a killed child cannot pass. The lock left on disk shows how far
  // it came, and its output explains a failure.
  ASSERT_TRUE(QFileInfo::exists(ProjectTempFile(Ctx.TempDirectory, File("net.darOdizo"), ".lock"))) << out.toStdString();
  Answers = {TAnswer::Yes};
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  EXPECT_EQ(Questions, QStringList{"Найдены несохраненные изменения. Применить?"});
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
  EXPECT_EQ(Cell("Elevation", L("Model", "Junction")->Sem()->GetKey(0)), "9.5");
}

TEST_F(ProjectFiles, ALockNobodyHoldsIsTakenOverAtOnceWhateverItSays) {
  const QString lockName = ProjectTempFile(Ctx.TempDirectory, File("net.darOdizo"), ".lock");
  // Truncates as well as creates, so that a lock file left by the killed child loses what it said.
  const auto empty = [](const QString &Name) {
    QFile f(Name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  };
  struct TCase {
    const char *What;
    std::function<int(const QString &)> Shape; // answers a descriptor that holds the lock, or -1
    bool Recovered;
  };
  const std::vector<TCase> cases = {
      {"empty, just made", [&](const QString &N) { return empty(N) ? -1 : -2; }, true},
      {"an empty .rmlock beside it", [&](const QString &N) { return empty(N + ".rmlock") ? -1 : -2; }, true},
      {"empty, held by a running copy",
       [&](const QString &N) {
         if (!empty(N))
           return -2;
         const int fd = ::open(QFile::encodeName(N).constData(), O_RDWR);
         // A flock belongs to the opening of the file, not to the process. A second opening in
         // this same process is therefore refused like one from another program, and the test can
         // play the running copy itself.
         return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? fd : -2;
       },
       false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water)); // lets the project go
    bool passed = false;
    // Done again for each case, because the recovery in the case before has used up what the
    // killed copy left.
    const QString out = RunOtherCopy(Ctx.TempDirectory, File("net.darOdizo"), "killed", passed);
    ASSERT_TRUE(QFileInfo::exists(lockName)) << out.toStdString();
    const int held = c.Shape(lockName);
    // -2 says that the lock file could not be brought into the shape wanted, so the case would
    // test something else.
    ASSERT_NE(held, -2);
    Questions.clear();
    Messages.clear();
    Answers = {TAnswer::Yes};
    ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
    if (held >= 0)
      ::close(held);
    QFile::remove(lockName + ".rmlock");
    const QString cell = Cell("Elevation", L("Model", "Junction")->Sem()->GetKey(0));
    if (c.Recovered) {
      EXPECT_EQ(Questions, QStringList{"Найдены несохраненные изменения. Применить?"});
      EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
      EXPECT_EQ(cell, "9.5");
    } else {
      EXPECT_TRUE(Questions.isEmpty());
      EXPECT_EQ(Messages, QStringList{"Проект открыт в другой копии программы: изменения в этой копии не "
                                      "записываются в журнал команд и не сохраняются автоматически."});
      // The project is opened all the same, but without the journal's edit, as the journal belongs
      // to the copy that holds the lock.
      EXPECT_NE(cell, "9.5");
    }
  }
}

// ---------------------------------------------------------------- commands in the journal

// Commands that write multi-line values, add columns or change the model's
// projection, run as the window runs them on a named project: the journal
// must bring back exactly what they wrote, and one Undo must take each back.
class JournalledCommands : public ProjectFiles {
protected:
  enum class TCmd { Demand, Comment, GraphDist, Islands, TransferByKey, Projection };

  void SetUp() override {
    ProjectFiles::SetUp();
    SetPrompt(&Said);
    Said.Reply = TAnswer::Yes; // "Выполнить преобразование слоев?"
    // Differs from the 0x207 that Network sets, so the command has a conversion to do.
    Length.Hooks.ChooseProjection = [](int) { return 0x100; };
  }
  void TearDown() override {
    SetPrompt(nullptr);
    ProjectFiles::TearDown();
  }
  // A water project in Gauss-Kruger zone 7 with a global offset: junctions
  // A - B - C joined by pipes named like their first junction, and an island
  // D - E; saved under Name.
  void Network(const QString &Name) {
    ASSERT_TRUE(P.NewModel(TProjectFiles::TKind::Water));
    // Done after NewModel, since the layers reached through Map below are those of the new model.
    Map.FillRefs();
    for (int i = 0; i < M.LayerCount(); ++i)
      if (auto *l = dynamic_cast<VGLayer *>(M.Record(i).Layer))
        l->Projection = 0x207;
    M.Projection = 0x207;
    M.GlobalOfsX = "5";
    M.GlobalOfsY = "-3";
    const std::vector<QString> names = {"A", "B", "C", "D", "E"};
    // In Gauss-Kruger coordinates the zone number stands before the easting: 7500000 is the
    // central meridian of zone 7, and the points lie at it or up to 2050 m east of it.
    const std::vector<TFPoint> at = {{7500000, 6200000}, {7500100, 6200000}, {7500100, 6200100}, {7502000, 6200000},
                                     {7502050, 6200000}};
    std::vector<qint64> j;
    for (size_t i = 0; i < names.size(); ++i) {
      j.push_back(Junction(at[i].X, at[i].Y, names[i]));
      // Elevations run 10, 20 to 50, so each junction has its own. Copying by name gives pipe A
      // 10, pipe B 20 and pipe D 40, and a mix-up would show.
      SetCell("Elevation", j.back(), QString::number(10 * (i + 1)));
    }
    A = j[0];
    B = j[1];
    // Each pair gives the start and end junction by index. None joins 2 and 3, which leaves D - E
    // as an island.
    for (const auto &[f, t] : {std::pair{0, 1}, {1, 2}, {3, 4}}) {
      VGLayer *pipes = Map.PipeLayer;
      const qint64 p = MapTest::AddLine(pipes, {at[size_t(f)], at[size_t(t)]});
      pipes->SetMaster(p, true, Map.JuncLayer, j[size_t(f)]);
      pipes->SetMaster(p, false, Map.JuncLayer, j[size_t(t)]);
      pipes->Sem()->Put(pipes->Sem()->ColID("Name"), p, names[size_t(f)], 0);
    }
    ASSERT_TRUE(P.SaveProjectAs(File(Name)));
    // Building the network must not count as undo steps, because the undo test expects an empty
    // history after a single Undo.
    History->Clear();
  }
  void Run(TCmd Cmd) {
    switch (Cmd) {
    case TCmd::Demand: // as the demand tools write their lines
      // Line breaks inside a cell are the hard case for the journal, which is read as a list of
      // lines: the value has to come back whole and not as three lines.
      SetCell("Demand", A, "1.5\r\n2\r\n");
      break;
    case TCmd::Comment: // as the property tree writes a text of two lines
      SetCell("Comment", B, "первая строка\r\nвторая строка");
      break;
    case TCmd::GraphDist:
      // The command works from the current layer and object, so both are set first.
      M.CurrentLayer = Map.JuncLayer;
      Map.JuncLayer->CurrentID = A;
      Graph.GraphDistanceActionExecute();
      break;
    case TCmd::Islands:
      M.CurrentLayer = Map.PipeLayer;
      Utility.CountIslands();
      break;
    case TCmd::TransferByKey: // into a column the pipes lack
      // The script answers the dialog. Source and target are matched by Name, and the pipes have
      // no Elevation column yet, so the journal has to carry the new column too.
      Dialog.Ok({"SrcLayer=" + Map.JuncLayer->Name, "DstLayer=" + Map.PipeLayer->Name, "SrcKey=Name", "DstKey=Name",
                 "SrcField=Elevation=Отметка", "DstField=Elevation"});
      Utility.TransferByKey();
      break;
    case TCmd::Projection:
      Length.ChooseProjectionActionExecute();
      break;
    }
  }
  // The two texts line by line, so that a failure shows the lines that differ.
  static void ExpectSameText(const QStringList &Got, const QStringList &Want) {
    EXPECT_EQ(Got.size(), Want.size());
    // Runs to the end of the shorter text only; the size check above has already reported a
    // difference in length.
    for (qsizetype i = 0; i < std::min(Got.size(), Want.size()); ++i)
      EXPECT_TRUE(Got[i] == Want[i]) << "line " << i << "\n  " << Got[i].toStdString() << "\n  " << Want[i].toStdString();
  }
  // The model as its project text, but for the moment of its last edit.
  QStringList Text() {
    TStringList text;
    M.ExportTabBase(text, QString(), nullptr);
    QStringList lines;
    for (int i = 0; i < text.Count(); ++i)
      if (!text[i].startsWith("Edit="))
        lines << text[i];
    // Layer keys are given out anew when a project is opened, so they are evened out before two
    // texts are compared.
    return MapTest::NormalizeKeys(lines);
  }

  TNullPrompt Said;
  TScriptedParamDialog Dialog;
  // Selection, Graph, Length and Utility are built on objects declared above them, so this order
  // has to stay.
  TMapContext Map{M};
  ReportTest::TRecordedTabs Tabs;
  TSelectionCommands Selection{Map, Tabs.Tabs};
  TGraphCommands Graph{Map, Tabs.Tabs, Selection};
  TLengthCommands Length{Map};
  TResultsFiles Results{Ctx};
  TUtilityCommands Utility{M, Ctx, Results};
};

TEST_F(JournalledCommands, TheJournalReplayedAtOpenGivesTheModelBeforeTheKill) {
  Network("net.darOdizo");
  for (TCmd c : {TCmd::Demand, TCmd::Comment, TCmd::GraphDist, TCmd::Islands, TCmd::TransferByKey, TCmd::Projection})
    Run(c);
  ASSERT_TRUE(Said.Messages.isEmpty()) << Said.Messages.join("\n").toStdString();
  const QStringList before = Text();
  // Checks that the commands did add their columns and change the projection; a replay of commands
  // that did nothing would pass without meaning.
  TMemTable *pipes = Map.PipeLayer->Sem();
  ASSERT_GT(pipes->ColID("Island"), 0);
  ASSERT_GT(pipes->ColID("Elevation"), 0);
  ASSERT_EQ(M.Projection, 0x100);
  Killed();

  // One answer is enough: there was no autosave, so no copy is offered before the journal.
  Answers = {TAnswer::Yes};
  ASSERT_EQ(P.LoadModelFile(File("net.darOdizo"), true), "");
  EXPECT_EQ(Questions.last(), "Найдены несохраненные изменения. Применить?");
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join("\n").toStdString();
  ExpectSameText(Text(), before);
  EXPECT_EQ(Cell("Demand", A), "1.5\r\n2\r\n");
  EXPECT_EQ(Cell("Comment", B), "первая строка\r\nвторая строка");
  EXPECT_EQ(M.Projection, 0x100);
  // Network had set the offsets to 5 and -3. Choosing a projection brings them to 0, and the
  // replay has to carry that change as well.
  EXPECT_EQ(M.GlobalOfsX, "0");
  EXPECT_EQ(M.GlobalOfsY, "0");
}

TEST_F(JournalledCommands, OneUndoTakesEachCommandBackWhole) {
  // Demand and Comment are left out, as Run writes those as plain cells and not through a command
  // with a caption.
  const std::pair<TCmd, const char *> cases[] = {{TCmd::GraphDist, "Расстояние в графе"},
                                                 {TCmd::Islands, "Подсчет островов слоя"},
                                                 {TCmd::TransferByKey, "Копирование данных между слоями по неполному ключу"},
                                                 {TCmd::Projection, "Выбор проекции"}};
  for (const auto &[cmd, caption] : cases) {
    SCOPED_TRACE(caption);
    // The command's number goes into the name, such as undo2.darOdizo for GraphDist, so each case
    // saves to a file of its own.
    Network(QStringLiteral("undo%1.darOdizo").arg(int(cmd)));
    const QStringList before = Text();
    Run(cmd);
    // Without a change here the undo check below would pass for a command that did nothing.
    ASSERT_NE(Text(), before);
    EXPECT_EQ(History->UndoComment(), QString::fromUtf8(caption));
    History->Undo();
    ExpectSameText(Text(), before);
    // An empty history shows that the whole command was one step, the column it may have added
    // included.
    EXPECT_FALSE(History->CanUndo());
  }
}

} // namespace
