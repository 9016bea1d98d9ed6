/*
 * Turns the code and value line pairs of a DXF file into objects of a new layer. ImportDXF loads
 * the whole file into a group stream, and the importer walks it with one shared cursor: the main
 * loop looks for entity starts, a reader gathers the groups of one entity, and a last step stores
 * its geometry and table row. A reader must leave the cursor on the group it did not use, because
 * the main loop does not advance after it. A malformed integer ends the reading, but objects
 * stored before it are kept.
 */
#include "geo/formats/dxf/ImportDXFUnit.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/TextCodec.h"
#include "core/VMisc.h"
#include "core/VORNMemTable.h"
#include "geo/VornGisLayer.h"
#include "geo/formats/FormatFiles.h"

#include <QFile>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The group stream: a code line (leading blanks, an integer, the rest
// ignored) and a value line (as it stands).
class TGroups {
public:
  explicit TGroups(const QByteArray &Data) {
    for (QByteArray line : Data.split('\n')) {
      if (line.endsWith('\r'))
        line.chop(1);
      FLines.append(AnsiToString(line));
    }
    // A final line break leaves an empty last piece after the split, which is not a line of the
    // file.
    if (!FLines.isEmpty() && FLines.last().isEmpty())
      FLines.removeLast();
  }

  int Code = 0;
  QString Value;
  bool End = false;
  int Line = 0; // 1-based line of the current group's code

  // Reads the next group; End at the end of the lines or at (0, "EOF").
  void Next() {
    // A group needs both its lines, so a lone code line at the end also ends the stream. Code and
    // Value then still hold the previous group, so callers must test End first.
    if (FPos + 1 >= FLines.size()) {
      End = true;
      return;
    }
    Line = FPos + 1;
    // Only the first word counts: "  10 abc" gives code 10.
    const QString codeText = FLines[FPos].trimmed().section(QLatin1Char(' '), 0, 0);
    if (!TryStrToInt(codeText, Code))
      throw ERvError(QStringLiteral("строка %1: код группы \"%2\" не целое число").arg(Line).arg(FLines[FPos].left(40)));
    Value = FLines[FPos + 1];
    FPos += 2;
    if (Code == 0 && Value == QLatin1String("EOF"))
      End = true;
  }

  int IntValue() const {
    qint32 v = 0;
    // The value stands one line below its code, hence Line + 1 in the message.
    if (!TryStrToInt(Value.trimmed(), v))
      throw ERvError(QStringLiteral("строка %1: значение группы %2 \"%3\" не целое число").arg(Line + 1).arg(Code).arg(Value));
    return v;
  }
  // Unlike IntValue, a bad number does not stop the import; NaN stands in for it.
  double FloatValue() const { return StrToFloatDefault(Value, NaN); }

private:
  QStringList FLines;
  int FPos = 0;
};

struct TEntity {
  QString Type;
  QString Layer, Elevation, Label, Attr;
  bool HasLabel = false, HasAttr = false;
  // Code and text of groups without a field of their own, in reading order; Store turns each code
  // into a column name.
  std::vector<std::pair<int, QString>> Extra;
  std::unique_ptr<TGeometry> Shape;
  std::vector<TFPoint> Points;
  int ShapeType = 3;
};

void AddPoint(TEntity &E, double X, double Y) { E.Points.push_back({X, Y}); }

// Points on a circle around C of radius R from angle S (radians) in Steps
// equal steps of Step, counter-clockwise.
void ArcPoints(TEntity &E, TFPoint C, double R, double S, int Steps, double Step) {
  for (int k = 0; k <= Steps; ++k) {
    // The quarter turn makes sin(a) equal cos(S) and -cos(a) equal sin(S) at k = 0, so S = 0 and R
    // = 2 start at (C.X + 2, C.Y). Steps + 1 points come out, both ends included.
    const double a = S + std::numbers::pi / 2 + k * Step;
    AddPoint(E, C.X + R * std::sin(a), C.Y - R * std::cos(a));
  }
}

