#pragma once
// Reducing the pipe network of a model to what matters for a calculation or
// for a picture of its structure:
//  - EraseNodes joins the two pipes at a junction that merely connects them
//    into one pipe through the junction's place;
//  - SimplifyNetwork does so at every junction that carries no load and lies
//    between two pipes of the same diameter and state;
//  - BuildNetworkSkeleton finds the pipes left when dead ends are pruned
//    again and again, the junctions at pumps, valves, tanks and reservoirs
//    never pruned.
// Edits go through the layers' recorded operations: the caller holds the
// undo step. User-interface thread only.

#include <QtGlobal>

#include <memory>

class TAlphaRender;
class TIntList;
class VGLayer;

// Joins the two pipes of PipeLayer tied to junction NodeID of NodeLayer: the
// junction and both pipes go, a new pipe runs from the far end of the first
// to the far end of the second with the first pipe's values, the summed
// Length (2 decimals; a text that is no number counts 0) and the far ends'
// ties, and is selected. Answers whether it joined; nothing changes when the
// junction does not qualify: other than two single-part pipes tied to it, a
// table referring to any of the three, both pipes running between the
// same two ends, or a pipe running from the junction back to itself.
bool EraseNodes(VGLayer *PipeLayer, VGLayer *NodeLayer, qint64 NodeID);

// Joins the pipes at every junction of Model:Junction that no table refers
// to, has no InitQual, a load of exactly 0 (Demand lines, HeatReq, HotWater)
// and two links whose Diameter and Status texts agree. All candidates are
// found before the first join (a Demand line that is no number fails then,
// with nothing changed). Shows "Удалено узлов: " and the number of joins
// made, and answers it; -1 without the layers or columns (nothing shown).
// Cancel during the search changes nothing; during the joins, the joins
// made stay.
int SimplifyNetwork(TAlphaRender &Render);

// The pipes of Model:Pipe (items: pipe id, the pipe layer as object, in row
// order) that stay when dead-end junctions are pruned pass after pass;
// junctions at the ends of pumps and valves and at the links of tanks and
// reservoirs are never pruned. Changes nothing. Empty (never null) without
// Model:Junction or Model:Pipe, or after Cancel during the pruning.
std::unique_ptr<TIntList> BuildNetworkSkeleton(TAlphaRender &Render);
