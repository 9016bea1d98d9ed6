/*
 * Wires a TCalcControl to callbacks that write into Seen instead of a window, so a test can start
 * a run and then check what was reported and in which order. SetUp connects the control and the
 * results object to the same record and points the context at a temporary folder. A run works
 * through the event loop, so a test must call WaitForEnd before it looks at the outcome; TearDown
 * calls it again to catch runs left over.
 */
#pragma once
// A calculation road without a window: what the road tells the window is
// recorded in order, runs go through the real water engine beside the test
// program, and the temporary folder is the test's own.

#include "app/CalcControl.h"
#include "app/MainContext.h"
#include "app/ResultsFiles.h"

#include "../inp/InpTestKit.h"
#include "calc/HeatCalc.h"
#include "calc/SewageCalc.h"
#include "calc/WaterCalc.h"
#include "core/FileLock.h"
#include "core/SettingsStore.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/TempFolder.h"
#include "inp/WaterImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace CalcRoadTest {

using MapTest::Full;

// What the window was told, in order.
struct TSeen {
  // The idle caption; ExpectNothingStarted compares with this same text.
  QString Caption = QStringLiteral("Расчет");
  QStringList Statuses, Messages, LogCaptions;
  std::vector<QStringList> Logs;
  std::vector<bool> KeepActive, Running;
  // Filled from both OnSliderRange and TimeBarRange, in the order of the calls.
  std::vector<int> RangeMax;
  int SaveAs = 0, Armed = 0, TimeBarTag = 0;
};

class CalcRoad : public MapTest::TModelFixture {
protected:
  // The order of these members matters: R refers to C, and K to both, so they are built after what
  // they use and destroyed before it.
  TAlphaRender M;
  TMainContext C;
  TResultsFiles R{C};
  TCalcControl K{C, R, *ProgramSettings};
  TSeen Seen;
  TNullPrompt Said;
  QTemporaryDir Dir;
  bool Calendar = false;
  QString SaveAsName;

  void SetUp() override {
    MapTest::TModelFixture::SetUp();
    ProgramSettings->Clear();
    SetPrompt(&Said);
    C.TempDirectory = Dir.path() + QLatin1Char('/');
    C.LastFileName = Dir.filePath(QStringLiteral("Net.darOdizo"));
    R.Render = &M;
    R.OnSliderRange = [this](bool, int Max) { Seen.RangeMax.push_back(Max); };
    TCalcView &v = K.View;
    v.Caption = [this] { return Seen.Caption; };
    v.SetCaption = [this](const QString &S) { Seen.Caption = S; };
    // Stands in for the save dialog; the test puts the chosen name into SaveAsName beforehand.
    v.SaveAs = [this] {
      ++Seen.SaveAs;
      C.LastFileName = SaveAsName;
    };
    v.CalendarVisible = [this] { return Calendar; };
    v.CalendarDay = [] { return 45000.0; };
    v.ShowLog = [this](const TStringList &L, const QString &Caption, bool Keep) {
      QStringList lines;
      for (int i = 0; i < L.Count(); ++i)
        lines << L[i];
      Seen.Logs.push_back(lines);
      Seen.LogCaptions << Caption;
      Seen.KeepActive.push_back(Keep);
    };
    v.Status = [this](const QString &S) { Seen.Statuses << S; };
    v.LogMessage = [this](const QString &S) { Seen.Messages << S; };
    v.Running = [this](bool B) { Seen.Running.push_back(B); };
    v.TimeBarRange = [this](int Max, bool) { Seen.RangeMax.push_back(Max); };
    v.TimeBarTag = [this] { return Seen.TimeBarTag; };
    v.SetTimeBarTag = [this](int T) { Seen.TimeBarTag = T; };
    v.TimeBarChange = [this] { Seen.TimeBarTag = 0; };
    v.ArmRecalc = [this](int) { ++Seen.Armed; };
  }
  void TearDown() override {
    // Must come first, since a run still going could call the prompt, the settings or the model
    // that are taken down next.
    WaitForEnd();
    SetPrompt(nullptr);
    ProgramSettings->Clear();
    MapTest::TModelFixture::TearDown();
  }

  QString Temp(const char *Extension) const {
    return ProjectTempFile(C.TempDirectory, C.LastFileName, QLatin1String(Extension));
  }
  // Handles the run's calls until its end handler has run and the run has
  // freed itself.
  void WaitForEnd() {
    // QPointer turns null when its object is deleted, which lets the loop see that the run is gone
    // without touching freed memory.
    std::vector<QPointer<QObject>> runs;
    for (QObject *run : {static_cast<QObject *>(C.WC), static_cast<QObject *>(C.HC), static_cast<QObject *>(C.SC)})
      if (run)
        runs.emplace_back(run);
    QElapsedTimer t;
    t.start();
    auto alive = [&] { return std::any_of(runs.begin(), runs.end(), [](const QPointer<QObject> &P) { return !P.isNull(); }); };
    // Waits for at most 120000 ms, two minutes, so a stuck run fails the test instead of hanging
    // it.
    while ((K.Running() || alive()) && t.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      // processEvents alone does not carry out deleteLater() requests here, so they are delivered
      // explicitly.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_FALSE(K.Running()) << "the run did not end";
    EXPECT_FALSE(alive()) << "the run was not freed";
  }
  // Writes each value into the first row of the Option table, which must have one, and adds
  // missing columns on the way.
  void Options(std::initializer_list<std::pair<const char *, const char *>> Cells) {
    TMemTable *s = M.GetLayer(Full("Model", "Option"))->Sem();
    for (auto [col, value] : Cells) {
      int c = s->ColID(QLatin1String(col));
      if (c <= 0)
        c = s->AddCol(QLatin1String(col));
      s->Put(c, s->GetKey(0), QString::fromLatin1(value), 0);
    }
  }
  void ImportNet(const char *Name) {
    InpTest::NewWaterModel(M);
    TMultyTable in;
    InpTest::ReadText(in, FileBytes(InpTest::OracleNet(QStringLiteral("small"), QLatin1String(Name))));
    TLoadWarnings warnings;
    ImportWaterModel(M, in, true, warnings);
    ASSERT_EQ(M.ModelType, QStringLiteral("Water"));
  }
  // True when no handle holds the lock of File.
  static bool Unlocked(const QString &File) {
    QFile f(File);
    // A file that cannot be opened, for instance one that does not exist, counts as unlocked.
    if (!f.open(QIODevice::ReadOnly))
      return true;
    TFileLock lock;
    return lock.TryLock(f);
  }
  void ExpectNothingStarted() {
    EXPECT_FALSE(K.Running());
    EXPECT_EQ(Seen.Caption, QStringLiteral("Расчет"));
    EXPECT_TRUE(Seen.Running.empty());
  }
};

} // namespace CalcRoadTest
