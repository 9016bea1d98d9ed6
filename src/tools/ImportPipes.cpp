#include "tools/ImportPipes.h"

#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/Progress.h"
#include "core/UndoTransaction.h"
#include "core/StringList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "inp/LayerName.h"
#include "map/MapModel.h"
#include "tools/ParamDialog.h"
#include "tools/ToolDialogs.h"
#include "tools/WalkProgress.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

constexpr quint8 kSelected = 0x20;

// How a mapped source value becomes the pipe's value.
enum class TFill {
  Name,     // the value, or "P" and the pipe's id when empty
  Number,   // the value as a number, else the default
  Optional, // empty stays empty, else as Number
  Text,     // the value as it is
};

struct TField {
  const char *Row;
  const char *Caption;
  const char *Column;
  TFill Fill;
  const char *Default; // null: the line's length
  bool Return;         // a return-pipe field of heat models
};

// The dialog's rows, in the dialog's order.
const TField kFields[] = {
    {"NameFld", "Поле названия", "Name", TFill::Name, "", false},
    {"LenFld", "Поле длины", "Length", TFill::Number, nullptr, false},
    {"DiamFld", "Поле диаметра", "Diameter", TFill::Number, "1", false},
    {"RoughFld", "Поле шероховатости", "Roughness", TFill::Number, "80", false},
    {"MaterFld", "Поле материал", "Material", TFill::Text, "", false},
    {"MLossFld", "Поле коэф. потерь", "MinorLoss", TFill::Number, "3", false},
    {"RLenFld", "Поле обр.длины", "RLength", TFill::Optional, nullptr, true},
    {"RDiamFld", "Поле обр.диаметра", "RDiameter", TFill::Optional, "1", true},
    {"RRoughFld", "Поле обр.шероховатости", "RRoughness", TFill::Optional, "80", true},
    {"RMLossFld", "Поле обр.коэф. потерь", "RMinorLoss", TFill::Optional, "3", true},
    {"CaptFld", "Поле примечания", "Comment", TFill::Text, "", false},
};
// The order in which a pipe's values are written: comment before material.
constexpr int kWriteOrder[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 4};
static_assert(std::size(kWriteOrder) == std::size(kFields), "every field is written once");

// One mapped field: the source column (0: none) and the pipe column (0: the
// pipe layer lacks it, nothing written).
struct TMapped {
  const TField *Field;
  int Source = 0;
  int Target = 0;
};

QString Row(const char *Name, const char *Caption, const QString &Type, bool Required, const QString &List) {
  return QLatin1String(Name) + QLatin1Char('\t') + QString::fromUtf8(Caption) + QLatin1Char('\t') + Type +
         QLatin1Char('\t') + (Required ? QStringLiteral("1") : QString()) + QLatin1Char('\t') + List;
}

TParamRequest Request(const QString &Caption) {
  TParamRequest r;
  r.Caption = Caption;
  r.Struct.Add(QStringLiteral("Name\tCaption\tType\tReq\tList"));
  return r;
}

// The ids to import, in row order: the selected rows, or all without any.
std::vector<qint64> SourceIDs(const TMemTable &Sem) {
  std::vector<qint64> ids;
  const bool selectedOnly = Sem.SelCount() > 0;
  for (int i = 0; i < Sem.Count(); ++i)
    if (!selectedOnly || Sem.IsMask(Sem.GetKey(i), kSelected))
      ids.push_back(Sem.GetKey(i));
  return ids;
}

// A write into a cell of a row the import made costs no undo entry.
void Write(TMemTable &Sem, int Col, qint64 ID, const QString &Text) {
  if (Col > 0 && !Sem.PutNew(Col, ID, Text))
    Sem.Put(Col, ID, Text, 0);
}

// Puts the event back on every way out; Fire puts it back and fires it once.
class TDetachedAfterAdd {
public:
  explicit TDetachedAfterAdd(VGLayer &Layer) : FLayer(Layer), FEvent(Layer.OnAfterAdd) { Layer.OnAfterAdd = nullptr; }
  ~TDetachedAfterAdd() {
    if (!FBack)
      FLayer.OnAfterAdd = FEvent;
  }
  TDetachedAfterAdd(const TDetachedAfterAdd &) = delete;
  TDetachedAfterAdd &operator=(const TDetachedAfterAdd &) = delete;
  void Fire() {
    FLayer.OnAfterAdd = FEvent;
    FBack = true;
    if (FEvent)
      FEvent(&FLayer);
  }

private:
  VGLayer &FLayer;
  VGLayer::TLayerEvent FEvent;
  bool FBack = false;
};

