// The localisation of a failed pipe: the passage rule, the valves closed, the
// pumps stopped, the links left without water and the one undo step.

#include "../map/MapEditKit.h"
#include "ReportTabsKit.h"

#include "app/LocalBreak.h"
#include "app/MainContext.h"
#include "app/StatusCodes.h"
#include "core/NetworkGraph.h"
#include "core/IdSet.h"

#include <cmath>
#include <functional>

using namespace MapTest;
using ReportTest::TRecordedTabs;

namespace {

// A model made from the water template as it ships: shut-off valve columns
// on pipes and the valve states "Open" (id 1) and "Close" (id 2); link states
// Closed 1, CV 2.
class LocalBreak : public MapEditFixture {
protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    WrValve = M.GetLayer(Full("Settings", "WrValve"));
    ASSERT_NE(WrValve, nullptr);
    Codes();
  }
  void Codes() { TStatusCodes::Fill(M, Ctx); }
  qint64 Res(double X, double Y) { return Node(C.ResrLayer, X, Y); }
  qint64 J(double X, double Y) { return Node(C.JuncLayer, X, Y); }
  VGLayer *LayerOf(qint64 Point) const { return C.ResrLayer->Sem()->IndexOf(Point) >= 0 ? C.ResrLayer : C.JuncLayer; }
  // A pipe with its start and end valve states ("" none, "O" open, "C" closed).
  qint64 P(qint64 F, qint64 T, const char *SV = "O", const char *FV = "O") {
    const qint64 id = Link(C.PipeLayer, LayerOf(F), F, LayerOf(T), T);
    auto code = [](const char *V) { return QString::fromLatin1(*V == 'O' ? "1" : *V == 'C' ? "2" : ""); };
    Put(C.PipeLayer, id, "SValve", code(SV));
    Put(C.PipeLayer, id, "FValve", code(FV));
    return id;
  }
  qint64 Pump(qint64 F, qint64 T) { return Link(C.PumpLayer, LayerOf(F), F, LayerOf(T), T); }
  // Runs the command on the failed pipe.
  void Break(qint64 Failed) {
    M.CurrentLayer = C.PipeLayer;
    C.PipeLayer->CurrentID = Failed;
    History->Clear();
    Before = Saved();
    Command.LocalBreakActionExecute();
  }
  QStringList Tab(const char *Caption) const {
    const auto *t = Tabs.Find(QString::fromUtf8(Caption));
    return t ? t->Lines : QStringList{QStringLiteral("<none>")};
  }
  static QString Close(qint64 ID, bool Start) {
    return (Start ? QStringLiteral(" перекрыть в начале=") : QStringLiteral(" перекрыть в конце=")) + QString::number(ID);
  }
  static QString Dry(qint64 ID) { return QStringLiteral("Труба осталась без воды=") + QString::number(ID); }
  QString Saved() {
    QStringList l = NormalizeKeys(Save(M));
    l.removeIf([](const QString &S) { return S.startsWith(QStringLiteral("Edit=")); });
    return l.join(QLatin1Char('\n'));
  }

  VGLayer *WrValve = nullptr;
  TMainContext Ctx;
  TRecordedTabs Tabs;
  TLocalBreak Command{C, Ctx, Tabs.Tabs};
  QString Before;
};

// R - S - a - N - b - F - c - T - d: a source S, a neighbour N, the failed
// pipe F and a pipe T fed only through it; each case sets valves or puts a
// pump in N's place.
struct TBreakCase {
  const char *Name;
  const char *NS, *NF, *FS, *FF; // N's and F's valves
  bool PumpAsN;
  // Operations and links without water, by name ("S", "N", "F", "T"); "!"
  // for the isolation error, "-" for a run that shows nothing.
  QStringList Ops, Dry;
};

void PrintTo(const TBreakCase &C, std::ostream *Os) { *Os << C.Name; }

class LocalBreakCases : public LocalBreak, public ::testing::WithParamInterface<TBreakCase> {};

