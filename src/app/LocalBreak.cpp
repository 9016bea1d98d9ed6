/*
 * Cuts a failed pipe off from the water sources by closing pipe valves and listing pumps to stop.
 * LocalBreakActionExecute checks the preconditions, opens the undo step and hands a TRun to Run,
 * which builds the link graph, keeps the sources that reach the pipe and walks from the pipe
 * towards each of them. CloseBoundary changes the pipe table and the graph together, because the
 * graph is built once per run and does not see later cell edits. PassRule decides passage both for
 * the graph and for CanPassBetween. Distances in the graph's Res come from the latest fill, so
 * they are refilled before each pass compares them.
 */
#include "app/LocalBreak.h"

#include "app/MainContext.h"
#include "app/ReportTabs.h"
#include "core/Errors.h"
#include "core/NetworkGraph.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "tools/GraphUtils.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

// Marks a link that no fill has reached. Comparisons with NaN are false, so tests on distances
// have to use std::isnan or be written with that in mind.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const QString kCantIsolate = QStringLiteral("Невозможно изолировать аварийную трубу от источника");

// An empty closed or check-valve code stands for a state the model lacks: it
// matches no cell, not even an empty one.
bool Is(const QString &Cell, const QString &Code) { return !Code.isEmpty() && Cell == Code; }

} // namespace

// What PassRule needs to know of one link, copied from the tables. It does not follow later edits
// of the cells, so CloseBoundary reads it anew.
struct TLocalBreak::TLinkState {
  enum TKind { Other, Pipe, Pump, Valve };
  TKind Kind = Other;
  TKey Start{0, 0}, End{0, 0}; // the nodes at the ends; (0, 0) for an untied end
  bool Closed = false;         // pipe: a shut end valve or the closed state; pump, valve: the closed state
  bool CheckValve = false;     // pipe only
};

// One run of the command.
struct TLocalBreak::TRun {
  // Loses relations and nodes as boundaries are closed; positions taken from it do not outlast a
  // removal.
  std::unique_ptr<TOXU_Graph> Graph;
  std::unique_ptr<TIntList> Sources;
  // Just the sources that reached the failed pipe before the first closure; Run fills it after
  // dropping the others.
  QSet<TKey> SourceSet;
  TStringList Operations, CutOff;
  int SValve = 0, FValve = 0; // pipe columns
};

TLocalBreak::TLocalBreak(TMapContext &Map, const TMainContext &Ctx, const TReportTabs &Tabs)
    : FMap(Map), FCtx(Ctx), FTabs(Tabs) {}

TLocalBreak::~TLocalBreak() = default;

// ---------------------------------------------------------------------------
// The passage rule

TLocalBreak::TStateColumns TLocalBreak::ColumnsOf(VGLayer *L) {
  // Looked up by name once per layer, so that reading many links does not repeat the name search
  // for each one.
  TStateColumns c;
  if (L) {
    c.Status = L->Sem()->ColID(QStringLiteral("Status"));
    c.SValve = L->Sem()->ColID(QStringLiteral("SValve"));
    c.FValve = L->Sem()->ColID(QStringLiteral("FValve"));
  }
  return c;
}

TLocalBreak::TLinkState TLocalBreak::StateOf(VGLayer *L, qint64 ID) const { return StateOf(L, ID, ColumnsOf(L)); }

TLocalBreak::TLinkState TLocalBreak::StateOf(VGLayer *L, qint64 ID, const TStateColumns &Cols) const {
  TLinkState s;
  // Such a link keeps kind Other and two untied ends, so PassRule finds no shared node and refuses
  // it in both directions.
  if (!L || L->GeomPointCnt(ID, true) < 0)
    return s;
  // The layer part of the key is made by FNodeLayers for both ends and for all links, so two links
  // at one node get equal keys.
  if (VGLayer *f = L->MasterFLayer(ID))
    s.Start = {FNodeLayers(f), L->MasterFID(ID)};
  if (VGLayer *e = L->MasterLLayer(ID))
    s.End = {FNodeLayers(e), L->MasterLID(ID)};
  TMemTable &t = *L->Sem();
  const int pos = t.IndexOf(ID);
  QString held;
  // A missing column (0) or an empty code gives false, so a model without that state has no link
  // in it.
  const auto is = [&](int Col, const QString &Code) {
    return Col > 0 && !Code.isEmpty() && t.CellView(Col, pos, ID, held) == Code;
  };
  if (L == FMap.PipeLayer) {
    s.Kind = TLinkState::Pipe;
    // One shut end valve closes the whole pipe for passage, whichever end the water would use.
    s.Closed = is(Cols.SValve, FCtx.Code_ClosedPipeValve) || is(Cols.FValve, FCtx.Code_ClosedPipeValve) ||
               is(Cols.Status, FCtx.Code_LinkClosed);
    s.CheckValve = is(Cols.Status, FCtx.Code_PipeCV);
  } else if (L == FMap.PumpLayer || L == FMap.ValvLayer) {
    s.Kind = L == FMap.PumpLayer ? TLinkState::Pump : TLinkState::Valve;
    s.Closed = is(Cols.Status, FCtx.Code_LinkClosed);
  }
  return s;
}

