#pragma once
// Map coordinates and the shapes of map objects.
//
// TFPoint, TFLine and TFExtent are plain values in the units of a layer's
// projection (metres, or degrees for geographic layers; X east, Y north).
// An extent with a NaN side is empty; union and intersection treat NaN sides
// as missing values.

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <QtGlobal>

#include <limits>
#include <vector>

class QIODevice;
class TIntList;
class TObject;

struct TFPoint {
  double X = 0;
  double Y = 0;

  static constexpr TFPoint Create(double AX, double AY) { return TFPoint{AX, AY}; }

  // Exact comparison: a NaN coordinate is never equal to anything.
  friend bool operator==(const TFPoint &A, const TFPoint &B) { return A.X == B.X && A.Y == B.Y; }
  friend bool operator!=(const TFPoint &A, const TFPoint &B) { return !(A == B); }
  // The difference of two points is their Euclidean distance ...
  friend double operator-(const TFPoint &A, const TFPoint &B);
  // ... and the difference vector is written with "and", as callers expect.
  friend TFPoint operator&(const TFPoint &A, const TFPoint &B) { return {A.X - B.X, A.Y - B.Y}; }
};

using TPFPoint = TFPoint *;

// The place of an object that has none (a network node read without
// coordinates): both coordinates positive infinity. Such a point is stored,
// written and read like any other, but it is not drawn, not picked and left
// out of extents; NaN and every other infinite coordinate stay refused.
inline TFPoint NoPlace() { return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}; }
inline bool IsNoPlace(const TFPoint &P) {
  return P.X == std::numeric_limits<double>::infinity() && P.Y == std::numeric_limits<double>::infinity();
}

struct TFLine {
  TFPoint P0;
  TFPoint P1;

  // The point of the segment nearest to Point; (NaN, NaN) for a segment with
  // an infinite coordinate.
  TFPoint Projection(const TFPoint &Point) const;
  TFPoint Center() const { return {(P0.X + P1.X) / 2, (P0.Y + P1.Y) / 2}; }
};

struct TFExtent {
  double MinX = 0;
  double MinY = 0;
  double MaxX = 0;
  double MaxY = 0;

  static TFExtent Create(const TFPoint &P, double Delta) {
    return {P.X - Delta, P.Y - Delta, P.X + Delta, P.Y + Delta};
  }
  // All four sides NaN: the usual way of writing "no extent".
  static TFExtent Empty();

  TFPoint MinXY() const { return {MinX, MinY}; }
  TFPoint MaxXY() const { return {MaxX, MaxY}; }
  double Value(int I) const;

  bool IsEmpty() const;
  double Width() const { return MaxX - MinX; }
  double Height() const { return MaxY - MinY; }
  TFPoint Center() const { return {(MaxX + MinX) / 2, (MaxY + MinY) / 2}; }
  TFExtent Expand(double Rad) const { return {MinX - Rad, MinY - Rad, MaxX + Rad, MaxY + Rad}; }
  // The overlap; boxes that do not overlap give a box that IsEmpty reports.
  TFExtent Intersect(const TFExtent &Ext) const;
  // The union, side by side, a NaN side giving way to a number.
  TFExtent Join(const TFExtent &Ext) const;

  friend bool operator==(const TFExtent &A, const TFExtent &B) {
    return A.MinXY() == B.MinXY() && A.MaxXY() == B.MaxXY();
  }
  friend bool operator!=(const TFExtent &A, const TFExtent &B) { return !(A == B); }
};

// The shape of one map object: a point (shape type 1), a polyline (3) or a
// polygon (5) made of parts and points, plus shape types 0 (no content) and 6
// (ellipses, open lightweight polylines), with a cached bounding box.
//
// The first and the last vertex of a line can be tied to single-point
// geometries (its masters); a master lists the geometries tied to it (its
// slaves), one entry per tied end. Ties are plain links between live
// geometries, never owned: freeing either side clears the other. The owner
// layer (not owned; null for a free-standing shape) is named in the geometry
// text's tie block by its registry handle, never by its address.
class TGeometry {
public:
  TGeometry(int AShapeType, TObject *L, qint64 NewID);
  explicit TGeometry(const TFPoint &P);
  // One part through Count points (none when Count is 0 or less).
  TGeometry(int AShapeType, TObject *L, qint64 NewID, const TFPoint *Points, int Count);
  // Takes over Shape's type, extent, parts and points, which Shape loses;
  // ties and slaves stay with Shape.
  TGeometry(TGeometry &&Shape, TObject *L, qint64 NewID);
  ~TGeometry();
  TGeometry(const TGeometry &) = delete;
  TGeometry &operator=(const TGeometry &) = delete;

  int ShapeType = 0;
  TFExtent Extent = TFExtent::Empty();

  TObject *Layer() const { return FLayer; }
  qint64 ID() const { return FID; }

  int PointCnt() const { return int(FPoints.size()); }
  void SetPointCnt(int Value);
  int PartCnt() const { return int(FParts.size()); }
  void SetPartCnt(int Value);

  // Copies shape type, extent, parts and points into Dest (tied ends as their
  // masters stand now); Dest keeps its owner, id, ties and slaves.
  void AssignTo(TGeometry &Dest) const;
  void AddPart(const TFPoint *PointList, int Len);
  void AddPart(const TGeometry &Src, int StartPoint, int Len);
  void AddPoints(const TGeometry &Geom);
  void DelPoint(int Pos);
  void Reverce();
  bool Join(TGeometry &G, double Delta);

