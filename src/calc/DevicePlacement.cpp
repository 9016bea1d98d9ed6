/*
 * Chooses device nodes on a graph by two methods and marks their objects as selected. The
 * exhaustive one runs a round per device: workers with their own graph copies share out the
 * candidates through an atomic counter, the calling thread merges their best finds, then folds the
 * winner's distances into the array the next round starts from. The fast one looks for two far
 * ends and then repeatedly takes the farthest node. In both, NaN in Res marks a node that was not
 * reached.
 */
#include "calc/DevicePlacement.h"

#include "core/Numbers.h"
#include "core/NetworkGraph.h"
#include "core/Progress.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {
constexpr quint8 kSelected = 0x20;
const QChar kTab = QLatin1Char('\t');

// Selects the node's object; answers its id and reference.
QString Select(const TOXU_Graph &G, int Pos, qint64 &ID) {
  VGLayer *layer = G.DecodeAs<VGLayer>(Pos, ID);
  if (layer && layer->Sem()->IndexOf(ID) >= 0) {
    layer->Sem()->SetMask(ID, kSelected);
    layer->NeedToRepaint = true;
  }
  return TAlphaRender::EncodeObj(layer, ID);
}

// The node with the greatest reached result; a later node wins a tie.
int Farthest(const TOXU_Graph &G, double &Dist) {
  int far = -1;
  Dist = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < G.Count(); ++i)
    if (!std::isnan(G.Res[std::size_t(i)]) && (far < 0 || G.Res[std::size_t(i)] >= Dist)) {
      far = i;
      Dist = G.Res[std::size_t(i)];
    }
  return far;
}

// One worker of a choice: takes candidates from the shared counter until
// they are used up or the choice is cancelled, keeping its best.
class TCalcThread : public QThread {
public:
  TCalcThread(const TOXU_Graph &Graph, std::atomic<int> &TestPos, const std::atomic<bool> &Cancel,
              const std::vector<double> &PrevRes, const std::vector<int> &Chosen)
      : FTestPos(TestPos), FCancel(Cancel), FPrevRes(PrevRes), FResIDList(Chosen) {
    Graph.AssignTo(FGraph);
    // One more than the largest possible count, so the first candidate passes the test.
    FNanMin = FGraph.Count() + 1;
  }
  int FMinPos = -1;
  int FNanMin;
  double FMinMax = std::numeric_limits<double>::quiet_NaN();

protected:
  void run() override {
    const int n = FGraph.Count();
    std::vector<bool> chosen(std::size_t(n), false);
    for (int p : FResIDList)
      chosen[std::size_t(p)] = true;
    for (;;) {
      // The atomic step hands each candidate to exactly one worker.
      const int key = FTestPos.fetch_add(1);
      if (key >= n || FCancel)
        break;
      if (chosen[std::size_t(key)])
        continue;
      FGraph.Fill(key, true);
      FGraph.MinArray(FPrevRes);
      int nan = 0;
      const double r = FGraph.MaxRes(nan);
      // Fewer unreached nodes win before a smaller distance: 2 unreached at 9.0 replaces 3
      // unreached at 1.0.
      if (nan <= FNanMin && (FMinPos < 0 || std::isnan(FMinMax) || r < FMinMax || nan < FNanMin)) {
        FMinPos = key;
        FMinMax = r;
        FNanMin = nan;
      }
    }
  }

private:
  TOXU_Graph FGraph;
  std::atomic<int> &FTestPos;
  const std::atomic<bool> &FCancel;
  // Shared by the workers without a lock, so it must not change while they run.
  const std::vector<double> &FPrevRes;
  std::vector<int> FResIDList;
};
} // namespace

