#pragma once
// TOXU_Graph: a weighted directed graph over map objects.
//
// A node is a (layer, id) pair of 64-bit values; its index is its position in
// the node list, in the order relations first named it. The layer is the
// layer object's registry handle (TObject::Handle, core/Object.h), 0 for none:
// a graph never holds a layer's address, so a worker's copy that outlives a
// layer resolves it to nothing (DecodeAs) instead of to freed memory. The
// graph itself only compares layers and gives them back as they were. A relation carries a
// weight and a third object (ExtData, ExtID), usually the link joining the
// two nodes. Graphs meant to be walked both ways get each relation together
// with its reverse. Fills leave a result per node in Res (NaN: not reached).
//
// A graph belongs to one thread at a time; workers get their own copy
// (AssignTo).

#include "core/Object.h"
#include "core/IdList.h"

#include <QtGlobal>

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class TOXU_Graph {
public:
#pragma pack(push, 1)
  struct TRelRec {
    qint32 Obj;     // index of the target node
    double Weight;  // cost of going along the relation
    qint64 ExtData; // the carried object's layer
    qint64 ExtID;   // the carried object's id
  };
#pragma pack(pop)

  TOXU_Graph();
  ~TOXU_Graph();
  TOXU_Graph(const TOXU_Graph &) = delete;
  TOXU_Graph &operator=(const TOXU_Graph &) = delete;

  // Adds the missing nodes and one relation; answers 0.
  int AddRel(qint64 StartLayer, qint64 StartID, qint64 FinalLayer, qint64 FinalID, double Cost, qint64 ExtData,
             qint64 ExtID);
  // For builders that keep node indices: the node's index, added at the end
  // when missing; one relation between two node indices.
  int NodeOf(qint64 Layer, qint64 ID);
  void AddRelAt(int Start, int Final, double Cost, qint64 ExtData, qint64 ExtID);
  // Room for Nodes nodes, so that a builder that knows their number does not
  // regrow the lists.
  void Reserve(int Nodes);
  // Node index, -1 when unknown.
  int GetPos(qint64 Layer, qint64 ID) const;
  int ObjListIndex(qint64 Layer, qint64 ID) const { return GetPos(Layer, ID); }
  // The node's layer handle and id; 0 and 0 outside 0 .. Count-1.
  void Decode(int Pos, quint64 &Layer, qint64 &ID) const;
  // The node's layer resolved through the object registry and narrowed to T
  // (VGLayer for a model's layers), with the node's id: null when Pos is
  // outside the nodes (ID 0), the layer is gone or is no T. Thread-safe.
  template <class T> T *DecodeAs(int Pos, qint64 &ID) const {
    quint64 layer = 0;
    Decode(Pos, layer, ID);
    return ObjectByHandleAs<T>(layer);
  }
  int Count() const { return ObjList.Count(); }

  // Operations naming an unknown node raise "Элемент не найден.".
  double GetRes(qint64 Layer, qint64 ID) const;
  double GetRes(int Pos) const;
  // Weight of the first relation start -> final; NaN when none.
  double FindRel(qint64 qStartLayer, qint64 qStartID, qint64 qFinalLayer, qint64 qFinalID) const;
  // Res receives (id, layer) of the node's successors in relation order, then
  // of its predecessors that are not already listed.
  void FindAll(qint64 Layer, qint64 ID, TIntList &Res) const;
  // Removes the first relation start -> final; false when a node is unknown.
  bool Remove(qint64 StartLayer, qint64 StartID, qint64 FinalLayer, qint64 FinalID);
  // Removes a node with all its relations; later nodes move down one index.
  void RemoveAll(qint64 Layer, qint64 ID);

  // Shortest distances from Start into Res (without Clear, earlier results
  // stay as labels of other sources); answers the number of improvements.
  // Weights summing below zero around a cycle make the fill endless.
  int Fill(int Start, bool Clear);
  int Fill(qint64 Layer, qint64 ID, bool Clear);
  // Descendant counts of a breadth-first tree from the node into Res.
  void FillCnt(qint64 qLayer, qint64 qID);
  // Two-sided fill: Start1 labels positive, Start2 negative; answers the node
  // count less the nodes labelled.
  int SyncFill(int Start1, int Start2, int &Positive, int &Negative, int &Cross);
  // Reachability zones into Zone (one element per node at least), numbered by
  // size: the largest zone 1. Answers the number of zones.
  int Zones_(std::span<int> Zone);
  // After a fill: the nodes from the node back to a start (null when the node
  // was not reached) and the carried objects along that way. The walk ends
  // where no in-neighbour has a strictly smaller result.
  std::unique_ptr<TIntList> RevTrace(qint64 Layer, qint64 ID) const;
  std::unique_ptr<TIntList> RevPath(qint64 qLayer, qint64 qID) const;
  // Level counts back from the farthest nodes ("Size mismatch" unless Result
  // has one element per result).
  void RevStep(std::span<int> Result) const;
  // Element-wise minimum of Res and B into Res; false (no change) for a B of
  // another length.
  bool MinArray(std::span<const double> B);
  // Root mean square of the reached results (NaN when none), with the count
  // of the unreached.
  double MaxRes(int &NanCnt) const;
  // Makes Dst an independent copy.
  void AssignTo(TOXU_Graph &Dst) const;

  std::vector<double> Res;

private:
  struct TPairHash {
    size_t operator()(const std::pair<qint64, qint64> &p) const noexcept {
      return std::hash<qint64>()(p.first) * 31 + std::hash<qint64>()(p.second);
    }
  };

  TIntList ObjList;                   // key id, payload layer
  std::vector<std::vector<TRelRec>> Rel; // per node, outgoing relations
  std::vector<std::vector<qint32>> Rev;  // per node, start nodes of incoming relations
  // (layer, id) -> index, so that lookups do not scan the node list.
  std::unordered_map<std::pair<qint64, qint64>, int, TPairHash> FIndex;

  int AddNode(qint64 Layer, qint64 ID);
  int NodeOrFail(qint64 Layer, qint64 ID) const;
  void AddPair(TIntList &List, int Pos) const;
  // The next node back from N: an in-neighbour on a shortest way to N (else
  // the first one with a strictly smaller result), with its place in N's
  // in-list; -1 when there is none.
  int StepBack(int N, int &InPos) const;
  bool Gives(int S, int N, double W) const;
};