// Finds how the two links meet, then lets each one veto. For a pump from node 1 to node 2 and a
// pipe from 2 to 3, pump into pipe has A.End == B.Start, so both flags are set and water passes.
// Pipe into pump has A.Start == B.End, so neither flag is set and the pump refuses.
bool TLocalBreak::PassRule(const TLinkState &A, const TLinkState &B, bool PumpsOn) const {
  const TKey none{0, 0};
  // delivers: A gives water out at its end. takes: B receives it at its start. Links that run one
  // way need their flag; an open pipe without a check valve needs neither.
  bool delivers = false, takes = false;
  if (A.End != none && A.End == B.Start)
    delivers = takes = true;
  else if (A.End != none && A.End == B.End)
    delivers = true;
  else if (A.Start != none && A.Start == B.Start)
    takes = true;
  else if (A.Start == none || A.Start != B.End)
    return false;
  if (A.Kind == TLinkState::Pipe) {
    if (A.Closed || (A.CheckValve && !delivers))
      return false;
  } else if (!delivers)
    return false;
  if (B.Kind == TLinkState::Pipe) {
    if (B.Closed || (B.CheckValve && !takes))
      return false;
  } else if (!takes)
    return false;
  for (const TLinkState *s : {&A, &B}) {
    // With PumpsOn a pump in the closed state counts as running; a closed valve has no such
    // exception.
    if (s->Kind == TLinkState::Pump && s->Closed && !PumpsOn)
      return false;
    if (s->Kind == TLinkState::Valve && s->Closed)
      return false;
  }
  return true;
}

bool TLocalBreak::CanPassBetween(VGLayer *LA, qint64 A, VGLayer *LB, qint64 B, bool PumpsOn) {
  return PassRule(StateOf(LA, A), StateOf(LB, B), PumpsOn);
}

// ---------------------------------------------------------------------------
// The link graph and the sources