// The import's working state: per position of the sorted id list, the line's
// end points and the junctions made or found there.
class TImport {
public:
  TImport(TAlphaRender &Render, VGLayer &Source, VGLayer &Junctions, VGLayer &Pipes, std::vector<qint64> IDs)
      : FRender(Render), FSource(Source), FJunc(Junctions), FPipes(Pipes), FIDs(std::move(IDs)),
        FEnds(FIDs.size()) {
    FPosOf.reserve(FIDs.size());
    for (size_t k = 0; k < FIDs.size(); ++k)
      FPosOf.emplace(FIDs[k], int(k));
    FJuncName = FJunc.Sem()->ColID(QStringLiteral("Name"));
    FJuncComment = FJunc.Sem()->ColID(QStringLiteral("Comment"));
  }

  // Imports line k; false when it has no geometry to import.
  bool Line(int K, const std::vector<TMapped> &Fields, TStringList &Report) {
    const qint64 id = FIDs[size_t(K)];
    std::unique_ptr<TGeometry> g = FSource.GetGeom(id, true);
    if (!g || g->PointCnt() == 0)
      return false;
    if (g->PartCnt() > 1)
      Report.AddObject(QStringLiteral("Составной объект=") + QString::number(id), &FSource);
    TEnds &e = FEnds[size_t(K)];
    e.First = g->FirstPoint();
    e.Last = g->LastPoint();
    e.Start = JunctionAt(K, e.First);
    e.End = JunctionAt(K, e.Last);
    const qint64 pipe = FPipes.NewGeom(*g);
    FPipes.SetMaster(pipe, true, &FJunc, e.Start);
    FPipes.SetMaster(pipe, false, &FJunc, e.End);
    FPipes.AddMask(pipe, kSelected);
    WriteValues(id, pipe, *g, Fields);
    return true;
  }

private:
  struct TEnds {
    TFPoint First, Last;
    qint64 Start = -1, End = -1;
  };

  // The junction of line K's end at P: that of the earliest line before K
  // with a vertex at P when P is one of its ends, else one standing at P or
  // a new one; marked "Нестыковка" when P lies on an earlier line elsewhere
  // than at its ends.
  qint64 JunctionAt(int K, const TFPoint &P) {
    int m = K;
    std::unique_ptr<TSearch> found;
    if (FSource.FindFirst(TFExtent{P.X, P.Y, P.X, P.Y}, found, TExclusion()))
      do {
        const auto at = FPosOf.find(found->ID());
        if (at != FPosOf.end() && at->second < m)
          m = at->second;
      } while (found->Next());
    if (m < K) {
      const TEnds &e = FEnds[size_t(m)];
      if (P == e.First && e.Start >= 0)
        return e.Start;
      if (P == e.Last && e.End >= 0)
        return e.End;
    }
    const qint64 j = StandingOrNew(P);
    if (m < K && FJuncComment > 0)
      Write(*FJunc.Sem(), FJuncComment, j, QStringLiteral("Нестыковка"));
    return j;
  }

  qint64 StandingOrNew(const TFPoint &P) {
    std::unique_ptr<TSearch> found;
    const qint64 j = FJunc.FindFirst(TFExtent{P.X, P.Y, P.X, P.Y}, found, TExclusion()) ? found->ID()
                                                                                        : FJunc.NewShape(1, &P, 1);
    found.reset();
    FJunc.AddMask(j, kSelected);
    if (FJuncName > 0)
      Write(*FJunc.Sem(), FJuncName, j, QStringLiteral("J") + QString::number(j));
    return j;
  }

