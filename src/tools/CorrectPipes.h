#pragma once
// Correction of a layer of lines drawn or imported without topology, so that
// it can become a network: every object gets one part, duplicates and lines
// shorter than a tolerance go, line ends that almost meet are made to meet,
// and an end that almost touches the middle of another line splits that line
// there. CorrectPipes runs the steps in that order and repeats the joining
// steps until no end is left that they would move. Passes that stop reducing
// the objects left with such ends (a split piece removed and split again)
// end the repeat: those objects become the selection and the user is told.
//
// Tolerances are in map units: NearDist for approximate coincidence, ExactDist
// for exact coincidence. Each step walks the objects present when it starts,
// once each, in row order: objects it appends are not visited, objects it
// deleted are skipped. Geometries are edited through the layer's recorded
// operations (the caller holds the undo transaction); every object a step
// creates or changes is selected (mask bit 0x20, recorded), so the user sees
// what was touched. Neighbours are found through the layer's extent index,
// one small window per visited end. Each step shows its progress and stops at
// Cancel, answering what it did so far. User-interface thread only.

#include "geo/Geometry.h"

#include <QtGlobal>

class VGLayer;

// True when every step ran to the end and left no end to move; false for a
// null layer, after Cancel, or when the joining stopped with objects left
// unsettled (selected, with a warning). What was done stays.
bool CorrectPipes(VGLayer *Layer, double NearDist, double ExactDist);

// Objects of several parts become one object per part: part 0 stays with the
// object, every further part becomes a new object with a copy of its values.
// Answers the number of objects split.
int SplitMultipartObjects(VGLayer &Layer);
// Deletes every object lying within ExactDist of another (the larger of the
// largest vertex-to-line distances both ways), keeping the one visited first.
// Answers the number of duplicates found (a deletion a foreign key refuses is
// counted; the object stays).
int RemoveRepeats(VGLayer &Layer, double ExactDist);
// Deletes every object shorter than NearDist (a polygon: its perimeter).
int RemoveShortObjects(VGLayer &Layer, double NearDist);
// Moves line ends lying closer than NearDist (and not on it already) to an
// end of the object being visited onto that end. Answers the ends moved.
int FixLinks(VGLayer &Layer, double NearDist);
// An end closer than NearDist to the middle of another line (and farther
// than NearDist from its ends) splits that line at the nearest point and
// moves onto it. Answers the ends moved.
int FixConnections(VGLayer &Layer, double NearDist);
// Splits line ID at P, which lies on its segment from vertex A to A + 1: the
// first piece (vertices 0..A, then P) becomes a new object with a copy of the
// values and the tie of the first end; the second (P, then A + 1..) stays with
// ID. Both are selected. Answers the new object's id.
qint64 SplitAtPoint(VGLayer &Layer, qint64 ID, const TFPoint &P, int A);
