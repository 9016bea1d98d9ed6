/*
 * Holds vector shapes as one flat point array plus the start index of each part, and edits,
 * measures, compares and serialises them as binary records or hex text. The ends of a shape may be
 * tied to one-point shapes: GetEndPoint then takes the place from the master, while the slave
 * keeps its own stored copy. Both sides of a tie hold raw pointers, which SetMaster, RemMaster,
 * the two transfers and the destructor keep in step. Extent is a cached box that the distance and
 * containment tests rely on; Join and ImportFromStr refresh it, but after the simpler edits the
 * caller must run FillExtent.
 */
#include "geo/Geometry.h"

#include "core/Errors.h"
#include "core/HexBytes.h"
#include "core/IdList.h"

#include <QIODevice>


#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

// Part starts and points go to streams and hex text as raw memory, with no byte swapping, so the
// host order is the stored order.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "shapes are stored as little-endian memory images");

namespace {

// Marks a missing coordinate or an undefined result. Each ordered comparison with it is false, and
// several conditions below are written with that in mind.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A point a shape may hold: a finite one, or the place of an object that has none.
bool IsFinitePoint(const TFPoint &P) { return (std::isfinite(P.X) && std::isfinite(P.Y)) || IsNoPlace(P); }
[[noreturn]] void NotFinite() { throw ERvError(QStringLiteral("Координата геометрии не является конечным числом")); }

// The shared messages are function-local statics: each is built on first use and then handed out
// by reference.
const QString &AccessError() {
  static const QString s = QStringLiteral("Ошибка обращения с геометрией");
  return s;
}
const QString &TiedError() {
  static const QString s = QStringLiteral("Объект уже имеет топологию");
  return s;
}
const QString &NoTieError() {
  static const QString s = QStringLiteral("Объект не имеет запрашиваемой топологии");
  return s;
}
const QString &MovesError() {
  static const QString s =
      QStringLiteral("Изменение топологии приводит к изменению геометрии. Сначала измените геометрию!");
  return s;
}

// 2-D cross product a.X b.Y - a.Y b.X.
double Cross(const TFPoint &a, const TFPoint &b) { return a.X * b.Y - a.Y * b.X; }

bool IsInfinite(double v) { return std::isinf(v); }

// Only infinities count here; a segment with a NaN coordinate passes and has to fail in the later
// comparisons.
bool AnyInfinite(const TFLine &L) {
  return IsInfinite(L.P0.X) || IsInfinite(L.P0.Y) || IsInfinite(L.P1.X) || IsInfinite(L.P1.Y);
}

// Both ends belong to the range, so touching at a segment's end counts as meeting. A NaN parameter
// gives false.
bool Between01(double t) { return t >= 0 && t <= 1; }

// A short read is an error, not a partial result. A size of zero is skipped, as the data pointer
// of an empty vector may be null.
void ReadExactly(QIODevice &Stream, void *Dest, qint64 Size) {
  if (Size > 0 && Stream.read(static_cast<char *>(Dest), Size) != Size)
    throw ERvError(QStringLiteral("Ошибка чтения геометрии"));
}

void WriteExactly(QIODevice &Stream, const void *Src, qint64 Size) {
  if (Size > 0 && Stream.write(static_cast<const char *>(Src), Size) != Size)
    throw ERvError(QStringLiteral("Ошибка записи геометрии"));
}

} // namespace

// ---------------------------------------------------------------------------
// Points, segments and extents

double operator-(const TFPoint &A, const TFPoint &B) {
  // The difference of two points is the distance between them, a number and not a vector. A NaN
  // coordinate makes it NaN, so a test such as "distance < limit" then fails.
  const double dx = A.X - B.X;
  const double dy = A.Y - B.Y;
  return std::sqrt(dx * dx + dy * dy);
}

// The point of the segment nearest to Point: the foot of the perpendicular when it falls within
// the segment, otherwise the nearer end. An infinite end gives a NaN point, whose distance to
// anything is NaN.
TFPoint TFLine::Projection(const TFPoint &Point) const {
  if (AnyInfinite(*this))
    return {NaN, NaN};
  const double vx = P1.X - P0.X;
  const double vy = P1.Y - P0.Y;
  // A segment without length would divide zero by zero below; its start stands for the whole of
  // it. OneWayDistance relies on this for a single-point shape.
  if (std::fabs(vx) < 1e-30 && std::fabs(vy) < 1e-30)
    return P0;
  // The position of the foot along the segment, 0 at P0 and 1 at P1. For (0,0)-(10,0) and the
  // point (3,4), t = 30 / 100 = 0.3 and the foot is (3,0).
  const double t = ((Point.X - P0.X) * vx + (Point.Y - P0.Y) * vy) / (vx * vx + vy * vy);
  if (t >= 0 && t <= 1)
    return {P0.X + t * vx, P0.Y + t * vy};
  // Equal distances (only possible with a NaN Point) give P1.
  return (Point - P1) > (Point - P0) ? P0 : P1;
}

TFExtent TFExtent::Empty() { return {NaN, NaN, NaN, NaN}; }

// The index order is the order in which ExportToStream writes the box.
double TFExtent::Value(int I) const {
  switch (I) {
  case 0: return MinX;
  case 1: return MinY;
  case 2: return MaxX;
  case 3: return MaxY;
  }
  RV_ASSERT_FAIL(AccessError());
}

// A NaN side or crossed sides make a box empty. A box of zero width or height is not empty, so the
// box of a single point counts.
bool TFExtent::IsEmpty() const {
  return std::isnan(MinX) || std::isnan(MinY) || std::isnan(MaxX) || std::isnan(MaxY) || MinX > MaxX ||
         MinY > MaxY;
}

