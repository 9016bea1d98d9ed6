#include "geo/formats/dxf/DxfImport.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextCodec.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "geo/formats/CurvePoints.h"
#include "geo/formats/FormatFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The text of the drawing's bytes: UTF-8 from the 2007 format on, else the
// code page its header names, else Windows-1251.
QString DrawingText(const QByteArray &Data) {
  static const QRegularExpression version(QStringLiteral("\\$ACADVER\\s*\\r?\\n\\s*1\\s*\\r?\\n\\s*AC(\\d{4})"));
  static const QRegularExpression page(QStringLiteral("\\$DWGCODEPAGE\\s*\\r?\\n\\s*3\\s*\\r?\\n\\s*ANSI_(\\d+)"));
  // The header variables stand near the start; the rest is not searched.
  const QString head = QString::fromLatin1(Data.left(64 * 1024));
  if (const auto m = version.match(head); m.hasMatch() && m.captured(1).toInt() >= 1021)
    return QString::fromUtf8(Data);
  if (const auto m = page.match(head); m.hasMatch() && m.captured(1) != QLatin1String("1251")) {
    QStringDecoder decode(("windows-" + m.captured(1)).toLatin1().constData());
    if (decode.isValid())
      return decode(Data);
  }
  return AnsiToString(Data);
}

// The group stream: a code line (leading blanks, an integer, the rest
// ignored) and a value line (as it stands).
class TGroups {
public:
  explicit TGroups(const QByteArray &Data) {
    const QString text = DrawingText(Data);
    FLines = text.split(QLatin1Char('\n'));
    for (QString &line : FLines)
      if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (!FLines.isEmpty() && FLines.last().isEmpty())
      FLines.removeLast();
  }

  int Code = 0;
  QString Value;
  bool End = false;   // no group follows: the end of the lines, or (0, "EOF")
  bool EofMark = false; // the end was the (0, "EOF") group
  int Line = 0;       // 1-based line of the current group's code

  int LineCount() const { return int(FLines.size()); }

  // Reads the next group; End at the end of the lines or at (0, "EOF").
  void Next() {
    if (FPos + 1 >= FLines.size()) {
      End = true;
      return;
    }
    Line = FPos + 1;
    const QString codeText = FLines[FPos].trimmed().section(QLatin1Char(' '), 0, 0);
    if (!TryStrToInt(codeText, Code))
      throw ERvError(QStringLiteral("строка %1: код группы \"%2\" не целое число").arg(Line).arg(FLines[FPos].left(40)));
    Value = FLines[FPos + 1];
    FPos += 2;
    if (Code == 0 && Value == QLatin1String("EOF"))
      End = EofMark = true;
  }

  int IntValue() const {
    qint32 v = 0;
    if (!TryStrToInt(Value.trimmed(), v))
      throw ERvError(QStringLiteral("строка %1: значение группы %2 \"%3\" не целое число").arg(Line + 1).arg(Code).arg(Value));
    return v;
  }
  double FloatValue() const { return StrToFloatDefault(Value, NaN); }

private:
  QStringList FLines;
  qsizetype FPos = 0;
};

// The control codes of a drawing's texts: %%d, %%p and %%c are the degree,
// plus-minus and diameter signs, %%% a percent sign, and \U+XXXX a
// character by its code.
QString TextValue(const QString &Raw) {
  if (!Raw.contains(QLatin1Char('%')) && !Raw.contains(QLatin1Char('\\')))
    return Raw;
  QString out;
  out.reserve(Raw.size());
  for (qsizetype i = 0; i < Raw.size(); ++i) {
    if (Raw[i] == QLatin1Char('%') && i + 2 < Raw.size() && Raw[i + 1] == QLatin1Char('%')) {
      const QChar c = Raw[i + 2].toLower();
      const char16_t sign = c == QLatin1Char('d')   ? u'\u00B0'
                            : c == QLatin1Char('p') ? u'\u00B1'
                            : c == QLatin1Char('c') ? u'\u2300'
                            : c == QLatin1Char('%') ? u'%'
                                                    : 0;
      if (sign) {
        out += QChar(sign);
        i += 2;
        continue;
      }
    }
    if (Raw[i] == QLatin1Char('\\') && i + 6 < Raw.size() && Raw.mid(i, 3).compare(QLatin1String("\\U+"), Qt::CaseInsensitive) == 0) {
      bool ok = false;
      const uint code = Raw.mid(i + 3, 4).toUInt(&ok, 16);
      if (ok) {
        out += QChar(char16_t(code));
        i += 6;
        continue;
      }
    }
    out += Raw[i];
  }
  return out;
}