  // Point 0 and the last point follow their masters when tied.
  TFPoint GetPoint(int Index) const {
    const int count = PointCnt();
    if (Index > 0 && Index < count - 1)
      return FPoints[size_t(Index)]; // inner points are never tied
    if (Index < 0 || Index >= count)
      return GetEndPoint(Index); // raises
    if (Index == 0 && FMasterF)
      return MasterPoint(FMasterF, FPoints[0]);
    if (Index == count - 1 && FMasterL)
      return MasterPoint(FMasterL, FPoints[size_t(Index)]);
    return FPoints[size_t(Index)];
  }
  void SetPoint(int Index, const TFPoint &P);
  int GetPart(int Index) const;
  void SetPart(int Index, int P);
  TFPoint FirstPoint() const;
  TFPoint LastPoint() const;
  int GetPartSize(int P) const;
  // Own points and part starts, without following ties.
  const TFPoint *OwnPoints() const { return FPoints.data(); }

  void ReadParts(QIODevice &Stream);
  void ReadPoints(QIODevice &Stream);
  void WriteParts(QIODevice &Stream) const;
  void WritePoints(QIODevice &Stream) const;

  // Ties.
  void SetMaster(bool Start, TGeometry *ExtGeom);
  void RemMaster(bool Start);
  TGeometry *GetMaster(bool Start) const { return Start ? FMasterF : FMasterL; }
  TObject *MasterFLayer() const;
  TObject *MasterLLayer() const;
  qint64 MasterFID() const;
  qint64 MasterLID() const;
  int GetSlaveCnt() const { return int(FSlaves.size()); }
  TGeometry *GetSlave(int Index) const { return FSlaves.at(size_t(Index)); }
  // Adds (slave id, slave layer) pairs not yet in List, or only counts the
  // slaves when List is null; Start picks the slaves tied by the first
  // (true) or the last (false) vertex.
  int GetSlaveList(TIntList *List, const bool *Start) const;
  void TransferMaster(TGeometry &Dest);
  void TransferSlave(TGeometry &Dest);

  void FillExtent();
  bool CheckExtent() const;
  // Raises "Координата геометрии не является конечным числом" when a point
  // of its own has a NaN or infinite coordinate, unless it is NoPlace().
  void CheckFinite() const;

  // Hexadecimal geometry text; empty for a shape without points. The tie
  // block names each master by its layer's registry handle and its id.
  QByteArray ExportToStr() const;
  // Appends the same text to Out, for writers of many geometries.
  void AppendStr(QString &Out) const;
  // Reads a geometry text. The empty text gives a shape without parts and
  // points; a text too short for what its counts announce, or with part
  // starts outside its points, leaves the geometry untouched; a point with a
  // coordinate that is not a finite number (NoPlace() aside) raises
  // CheckFinite's failure and leaves it untouched too. When all four
  // pointers are given they receive the tie block (zeros without one); making
  // the ties is the caller's business.
  void ImportFromStr(const QByteArray &Data, quint64 *FLayer = nullptr, qint64 *FID = nullptr,
                     quint64 *LLayer = nullptr, qint64 *LID = nullptr);
  // Shapefile record content.
  int ExportLen() const;
  void ExportToStream(QIODevice &Stream) const;

  // Predicates and measures (read-only).
  bool InExtent(const TFExtent &E) const;
  static bool LineIntersect(const TFLine &L0, const TFLine &L1);
  static bool LineCross(const TFLine &L0, const TFLine &L1, TFPoint *P);
  static bool LineIntersection(const TFPoint &s1, const TFPoint &e1, const TFPoint &s2,
                               const TFPoint &e2, TFPoint &out_intersection);
  bool InternalIntersection() const;
  double SignSquare(int StartPoint, int Len) const;
  int ConvexSquare(int StartPoint, int Len) const;
  bool IsPointInside(const TFPoint &P) const;
  bool IsGeomInside(const TGeometry *Geom) const;
  bool IsGeomTouched(const TGeometry *Geom) const;
  TFPoint MassCenter() const;
  double Perim() const;
  double Square() const;
  double MinDistance(const TGeometry &G, TFPoint *ResPoint = nullptr) const;
  double MaxDistance(const TGeometry &G) const;
  double DistanceTo(const TGeometry &G1) const;
  void GetMaxPart(TFPoint &S, TFPoint &F) const;
  int NearestVertex(const TFPoint &P, double MaxDist) const;

private:
  // The bytes that the geometry text spells in hexadecimal.
  void RawText(QVarLengthArray<char, 256> &Bytes) const;
  TObject *FLayer = nullptr;
  qint64 FID = 0;
  TGeometry *FMasterF = nullptr;
  TGeometry *FMasterL = nullptr;
  std::vector<TFPoint> FPoints;
  std::vector<int> FParts;
  std::vector<TGeometry *> FSlaves;

  void CheckPointIndex(int Index) const;
  TFPoint GetEndPoint(int Index) const;
  // The current position of a master: its own single point; a master that
  // has lost its point leaves the tied end at Own, the end's stored point.
  static TFPoint MasterPoint(const TGeometry *M, const TFPoint &Own) {
    return M->FPoints.empty() ? Own : M->FPoints[0];
  }
  void AddSlave(TGeometry *S) {
    // A node mostly joins two to four lines: room for four at the first one
    // spares the steps of growth when a network is read or drawn tie by tie.
    if (FSlaves.empty())
      FSlaves.reserve(4);
    FSlaves.push_back(S);
  }
  bool RemoveSlave(const TGeometry *S);
  void ReplaceSlave(const TGeometry *Old, TGeometry *New);
  TFExtent ComputeExtent() const;
  double OneWayDistance(const TGeometry &G) const;
};