TFExtent TFExtent::Intersect(const TFExtent &Ext) const {
  if (IsEmpty() || Ext.IsEmpty())
    return Empty();
  // Boxes that do not meet come out with crossed sides, which IsEmpty recognises: X ranges 0..1
  // and 2..3 give MinX 2 and MaxX 1. Boxes that only touch give a box of zero width or height.
  return {std::max(MinX, Ext.MinX), std::max(MinY, Ext.MinY), std::min(MaxX, Ext.MaxX),
          std::min(MaxY, Ext.MaxY)};
}

TFExtent TFExtent::Join(const TFExtent &Ext) const {
  // A NaN side is a missing value: the other side is taken.
  auto side = [](double a, double b, bool takeMin) {
    if (std::isnan(a))
      return b;
    if (std::isnan(b))
      return a;
    return takeMin ? std::min(a, b) : std::max(a, b);
  };
  return {side(MinX, Ext.MinX, true), side(MinY, Ext.MinY, true), side(MaxX, Ext.MaxX, false),
          side(MaxY, Ext.MaxY, false)};
}

// ---------------------------------------------------------------------------
// Geometry: construction, access, editing

TGeometry::TGeometry(int AShapeType, TObject *L, qint64 NewID) : ShapeType(AShapeType), FLayer(L), FID(NewID) {
  // Types 1 and 3 start with one part and with one or two NaN points as placeholders. Other types
  // start without parts or points.
  if (AShapeType == 1 || AShapeType == 3) {
    FParts.assign(1, 0);
    FPoints.assign(AShapeType == 1 ? 1 : 2, TFPoint{NaN, NaN});
  }
}

TGeometry::TGeometry(const TFPoint &P) : ShapeType(1), Extent{P.X, P.Y, P.X, P.Y} {
  FParts.assign(1, 0);
  FPoints.assign(1, P);
}

// Builds a single part from the given points. Extent is not taken from them here; FillExtent does
// that.
TGeometry::TGeometry(int AShapeType, TObject *L, qint64 NewID, const TFPoint *Points, int Count)
    : ShapeType(AShapeType), FLayer(L), FID(NewID) {
  if (Count > 0 && Points) {
    FParts.assign(1, 0);
    FPoints.assign(Points, Points + Count);
  }
}

// Takes over the points, parts and box but not the ties, which stay with Shape. The new object
// gets its own layer and id.
TGeometry::TGeometry(TGeometry &&Shape, TObject *L, qint64 NewID)
    : ShapeType(Shape.ShapeType), Extent(Shape.Extent), FLayer(L), FID(NewID), FPoints(std::move(Shape.FPoints)),
      FParts(std::move(Shape.FParts)) {
  Shape.FPoints.clear();
  Shape.FParts.clear();
}

// Removes this shape from both sides of its ties, as the other shapes hold plain pointers to it.
TGeometry::~TGeometry() {
  if (FMasterF)
    FMasterF->RemoveSlave(this);
  if (FMasterL)
    FMasterL->RemoveSlave(this);
  // The slaves' pointers are cleared directly. RemMaster would erase from FSlaves while this loop
  // walks it. Both ends are tested because one slave may be tied here with each of them.
  for (TGeometry *s : FSlaves) {
    if (s->FMasterF == this)
      s->FMasterF = nullptr;
    if (s->FMasterL == this)
      s->FMasterL = nullptr;
  }
}

void TGeometry::SetPointCnt(int Value) {
  RV_ASSERT(Value >= 0, AccessError());
  FPoints.resize(size_t(Value), TFPoint{});
}

void TGeometry::SetPartCnt(int Value) {
  RV_ASSERT(Value >= 0, AccessError());
  FParts.resize(size_t(Value), 0);
}

void TGeometry::CheckPointIndex(int Index) const {
  RV_ASSERT(Index >= 0 && Index < PointCnt(), AccessError());
}

// A tied end takes its place from the master, not from the stored point. In a one-point shape
// index 0 is also the last index, so with both ties set the start's master wins.
TFPoint TGeometry::GetEndPoint(int Index) const {
  CheckPointIndex(Index);
  if (Index == 0 && FMasterF)
    return MasterPoint(FMasterF, FPoints[size_t(Index)]);
  if (Index == PointCnt() - 1 && FMasterL)
    return MasterPoint(FMasterL, FPoints[size_t(Index)]);
  return FPoints[size_t(Index)];
}

// Writes the stored coordinate only. A tied end is still read from its master, and Extent keeps
// its old value.
void TGeometry::SetPoint(int Index, const TFPoint &P) {
  CheckPointIndex(Index);
  FPoints[size_t(Index)] = P;
}

int TGeometry::GetPart(int Index) const {
  RV_ASSERT(Index >= 0 && Index < PartCnt(), AccessError());
  return FParts[size_t(Index)];
}

void TGeometry::SetPart(int Index, int P) {
  RV_ASSERT(Index >= 0 && Index < PartCnt(), AccessError());
  FParts[size_t(Index)] = P;
}

TFPoint TGeometry::FirstPoint() const {
  if (FPoints.empty())
    throw ERvError(AccessError());
  return GetPoint(0);
}

TFPoint TGeometry::LastPoint() const {
  if (FPoints.empty())
    throw ERvError(AccessError());
  return GetPoint(PointCnt() - 1);
}

// A part runs up to the start of the next one, the last up to the end of the points. With starts 0
// and 4 and ten points the sizes are 4 and 6. An index out of range gives -1, not an error.
int TGeometry::GetPartSize(int P) const {
  if (P < 0 || P >= PartCnt())
    return -1;
  const int next = P + 1 < PartCnt() ? FParts[size_t(P) + 1] : PointCnt();
  return next - FParts[size_t(P)];
}

