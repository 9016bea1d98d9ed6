#pragma once
// TLocalBreak: "Локализация от аварийной трубы". For the pipe chosen on the
// map it finds the shut-off valves to close and the pumps to stop so that no
// source (a link tied to a reservoir) feeds the failed pipe any more, closes
// those valves in the model as one undo step "Локализация аварии", and lists
// the operations ("Требуемые оперции") and the links left without water
// ("Отключенные трубы", also selected on the map).
//
// The analysis works on a link graph: a node is a link (its layer handle and
// id), a relation A -> B says that water passes from link A into link B at a
// node they share. Pipes pass both ways unless closed (a shut end valve or the
// closed state) or check valves; pumps and valves pass from start to end
// only. The state codes are the model's lookup ids (TMainContext's Code_*):
// an empty closed or check-valve code matches nothing.
//
// Each pass fills the graph from one source and walks from the failed pipe
// towards it, closing the first boundary it meets on every way; passes repeat
// until the source no longer reaches the failed pipe. Distances are looked up
// by (layer, id), since taking a link out renumbers the graph's nodes.
// User-interface thread only.

#include "tools/GraphUtils.h"

#include <QString>

#include <memory>
#include <unordered_map>

class TIntList;
class TMapContext;
class TOXU_Graph;
class TReportTabs;
class TStringList;
class VGLayer;
struct TMainContext;

class TLocalBreak {
public:
  // All three are the window's and outlive this object.
  TLocalBreak(TMapContext &Map, const TMainContext &Ctx, const TReportTabs &Tabs);
  ~TLocalBreak();

  // The command on the current object of the map model.
  void LocalBreakActionExecute();

  // Whether water passes from link (LA, A) into link (LB, B) at a node they
  // share, by the cells as they stand now.
  bool CanPassBetween(VGLayer *LA, qint64 A, VGLayer *LB, qint64 B, bool PumpsOn);
  // The link graph of the model (pipes, pumps unless WithPumps is false as
  // neighbours of pipes, valves); IgnoreStates relates every pair of links at
  // a node. The caller owns it.
  std::unique_ptr<TOXU_Graph> BuildLinkGraph(bool IgnoreStates, bool WithPumps, bool PumpsOn);
  // The links tied to the reservoirs, reservoir by reservoir in table order:
  // key the link id, tag the link layer's handle. The caller owns it.
  std::unique_ptr<TIntList> GetSourceLinks() const;

private:
  struct TLinkState;
  struct TRun;
  using TKey = std::pair<qint64, qint64>; // layer handle, id
  struct TKeyHash {
    size_t operator()(const TKey &K) const noexcept { return std::hash<qint64>()(K.first) * 31 + std::hash<qint64>()(K.second); }
  };

  // Closes the boundary between link X on the failed pipe's side and its
  // neighbour N nearer to the source: 0 nothing closed, 1 a valve of X (its
  // relations with N cut), 2 N taken out (a valve of N closed or N a pump to
  // stop).
  int CloseBoundary(TRun &R, const TKey &X, const TKey &N);
  // The state columns of a link layer (0 for a missing one).
  struct TStateColumns {
    int Status = 0, SValve = 0, FValve = 0;
  };
  static TStateColumns ColumnsOf(VGLayer *L);
  TLinkState StateOf(VGLayer *L, qint64 ID) const;
  TLinkState StateOf(VGLayer *L, qint64 ID, const TStateColumns &Cols) const;
  bool PassRule(const TLinkState &A, const TLinkState &B, bool PumpsOn) const;
  // What the model lacks for the command, as a text for the user; empty when
  // it has all.
  QString MissingParts() const;
  // Whether some pipe end has an open valve that a run could close.
  bool HasOpenValve(const TRun &R) const;
  // "Невозможно изолировать аварийную трубу от источника", with the reason
  // when the model has no open valve at all.
  void CantIsolate(const TRun &R) const;
  void Run(TRun &R, qint64 Failed);

  TMapContext &FMap;
  const TMainContext &FCtx;
  const TReportTabs &FTabs;
  mutable TGraphLayers FNodeLayers;
};
