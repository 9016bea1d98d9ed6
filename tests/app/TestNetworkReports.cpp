// The network and pipe reports on small networks of the water template:
// lengths by diameter class, the profile along a route, the pipes whose flow
// turns, the summary, the length export by name and the mean demand of the
// selected junctions.

#include "../map/MapEditKit.h"
#include "RecordsKit.h"
#include "ReportTabsKit.h"

#include "app/NetworkReports.h"
#include "app/ObjectCallbacks.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/TextCodec.h"
#include "core/IdSet.h"
#include "map/MapContext.h"

#include <QFile>
#include <QTemporaryDir>

using namespace MapTest;
using ReportTest::Failure;
using ReportTest::TRecordedTabs;

namespace {

// Builds small pipe networks in the water template, runs each report on them and compares the
// tabs, messages, selection or file that come out. Reports that need calculated values first get a
// result file written by Run, with values supplied per step, object and field by the test's own
// functions; without it they fail with a message. Tabs records what a report shows instead of
// displaying it, so tests that run a report repeatedly clear it or use a fresh one. Failure turns
// an error into its text, and an empty string means the report went through.
class NetworkReports : public MapEditFixture {
protected:
  // A pipe of its own from (0, Y) to (Length, Y), between two new junctions.
  qint64 Line(double Y, double Length, const char *Name, const char *Diameter, const char *Typed) {
    // Each line gets its own two end junctions, so lines never join and the drawn length is simply
    // Length while both ends have equal elevation. Typed goes into the Length column and is
    // deliberately different from the drawn length, so a report that mixes the two up is caught.
    const qint64 f = Node(C.JuncLayer, 0, Y), l = Node(C.JuncLayer, Length, Y);
    const qint64 p = Pipe(f, l);
    Put(C.PipeLayer, p, "Name", QString::fromUtf8(Name));
    Put(C.PipeLayer, p, "Diameter", QLatin1String(Diameter));
    Put(C.PipeLayer, p, "Length", QLatin1String(Typed));
    return p;
  }
  // Writes a result file of Steps time steps, 3600 apart, and attaches it to R. Node and Link are
  // called with step, object ID and field number.
  void Run(int Steps, const RecordsTest::TValue &Node, const RecordsTest::TValue &Link) {
    R.Render = &M;
    RecordsTest::WriteRun(R, Ctx, Dir.filePath(QStringLiteral("p.ResWater")), false, Steps, 3600, Node, Link);
  }
  static float None(int, qint64, int) { return 0; }