TEST_P(LocalBreakCases, ClosesTheNearestValvesAndListsTheDryLinks) {
  const TBreakCase &c = GetParam();
  const qint64 r = Res(0, 0), a = J(10, 0), b = J(20, 0), cc = J(30, 0), d = J(40, 0);
  std::map<QString, qint64> id;
  id["S"] = P(r, a);
  id["N"] = c.PumpAsN ? Pump(a, b) : P(a, b, c.NS, c.NF);
  id["F"] = P(b, cc, c.FS, c.FF);
  id["T"] = P(cc, d);
  Break(id["F"]);
  QStringList ops, dry;
  for (const QString &o : c.Ops) {
    if (o == QLatin1String("!") || o == QLatin1String("-")) {
      ops << QStringLiteral("<none>");
      continue;
    }
    const qint64 link = id[o.left(1)];
    ops << (o.mid(1) == QLatin1String("pump") ? QStringLiteral(" выключить насос=") + QString::number(link)
                                              : Close(link, o.mid(1) == QLatin1String("start")));
  }
  for (const QString &x : c.Dry)
    dry << (x == QLatin1String("!") || x == QLatin1String("-") ? QStringLiteral("<none>") : Dry(id[x]));
  EXPECT_EQ(Tab("Требуемые оперции"), ops);
  EXPECT_EQ(Tab("Отключенные трубы"), dry);
  const bool failed = c.Ops.contains(QStringLiteral("!"));
  EXPECT_EQ(Answers.Messages, failed ? QStringList{QStringLiteral("Невозможно изолировать аварийную трубу от источника")}
                                     : QStringList());
  // What is dry is selected; the pump keeps its state.
  for (const QString &x : c.Dry)
    if (x != QLatin1String("!") && x != QLatin1String("-")) {
      VGLayer *l = c.PumpAsN && x == QLatin1String("N") ? C.PumpLayer : C.PipeLayer;
      EXPECT_TRUE(l->Sem()->IsMask(id[x], TTag::kMaskSelected)) << x.toStdString();
    }
  if (c.PumpAsN) {
    EXPECT_EQ(Cell(C.PumpLayer, id["N"], "Status"), QString());
  }
  // One undo step takes every closure back.
  if (History->CanUndo()) {
    EXPECT_EQ(History->UndoComment(), QStringLiteral("Локализация аварии"));
    History->Undo();
    EXPECT_FALSE(History->CanUndo());
  }
  EXPECT_EQ(Saved(), Before);
}

