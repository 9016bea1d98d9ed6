#pragma once
// The map's edits of the network's topology: splitting a pipe by a node,
// dividing a link at a place by a new junction, connecting two crossing
// pipes, and selecting the pipes reachable from one pipe.
//
// Dividing and connecting are one undo step each ("Деление трубы", "Соединить
// трубы"); the split opens none of its own (its callers bracket it); the
// selection by topology is not undoable.

#include "geo/Geometry.h"

#include <QString>

class TMapContext;
class VGLayer;

class TMapNetworkEdits {
public:
  explicit TMapNetworkEdits(TMapContext &Context) : C(Context) {}

  // Splits pipe ID of the pipe layer at the segment point nearest P, when one
  // lies within MaxDist: the new pipe is the piece from the start to the
  // node, the old pipe keeps its id from the node to its end. NodeLayer null
  // makes a new junction there (defaults filled, elevation interpolated by
  // length between the end nodes; a non-numeric elevation counts as missing);
  // otherwise (NodeLayer, NodeID) is the node. Each piece's "Length" (and
  // "RLength" where the table has it) becomes its own length with 2 decimals.
  // True with P moved onto the pipe and ID naming the node; false with nothing
  // changed.
  bool InsertNodeIntoPipe(TFPoint &P, qint64 &ID, VGLayer *NodeLayer, qint64 NodeID);
  // Divides the current link (pipe, pump or valve) at At by a new junction:
  // the old link from its start to the junction, a new one (defaults, then the
  // old link's values in empty cells) from the junction to the end; lengths
  // and the junction's elevation as above. One undo step "Деление трубы".
  // Answers the new link's id, -1 when nothing was divided.
  qint64 DividePipe(const TFPoint &At);
  // Connects the two pipes crossing at At by a common node. A refusal is shown
  // in an error box (Prompt) and answered ("Требуется пересечение двух труб", "Не найдено место
  // пересечения объектов", "Выбранное место содержит более одного узла"),
  // empty on success. One undo step "Соединить трубы".
  QString ConnectPipes(const TFPoint &At);
  // Selects (mask bit $20) every link of the current link's layer reachable
  // from it through shared nodes, with their end nodes. Closed links (the
  // model's own code, TLinkStates) and links of other layers do not connect.
  // Answers the number of links selected (0: an isolated link selects
  // nothing, not even itself).
  int SelectTopology();

private:
  TMapContext &C;
};