// The object coordinate system of an entity with the extrusion direction N:
// its X and Y axes in the world by the arbitrary-axis rule of the format.
class TOcs {
public:
  void SetNormal(int Axis, double V) { FN[Axis] = V; }

  // The world point of (X, Y, Z) in the entity's system, X and Y kept.
  TFPoint ToWorld(double X, double Y, double Z) const {
    double n[3] = {FN[0], FN[1], FN[2]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0) || !std::isfinite(len) || (n[0] == 0 && n[1] == 0 && n[2] > 0))
      return {X, Y};
    for (double &c : n)
      c /= len;
    // Near the world Z axis the X axis is found from the world Y axis, else from Z.
    constexpr double kLimit = 1.0 / 64;
    double ax[3];
    if (std::abs(n[0]) < kLimit && std::abs(n[1]) < kLimit)
      Cross(0, 1, 0, n, ax);
    else
      Cross(0, 0, 1, n, ax);
    Normalise(ax);
    double ay[3];
    Cross(n[0], n[1], n[2], ax, ay);
    Normalise(ay);
    const double z = std::isfinite(Z) ? Z : 0;
    return {X * ax[0] + Y * ay[0] + z * n[0], X * ax[1] + Y * ay[1] + z * n[1]};
  }

private:
  static void Cross(double A0, double A1, double A2, const double *B, double *R) {
    R[0] = A1 * B[2] - A2 * B[1];
    R[1] = A2 * B[0] - A0 * B[2];
    R[2] = A0 * B[1] - A1 * B[0];
  }
  static void Normalise(double *V) {
    const double l = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    for (int i = 0; i < 3; ++i)
      V[i] /= l;
  }
  double FN[3] = {0, 0, 1};
};

struct TVertex {
  double X = NaN, Y = NaN;
  double Bulge = 0; // tan of a quarter of the arc's angle to the next vertex; 0: straight
};

struct TEntity {
  QString Type;
  int Line = 0; // the line of its (0, Type) group
  QString Layer, Elevation, Label, Attr;
  bool HasLabel = false, HasAttr = false;
  std::vector<std::pair<int, QString>> Extra;
  std::vector<TVertex> Vertices;
  bool Closed = false;
  bool InOcs = false; // coordinates in the entity's own system
  TOcs Ocs;
  double Z = 0; // the entity's height in its own system
  int ShapeType = 3;
};

// The vertices of a polyline with its bulges turned into arcs: each bulge
// gives the points of its arc from its vertex to the next (the closing
// segment of a closed polyline included, which ends at the first vertex).
std::vector<TFPoint> PolylinePoints(const std::vector<TVertex> &V, bool Closed) {
  std::vector<TFPoint> pts;
  const size_t n = V.size();
  for (size_t i = 0; i < n; ++i) {
    const TFPoint p{V[i].X, V[i].Y};
    pts.push_back(p);
    const bool last = i + 1 == n;
    if (last && !Closed)
      break;
    const TFPoint q = last ? TFPoint{V[0].X, V[0].Y} : TFPoint{V[i + 1].X, V[i + 1].Y};
    const double b = V[i].Bulge;
    const double dx = q.X - p.X, dy = q.Y - p.Y;
    if (b != 0 && std::isfinite(b) && (dx != 0 || dy != 0)) {
      // The centre lies on the chord's perpendicular through its middle.
      const double k = (1 - b * b) / (4 * b);
      const TFPoint c{(p.X + q.X) / 2 - k * dy, (p.Y + q.Y) / 2 + k * dx};
      const double r = std::hypot(p.X - c.X, p.Y - c.Y);
      const std::vector<TFPoint> arc = ArcVertices(c, r, r, std::atan2(p.Y - c.Y, p.X - c.X), 4 * std::atan(b));
      for (size_t j = 1; j + 1 < arc.size(); ++j)
        pts.push_back(arc[j]);
    }
  }
  if (Closed && n > 1)
    pts.push_back({V[0].X, V[0].Y});
  return pts;
}