  void WriteValues(qint64 Source, qint64 Pipe, const TGeometry &G, const std::vector<TMapped> &Fields) {
    TMemTable &src = *FSource.Sem(), &dst = *FPipes.Sem();
    QString length; // the line's length, measured when a field needs it
    auto lineLength = [&]() -> const QString & {
      if (length.isEmpty()) {
        TGeometry copy(0, nullptr, 0);
        G.AssignTo(copy);
        double l = FRender.Perim(copy);
        if (std::isnan(l))
          l = G.Perim();
        length = FloatToFixed(l, 2);
      }
      return length;
    };
    for (const TMapped &f : Fields) {
      if (f.Target == 0)
        continue;
      const QString value = f.Source > 0 ? src.Get(f.Source, Source, -1) : QString();
      QString text;
      switch (f.Field->Fill) {
      case TFill::Name:
        text = value.isEmpty() ? QStringLiteral("P") + QString::number(Pipe) : value;
        break;
      case TFill::Optional:
        if (value.isEmpty())
          continue;
        [[fallthrough]];
      case TFill::Number:
        text = FloatTextDefault(value, f.Field->Default ? QLatin1String(f.Field->Default) : lineLength());
        break;
      case TFill::Text:
        text = value;
        break;
      }
      Write(dst, f.Target, Pipe, text);
    }
  }

  TAlphaRender &FRender;
  VGLayer &FSource, &FJunc, &FPipes;
  std::vector<qint64> FIDs;
  std::vector<TEnds> FEnds;
  std::unordered_map<qint64, int> FPosOf;
  int FJuncName = 0, FJuncComment = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Import

std::unique_ptr<TStringList> ImportPipesFromLayer(TAlphaRender &Render) {
  auto report = std::make_unique<TStringList>();
  auto *source = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!source) {
    report->Add(QStringLiteral("Требуется указать векторный слой"));
    return report;
  }
  TUndoTransaction step(QStringLiteral("Импорт труб"));
  if (source->Name.startsWith(QStringLiteral("Model") + QChar(0x08), Qt::CaseInsensitive))
    return report;
  std::vector<qint64> ids = SourceIDs(*source->Sem());
  if (ids.empty())
    return report;

  VGLayer *junc = Render.GetLayer(Inp::Full("Model", "Junction"));
  TParamRequest r = Request(QStringLiteral("Сопоставление семантики"));
  const QString columns = ListCell(source->Sem()->ColList());
  for (const TField &f : kFields)
    if (!f.Return || junc)
      r.Struct.Add(Row(f.Row, f.Caption, QStringLiteral("L"), false, columns));
  TStringList answer;
  if (!AskParams(r, answer)) {
    report->Add(QStringLiteral("Импорт труб отменен пользователем"));
    return report;
  }

  std::sort(ids.begin(), ids.end());
  VGLayer *pipes = Render.GetLayer(Inp::Full("Model", "Pipe"));
  if (!pipes || !junc) {
    // Nothing can be imported: say so instead of reporting success.
    report->Add(!pipes ? QStringLiteral("Не найден слой труб") : QStringLiteral("Не найден слой узлов"));
    return report;
  }
  std::vector<TMapped> fields;
  TMemTable &dst = *pipes->Sem();
  for (const int i : kWriteOrder) {
    const TField &f = kFields[i];
    if (f.Return && !junc)
      continue;
    TMapped m{&f};
    m.Source = source->Sem()->ColID(NamePart(answer.Values(QLatin1String(f.Row))));
    m.Target = dst.ColID(QLatin1String(f.Column));
    if (m.Target == 0 && QLatin1String(f.Column) == QLatin1String("Diameter"))
      m.Target = dst.ColID(QStringLiteral("Size"));
    fields.push_back(m);
  }

  TDetachedAfterAdd pipeEvent(*pipes), juncEvent(*junc);
  THideProgress hide;
  TWalkProgress walk;
  TFreshRowsScope fresh;
  TImport import(Render, *source, *junc, *pipes, ids);
  const int n = int(ids.size());
  for (int k = 0; k < n; ++k) {
    if (walk.Show(QString::number(k) + QLatin1Char('/') + QString::number(n), QStringLiteral("Импорт")))
      return report; // what was made stays; the events come back unfired
    import.Line(k, fields, *report);
  }
  pipes->NeedToRepaint = true;
  junc->NeedToRepaint = true;
  pipeEvent.Fire();
  juncEvent.Fire();
  return report;
}

// ---------------------------------------------------------------------------
// Lines drawn on to a common point at an object

