/*
 * Runs GDAL's command-line programs as child processes and turns what ogrinfo prints into features
 * that tests can hold against the rows of a layer. The printout is read line by line: a feature
 * header opens a record, and the lines after it fill its values, types, geometry kind and
 * coordinate lists. Bytes are kept undecoded until the comparison, where the caller says which
 * encoding they are in. The comparisons answer text that describes the differences, so an empty
 * string means equal.
 */
#include "GdalKit.h"

#include "core/Numbers.h"
#include "core/TextCodec.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

QByteArray Run(const QString &Program, const QStringList &Arguments, int &Code, QByteArray *Errors) {
  QProcess p;
  p.start(Program, Arguments);
  // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with empty
  // output and the code -1.
  if (!p.waitForStarted()) {
    ADD_FAILURE() << Program.toStdString() << " did not start (gdal-bin missing?)";
    Code = -1;
    return {};
  }
  p.waitForFinished(120000);
  // The exit code of a crashed process means nothing, so a crash is reported as -1, like a program
  // that did not start.
  Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  if (Errors)
    *Errors = p.readAllStandardError();
  return p.readAllStandardOutput();
}

// The coordinate lists of a WKT text: each innermost parenthesised group.
std::vector<std::vector<TFPoint>> WktRings(const QByteArray &Wkt) {
  std::vector<std::vector<TFPoint>> rings;
  const qsizetype open = Wkt.indexOf('(');
  if (open < 0)
    return rings;
  qsizetype from = -1;
  // Each '(' moves the start forward, so only the innermost group is still open when a ')' comes;
  // the outer ')' then find -1 and are passed over. "POLYGON ((0 0,4 0,0 0),(1 1,2 1,1 1))" gives
  // two lists of three points, "POINT (1 2)" one list of one point, and an EMPTY geometry none.
  for (qsizetype i = open; i < Wkt.size(); ++i) {
    if (Wkt[i] == '(') {
      from = i + 1;
    } else if (Wkt[i] == ')' && from >= 0) {
      std::vector<TFPoint> ring;
      for (const QByteArray &tuple : Wkt.mid(from, i - from).split(',')) {
        const QList<QByteArray> n = tuple.simplified().split(' ');
        // A third or fourth number (Z, M) is dropped.
        if (n.size() >= 2)
          ring.push_back({n[0].toDouble(), n[1].toDouble()});
      }
      rings.push_back(ring);
      from = -1;
    }
  }
  return rings;
}

// The prefix also takes in Integer64 and subtypes such as Integer(Boolean).
bool IsNumericOgrType(const QString &T) { return T == QLatin1String("Real") || T.startsWith(QLatin1String("Integer")); }

} // namespace