std::unique_ptr<TOXU_Graph> TLocalBreak::BuildLinkGraph(bool IgnoreStates, bool WithPumps, bool PumpsOn) {
  auto g = std::make_unique<TOXU_Graph>();
  // Every link's state, read once; links are numbered densely in the order
  // first met, so that pairs and neighbour lists need no further lookups.
  std::vector<TKey> keys;
  // Indexed by the same number as keys; the two vectors have to grow together.
  std::vector<TLinkState> states;
  std::unordered_map<TKey, int, TKeyHash> number;
  std::unordered_map<const VGLayer *, TStateColumns> columns;
  TGraphLayers linkLayers;
  // Gives the link's number, reading its state at the first meeting. It may enlarge keys and
  // states, so no reference into either may be held across a call.
  const auto indexOf = [&](VGLayer *L, qint64 ID) {
    const TKey k{linkLayers(L), ID};
    const auto [it, added] = number.try_emplace(k, int(keys.size()));
    if (added) {
      auto c = columns.find(L);
      if (c == columns.end())
        c = columns.emplace(L, ColumnsOf(L)).first;
      keys.push_back(k);
      states.push_back(StateOf(L, ID, c->second));
    }
    return it->second;
  };
  // The links tied to a node, in the node's own order, asked once per node.
  std::unordered_map<TKey, std::vector<int>, TKeyHash> tiedAt;
  TIntList tied;
  // The returned reference stays valid while further nodes are added, since unordered_map does not
  // move its elements on a rehash.
  const auto linksAt = [&](const TKey &N) -> const std::vector<int> & {
    auto [it, added] = tiedAt.try_emplace(N);
    if (added)
      if (auto *node = ObjectByHandleAs<VGLayer>(quint64(N.first))) {
        tied.Clear();
        node->GetSlaveList(N.second, &tied, nullptr);
        for (int i = 0; i < tied.Count(); ++i)
          if (auto *l = dynamic_cast<VGLayer *>(tied.GetObj(i)))
            it->second.push_back(indexOf(l, tied.GetKey(i)));
      }
    return it->second;
  };
  // A link becomes a node of the graph with its first relation.
  std::vector<int> nodeOf;
  // Links without a relation never get here, so they are absent from the graph and callers have to
  // test GetPos before using one.
  const auto node = [&](int Link) {
    if (nodeOf.size() <= size_t(Link))
      nodeOf.resize(size_t(Link) + 1, -1);
    int &n = nodeOf[size_t(Link)];
    if (n < 0)
      n = g->NodeOf(keys[size_t(Link)].first, keys[size_t(Link)].second);
    return n;
  };
  const auto relate = [&](int From, int To) {
    if (!IgnoreStates && !PassRule(states[size_t(From)], states[size_t(To)], PumpsOn))
      return;
    // From is numbered in a statement of its own, because the order in which function arguments
    // are evaluated is not fixed and the numbering would otherwise vary.
    const int f = node(From);
    g->AddRelAt(f, node(To), 1.0, 0, 0);
  };
  const qint64 pumps = GraphLayer(FMap.PumpLayer), valves = GraphLayer(FMap.ValvLayer);
  const TKey none{0, 0};
  // Each pair of pipes is related when the first of them is visited, at
  // every node they share: a later pipe skips the pipes visited before it,
  // and each neighbour is tried once per pipe, whichever end it shares.
  std::vector<char> visited;
  std::vector<int> tried;
  if (VGLayer *pipes = FMap.PipeLayer) {
    number.reserve(size_t(pipes->Sem()->Count()) * 2);
    tiedAt.reserve(size_t(pipes->Sem()->Count()) * 2);
    g->Reserve(pipes->Sem()->Count());
    for (int r = 0; r < pipes->Sem()->Count(); ++r) {
      const int p = indexOf(pipes, pipes->Sem()->GetKey(r));
      tried.clear();
      for (const bool atStart : {true, false}) {
        // A copy, not a reference: linksAt can add links and so move the states vector.
        const TKey node = atStart ? states[size_t(p)].Start : states[size_t(p)].End;
        if (node == none)
          continue;
        for (const int s : linksAt(node)) {
          // Valves are left to the loop further down. Pumps are related here in both directions
          // when WithPumps is set, and PassRule drops the direction against the pump.
          if (s == p || keys[size_t(s)].first == valves || (keys[size_t(s)].first == pumps && !WithPumps))
            continue;
          // visited goes by link number, not by table row, and may still be shorter than s. If
          // pipes 5 and 6 share a node and 5 comes first, both 5 to 6 and 6 to 5 are tried then,
          // and the visit of 6 skips 5.
          if ((size_t(s) < visited.size() && visited[size_t(s)]) ||
              std::find(tried.begin(), tried.end(), s) != tried.end())
            continue;
          tried.push_back(s);
          relate(p, s);
          relate(s, p);
        }
      }
      if (visited.size() <= size_t(p))
        visited.resize(size_t(p) + 1, 0);
      visited[size_t(p)] = 1;
    }
  }
  // Pumps and valves are few: whether a relation exists is asked of the graph.
  const auto relateOnce = [&](int From, int To) {
    const TKey &f = keys[size_t(From)], &t = keys[size_t(To)];
    // FindRel gives NaN where there is no relation. The check is needed because the pipe loop may
    // have related a pump already, and two pumps or valves in a row meet once from each side.
    if (std::isnan(g->FindRel(f.first, f.second, t.first, t.second)))
      relate(From, To);
  };
  // Pumps and valves: what enters at the start, what leaves at the end.
  for (VGLayer *l : {FMap.PumpLayer, FMap.ValvLayer}) {
    if (!l)
      continue;
    for (int r = 0; r < l->Sem()->Count(); ++r) {
      const int u = indexOf(l, l->Sem()->GetKey(r));
      for (const bool atStart : {true, false}) {
        const TKey node = atStart ? states[size_t(u)].Start : states[size_t(u)].End;
        if (node == none)
          continue;
        for (const int s : linksAt(node)) {
          if (s == u)
            continue;
          if (atStart)
            relateOnce(s, u);
          else
            relateOnce(u, s);
        }
      }
    }
  }
  return g;
}