namespace {

struct TListed {
  qint64 ID;
  bool AtStart; // the chosen end is the first point
  TFPoint End;
};

// Whether P lies inside G alone: no other line of Lines comes within R.
bool InsideAlone(VGLayer &Lines, const TGeometry &G, const TFPoint &P, double R) {
  if (!G.IsPointInside(P))
    return false;
  std::unique_ptr<TSearch> found;
  int near = 0;
  if (Lines.FindFirst(TFExtent::Create(P, R), found, TExclusion()))
    do
      ++near;
    while (found->Next());
  return near <= 1;
}

// The lines of Lines whose chosen ends meet at object G.
std::vector<TListed> LinesAt(VGLayer &Lines, const TGeometry &G, double R) {
  std::vector<TListed> listed;
  std::unique_ptr<TSearch> found;
  if (!Lines.FindFirst(G.Extent.Expand(R), found, TExclusion()))
    return listed;
  std::vector<qint64> near;
  do
    near.push_back(found->ID());
  while (found->Next());
  for (const qint64 id : near) {
    std::unique_ptr<TGeometry> l = Lines.GetGeom(id, true);
    if (!l || l->PointCnt() == 0)
      continue;
    const TFPoint p1 = l->FirstPoint(), p2 = l->LastPoint();
    const bool in1 = InsideAlone(Lines, G, p1, R), in2 = InsideAlone(Lines, G, p2, R);
    // Distances to the outline: a point inside counts its way out.
    const double d1 = std::abs(G.MinDistance(TGeometry(p1))), d2 = std::abs(G.MinDistance(TGeometry(p2)));
    if (!(d1 < R || d2 < R || in1 != in2))
      continue;
    const bool atStart = d1 < R || in1;
    listed.push_back({id, atStart, atStart ? p1 : p2});
  }
  return listed;
}

// The line's points as one part with C before the first or after the last.
TGeometry Extended(const TGeometry &L, const TFPoint &C, bool AtStart) {
  std::vector<TFPoint> pts;
  pts.reserve(size_t(L.PointCnt()) + 1);
  if (AtStart)
    pts.push_back(C);
  for (int k = 0; k < L.PointCnt(); ++k)
    pts.push_back(L.GetPoint(k));
  if (!AtStart)
    pts.push_back(C);
  return TGeometry(L.ShapeType, nullptr, 0, pts.data(), int(pts.size()));
}

} // namespace

std::unique_ptr<TStringList> RepairPipesExtLayer(TAlphaRender &Render, VGLayer *Lines) {
  auto report = std::make_unique<TStringList>();
  if (!Lines)
    return report;
  TParamRequest r = Request(QStringLiteral("Cлой камер (домов)"));
  r.Struct.Add(Row("Layer", "Слой векторов", QStringLiteral("L"), true, ListCell(LayerChoices(Render))));
  r.Struct.Add(Row("LimRad", "Макс. расстояние", QStringLiteral("F"), true, QString()));
  TStringList answer;
  if (!AskParams(r, answer))
    return report;
  VGLayer *houses = Render.GetLayer(NamePart(answer.Values(QStringLiteral("Layer"))));
  const double radius = StrToFloat(answer.Values(QStringLiteral("LimRad")).trimmed());
  if (!houses)
    return report;

  THideProgress hide;
  TWalkProgress walk;
  Progress().Show(QString(), QStringLiteral("Обработка"));
  TMemTable &hs = *houses->Sem(), &ls = *Lines->Sem();
  const int c = hs.Count();
  for (int i = 0; i < c; ++i) {
    if (walk.Percent(i, c, QStringLiteral("Обработка")))
      break;
    std::unique_ptr<TGeometry> g = houses->GetGeom(hs.GetKey(i), true);
    if (!g || g->PointCnt() == 0)
      continue;
    const std::vector<TListed> listed = LinesAt(*Lines, *g, radius);
    if (listed.size() < 2)
      continue;
    TFPoint meet{0, 0};
    for (const TListed &l : listed) {
      meet.X += l.End.X / double(listed.size());
      meet.Y += l.End.Y / double(listed.size());
    }
    for (const TListed &l : listed) {
      std::unique_ptr<TGeometry> old = Lines->GetGeom(l.ID, false);
      const qint64 made = Lines->NewGeom(Extended(*old, meet, l.AtStart));
      ls.CopyRow(l.ID, made);
      Lines->AddMask(made, kSelected);
      // A line that may not go keeps its place, and its copy goes again, so
      // that the pipe is not there twice.
      if (!Lines->DelGeom(l.ID).isEmpty()) {
        Lines->DelGeom(made);
        report->AddObject(QStringLiteral("Не удалена линия=") + QString::number(l.ID), Lines);
      }
    }
  }
  Lines->NeedToRepaint = true;
  return report;
}