  QTemporaryDir Dir;
  TMainContext Ctx;
  TResultsFiles R{Ctx};
  TObjectCallbacks Objects{C, Ctx};
  TRecordedTabs Tabs;
  TNetworkReports Reports{C, Ctx, R, Objects, Tabs.Tabs};
};

TEST_F(NetworkReports, LengthsByDiameterClass) {
  Line(0, 30, "a", "100", "31");
  const qint64 sloped = Line(10, 40, "b", "100.4\r\n200", "41"); // the first line counts
  // A rise of 30 over a horizontal run of 40 gives a drawn length of sqrt(1600 + 900) = 50, so the
  // report has to measure in three dimensions.
  Put(C.JuncLayer, C.PipeLayer->MasterFID(sloped), "Elevation", QStringLiteral("0"));
  Put(C.JuncLayer, C.PipeLayer->MasterLID(sloped), "Elevation", QStringLiteral("30")); // drawn 50
  Line(20, 10, "c", "", "11");
  Line(30, 20, "d", "100.5", ""); // half to the even: 100
  Line(40, 5, "e", " 101.5", "6"); // half to the even: 102
  Reports.PipesReportActionExecute();
  ASSERT_EQ(Tabs.Captions(), QStringList({"Отчет по трубам", "Диаграмма длина-диаметр"}));
  // Class 100 gathers a, b and d: typed 31 + 41 + 0 = 72, drawn 30 + 50 + 20 = 100, three pipes.
  // The pipe without a diameter falls into class -1. The totals are 11 + 72 + 6 = 89 typed and 10
  // + 100 + 5 = 115 drawn.
  EXPECT_EQ(Tabs.Find(QStringLiteral("Отчет по трубам"))->Lines,
            QStringList({"Диаметр\tДлина\x1A" "F\tРасчет\x1A" "F\tКол-во\x1A" "F", "-1\t11.00\t10.00\t1",
                         "100\t72.00\t100.00\t3", "102\t6.00\t5.00\t1", "Итого\t89.00\t115.00\t5"}));
  // The pie takes the typed lengths only and leaves out the total row, which would otherwise
  // become a slice as large as all the others together.
  EXPECT_EQ(Tabs.Find(QStringLiteral("Диаграмма длина-диаметр"))->Lines,
            QStringList({"Диаметр\tДлина", "-1\t11.00", "100\t72.00", "102\t6.00"}));
  EXPECT_EQ(Tabs.Find(QStringLiteral("Диаграмма длина-диаметр"))->Kind, QStringLiteral("pie"));

  TRecordedTabs again;
  TNetworkReports reports{C, Ctx, R, Objects, again.Tabs};
  // A text column may hold what a number column refuses.
  C.PipeLayer->Sem()->SetType(C.PipeLayer->Sem()->ColID(QStringLiteral("Length")), QStringLiteral("C"));
  // A length that is not a number has to stop the report before any tab is shown; the separate
  // recorder starts empty, so the tabs of the first run cannot hide a partial result.
  Put(C.PipeLayer, sloped, "Length", QStringLiteral("сорок"));
  EXPECT_FALSE(Failure([&] { reports.PipesReportActionExecute(); }).isEmpty());
  EXPECT_TRUE(again.Shown.empty());
}

TEST_F(NetworkReports, TheProfileRunsFromTheCurrentJunctionBackToTheSelectedOne) {
  std::vector<qint64> j;
  for (int k = 0; k < 3; ++k) {
    // Junctions stand at x = 0, 10 and 20 with elevations 5, 6 and 7, which makes each profile row
    // recognisable by its numbers.
    j.push_back(Node(C.JuncLayer, 10.0 * k, 0, QString::number(5 + k)));
    Put(C.JuncLayer, j.back(), "Name", QStringLiteral("J%1").arg(k + 1));
  }
  const qint64 p1 = Pipe(j[0], j[1]);
  Pipe(j[1], j[2]);
  QStringList asked;
  // Every call is noted, so the empty list further down proves that the fields are not asked for
  // until the layer and selection checks have passed.
  Reports.Hooks.SelectFields = [&](TMemTable &, const QStringList &) {
    asked << QStringLiteral("asked");
    return QStringList{QStringLiteral("Elevation=Отметка")};
  };
  const auto run = [&] { return Failure([&] { Reports.ReportProfileActionExecute(); }); };
  C.JuncLayer->CurrentID = j[2];
  EXPECT_EQ(run(), QStringLiteral("Текущий слой должен быть слоем узлов"));
  M.CurrentLayer = C.JuncLayer;
  EXPECT_EQ(run(), QStringLiteral("Должен быть выбран один узел, отличающийся от текущего"));
  // Two selected junctions are refused with the same message as none. With only the current one
  // selected the message differs, because start and end would coincide.
  C.JuncLayer->AddMask(j[0], TTag::kMaskSelected);
  C.JuncLayer->AddMask(j[2], TTag::kMaskSelected);
  EXPECT_EQ(run(), QStringLiteral("Должен быть выбран один узел, отличающийся от текущего"));
  C.JuncLayer->RemMask(j[0], TTag::kMaskSelected);
  EXPECT_EQ(run(), QStringLiteral("Текущий узел совпадает с выбранным"));
  EXPECT_TRUE(asked.isEmpty());
  C.JuncLayer->RemMask(j[2], TTag::kMaskSelected);
  C.JuncLayer->AddMask(j[0], TTag::kMaskSelected);

  EXPECT_EQ(run(), QString());
  const ReportTest::TShownTab *chart = Tabs.Find(QStringLiteral("Профиль"));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Kind, QStringLiteral("chart"));
  // Rows begin at the current junction J3, yet distance is counted from the selected J1, so it
  // falls from 20 to 0. The text after the carriage return carries the junction's name as the
  // label of the point.
  EXPECT_EQ(chart->Lines, QStringList({"Distance=Расстояние\x1A" "F\tElevation=Отметка", "20\t7\rL=J3", "10\t6\rL=J2",
                                       "0\t5\rL=J1"}));
  // A closed pipe cuts the route.
  Put(C.PipeLayer, p1, "Status", QStringLiteral("1"));
  // p1 is the only link between J1 and J2, so closing it leaves no other way round.
  EXPECT_EQ(run(), QStringLiteral("Не удалось построить маршрут"));
  // Nothing chosen: nothing shown, nothing said.
  Tabs.Shown.clear();
  Reports.Hooks.SelectFields = [](TMemTable &, const QStringList &) { return QStringList(); };
  EXPECT_EQ(run(), QString());
  EXPECT_TRUE(Tabs.Shown.empty());
}