bool AllFinite(const std::vector<TFPoint> &P) {
  for (const TFPoint &p : P)
    if (!std::isfinite(p.X) || !std::isfinite(p.Y))
      return false;
  return true;
}

class TDxfImport {
public:
  TDxfImport(TGroups &G, VGLayer &L, const QString &File) : FG(G), FL(L), FFile(File) {
    for (const char *c : {"OBJ_TYPE", "LAYER_NAME", "ELEVATION", "LABEL", "ATTR"})
      FL.Sem()->AddCol(QLatin1String(c));
  }

  void Run() {
    FG.Next();
    while (!FG.End) {
      if (FG.Code == 0 && IsEntity(FG.Value)) {
        if (FG.Value == QLatin1String("POLYLINE"))
          ReadPolyline();
        else
          ReadEntity();
      } else {
        FG.Next();
      }
    }
    if (!FG.EofMark && !FCut)
      Note(QStringLiteral("Файл %1: нет конца чертежа (EOF), прочитан до строки %2").arg(FFile).arg(FG.LineCount()));
  }

private:
  static bool IsEntity(const QString &V) {
    for (const char *e : {"CIRCLE", "POINT", "LWPOLYLINE", "TEXT", "INSERT", "SOLID", "LINE", "POLYLINE", "ARC"})
      if (V == QLatin1String(e))
        return true;
    return false;
  }

  void Note(const QString &Text) { FL.LastErr.Add(Text); }

  // An entity that the end of the file cut short: its groups may be cut too
  // (half a layer name), so none of it is kept.
  bool CutShort(const TEntity &E) {
    if (!FG.End || FG.EofMark)
      return false;
    FCut = true;
    Note(QStringLiteral("Файл %1, строка %2: файл обрывается внутри %3 (строк в файле: %4), объект не прочитан")
             .arg(FFile)
             .arg(E.Line)
             .arg(E.Type)
             .arg(FG.LineCount()));
    return true;
  }

  // Groups every entity keeps: layer, elevation, the extrusion direction;
  // the extended-data marker "ADE" of some entities; everything else is
  // collected.
  void Common(TEntity &E, bool SkipAde) {
    if (FG.Code == 8)
      E.Layer = FG.Value;
    else if (FG.Code == 30)
      E.Elevation = FG.Value;
    else if (!(SkipAde && FG.Code == 1001 && FG.Value == QLatin1String("ADE")))
      E.Extra.push_back({FG.Code, FG.Value});
    if (FG.Code >= 210 && FG.Code <= 230 && FG.Code % 10 == 0)
      E.Ocs.SetNormal((FG.Code - 210) / 10, FG.FloatValue());
  }

