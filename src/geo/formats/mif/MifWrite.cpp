// The MIF/MID writers: every column a character column, every value quoted,
// "," as delimiter, Windows-1251 text; points (several as "Multipoint"),
// polylines (a line of several parts as "Pline Multiple"), polygons and
// ellipses.

#include "geo/formats/mif/MifLayer.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/SaveFile.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "core/IdSet.h"
#include "core/Vocabulary.h"
#include "geo/formats/FormatFiles.h"

#include <QtMath>

#include <functional>
#include <vector>

namespace {

using TNumberText = QString (*)(double);

QString FixedCoordinate(double V) { return FloatToFixed(V, 14); }

void AddHeaderStart(TStringList &MIF) {
  MIF.Add(QStringLiteral("Version 300"));
  MIF.Add(QStringLiteral("Charset \"WindowsCyrillic\""));
  MIF.Add(QStringLiteral("Delimiter \",\""));
}

// Degrees when the extent is under 2 by 2 and inside the globe, else metres with bounds.
QString CoordSysLine(const TFExtent &E) {
  if (E.Width() < 2 && E.Height() < 2 && E.MaxX < 180 && E.MaxY < 90 && E.MinX > -180 && E.MinY > -90)
    return QStringLiteral("CoordSys Earth Projection 1, 104");
  return QStringLiteral("CoordSys NonEarth Units \"m\" Bounds (%1, %2) (%3, %4)")
      .arg(FloatToFixed(E.MinX, 2), FloatToFixed(E.MinY, 2), FloatToFixed(E.MaxX, 2), FloatToFixed(E.MaxY, 2));
}

// A cell as a MID field: line breaks become blanks, quotes are doubled.
QString MidField(QString Text) {
  Text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  Text.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + Text + QLatin1Char('"');
}

// A column as one word of a declaration: white space, commas, parentheses
// and quotes split the declaration for other readers (they refuse the whole
// file), so each of them becomes "_".
QString DeclaredColumn(QString Column) {
  for (QChar &c : Column)
    if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('"'))
      c = QLatin1Char('_');
  return Column;
}

QString PairText(const TFPoint &P, TNumberText Num) { return Num(P.X) + QLatin1Char(' ') + Num(P.Y); }

// Each part as a line with its point count and a line per point.
void AddSections(const TGeometry &G, TStringList &MIF, TNumberText Num) {
  for (int p = 0; p < G.PartCnt(); ++p) {
    MIF.Add(QString::number(G.GetPartSize(p)));
    for (int i = 0; i < G.GetPartSize(p); ++i)
      MIF.Add(PairText(G.GetPoint(G.GetPart(p) + i), Num));
  }
}

// Appends the statement of G; false (nothing appended) for a shape type not written.
bool AddShape(const TGeometry *G, TStringList &MIF, TNumberText Num, bool NoneAllowed) {
  const int type = G ? G->ShapeType : 0;
  switch (type) {
  case 0:
    if (!NoneAllowed)
      return false;
    MIF.Add(QStringLiteral("None"));
    return true;
  case 1:
    if (G->PointCnt() > 1) {
      MIF.Add(QStringLiteral("Multipoint %1").arg(G->PointCnt()));
      for (int i = 0; i < G->PointCnt(); ++i)
        MIF.Add(PairText(G->GetPoint(i), Num));
      return true;
    }
    MIF.Add(QStringLiteral("Point ") + PairText(G->GetPoint(0), Num));
    return true;
  case 3:
    // The parts of a line stay apart: joined, they would gain a segment the
    // data does not have.
    if (G->PartCnt() > 1) {
      MIF.Add(QStringLiteral("Pline Multiple %1").arg(G->PartCnt()));
      AddSections(*G, MIF, Num);
      return true;
    }
    MIF.Add(QStringLiteral("PLine %1").arg(G->PointCnt()));
    for (int i = 0; i < G->PointCnt(); ++i)
      MIF.Add(PairText(G->GetPoint(i), Num));
    return true;
  case 5:
    MIF.Add(QStringLiteral("REGION %1").arg(G->PartCnt()));
    AddSections(*G, MIF, Num);
    return true;
  case 6: // the corners of the ellipse's box, as the reader keeps them
    if (G->PointCnt() < 2)
      return false;
    MIF.Add(QStringLiteral("Ellipse ") + PairText(G->GetPoint(0), Num) + QLatin1Char(' ') +
            PairText(G->GetPoint(G->PointCnt() - 1), Num));
    return true;
  default:
    return false;
  }
}

