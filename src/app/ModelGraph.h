#pragma once
// The network graph of a model: every object with geometry that joins two
// objects of master layers (pipes, pumps, valves, conduits) becomes a relation
// both ways between its end nodes, weighted by its Length cell (1 when the
// cell is empty or unreadable, 0 when negative, so that no fill runs round a
// loop for ever) and carrying the joining object.

class TAlphaRender;
class TOXU_Graph;

void FillModelGraph(TAlphaRender &Render, TOXU_Graph &Graph);