// A link tied to two reservoirs is listed twice. Run copes with that: once the first entry is cut
// off, the second no longer reaches the failed pipe.
std::unique_ptr<TIntList> TLocalBreak::GetSourceLinks() const {
  auto sources = std::make_unique<TIntList>();
  VGLayer *resr = FMap.ResrLayer;
  if (!resr)
    return sources;
  TIntList tied;
  for (int r = 0; r < resr->Sem()->Count(); ++r) {
    tied.Clear();
    resr->GetSlaveList(resr->Sem()->GetKey(r), &tied, nullptr);
    for (int i = 0; i < tied.Count(); ++i)
      sources->Add(tied.GetKey(i), GraphLayer(dynamic_cast<VGLayer *>(tied.GetObj(i))));
  }
  return sources;
}

// ---------------------------------------------------------------------------
// Closing a boundary

int TLocalBreak::CloseBoundary(TRun &R, const TKey &X, const TKey &N) {
  // Tries X's valve at the shared node first, as that cuts the least, then a valve of N, then
  // stopping N as a pump. Other pairs, such as N being a valve link, give 0 and the walk goes on
  // past them.
  VGLayer *pipes = FMap.PipeLayer;
  const qint64 pipeH = GraphLayer(pipes);
  int result = 0;
  if (X.first == pipeH && N.first == pipeH) {
    TMemTable &t = *pipes->Sem();
    // Read from the table now, since an earlier closure of this run may have changed either pipe.
    const TLinkState xs = StateOf(pipes, X.second), ns = StateOf(pipes, N.second);
    const auto nodeOfN = [&](const TKey &K) { return K != TKey{0, 0} && (K == ns.Start || K == ns.End); };
    // A valve of X at the shared node: closed now, or shut already (then
    // only the relations go: nothing to write or report).
    const auto closeX = [&](int Col, const char *Where) {
      const QString v = t.Get(Col, X.second, -1);
      if (v == FCtx.Code_OpenPipeValve) {
        t.Put(Col, X.second, FCtx.Code_ClosedPipeValve, 0);
        R.Operations.AddObject(QString::fromUtf8(Where) + QString::number(X.second), pipes);
        result = 1;
      } else if (Is(v, FCtx.Code_ClosedPipeValve))
        result = 1;
    };
    if (nodeOfN(xs.Start))
      closeX(R.SValve, " перекрыть в начале=");
    else if (nodeOfN(xs.End))
      closeX(R.FValve, " перекрыть в конце=");
    // Either end of N will do here, because a pipe with one shut valve passes nothing and N leaves
    // the graph whole.
    if (result == 0) {
      if (t.Get(R.SValve, N.second, -1) == FCtx.Code_OpenPipeValve) {
        t.Put(R.SValve, N.second, FCtx.Code_ClosedPipeValve, 0);
        R.Operations.AddObject(QStringLiteral(" перекрыть в начале=") + QString::number(N.second), pipes);
        result = 2;
      } else if (t.Get(R.FValve, N.second, -1) == FCtx.Code_OpenPipeValve) {
        t.Put(R.FValve, N.second, FCtx.Code_ClosedPipeValve, 0);
        R.Operations.AddObject(QStringLiteral(" перекрыть в конце=") + QString::number(N.second), pipes);
        result = 2;
      }
    }
  } else if (FMap.PumpLayer && N.first == GraphLayer(FMap.PumpLayer)) {
    // The pump's own cells are not written; stopping it is only listed as an operation for the
    // user.
    R.Operations.AddObject(QStringLiteral(" выключить насос=") + QString::number(N.second), FMap.PumpLayer);
    result = 2;
  }
  if (result == 1) {
    // Both directions go, as pipes may be related each way. X keeps its relations with other
    // links.
    R.Graph->Remove(X.first, X.second, N.first, N.second);
    R.Graph->Remove(N.first, N.second, X.first, X.second);
  } else if (result == 2)
    R.Graph->RemoveAll(N.first, N.second);
  return result;
}

// ---------------------------------------------------------------------------
// The command

