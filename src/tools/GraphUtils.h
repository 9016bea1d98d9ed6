#pragma once
// The network graph of a water model's links, and the choice of the pipes at
// which flow meters divide it best.
//
// Nodes are the point objects the link ends are tied to, named by their
// layer's registry handle (TObject::Handle) and id, as TOXU_Graph keeps them;
// an end tied to nothing is the node (0, 0), so every untied end meets in it.
// A relation is one link, carrying (link layer handle, link id); relations
// follow the layers Model:Pipe, Model:Valve, Model:Pump and their rows in
// table order, duplicates kept (two parallel pipes give two relations).
//
// Link states are read through the model's own codes (TLinkStates): a link
// whose Status is the closed state is left out, a pipe whose Status is the
// check-valve state is carried from its start to its end only, and a pipe
// whose SValve or FValve is the shut state is left out. User-interface thread
// only.

#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

class TAlphaRender;
class TOXU_Graph;
class TStringList;
class VGLayer;

// The handle by which a graph names a layer (0 for none: an untied end).
qint64 GraphLayer(const VGLayer *L);

// The same for builders that ask for every link end: the last layer's handle
// is kept, since asking the object registry takes its lock.
class TGraphLayers {
public:
  qint64 operator()(const VGLayer *L) {
    if (L != FLast) {
      FLast = L;
      FHandle = GraphLayer(L);
    }
    return FHandle;
  }

private:
  const VGLayer *FLast = nullptr;
  qint64 FHandle = 0;
};

// The links tied to a point object, in tie order (a link tied by both ends
// once per end), appended to Out as (id, layer); nothing for a null layer.
void AppendLinks(VGLayer *Node, qint64 NodeID, std::vector<std::pair<qint64, VGLayer *>> &Out);

// The flag bits of BuildNetworkGraph.
namespace GraphFlags {
constexpr quint8 LineWeights = 1;  // weight = the link's line length (map units; a millionth for none), else 1
constexpr quint8 PipesBothWays = 2; // every pipe both ways, whatever its Status
constexpr quint8 PipesOnly = 4;     // valves and pumps left out
constexpr quint8 IgnoreStates = 8;  // no link skipped for its state, every link both ways
constexpr quint8 LinksBothWays = 16; // every link both ways; closed links still skipped
} // namespace GraphFlags

// A new graph of the model's links chosen by Flags; empty (never null) when
// the model has no Model:Pipe. A link layer without a Status column switches
// the state tests off for itself and every layer after it. The caller owns it.
std::unique_ptr<TOXU_Graph> BuildNetworkGraph(TAlphaRender &Render, quint8 Flags);

// Chooses up to Count pipes, one division after another, at which flow meters
// cut the network best: each line "Кольцо: " (the pipe closes the longest
// ring left) or "Остров: " (cutting it parts an island, only from the second
// division on), the length as a whole number, "=" and the pipe's id, with the
// pipe layer as the line's object. Chosen pipes are selected. Progress with
// Cancel per pipe; a cancel keeps the lines found so far. Null when the model
// has no Model:Pipe. The caller owns the list.
std::unique_ptr<TStringList> FindControlLinks(TAlphaRender &Render, int Count);