QStringList CalcPressDevPositions(TOXU_Graph &Graph, int Count) {
  QStringList lines{QStringLiteral("ID\tValue\tNAN\t$RefObj")};
  const int n = Graph.Count();
  const int workers = qMax(1, QThread::idealThreadCount());
  std::vector<double> best(std::size_t(n), std::numeric_limits<double>::quiet_NaN());
  std::vector<int> chosen;
  std::atomic<int> testPos{0};
  std::atomic<bool> cancel{false};
  for (int j = 0; j < Count; ++j) {
    testPos = 0;
    std::vector<std::unique_ptr<TCalcThread>> threads;
    for (int i = 0; i < workers; ++i) {
      threads.push_back(std::make_unique<TCalcThread>(Graph, testPos, cancel, best, chosen));
      threads.back()->start();
    }
    for (;;) {
      bool all = true;
      // wait stands before "&& all" so that each thread is waited for even after one has timed
      // out. With 8 workers that is 125 ms apiece, about a second between progress updates.
      for (auto &t : threads)
        all = t->wait(std::max(1, 1000 / workers)) && all;
      const int pct = n > 0 ? int(qint64(testPos.load()) * 100 / n) : 100;
      if (Progress().Show(QString::number(pct) + QLatin1Char('%'), QStringLiteral("Расчет ") + QString::number(j)) ||
          Progress().IsCanceled())
        cancel = true;
      if (cancel) {
        // The workers use local variables of this function and must have ended before it returns.
        for (auto &t : threads)
          t->wait();
        return lines;
      }
      if (all)
        break;
    }
    int pick = -1, pickNan = n + 1;
    double pickVal = 0;
    // Merges the workers' finds by the same order of preference that run uses.
    for (const auto &t : threads)
      if (t->FMinPos >= 0 && t->FNanMin <= pickNan && (pick < 0 || pickVal > t->FMinMax || t->FNanMin < pickNan)) {
        pick = t->FMinPos;
        pickVal = t->FMinMax;
        pickNan = t->FNanMin;
      }
    threads.clear();
    if (pick < 0)
      break;
    qint64 id = 0;
    const QString ref = Select(Graph, pick, id);
    lines << QString::number(id) + kTab + FloatToFixed(pickVal, 2) + kTab + QString::number(pickNan) + kTab + ref;
    // The workers' copies are gone, so the winner is filled again here; best then holds the
    // distances to the nearest chosen device.
    Graph.Fill(pick, true);
    Graph.MinArray(best);
    best = Graph.Res;
    chosen.push_back(pick);
  }
  return lines;
}

QStringList TCalcPressFast::Process(int DevCount) {
  QStringList lines{QStringLiteral("ID\tValue\t$RefObj")};
  if (FGraph.Count() == 0)
    return lines;
  int start = 0, far = 0;
  double previous = -1, d = 0;
  // Jumps from end to end until the distance stops growing. On a line A-B-C with lengths 3 and 4,
  // starting at B, it finds 4, then 7, then 7 again and stops with A and C.
  for (;;) {
    FGraph.Fill(start, true);
    far = Farthest(FGraph, d);
    // An infinite distance (a line to a node that lies nowhere) comes back
    // equal, but the difference of two infinities is no number.
    if (far < 0 || d == previous || std::fabs(previous - d) < 1e-6)
      break;
    previous = d;
    start = far;
  }
  if (far < 0)
    far = start;
  qint64 id = 0;
  Select(FGraph, far, id);
  Select(FGraph, start, id);
  // The loop above filled the graph from start last, so only far is still to be added.
  int last = far;
  // Counts from 2 for the two ends, so a DevCount of 5 lists at most three nodes; the ends are
  // selected even when fewer are asked for.
  for (int placed = 2; placed < DevCount; ++placed) {
    FGraph.Fill(last, false);
    last = Farthest(FGraph, d);
    if (last < 0)
      break;
    const QString ref = Select(FGraph, last, id);
    lines << QString::number(id) + kTab + FloatToFixed(d, 2) + kTab + ref;
  }
  return lines;
}

QStringList CalcPressDevFast(TOXU_Graph &Graph, int Count) { return TCalcPressFast(Graph).Process(Count); }