TEST_F(NetworkReports, PipesWhoseFlowTurnsAreSelected) {
  // One row per pipe, one value per time step. The second pipe goes from negative to 0, which
  // counts as a turn; the fourth reads 0, 2, 0 after the cut and never turns. That leaves the
  // second and third, hence the count of 2.
  const std::vector<std::vector<float>> flows = {
      {-0.004f, -0.004f, -0.004f}, // cut to 0 throughout
      {-1.2f, 0, 0},               // 0 counts as a positive flow
      {5, -3, 5},
      {0, 2, -0.001f},             // -0.001 is cut to 0
  };
  std::vector<qint64> pipes;
  for (size_t k = 0; k < flows.size(); ++k)
    pipes.push_back(Line(10.0 * double(k), 10, "p", "100", "10"));
  EXPECT_EQ(Failure([&] { Reports.PipesFlowChgActionExecute(); }), QStringLiteral("Расчет не произведен"));
  Run(3, None, [&](int S, qint64 ID, int F) {
    const auto k = size_t(std::find(pipes.begin(), pipes.end(), ID) - pipes.begin());
    // An ID outside the list gives k equal to the list size, and the bound check then returns 0
    // instead of reading past the flows.
    return F == 0 && k < flows.size() ? flows[k][size_t(S)] : 0.0f;
  });
  // The report has to look at all steps, so a position in the middle is set here to check at the
  // end that it is still the current one.
  Ctx.TimePosition = 1;
  Reports.PipesFlowChgActionExecute();
  EXPECT_EQ(Answers.Messages, QStringList{"Труб с переменным потоком: 2"});
  std::vector<bool> selected;
  for (qint64 p : pipes)
    selected.push_back(C.PipeLayer->Sem()->IsMask(p, TTag::kMaskSelected));
  EXPECT_EQ(selected, std::vector<bool>({false, true, true, false}));
  EXPECT_TRUE(C.PipeLayer->NeedToRepaint);
  EXPECT_EQ(Ctx.TimePosition, 1);
}

TEST_F(NetworkReports, TheSummaryOfAWaterModel) {
  TMemTable &opt = *C.SettLayer->Sem();
  const qint64 row = opt.GetKey(0);
  Put(C.SettLayer, row, "VolUnit", QStringLiteral("8"));
  Put(C.SettLayer, row, "Headloss", QStringLiteral("1"));
  const qint64 a = Node(C.JuncLayer, 0, 0), b = Node(C.JuncLayer, 10, 0);
  Pipe(a, b);
  // A single junction with an initial quality is enough for the quality row of the summary to read
  // 1.
  Put(C.JuncLayer, b, "InitQual", QStringLiteral("0.5"));
  Reports.TotalReportActionExecute();
  const ReportTest::TShownTab *t = Tabs.Find(QStringLiteral("Сводный отчет"));
  ASSERT_NE(t, nullptr);
  QStringList expected = {"Параметр\tЗначение", "Тип модели\tВодоснабжение"};
  // The expected counts are read from the layers themselves, so the test does not depend on which
  // objects the template brings along.
  for (VGLayer *l : {C.JuncLayer, C.ResrLayer, C.TankLayer, C.PipeLayer, C.PumpLayer, C.ValvLayer})
    expected << l->Caption + QLatin1Char('\t') + QString::number(l->Sem()->Count());
  expected << "Единицы потока\tм3/ч" << "Формула потерь\tДарси-Вайсбаха" << "Расчет качества\t1";
  EXPECT_EQ(t->Lines, expected);
  EXPECT_EQ(C.SettLayer->CurrentID, row);
}