// Copies the shape without its ties: the tied ends are written to Dest at their masters' places,
// so the copy stands where this shape is seen. Layer and id of Dest stay as they are.
void TGeometry::AssignTo(TGeometry &Dest) const {
  if (&Dest == this)
    return;
  Dest.ShapeType = ShapeType;
  Dest.Extent = Extent;
  Dest.FParts = FParts;
  Dest.FPoints = FPoints;
  if (!FPoints.empty()) {
    if (FMasterF)
      Dest.FPoints.front() = MasterPoint(FMasterF, FPoints.front());
    // In a one-point shape front and back are the same point. The start's master takes precedence,
    // as in GetEndPoint.
    if (FMasterL && (FPoints.size() > 1 || !FMasterF))
      Dest.FPoints.back() = MasterPoint(FMasterL, FPoints.back());
  }
}

// The new part starts at the current end of the points, so the start must be stored before they
// are appended. PointList must not point into this shape's own points, since the insertion may
// move them; the overload below copies for that reason.
void TGeometry::AddPart(const TFPoint *PointList, int Len) {
  if (Len <= 0 || !PointList)
    return;
  FParts.push_back(PointCnt());
  FPoints.insert(FPoints.end(), PointList, PointList + Len);
}

void TGeometry::AddPart(const TGeometry &Src, int StartPoint, int Len) {
  if (Len <= 0)
    return;
  // Written as a subtraction because StartPoint + Len could overflow an int.
  RV_ASSERT(StartPoint >= 0 && Len <= Src.PointCnt() - StartPoint, AccessError());
  // Copy first: Src may be this geometry.
  const std::vector<TFPoint> piece(Src.FPoints.begin() + StartPoint, Src.FPoints.begin() + StartPoint + Len);
  AddPart(piece.data(), Len);
}

// Continues the last part instead of opening a new one. When the shapes meet in the same point,
// that point is kept once.
void TGeometry::AddPoints(const TGeometry &Geom) {
  if (Geom.FPoints.empty())
    return;
  const std::vector<TFPoint> added = Geom.FPoints; // Geom may be this geometry
  if (!FPoints.empty() && LastPoint() == Geom.FirstPoint())
    FPoints.pop_back();
  FPoints.insert(FPoints.end(), added.begin(), added.end());
}

// Later parts move down by one with their points: starts 0 and 4 become 0 and 3 when point 2 goes.
// A part that starts at Pos keeps its start and begins with the following point.
void TGeometry::DelPoint(int Pos) {
  CheckPointIndex(Pos);
  FPoints.erase(FPoints.begin() + Pos);
  for (int &start : FParts)
    if (start > Pos)
      --start;
}

void TGeometry::Reverce() {
  if (PartCnt() > 1)
    throw ERvError(QStringLiteral("Нет реализации TGeometry.Reverce"));
  std::reverse(FPoints.begin(), FPoints.end());
}

// Appends G's points at whichever pair of ends lies closer than Delta, reversing either shape as
// needed so that the matching ends become neighbours. The first pair that fits wins, not the
// closest. G itself may be left reversed. Delta is exclusive, so a Delta of 0 joins nothing.
bool TGeometry::Join(TGeometry &G, double Delta) {
  if (FPoints.empty() || G.FPoints.empty())
    return false;
  const TFPoint f = FirstPoint(), l = LastPoint(), gf = G.FirstPoint(), gl = G.LastPoint();
  bool revThis = false, revG = false;
  // Both starts meet: with this shape A-B and G as A-C, reversing this one gives B-A followed by
  // A-C. The meeting point stays in the result twice.
  if ((f - gf) < Delta)
    revThis = true;
  else if ((l - gl) < Delta)
    revG = true;
  else if ((f - gl) < Delta)
    revThis = revG = true;
  else if (!((l - gf) < Delta))
    return false;
  // Refuse before changing anything: reversing needs single-part shapes.
  if ((revThis && PartCnt() > 1) || (revG && G.PartCnt() > 1))
    throw ERvError(QStringLiteral("Нет реализации TGeometry.Reverce"));
  if (revThis)
    Reverce();
  if (revG)
    G.Reverce();
  const std::vector<TFPoint> added = G.FPoints;
  FPoints.insert(FPoints.end(), added.begin(), added.end());
  FillExtent();
  return true;
}

// ---------------------------------------------------------------------------
// Streams and shapefile record content

void TGeometry::ReadParts(QIODevice &Stream) {
  // Fills as many starts as FParts already holds, so SetPartCnt has to come first. The values are
  // not checked here.
  ReadExactly(Stream, FParts.data(), qint64(FParts.size()) * 4);
}

void TGeometry::ReadPoints(QIODevice &Stream) {
  // Like ReadParts, this needs the size set beforehand, by SetPointCnt. Neither finiteness nor
  // Extent is dealt with here; CheckFinite and FillExtent are separate steps.
  ReadExactly(Stream, FPoints.data(), qint64(FPoints.size()) * 16);
}

void TGeometry::WriteParts(QIODevice &Stream) const {
  WriteExactly(Stream, FParts.data(), qint64(FParts.size()) * 4);
}

void TGeometry::WritePoints(QIODevice &Stream) const {
  WriteExactly(Stream, FPoints.data(), qint64(FPoints.size()) * 16);
}

// Length in bytes of what ExportToStream writes; the two must change together. A point takes 4 +
// 16. Other types take 4 for the type, 32 for the box and 8 for the counts, which makes 44, then
// the arrays: one part of five points gives 44 + 4 + 80 = 128.
int TGeometry::ExportLen() const {
  if (ShapeType == 1)
    return 20;
  return 44 + 4 * PartCnt() + 16 * PointCnt();
}