std::vector<TOgrFeature> OgrInfo(const QString &Path, const QStringList &Options) {
  int code = 0;
  const QByteArray out = Run(QStringLiteral("ogrinfo"), Options + QStringList{"-ro", "-al", Path}, code, nullptr);
  // GDAL reports damage it reads past with a failing exit code; what it opened is still printed.
  EXPECT_TRUE(out.contains("INFO: Open of")) << "ogrinfo could not open " << Path.toStdString();
  // "  NAME (String) = x" gives the name NAME, the type String and the value x; the type may carry
  // a subtype in parentheses.
  static const QRegularExpression field(QStringLiteral("^  (\\S.*?) \\(([A-Za-z0-9]+(?:\\([A-Za-z0-9]+\\))?)\\) = (.*)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression geom(QStringLiteral("^  ([A-Z]+)( Z| M| ZM)? (\\(|EMPTY)"));
  std::vector<TOgrFeature> features;
  // Points into the map of the last feature. Adding entries to a std::map does not move the
  // others, and the pointer is cleared whenever a new feature is added to the vector.
  QByteArray *open = nullptr; // a value that may go on over the next lines
  for (const QByteArray &line : out.split('\n')) {
    if (line.startsWith("OGRFeature(")) {
      features.emplace_back();
      // 11 is the length of "OGRFeature(": in "OGRFeature(entities):3" the ')' stands at 19, which
      // leaves 8 characters, "entities".
      features.back().Layer = QString::fromUtf8(line.mid(11, line.indexOf(')') - 11));
      open = nullptr;
      continue;
    }
    if (features.empty())
      continue;
    // Matched as Latin-1, so that every byte of a value survives as one character.
    const QString text = QString::fromLatin1(line).remove(QLatin1Char('\r'));
    // A field first: the line of an upper-case field name ("  NAME (String) = x")
    // would pass for a geometry's.
    if (const QRegularExpressionMatch f = field.match(text); f.hasMatch()) {
      const QString name = f.captured(1);
      features.back().Values[name] = f.captured(3).toLatin1();
      features.back().Types[name] = f.captured(2);
      open = &features.back().Values[name];
    } else if (const QRegularExpressionMatch m = geom.match(text); m.hasMatch()) {
      features.back().GeomKind = m.captured(1);
      features.back().Rings = WktRings(line);
      open = nullptr;
    } else if (text.startsWith(QLatin1String("  Style = "))) {
      open = nullptr;
    } else if (open) {
      *open += '\n' + line;
    }
  }
  // A feature's printout ends with an empty line, which no value holds.
  for (TOgrFeature &f : features)
    for (auto &[name, value] : f.Values)
      while (value.endsWith('\n') || value.endsWith('\r'))
        value.chop(1);
  return features;
}

int Ogr2Ogr(const QStringList &Arguments, QByteArray *Errors) {
  int code = 0;
  Run(QStringLiteral("ogr2ogr"), Arguments, code, Errors);
  return code;
}

bool SameCoordinate(double A, double B) {
  // The tolerance is relative: 1000000 and 1000000.0005 agree (the limit is about 0.001), while 0
  // and 1e-12 do not. NaN fails every comparison, so two NaNs need their own clause.
  return std::abs(A - B) <= 1e-9 * std::max({std::abs(A), std::abs(B), 1e-300}) || (std::isnan(A) && std::isnan(B));
}

std::vector<std::vector<TFPoint>> PartsOf(const TGeometry &G) {
  std::vector<std::vector<TFPoint>> parts;
  for (int p = 0; p < G.PartCnt(); ++p) {
    std::vector<TFPoint> part;
    const int start = G.GetPart(p);
    for (int i = 0; i < G.GetPartSize(p); ++i)
      part.push_back(G.GetPoint(start + i));
    parts.push_back(part);
  }
  return parts;
}

// Theirs is a copy because each matched part is erased from it. A part can therefore match only
// once: A, A against A, B fails at the second A. Within a part the points must agree in order,
// starting point and direction.
QString CompareRings(const std::vector<std::vector<TFPoint>> &Ours, std::vector<std::vector<TFPoint>> Theirs) {
  if (Ours.size() != Theirs.size())
    return QStringLiteral("%1 parts against %2").arg(Ours.size()).arg(Theirs.size());
  auto same = [](const std::vector<TFPoint> &A, const std::vector<TFPoint> &B) {
    if (A.size() != B.size())
      return false;
    for (size_t i = 0; i < A.size(); ++i)
      if (!SameCoordinate(A[i].X, B[i].X) || !SameCoordinate(A[i].Y, B[i].Y))
        return false;
    return true;
  };
  for (size_t p = 0; p < Ours.size(); ++p) {
    const auto it = std::find_if(Theirs.begin(), Theirs.end(), [&](const auto &R) { return same(Ours[p], R); });
    if (it == Theirs.end())
      return QStringLiteral("part %1 (%2 points) not found").arg(p).arg(Ours[p].size());
    Theirs.erase(it);
  }
  return QString();
}

// A field name as printed, in the text of the table.
QString FieldName(const QString &Printed, TOgrText Text) {
  // OgrInfo read the name as Latin-1; toLatin1 gives back the printed bytes, which are then
  // decoded as what they are.
  return Text == TOgrText::Utf8 ? QString::fromUtf8(Printed.toLatin1()) : AnsiToString(Printed.toLatin1());
}

// The kind of a WKT geometry name as a shape type: 1 point, 3 line, 5 polygon, 0 none.
int OgrKind(const QString &GeomKind) {
  // Comparing the end of the name lets the MULTI forms count as their single kind: MULTIPOLYGON is
  // 5 as well.
  if (GeomKind.endsWith(QLatin1String("POINT")))
    return 1;
  if (GeomKind.endsWith(QLatin1String("LINESTRING")))
    return 3;
  if (GeomKind.endsWith(QLatin1String("POLYGON")))
    return 5;
  // A named geometry of another kind, such as GEOMETRYCOLLECTION, gives -1 rather than passing for
  // no geometry.
  return GeomKind.isEmpty() ? 0 : -1;
}

QString CompareObject(VGLayer &Layer, int Row, const TOgrFeature &F, TOgrText Text) {
  TOgrCompare how;
  how.Text = Text;
  return CompareObject(Layer, Row, F, how);
}

QString CompareObject(VGLayer &Layer, int Row, const TOgrFeature &F, const TOgrCompare &How) {
  const TOgrText Text = How.Text;
  QStringList diff;
  TMemTable &sem = *Layer.Sem();
  const qint64 id = sem.GetKey(Row);
  for (const auto &[printed, value] : F.Values) {
    QString name = FieldName(printed, Text);
    if (!How.Fields.empty()) {
      // Fields missing from the map are skipped without being reported.
      const auto mapped = How.Fields.find(name);
      if (mapped == How.Fields.end())
        continue;
      name = mapped->second;
    }
    const int col = sem.ColID(name);
    if (col <= 0) {
      diff << QStringLiteral("row %1: no column %2").arg(Row).arg(name);
      continue;
    }
    const QString ours = sem.Get(col, id, -1);
    const QString type = F.Types.at(printed);
    // A null must stand against an empty cell.
    const bool null = value == "(null)";
    bool same = false;
    if (null) {
      same = ours.isEmpty();
    } else if (IsNumericOgrType(type)) {
      double a = 0, b = 0;
      // Both texts must parse as numbers, so "12.50" equals "12.5" but an empty cell does not
      // equal 0.
      same = TryStrToFloat(ours, a) && TryStrToFloat(QString::fromLatin1(value), b) && SameCoordinate(a, b);
    } else if (type.startsWith(QLatin1String("Date")) || type == QLatin1String("Time")) {
      // GDAL prints dates and times with separators; the file holds the digits.
      same = ours.startsWith(QString::fromLatin1(value).remove(QRegularExpression(QStringLiteral("[^0-9]")))) && !ours.isEmpty();
    } else {
      const QString theirs = Text == TOgrText::Utf8 ? QString::fromUtf8(value) : AnsiToString(value);
      // Trimming both sides also covers the trailing line breaks that OgrInfo cuts from values.
      same = QString(ours).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed() == theirs.trimmed();
    }
    if (!same)
      diff << QStringLiteral("row %1, %2: \"%3\" against \"%4\"").arg(Row).arg(name, ours, QString::fromLatin1(value));
  }
  if (!How.Shape)
    return diff.join(QLatin1Char('\n'));
  const std::unique_ptr<TGeometry> g = Layer.GetGeom(id, true);
  // A missing geometry and one without points both count as kind 0, which is what OgrKind gives
  // for a feature printed without geometry.
  const int kind = !g || g->PointCnt() == 0 ? 0 : g->ShapeType;
  if (kind != OgrKind(F.GeomKind))
    diff << QStringLiteral("row %1: shape type %2 against %3").arg(Row).arg(kind).arg(F.GeomKind);
  const QString rings = CompareRings(g ? PartsOf(*g) : std::vector<std::vector<TFPoint>>{}, F.Rings);
  if (!rings.isEmpty())
    diff << QStringLiteral("row %1: %2").arg(Row).arg(rings);
  return diff.join(QLatin1Char('\n'));
}

QString CompareWithOgr(VGLayer &Layer, const std::vector<TOgrFeature> &Features, TOgrText Text) {
  // Rows and features are paired by position, so equal counts are needed before Features is
  // indexed by row.
  if (Layer.Sem()->Count() != int(Features.size()))
    return QStringLiteral("%1 objects against %2 features").arg(Layer.Sem()->Count()).arg(Features.size());
  QStringList diff;
  for (int row = 0; row < Layer.Sem()->Count(); ++row)
    if (const QString d = CompareObject(Layer, row, Features[size_t(row)], Text); !d.isEmpty())
      diff << d;
  return diff.join(QLatin1Char('\n'));
}
