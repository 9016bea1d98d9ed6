#pragma once
// Values of one column of a source layer copied into a column of a target
// layer whose objects describe the same things without sharing an id, and
// values spread to the objects that lack them by inverse-distance weighting.
//
// Parameters come as name=value lines (a missing name reads empty):
// SrcLayer, DstLayer (full layer names), SrcField, DstField (column names; a
// "name=caption" line names its column), LimRad (search radius in map units,
// "." decimals), SrcKey, DstKey (key columns) and FixCharCnt (leading key
// characters that must agree; empty is 0).
//
// The routines write only the target column (BestTransferIn also selects the
// targets it wrote, recorded) and open no undo step: the caller holds one, so
// that one Undo takes a whole transfer back. User-interface thread only; the
// key scoring runs on worker threads over copies of the two key columns.

#include "core/StringList.h"
#include "geo/Geometry.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <span>
#include <vector>

class TAlphaRender;
class VGLayer;

// ---- transfer by place ----
// Every target object is offered its closest source object within LimRad
// (the least largest vertex distance); pairs are settled closest first, each
// source serving one target, a target that lost its source being offered the
// next closest source not yet used. Writes SrcField of the source (its
// decimal id when SrcField names no column; through the "Name" column of a
// referenced layer when DstField is a lookup column) into DstField and
// selects the target. Answers the number written; -1 when a layer is
// missing, DstField names no column, the target layer has no object, or
// Cancel came while the pairs were built (nothing written then). A LimRad
// that is no number raises the conversion error before anything is done.
int BestTransferIn(TAlphaRender &Render, const TStringList &Params);

// ---- transfer by an inexact key ----
// The score of two key texts: 510 × L div (length A + length B), L the
// length of their longest common subsequence (0 when the first FixCharCnt
// characters differ), so 255 for equal texts and 0 for two empty ones.
// Work is the caller's table, grown as needed.
quint8 KeyScore(const QString &A, const QString &B, int FixCharCnt, std::vector<qint32> &Work);
// The largest score matrix (source rows × target rows bytes) a transfer
// builds; a larger one is refused with an error box naming both row counts.
constexpr qint64 kMaxKeyMatrixBytes = qint64(2) << 30;
// Scores every target key against every source key on all processors, then
// writes, best score first and one source per target, SrcField of the source
// into DstField of the target (created from SrcField's definition when
// missing; through a lookup layer when DstField reads "layer_column").
// Answers the report table (first line the column definitions, then one
// line per transfer: number, source key, target key, percent, value), or
// null when a layer or SrcKey, DstKey or SrcField is missing, the matrix is
// too large, or the scoring was cancelled (nothing written then).
std::unique_ptr<TStringList> BestTransferByKey(TAlphaRender &Render, const TStringList &Params);

// ---- interpolation ----
// Σ w·value / Σ w with w = (dmin / d)², dmin the least distance to P; the
// value of the first point closer than 1e-10 when there is one; NaN for
// arrays of different or no length.
double InverseDistanceMean(std::span<const TFPoint> Points, std::span<const double> Values, const TFPoint &P);
// The weighted mean at P of the non-empty values of column Col of the
// objects whose boxes meet the square of half-side Radius around P, each
// sampled at its first vertex; NaN without one. A value that is no number
// raises the conversion error.
double InterpolateAtPoint(VGLayer &Layer, const TFPoint &P, int Col, double Radius);
// Fills the empty DstField cells of the target layer with the value
// interpolated from SrcField of the source layer at each target's centroid
// (8 decimals). Answers the number of empty cells visited (filled or not);
// -1 when a layer or column is missing or source and target are one column.
int InterpolateBetweenLayers(TAlphaRender &Render, const TStringList &Params);
// Fills missing junction heights (Elevation, 2 decimals) from the heights
// around, after asking the radius; what is written in a run serves no other
// junction in that run. Tells the outcome in message boxes.
void InterpolateHeights(VGLayer *Layer);
// Paints a picture of the view (Width × Height pixels) from the current
// layer's colour column and colour scale, searching Radius (asked) around
// every pixel, and adds it as the layer Result:BG; pixels without a value
// stay transparent. Does nothing unless the current layer is a vector layer
// with a colour column.
void InterpolatePicture(TAlphaRender &Render, int Width, int Height);
