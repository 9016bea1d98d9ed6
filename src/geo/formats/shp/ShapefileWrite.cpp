// The shapefile writers: shape records as other GIS tools read them back.
// A file holds one shape kind, named by its header; polygons are written
// with closed rings, outer rings clockwise and holes counter-clockwise (the
// rule readers use to tell holes from islands); an ellipse becomes the
// polygon that approximates it; a point object of several points becomes a
// multipoint.

#include "geo/formats/shp/ShapefileLayer.h"

#include "core/Errors.h"
#include "core/Progress.h"
#include "core/SaveFile.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "geo/formats/FormatFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <map>
#include <numbers>

namespace {

constexpr int kHeaderBytes = 100;
// Segments of the polygon that stands for an ellipse: its sides stray from
// the ellipse by under 0.1 % of the larger semi-axis.
constexpr int kEllipseSegments = 72;
// Ids quoted in a line about objects left out, before the rest are counted.
constexpr int kQuotedIds = 10;

using TRing = std::vector<TFPoint>;

// One object as a shapefile record: its kind (0 null, 1 point, 3 polyline,
// 5 polygon, 8 multipoint) and its parts.
struct TFileShape {
  int Kind = 0;
  std::vector<TRing> Parts;
};

QString KindName(int Kind) {
  switch (Kind) {
  case 1: return QStringLiteral("точки");
  case 3: return QStringLiteral("линии");
  case 5: return QStringLiteral("полигоны");
  case 8: return QStringLiteral("мультиточки");
  default: return QStringLiteral("без фигуры");
  }
}

// The file name suffix of a kind's own set of files.
QString KindSuffix(int Kind) {
  switch (Kind) {
  case 1: return QStringLiteral("_point");
  case 3: return QStringLiteral("_line");
  case 5: return QStringLiteral("_polygon");
  default: return QStringLiteral("_multipoint");
  }
}

// Twice the signed area: positive for a counter-clockwise ring.
double SignedArea2(const TRing &R) {
  double a = 0;
  for (size_t i = 0, n = R.size(); i < n; ++i) {
    const TFPoint &p = R[i], &q = R[(i + 1) % n];
    a += p.X * q.Y - q.X * p.Y;
  }
  return a;
}

// 1 inside the ring, -1 outside, 0 on its boundary.
int PointInRing(const TFPoint &P, const TRing &R) {
  bool inside = false;
  for (size_t i = 0, n = R.size(); i < n; ++i) {
    const TFPoint &a = R[i], &b = R[(i + 1) % n];
    const double cross = (b.X - a.X) * (P.Y - a.Y) - (b.Y - a.Y) * (P.X - a.X);
    if (cross == 0 && std::min(a.X, b.X) <= P.X && P.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= P.Y &&
        P.Y <= std::max(a.Y, b.Y))
      return 0;
    if ((a.Y > P.Y) != (b.Y > P.Y) && P.X < a.X + (P.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y))
      inside = !inside;
  }
  return inside ? 1 : -1;
}

// Whether ring A lies inside ring B: decided by the first vertex of A that
// is not on B's boundary.
bool RingInside(const TRing &A, const TRing &B) {
  for (const TFPoint &p : A)
    if (const int where = PointInRing(p, B); where != 0)
      return where > 0;
  return false;
}

// Closed rings; a ring inside an odd number of others is a hole and runs
// counter-clockwise, every other ring clockwise.
void OrientRings(std::vector<TRing> &Rings) {
  for (TRing &r : Rings)
    if (!r.empty() && r.front() != r.back())
      r.push_back(r.front());
  for (size_t i = 0; i < Rings.size(); ++i) {
    int depth = 0;
    for (size_t j = 0; j < Rings.size(); ++j)
      depth += int(j != i && Rings[j].size() >= 4 && RingInside(Rings[i], Rings[j]));
    const bool hole = depth % 2 == 1;
    const double area = SignedArea2(Rings[i]);
    if ((hole && area < 0) || (!hole && area > 0))
      std::reverse(Rings[i].begin(), Rings[i].end());
  }
}

// The closed clockwise polygon through the ellipse inside the box of A and B.
TRing EllipseRing(const TFPoint &A, const TFPoint &B) {
  const double cx = (A.X + B.X) / 2, cy = (A.Y + B.Y) / 2;
  const double rx = std::abs(B.X - A.X) / 2, ry = std::abs(B.Y - A.Y) / 2;
  TRing r;
  for (int k = 0; k < kEllipseSegments; ++k) {
    const double t = -2 * std::numbers::pi * k / kEllipseSegments;
    r.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
  }
  r.push_back(r.front());
  return r;
}

TFileShape FileShape(const TGeometry *G) {
  TFileShape s;
  if (!G || G->PointCnt() == 0)
    return s;
  for (int p = 0; p < G->PartCnt(); ++p) {
    const int start = G->GetPart(p);
    TRing part;
    for (int i = 0; i < G->GetPartSize(p); ++i)
      part.push_back(G->GetPoint(start + i));
    if (!part.empty())
      s.Parts.push_back(std::move(part));
  }
  switch (G->ShapeType) {
  case 1:
    s.Kind = G->PointCnt() > 1 ? 8 : 1;
    if (s.Kind == 1)
      s.Parts = {{G->GetPoint(0)}};
    break;
  case 3: s.Kind = 3; break;
  case 5:
    s.Kind = 5;
    OrientRings(s.Parts);
    break;
  case 6:
    s.Kind = 5;
    s.Parts = {EllipseRing(G->GetPoint(0), G->GetPoint(G->PointCnt() - 1))};
    break;
  default: s.Parts.clear(); break;
  }
  return s;
}

TFExtent PartsExtent(const std::vector<TRing> &Parts) {
  TFExtent e = TFExtent::Empty();
  for (const TRing &r : Parts)
    for (const TFPoint &p : r)
      e = e.IsEmpty() ? TFExtent{p.X, p.Y, p.X, p.Y} : e.Join({p.X, p.Y, p.X, p.Y});
  return e;
}

void Put32(QByteArray &B, qint32 V) {
  char b[4];
  qToLittleEndian<qint32>(V, b);
  B.append(b, 4);
}

void PutDouble(QByteArray &B, double V) {
  char b[8];
  qToLittleEndian<double>(V, b);
  B.append(b, 8);
}

void PutBox(QByteArray &B, const TFExtent &E) {
  for (double v : {E.MinX, E.MinY, E.MaxX, E.MaxY})
    PutDouble(B, v);
}

// A record's content: the shape type and what that type carries.
QByteArray RecordContent(const TFileShape &S) {
  QByteArray b;
  Put32(b, S.Kind);
  if (S.Kind == 0)
    return b;
  if (S.Kind == 1) {
    PutDouble(b, S.Parts[0][0].X);
    PutDouble(b, S.Parts[0][0].Y);
    return b;
  }
  PutBox(b, PartsExtent(S.Parts));
  qint32 points = 0;
  for (const TRing &r : S.Parts)
    points += qint32(r.size());
  if (S.Kind != 8) {
    Put32(b, qint32(S.Parts.size()));
    Put32(b, points);
    qint32 start = 0;
    for (const TRing &r : S.Parts) {
      Put32(b, start);
      start += qint32(r.size());
    }
  } else {
    Put32(b, points);
  }
  for (const TRing &r : S.Parts)
    for (const TFPoint &p : r) {
      PutDouble(b, p.X);
      PutDouble(b, p.Y);
    }
  return b;
}

void WriteAll(QIODevice &S, const char *Data, qint64 Len) {
  if (S.write(Data, Len) != Len)
    throw ERvError(QStringLiteral("Ошибка записи: %1").arg(S.errorString()));
}

void WriteBigEndian(QIODevice &S, qint32 V) {
  char b[4];
  qToBigEndian<qint32>(V, b);
  WriteAll(S, b, 4);
}

// The 100-byte header of the shape and index files, with the stream's size as
// its file length.
void WriteHeader(QIODevice &S, qint32 ShapeType, const TFExtent &E) {
  char h[kHeaderBytes] = {};
  qToBigEndian<qint32>(9994, h);
  qToBigEndian<qint32>(qint32(S.size() / 2), h + 24);
  qToLittleEndian<qint32>(1000, h + 28);
  qToLittleEndian<qint32>(ShapeType, h + 32);
  const TFExtent box = E.IsEmpty() ? TFExtent{0, 0, 0, 0} : E;
  const double sides[4] = {box.MinX, box.MinY, box.MaxX, box.MaxY};
  for (int i = 0; i < 4; ++i)
    qToLittleEndian<double>(sides[i], h + 36 + 8 * i);
  if (!S.seek(0))
    throw ERvError(QStringLiteral("Ошибка записи: %1").arg(S.errorString()));
  WriteAll(S, h, sizeof h);
}

// The rows to write, with their shapes as the file will hold them.
struct TRowShapes {
  std::vector<int> Rows;
  std::vector<TFileShape> Shapes;
};

TRowShapes ShapesOf(VGLayer &Layer, const std::vector<int> &Rows) {
  TRowShapes r;
  r.Rows = Rows;
  TMemTable &sem = *Layer.Sem();
  for (int row : Rows) {
    const std::unique_ptr<TGeometry> g = Layer.GetGeom(sem.GetKey(row), false);
    r.Shapes.push_back(FileShape(g.get()));
  }
  return r;
}

// The kind the header names: the layer's own when any object has it, else
// the commonest; the layer's own (or null) when no object has a shape.
int MainKind(const VGLayer &Layer, const std::vector<TFileShape> &Shapes) {
  std::map<int, int> counts;
  for (const TFileShape &s : Shapes)
    if (s.Kind != 0)
      ++counts[s.Kind];
  const int own = Layer.DefaultShapeType == 6 ? 5 : Layer.DefaultShapeType;
  if (counts.count(own) || (counts.empty() && (own == 1 || own == 3 || own == 5)))
    return own;
  int best = 0, most = 0;
  for (const auto &[kind, n] : counts)
    if (n > most) {
      best = kind;
      most = n;
    }
  return best;
}

// Writes the shapes whose kind is Kind (others as null shapes, so that record
// k still meets attribute record k) with their numbers, Shp's header naming
// Kind. Answers, per kind left out, how many and which ids.
QStringList WriteShapeSet(VGLayer &Layer, const TRowShapes &R, int Kind, const std::vector<int> &Numbers,
                          QIODevice &Shp, QIODevice *Shx, bool ShowProgress) {
  TFExtent extent = TFExtent::Empty();
  for (const TFileShape &s : R.Shapes)
    if (s.Kind == Kind) {
      const TFExtent e = PartsExtent(s.Parts);
      extent = extent.IsEmpty() ? e : extent.Join(e);
    }
  WriteHeader(Shp, Kind, extent);
  if (Shx)
    WriteHeader(*Shx, Kind, extent);
  std::map<int, QStringList> leftOut;
  const TFileShape null;
  const int total = Layer.Sem()->Count();
  for (size_t i = 0; i < R.Rows.size(); ++i) {
    if (ShowProgress)
      Progress().Percent(int(qint64(R.Rows[i]) * 100 / std::max(total, 1)));
    const TFileShape &s = R.Shapes[i];
    if (s.Kind != Kind && s.Kind != 0)
      leftOut[s.Kind] << QString::number(Layer.Sem()->GetKey(R.Rows[i]));
    const QByteArray content = RecordContent(s.Kind == Kind ? s : null);
    if (Shx) {
      WriteBigEndian(*Shx, qint32(Shp.pos() / 2));
      WriteBigEndian(*Shx, qint32(content.size() / 2));
    }
    WriteBigEndian(Shp, Numbers[i]);
    WriteBigEndian(Shp, qint32(content.size() / 2));
    WriteAll(Shp, content.constData(), content.size());
  }
  WriteHeader(Shp, Kind, extent);
  if (Shx)
    WriteHeader(*Shx, Kind, extent);
  QStringList lines;
  for (const auto &[kind, ids] : leftOut)
    lines << QStringLiteral("В файл вида \"%1\" не вошли %2 (%3), записаны без фигуры, id: %4%5")
                 .arg(KindName(Kind), KindName(kind))
                 .arg(ids.size())
                 .arg(ids.mid(0, kQuotedIds).join(QStringLiteral(", ")),
                      ids.size() > kQuotedIds ? QStringLiteral(", …") : QString());
  return lines;
}

std::vector<int> AllRows(const VGLayer &Layer) {
  std::vector<int> rows(size_t(Layer.Sem()->Count()));
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = int(i);
  return rows;
}

std::vector<int> OneBased(size_t Count) {
  std::vector<int> n(Count);
  for (size_t i = 0; i < Count; ++i)
    n[i] = int(i) + 1;
  return n;
}

} // namespace