TEST_F(NetworkReports, PipeLengthsGoIntoATableByName) {
  Line(0, 30, "Ул. Мира-1", "100", "");
  Line(10, 12.346, "p2", "100", "");
  const QString file = Dir.filePath(QStringLiteral("names.csv"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Names match regardless of case: "ул. мира-1" finds "Ул. Мира-1" and "P2" finds "p2". The 7
  // already in the table is overwritten by 12.346 rounded to 12.35, while the row whose name has
  // no pipe keeps its 9.
  f.write(StringToAnsi(QStringLiteral("Труба\tLen\r\nул. мира-1\t\r\nP2\t7\r\nнет\t9\r\n")));
  f.close();
  Answers.FileReply = QStringList{file};
  Reports.PipeLenByNameActionExecute();
  TMemTable back;
  ASSERT_TRUE(back.LoadTable(file));
  const int len = back.ColID(QStringLiteral("Len"));
  QStringList lens;
  for (int i = 0; i < back.Count(); ++i)
    lens << back.Get(len, back.GetKey(i), -1);
  EXPECT_EQ(lens, QStringList({"30.00", "12.35", "9"}));
  // Cancelled: nothing read, nothing written.
  Answers.FileReply.clear();
  EXPECT_EQ(Failure([&] { Reports.PipeLenByNameActionExecute(); }), QString());
}

TEST_F(NetworkReports, TheMeanDemandOfTheSelectedJunctions) {
  const qint64 a = Node(C.JuncLayer, 0, 0), b = Node(C.JuncLayer, 10, 0);
  Pipe(a, b);
  EXPECT_EQ(Failure([&] { Reports.AVGDemandOfSelectedActionExecute(); }), QStringLiteral("Не выполнен расчет"));
  // Junction a demands 2, 3, 4 and 5 over the four steps, a mean of 14 / 4 = 3.5. The 100 of b
  // would distort the result at once if unselected junctions were counted. With nothing selected
  // the first message shows 0.00 rather than a division by zero.
  Run(4, [&](int S, qint64 ID, int F) { return F == 0 ? float(ID == a ? 2 + S : 100) : 0.0f; }, None);
  Reports.AVGDemandOfSelectedActionExecute();
  C.JuncLayer->AddMask(a, TTag::kMaskSelected);
  Reports.AVGDemandOfSelectedActionExecute();
  EXPECT_EQ(Answers.Messages, QStringList({"Среднее потребление выделенных узлов в час: 0.00",
                                           "Среднее потребление выделенных узлов в час: 3.50"}));
  ReportTest::TRecordedProgress progress;
  // Cancelling from 50 percent on ends the report with the same message as a missing calculation,
  // and the progress display must still be hidden.
  progress.Cancel = [](const QString &, int Percent) { return Percent >= 50; };
  SetProgress(&progress);
  EXPECT_EQ(Failure([&] { Reports.AVGDemandOfSelectedActionExecute(); }), QStringLiteral("Не выполнен расчет"));
  // The recorder is a local object, so it is detached before it goes out of scope.
  SetProgress(nullptr);
  EXPECT_TRUE(progress.Hidden);
  EXPECT_EQ(progress.Operation, QStringLiteral("Баланс"));
  M.ModelType = QStringLiteral("Heat");
  EXPECT_EQ(Failure([&] { Reports.AVGDemandOfSelectedActionExecute(); }), QStringLiteral("Применимо только для водоснабжения"));
}

} // namespace

TEST_F(NetworkReports, TheSelfTestsReportWhatTheyFindAndSayWhenTheyFindNothing) {
  const QStringList nothing = {"Подозрительных точек не найдено", "Самопересечений труб не найдено",
                               "Повторов не найдено", "Не найдено коротких труб"};
  const auto shown = [&] {
    // Old tabs are dropped first, so Find can only return the log of this run.
    Tabs.Shown.clear();
    Reports.TestNetworkActionExecute();
    const ReportTest::TShownTab *tab = Tabs.Find(QStringLiteral("Автотест"));
    // The placeholder line makes a missing tab, or one of the wrong kind, differ from every
    // expected report instead of passing for an empty one.
    return tab && tab->Kind == QLatin1String("log") ? tab->Lines : QStringList{QStringLiteral("no log tab")};
  };
  const qint64 a = Node(C.JuncLayer, 0, 0), b = Node(C.JuncLayer, 100, 0);
  Pipe(a, b);
  EXPECT_EQ(shown(), nothing);

  // A twin of the pipe, and a pipe shorter than a metre: only their tests speak.
  const qint64 twin = Pipe(b, a);
  // Half a unit beyond b, so the stub is 0.5 long and falls under the short pipe limit.
  const qint64 c = Node(C.JuncLayer, 100.5, 0);
  const qint64 stub = Pipe(b, c);
  const QStringList found = shown();
  EXPECT_EQ(found.value(0), nothing[0]);
  EXPECT_EQ(found.value(1), nothing[1]);
  EXPECT_TRUE(found.contains(QStringLiteral("Повтор звена %1=%1").arg(twin))) << found.join('|').toStdString();
  EXPECT_TRUE(found.contains(QStringLiteral("Короткое звено %1=%1").arg(stub))) << found.join('|').toStdString();
  EXPECT_FALSE(found.contains(nothing[2]));
  EXPECT_FALSE(found.contains(nothing[3]));

  // Without a pipe layer the pipe tests are not run.
  VGLayer *pipes = C.PipeLayer;
  // The twin and the stub are still in the layer, so the four "nothing found" lines can only come
  // from the report having no pipe layer to look at. The pointer is put back afterwards to leave
  // the context as it was.
  C.PipeLayer = nullptr;
  EXPECT_EQ(shown(), nothing);
  C.PipeLayer = pipes;
}
