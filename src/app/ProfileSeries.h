#pragma once
// The longitudinal profile of a sewage path as plain data: the four lines of
// nodes and links against the distance along the path, and the shafts and the
// water drawn behind them, in (distance, elevation) metres.

#include <QPointF>
#include <QString>

#include <array>
#include <vector>

class TAlphaRender;
class TIntList;

// Attribute texts of one node of the path, as the model gives them now.
struct TProfileNode {
  const void *Layer = nullptr;  // identity only: which link ends it is tied to
  qint64 ID = 0;
  QString Elevation, MaxDepth, ResDepth, Name;
};

struct TProfileLink {
  const void *FirstLayer = nullptr;  // the node tied to the link's first vertex
  qint64 FirstID = 0;
  QString Length, InOffset, OutOffset, Size;
};

struct TProfilePath {
  std::vector<TProfileNode> Nodes;  // node i and i + 1 are joined by link i
  std::vector<TProfileLink> Links;
};

struct TProfileSeries {
  std::vector<QPointF> LinkInvert, LinkCrown, NodeInvert, GroundLine;
  std::vector<QString> Names;  // labels of NodeInvert's points
};

struct TProfileBox {
  double X = 0, Bottom = 0, Top = 0;
};

struct TProfileShapes {
  std::vector<TProfileBox> Shafts;     // white, every node
  std::vector<TProfileBox> NodeWater;  // nodes with a calculated depth
  std::vector<std::array<QPointF, 4>> LinkWater;
};

// The text read as a number (a comma counts as the decimal point), D when
// empty or unreadable.
double ProfileNum(const QString &Text, double D);
// Ground, inverts and crowns: what "Refresh" recomputes.
TProfileSeries ProfileRebuild(const TProfilePath &Path);
// Shafts and water from the depths the model holds now.
TProfileShapes ProfileShapes(const TProfilePath &Path);
// The texts of the path's objects: item key the id, item object the VGLayer.
// A path with fewer links than node gaps keeps the last link; none: defaults.
TProfilePath ReadProfilePath(const TIntList &NodeList, const TIntList &LinkList);

// The path of a sewage model's profile: the two selected points among the
// junctions, storage tanks and outfalls (the first found in that order of
// layers is the start), joined by the shortest way over every pipe, valve and
// pump of the model in either direction, weighted by the length of its
// line. Nodes and Links receive the chain from the second point back to the
// first (item object the layer). Answers the Russian message of a failure, else "".
QString ChooseProfilePath(TAlphaRender &Render, TIntList &NodeList, TIntList &LinkList);