QStringList SaveStreamWithIndex(VGLayer &Layer, QIODevice &Shp, QIODevice *Shx) {
  TMemTable &sem = *Layer.Sem();
  bool anySelected = false;
  for (int i = 0; i < sem.Count() && !anySelected; ++i)
    anySelected = sem.GetTag(i) & TTag::kMaskSelected;
  std::vector<int> rows, numbers;
  for (int i = 0; i < sem.Count(); ++i)
    if (!anySelected || (sem.GetTag(i) & TTag::kMaskSelected)) {
      rows.push_back(i);
      numbers.push_back(i + 1);
    }
  const TRowShapes shapes = ShapesOf(Layer, rows);
  return WriteShapeSet(Layer, shapes, MainKind(Layer, shapes.Shapes), numbers, Shp, Shx, true);
}

QStringList SaveLayerShapefiles(VGLayer &Layer, const QString &FName, const std::vector<int> &Rows) {
  const TRowShapes all = ShapesOf(Layer, Rows);
  const int mainKind = MainKind(Layer, all.Shapes);
  // Objects without a shape go with the main kind, which keeps their values.
  std::map<int, TRowShapes> sets;
  sets[mainKind];
  for (size_t i = 0; i < Rows.size(); ++i) {
    TRowShapes &set = sets[all.Shapes[i].Kind == 0 ? mainKind : all.Shapes[i].Kind];
    set.Rows.push_back(Rows[i]);
    set.Shapes.push_back(all.Shapes[i]);
  }
  std::vector<int> order = {mainKind};
  for (const auto &entry : sets)
    if (entry.first != mainKind)
      order.push_back(entry.first);
  // Every file of every kind is one set: replaced together or not at all.
  TFileSetSave files;
  QStringList written;
  for (int kind : order) {
    const TRowShapes &set = sets[kind];
    const QString base = FileBase(FName) + (kind == mainKind ? QString() : KindSuffix(kind));
    const QString ext = QFileInfo(FName).suffix();
    const bool upper = !ext.isEmpty() && ext == ext.toUpper();
    auto name = [&](const char *E) { return base + QLatin1Char('.') + (upper ? QString::fromLatin1(E).toUpper() : QString::fromLatin1(E)); };
    QIODevice &shp = files.Add(name("shp"));
    QIODevice &shx = files.Add(name("shx"));
    QIODevice &dbf = files.Add(name("dbf"));
    QIODevice &cpg = files.Add(name("cpg"));
    WriteShapeSet(Layer, set, kind, OneBased(set.Rows.size()), shp, &shx, false);
    Layer.Sem()->SaveToDBF(dbf, set.Rows);
    WriteAll(cpg, "CP1251", 6);
    written << name("shp");
  }
  files.Commit();
  return written;
}

QString VGLayerSHP::Save(const QString &FName) {
  SaveLayerShapefiles(*this, FName, AllRows(*this));
  return QString();
}

QString VGLayerSHP::SaveStream(QIODevice &Stream, QIODevice &Semantic) {
  const TRowShapes shapes = ShapesOf(*this, AllRows(*this));
  WriteShapeSet(*this, shapes, MainKind(*this, shapes.Shapes), OneBased(shapes.Rows.size()), Stream, nullptr, false);
  Sem()->SaveToDBF(Semantic);
  return QString();
}