  void ReadEntity() {
    TEntity e;
    e.Type = FG.Value;
    e.Line = FG.Line;
    const QString &t = e.Type;
    const bool point = t == QLatin1String("POINT") || t == QLatin1String("INSERT") || t == QLatin1String("TEXT");
    const bool lw = t == QLatin1String("LWPOLYLINE");
    const bool round = t == QLatin1String("CIRCLE") || t == QLatin1String("ARC");
    // Points and lines stand in world coordinates; the rest in their own system.
    e.InOcs = t != QLatin1String("POINT") && t != QLatin1String("LINE");
    double x[4] = {NaN, NaN, NaN, NaN}, radius = 0, start = 0, end = 0;
    TFPoint centre{NaN, NaN};
    int flags = 0;
    bool made = !lw;
    FG.Next();
    for (; !FG.End && FG.Code != 0; FG.Next()) {
      const int c = FG.Code;
      if (point && (c == 10 || c == 20)) {
        (c == 10 ? centre.X : centre.Y) = FG.FloatValue();
      } else if (t == QLatin1String("TEXT") && c == 1) {
        e.Label = TextValue(FG.Value);
        e.HasLabel = true;
      } else if ((t == QLatin1String("LINE") && c >= 10 && c <= 11) || (t == QLatin1String("SOLID") && c >= 10 && c <= 13)) {
        x[c - 10] = FG.FloatValue();
      } else if ((t == QLatin1String("LINE") && c >= 20 && c <= 21) || (t == QLatin1String("SOLID") && c >= 20 && c <= 23)) {
        e.Vertices.push_back({x[c - 20], FG.FloatValue(), 0});
      } else if (lw && c == 70) {
        flags = FG.IntValue();
      } else if (lw && c == 38) {
        e.Z = FG.FloatValue();
        Common(e, true);
      } else if (lw && c == 42 && !e.Vertices.empty()) {
        e.Vertices.back().Bulge = FG.FloatValue();
        Common(e, true);
      } else if (lw && (c == 10 || c == 20 || (c == 1001 && FG.Value == QLatin1String("ADE")))) {
        made = true;
        if (c == 10)
          x[0] = FG.FloatValue();
        else if (c == 20)
          e.Vertices.push_back({x[0], FG.FloatValue(), 0});
      } else if (round && (c == 10 || c == 20 || c == 40 || c == 50 || c == 51)) {
        const double v = c == 50 || c == 51 ? StrToFloatDefault(FG.Value, 0) : FG.FloatValue();
        (c == 10 ? centre.X : c == 20 ? centre.Y : c == 40 ? radius : c == 50 ? start : end) = v;
      } else {
        if (c == 30)
          e.Z = FG.FloatValue();
        Common(e, point || lw);
      }
    }
    if (CutShort(e))
      return;
    if (!made)
      return; // a lightweight polyline without vertices makes no object
    std::vector<TFPoint> pts;
    if (point) {
      e.ShapeType = 1;
      pts = {centre};
    } else if (t == QLatin1String("SOLID")) {
      e.ShapeType = 5;
      for (const TVertex &v : e.Vertices)
        pts.push_back({v.X, v.Y});
    } else if (t == QLatin1String("CIRCLE")) {
      pts = CirclePoints(centre, radius, 0, 89, 2 * std::numbers::pi / 89);
    } else if (t == QLatin1String("ARC")) {
      const double s = start / 180 * std::numbers::pi, en = end / 180 * std::numbers::pi;
      const double sweep = en < s ? 2 * std::numbers::pi - (s - en) : en - s;
      const int n = sweep < std::numbers::pi / 4 ? 11 : sweep < std::numbers::pi / 2 ? 22 : sweep < std::numbers::pi ? 45 : 89;
      pts = CirclePoints(centre, radius, s, n, std::abs(sweep) / n);
    } else {
      // Lines; a lightweight polyline open or closed, its bulges as arcs.
      e.Closed = lw && (flags & 1);
      pts = PolylinePoints(e.Vertices, e.Closed);
    }
    Store(e, pts);
  }

  // Points on a circle around C of radius R from angle S (radians) in Steps
  // equal steps of Step, counter-clockwise.
  static std::vector<TFPoint> CirclePoints(TFPoint C, double R, double S, int Steps, double Step) {
    std::vector<TFPoint> pts;
    for (int k = 0; k <= Steps; ++k) {
      const double a = S + std::numbers::pi / 2 + k * Step;
      pts.push_back({C.X + R * std::sin(a), C.Y - R * std::cos(a)});
    }
    return pts;
  }

