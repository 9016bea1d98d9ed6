// Heat engine text: a model made from the heat template with 50,000
// consumers on a grid, 50,000 pipes with orifice plates on both lines, a
// source and a pump, exported as the doubled supply-and-return text and
// written to text lines. Peak memory is the process's resident peak: run
// one benchmark per process to read it for that benchmark alone.
#include "core/MappedLines.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "inp/HeatExport.h"
#include "inp/SectionTables.h"
#include "map/MapModel.h"

#include "EngineTextBench.h"

namespace {

constexpr int Consumers = 50000;
constexpr int Columns = 224; // consumers per row of the grid

QString Full(const char *Group, const char *Name) {
  return QString::fromLatin1(Group) + QChar(0x08) + QString::fromLatin1(Name);
}

void Put(VGLayer *L, int Col, qint64 ID, const QString &V) { L->Sem()->Put(Col, ID, V, -1); }

void Link(VGLayer *L, qint64 ID, VGLayer *From, qint64 FromID, VGLayer *To, qint64 ToID) {
  const TFPoint pts[2] = {From->FirstPoint(FromID), To->FirstPoint(ToID)};
  TGeometry g(3, nullptr, 0);
  g.SetPointCnt(0);
  g.SetPartCnt(0);
  g.AddPart(pts, 2);
  L->NewGeom(g, &ID);
  L->SetMaster(ID, true, From, FromID);
  L->SetMaster(ID, false, To, ToID);
}

// Consumers 1..Consumers on a grid; pipe 100000 + k ends at consumer k + 1,
// coming from its left neighbour or, at the start of a row, from above.
std::unique_ptr<TAlphaRender> HeatModel() {
  std::unique_ptr<TAlphaRender> m = ModelFromTemplate(QStringLiteral(RIVELO_HEAT_TEMPLATE));
  History->SetEnabled(false);
  VGLayer *junc = m->GetLayer(Full("Model", "Junction")), *res = m->GetLayer(Full("Model", "Reservoir")),
          *pipe = m->GetLayer(Full("Model", "Pipe"));
  TMemTable *js = junc->Sem(), *ps = pipe->Sem();
  const int elev = js->ColID(QStringLiteral("Elevation")), heat = js->ColID(QStringLiteral("HeatReq"));
  const int len = ps->ColID(QStringLiteral("Length")), diam = ps->ColID(QStringLiteral("Diameter")),
            rough = ps->ColID(QStringLiteral("Roughness")), orifice = ps->ColID(QStringLiteral("Orifice")),
            rorifice = ps->ColID(QStringLiteral("ROrifice"));
  qint64 source = 900000;
  res->NewGeom(TGeometry(TFPoint{-10, 0}), &source);
  Put(res, res->Sem()->ColID(QStringLiteral("Elevation")), source, QStringLiteral("120"));
  for (qint64 i = 1; i <= Consumers; ++i) {
    qint64 id = i;
    junc->NewGeom(TGeometry(TFPoint{double((i - 1) % Columns) * 10, double((i - 1) / Columns) * 10}), &id);
    Put(junc, elev, id, QString::number(10 + i % 30));
    Put(junc, heat, id, QString::number(50 + i % 40));
  }
  for (qint64 k = 0; k < Consumers; ++k) {
    const qint64 id = 100000 + k, to = k + 1;
    if (k == 0)
      Link(pipe, id, res, source, junc, to);
    else
      Link(pipe, id, junc, k % Columns == 0 ? to - Columns : to - 1, junc, to);
    Put(pipe, len, id, QStringLiteral("100"));
    Put(pipe, diam, id, QStringLiteral("150"));
    Put(pipe, rough, id, QStringLiteral("0.5"));
    Put(pipe, orifice, id, QStringLiteral("20"));
    Put(pipe, rorifice, id, QStringLiteral("25"));
  }
  return m;
}

void BM_HeatExport(benchmark::State &State) {
  std::unique_ptr<TAlphaRender> m = HeatModel();
  TimeExport(State, [&](TMultyTable &Set) { ExportHeatModel(*m, Set, false, QStringLiteral("0.5")); });
}
BENCHMARK(BM_HeatExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
