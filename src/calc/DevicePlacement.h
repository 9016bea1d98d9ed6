#pragma once
// Placement of pressure measuring devices on a network graph whose relation
// weights are pipe lengths: nodes are chosen one after the other so that
// every node lies as close as possible to a device. The chosen objects are
// selected (mask bit 0x20 in their layer's table, not recorded in the
// history) and listed as table text: TAB-separated lines, the first naming
// the columns, the hidden "$RefObj" holding each object's reference.
//
// The exhaustive method tries every node for each device, spread over one
// worker per processor, each on its own copy of the graph; the fast method
// takes farthest points. The graph is used from the calling thread only.

#include <QStringList>

class TOXU_Graph;

// Exhaustive: each choice takes the node leaving the fewest nodes unreached
// and, among those, the smallest root mean square distance to the nearest
// device. Shows progress and stops on Cancel with the lines so far.
QStringList CalcPressDevPositions(TOXU_Graph &Graph, int Count);
// Fast: the two ends of the longest shortest path found (selected, not
// listed), then each time the node farthest from the placed ones.
QStringList CalcPressDevFast(TOXU_Graph &Graph, int Count);

class TCalcPressFast {
public:
  explicit TCalcPressFast(TOXU_Graph &Graph) : FGraph(Graph) {}
  QStringList Process(int DevCount);

private:
  TOXU_Graph &FGraph;
};