void TGeometry::ExportToStream(QIODevice &Stream) const {
  const qint32 type = ShapeType;
  WriteExactly(Stream, &type, 4);
  if (ShapeType == 1) {
    // A point shape without points still fills its fixed length, with NaN coordinates.
    const TFPoint p = FPoints.empty() ? TFPoint{NaN, NaN} : FPoints.front();
    WriteExactly(Stream, &p, 16);
    return;
  }
  const double box[4] = {Extent.MinX, Extent.MinY, Extent.MaxX, Extent.MaxY};
  WriteExactly(Stream, box, 32);
  const qint32 counts[2] = {PartCnt(), PointCnt()};
  WriteExactly(Stream, counts, 8);
  WriteParts(Stream);
  WritePoints(Stream);
}

// ---------------------------------------------------------------------------
// Geometry text

namespace {

template <class T> void Put(QVarLengthArray<char, 256> &Bytes, const T &Value) {
  Bytes.append(reinterpret_cast<const char *>(&Value), sizeof(T));
}

} // namespace

// The byte layout behind the hex text: type, part count, part starts from the second on, point
// count, points, and a block of ties if there are any. ImportFromStr reads the same order, so a
// change here needs one there.
void TGeometry::RawText(QVarLengthArray<char, 256> &Bytes) const {
  Bytes.reserve(12 + 4 * PartCnt() + 16 * PointCnt() + 32);
  Put(Bytes, qint32(ShapeType));
  Put(Bytes, qint32(PartCnt()));
  // The first start is left out; the reader takes it as 0.
  for (int i = 1; i < PartCnt(); ++i)
    Put(Bytes, qint32(FParts[size_t(i)]));
  Put(Bytes, qint32(PointCnt()));
  Bytes.append(reinterpret_cast<const char *>(FPoints.data()), qsizetype(FPoints.size()) * 16);
  // An untied shape gets no block at all. With one tie the block still has its full 32 bytes,
  // layer handle and id for the start and then for the end, with zeros for the missing tie.
  if (FMasterF || FMasterL) {
    for (const TGeometry *m : {FMasterF, FMasterL}) {
      Put(Bytes, quint64(m && m->FLayer ? m->FLayer->Handle() : 0));
      Put(Bytes, qint64(m ? m->FID : 0));
    }
  }
}

QByteArray TGeometry::ExportToStr() const {
  if (FPoints.empty())
    return QByteArray();
  QVarLengthArray<char, 256> bytes;
  RawText(bytes);
  return BytesToHexStr(bytes.constData(), int(bytes.size()));
}

void TGeometry::AppendStr(QString &Out) const {
  if (FPoints.empty())
    return;
  QVarLengthArray<char, 256> bytes;
  RawText(bytes);
  static const char digits[] = "0123456789ABCDEF";
  const qsizetype at = Out.size();
  // The string is grown once and filled in place, two digits per byte, high half first: the byte
  // 0x1F becomes "1F".
  Out.resize(at + 2 * bytes.size());
  QChar *d = Out.data() + at;
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    *d++ = QLatin1Char(digits[u >> 4]);
    *d++ = QLatin1Char(digits[u & 15]);
  }
}

// Replaces the shape by the one in the text. Text that is cut short or inconsistent is ignored
// without an error and leaves the geometry as it was, while a coordinate that is not allowed
// raises one. The parameters FLayer and FID hide the members of the same name, so in this method
// they mean the caller's outputs.
void TGeometry::ImportFromStr(const QByteArray &Data, quint64 *FLayer, qint64 *FID, quint64 *LLayer,
                              qint64 *LID) {
  if (Data.isEmpty()) {
    FParts.clear();
    FPoints.clear();
    return;
  }
  // Everything is read and checked before the geometry changes; counts are
  // checked against the digits present before anything is allocated.
  THexCursor hex{Data.constData(), Data.constData() + Data.size()};
  qint32 type = 0, n = 0, m = 0;
  if (!TakeHexBytes(hex, &type, 4) || !TakeHexBytes(hex, &n, 4) || n < 0)
    return;
  if (n == 0) {
    ShapeType = type;
    FParts.clear();
    FPoints.clear();
    return;
  }
  // The n - 1 stored starts and the point count must still fit in the remaining digits, two per
  // byte. For n = 3 that is 12 bytes, or 24 digits. The 64-bit arithmetic keeps a huge n from
  // overflowing.
  if (qint64(n - 1) * 4 + 4 > hex.Size() / 2)
    return;
  std::vector<int> parts(size_t(n), 0);
  if (n > 1 && !TakeHexBytes(hex, parts.data() + 1, 4 * (n - 1)))
    return;
  if (!TakeHexBytes(hex, &m, 4) || m < 0 || qint64(m) * 16 > hex.Size() / 2)
    return;
  std::vector<TFPoint> points(static_cast<size_t>(m));
  if (m > 0 && !TakeHexBytes(hex, points.data(), 16 * m))
    return;
  // Starts may not fall or pass the point count, or GetPartSize would go negative and loops over a
  // part would leave the points. As the first start is 0, negative ones fail as well. Equal
  // starts, meaning an empty part, are accepted.
  for (int i = 1; i < n; ++i)
    if (parts[size_t(i)] < parts[size_t(i) - 1] || parts[size_t(i)] > m)
      return;
  if (!std::all_of(points.begin(), points.end(), IsFinitePoint))
    NotFinite();
  // The block is read only if all four outputs are given; text without one yields four zeros. The
  // handles and ids are merely handed out, no tie is made here.
  if (FLayer && FID && LLayer && LID) {
    // A short or damaged block fills the values it holds whole, in order.
    quint64 block[4] = {};
    for (quint64 &v : block)
      if (!TakeHexBytes(hex, &v, 8)) {
        v = 0;
        break;
      }
    *FLayer = block[0];
    *FID = qint64(block[1]);
    *LLayer = block[2];
    *LID = qint64(block[3]);
  }
  ShapeType = type;
  FParts = std::move(parts);
  FPoints = std::move(points);
  // The text carries no box, so it is derived from the points.
  FillExtent();
}