QString Translated(const char *Text) { return Translator().Str(QStringLiteral("TMainForm"), QLatin1String(Text)); }

struct TCombinedColumn {
  QString Line; // name "=" caption
  int Width = 1;
};

} // namespace

QString ExportLayerMIF(VGLayer &Layer, TStringList &MIF, TStringList &MID) {
  const THideProgress hide;
  TMemTable &sem = *Layer.Sem();
  AddHeaderStart(MIF);
  MIF.Add(CoordSysLine(Layer.Extent()));
  const int cols = sem.ColCnt(false);
  MIF.Add(QStringLiteral("Columns %1").arg(cols));
  for (int c = 1; c <= cols; ++c)
    MIF.Add(QStringLiteral("%1 Char(%2)").arg(DeclaredColumn(sem.ColName(c))).arg(std::max(sem.MaxLength(c), 1)));
  MIF.Add(QStringLiteral("Data"));
  const bool selection = sem.SelCount() > 0;
  const int rows = sem.Count();
  for (int k = 0; k < rows; ++k) {
    const qint64 id = sem.GetKey(k);
    if (selection && !(sem.GetTag(k) & TTag::kMaskSelected))
      continue;
    if (Progress().Show(QStringLiteral("%1%").arg(qint64(k) * 100 / rows), QStringLiteral(":")))
      return Translated("Canceled by user");
    // A row without geometry (a table layer) is written as an object without one.
    const std::unique_ptr<TGeometry> g = Layer.GetGeom(id, false);
    if (!AddShape(g.get(), MIF, FixedCoordinate, true))
      return Translated("Unsupported shape type");
    QStringList fields;
    for (int c = 1; c <= cols; ++c)
      fields << MidField(sem.Get(c, id, -1));
    MID.Add(fields.join(QLatin1Char(',')));
  }
  return QString();
}

void ExportRenderMIF(const QString &FileName, const TStringList &Layers) {
  const THideProgress hide;
  std::vector<VGLayer *> included;
  for (int i = 0; i < Layers.Count(); ++i)
    if (auto *v = dynamic_cast<VGLayer *>(Layers.GetObject(i)); v && v->HaveGeom() && v->Visible)
      included.push_back(v);

  std::vector<TCombinedColumn> columns;
  for (VGLayer *l : included) {
    TMemTable &sem = *l->Sem();
    const QStringList lines = sem.ColList().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (int c = 1; c <= lines.size(); ++c) {
      const int width = std::max(sem.MaxLength(c), 1);
      auto it = std::find_if(columns.begin(), columns.end(), [&](const TCombinedColumn &e) {
        return e.Line.compare(lines[c - 1], Qt::CaseInsensitive) == 0;
      });
      if (it == columns.end())
        columns.push_back({lines[c - 1], width});
      else
        it->Width = std::max(it->Width, width);
    }
  }

  TStringList mif, mid;
  AddHeaderStart(mif);
  mif.Add(QStringLiteral("CoordSys Earth Projection 1, 104"));
  mif.Add(QStringLiteral("Columns %1").arg(columns.size()));
  for (const TCombinedColumn &c : columns)
    mif.Add(QStringLiteral("%1 Char(%2)").arg(DeclaredColumn(c.Line)).arg(c.Width));
  mif.Add(QStringLiteral("Data"));

  for (VGLayer *l : included) {
    TMemTable &sem = *l->Sem();
    Progress().Show(QString(), l->Name);
    std::vector<int> source; // the layer's column of each entry, 0 for none
    for (const TCombinedColumn &c : columns)
      source.push_back(sem.ColID(c.Line.section(QLatin1Char('='), 0, 0)));
    const int rows = sem.Count();
    for (int k = 0; k < rows; ++k) {
      if (Progress().Percent(int(qint64(k) * 100 / rows)))
        return;
      const qint64 id = sem.GetKey(k);
      const std::unique_ptr<TGeometry> g = l->GetGeom(id, false);
      if (!AddShape(g.get(), mif, FloatToStr, false))
        throw ERvError(QStringLiteral("ERR_unsup_shape"));
      QStringList fields;
      for (int col : source)
        fields << (col > 0 ? MidField(sem.Get(col, id, -1)) : QStringLiteral("\"\""));
      mid.Add(fields.join(QLatin1Char(',')));
    }
  }
  // The pair is replaced together: never a new MIF beside an old MID.
  SaveStringsTogether({{FileBase(FileName) + QStringLiteral(".mif"), &mif}, {FileBase(FileName) + QStringLiteral(".mid"), &mid}});
}