QString TLocalBreak::MissingParts() const {
  // Worded for the user: what to mark or restore, not where it is stored.
  QStringList missing;
  // The two parts of the layer name are joined by character 8, which has to match exactly for the
  // lookup to succeed.
  VGLayer *wr = FMap.Render.GetLayer(QStringLiteral("Settings") + QChar(0x08) + QStringLiteral("WrValve"));
  if (!wr)
    missing << QStringLiteral("нет справочника состояний задвижек");
  else if (FCtx.Code_ClosedPipeValve.isEmpty())
    missing << QStringLiteral("в справочнике «") + wr->Caption + QStringLiteral("» нет состояния «Close» (закрыта)");
  // Relies on the caller having checked that the pipe layer exists.
  TMemTable &pipes = *FMap.PipeLayer->Sem();
  if (pipes.ColID(QStringLiteral("SValve")) <= 0 || pipes.ColID(QStringLiteral("FValve")) <= 0) {
    pipes.LastErr.clear();
    missing << QStringLiteral("у слоя «") + FMap.PipeLayer->Caption +
                   QStringLiteral("» нет полей задвижек в начале и в конце трубы");
  }
  return missing.isEmpty() ? QString() : QStringLiteral("В модели нет задвижек: ") + missing.join(QStringLiteral("; "));
}

bool TLocalBreak::HasOpenValve(const TRun &R) const {
  TMemTable &t = *FMap.PipeLayer->Sem();
  QString held;
  for (int r = 0; r < t.Count(); ++r) {
    const qint64 id = t.GetKey(r);
    if (t.CellView(R.SValve, r, id, held) == FCtx.Code_OpenPipeValve ||
        t.CellView(R.FValve, r, id, held) == FCtx.Code_OpenPipeValve)
      return true;
  }
  return false;
}

// Only shows the message; Run has to return after it, since the walk cannot go on.
void TLocalBreak::CantIsolate(const TRun &R) const {
  QString text = kCantIsolate;
  if (!HasOpenValve(R))
    text += QStringLiteral(".\r\nВ модели нет задвижек: ни у одной трубы не отмечена открытая задвижка в начале "
                           "или в конце (поля «Задвижка в начале» и «Задвижка в конце»).");
  Prompt().Message(TPromptKind::Error, text);
}

void TLocalBreak::LocalBreakActionExecute() {
  VGLayer *pipes = FMap.PipeLayer;
  if (!pipes || FMap.Render.CurrentLayer != pipes || pipes->Sem()->IndexOf(pipes->CurrentID) < 0) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Для локализации аварии требуется указать трубу"));
    return;
  }
  // Comes after the check above, because MissingParts uses the pipe layer without testing it.
  const QString missing = MissingParts();
  if (!missing.isEmpty()) {
    Prompt().Message(TPromptKind::Error, missing);
    return;
  }
  // Every way out hides the progress and closes the step; a run that closed
  // nothing leaves no step behind.
  TOpenTransaction step;
  step.Open(QStringLiteral("Локализация аварии"));
  // Declared after step, so it is destroyed first and still finds the step alive. As a destructor
  // it also runs when Run throws.
  struct TEnd {
    TOpenTransaction &Step;
    ~TEnd() {
      Progress().Hide();
      Step.CloseOrDrop();
    }
  } end{step};
  Progress().Show(QStringLiteral("ожидайте"), QStringLiteral("Анализ сети"));
  TRun r;
  // Both columns are present here, as MissingParts has refused a model without them; CloseBoundary
  // and HasOpenValve use them unchecked.
  r.SValve = pipes->Sem()->ColID(QStringLiteral("SValve"));
  r.FValve = pipes->Sem()->ColID(QStringLiteral("FValve"));
  Run(r, pipes->CurrentID);
}