// ---------------------------------------------------------------------------
// Ties

bool TGeometry::RemoveSlave(const TGeometry *S) {
  auto it = std::find(FSlaves.begin(), FSlaves.end(), S);
  if (it == FSlaves.end())
    return false;
  FSlaves.erase(it);
  return true;
}

void TGeometry::ReplaceSlave(const TGeometry *Old, TGeometry *New) {
  auto it = std::find(FSlaves.begin(), FSlaves.end(), Old);
  if (it != FSlaves.end())
    *it = New;
}

// Ties the start or the end of this shape to a one-point shape lying at the same place. All checks
// come before the first change, so a refused tie leaves both shapes as they were.
void TGeometry::SetMaster(bool Start, TGeometry *ExtGeom) {
  if (!ExtGeom || ExtGeom == this || ExtGeom->PointCnt() != 1 || FPoints.empty())
    throw ERvError(AccessError());
  TGeometry *&tie = Start ? FMasterF : FMasterL;
  if (tie)
    throw ERvError(TiedError());
  const TFPoint own = Start ? FPoints.front() : FPoints.back();
  if (own != ExtGeom->FPoints[0])
    throw ERvError(MovesError());
  // A point may follow a point, but not one that follows it, however far
  // back: a moved point moves its followers, and a circle would never end.
  std::vector<const TGeometry *> ahead{ExtGeom}, seen;
  // Follows the masters of ExtGeom upwards and refuses if the walk reaches this shape: if A
  // already follows B, tying B to A visits A, then B, and stops. The seen list keeps a master
  // reachable by two routes from being expanded twice.
  while (!ahead.empty()) {
    const TGeometry *m = ahead.back();
    ahead.pop_back();
    if (m == this)
      throw ERvError(AccessError());
    if (std::find(seen.begin(), seen.end(), m) != seen.end())
      continue;
    seen.push_back(m);
    for (const TGeometry *next : {m->FMasterF, m->FMasterL})
      if (next)
        ahead.push_back(next);
  }
  tie = ExtGeom;
  ExtGeom->AddSlave(this);
}

void TGeometry::RemMaster(bool Start) {
  TGeometry *&tie = Start ? FMasterF : FMasterL;
  if (!tie || FPoints.empty())
    throw ERvError(NoTieError());
  if (std::find(tie->FSlaves.begin(), tie->FSlaves.end(), this) == tie->FSlaves.end())
    throw ERvError(NoTieError());
  TFPoint &end = Start ? FPoints.front() : FPoints.back();
  // The master's place is stored in the shape before the tie goes; otherwise the end would jump
  // back to its old stored point.
  end = MasterPoint(tie, end);
  tie->RemoveSlave(this);
  tie = nullptr;
}

TObject *TGeometry::MasterFLayer() const { return FMasterF ? FMasterF->FLayer : nullptr; }
TObject *TGeometry::MasterLLayer() const { return FMasterL ? FMasterL->FLayer : nullptr; }
qint64 TGeometry::MasterFID() const { return FMasterF ? FMasterF->FID : 0; }
qint64 TGeometry::MasterLID() const { return FMasterL ? FMasterL->FID : 0; }

// Start limits the result to slaves tied here by their start (true) or their end (false); null
// takes both. Without a List each matching entry is counted. With one, a shape already in it under
// the same id and layer is skipped, and the result is the number added.
int TGeometry::GetSlaveList(TIntList *List, const bool *Start) const {
  int result = 0;
  for (TGeometry *s : FSlaves) {
    if (Start && (*Start ? s->FMasterF : s->FMasterL) != this)
      continue;
    if (!List)
      ++result;
    else if (List->IndexOf(s->FID, qint64(reinterpret_cast<quintptr>(s->FLayer))) < 0) {
      List->AddObj(s->FID, s->FLayer);
      ++result;
    }
  }
  return result;
}

// Hands the slaves of this point over to Dest, another single point at the same place. The equal
// place is required because the slaves' ends will be read from Dest afterwards.
void TGeometry::TransferMaster(TGeometry &Dest) {
  if (!Dest.FSlaves.empty())
    throw ERvError(TiedError());
  if (PointCnt() != 1 || Dest.PointCnt() != 1)
    throw ERvError(AccessError());
  if (GetPoint(0) != Dest.GetPoint(0))
    throw ERvError(MovesError());
  if (&Dest == this)
    return;
  Dest.FSlaves = std::move(FSlaves);
  FSlaves.clear();
  for (TGeometry *s : Dest.FSlaves) {
    if (s->FMasterF == this)
      s->FMasterF = &Dest;
    if (s->FMasterL == this)
      s->FMasterL = &Dest;
  }
}

// Hands this shape's own ties over to Dest, which must be untied and agree in both ends and in
// Extent, so that nothing moves.
void TGeometry::TransferSlave(TGeometry &Dest) {
  if (Dest.FMasterF || Dest.FMasterL)
    throw ERvError(TiedError());
  if (FPoints.empty() || Dest.FPoints.empty())
    throw ERvError(AccessError());
  if (FirstPoint() != Dest.FirstPoint() || LastPoint() != Dest.LastPoint() || Extent != Dest.Extent)
    throw ERvError(MovesError());
  if (&Dest == this)
    return;
  Dest.FMasterF = FMasterF;
  Dest.FMasterL = FMasterL;
  // ReplaceSlave changes only the first entry it finds, hence one call for each tie, even when
  // both lead to the same master.
  if (FMasterF)
    FMasterF->ReplaceSlave(this, &Dest);
  if (FMasterL)
    FMasterL->ReplaceSlave(this, &Dest);
  FMasterF = FMasterL = nullptr;
}

