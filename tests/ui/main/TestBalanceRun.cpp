// The water balance of a real run along the whole results road: Anytown
// imported into the water template, run by the run command with the real
// engine into its results file, and charted by the balance frame from that
// file, against the reference demands of every reported step.

#include "ui/frames/BalanceReport.h"

#include "../../inp/InpTestKit.h"
#include "../UiTestKit.h"
#include "app/CalcControl.h"
#include "app/MainContext.h"
#include "app/ResultsFiles.h"
#include "core/SettingsStore.h"
#include "inp/WaterImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QSet>
#include <QSplineSeries>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Per reported time of the reference: the junction demands, minus the
// reservoir demands, and the sum of the flow tolerances of the values summed.
struct TRefStep {
  double Consumed = 0, Produced = 0, Tol = 0;
};

std::map<int, TRefStep> ReferenceBalance(const QString &Csv, const QSet<QString> &Reservoirs) {
  std::map<int, std::vector<std::pair<QString, double>>> at;
  QFile f(Csv);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Csv.toStdString();
  f.readLine();
  while (!f.atEnd()) {
    const QList<QByteArray> cells = f.readLine().trimmed().split(',');
    if (cells.size() >= 5)
      at[cells[0].toInt()].emplace_back(QString::fromLatin1(cells[1]), cells[4].toDouble());
  }
  std::map<int, TRefStep> steps;
  for (const auto &[t, demands] : at) {
    double max = 0;
    for (const auto &d : demands)
      max = std::max(max, std::fabs(d.second));
    TRefStep &s = steps[t];
    for (const auto &[id, q] : demands) {
      (Reservoirs.contains(id) ? s.Produced : s.Consumed) += Reservoirs.contains(id) ? -q : q;
      // The flow tolerance of the reference folder's README, per value.
      s.Tol += std::max(0.005 * std::fabs(q), 0.001 * max);
    }
  }
  return steps;
}

class BalanceRun : public MapTest::TModelFixture {
protected:
  void SetUp() override {
    MapTest::TModelFixture::SetUp();
    ProgramSettings->Clear();
    C.TempDirectory = Dir.path() + QLatin1Char('/');
    C.LastFileName = Dir.filePath(QStringLiteral("Anytown.darOdizo"));
    R.Render = &M;
  }
  void TearDown() override {
    ProgramSettings->Clear();
    MapTest::TModelFixture::TearDown();
  }
  // Handles the run's calls until its end has been handled and the run freed.
  bool RunToEnd() {
    K.RunOfflineActionExecute();
    if (!K.Running())
      return false;
    QElapsedTimer t;
    t.start();
    while ((K.Running() || C.WC) && t.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return !K.Running();
  }

  TPromptRecorder Said;
  QTemporaryDir Dir;
  TAlphaRender M;
  TMainContext C;
  TResultsFiles R{C};
  TCalcControl K{C, R, *ProgramSettings};
};

} // namespace

TEST_F(BalanceRun, AnytownProducesAndConsumesTheReferenceDemandsAtEveryStep) {
  InpTest::NewWaterModel(M);
  TMultyTable in;
  InpTest::ReadText(in, FileBytes(InpTest::OracleNet(QStringLiteral("small"), QStringLiteral("Anytown"))));
  TLoadWarnings warnings;
  ImportWaterModel(M, in, true, warnings);
  TMemTable *resr = InpTest::SemOf(M, "Model", "Reservoir");
  ASSERT_NE(resr, nullptr);
  QSet<QString> reservoirs;
  for (int i = 0; i < resr->Count(); ++i)
    reservoirs.insert(InpTest::Cell(resr, "Name", resr->GetKey(i)));
  ASSERT_EQ(reservoirs.size(), 3);

  ASSERT_TRUE(RunToEnd()) << Said.Messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(C.RunDataCount, 9);
  EXPECT_EQ(C.RunResr, 3);

  QTabWidget pages;
  TBalansReportFrame *f = CreateBalansTab(&pages);
  BindWaterResults(*f, C, R);
  f->Rebuild();
  const std::map<int, TRefStep> ref = ReferenceBalance(
      TestDataDir() + QStringLiteral("/oracle/epanet/ref/Anytown.nodes.csv"), reservoirs);
  ASSERT_EQ(ref.size(), 9u);
  ASSERT_EQ(f->Inflow->count(), 9);
  ASSERT_EQ(f->Outflow->count(), 9);
  int k = 0;
  for (const auto &[t, r] : ref) {
    EXPECT_EQ(f->Outflow->at(k).x(), k);
    EXPECT_NEAR(f->Outflow->at(k).y(), r.Consumed, r.Tol) << "at " << t;
    EXPECT_NEAR(f->Inflow->at(k).y(), r.Produced, r.Tol) << "at " << t;
    EXPECT_GT(f->Inflow->at(k).y(), 0) << "at " << t;
    ++k;
  }
  pages.resize(640, 360);
  pages.show();
  SaveGrab(pages, QStringLiteral("AnytownBalance")); // nine steps: produced (blue) over consumed (red), nearly equal
}