const TBreakCase BreakCases[] = {
    // F's own valve at the node it shares with N.
    {"FailedPipeValve", "O", "O", "O", "O", false, {"Fstart"}, {"F", "T"}},
    // F has none there: N's start valve, although N shares its end.
    {"NeighbourStartValve", "O", "O", "", "O", false, {"Nstart"}, {"N", "F", "T"}},
    {"NeighbourEndValve", "", "O", "", "O", false, {"Nend"}, {"N", "F", "T"}},
    {"PumpStopped", "", "", "", "O", true, {"Npump"}, {"N", "F", "T"}},
    // Nothing open at b: one link further, where S is the source itself.
    {"SourceReached", "", "", "", "O", false, {"!"}, {"!"}},
    // F's valve is shut already: no source reaches it, nothing to do.
    {"AlreadyShut", "O", "O", "C", "O", false, {"-"}, {"-"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LocalBreakCases, ::testing::ValuesIn(BreakCases),
                         [](const auto &I) { return std::string(I.param.Name); });

TEST_F(LocalBreak, ATeeWithTwoNearerPipesClosesOnlyTheFailedPipesValve) {
  // Two sources meet at b, where F starts; every valve is open.
  const qint64 r1 = Res(0, 0), r2 = Res(0, 20), a1 = J(10, 0), a2 = J(10, 20), b = J(20, 10), c = J(30, 10),
               d = J(40, 10);
  P(r1, a1);
  P(r2, a2);
  const qint64 n1 = P(a1, b), n2 = P(a2, b), f = P(b, c), t = P(c, d);
  Break(f);
  EXPECT_EQ(Tab("Требуемые оперции"), QStringList{Close(f, true)});
  EXPECT_EQ(Tab("Отключенные трубы"), QStringList({Dry(f), Dry(t)}));
  EXPECT_EQ(Cell(C.PipeLayer, n1, "SValve"), QStringLiteral("1"));
  EXPECT_EQ(Cell(C.PipeLayer, n2, "SValve"), QStringLiteral("1"));
  EXPECT_EQ(Cell(C.PipeLayer, f, "SValve"), QStringLiteral("2"));
}

TEST_F(LocalBreak, ALinkStillFedByAnotherReservoirIsNotDry) {
  // R1 feeds F and, through the check-valve pipe V, the pipes T and S2 down
  // to R2; R2 feeds T and S2 itself but cannot get past V to F.
  const qint64 r1 = Res(0, 0), a = J(10, 0), b = J(20, 0), c = J(30, 0), d = J(40, 0), e = J(50, 0),
               r2 = Res(60, 0);
  P(r1, a);
  P(a, b);
  const qint64 f = P(b, c), v = P(c, d), t = P(d, e);
  P(e, r2);
  Put(C.PipeLayer, v, "Status", QStringLiteral("2"));
  Break(f);
  EXPECT_EQ(Answers.Messages, QStringList());
  EXPECT_EQ(Tab("Требуемые оперции"), QStringList{Close(f, true)});
  EXPECT_EQ(Tab("Отключенные трубы"), QStringList({Dry(f), Dry(v)}));
  EXPECT_FALSE(C.PipeLayer->Sem()->IsMask(t, TTag::kMaskSelected));
}

TEST_F(LocalBreak, AFailedPipeThatIsItsReservoirsOnlyLinkStops) {
  const qint64 r = Res(0, 0), a = J(10, 0), b = J(20, 0);
  const qint64 f = P(r, a);
  P(a, b);
  Break(f);
  EXPECT_EQ(Answers.Messages, QStringList{QStringLiteral("Невозможно изолировать аварийную трубу от источника")});
  EXPECT_EQ(Tabs.Shown.size(), 0u);
  EXPECT_FALSE(History->CanUndo());
}

TEST_F(LocalBreak, WhatTheCommandNeedsIsCheckedBeforeAnyChange) {
  const qint64 r = Res(0, 0), a = J(10, 0), b = J(20, 0), c = J(30, 0);
  P(r, a);
  const qint64 n = P(a, b, "", ""), f = P(b, c, "", "");
  // No pipe chosen.
  M.CurrentLayer = C.JuncLayer;
  History->Clear();
  Command.LocalBreakActionExecute();
  EXPECT_EQ(Answers.Messages, QStringList{QStringLiteral("Для локализации аварии требуется указать трубу")});
  EXPECT_FALSE(History->CanUndo());

  // No "Close" state: it would make every empty valve a shut one.
  WrValve->Sem()->Put(1, 2, QStringLiteral("Shut"), 0);
  Codes();
  Answers.Messages.clear();
  Break(f);
  ASSERT_EQ(Answers.Messages.size(), 1);
  EXPECT_EQ(Answers.Messages[0],
            QStringLiteral("В модели нет задвижек: в справочнике «Состояния задвижек» нет состояния «Close» (закрыта)"));
  EXPECT_FALSE(History->CanUndo());

  // No "Open" state: an empty valve cell counts as open.
  WrValve->Sem()->Put(1, 1, QStringLiteral("Opened"), 0);
  WrValve->Sem()->Put(1, 2, QStringLiteral("Close"), 0);
  Codes();
  Answers.Messages.clear();
  Break(f);
  EXPECT_EQ(Answers.Messages, QStringList());
  EXPECT_EQ(Tab("Требуемые оперции"), QStringList{Close(f, true)});
  EXPECT_EQ(Cell(C.PipeLayer, n, "SValve"), QString());

  // Without the valve columns nothing can be closed.
  C.PipeLayer->Sem()->DelCol(C.PipeLayer->Sem()->ColID(QStringLiteral("FValve")));
  Answers.Messages.clear();
  Break(f);
  ASSERT_EQ(Answers.Messages.size(), 1);
  EXPECT_EQ(Answers.Messages[0],
            QStringLiteral("В модели нет задвижек: у слоя «Трубы» нет полей задвижек в начале и в конце трубы"));
}

TEST_F(LocalBreak, PassageFollowsTheLinksDirectionAndState) {
  // Pipes meet head to tail at b; the pump runs from b to c.
  const qint64 a = J(0, 0), b = J(10, 0), c = J(20, 0);
  const qint64 p = P(a, b), q = P(a, b), u = Pump(b, c), v = Link(C.ValvLayer, C.JuncLayer, c, C.JuncLayer, a);
  const QString cv = QStringLiteral("2"), closed = QStringLiteral("1");
  struct TStep {
    const char *What;
    std::function<void()> Set;
    bool PQ, QP, PU, UP, UV, VP, PUStopped;
  };
  const TStep steps[] = {
      // Parallel pipes: the end-with-end row decides, and open pipes pass both ways.
      {"open", [] {}, true, true, true, false, true, true, true},
      // A check-valve pipe takes only at its start: nothing from p at its end.
      {"q check valve", [&] { Put(C.PipeLayer, q, "Status", cv); }, false, true, true, false, true, true, true},
      // A closed pump passes only where pumps count as running.
      {"pump closed", [&] { Put(C.PumpLayer, u, "Status", closed); }, false, true, true, false, true, true, false},
      {"valve closed", [&] { Put(C.ValvLayer, v, "Status", closed); }, false, true, true, false, false, false, false},
      {"p shut at its start", [&] { Put(C.PipeLayer, p, "SValve", QStringLiteral("2")); }, false, false, false, false,
       false, false, false},
  };
  for (const TStep &s : steps) {
    SCOPED_TRACE(s.What);
    s.Set();
    EXPECT_EQ(Command.CanPassBetween(C.PipeLayer, p, C.PipeLayer, q, true), s.PQ);
    EXPECT_EQ(Command.CanPassBetween(C.PipeLayer, q, C.PipeLayer, p, true), s.QP);
    EXPECT_EQ(Command.CanPassBetween(C.PipeLayer, p, C.PumpLayer, u, true), s.PU);
    EXPECT_EQ(Command.CanPassBetween(C.PumpLayer, u, C.PipeLayer, p, true), s.UP);
    EXPECT_EQ(Command.CanPassBetween(C.PumpLayer, u, C.ValvLayer, v, true), s.UV);
    EXPECT_EQ(Command.CanPassBetween(C.ValvLayer, v, C.PipeLayer, p, true), s.VP);
    EXPECT_EQ(Command.CanPassBetween(C.PipeLayer, p, C.PumpLayer, u, false), s.PUStopped);
  }
  // The graph holds each passage once; the shut pipe is no node at all.
  const auto g = Command.BuildLinkGraph(false, true, true);
  EXPECT_LT(g->GetPos(qint64(C.PipeLayer->Handle()), p), 0);
  EXPECT_TRUE(std::isnan(g->FindRel(qint64(C.PumpLayer->Handle()), u, qint64(C.ValvLayer->Handle()), v)));
  const auto all = Command.BuildLinkGraph(true, true, true);
  EXPECT_FALSE(std::isnan(all->FindRel(qint64(C.PipeLayer->Handle()), p, qint64(C.PumpLayer->Handle()), u)));
}

} // namespace

namespace {

// An older project: the water template without the valve states, the pipes'
// valve columns and their editor rows.
QStringList OlderProject() {
  QStringList lines;
  bool inStates = false;
  for (const QString &line : TemplateLines("Empty.darOdizo")) {
    if (line.startsWith(Full("Settings", "WrValve") + QLatin1Char('=')))
      inStates = true;
    if (inStates) {
      inStates = !line.isEmpty();
      continue;
    }
    if (line.contains(QStringLiteral("\tSValve\t")) || line.contains(QStringLiteral("\tFValve\t")))
      continue;
    QStringList cols = line.split(QLatin1Char('\t'));
    cols.removeIf([](const QString &C) { return C.startsWith(QStringLiteral("SValve=")) || C.startsWith(QStringLiteral("FValve=")); });
    lines << cols.join(QLatin1Char('\t'));
  }
  return lines;
}

} // namespace

TEST_F(LocalBreak, AnOlderProjectGainsTheValvesWhenOpened) {
  const QStringList older = OlderProject();
  const QString text = older.join(QLatin1Char('\n'));
  ASSERT_FALSE(text.contains(QStringLiteral("SValve=")) || text.contains(QStringLiteral("WrValve")));
  C.ClearRefs();
  M.Clear();
  ASSERT_EQ(Load(M, older), QString());
  C.FillRefs();
  Codes();
  ASSERT_NE(M.GetLayer(Full("Settings", "WrValve")), nullptr);
  EXPECT_EQ(Ctx.Code_ClosedPipeValve, QStringLiteral("2"));
  const qint64 r = Res(0, 0), a = J(10, 0), b = J(20, 0), c = J(30, 0);
  P(r, a);
  P(a, b);
  const qint64 f = P(b, c);
  Break(f);
  EXPECT_EQ(Answers.Messages, QStringList());
  EXPECT_EQ(Tab("Требуемые оперции"), QStringList{Close(f, true)});
  EXPECT_EQ(Cell(C.PipeLayer, f, "SValve"), QStringLiteral("2"));
  History->Undo();
  EXPECT_EQ(Saved(), Before);
}