// ---------------------------------------------------------------------------
// Extent

TFExtent TGeometry::ComputeExtent() const {
  // A shape without points gets the infinite box, which TExtentIndex does not file.
  if (FPoints.empty())
    return {-Inf, -Inf, Inf, Inf};
  const TFPoint p0 = GetPoint(0);
  TFExtent e{p0.X, p0.Y, p0.X, p0.Y};
  for (int i = 1; i < PointCnt(); ++i) {
    const TFPoint p = GetPoint(i);
    if (p.X < e.MinX)
      e.MinX = p.X;
    if (p.X > e.MaxX)
      e.MaxX = p.X;
    if (p.Y < e.MinY)
      e.MinY = p.Y;
    if (p.Y > e.MaxY)
      e.MaxY = p.Y;
  }
  return e;
}

void TGeometry::FillExtent() { Extent = ComputeExtent(); }

bool TGeometry::CheckExtent() const { return ComputeExtent() == Extent; }

void TGeometry::CheckFinite() const {
  if (!std::all_of(FPoints.begin(), FPoints.end(), IsFinitePoint))
    NotFinite();
}

// ---------------------------------------------------------------------------
// Predicates and measures

bool TGeometry::LineIntersect(const TFLine &L0, const TFLine &L1) {
  if (AnyInfinite(L0) || AnyInfinite(L1))
    return false;
  return LineCross(L0, L1, nullptr);
}

// Solves for the crossing as a fraction along each segment; P may be null if only the answer
// matters. For (0,0)-(4,0) and (1,-1)-(1,3), d is -16 and both fractions are 0.25, which puts the
// crossing at (1,0).
bool TGeometry::LineCross(const TFLine &L0, const TFLine &L1, TFPoint *P) {
  const TFPoint r = L0.P1 & L0.P0;
  const TFPoint s = L1.P1 & L1.P0;
  const TFPoint q = L1.P0 & L0.P0;
  const double d = Cross(s, r);
  if (d == 0)
    return false; // parallel, collinear overlap included
  const double onL1 = (q.Y * r.X - q.X * r.Y) / d;
  const double onL0 = (q.Y * s.X - q.X * s.Y) / d;
  if (!Between01(onL1) || !Between01(onL0))
    return false;
  if (P)
    *P = {L0.P0.X + onL0 * r.X, L0.P0.Y + onL0 * r.Y};
  return true;
}

// Stricter than LineCross: a shared end counts as a hit, but an end that merely touches the inside
// of the other segment does not.
bool TGeometry::LineIntersection(const TFPoint &s1, const TFPoint &e1, const TFPoint &s2, const TFPoint &e2,
                                 TFPoint &out_intersection) {
  if (e1 == s2 || e1 == e2) {
    out_intersection = e1;
    return true;
  }
  if (s1 == s2 || s1 == e2) {
    out_intersection = s1;
    return true;
  }
  auto c = [](const TFPoint &a, const TFPoint &b, const TFPoint &p) { return Cross(b & a, p & a); };
  const double c1 = c(s2, e2, s1);
  const double c2 = c(s2, e2, e1);
  // The ends of each segment must lie strictly on opposite sides of the other one. A product of
  // zero (an end on the line) or NaN is refused.
  if (!(c1 * c2 < 0 && c(s1, e1, s2) * c(s1, e1, e2) < 0))
    return false;
  // c1 and c2 are proportional to the signed distances of s1 and e1 from the second line, so k is
  // the crossing's fraction along the first. With (0,0)-(4,4) and (0,4)-(4,0) they are -16 and 16,
  // k is 0.5 and the result is (2,2).
  const double k = c1 / (c1 - c2);
  out_intersection = {s1.X + k * (e1.X - s1.X), s1.Y + k * (e1.Y - s1.Y)};
  return true;
}

bool TGeometry::InternalIntersection() const {
  TFPoint hit;
  for (int part = 0; part < PartCnt(); ++part) {
    const int start = FParts[size_t(part)];
    const int end = start + GetPartSize(part); // one past the last point
    for (int k = start; k + 1 < end; ++k) {
      const TFPoint a = GetPoint(k), b = GetPoint(k + 1);
      // Starts two segments on: neighbours share a vertex, which LineIntersection would report as
      // a hit.
      for (int j = k + 2; j + 1 < end; ++j)
        if (LineIntersection(a, b, GetPoint(j), GetPoint(j + 1), hit))
          return true;
    }
  }
  return false;
}

// Shoelace sum, positive for a ring running counter-clockwise with Y upwards. The index wraps, so
// an open ring is closed by itself, and a repeated closing point adds nothing. The unit square
// gives 2 / 2 = 1.
double TGeometry::SignSquare(int StartPoint, int Len) const {
  if (Len <= 0)
    return 0;
  // Taken about the ring's first point: the same sum, but products of whole
  // Gauss-Kruger or Mercator coordinates (tens of millions of metres) would
  // round away the area of a ring of a few decimetres.
  const TFPoint o = GetPoint(StartPoint);
  double sum = 0;
  for (int i = 0; i < Len; ++i) {
    const TFPoint a = GetPoint(StartPoint + i) & o;
    const TFPoint b = GetPoint(StartPoint + (i + 1) % Len) & o;
    sum += a.X * b.Y - a.Y * b.X;
  }
  return sum / 2;
}