class TDxfImport {
public:
  TDxfImport(TGroups &G, VGLayer &L) : FG(G), FL(L) {
    // Store addresses these columns by number, 1 to 5, so their order here must match it.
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
        // This also steps over SEQEND, on which ReadPolyline stops, and over entity types that are
        // not imported.
        FG.Next();
      }
    }
  }

private:
  static bool IsEntity(const QString &V) {
    for (const char *e : {"CIRCLE", "POINT", "LWPOLYLINE", "TEXT", "INSERT", "SOLID", "LINE", "POLYLINE", "ARC"})
      if (V == QLatin1String(e))
        return true;
    return false;
  }

  // Groups every entity keeps: layer, elevation; the extended-data marker
  // "ADE" of some entities; everything else is collected.
  void Common(TEntity &E, bool SkipAde) {
    if (FG.Code == 8)
      E.Layer = FG.Value;
    else if (FG.Code == 30)
      E.Elevation = FG.Value;
    else if (!(SkipAde && FG.Code == 1001 && FG.Value == QLatin1String("ADE")))
      E.Extra.push_back({FG.Code, FG.Value});
  }

  void ReadEntity() {
    TEntity e;
    e.Type = FG.Value;
    const QString &t = e.Type;
    const bool point = t == QLatin1String("POINT") || t == QLatin1String("INSERT") || t == QLatin1String("TEXT");
    const bool lw = t == QLatin1String("LWPOLYLINE");
    // Each X waits here under its vertex index until its Y arrives: for a LINE, code 11 fills x[1]
    // and code 21 pairs with it. A Y that comes before its X gets NaN.
    double x[4] = {NaN, NaN, NaN, NaN}, y = NaN, radius = 0, start = 0, end = 0;
    TFPoint centre{NaN, NaN};
    int flags = 0;
    // Only a lightweight polyline has to prove itself, by a coordinate or an ADE marker; other
    // types are stored even without coordinates.
    bool made = !lw;
    FG.Next();
    for (; !FG.End && FG.Code != 0; FG.Next()) {
      const int c = FG.Code;
      if (point && (c == 10 || c == 20)) {
        (c == 10 ? centre.X : centre.Y) = FG.FloatValue();
      } else if (t == QLatin1String("TEXT") && c == 1) {
        e.Label = FG.Value;
        e.HasLabel = true;
      } else if ((t == QLatin1String("LINE") && c >= 10 && c <= 11) || (t == QLatin1String("SOLID") && c >= 10 && c <= 13)) {
        x[c - 10] = FG.FloatValue();
      } else if ((t == QLatin1String("LINE") && c >= 20 && c <= 21) || (t == QLatin1String("SOLID") && c >= 20 && c <= 23)) {
        AddPoint(e, x[c - 20], FG.FloatValue());
      } else if (lw && c == 70) {
        flags = FG.IntValue();
      } else if (lw && (c == 10 || c == 20 || (c == 1001 && FG.Value == QLatin1String("ADE")))) {
        if (!made) {
          made = true;
          // Decided once, from the flags read so far: 1 or 64 gives type 3, 0 gives type 6. A
          // group 70 that comes later no longer changes it.
          e.ShapeType = (flags & 1) || (flags & 64) ? 3 : 6;
        }
        if (c == 10)
          x[0] = FG.FloatValue();
        else if (c == 20)
          AddPoint(e, x[0], FG.FloatValue());
      } else if ((t == QLatin1String("CIRCLE") || t == QLatin1String("ARC")) && (c == 10 || c == 20 || c == 40 || c == 50 || c == 51)) {
        // A bad angle counts as 0, while a bad centre or radius becomes NaN.
        const double v = c == 50 || c == 51 ? StrToFloatDefault(FG.Value, 0) : FG.FloatValue();
        (c == 10 ? centre.X : c == 20 ? centre.Y : c == 40 ? radius : c == 50 ? start : end) = v;
      } else {
        Common(e, point || lw);
      }
    }
    if (!made)
      return; // a lightweight polyline without vertices makes no object
    if (point) {
      e.ShapeType = 1;
      e.Points = {centre};
    } else if (t == QLatin1String("SOLID")) {
      e.ShapeType = 5;
    } else if (t == QLatin1String("CIRCLE")) {
      ArcPoints(e, centre, radius, 0, 89, 2 * std::numbers::pi / 89);
    } else if (t == QLatin1String("ARC")) {
      const double s = start / 180 * std::numbers::pi, en = end / 180 * std::numbers::pi;
      // An end angle below the start means the arc passes through zero: from 350 to 10 degrees the
      // sweep is 360 - 340 = 20 degrees, drawn in 11 steps. The step counts grow with the sweep to
      // keep a step near 4 degrees at most.
      const double sweep = en < s ? 2 * std::numbers::pi - (s - en) : en - s;
      const int n = sweep < std::numbers::pi / 4 ? 11 : sweep < std::numbers::pi / 2 ? 22 : sweep < std::numbers::pi ? 45 : 89;
      ArcPoints(e, centre, radius, s, n, std::abs(sweep) / n);
    }
    Store(e);
  }

  void ReadPolyline() {
    TEntity e;
    e.Type = FG.Value;
    FG.Next();
    // The vertices are entities of their own, so a code 0 group does not end a polyline; only
    // SEQEND or the end of the stream does.
    while (!FG.End && !(FG.Code == 0 && FG.Value == QLatin1String("SEQEND"))) {
      if (FG.Code == 0 && FG.Value == QLatin1String("VERTEX")) {
        TFPoint p{NaN, NaN};
        bool add = false;
        for (FG.Next(); !FG.End && FG.Code != 0; FG.Next()) {
          if (FG.Code == 10) {
            p.X = FG.FloatValue();
          } else if (FG.Code == 20) {
            p.Y = FG.FloatValue();
            add = true;
          } else if (FG.Code == 70) {
            if (FG.IntValue() & 128)
              add = false; // a face record of a mesh, not a vertex
          } else {
            // These bypass Common, so a vertex's own layer or height goes to the extra columns and
            // does not overwrite the polyline's.
            e.Extra.push_back({FG.Code, FG.Value});
          }
        }
        if (add)
          e.Points.push_back(p);
        // The inner loop already stands on the next code 0 group; reading on here would skip a
        // VERTEX or miss SEQEND.
        continue;
      }
      if (FG.Code == 70) {
        e.Attr = FG.Value;
        e.HasAttr = true;
      } else {
        Common(e, true);
      }
      FG.Next();
    }
    Store(e);
  }

  void Store(const TEntity &E) {
    std::unique_ptr<TGeometry> g;
    if (E.ShapeType == 1) {
      g = std::make_unique<TGeometry>(E.Points.empty() ? TFPoint{NaN, NaN} : E.Points.front());
    } else {
      g = std::make_unique<TGeometry>(0, nullptr, 0);
      g->ShapeType = E.ShapeType;
      g->AddPart(E.Points.data(), int(E.Points.size()));
    }
    // The id returned for the geometry keys its table row, so the geometry has to be added first.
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
};

} // namespace

std::unique_ptr<VGLayer> ImportDXF(const QString &FName) {
  QFile f(FName);
  OpenOrFail(f, QIODevice::ReadOnly);
  TGroups groups(f.readAll());
  auto layer = std::make_unique<VGLayer>(FName, -1);
  try {
    // An entity is stored only after its groups are read, so an exception while reading them
    // leaves no half-filled object.
    TDxfImport(groups, *layer).Run();
  } catch (const std::exception &e) {
    // The objects completed so far stay; the caller learns where reading stopped.
    layer->LastErr.Add(QStringLiteral("Файл %1, %2").arg(FName, FailureText(e)));
  }
  // With no rows, the first recorded error becomes the exception, and the empty layer is freed by
  // its unique_ptr.
  if (layer->Sem()->Count() == 0)
    throw ERvError(layer->LastErr.Count() > 0 ? layer->LastErr[0]
                                              : QStringLiteral("В файле %1 нет объектов, которые можно загрузить").arg(FName));
  return layer;
}