  void ReadPolyline() {
    TEntity e;
    e.Type = FG.Value;
    e.Line = FG.Line;
    int flags = 0;
    FG.Next();
    while (!FG.End && !(FG.Code == 0 && FG.Value == QLatin1String("SEQEND"))) {
      if (FG.Code == 0 && FG.Value == QLatin1String("VERTEX")) {
        TVertex v;
        bool add = false;
        for (FG.Next(); !FG.End && FG.Code != 0; FG.Next()) {
          if (FG.Code == 10) {
            v.X = FG.FloatValue();
          } else if (FG.Code == 20) {
            v.Y = FG.FloatValue();
            add = true;
          } else if (FG.Code == 70) {
            if (FG.IntValue() & 128)
              add = false; // a face record of a mesh, not a vertex
          } else {
            if (FG.Code == 42)
              v.Bulge = FG.FloatValue();
            e.Extra.push_back({FG.Code, FG.Value});
          }
        }
        if (add)
          e.Vertices.push_back(v);
        continue;
      }
      if (FG.Code == 70) {
        e.Attr = FG.Value;
        e.HasAttr = true;
        flags = FG.IntValue();
      } else {
        if (FG.Code == 30)
          e.Z = FG.FloatValue();
        Common(e, true);
      }
      FG.Next();
    }
    if (CutShort(e))
      return;
    // A 3D polyline, a mesh and a polyface stand in world coordinates; only
    // a plain one is drawn in its own system, and only it has bulges.
    const bool plain = !(flags & (8 | 16 | 64));
    e.InOcs = plain;
    e.Closed = (flags & 1) && !(flags & (16 | 64));
    if (!plain)
      for (TVertex &v : e.Vertices)
        v.Bulge = 0;
    Store(e, PolylinePoints(e.Vertices, e.Closed));
  }

  void Store(const TEntity &E, std::vector<TFPoint> Points) {
    if (E.InOcs)
      for (TFPoint &p : Points)
        p = E.Ocs.ToWorld(p.X, p.Y, E.Z);
    std::unique_ptr<TGeometry> g;
    if (!AllFinite(Points)) {
      // The layer keeps no NaN: an entity whose coordinates are missing or
      // unreadable keeps its values with an empty shape.
      Note(QStringLiteral("Файл %1, строка %2: у %3 нет координат или они не числа, объект оставлен без фигуры")
               .arg(FFile)
               .arg(E.Line)
               .arg(E.Type));
      g = std::make_unique<TGeometry>(0, nullptr, 0);
      g->SetPartCnt(0);
      g->SetPointCnt(0);
    } else if (E.ShapeType == 1) {
      g = std::make_unique<TGeometry>(Points.front());
    } else {
      g = std::make_unique<TGeometry>(0, nullptr, 0);
      g->ShapeType = E.ShapeType;
      g->AddPart(Points.data(), int(Points.size()));
    }
    const qint64 id = FL.NewGeom(*g);
    TMemTable &sem = *FL.Sem();
    sem.Put(1, id, E.Type, 0);
    sem.Put(2, id, E.Layer, 0);
    sem.Put(3, id, E.Elevation, 0);
    if (E.HasLabel)
      sem.Put(4, id, E.Label, 0);
    if (E.HasAttr)
      sem.Put(5, id, E.Attr, 0);
    for (const auto &[code, value] : E.Extra) // AddCol answers minus the number of a column it has
      sem.Put(std::abs(sem.AddCol(QString::number(code))), id, value, 0);
  }

  TGroups &FG;
  VGLayer &FL;
  QString FFile;
  bool FCut = false;
};

} // namespace

std::unique_ptr<VGLayer> ImportDXF(const QString &FName) {
  QFile f(FName);
  OpenOrFail(f, QIODevice::ReadOnly);
  TGroups groups(f.readAll());
  auto layer = std::make_unique<VGLayer>(FName, -1);
  try {
    TDxfImport(groups, *layer, FName).Run();
  } catch (const std::exception &e) {
    // The objects completed so far stay; the caller learns where reading stopped.
    layer->LastErr.Add(QStringLiteral("Файл %1, %2").arg(FName, FailureText(e)));
  }
  if (layer->Sem()->Count() == 0)
    throw ERvError(layer->LastErr.Count() > 0 ? layer->LastErr[0]
                                              : QStringLiteral("В файле %1 нет объектов, которые можно загрузить").arg(FName));
  return layer;
}