// Finds the first vertex that turns against the direction of the ring and returns its index
// counted from StartPoint, or -1 if there is none. Points in line have a turn of zero and pass.
// For (0,0), (4,0), (1,1), (0,4) the area is positive but the turn at (1,1) is -8, so the result
// is 2.
int TGeometry::ConvexSquare(int StartPoint, int Len) const {
  if (Len <= 0)
    return -1;
  RV_ASSERT(StartPoint >= 0 && Len <= PointCnt() - StartPoint, AccessError());
  const double sign = SignSquare(StartPoint, Len);
  auto own = [&](int i) { return FPoints[size_t(StartPoint + i % Len)]; };
  for (int i = 0; i < Len; ++i) {
    const TFPoint p0 = own(i), p1 = own(i + 1), p2 = own(i + 2);
    const double turn = Cross(p1 & p0, p2 & p0);
    if ((turn > 0 && sign < 0) || (turn < 0 && sign > 0))
      return (i + 1) % Len;
  }
  return -1;
}

bool TGeometry::IsPointInside(const TFPoint &P) const {
  // The negated form also sends a NaN coordinate or a NaN box away. Extent must be up to date, or
  // points inside would be dropped here.
  if (!(P.X >= Extent.MinX && P.X <= Extent.MaxX && P.Y >= Extent.MinY && P.Y <= Extent.MaxY))
    return false;
  // Crossings of the ray from P to the right. A side counts when one end lies
  // above the ray's level and the other at or below it: a ray through a
  // vertex then crosses the boundary once where it passes from one side to
  // the other and not at all where it only touches, instead of counting both
  // sides that meet there.
  const int n = PointCnt();
  int hits = 0;
  for (int i = 0; i < n; ++i) {
    TFLine seg{GetPoint(i), GetPoint(i == 0 ? n - 1 : i - 1)};
    // For a ray at Y = 1, a side from 0 to 1 is skipped and one from 1 to 2 is counted. Sides that
    // pass have ends of different Y, so the division below never meets a zero.
    if ((seg.P0.Y > P.Y) == (seg.P1.Y > P.Y) || AnyInfinite(seg))
      continue;
    // The lower end first, so that a side walked both ways (the step between
    // two closed rings and back) gives the same crossing both times.
    if (seg.P0.Y > seg.P1.Y)
      std::swap(seg.P0, seg.P1);
    const double x = seg.P0.X + (P.Y - seg.P0.Y) * (seg.P1.X - seg.P0.X) / (seg.P1.Y - seg.P0.Y);
    if (x >= P.X)
      ++hits;
  }
  return hits % 2 == 1;
}

// Tests the vertices of Geom only, not its segments. A null Geom or one without points counts as
// inside, provided this shape is of type 5.
bool TGeometry::IsGeomInside(const TGeometry *Geom) const {
  if (ShapeType != 5)
    return false;
  if (!Geom)
    return true;
  for (int i = 0; i < Geom->PointCnt(); ++i)
    if (!IsPointInside(Geom->GetPoint(i)))
      return false;
  return true;
}

// True as soon as one vertex of Geom lies inside this shape. The test runs one way: vertices of
// this shape inside Geom are not looked for.
bool TGeometry::IsGeomTouched(const TGeometry *Geom) const {
  if (!Geom)
    return false;
  for (int i = 0; i < Geom->PointCnt(); ++i)
    if (IsPointInside(Geom->GetPoint(i)))
      return true;
  return false;
}

// Goes from cheap to costly: the boxes, then a vertex in the area, then a segment crossing its
// border. What remains is an area wholly within the polygon, for which testing its centre is
// enough.
bool TGeometry::InExtent(const TFExtent &E) const {
  if (E.MinX > Extent.MaxX || E.MinY > Extent.MaxY || Extent.MinX > E.MaxX || Extent.MinY > E.MaxY)
    return false;
  for (int i = 0; i < PointCnt(); ++i) {
    const TFPoint p = GetPoint(i);
    if (p.X >= E.MinX && p.X <= E.MaxX && p.Y >= E.MinY && p.Y <= E.MaxY)
      return true;
  }
  if (E.MinX == E.MaxX || E.MinY == E.MaxY)
    return false;
  const TFPoint ring[5] = {{E.MinX, E.MinY}, {E.MaxX, E.MinY}, {E.MaxX, E.MaxY}, {E.MinX, E.MaxY}, {E.MinX, E.MinY}};
  for (int part = 0; part < PartCnt(); ++part) {
    const int start = FParts[size_t(part)];
    const int end = start + GetPartSize(part);
    for (int k = start; k + 1 < end; ++k) {
      const TFLine seg{GetPoint(k), GetPoint(k + 1)};
      // LineCross finds nothing for a segment lying along an edge, but such a segment, reaching
      // past both corners, still meets the two edges at right angles to it.
      for (int edge = 0; edge < 4; ++edge)
        if (LineIntersect(TFLine{ring[edge], ring[edge + 1]}, seg))
          return true;
    }
  }
  return ShapeType == 5 && IsPointInside(E.Center());
}

// The plain mean of the points, each with the same weight, not the centroid of the area.
TFPoint TGeometry::MassCenter() const {
  if (FPoints.empty())
    return {NaN, NaN};
  double sx = 0, sy = 0;
  for (int i = 0; i < PointCnt(); ++i) {
    const TFPoint p = GetPoint(i);
    sx += p.X;
    sy += p.Y;
  }
  return {sx / PointCnt(), sy / PointCnt()};
}

// Summed part by part, so the gap between two parts adds no length. The closing side of a ring
// counts only if the ring repeats its first point.
double TGeometry::Perim() const {
  double sum = 0;
  for (int part = 0; part < PartCnt(); ++part) {
    const int start = FParts[size_t(part)];
    const int end = start + GetPartSize(part);
    for (int k = start; k + 1 < end; ++k)
      sum += GetPoint(k + 1) - GetPoint(k);
  }
  return sum;
}

// Each part is made positive before adding, so the direction of a ring does not matter: signed
// areas of 10 and -3 give 13.
double TGeometry::Square() const {
  double sum = 0;
  for (int part = 0; part < PartCnt(); ++part)
    sum += std::fabs(SignSquare(FParts[size_t(part)], GetPartSize(part)));
  return sum;
}