void TLocalBreak::Run(TRun &R, qint64 Failed) {
  // Closed pumps are taken as running (PumpsOn), so a way through a stopped pump is treated as a
  // feed as well.
  R.Graph = BuildLinkGraph(false, true, true);
  TOXU_Graph &g = *R.Graph;
  const TKey failed{GraphLayer(FMap.PipeLayer), Failed};
  // NaN both for a link not reached and for one that is no longer in the graph.
  const auto dist = [&g](const TKey &K) {
    const int p = g.GetPos(K.first, K.second);
    return p < 0 || size_t(p) >= g.Res.size() ? NaN : g.Res[size_t(p)];
  };
  // A source with no passage to any neighbour is no node: it feeds nothing.
  const auto reaches = [&](const TKey &Source) {
    if (g.GetPos(Source.first, Source.second) < 0 || g.GetPos(failed.first, failed.second) < 0)
      return false;
    g.Fill(Source.first, Source.second, true);
    return !std::isnan(dist(failed));
  };
  R.Sources = GetSourceLinks();
  TIntList &sources = *R.Sources;
  // What is fed before and after the closures counts every source, also
  // one that does not reach the failed pipe: a link it still feeds keeps
  // its water.
  std::vector<TKey> feeding;
  for (int i = 0; i < sources.Count(); ++i)
    feeding.push_back({sources.GetTag(i), sources.GetKey(i)});
  const auto fillAll = [&] {
    // Sized anew each time, as closures may have taken nodes out. The fills that follow pass false
    // so that they add to one another.
    g.Res.assign(size_t(g.Count()), NaN);
    for (const TKey &s : feeding)
      if (g.GetPos(s.first, s.second) >= 0)
        g.Fill(s.first, s.second, false);
  };
  fillAll();
  // A copy, because the reaches calls below overwrite g.Res.
  const std::vector<double> before = g.Res;
  // Backwards, so that a deletion does not shift entries still to be checked.
  for (int i = sources.Count() - 1; i >= 0; --i)
    if (!reaches({sources.GetTag(i), sources.GetKey(i)}))
      sources.Del(i);
  // Nothing feeds the failed pipe already, so the run ends without closures or report tabs.
  if (sources.Count() == 0)
    return;
  for (int i = 0; i < sources.Count(); ++i)
    R.SourceSet.insert({sources.GetTag(i), sources.GetKey(i)});

  // Positions are turned into layer and id before the first closure, while they still match the
  // indexes of before.
  std::vector<TKey> reachedBefore;
  for (int p = 0; p < g.Count(); ++p)
    if (!std::isnan(before[size_t(p)])) {
      quint64 layer = 0;
      qint64 id = 0;
      g.Decode(p, layer, id);
      reachedBefore.push_back({qint64(layer), id});
    }

  TIntList around;
  // Closures add up from source to source; one already cut off by earlier closures skips the loop.
  for (int s = 0; s < sources.Count(); ++s) {
    const TKey source{sources.GetTag(s), sources.GetKey(s)};
    // Each check refills the distances over the reduced graph, so a way round the valves closed so
    // far is found in the next pass.
    while (reaches(source)) {
      std::vector<TKey> frontier{failed}, next;
      bool closed = false;
      while (!frontier.empty()) {
        next.clear();
        // Two links of the frontier may share a neighbour. It is queued once, yet CloseBoundary is
        // asked for each pair, since the valve depends on x.
        std::unordered_set<TKey, TKeyHash> queued;
        for (const TKey &x : frontier) {
          if (g.GetPos(x.first, x.second) < 0)
            continue; // taken out by a closure of this pass
          g.FindAll(x.first, x.second, around);
          for (int i = 0; i < around.Count(); ++i) {
            const TKey n{around.GetTag(i), around.GetKey(i)};
            // Tested before the distance, and for every source in SourceSet, not just the one this
            // pass started from.
            if (R.SourceSet.contains(n)) {
              CantIsolate(R);
              return;
            }
            // Keeps the walk heading for the source: from a link at distance 5, a neighbour at 4
            // is taken and one at 6 is not. Written as a negation so that a NaN distance is
            // skipped too.
            if (!(dist(n) < dist(x)))
              continue;
            if (CloseBoundary(R, x, n) != 0)
              closed = true;
            else if (queued.insert(n).second)
              next.push_back(n);
          }
        }
        frontier.swap(next);
      }
      // A pass that closed nothing would be repeated for ever.
      if (!closed) {
        CantIsolate(R);
        return;
      }
    }
  }

  // Reach after: whatever the sources no longer feed is cut off.
  fillAll();
  for (const TKey &k : reachedBefore) {
    // Links taken out by closures count as cut off too, as dist gives NaN for them.
    if (!std::isnan(dist(k)))
      continue;
    auto *l = ObjectByHandleAs<VGLayer>(quint64(k.first));
    if (!l || l->Sem()->IndexOf(k.second) < 0)
      continue;
    l->Sem()->SetMask(k.second, TTag::kMaskSelected);
    l->NeedToRepaint = true;
    R.CutOff.AddObject(QStringLiteral("Труба осталась без воды=") + QString::number(k.second), l);
  }
  // Reached only when every source has been cut off; a run that ends early shows neither tab.
  FTabs.ShowLogTab(R.Operations, QStringLiteral("Требуемые оперции"));
  FTabs.ShowLogTab(R.CutOff, QStringLiteral("Отключенные трубы"));
}