// Smallest distance between the shapes, found in three steps: a crossing gives 0 at once, then
// vertex against vertex, then vertex against segment. ResPoint may be null; it receives the
// crossing, a vertex of this shape, or a foot that may lie on either shape.
double TGeometry::MinDistance(const TGeometry &G, TFPoint *ResPoint) const {
  const int n = PointCnt(), m = G.PointCnt();
  if (n == 0 || m == 0)
    return NaN; // no distance to a shape without points
  if (n > 1 && m > 1 && !Extent.Intersect(G.Extent).IsEmpty()) {
    TFPoint hit;
    for (int i = 0; i + 1 < n; ++i) {
      const TFLine a{GetPoint(i), GetPoint(i + 1)};
      for (int j = 0; j + 1 < m; ++j)
        if (LineCross(a, TFLine{G.GetPoint(j), G.GetPoint(j + 1)}, &hit)) {
          if (ResPoint)
            *ResPoint = hit;
          return 0;
        }
    }
  }
  double d = GetPoint(0) - G.GetPoint(0);
  TFPoint res = GetPoint(0);
  for (int i = 0; i < n; ++i) {
    const TFPoint p = GetPoint(i);
    for (int j = 0; j < m; ++j) {
      const double dist = p - G.GetPoint(j);
      if (dist < d) {
        d = dist;
        res = p;
      }
    }
  }
  // Feet of perpendiculars, from each shape's points onto the other's segments.
  auto feet = [&d, &res](const TGeometry &from, const TGeometry &onto) {
    for (int i = 0; i < from.PointCnt(); ++i) {
      const TFPoint p = from.GetPoint(i);
      for (int j = 0; j + 1 < onto.PointCnt(); ++j) {
        const TFPoint foot = TFLine{onto.GetPoint(j), onto.GetPoint(j + 1)}.Projection(p);
        const double dist = p - foot;
        if (!std::isnan(dist) && dist < d) {
          d = dist;
          res = foot;
        }
      }
    }
  };
  feet(*this, G);
  feet(G, *this);
  if (ResPoint)
    *ResPoint = res;
  // For a point inside a polygon the distance to the boundary comes back negative: (3,5) in a
  // closed square from (0,0) to (10,10) gives -3. Callers that want a plain length must allow for
  // the sign.
  const bool pointInPolygon = (ShapeType == 1 && G.ShapeType == 5 && G.IsPointInside(GetPoint(0))) ||
                              (ShapeType == 5 && G.ShapeType == 1 && IsPointInside(G.GetPoint(0)));
  return pointInPolygon ? -d : d;
}

// The largest, over this shape's points, of the smallest distance to a
// segment of G; a single-point G counts as the segment from its point to
// itself.
double TGeometry::OneWayDistance(const TGeometry &G) const {
  const int m = G.PointCnt();
  double worst = 0;
  for (int i = 0; i < PointCnt(); ++i) {
    const TFPoint p = GetPoint(i);
    double best = Inf;
    // The first pass always runs, so a single point is handled as a segment without length. G must
    // have at least one point, which the callers check.
    for (int j = 0; j == 0 || j + 1 < m; ++j) {
      const TFLine seg{G.GetPoint(j), G.GetPoint(m > 1 ? j + 1 : j)};
      const double dist = p - seg.Projection(p);
      if (dist < best)
        best = dist;
    }
    if (best > worst)
      worst = best;
  }
  return worst;
}

// The larger of the two one-way distances, so the order of the shapes does not matter. For
// (0,0)-(10,0) and (0,1)-(2,1) the first direction gives about 8.06, from (10,0) to (2,1), the
// second 1, and the result is 8.06.
double TGeometry::MaxDistance(const TGeometry &G) const {
  const int n = PointCnt(), m = G.PointCnt();
  if (n == 0 || m == 0)
    return NaN;
  if (n == 1 && m == 1)
    return GetPoint(0) - G.GetPoint(0);
  // A single point against a line: the distance from the point to the line.
  if (n == 1)
    return OneWayDistance(G);
  if (m == 1)
    return G.OneWayDistance(*this);
  return std::max(OneWayDistance(G), G.OneWayDistance(*this));
}

// One direction only: how far this shape's points stray from G1. Unlike MaxDistance, swapping the
// shapes may change the result.
double TGeometry::DistanceTo(const TGeometry &G1) const {
  if (PointCnt() == 0 || G1.PointCnt() == 0)
    return NaN;
  if (PointCnt() == 1 && G1.PointCnt() == 1)
    return GetPoint(0) - G1.GetPoint(0);
  return OneWayDistance(G1);
}

// Gives the ends of the longest segment ordered by X, S being the left one; for a vertical segment
// S is its later point. The first of equally long segments wins. With fewer than two points S and
// F are left untouched, so the caller must set them beforehand.
void TGeometry::GetMaxPart(TFPoint &S, TFPoint &F) const {
  double longest = -1;
  for (int i = 0; i + 1 < PointCnt(); ++i) {
    const TFPoint a = GetPoint(i), b = GetPoint(i + 1);
    const double len = b - a;
    if (len > longest) {
      longest = len;
      if (a.X < b.X) {
        S = a;
        F = b;
      } else {
        S = b;
        F = a;
      }
    }
  }
}

int TGeometry::NearestVertex(const TFPoint &P, double MaxDist) const {
  int found = -1;
  double best = MaxDist;
  for (int i = 0; i < PointCnt(); ++i) {
    const double d = P - GetPoint(i);
    // A vertex at exactly MaxDist is accepted, but after the first find only a closer one replaces
    // it, so the lowest index wins among equals. If none is near enough the result stays -1.
    if (d <= best && (found < 0 || d < best)) {
      best = d;
      found = i;
    }
  }
  return found;
}
